/*
 * Checks ZEPKWeightedEnergy against a slow reference built from ZEPKWeighting's standard design.
 * Seeded noise is fed to the meter in chunks, and its callback collects the hop sums.
 * referenceHops then filters the same channels sample by sample, with the hop length taken from
 * the meter so that both cut the signal alike. The two lists must agree in length first, then in
 * value within a small tolerance.
 */
#include "audio/ZEPKWeightedEnergy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// The hop sums against the two stages run plainly in double precision,
// one position at a time, for every way the positions fill the vector
// lanes: counts up to six, positions without a channel, odd chunk sizes.

namespace {

struct ReferenceStage
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    explicit ReferenceStage(const ZEPKWeighting::Stage &stage)
        : b0(stage.b0), b1(stage.b1), b2(stage.b2), a1(stage.a1), a2(stage.a2)
    {
    }
    double run(double x)
    {
        // The feedback terms are subtracted and y has no divisor, so the coefficients must be
        // normalised to a leading denominator of 1. The older history values are overwritten first
        // below, else x2 and y2 would repeat the newest ones.
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The weighted sums of squares of every whole hop.
std::vector<double> referenceHops(const std::vector<std::vector<float>> &channels, const std::vector<bool> &present,
                                  double sampleRate, quint64 hopFrames)
{
    const ZEPKWeighting::Coefficients coefficients = ZEPKWeighting::standardDesign(sampleRate);
    // Integer division drops a trailing part of a hop, which must give no sum.
    std::vector<double> hops(channels.front().size() / hopFrames, 0.0);
    // A seventh position adds nothing, so the layout of seven must give the sums of the layout of
    // six.
    for (size_t position = 0; position < present.size() && position < 6; ++position) {
        if (!present[position])
            continue;
        // Made once per channel, outside the frame loop: the filter history has to run on across
        // hop borders.
        ReferenceStage shelf(coefficients.shelf);
        ReferenceStage highpass(coefficients.highpass);
        for (size_t frame = 0; frame < hops.size() * hopFrames; ++frame) {
            const double z = highpass.run(shelf.run(channels[position][frame]));
            hops[frame / hopFrames] += ZEPKWeightedEnergy::weights[position] * z * z;
        }
    }
    return hops;
}

} // namespace

TEST(ZEPKWeightedEnergy, HopSumsMatchThePlainFilterForEveryLayoutOfPositions)
{
    const double sampleRate = 48000;
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    const size_t frames = 48000;
    std::vector<std::vector<float>> channels(7, std::vector<float>(frames));
    for (auto &channel : channels)
        for (float &sample : channel)
            sample = noise(random);

    // An absent position keeps its index, so {false, true} is weighted by weights[1], not
    // weights[0].
    const std::vector<std::vector<bool>> layouts = {
        {true},
        {true, true},
        {false, true},
        {true, false, true},
        {true, true, true, true},
        {true, true, true, true, true},
        {true, false, true, false, true},
        {false, false, false, false, true},
        {true, true, true, true, true, true},
        {true, true, true, true, true, true, true},
    };
    for (const auto &layout : layouts) {
        // A fresh meter for each layout, so no filter history or part-filled hop carries over from
        // the last one.
        ZEPKWeightedEnergy energy;
        ASSERT_TRUE(energy.prepare(sampleRate));
        std::vector<double> hops;
        // Chunk sizes run 1, 8, 57, 400, 2801, 1602 and so on; the + 1 keeps them above zero, so
        // the loop always advances.
        size_t offset = 0;
        // Chunks that straddle hops, of changing sizes.
        for (size_t chunk = 1; offset < frames; chunk = chunk * 7 % 3001 + 1) {
            const size_t count = std::min(chunk, frames - offset);
            std::vector<const float *> positions;
            for (size_t position = 0; position < layout.size(); ++position)
                positions.push_back(layout[position] ? channels[position].data() + offset : nullptr);
            energy.analyze(positions, count, [&](double sum) { hops.push_back(sum); });
            offset += count;
        }
        const std::vector<double> expected = referenceHops(channels, layout, sampleRate, energy.hopFrames());
        ASSERT_EQ(hops.size(), expected.size()) << layout.size();
        // The relative part allows 0.001 on a sum of 10; the absolute part keeps the bound above
        // zero for a sum of zero.
        for (size_t hop = 0; hop < hops.size(); ++hop)
            EXPECT_NEAR(hops[hop], expected[hop], 1e-4 * expected[hop] + 1e-12)
                << "layout of " << layout.size() << ", hop " << hop;
    }
}
