#include "audio/ZEPPartitionedConvolver.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<float> convolverNoise(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float &value : values)
        value = uniform(generator);
    return values;
}

// y[n] = sum of taps[i] x[n - i], in double.
double convolverDirect(const std::vector<float> &taps, const std::vector<float> &input, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < taps.size() && i <= n; ++i)
        sum += double(taps[i]) * double(input[n - i]);
    return sum;
}

} // namespace

// The output against a direct convolution, for lengths within one
// partition, at a partition's edge and over many partitions; taps
// exchanged at a block start take over from the next sample on, and
// filtering allocates nothing.
TEST(ZEPPartitionedConvolver, EqualsDirectConvolution)
{
    for (quint32 length : {1u, 32u, 33u, 64u, 1000u}) {
        SCOPED_TRACE(length);
        auto convolver = ZEPPartitionedConvolver::create(length, 5);
        ASSERT_TRUE(convolver);
        const std::vector<float> first = convolverNoise(length, 1), second = convolverNoise(length, 2);
        const std::vector<float> input = convolverNoise(3000, 3);
        auto taps = convolver->makeTaps();
        convolver->transform(first.data(), taps);
        ASSERT_TRUE(convolver->atBlockStart());
        convolver->exchange(taps);
        convolver->transform(second.data(), taps);
        constexpr std::size_t switchAt = 32 * 40;
        AllocationCounter allocations;
        double worst = 0;
        for (std::size_t n = 0; n < input.size(); ++n) {
            if (n == switchAt) {
                EXPECT_TRUE(convolver->atBlockStart());
                convolver->exchange(taps);
            }
            const float y = convolver->filter(input[n]);
            const double expected = convolverDirect(n < switchAt ? first : second, input, n);
            worst = std::max(worst, std::fabs(double(y) - expected));
        }
        if (AllocationCounter::available()) {
            EXPECT_EQ(allocations.count(), 0u);
        }
        EXPECT_LT(worst, 2e-5);
    }
    EXPECT_FALSE(ZEPPartitionedConvolver::create(0, 5));
    EXPECT_FALSE(ZEPPartitionedConvolver::create(10, 0));
    EXPECT_FALSE(ZEPPartitionedConvolver::create(10, 17));
}
