/*
 * Checks a real FFT for power-of-two lengths against numpy, against signals whose spectrum is
 * known by hand, and against itself. Seeded noise goes to a Python script as raw floats, and its
 * answer is compared with the packed halves realp and imagp, where element 0 holds the two purely
 * real terms, DC and Nyquist. A transform is used in a fixed order: create it, fill input(), call
 * forward(), then read the results, which the next forward() replaces. Other tests cover refused
 * lengths, use on several threads, allocation and the inverse.
 */
#include "audio/ZEPRealFFT.h"

#include "support/AllocationCounter.h"
#include "support/TestTool.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr double realFFTPi = std::numbers::pi;

// The same count and seed give the same samples, so a failing comparison can be repeated.
std::vector<float> noiseSamples(quint64 count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float &sample : samples)
        sample = uniform(generator);
    return samples;
}

// numpy's rfft of the samples, doubled and packed with the Nyquist term in
// imagp[0]: realp then imagp, N/2 float64 values each.
std::vector<double> numpyPackedSpectrum(const std::vector<float> &samples)
{
    // The bytes go over in the machine's own order while the script reads "<f4", so this needs a
    // little-endian host.
    const QByteArray input(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(float)));
    // rfft gives N/2 + 1 bins, but DC and Nyquist have no imaginary part, so N/2 pairs hold
    // everything once Nyquist takes the empty imagp[0].
    const QByteArray output = TestTool::python(QStringLiteral(R"(
import sys
import numpy as np
x = np.frombuffer(sys.stdin.buffer.read(), dtype="<f4").astype(np.float64)
y = 2 * np.fft.rfft(x)
n = len(x)
realp = y.real[:n // 2].copy()
imagp = y.imag[:n // 2].copy()
imagp[0] = y.real[n // 2]
sys.stdout.buffer.write(np.concatenate([realp, imagp]).astype("<f8").tobytes())
)"),
                                               input);
    // The size follows what the script wrote, so truncated output gives a shorter vector, which
    // the caller's size check catches before indexing.
    std::vector<double> packed(std::size_t(output.size()) / sizeof(double));
    std::memcpy(packed.data(), output.constData(), packed.size() * sizeof(double));
    return packed;
}

std::unique_ptr<ZEPRealFFT> transformOf(const std::vector<float> &samples)
{
    // The sample count must be a power of two: 4096 gives 12, but 5000 would be cut to 12 as well
    // and the copy below would bring more samples than the transform's length.
    auto fft = ZEPRealFFT::create(unsigned(std::log2(double(samples.size()))));
    if (!fft)
        return nullptr;
    std::copy(samples.begin(), samples.end(), fft->input());
    fft->forward();
    return fft;
}

} // namespace

// Noise against numpy at the smallest, the usual and the longest lengths:
// every packed value within single precision's error of a double FFT.
TEST(ZEPRealFFT, MatchesNumpysPackedSpectrumOfNoise)
{
    for (unsigned log2Length : {1u, 4u, 13u, 17u}) {
        SCOPED_TRACE(log2Length);
        const quint64 n = quint64(1) << log2Length;
        const std::vector<float> samples = noiseSamples(n, log2Length);
        const std::vector<double> expected = numpyPackedSpectrum(samples);
        ASSERT_EQ(expected.size(), n);
        const auto fft = transformOf(samples);
        ASSERT_TRUE(fft);
        // The error of a float FFT grows with log N; noise bins are about sqrt(N).
        const double tolerance = 1e-5 * std::sqrt(double(n)) * double(log2Length + 1);
        // At log2Length 13 the tolerance is 1e-5 * 90.5 * 14, about 0.013.
        double worst = 0;
        for (quint64 k = 0; k < n / 2; ++k) {
            worst = std::max(worst, std::fabs(double(fft->realp()[k]) - expected[k]));
            worst = std::max(worst, std::fabs(double(fft->imagp()[k]) - expected[n / 2 + k]));
        }
        EXPECT_LT(worst, tolerance);
        // The one-pass form packs the same values and gives the same magnitudes.
        std::vector<float> magnitudes(n / 2);
        std::vector<float> fused(n / 2);
        fft->magnitudes(magnitudes.data());
        // Copied because the next forward writes to the same buffer; without the copy the
        // comparison would be of the buffer with itself.
        const std::vector<float> realp(fft->realp(), fft->realp() + n / 2);
        // The input is not refilled, so this also relies on the first forward having left it as it
        // was.
        fft->forward(fused.data());
        EXPECT_EQ(fused, magnitudes);
        EXPECT_TRUE(std::equal(realp.begin(), realp.end(), fft->realp()));
        // The magnitudes alone: the same beyond bin 0, which is the DC term's.
        std::vector<float> alone(n / 2);
        fft->forwardMagnitudes(alone.data());
        // Bin 0 is compared apart because magnitudes() takes the Nyquist term into it too, as the
        // Nyquist case of the next test shows.
        EXPECT_EQ(alone[0], std::fabs(realp[0]));
        // At N = 2 there is only bin 0, so both ranges are empty and this holds trivially.
        EXPECT_TRUE(std::equal(alone.begin() + 1, alone.end(), magnitudes.begin() + 1));
    }
}

// The packing's fixed points, the way the analysers rely on them.
TEST(ZEPRealFFT, PacksDoubledTermsWithDCAndNyquistInElementZero)
{
    constexpr unsigned log2Length = 10;
    constexpr quint64 n = 1024;
    struct Case
    {
        const char *what;
        // A plain function pointer, so the signals below can't capture anything and use only
        // constants.
        double (*signal)(quint64 i);
        quint64 bin;
        // For the cosine of amplitude 0.5, bin 5 sums to 0.5 * 1024 / 2 = 256, and the doubling
        // makes it 512, which is n * 0.5.
        double realp, imagp, magnitude;
    } cases[] = {
        {"DC d gives 2 N d in realp[0]", [](quint64) { return 0.25; }, 0, 2 * n * 0.25, 0, 2 * n * 0.25},
        {"Nyquist gives 2 N in imagp[0]", [](quint64 i) { return i % 2 ? -1.0 : 1.0; }, 0, 0, 2 * n, 2 * n},
        {"cosine at bin 5 gives N A in realp",
         [](quint64 i) { return 0.5 * std::cos(2 * realFFTPi * 5 * double(i) / n); }, 5, n * 0.5, 0, n * 0.5},
        {"sine at bin 100 gives -N A in imagp", [](quint64 i) { return std::sin(2 * realFFTPi * 100 * double(i) / n); },
         100, 0, -double(n), double(n)},
    };
    auto fft = ZEPRealFFT::create(log2Length);
    ASSERT_TRUE(fft);
    std::vector<float> magnitudes(n / 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (quint64 i = 0; i < n; ++i)
            fft->input()[i] = float(c.signal(i));
        fft->forward();
        fft->magnitudes(magnitudes.data());
        EXPECT_NEAR(fft->realp()[c.bin], c.realp, 1e-2);
        EXPECT_NEAR(fft->imagp()[c.bin], c.imagp, 1e-2);
        EXPECT_NEAR(magnitudes[c.bin], c.magnitude, 1e-2);
        EXPECT_NEAR(fft->input()[3], float(c.signal(3)), 1e-7) << "the input stays";
    }
}

TEST(ZEPRealFFT, RefusesLengthsOutsideItsRangeWithAnError)
{
    // 0 and 18 lie just outside the range; from 64 on, shifting a 64-bit one by the value would be
    // undefined, so the check can't rest on the computed length.
    for (unsigned log2Length : {0u, 18u, 40u, 64u, 1000u}) {
        // Fresh for each length, so an error left from the one before can't pass for this one's.
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPRealFFT::create(log2Length, &error)) << log2Length;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPRealFFTError::LengthOutOfRange);
        EXPECT_FALSE(error->localizedFailureReason().isEmpty());
    }
    EXPECT_TRUE(ZEPRealFFT::create(ZEPRealFFT::minimumLog2Length));
    EXPECT_TRUE(ZEPRealFFT::create(ZEPRealFFT::maximumLog2Length));
}

// Plans made and released on several threads at once (the planner is not
// thread-safe by itself) all give the same right answer.
TEST(ZEPRealFFT, TransformsMadeOnSeveralThreadsAtOnceAgree)
{
    const std::vector<float> samples = noiseSamples(4096, 7);
    const auto reference = transformOf(samples);
    ASSERT_TRUE(reference);
    std::vector<std::thread> threads;
    // One slot per thread, so counting needs no lock; the slots are read only after the joins.
    std::vector<int> mismatches(4, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Released at the end of each round, so plans are made and destroyed while other
                // threads do the same.
                const auto fft = transformOf(samples);
                // Compared exactly, with no tolerance: the same samples must give the same bits
                // whichever thread made the plan. A failed creation counts as a mismatch.
                if (!fft || fft->realp()[17] != reference->realp()[17] || fft->imagp()[0] != reference->imagp()[0])
                    ++mismatches[t];
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int mismatch : mismatches)
        EXPECT_EQ(mismatch, 0);
}

TEST(ZEPRealFFT, TransformingAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocations are not counted in this build";
    auto fft = ZEPRealFFT::create(16);
    ASSERT_TRUE(fft);
    std::vector<float> magnitudes(fft->length() / 2);
    // Starts after the transform and the vector are made, so only the transforms are counted, the
    // first one included.
    AllocationCounter counter;
    for (int i = 0; i < 3; ++i) {
        fft->forward();
        fft->magnitudes(magnitudes.data());
    }
    EXPECT_EQ(counter.count(), 0u);
}

// The inverse of a packed spectrum against numpy's irfft of the same
// spectrum, and inverse after forward giving the samples back.
TEST(ZEPRealFFT, InverseMatchesNumpyAndUndoesForward)
{
    for (unsigned log2Length : {1u, 6u, 14u}) {
        SCOPED_TRACE(log2Length);
        const quint64 n = quint64(1) << log2Length;
        // Any N values form a valid packed spectrum, since element 0 holds two independent real
        // terms, so noise can serve directly.
        const std::vector<float> packed = noiseSamples(n, 100 + log2Length);
        const QByteArray input(reinterpret_cast<const char *>(packed.data()), qsizetype(n * sizeof(float)));
        // Undoes the packing: halves every term, then overwrites bin 0, which had taken Nyquist as
        // its imaginary part, and puts Nyquist in bin h. irfft divides by N, so the inverse under
        // test must scale the same way.
        const std::vector<float> expected = TestTool::floats(TestTool::python(QStringLiteral(R"(
import sys
import numpy as np
p = np.frombuffer(sys.stdin.buffer.read(), dtype="<f4").astype(np.float64)
h = len(p) // 2
y = np.zeros(h + 1, dtype=complex)
y[:h] = (p[:h] + 1j * p[h:]) / 2
y[0] = p[0] / 2
y[h] = p[h] / 2
sys.stdout.buffer.write(np.fft.irfft(y, 2 * h).astype("<f4").tobytes())
)"),
                                                                              input));
        ASSERT_EQ(expected.size(), n);
        auto fft = ZEPRealFFT::createWithInverse(log2Length);
        ASSERT_TRUE(fft);
        std::vector<float> samples(n);
        fft->inverse(packed.data(), packed.data() + n / 2, samples.data());
        for (quint64 i = 0; i < n; ++i)
            ASSERT_NEAR(samples[i], expected[i], 1e-6) << i;

        const std::vector<float> noise = noiseSamples(n, log2Length);
        std::copy(noise.begin(), noise.end(), fft->input());
        fft->forward();
        // Copies keep the inverse's arguments apart from the transform's own buffers.
        const std::vector<float> realp(fft->realp(), fft->realp() + n / 2);
        const std::vector<float> imagp(fft->imagp(), fft->imagp() + n / 2);
        fft->inverse(realp.data(), imagp.data(), samples.data());
        for (quint64 i = 0; i < n; ++i)
            ASSERT_NEAR(samples[i], noise[i], 1e-5) << i;
    }
}
