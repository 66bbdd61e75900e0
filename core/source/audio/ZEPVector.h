#pragma once

#include <QtGlobal>

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

// Vector arithmetic the filters and analysers share. The loops work four
// floats at a time in the compiler's vector extension (which an -O2 build
// does not vectorise on its own) and give exactly what a plain loop gives:
// each element takes the same operations in the same order.
namespace ZEPVector {

typedef float Lanes __attribute__((vector_size(16)));
constexpr quint64 lanes = 4;

// Two doubles, a mask of two lanes as comparisons give it, and the two
// floats they round to.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef qint64 PairMask __attribute__((vector_size(2 * sizeof(double))));
typedef float FloatPair __attribute__((vector_size(2 * sizeof(float))));
// Four 32-bit integers.
typedef qint32 IntegerLanes __attribute__((vector_size(16)));

// A vector read from or written to memory of its elements' type, at any
// alignment.
template <class Vector, class Element>
inline Vector loadVector(const Element *p) noexcept
{
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class Vector, class Element>
inline void storeVector(Element *p, Vector v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

inline Pair loadPair(const double *p) noexcept
{
    return loadVector<Pair>(p);
}

inline void storePair(double *p, Pair v) noexcept
{
    storeVector(p, v);
}

// Two floats widened to doubles, and two doubles rounded to floats.
inline Pair loadFloatPair(const float *p) noexcept
{
    return __builtin_convertvector(loadVector<FloatPair>(p), Pair);
}

inline void storeFloatPair(float *p, Pair v) noexcept
{
    storeVector(p, __builtin_convertvector(v, FloatPair));
}

// mask ? a : b, lane by lane, in plain bit operations (which SSE2 has).
inline Pair select(PairMask mask, Pair a, Pair b) noexcept
{
    return Pair((PairMask(a) & mask) | (PairMask(b) & ~mask));
}

// A mask of four lanes as comparisons of Lanes give it.
typedef qint32 LaneMask __attribute__((vector_size(16)));

// mask ? a : b, lane by lane.
inline Lanes select(LaneMask mask, Lanes a, Lanes b) noexcept
{
    return Lanes((LaneMask(a) & mask) | (LaneMask(b) & ~mask));
}

inline Lanes load(const float *p) noexcept
{
    return loadVector<Lanes>(p);
}

inline void store(float *p, Lanes v) noexcept
{
    storeVector(p, v);
}

// Each lane's square root, correctly rounded as std::sqrt rounds it.
inline Lanes squareRoot(Lanes v) noexcept
{
#if defined(__SSE__)
    return Lanes(_mm_sqrt_ps(__m128(v)));
#else
    return Lanes{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

inline Pair squareRoot(Pair v) noexcept
{
#if defined(__SSE2__)
    return Pair(_mm_sqrt_pd(__m128d(v)));
#else
    return Pair{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// Calls vector(i) for each whole group of four from i = 0 on, then
// scalar(i) for the rest.
template <class Vector, class Scalar>
inline void forEachLane(quint64 count, Vector &&vector, Scalar &&scalar) noexcept
{
    quint64 i = 0;
    for (; i + lanes <= count; i += lanes)
        vector(i);
    for (; i < count; ++i)
        scalar(i);
}

// out[i] = a[i] * b[i]; out may be a or b.
inline void multiply(const float *a, const float *b, float *out, quint64 count) noexcept
{
    forEachLane(
        count, [&](quint64 i) { store(out + i, load(a + i) * load(b + i)); }, [&](quint64 i) { out[i] = a[i] * b[i]; });
}

// out[i] = start + a[i], and start - a[i]: a sum or difference begun on
// `start` without first writing it everywhere.
inline void assignSum(float start, const float *a, float *out, quint64 count) noexcept
{
    forEachLane(
        count, [&](quint64 i) { store(out + i, start + load(a + i)); }, [&](quint64 i) { out[i] = start + a[i]; });
}

inline void assignDifference(float start, const float *a, float *out, quint64 count) noexcept
{
    forEachLane(
        count, [&](quint64 i) { store(out + i, start - load(a + i)); }, [&](quint64 i) { out[i] = start - a[i]; });
}

// out[i] = (start + signA a[i]) + signB b[i], signs +1 or -1: two
// inputs summed in one pass, as assignSum or assignDifference and then
// add or subtract give it (x + -y is x - y exactly).
inline void assignSignedSum(float start, const float *a, float signA, const float *b, float signB, float *out,
                            quint64 count) noexcept
{
    forEachLane(
        count, [&](quint64 i) { store(out + i, (start + signA * load(a + i)) + signB * load(b + i)); },
        [&](quint64 i) { out[i] = (start + signA * a[i]) + signB * b[i]; });
}

// out[i] += a[i].
inline void add(const float *a, float *out, quint64 count) noexcept
{
    forEachLane(
        count, [&](quint64 i) { store(out + i, load(out + i) + load(a + i)); }, [&](quint64 i) { out[i] += a[i]; });
}

// out[i] -= a[i].
inline void subtract(const float *a, float *out, quint64 count) noexcept
{
    forEachLane(
        count, [&](quint64 i) { store(out + i, load(out + i) - load(a + i)); }, [&](quint64 i) { out[i] -= a[i]; });
}

// out[i] /= divisor (a division, not a product with the reciprocal).
inline void divide(float *out, float divisor, quint64 count) noexcept
{
    forEachLane(
        count, [&](quint64 i) { store(out + i, load(out + i) / divisor); }, [&](quint64 i) { out[i] /= divisor; });
}

// out[i] = float(in[i]) / divisor (a division, not a product with the
// reciprocal).
inline void divideIntegers(const qint32 *in, float divisor, float *out, quint64 count) noexcept
{
    forEachLane(
        count,
        [&](quint64 i) { store(out + i, __builtin_convertvector(loadVector<IntegerLanes>(in + i), Lanes) / divisor); },
        [&](quint64 i) { out[i] = float(in[i]) / divisor; });
}

// The sum of a[i] b[i] for i < count: eight running sums in two vector
// registers (the compiler's vector extension), so that it runs vectorised
// without licence to reorder every float sum.
inline float dotProduct(const float *a, const float *b, quint32 count) noexcept
{
    Lanes sum0 = {0, 0, 0, 0}, sum1 = {0, 0, 0, 0};
    quint32 i = 0;
    for (; i + 8 <= count; i += 8) {
        Lanes a0, a1, b0, b1;
        std::memcpy(&a0, a + i, sizeof a0);
        std::memcpy(&a1, a + i + 4, sizeof a1);
        std::memcpy(&b0, b + i, sizeof b0);
        std::memcpy(&b1, b + i + 4, sizeof b1);
        sum0 += a0 * b0;
        sum1 += a1 * b1;
    }
    const Lanes sum = sum0 + sum1;
    float total = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    for (; i < count; ++i)
        total += a[i] * b[i];
    return total;
}

} // namespace ZEPVector
