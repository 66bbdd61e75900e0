/*
 * Checks which labels a level meter's scale keeps when space is short, and that a bar's name fits
 * beside its bar. The first test feeds bare centres and extents to the layout and compares the
 * keep flags it returns. The scale tests build a meter, hand it to a layer, give that layer a
 * size, then switch scales and read marks and labels back through collect. The layers get a plain
 * pointer to the meter, so these tests let go of it with setMeter(nullptr) before their objects
 * are destroyed.
 */
#include "meters/layers/LayerText.h"
#include "meters/level/LevelMeter.h"
#include "meters/level/LevelMeterBar.h"
#include "meters/level/LevelMeterBarLayer.h"
#include "meters/level/LevelMeterBarsLayer.h"
#include "meters/level/LevelMeterScaleLabelLayout.h"
#include "meters/level/LevelMeterScaleLayer.h"
#include "meters/model/Meter.h"
#include "ui/ZEPTextLayer.h"

#include <gtest/gtest.h>

#include <algorithm>

// Runs on a scale of 200 points where labels of different runs keep 3
// points apart; the runs of a row are offered one after the other.
TEST(LevelMeterScaleLabelLayout, RunsKeepEvenlySpacedLabels)
{
    using Offer = LevelMeterScaleLabelLayout::Offer;
    // Gives the labels of a run one common extent, their full length along the scale: a centre of
    // 190 with extent 10 covers 185 to 195.
    const auto run = [](std::initializer_list<double> centres, double extent) {
        std::vector<Offer> offers;
        for (double centre : centres)
            offers.push_back({centre, extent});
        return offers;
    };
    // Inside a run the expected flags ask for more than the 3 points: kept neighbours leave at
    // least the widest label's length free. With extent 14 the centres must be 28 apart, so labels
    // 8 apart fail at steps of 8 and 16 and pass at 32, which keeps indexes 0, 4 and 8.
    const struct
    {
        const char *why;
        std::vector<std::vector<Offer>> runs;
        // kept[r][i] answers runs[r][i]. In the case with two runs the second would fit alone, 20
        // apart at extent 10, but its first label at 95 overlaps the one kept at 100, so it starts
        // at 75 and goes on in double steps to 35.
        std::vector<std::vector<bool>> kept;
    } cases[] = {
        {"room for every label", {run({190, 170, 150, 130}, 10)}, {{true, true, true, true}}},
        {"an evenly crowded run keeps every other label",
         {run({190, 175, 160, 145, 130, 115}, 14)},
         {{true, false, true, false, true, false}}},
        {"still crowded at every other: every fourth",
         {run({190, 182, 174, 166, 158, 150, 142, 134, 126}, 14)},
         {{true, false, false, false, true, false, false, false, true}}},
        {"the widest label sets the room, so narrow ones do not let their neighbours crowd in",
         {{{190, 4}, {174, 8}, {158, 10}, {142, 14}, {126, 14}, {110, 14}}},
         {{true, false, true, false, true, false}}},
        {"a run that crowds towards its end thins there in halves",
         {run({190, 150, 110, 80, 60, 45, 34, 26, 20, 16}, 10)},
         {{true, true, true, true, true, false, true, false, false, false}}},
        {"labels sticking out at the ends are left out, the others keep their steps",
         {run({198, 180, 160, 140, 120, 100, 80, 60, 40, 20, 2}, 10)},
         {{false, true, true, true, true, true, true, true, true, true, false}}},
        {"a first label on one of an earlier run halves the run from its start",
         {run({100}, 10), run({95, 75, 55, 35, 15}, 10)},
         {{true}, {false, true, false, true, false}}},
        {"a label's length free between neighbours", {run({100, 80}, 10)}, {{true, true}}},
        {"a point less", {run({100, 81}, 10)}, {{true, false}}},
    };
    for (const auto &c : cases) {
        // One layout per case, not per run: later runs must keep clear of what earlier ones
        // placed, while labels of another case must not get in the way.
        LevelMeterScaleLabelLayout layout(0, 200, 3);
        for (std::size_t r = 0; r < c.runs.size(); ++r)
            EXPECT_EQ(layout.placeRun(c.runs[r]), c.kept[r]) << c.why << ", run " << r;
    }
}

namespace {

// The smallest windows the level meter allows: 220 points long lying
// down, 152 points of content standing up; the bars keep 16 points free
// at each end.
constexpr double smallestHorizontalLength = 220 - 2 * 16;
// Comes to 120 points against 188 lying down. The standing scale is shorter, but a label there
// takes up its height and not its width.
constexpr double smallestVerticalLength = 152 - 2 * 16;

const char *const scales[] = {"standard", "VU", "UKPPM", "EBUPPM", "DINPPM", "nordic", "K20", "K14", "K12"};

} // namespace

// At the smallest window no two labels of any scale touch, none sticks out
// of the scale, and the loud end keeps its labels.
TEST(LevelMeterScaleLayer, LabelsAtTheSmallestWindowNeverTouch)
{
    // Cleared before the meter is made, so a factory set elsewhere in the same process takes no
    // part in this test.
    MeterCompanions::setFactory(nullptr);
    for (const bool vertical : {false, true}) {
        auto meter = Meter::make<LevelMeter>();
        ASSERT_TRUE(meter);
        meter->setVertical(vertical);
        LevelMeterBarsLayer stack;
        stack.setMeter(meter.get());
        for (const char *name : {"L", "R"}) {
            auto bar = LevelMeterBar::bar();
            bar->setName(QLatin1String(name));
            meter->insertObject(bar, meter->countOfBars());
        }
        // The frame's width is the length along the bars in both orientations, so a standing meter
        // is measured along x here too.
        stack.setFrame({0, 0, vertical ? smallestVerticalLength : smallestHorizontalLength,
                        LevelMeterBarsLayer::sizeForNumberOfBars(2)});
        // Layout has to run before the scale layers are read. The assertion after it guards
        // front(), which is undefined on an empty list.
        stack.layoutIfNeeded();
        ASSERT_FALSE(stack.scaleLayers().empty());
        const LevelMeterScaleLayer &scale = *stack.scaleLayers().front();
        const double length = scale.bounds().width();

        for (const char *name : scales) {
            // The scale changes without another layout pass, so collect has to work from the
            // meter's present scale and the bounds set above.
            meter->setScale(QLatin1String(name));
            QList<LevelMeterScaleLayer::Mark> marks;
            QList<LevelMeterScaleLayer::Label> labels;
            scale.collect(marks, labels);
            const std::string where = std::string(name) + (vertical ? " standing" : " lying");
            ASSERT_FALSE(labels.isEmpty()) << where;
            // Must come before the sort, while the first label is still the first one collect
            // offered. Positions grow towards the loud end, so after sorting front() would be the
            // quietest label.
            EXPECT_GE(labels.front().x, scale.positionForDecibel(-6)) << where << ": a label near the loud end";
            std::sort(labels.begin(), labels.end(), [](const auto &a, const auto &b) { return a.x < b.x; });
            for (qsizetype i = 0; i < labels.size(); ++i) {
                const auto &label = labels[i];
                const QSizeF size = LayerText::size(label.text, LayerText::systemFont(10));
                // A standing scale spends the label's height along its length, a lying one its
                // width. The test measures the text itself, so a change of the scale's font or
                // size shows up here.
                EXPECT_EQ(label.extent, vertical ? size.height() : size.width()) << where;
                EXPECT_GE(label.x - label.extent / 2, 0) << where << " " << label.text.toStdString();
                EXPECT_LE(label.x + label.extent / 2, length) << where << " " << label.text.toStdString();
                if (i > 0) {
                    const auto &left = labels[i - 1];
                    // x is the label's centre, so half the extent on each side gives its edges: a
                    // label at 100 with extent 14 ends at 107, and the next may start no earlier
                    // than 107 plus the default gap.
                    EXPECT_GE(label.x - label.extent / 2,
                              left.x + left.extent / 2 + LevelMeterScaleLabelLayout::defaultGap)
                        << where << ": " << left.text.toStdString() << " and " << label.text.toStdString();
                }
            }
        }
        stack.setMeter(nullptr);
    }
}

// Every scale at the smallest, the default and a wide window, lying and
// standing: down to -20 dB the labels keep one step (the scale's interval
// or a multiple of it by halving), below it steps of 5 dB that only ever
// double towards the quiet end. No label goes missing between two kept
// ones, as -45 and -50 went between -40 and -55.
TEST(LevelMeterScaleLayer, LabelsAreEvenlySpaced)
{
    MeterCompanions::setFactory(nullptr);
    const struct
    {
        // The printed number less the offset is the level in dBFS: "0" on K20 stands at -20. The
        // interval is the scale's finest label step in dB.
        const char *name;
        int offset;
        int interval;
    } offsetScales[] = {{"standard", 0, 4}, {"VU", 14, 6},  {"EBUPPM", 18, 4}, {"DINPPM", 9, 5},
                        {"nordic", 18, 6},  {"K20", 20, 4}, {"K14", 14, 4},    {"K12", 12, 4}};
    // n & (n - 1) clears the lowest set bit, which leaves 0 for powers of two alone. Zero needs
    // its own test, so two labels on one level, a step of 0, count as a failure.
    const auto isPowerOfTwo = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    auto meter = Meter::make<LevelMeter>();
    ASSERT_TRUE(meter);
    LevelMeterScaleLayer scale;
    scale.setMeter(meter.get());
    for (const bool vertical : {false, true}) {
        meter->setVertical(vertical);
        for (const double length : {smallestVerticalLength, smallestHorizontalLength, 480.0, 1200.0}) {
            scale.setBounds({0, 0, length, 35});
            for (const auto &s : offsetScales) {
                meter->setScale(QLatin1String(s.name));
                QList<LevelMeterScaleLayer::Mark> marks;
                QList<LevelMeterScaleLayer::Label> labels;
                scale.collect(marks, labels);
                // -20 itself belongs to near. The step from the last near label to the first far
                // one is compared with nothing, as the two parts follow different grids.
                std::vector<int> near, far; // levels in dBFS, loud end first
                for (const auto &label : labels) {
                    const int shown = label.text == QLatin1String("test") ? 0 : label.text.toInt();
                    const int level = shown - s.offset;
                    (level >= -20 ? near : far).push_back(level);
                }
                // Sorting through reverse iterators puts the highest level first, so the steps
                // computed below come out positive.
                std::sort(near.rbegin(), near.rend());
                std::sort(far.rbegin(), far.rend());
                const std::string where = std::string(s.name) + (vertical ? " standing, " : " lying, ")
                                          + std::to_string(int(length)) + " points";
                for (std::size_t i = 1; i < near.size(); ++i) {
                    const int step = near[i - 1] - near[i];
                    EXPECT_EQ(step, near[0] - near[1]) << where << ": one step down to -20 dB";
                    // With an interval of 4 a step of 8 gives 2 and passes, while 12 gives 3 and
                    // fails: that would be a label missing from an even row.
                    EXPECT_TRUE(step % s.interval == 0 && isPowerOfTwo(step / s.interval)) << where << ": " << step;
                }
                // Starts at the finest step, so the first one may already be 10 or 20. Levels -25,
                // -30, -40, -60 pass with steps 5, 10, 20; -40 to -55 fails because 15 / 5 is 3.
                int lastStep = 5;
                for (std::size_t i = 1; i < far.size(); ++i) {
                    const int step = far[i - 1] - far[i];
                    EXPECT_TRUE(step % 5 == 0 && isPowerOfTwo(step / 5)) << where << ": " << step;
                    EXPECT_GE(step, lastStep) << where << ": a step shrinks at " << far[i];
                    lastStep = step;
                }
                // Below -20 dB the big marks stand under the labels.
                std::vector<double> farBig, farLabelled;
                for (const auto &mark : marks)
                    if (mark.big && mark.x < scale.positionForDecibel(-20))
                        farBig.push_back(mark.x);
                for (const auto &label : labels)
                    if (label.x < scale.positionForDecibel(-20))
                        farLabelled.push_back(label.x);
                std::sort(farBig.begin(), farBig.end());
                std::sort(farLabelled.begin(), farLabelled.end());
                // Compared exactly and with counts: a big mark without a label, a label without
                // one, or positions computed in two different ways all fail.
                EXPECT_EQ(farBig, farLabelled) << where;
            }
        }
    }
    scale.setMeter(nullptr);
}

// A bar's name lies in the space before its bar with room for its glyphs'
// ink, which may reach past the text's advance: "R" was cut at the right.
TEST(LevelMeterBarsLayer, LyingBarNamesHaveRoomForTheirInk)
{
    MeterCompanions::setFactory(nullptr);
    auto meter = Meter::make<LevelMeter>();
    ASSERT_TRUE(meter);
    LevelMeterBarsLayer stack;
    stack.setMeter(meter.get());
    for (const char *name : {"L", "R", "W"}) {
        auto bar = LevelMeterBar::bar();
        bar->setName(QLatin1String(name));
        meter->insertObject(bar, meter->countOfBars());
    }
    stack.setFrame({0, 0, smallestHorizontalLength, LevelMeterBarsLayer::sizeForNumberOfBars(3)});
    stack.layoutIfNeeded();
    ASSERT_EQ(stack.labelLayers().size(), 3u);
    const double barStart = stack.barLayers().front()->frame().x();
    for (const auto &label : stack.labelLayers()) {
        const QRectF frame = label->frame();
        const QSizeF advance = LayerText::size(label->string(), LayerText::systemFont(12));
        // Centring splits the spare width, so the 2 points asked for below leave one point on each
        // side of the advance for ink that reaches past it.
        EXPECT_EQ(label->alignmentMode(), ZEPTextLayer::Alignment::Center);
        EXPECT_GE(frame.width(), advance.width() + 2) << label->string().toStdString();
        EXPECT_LE(frame.right(), barStart) << "before its bar";
    }
    stack.setMeter(nullptr);
}
