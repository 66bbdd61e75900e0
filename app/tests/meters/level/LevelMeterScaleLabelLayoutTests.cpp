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

TEST(LevelMeterScaleLabelLayout, KeepsLabelsInOrderOfOfferWhileTheyHaveRoom)
{
    // One scale of 100 points with 3 points between labels; each row is
    // offered after the rows above it.
    LevelMeterScaleLabelLayout layout(0, 100, 3);
    const struct
    {
        const char *why;
        double centre;
        double extent;
        bool kept;
    } offers[] = {
        {"the first label on an empty scale", 50, 10, true}, // 45..55
        {"closer than the gap to the first", 58, 4, false}, // 56..60
        {"exactly the gap away", 62, 8, true}, // 58..66
        {"sticks out at the start", 2, 6, false}, // -1..5
        {"ends on the scale's end", 97, 6, true}, // 94..100
        {"sticks out at the end", 98, 6, false}, // 95..101
        {"would lie over the first", 40, 12, false}, // 34..46
        {"free room further down", 20, 6, true}, // 17..23
        {"between two kept ones, touching neither", 31, 10, true}, // 26..36
    };
    for (const auto &offer : offers)
        EXPECT_EQ(layout.place(offer.centre, offer.extent), offer.kept) << offer.why;
}

namespace {

// The smallest windows the level meter allows: 220 points long lying
// down, 152 points of content standing up; the bars keep 16 points free
// at each end.
constexpr double smallestHorizontalLength = 220 - 2 * 16;
constexpr double smallestVerticalLength = 152 - 2 * 16;

const char *const scales[] = {"standard", "VU", "UKPPM", "EBUPPM", "DINPPM", "nordic", "K20", "K14", "K12"};

} // namespace

// At the smallest window no two labels of any scale touch, none sticks out
// of the scale, and the loud end keeps its labels.
TEST(LevelMeterScaleLayer, LabelsAtTheSmallestWindowNeverTouch)
{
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
        stack.setFrame({0, 0, vertical ? smallestVerticalLength : smallestHorizontalLength,
                        LevelMeterBarsLayer::sizeForNumberOfBars(2)});
        stack.layoutIfNeeded();
        ASSERT_FALSE(stack.scaleLayers().empty());
        const LevelMeterScaleLayer &scale = *stack.scaleLayers().front();
        const double length = scale.bounds().width();

        for (const char *name : scales) {
            meter->setScale(QLatin1String(name));
            QList<LevelMeterScaleLayer::Mark> marks;
            QList<LevelMeterScaleLayer::Label> labels;
            scale.collect(marks, labels);
            const std::string where = std::string(name) + (vertical ? " standing" : " lying");
            ASSERT_FALSE(labels.isEmpty()) << where;
            EXPECT_GE(labels.front().x, scale.positionForDecibel(-6)) << where << ": a label near the loud end";
            std::sort(labels.begin(), labels.end(), [](const auto &a, const auto &b) { return a.x < b.x; });
            for (qsizetype i = 0; i < labels.size(); ++i) {
                const auto &label = labels[i];
                const QSizeF size = LayerText::size(label.text, LayerText::systemFont(10));
                EXPECT_EQ(label.extent, vertical ? size.height() : size.width()) << where;
                EXPECT_GE(label.x - label.extent / 2, 0) << where << " " << label.text.toStdString();
                EXPECT_LE(label.x + label.extent / 2, length) << where << " " << label.text.toStdString();
                if (i > 0) {
                    const auto &left = labels[i - 1];
                    EXPECT_GE(label.x - label.extent / 2,
                              left.x + left.extent / 2 + LevelMeterScaleLabelLayout::defaultGap)
                        << where << ": " << left.text.toStdString() << " and " << label.text.toStdString();
                }
            }
        }
        stack.setMeter(nullptr);
    }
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
        EXPECT_EQ(label->alignmentMode(), ZEPTextLayer::Alignment::Center);
        EXPECT_GE(frame.width(), advance.width() + 2) << label->string().toStdString();
        EXPECT_LE(frame.right(), barStart) << "before its bar";
    }
    stack.setMeter(nullptr);
}
