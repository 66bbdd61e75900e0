#include "processors/qoq.h"

#include "support/AllocationCounter.h"
#include "support/TestTool.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

std::vector<float> qoqNoise(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float &sample : samples)
        sample = uniform(generator);
    return samples;
}

// The engine's output for a unit impulse followed by silence.
std::vector<float> qoqImpulseResponse(qoq &engine, std::size_t length)
{
    std::vector<float> samples(length, 0.0f);
    samples[0] = 1.0f;
    engine.processInPlace(samples.data(), quint32(length));
    return samples;
}

// Counts the blocks the engine hands out and keeps the last one's stamp.
struct QoqBlockCounter : qoqDelegate
{
    void samplesDidProcess(qoq &, const float *samples, quint32 count, quint32 timeStamp) override
    {
        ++blocks;
        lastStamp = timeStamp;
        last.assign(samples, samples + count);
    }
    int blocks = 0;
    quint32 lastStamp = 0;
    std::vector<float> last;
};

} // namespace

static void designMatchesNumpyAndScipy(unsigned resolution);
static void designsReachTheFilteringThreadWhole(unsigned resolution);

// The latency the maximum fidelity fixes, and a flat engine delaying its
// input by exactly that, as a block handed to the delegate or in place.
TEST(qoq, FlatEngineIsAPureDelayOfItsLatency)
{
    const struct
    {
        unsigned resolution;
        float maxFidelity;
        quint32 latency;
    } rows[] = {{14, 1.0f, 8191}, {14, 0.5f, 4095}, {10, 0.25f, 127}, {8, 0.0f, 0}, {8, 7.0f, 127}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.resolution);
        SCOPED_TRACE(row.maxFidelity);
        auto engine = qoq::create(row.resolution, 64, row.maxFidelity);
        ASSERT_TRUE(engine);
        EXPECT_EQ(engine->latency(), row.latency);
        EXPECT_EQ(engine->length(), 2 * row.latency + 1);
        // Long filters run through FFTs, exact within float rounding.
        const std::vector<float> response = qoqImpulseResponse(*engine, row.latency + 100);
        for (std::size_t i = 0; i < response.size(); ++i)
            ASSERT_NEAR(response[i], i == row.latency ? 1.0f : 0.0f, 1e-6) << i;
    }

    auto engine = qoq::create(8, 64, 1.0f);
    ASSERT_TRUE(engine);
    QoqBlockCounter counter;
    engine->setDelegate(&counter);
    const std::vector<float> ramp = [] {
        std::vector<float> values(128);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = float(i + 1);
        return values;
    }();
    engine->process(ramp.data(), 128);
    EXPECT_EQ(counter.blocks, 2) << "two whole blocks from one call";
    EXPECT_EQ(counter.lastStamp, 128u - 64u - 128u);
    // Latency 127: the second block's last sample is the input's first.
    EXPECT_EQ(counter.last.back(), 1.0f);
    EXPECT_EQ(counter.last[62], 0.0f);
    engine->setDelegate(nullptr);
    engine->process(ramp.data(), 128);
    EXPECT_EQ(counter.blocks, 2);
}

// Fidelity 0 keeps only the centre tap, scaled to the requested filter's
// energy (by Parseval, the mean of the gains squared over all N bins).
// The fidelity never passes the maximum, and a filter with no energy, or
// a response that is not finite, gives silence rather than NaN.
TEST(qoq, FidelityAndEnergyCorrection)
{
    constexpr unsigned resolution = 8;
    constexpr quint32 n = 256;
    auto engine = qoq::create(resolution, 32, 0.5f);
    ASSERT_TRUE(engine);
    std::vector<float> gains(n / 2 + 1);
    double energy = 0;
    for (quint32 k = 0; k <= n / 2; ++k) {
        gains[k] = 1.0f + 0.5f * std::cos(float(k) * 0.1f);
        energy += double(gains[k]) * double(gains[k]) * (k == 0 || k == n / 2 ? 1 : 2);
    }
    energy /= n;
    engine->setRequestedScalars(gains.data());
    engine->setFidelity(0.0f);
    EXPECT_EQ(engine->length(), 1u);
    const std::vector<float> response = qoqImpulseResponse(*engine, 200);
    for (std::size_t i = 0; i < response.size(); ++i)
        ASSERT_NEAR(response[i], i == engine->latency() ? std::sqrt(energy) : 0.0, 1e-5) << i;

    engine->setFidelity(1.0f);
    EXPECT_EQ(engine->fidelity(), 0.5f);
    EXPECT_EQ(engine->length(), 127u);
    engine->setFidelity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(engine->fidelity(), 0.0f);

    engine->setFidelity(0.5f);
    const std::vector<float> silentGains(n / 2 + 1, 0.0f);
    std::vector<float> notFinite(n / 2 + 1, 1.0f);
    notFinite[9] = std::numeric_limits<float>::quiet_NaN();
    for (const std::vector<float> *requested :
         std::initializer_list<const std::vector<float> *>{&silentGains, &notFinite}) {
        engine->setRequestedScalars(requested->data());
        for (float fidelity : {0.0f, 0.5f}) {
            engine->setFidelity(fidelity);
            std::vector<float> samples = qoqNoise(300, 3);
            engine->processInPlace(samples.data(), 300);
            for (float sample : samples)
                ASSERT_EQ(sample, 0.0f);
        }
    }
}

// The designed filter against the same design made with numpy and scipy:
// the engine's impulse response equals scipy's taps, the engine filters
// noise as lfilter does (one delay apart), the reported response is the
// taps' freqz, and at full length it follows the requested curve.
TEST(qoq, DesignMatchesNumpyAndScipy)
{
    // 511 taps at most run directly, 1023 through FFTs.
    for (unsigned resolution : {9u, 10u}) {
        SCOPED_TRACE(resolution);
        designMatchesNumpyAndScipy(resolution);
    }
}

static void designMatchesNumpyAndScipy(unsigned resolution)
{
    const quint32 n = quint32(1) << resolution;
    constexpr std::size_t signalLength = 4000;
    std::vector<float> gains(n / 2 + 1);
    for (quint32 k = 0; k <= n / 2; ++k) {
        // A smooth shelf with a bump: about 1 low, 0.25 high, 2 near bin 100.
        const double x = double(k);
        gains[k] = float(0.25 + 0.75 / (1 + std::pow(x / 200.0, 4)) + 1.2 * std::exp(-std::pow((x - 100) / 15, 2)));
    }
    const std::vector<float> noise = qoqNoise(signalLength, 11);
    for (float fidelity : {1.0f, 0.3f}) {
        SCOPED_TRACE(fidelity);
        auto engine = qoq::create(resolution, 128, 1.0f);
        ASSERT_TRUE(engine);
        engine->setRequestedScalars(gains.data());
        // A design of another length first: each length gets its own window.
        engine->setFidelity(fidelity == 1.0f ? 0.3f : 1.0f);
        engine->setFidelity(fidelity);
        const quint32 taps = engine->length();
        const quint32 halfLength = (taps - 1) / 2;

        QByteArray input(reinterpret_cast<const char *>(gains.data()), qsizetype(gains.size() * sizeof(float)));
        input.append(reinterpret_cast<const char *>(noise.data()), qsizetype(noise.size() * sizeof(float)));
        const std::vector<float> reference = TestTool::floats(
            TestTool::script(QStringLiteral("fir_equaliser_reference.py"),
                             {QString::number(n), QString::number(halfLength), QString::number(signalLength)}, input));
        ASSERT_EQ(reference.size(), taps + signalLength + n / 2 + 1);
        const float *referenceTaps = reference.data();
        const float *filtered = referenceTaps + taps;
        const float *magnitudes = filtered + signalLength;

        const std::vector<float> response = qoqImpulseResponse(*engine, engine->latency() + halfLength + 10);
        const quint32 first = engine->latency() - halfLength;
        for (quint32 j = 0; j < taps; ++j)
            ASSERT_NEAR(response[first + j], referenceTaps[j], 2e-6) << j;

        auto fresh = qoq::create(resolution, 128, 1.0f);
        fresh->setRequestedScalars(gains.data());
        fresh->setFidelity(fidelity);
        std::vector<float> output = noise;
        fresh->processInPlace(output.data(), quint32(output.size()));
        const quint32 extraDelay = engine->latency() - halfLength;
        for (std::size_t i = extraDelay; i < signalLength; ++i)
            ASSERT_NEAR(output[i], filtered[i - extraDelay], 1e-5) << i;

        std::vector<float> resultant(n / 2 + 1);
        engine->getResultantScalars(resultant.data());
        double worstFromRequest = 0;
        for (quint32 k = 0; k <= n / 2; ++k) {
            ASSERT_NEAR(std::fabs(resultant[k]), magnitudes[k], 1e-4) << k;
            worstFromRequest = std::max(worstFromRequest, std::fabs(double(resultant[k]) - double(gains[k])));
        }
        if (fidelity == 1.0f)
            EXPECT_LT(worstFromRequest, 0.02) << "the full-length filter follows the curve";
        else
            EXPECT_GT(worstFromRequest, 0.02) << "a short filter smooths the bump";
    }
}

TEST(qoq, AllGainsOneGiveBackOneInEveryBin)
{
    auto engine = qoq::create(9, 16, 0.75f);
    ASSERT_TRUE(engine);
    const std::vector<float> ones(257, 1.0f);
    engine->setRequestedScalars(ones.data());
    std::vector<float> resultant(257, 0.0f);
    engine->getResultantScalars(resultant.data());
    for (float value : resultant)
        ASSERT_NEAR(value, 1.0f, 1e-6);
}

TEST(qoq, RefusesWhatItCannotBuild)
{
    EXPECT_FALSE(qoq::create(0, 64, 1.0f));
    EXPECT_FALSE(qoq::create(18, 64, 1.0f));
    EXPECT_FALSE(qoq::create(40, 64, 1.0f));
    EXPECT_FALSE(qoq::create(10, 0, 1.0f));
    EXPECT_TRUE(qoq::create(1, 1, 1.0f));
}

// Designs made on another thread while the filtering goes on: every call
// filters with one whole filter (a flat gain of 0.5 or 2 on a constant
// input gives a block of one value), and filtering allocates nothing;
// filters run directly (256 points) and through FFTs (4096).
TEST(qoq, DesignsReachTheFilteringThreadWhole)
{
    for (unsigned resolution : {8u, 12u}) {
        SCOPED_TRACE(resolution);
        designsReachTheFilteringThreadWhole(resolution);
    }
}

static void designsReachTheFilteringThreadWhole(unsigned resolution)
{
    auto engine = qoq::create(resolution, 64, 1.0f);
    ASSERT_TRUE(engine);
    std::vector<float> block(64, 1.0f);
    for (quint32 i = 0; i < engine->points() / 64 + 4; ++i) {
        std::fill(block.begin(), block.end(), 1.0f);
        engine->processInPlace(block.data(), 64);
    }
    std::atomic<bool> done{false};
    std::thread designer([&] {
        std::vector<float> gains(engine->points() / 2 + 1);
        for (int round = 0; !done.load(); ++round) {
            std::fill(gains.begin(), gains.end(), round % 2 ? 2.0f : 0.5f);
            engine->setRequestedScalars(gains.data());
        }
    });
    AllocationCounter allocations;
    int mixed = 0, halved = 0, doubled = 0;
    // At least 4000 blocks, and on until both gains have arrived: on a
    // loaded machine the designer may not run during the first ones.
    for (int i = 0; i < 4000 || ((halved == 0 || doubled == 0) && i < 4'000'000); ++i) {
        std::fill(block.begin(), block.end(), 1.0f);
        engine->processInPlace(block.data(), 64);
        // The delay line holds only ones, so each output is the gain.
        halved += std::fabs(block[0] - 0.5f) < 1e-5f;
        doubled += std::fabs(block[0] - 2.0f) < 1e-5f;
        mixed += int(std::count_if(block.begin(), block.end(),
                                   [&](float sample) { return std::fabs(sample - block[0]) > 1e-5f; }));
    }
    const std::size_t allocated = allocations.count();
    done.store(true);
    designer.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(halved, 0);
    EXPECT_GT(doubled, 0);
    if (AllocationCounter::available()) {
        EXPECT_EQ(allocated, 0u);
    }
}
