#pragma once

#include <QtGlobal>

#include <cstring>

// Vector arithmetic the filters share.
namespace ZEPVector {

// The sum of a[i] b[i] for i < count: eight running sums in two vector
// registers (the compiler's vector extension), so that it runs vectorised
// without licence to reorder every float sum.
inline float dotProduct(const float *a, const float *b, quint32 count) noexcept
{
    typedef float Lanes __attribute__((vector_size(16)));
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
