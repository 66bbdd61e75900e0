#include "meters/timedomain/lissajous/LissajousPixelCoverage.h"

#include "ui/layers/ZEPPictureKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

constexpr int pictureWidth = 40;
constexpr int pictureHeight = 30;

Pixels covered(const LissajousPixelCoverage &coverage)
{
    Pixels pixels;
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
            if (coverage.covers(x, y))
                pixels.insert({x, y});
    return pixels;
}

// The pixels a polyline through the points covers.
Pixels polyline(const std::vector<QPointF> &points)
{
    LissajousPixelCoverage coverage;
    coverage.begin(pictureWidth, pictureHeight);
    for (std::size_t i = 1; i < points.size(); ++i)
        coverage.addLine(points[i - 1], points[i]);
    return covered(coverage);
}

QPointF along(QPointF from, QPointF to, double t)
{
    return from + (to - from) * t;
}

} // namespace

// A steady tone's blocks draw the same line from other samples along it:
// split at other points, it covers the same pixels. Lines of every slope,
// split evenly and at odd fractions (none on a pixel's corner, where a
// line that only touches a pixel covers it or its neighbour by which end
// lies there).
TEST(LissajousPixelCoverageTest, ALineSplitAnywhereCoversTheSamePixels)
{
    const std::vector<std::pair<QPointF, QPointF>> lines = {
        {{20.5, 2.25}, {20.5, 27.75}}, // upright, as a vector figure of mono
        {{3.1, 26.9}, {36.7, 3.3}}, // a diagonal, as an xy figure of mono
        {{1.3, 7.7}, {38.2, 21.4}}, // shallow
        {{9.9, 0.2}, {14.6, 29.7}}, // steep
    };
    for (const auto &[from, to] : lines) {
        const Pixels whole = polyline({from, to});
        for (const std::vector<double> &splits : {std::vector<double>{0.5}, std::vector<double>{0.13, 0.377, 0.81},
                                                  std::vector<double>{0.01, 0.02, 0.5, 0.99}}) {
            std::vector<QPointF> points{from};
            for (const double t : splits)
                points.push_back(along(from, to, t));
            points.push_back(to);
            EXPECT_EQ(polyline(points), whole) << from.x() << "," << from.y() << " to " << to.x() << "," << to.y();
        }
        // Drawn back and forth, as a cycle retraces it, the same again.
        EXPECT_EQ(polyline({from, to, from, along(from, to, 0.6)}), whole);
    }
}

// What a line covers: every pixel its centre enters and no other, the
// part inside the picture only, nothing for an end that is not a number.
TEST(LissajousPixelCoverageTest, ALineCoversThePixelsItEntersInsideThePicture)
{
    struct Case
    {
        const char *what;
        QPointF from, to;
        Pixels pixels;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"across a row", {2.5, 4.5}, {5.5, 4.5}, {{2, 4}, {3, 4}, {4, 4}, {5, 4}}},
        {"down a column", {7.2, 1.1}, {7.2, 3.9}, {{7, 1}, {7, 2}, {7, 3}}},
        {"a step across a corner", {0.5, 0.5}, {1.7, 1.2}, {{0, 0}, {1, 0}, {1, 1}}},
        {"from outside, clipped", {-50, 2.5}, {2.5, 2.5}, {{0, 2}, {1, 2}, {2, 2}}},
        {"wholly outside", {-5, -5}, {-1, 60}, {}},
        {"to an end that is not a number", {1.5, 1.5}, {nan, 3}, {}},
        {"a dot", {6.5, 6.5}, {6.5, 6.5}, {{6, 6}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(polyline({c.from, c.to}), c.pixels) << c.what;
}

// The key tells pictures by their pixels: the same pixels from other lines
// are no change, one pixel more is, and so is another size; a new
// picture forgets the last one's pixels.
TEST(LissajousPixelCoverageTest, TheKeyChangesWithThePixelsOnly)
{
    LissajousPixelCoverage coverage;
    ZEPPictureKey key;
    const auto describe = [&](int w, const std::vector<std::pair<QPointF, QPointF>> &lines) {
        coverage.begin(w, pictureHeight);
        for (const auto &[from, to] : lines)
            coverage.addLine(from, to);
        key.begin();
        coverage.addTo(key);
        return key.changed();
    };
    EXPECT_TRUE(describe(pictureWidth, {{{2.5, 4.5}, {30.5, 4.5}}}));
    EXPECT_FALSE(describe(pictureWidth, {{{2.6, 4.1}, {17.2, 4.7}}, {{17.2, 4.7}, {30.1, 4.2}}})) << "the same pixels";
    EXPECT_TRUE(describe(pictureWidth, {{{2.5, 4.5}, {31.5, 4.5}}})) << "one pixel more";
    EXPECT_TRUE(describe(pictureWidth + 1, {{{2.5, 4.5}, {31.5, 4.5}}})) << "another size";
    EXPECT_TRUE(describe(pictureWidth + 1, {{{2.5, 9.5}, {3.5, 9.5}}})) << "another row";
    EXPECT_EQ(covered(coverage), (Pixels{{2, 9}, {3, 9}})) << "the last picture's pixels forgotten";
}

// What of a line adds to the picture: the part from the first pixel not
// covered before to the last, and nothing over covered pixels alone.
TEST(LissajousPixelCoverageTest, ALineGivesThePartOverPixelsNotCoveredBefore)
{
    LissajousPixelCoverage coverage;
    coverage.begin(pictureWidth, pictureHeight);
    const auto first = coverage.addLine({0.5, 2.5}, {10.5, 2.5});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, QLineF(0.5, 2.5, 10.5, 2.5)) << "all of it is new";

    const auto longer = coverage.addLine({5.5, 2.5}, {20.5, 2.5});
    ASSERT_TRUE(longer.has_value());
    EXPECT_NEAR(longer->x1(), 11, 1e-9) << "from where it enters the first new pixel";
    EXPECT_NEAR(longer->x2(), 20.5, 1e-9);

    EXPECT_FALSE(coverage.addLine({20.2, 2.5}, {2.7, 2.5}).has_value()) << "back over covered pixels";
    EXPECT_FALSE(coverage.addPoint({7.5, 2.5})) << "a dot on a covered pixel";
    EXPECT_TRUE(coverage.addPoint({7.5, 3.5})) << "a dot on a new one";
    coverage.begin(pictureWidth, pictureHeight);
    EXPECT_TRUE(coverage.addLine({0.5, 2.5}, {10.5, 2.5}).has_value()) << "a new picture covers nothing yet";
}
