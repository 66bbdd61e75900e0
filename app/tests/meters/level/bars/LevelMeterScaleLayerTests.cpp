#include "meters/layers/frequency/RulerLabelChoice.h"
#include "meters/layers/labels/LayerText.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterBar.h"
#include "meters/level/bars/LevelMeterBarLayer.h"
#include "meters/level/bars/LevelMeterBarsLayer.h"
#include "meters/level/bars/LevelMeterScaleLayer.h"
#include "meters/model/Meter.h"
#include "ui/layers/ZEPTextLayer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The smallest windows the level meter allows: 220 points long lying
// down, 152 points of content standing up; the bars keep 16 points free
// at each end.
constexpr double smallestHorizontalLength = 220 - 2 * 16;
constexpr double smallestVerticalLength = 152 - 2 * 16;
// The least room between two labels of a scale.
constexpr double leastLabelGap = 3;

const char *const scales[] = {"standard", "VU", "UKPPM", "EBUPPM", "DINPPM", "nordic", "K20", "K14", "K12"};

} // namespace

// At the smallest window no two labels of any scale touch, none sticks out
// of the scale, and the loud end keeps a label within 15 dB (the scale's 0
// of K14 stands at -14 dBFS).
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
            EXPECT_GE(labels.front().x, scale.positionForDecibel(-15)) << where << ": a label near the loud end";
            std::sort(labels.begin(), labels.end(), [](const auto &a, const auto &b) { return a.x < b.x; });
            for (qsizetype i = 0; i < labels.size(); ++i) {
                const auto &label = labels[i];
                const QSizeF size = LayerText::size(label.text, LayerText::systemFont(10));
                EXPECT_EQ(label.extent, vertical ? size.height() : size.width()) << where;
                EXPECT_GE(label.x - label.extent / 2, 0) << where << " " << label.text.toStdString();
                EXPECT_LE(label.x + label.extent / 2, length) << where << " " << label.text.toStdString();
                if (i > 0) {
                    const auto &left = labels[i - 1];
                    EXPECT_GE(label.x - label.extent / 2, left.x + left.extent / 2 + leastLabelGap)
                        << where << ": " << left.text.toStdString() << " and " << label.text.toStdString();
                }
            }
        }
        stack.setMeter(nullptr);
    }
}

// Every scale at the smallest, the default and a wide window, lying and
// standing: down to -20 dB the labels keep one step (the scale's interval
// or a multiple of it by halving); below it the round values stand first
// from the loud end on, so a label never stands while a rounder one
// louder than it is left out (the scale once ended -35, -45, -65 without
// -30, -40 or -60).
TEST(LevelMeterScaleLayer, LabelsStandOnEvenStepsAndRoundValuesFirst)
{
    MeterCompanions::setFactory(nullptr);
    const struct
    {
        const char *name;
        int offset;
        int interval;
    } offsetScales[] = {{"standard", 0, 4}, {"VU", 14, 6},  {"EBUPPM", 18, 4}, {"DINPPM", 9, 5},
                        {"nordic", 18, 6},  {"K20", 20, 4}, {"K14", 14, 4},    {"K12", 12, 4}};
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
                std::vector<int> near, far; // levels in dBFS, loud end first
                for (const auto &label : labels) {
                    const int shown = label.text == QLatin1String("test") ? 0 : label.text.toInt();
                    const int level = shown - s.offset;
                    (level >= -20 ? near : far).push_back(level);
                }
                std::sort(near.rbegin(), near.rend());
                std::sort(far.rbegin(), far.rend());
                const std::string where = std::string(s.name) + (vertical ? " standing, " : " lying, ")
                                          + std::to_string(int(length)) + " points";
                for (std::size_t i = 1; i < near.size(); ++i) {
                    const int step = near[i - 1] - near[i];
                    EXPECT_EQ(step, near[0] - near[1]) << where << ": one step down to -20 dB";
                    EXPECT_TRUE(step % s.interval == 0 && isPowerOfTwo(step / s.interval)) << where << ": " << step;
                }
                // A rounder far level louder than a kept one is left out only
                // where its label would stick out or crowd a near label.
                const QFont font = LayerText::systemFont(10);
                const auto extentOf = [&](int level) {
                    const QSizeF size = LayerText::size(QString::number(s.offset + level), font);
                    return vertical ? size.height() : size.width();
                };
                double widest = 0;
                for (int level = -25; level >= -115; level -= 5)
                    widest = std::max(widest, extentOf(level));
                const auto crowdsNear = [&](double x, double extent) {
                    return std::any_of(labels.begin(), labels.end(), [&](const auto &label) {
                        return label.x >= scale.positionForDecibel(-20)
                               && std::abs(label.x - x) < (label.extent + extent + widest) / 2;
                    });
                };
                const auto roundness = [&](int level) { return RulerLabelChoice::stepRank(s.offset + level, 0, 1); };
                for (const int kept : far) {
                    for (int louder = -25; louder > kept; louder -= 5) {
                        const double x = scale.positionForDecibel(float(louder));
                        const double extent = extentOf(louder);
                        if (roundness(louder) <= roundness(kept) || x - extent / 2 < 0 || crowdsNear(x, extent))
                            continue;
                        EXPECT_NE(std::find(far.begin(), far.end(), louder), far.end())
                            << where << ": " << s.offset + kept << " stands without " << s.offset + louder;
                    }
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
        EXPECT_EQ(label->alignmentMode(), ZEPTextLayer::Alignment::Center);
        EXPECT_GE(frame.width(), advance.width() + 2) << label->string().toStdString();
        EXPECT_LE(frame.right(), barStart) << "before its bar";
    }
    stack.setMeter(nullptr);
}
