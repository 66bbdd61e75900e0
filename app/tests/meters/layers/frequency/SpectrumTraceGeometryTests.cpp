/*
 * Checks the vertices built for spectrum traces: where a frequency, level or band lies, how opaque
 * a fill is, and the strips for bars and curves. The builders take band centres and levels and
 * replace what the vertex buffer held; setOutlineAlpha and dropUnseenSteps then change a built
 * buffer in place. In a curve the vertices come in pairs, the bottom at even and the top at odd
 * indices, and the tests rely on that to pick out tops. x runs across the plot from 0 to 1, with
 * outer ends at -1 and 1, and y stays in decibels.
 */
#include "meters/layers/frequency/SpectrumTraceGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace SpectrumTraceGeometry;

namespace {

const Rgba green{0, 1, 0, 0.8f};

std::vector<float> alphas(const Vertices &vertices)
{
    std::vector<float> result;
    for (std::size_t v = 0; v < vertices.count(); ++v)
        result.push_back(vertices.alpha(v));
    return result;
}

} // namespace

TEST(SpectrumTraceGeometry, AxisLaws)
{
    // 0 Hz has no logarithm and is put at the left edge, while 10 Hz, also below the range, gets
    // its true place left of it, about -0.1.
    EXPECT_EQ(positionForFrequency(0, 20, 24000), 0.0f);
    EXPECT_NEAR(positionForFrequency(20, 20, 24000), 0.0f, 1e-6);
    EXPECT_NEAR(positionForFrequency(24000, 20, 24000), 1.0f, 1e-6);
    EXPECT_LT(positionForFrequency(10, 20, 24000), 0.0f) << "not clamped";
    EXPECT_EQ(decibels(0, -96), -96.0f);
    EXPECT_EQ(decibels(std::nanf(""), -96), -96.0f);
    EXPECT_NEAR(decibels(1, -96), 0.0f, 1e-6);
    EXPECT_NEAR(decibels(0.5f, -96), -6.0206f, 1e-4);
    // A fractional-octave band is drawn at its centre: the semitone from
    // A4 up, the octave from 440 x 2^(-3/4) Hz up.
    EXPECT_NEAR(bandFrequency(105, 12, 48000, 13), 440 * std::exp2(1.0 / 24), 0.05);
    // These figures fit 440 x 2^((band + 0.5) / grid - 8.75), with the grid in bands an octave.
    // For band 8 of the octave grid that is 8.5 - 8.75 = -0.25, half an octave above its lower
    // edge.
    EXPECT_NEAR(bandFrequency(8, 1, 48000, 13), 440 * std::exp2(-0.25), 0.05);
    EXPECT_NEAR(bandFrequency(12, 12, 48000, 13) / bandFrequency(0, 12, 48000, 13), 2.0f, 1e-5) << "one octave up";
    // Where the band holding 1 kHz is drawn (the README's figures): an
    // octave band and a third of one at their centres, the table's at
    // 1 kHz itself.
    for (const auto &[grid, band, drawnAt] :
         {std::tuple{1u, 9u, 740.0}, std::tuple{3u, 29u, 932.3}, std::tuple{31u, 17u, 1000.0}})
        EXPECT_NEAR(bandFrequency(band, grid, 48000, 13), drawnAt, 0.05) << grid;
    EXPECT_EQ(styleNamed("peakBars"), Style::PeakBars);
    // A name that is not known gives None rather than some default style, and the same holds for
    // fills.
    EXPECT_EQ(styleNamed("dots"), Style::None);
    EXPECT_EQ(fillNamed("faded"), Fill::Faded);
    EXPECT_EQ(fillNamed("plaid"), Fill::None);
}

TEST(SpectrumTraceGeometry, FillAlphas)
{
    // Solid ignores the colour's alpha and Translucent takes half of it, 0.4 of 0.8. Faded follows
    // the level alone, (y + 96) / 96 held between 0 and 1, so -48 gives 0.5, -120 gives 0 and 12
    // gives 1.
    struct Case
    {
        Fill fill;
        float y;
        float top;
        float bottom;
    } cases[] = {
        {Fill::Solid, -20, 1, 1},    {Fill::Translucent, -20, 0.4f, 0.4f},
        {Fill::Faded, -48, 0.5f, 0}, {Fill::Faded, 0, 1, 0},
        {Fill::Faded, -120, 0, 0},   {Fill::Faded, 12, 1, 0},
        {Fill::None, -20, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(topAlpha(c.fill, green.alpha, c.y), c.top) << int(c.fill) << " at " << c.y;
        EXPECT_FLOAT_EQ(bottomAlpha(c.fill, green.alpha), c.bottom) << int(c.fill);
    }
}

TEST(SpectrumTraceGeometry, BarsShareEdgesAndFadeAtTheEnds)
{
    const float xs[] = {0.2f, 0.4f, 0.8f};
    const float ys[] = {-10, -20, -30};
    Vertices bars;
    buildBars(xs, ys, 3, -96, green, Fill::Solid, bars);
    ASSERT_EQ(bars.count(), 12u);
    // Inner edges lie midway between neighbouring centres, (0.2 + 0.4) / 2 = 0.3 and (0.4 + 0.8) /
    // 2 = 0.6, so bars meet without a gap. The outermost edges go to -1 and 1.
    const float expectedX[] = {-1, -1, 0.3f, 0.3f, 0.3f, 0.3f, 0.6f, 0.6f, 0.6f, 0.6f, 1, 1};
    // The four corners of a bar run bottom, top, top, bottom, so each bar ends on the baseline
    // where the next begins.
    const float expectedY[] = {-96, -10, -10, -96, -96, -20, -20, -96, -96, -30, -30, -96};
    for (std::size_t v = 0; v < 12; ++v) {
        EXPECT_FLOAT_EQ(bars.x(v), expectedX[v]) << v;
        EXPECT_FLOAT_EQ(bars.y(v), expectedY[v]) << v;
    }
    EXPECT_EQ(alphas(bars), (std::vector<float>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    // Vertex 0 has an alpha of 0 but keeps its full green, so colours are not multiplied by their
    // alpha.
    EXPECT_EQ(bars.colors[1], 1.0f) << "green channel";

    setOutlineAlpha(bars, 0.8f);
    // Only the inner vertices take the new alpha; the outer edges stay at 0, or the outline would
    // show there.
    EXPECT_EQ(alphas(bars), (std::vector<float>{0, 0, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0, 0}));

    buildBars(xs, ys, 3, -96, green, Fill::Faded, bars);
    EXPECT_FLOAT_EQ(bars.alpha(1), (96 - 10) / 96.0f) << "a faded ramp keeps its outer top";
    EXPECT_FLOAT_EQ(bars.alpha(0), 0);
}

TEST(SpectrumTraceGeometry, EmptyAndSingleBand)
{
    Vertices vertices;
    buildBars(nullptr, nullptr, 0, -96, green, Fill::Solid, vertices);
    EXPECT_EQ(vertices.count(), 0u);
    buildCurve(nullptr, nullptr, 0, -96, green, Fill::Solid, false, vertices);
    EXPECT_EQ(vertices.count(), 0u);

    const float x[] = {0.5f};
    const float y[] = {-6};
    // Both edges of a single bar are outer edges, so all four corners have an alpha of 0 and the
    // outline pass has to leave them so.
    for (Fill fill : {Fill::Solid, Fill::Translucent, Fill::None}) {
        buildBars(x, y, 1, -96, green, fill, vertices);
        setOutlineAlpha(vertices, green.alpha);
        EXPECT_EQ(alphas(vertices), (std::vector<float>{0, 0, 0, 0})) << int(fill) << ": a lone band shows nothing";
    }
    // A faded fill keeps its outer tops: (96 - 6) / 96 is about 0.94.
    buildBars(x, y, 1, -96, green, Fill::Faded, vertices);
    EXPECT_GT(vertices.alpha(1), 0.9f) << "a faded lone band shows its top";
    EXPECT_FLOAT_EQ(vertices.x(0), -1);
    EXPECT_FLOAT_EQ(vertices.x(3), 1);
}

TEST(SpectrumTraceGeometry, CurvesStepEightTimesBetweenBands)
{
    const float xs[] = {0.1f, 0.5f, 0.9f};
    const float ys[] = {-40, -20, -60};
    Vertices curve;
    buildCurve(xs, ys, 3, -90, green, Fill::Translucent, true, curve);
    // Eight steps for each of the two gaps, the first band itself and one pair at either outer end
    // make 8 x 2 + 1 + 2 = 19 pairs, or 38 vertices. In general that is 8n - 5 pairs for n bands.
    ASSERT_EQ(curve.count(), std::size_t(16 * 3 - 10));
    const std::size_t pairs = curve.count() / 2;
    // Holds `curve` by reference, so after the rebuild below it reads the eased curve.
    auto top = [&](std::size_t pair) { return std::pair{curve.x(2 * pair + 1), curve.y(2 * pair + 1)}; };
    EXPECT_EQ(top(0), (std::pair{-1.0f, -40.0f}));
    EXPECT_EQ(top(1), (std::pair{0.1f, -40.0f}));
    // Pair 1 is the first band and pair 9 the second, so pair 5 is four of the eight steps along.
    EXPECT_FLOAT_EQ(top(5).first, 0.3f) << "halfway to the second band";
    EXPECT_FLOAT_EQ(top(5).second, -30) << "straight lines halve the rise";
    EXPECT_FLOAT_EQ(top(9).second, -20) << "on the second band";
    EXPECT_EQ(top(pairs - 1), (std::pair{1.0f, -60.0f}));
    for (std::size_t pair = 0; pair < pairs; ++pair)
        EXPECT_EQ(curve.y(2 * pair), -90.0f) << "bottoms on the baseline";

    buildCurve(xs, ys, 3, -90, green, Fill::Translucent, false, curve);
    // One step along, the eased curve has risen 0.028 of the 20 dB, to -39.44, where a straight
    // line would be at -37.5.
    EXPECT_NEAR(top(2).second, -40 + 0.028f * 20, 1e-4) << "the ease leaves a band flat";
    EXPECT_FLOAT_EQ(top(5).second, -30);
    EXPECT_EQ(curve.alpha(0), 0.0f);
    EXPECT_EQ(curve.alpha(1), 0.0f);
    EXPECT_FLOAT_EQ(curve.alpha(2), 0.4f);
    setOutlineAlpha(curve, 0.8f);
    EXPECT_FLOAT_EQ(curve.alpha(2), 0.8f);
    // count - 3 is the top of the last band, the pair before the outer end, which stays at 0.
    EXPECT_FLOAT_EQ(curve.alpha(curve.count() - 3), 0.8f);
    EXPECT_EQ(curve.alpha(curve.count() - 1), 0.0f);
}

namespace {

// The kept polyline's top (y and alpha) at x, between the kept pairs on
// either side.
std::pair<float, float> keptTopAt(const Vertices &kept, float x)
{
    // Walks the kept tops from left to right and stops at the first segment that ends at or beyond
    // x. `kept` needs at least one pair, and its x values must not fall.
    for (std::size_t pair = 1; pair < kept.count() / 2; ++pair) {
        const std::size_t a = 2 * pair - 1;
        const std::size_t b = 2 * pair + 1;
        if (x > kept.x(b))
            continue;
        // Two tops at the same x would divide by zero, so the left one is taken.
        const float t = kept.x(b) > kept.x(a) ? (x - kept.x(a)) / (kept.x(b) - kept.x(a)) : 0;
        return {kept.y(a) + t * (kept.y(b) - kept.y(a)), kept.alpha(a) + t * (kept.alpha(b) - kept.alpha(a))};
    }
    // Reached when x lies to the right of all kept pairs: the last top holds.
    return {kept.y(kept.count() - 1), kept.alpha(kept.count() - 1)};
}

} // namespace

// A plot 600 points wide at 4 points a dB: every step left out lies
// within an eighth of a point (and half an 8-bit alpha level) of the edge
// drawn in its place, the steps kept are the curve's own, the ends stay,
// flat or straight stretches shrink to their ends and steep ones keep
// every step.
TEST(SpectrumTraceGeometry, DroppedStepsLieOnTheEdgeDrawnInTheirPlace)
{
    constexpr float width = 600;
    constexpr float pointsPerDecibel = 4;
    constexpr float tolerance = 0.125f;
    struct Case
    {
        const char *name;
        std::vector<float> levels;
        bool straight;
        Fill fill;
        // Four is the least possible, as the two outermost pairs at each end stay.
        std::size_t fewestPairsKept;
        std::size_t mostPairsKept;
    };
    // Two waves that do not keep step give uneven levels, all between -70 and -30.
    std::vector<float> rough(174);
    for (std::size_t band = 0; band < rough.size(); ++band)
        rough[band] = -50 + 20 * std::sin(float(band) * 0.37f) * std::cos(float(band) * 1.3f);
    // The bounds count pairs against the 8n - 5 of a full curve: the rough curve must lose at
    // least one, the steep one none. The slope can shrink to four pairs even when faded because
    // its alpha, (y + 96) / 96, is as straight as its level.
    const std::vector<Case> cases{
        {"flat", std::vector<float>(100, -40), false, Fill::Translucent, 4, 4},
        {"straight lines up a slope", {-80, -70, -60, -50, -40, -30}, true, Fill::Faded, 4, 4},
        {"eased curves over rough levels", rough, false, Fill::Faded, 4, 8 * rough.size() - 6},
        {"steep eased rises: every step shows", {-90, 0, -90, 0}, false, Fill::Solid, 8 * 4 - 5, 8 * 4 - 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> xs(c.levels.size());
        for (std::size_t band = 0; band < xs.size(); ++band)
            xs[band] = (float(band) + 0.5f) / float(xs.size());
        Vertices curve;
        buildCurve(xs.data(), c.levels.data(), c.levels.size(), -96, green, c.fill, c.straight, curve);
        Vertices kept = curve;
        dropUnseenSteps(kept, width, pointsPerDecibel, tolerance);
        const std::size_t pairs = curve.count() / 2;
        const std::size_t keptPairs = kept.count() / 2;
        EXPECT_GE(keptPairs, c.fewestPairsKept);
        EXPECT_LE(keptPairs, c.mostPairsKept);
        // 0 is the outer end and 1 the first or last band beside it; both must stay.
        for (std::size_t end : {std::size_t(0), std::size_t(1)}) {
            EXPECT_EQ(kept.x(2 * end + 1), curve.x(2 * end + 1)) << "the start stays";
            EXPECT_EQ(kept.x(kept.count() - 1 - 2 * end), curve.x(curve.count() - 1 - 2 * end)) << "the end stays";
        }
        // Moves only forwards over the whole loop, so kept pairs that were out of order would not
        // be found.
        std::size_t original = 0;
        for (std::size_t pair = 0; pair < keptPairs; ++pair) {
            // Exact comparison is meant: kept steps have to be the curve's own values, not newly
            // worked out ones.
            while (original < pairs && curve.x(2 * original + 1) != kept.x(2 * pair + 1))
                ++original;
            ASSERT_LT(original, pairs) << "pair " << pair << " is one of the curve's own, in order";
            for (std::size_t v : {std::size_t(0), std::size_t(1)}) {
                EXPECT_EQ(kept.y(2 * pair + v), curve.y(2 * original + v));
                EXPECT_EQ(kept.alpha(2 * pair + v), curve.alpha(2 * original + v));
            }
        }
        // Goes over all pairs of the full curve, dropped ones included, and compares each with the
        // edge drawn at its x.
        for (std::size_t pair = 0; pair < pairs; ++pair) {
            const std::size_t top = 2 * pair + 1;
            const auto [y, alpha] = keptTopAt(kept, curve.x(top));
            // The difference in decibels is turned into points first: at 4 points a decibel, an
            // eighth of a point is about 0.03 dB. The small extra takes up float rounding.
            EXPECT_LE(std::abs(y - curve.y(top)) * pointsPerDecibel, tolerance + 1e-3f) << "pair " << pair;
            EXPECT_LE(std::abs(alpha - curve.alpha(top)), 0.5f / 255 + 1e-5f) << "pair " << pair;
        }
    }
}
