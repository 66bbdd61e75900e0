/*
 * Checks the level meter's display from the bottom up: the law from level to position, the layers
 * that draw traces, bars and scales, bar drags, the frame arithmetic, and finally a meter in a
 * real window. Most layer tests build a windowless meter, feed its traces a synthetic block and
 * call update or layoutIfNeeded by hand, then compare frames with exact points. The window tests
 * install the companions first, so that the meter comes with a window, and run the main loop until
 * a frame is painted. Both groups share one bundle on channel 0 and traces without smoothing, so a
 * fed amplitude is the measured value.
 */
#include "foundation/observation/ZEPListIndexes.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/layers/base/GradientLayer.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterBarDrag.h"
#include "meters/level/bars/LevelMeterBarLayer.h"
#include "meters/level/bars/LevelMeterBarLayerMask.h"
#include "meters/level/bars/LevelMeterBarsLayer.h"
#include "meters/level/bars/LevelMeterGradientLayer.h"
#include "meters/level/bars/LevelMeterPopoverController.h"
#include "meters/level/bars/LevelMeterScaleLayer.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/level/bars/LevelMeterTraceLayer.h"
#include "meters/level/bars/LevelMeterViewController.h"
#include "meters/level/bars/LevelMeterWindowController.h"
#include "meters/model/MeterList.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientStop.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "meters/window/MeterWindowTitlebar.h"
#include "meters/window/MeterWindowTitlebarButton.h"

#include "support/LayerTestSupport.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "ui/controls/ZEPPopover.h"
#include "ui/layers/ZEPDisplayLink.h"
#include "ui/layers/ZEPLayerGeometry.h"
#include "ui/layers/ZEPLayerView.h"
#include "ui/layers/ZEPShapeLayer.h"
#include "ui/layers/ZEPTextLayer.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "support/ControlPresses.h"
#include "support/MonoBundleFixture.h"
#include "support/WindowRedraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// At 48000 frames a second a block of 480 lasts 10 ms; traces are initialized with these same two
// values, so every block feed makes has the size they expect.
constexpr double viewRate = 48000;
constexpr quint64 viewBlockFrames = 480;

// Builds a stop whose midpoint is 0.5, so the change to the next stop falls halfway between the
// two levels. Without blend that change is a hard step. Alpha is forced to 1 whatever the given
// colour has.
std::shared_ptr<GradientStop> stopAt(double level, QColor color, bool blend = false)
{
    auto stop = GradientStop::gradientStop();
    stop->setRed(color.redF());
    stop->setGreen(color.greenF());
    stop->setBlue(color.blueF());
    stop->setAlpha(1);
    stop->setLevel(level);
    stop->setMidpoint(0.5);
    stop->setBlend(blend);
    return stop;
}

// A meter without a window, with the factory lists as the look-up and a
// one-channel bundle on channel 0 that its traces measure without smoothing.
class LevelViewTest : public MonoBundleFixture
{
protected:
    // The base fixture goes first because it prepares the lists and the bundle that addTrace uses.
    // A fatal failure here makes googletest skip the test body, so the tests use the meter without
    // checking it.
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        meter = Meter::make<LevelMeter>();
        ASSERT_TRUE(meter);
    }

    // Appends a bar at the end, so bars sit in the meter in the order the test adds them.
    std::shared_ptr<LevelMeterBar> addBar(const QString &name)
    {
        auto bar = LevelMeterBar::bar();
        bar->setName(name);
        meter->insertObject(bar, meter->countOfBars());
        return bar;
    }

    // Makes a trace that is complete before the meter sees it: bundle, measurement and ballistic
    // are set, then it is initialized, and only then inserted. Layers that follow the meter
    // therefore meet a finished trace. A null bar gives an empty identifier, which names no bar.
    std::shared_ptr<LevelMeterTrace> addTrace(const std::shared_ptr<LevelMeterBar> &bar, const char *style = "solidBar",
                                              const char *measurement = "peak")
    {
        auto trace = MeterTrace::trace<LevelMeterTrace>();
        trace->setBundle(mono);
        trace->setMeasurement(QString::fromLatin1(measurement));
        trace->setBallistic(lists.ballisticForIdentifier(QStringLiteral("none")));
        trace->setGradient(layertest::solidGradient(Qt::red));
        trace->setStyle(QString::fromLatin1(style));
        trace->setBarIdentifier(bar ? bar->identifier() : QString());
        // EXPECT rather than ASSERT, because googletest's fatal assertions return without a value
        // and cannot be used in a function that returns one.
        EXPECT_TRUE(trace->initializeForSampleRate(viewRate, viewBlockFrames));
        // The qualified call names the insertObject of Meter, which takes a trace, not the one
        // addBar uses for bars.
        meter->Meter::insertObject(trace, meter->countOfTraces());
        return trace;
    }

    // Feeds one block of a steady signal of that amplitude: DC, or a sine
    // of 48 samples a period.
    static void feed(LevelMeterTrace &trace, float amplitude, bool sine = false)
    {
        // The sine completes exactly ten periods in the 480 frames, and its sample 12 lies on the
        // crest, so the sampled peak equals the amplitude. With DC, peak and RMS are both the
        // amplitude, so the level does not depend on the trace's measurement.
        auto block = ZEPAudioBufferList::create(1, viewBlockFrames);
        for (quint64 f = 0; f < viewBlockFrames; ++f)
            block->channel(0)[f] =
                sine ? float(double(amplitude) * std::sin(2 * std::numbers::pi * double(f) / 48)) : amplitude;
        trace.analyze(*block);
    }

    std::shared_ptr<LevelMeter> meter;
};

} // namespace

// ---- level-to-position law

TEST(LevelMeterTraceLayer, PositionLawZoomsTheGradientLaw)
{
    // The zoom works with the cube of the range: 0.5 gives 0.125. The cases fit p − (1 − p)·a,
    // where p is the unzoomed position. Level 0.1 has p = 0.5, so it lands at 0.5 − 0.5 · 0.125 =
    // 0.4375, which is (1 − a) / 2. At range 1 the same level falls to 0, while level 1 stays at 1
    // in every range.
    const float a = 0.125f; // range 0.5
    struct Case
    {
        float range, level;
        double position;
    } cases[] = {
        {0, 1, 1},    {0, 0.1f, 0.5}, {0, 0.01f, 0.158114},      {0, 0, 0}, {1, 1, 1},
        {1, 0.1f, 0}, {0.5f, 1, 1},   {0.5f, 0.1f, (1 - a) / 2}, {1, 0, 0}, // silence stays at 0 rather than -r³
    };
    for (const Case &c : cases)
        EXPECT_NEAR(LevelMeterTraceLayer::positionForLevel(c.level, c.range), c.position, 1e-6)
            << "range " << c.range << " level " << c.level;
    // A level under the floor yields a negative position instead of being clamped to 0; only
    // silence is pinned there. The sign is what lets a caller tell "out of sight" from "exactly at
    // the floor".
    EXPECT_LT(LevelMeterTraceLayer::positionForLevel(0.01f, 1), 0) << "below the zoomed bar";

    // Unzoomed, it is the gradients' own law.
    for (double dB = -60; dB <= 0; dB += 0.5) {
        // Amplitude from decibels: −20 dB gives 0.1. The half-decibel steps are exact in binary,
        // so the loop really reaches 0 dB.
        const float level = float(std::pow(10.0, dB / 20));
        EXPECT_NEAR(LevelMeterTraceLayer::positionForLevel(level, 0), GradientLayer::positionForLevel(level), 1e-6)
            << dB;
    }
}

// ---- trace layer

TEST_F(LevelViewTest, TraceLayerStylesPlaceTheirMasks)
{
    auto bar = addBar(QStringLiteral("A"));
    auto trace = addTrace(bar);
    LevelMeterTraceLayer layer;
    layer.setMeter(meter.get());
    layer.setTrace(trace);
    layer.setFrame({0, 0, 285, 18});
    layer.layoutIfNeeded();
    // The gradient layer reaches 8 points past the trace layer on each side, 285 + 16 = 301 by 18
    // + 16 = 34. Its own coordinates are therefore shifted by 8, which is why the mask frames
    // below start at 8, 8.
    EXPECT_EQ(layer.gradientLayer()->frame(), QRectF(-8, -8, 301, 34));
    // The bar layer puts its over segments at 294 to 299, and its traces layer starts at 2, so in
    // trace coordinates the lights run from 292 to 297.
    EXPECT_EQ(layer.overLights()->frame(), QRectF(292, 0, 5, 18)) << "on the bar's over segments";

    feed(*trace, 1);
    layer.update();
    EXPECT_EQ(layer.levelMaskFrame(), QRectF(8, 8, 285, 18)) << "a full solid bar";
    EXPECT_EQ(layer.gradientLayer()->segments(), QRect(8, 8, 285, 18)) << "cut into segments";
    feed(*trace, 0.1f);
    layer.update();
    // Position 0.5 of 285 points is 142.5; the mask ends on whole points, so it becomes 143.
    EXPECT_EQ(layer.levelMaskFrame(), QRectF(8, 8, 143, 18)) << "-20 dB: 142.5 rounded";

    trace->setStyle(QStringLiteral("peakBar"));
    feed(*trace, 1);
    layer.update();
    // The peak bar is 2 points wide and centred on the level: a full level at 285 gives 284 to
    // 286, plus the 8-point shift.
    EXPECT_EQ(layer.levelMaskFrame(), QRectF(292, 8, 2, 18)) << "284 to 286 in the trace layer";

    trace->setStyle(QStringLiteral("triangle"));
    EXPECT_EQ(layer.triangleBorder()->superlayer(), layer.gradientLayer().get());
    EXPECT_TRUE(layer.gradientLayer()->segments().isEmpty()) << "triangles reach outside the bar";
    layer.update();
    // Level 1 is still the last one fed. The triangle points half a point short of the bar's end,
    // which is 285 + 8 = 293 in gradient coordinates.
    EXPECT_EQ(layer.triangleMask()->position(), QPointF(292.5, 0));
    EXPECT_FALSE(layer.triangleMask()->isHidden());
    meter->setDisplayRange(1);
    feed(*trace, 0.01f);
    layer.update();
    EXPECT_TRUE(layer.triangleMask()->isHidden() && layer.triangleBorder()->isHidden()) << "below the zoomed bar";
    // Both halves matter: a mask must be present and empty to show nothing, whereas a gradient
    // without a mask would not be clipped at all.
    EXPECT_TRUE(layer.gradientLayer()->hasMask() && layer.gradientLayer()->mask().isEmpty());

    trace->setStyle(QStringLiteral("solidBar"));
    EXPECT_EQ(layer.triangleBorder()->superlayer(), nullptr) << "the outline goes";
    EXPECT_FALSE(layer.gradientLayer()->segments().isEmpty()) << "the segments come back";

    trace->setStyle(QStringLiteral("overLight"));
    EXPECT_TRUE(layer.gradientLayer()->isHidden());
    EXPECT_FALSE(layer.overLights()->isHidden());
    // The last fed level is still 0.01. These stops do not blend, so green holds up to the split
    // at 0.25, halfway between 0 and 0.5, and the light has to be green until a higher level
    // arrives.
    auto lights = Gradient::gradient();
    for (const auto &stop : {stopAt(0, Qt::green), stopAt(0.5, Qt::red), stopAt(1, Qt::red)})
        lights->addStopsObject(stop);
    trace->setGradient(lights);
    layer.update();
    EXPECT_EQ(layer.overLights()->fillColor().rgb(), QColor(Qt::green).rgb()) << "the gradient's colour of the level";
    feed(*trace, 1);
    layer.update();
    EXPECT_EQ(layer.overLights()->fillColor().rgb(), QColor(Qt::red).rgb());

    trace->setStyle(QStringLiteral("sparkle"));
    EXPECT_TRUE(layer.gradientLayer()->isHidden()) << "an unknown style keeps what was shown";

    trace->setHidden(true);
    EXPECT_TRUE(layer.isHidden());
    // Dropping the trace must also end the observation. If the layer were still listening,
    // unhiding the trace would show it again.
    layer.setTrace(nullptr);
    trace->setHidden(false);
    EXPECT_TRUE(layer.isHidden()) << "a dropped trace is no longer followed";
}

TEST_F(LevelViewTest, TraceLayerGradientFollowsStopsAndRange)
{
    auto bar = addBar(QStringLiteral("A"));
    auto trace = addTrace(bar);
    auto gradient = Gradient::gradient();
    gradient->addStopsObject(stopAt(0.1, QColor(0, 0, 255)));
    gradient->addStopsObject(stopAt(1, QColor(255, 0, 0)));
    trace->setGradient(gradient);
    LevelMeterTraceLayer layer;
    layer.setMeter(meter.get());
    layer.setTrace(trace);

    // Expected locations go through the layer's own law, so the test checks which levels are
    // placed and leaves the law itself to the position test.
    const auto at = [&](float level) { return layer.positionForLevel(level); };
    // Held by reference: the later checks read these same names after the gradient has changed and
    // expect the new contents.
    const auto &colors = layer.gradientLayer()->colors();
    const auto &locations = layer.gradientLayer()->locations();
    ASSERT_EQ(colors.size(), 4) << "a hard step doubles the split";
    // The split lies at the midpoint between the stops, 0.1 + 0.5 · (1 − 0.1) = 0.55. It appears
    // twice, once with the lower colour and once with the upper, and that makes the step hard.
    EXPECT_EQ(locations, (QList<qreal>{at(0.1f), at(0.55f), at(0.55f), at(1)}));
    EXPECT_EQ(colors[1].rgb(), QColor(0, 0, 255).rgb());
    EXPECT_EQ(colors[2].rgb(), QColor(255, 0, 0).rgb());

    // Changing a stop in place must reach the layer through the gradient; nothing is set on the
    // layer again. A blended pair needs only one entry at the midpoint, so four colours become
    // three.
    gradient->stops().front()->setBlend(true);
    ASSERT_EQ(colors.size(), 3);
    EXPECT_NEAR(colors[1].redF(), 0.5, 1e-4) << "the mean of both stops";
    EXPECT_NEAR(colors[1].blueF(), 0.5, 1e-4);

    // Range 1 puts level 0.1, the lower stop, exactly at the floor and leaves level 1 at the end,
    // so the locations now span 0 to 1.
    meter->setDisplayRange(1);
    EXPECT_NEAR(layer.gradientLayer()->locations().front(), 0, 1e-6) << "relocated at once, without a frame";
    EXPECT_NEAR(layer.gradientLayer()->locations().back(), 1, 1e-6);
}

// ---- bar layer and bars layer

TEST_F(LevelViewTest, BarLayerGeometry)
{
    LevelMeterBarLayer bar;
    bar.setFrame({0, 0, 300, 22});
    bar.layoutIfNeeded();
    // The frame leaves a 2-point border round the traces: 285 + 4 = 289 wide and 18 + 4 = 22 high.
    EXPECT_EQ(bar.frameLayer()->frame(), QRectF(0, 0, 289, 22));
    EXPECT_EQ(bar.tracesLayer()->frame(), QRectF(2, 2, 285, 18));
    EXPECT_EQ(bar.overFrameLayer()->frame(), QRectF(292, 0, 9, 22));
    const auto &segments = bar.overFrameLayer()->sublayers();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0]->frame(), QRectF(2, 2, 2, 18));
    EXPECT_EQ(segments[1]->frame(), QRectF(5, 2, 2, 18));

    // Seven points give four one-point columns at 0, 2, 4 and 6 with one-point gaps between them,
    // so the region begins and ends on a lit column.
    const QRegion columns = LevelMeterBarLayerMask::segments(QRect(0, 0, 7, 16));
    EXPECT_EQ(columns.rectCount(), 4);
    EXPECT_TRUE(columns.contains(QPoint(0, 5)) && columns.contains(QPoint(6, 5)));
    EXPECT_FALSE(columns.contains(QPoint(1, 5)) || columns.contains(QPoint(5, 5)));
}

TEST(LevelMeterBarsLayer, ThicknessOfTheStack)
{
    // A full row takes 61 points: 26 for the bar with its margins and 35 for the scale. From two
    // bars on the last scale is dropped, so the size is 61 · n − 35: 87, 148, 209. A single bar
    // keeps the upper 27 points of its scale, 26 + 27 = 53.
    const double sizes[] = {0, 53, 87, 148, 209};
    for (quint64 n = 0; n < 5; ++n)
        EXPECT_EQ(LevelMeterBarsLayer::sizeForNumberOfBars(n), sizes[n]) << n << " bars";
}

TEST_F(LevelViewTest, BarsStackRowsScalesAndLabels)
{
    LevelMeterBarsLayer stack;
    stack.setMeter(meter.get());
    stack.setFrame({0, 0, 400, 148});
    stack.layoutIfNeeded();
    EXPECT_TRUE(stack.barLayers().empty());

    auto a = addBar(QStringLiteral("A"));
    auto b = addBar(QStringLiteral("B"));
    auto c = addBar(QStringLiteral("C"));
    stack.layoutIfNeeded();
    const double top = 148;
    ASSERT_EQ(stack.barLayers().size(), 3u);
    // Read from the layer instead of being written as a number, because it depends on how wide the
    // names turn out in the font.
    const double labelSpace = stack.barLayers()[0]->frame().x();
    for (int i = 0; i < 3; ++i) {
        // Layer coordinates run upwards, so the first bar has the largest y. With a top of 148 the
        // bars sit at 124, 63 and 2, and each scale begins 61 points further down than the row's
        // top.
        EXPECT_EQ(stack.barLayers()[i]->frame(), QRectF(labelSpace, top - 24 - 61 * i, 400 - labelSpace, 22));
        EXPECT_EQ(stack.scaleLayers()[i]->frame().y(), top - 61 * (i + 1));
        EXPECT_EQ(stack.scaleLayers()[i]->isHidden(), i == 2) << "the last scale is left out";
        EXPECT_EQ(stack.labelLayers()[i]->string(), QString(QChar('A' + i)));
    }
    // Sublayers are painted in order, so the last one lies above the scales and labels.
    EXPECT_EQ(stack.sublayers().back(), stack.barLayers().back()) << "bars on top";

    a->setName(QStringLiteral("A much longer name"));
    stack.layoutIfNeeded();
    EXPECT_GT(stack.barLayers()[2]->frame().x(), labelSpace) << "a longer name widens every row's label space";

    // A move is a removal and an insertion: the rows follow the bars.
    auto traceOfC = addTrace(c);
    // C's trace stays in the meter while its bar is away. The row made on insertion has to find
    // that trace again by the bar's identifier.
    meter->removeObjectFromBarsAtIndex(2);
    meter->insertObject(c, 0);
    stack.layoutIfNeeded();
    ASSERT_EQ(stack.barLayers().size(), 3u);
    EXPECT_EQ(stack.barLayers()[0]->barIdentifier(), c->identifier());
    EXPECT_EQ(stack.labelLayers()[0]->string(), QStringLiteral("C"));
    ASSERT_EQ(stack.barLayers()[0]->traceLayers().size(), 1u);
    EXPECT_EQ(stack.barLayers()[0]->traceLayers()[0]->trace(), traceOfC);

    meter->removeBarsAtIndexes({1, 2});
    stack.setFrame({0, 0, 400, 53}); // as the view controller sizes a single bar's stack
    stack.layoutIfNeeded();
    ASSERT_EQ(stack.scaleLayers().size(), 1u);
    EXPECT_FALSE(stack.scaleLayers()[0]->isHidden()) << "a single bar shows its scale";
    // In a 53-point stack the 35-point scale starts at 53 − 61 = −8, so its lowest 8 points lie
    // outside. The clip therefore starts at 8 and keeps 27.
    EXPECT_EQ(stack.scaleLayers()[0]->clipRect(), QRectF(0, 8, 400 - stack.barLayers()[0]->frame().x(), 27))
        << "only its upper 27 points, inside a 53-point stack";

    // Clearing the meter has to reach the bar layers as well. The existing rows stay, so the count
    // remains 1 when another bar is added.
    stack.setMeter(nullptr);
    EXPECT_EQ(stack.barLayers()[0]->meter(), nullptr);
    addBar(QStringLiteral("D"));
    EXPECT_EQ(stack.barLayers().size(), 1u) << "no longer following the meter";
}

TEST_F(LevelViewTest, BarLayersFollowTheirTraces)
{
    auto a = addBar(QStringLiteral("A"));
    auto b = addBar(QStringLiteral("B"));
    auto first = addTrace(a);
    LevelMeterBarsLayer stack;
    stack.setMeter(meter.get());
    meter->removeBarsAtIndexes({0, 1});
    meter->insertBars({a, b}, {0, 1}); // bars arrive after the meter is set
    // References to the layers themselves, good as long as both bars stay in the meter, which they
    // do for the rest of this test.
    const auto &barA = *stack.barLayers()[0];
    const auto &barB = *stack.barLayers()[1];
    ASSERT_EQ(barA.traceLayers().size(), 1u) << "a bar picks up the traces that name it";

    auto triangle = addTrace(a, "triangle");
    auto second = addTrace(a);
    ASSERT_EQ(barA.traceLayers().size(), 3u);
    // traceLayers keeps the order in which traces were added, while the sublayers are ordered for
    // drawing. The triangle is second of three by insertion and still drawn last.
    EXPECT_EQ(barA.tracesLayer()->sublayers().back(), barA.traceLayers()[1]) << "pointers above the fills";
    second->setStyle(QStringLiteral("triangle"));
    // Once both are pointers, the one added later is on top again.
    EXPECT_EQ(barA.tracesLayer()->sublayers().back(), barA.traceLayers()[2]);

    first->setBarIdentifier(b->identifier());
    EXPECT_EQ(barA.traceLayers().size(), 2u);
    ASSERT_EQ(barB.traceLayers().size(), 1u);
    EXPECT_EQ(barB.traceLayers()[0]->trace(), first);

    first->setBarIdentifier(QString());
    EXPECT_TRUE(barB.traceLayers().empty()) << "no identifier names no bar";
    meter->removeObjectFromTracesAtIndex(quint64(meter->indexOfObjectInTraces(triangle.get())));
    EXPECT_EQ(barA.traceLayers().size(), 1u);
    // The meter and the bar layer have both let go, so only this test's pointer is left. Any
    // further strong reference, such as one captured in an observer, would fail this check.
    EXPECT_EQ(triangle.use_count(), 1) << "its layer let it go";
}

// ---- scale layer

namespace {

// Returns the label texts from −20 dB upwards, in the order collect gives them. Labels further
// left are dropped because the scale gets crowded there. The comparison includes −20 dB itself,
// which the standard scale's "-20" needs.
QStringList labelsDownTo20(const LevelMeterScaleLayer &scale)
{
    QList<LevelMeterScaleLayer::Mark> marks;
    QList<LevelMeterScaleLayer::Label> labels;
    scale.collect(marks, labels);
    QStringList near;
    for (const auto &label : labels)
        if (label.x >= scale.positionForDecibel(-20))
            near.append(label.text);
    return near;
}

} // namespace

TEST_F(LevelViewTest, ScalePositionsMarksAndLabels)
{
    LevelMeterScaleLayer scale;
    scale.setMeter(meter.get());
    scale.setBounds({0, 0, 285, 35});
    EXPECT_EQ(scale.positionForDecibel(0), 271);
    EXPECT_EQ(scale.positionForDecibel(-20), 137);

    QList<LevelMeterScaleLayer::Mark> marks;
    QList<LevelMeterScaleLayer::Label> labels;
    scale.collect(marks, labels);
    ASSERT_GE(marks.size(), 21);
    // The first 21 marks are one per decibel from 0 to −20, with a big one at every fourth.
    for (int n = 0; n <= 20; ++n)
        EXPECT_EQ(marks[n], (LevelMeterScaleLayer::Mark{scale.positionForDecibel(float(-n)), n % 4 == 0}))
            << -n << " dB";
    // Big and small marks are thinned separately, so each kind keeps its own last position. Both
    // start from −20 dB, at 137.
    double lastSmall = 137, lastBig = 137;
    for (qsizetype i = 21; i < marks.size(); ++i) {
        const auto &mark = marks[i];
        EXPECT_GT(mark.x, 0) << "nothing at or left of 0";
        // A reference, so that the assignment below moves the tracker of this mark's own kind. The
        // gap must exceed 16 points for big marks and 4 for small ones.
        double &last = mark.big ? lastBig : lastSmall;
        EXPECT_LT(mark.x, last - (mark.big ? 16 : 4)) << "thinned below -20 dB";
        last = mark.x;
    }

    // Wide enough that no label is left out.
    scale.setBounds({0, 0, 600, 35});
    struct Case
    {
        const char *scale;
        QStringList labels;
    } cases[] = {
        {"standard", {"0", "-4", "-8", "-12", "-16", "-20"}},
        {"VU", {"+12", "+6", "0", "-6"}},
        {"EBUPPM", {"+16", "+12", "+8", "+4", "test"}},
        {"DINPPM", {"+5", "0", "-5", "-10"}},
        {"nordic", {"+18", "+12", "+6", "test"}},
        {"K20", {"+20", "+16", "+12", "+8", "+4", "0"}},
        {"K14", {"+12", "+8", "+4", "0", "-4"}},
        {"K12", {"+12", "+8", "+4", "0", "-4", "-8"}},
        {"UKPPM", {"7", "6", "5", "4"}},
        {"unheard-of", {}},
    };
    // The scale is changed on the meter alone; the layer must use the new one at its next collect.
    // An unknown scale name yields no labels instead of falling back to the standard ones.
    for (const Case &c : cases) {
        meter->setScale(QString::fromLatin1(c.scale));
        EXPECT_EQ(labelsDownTo20(scale), c.labels) << c.scale;
    }
}

TEST_F(LevelViewTest, UKRulerPutsMark4AtAlignmentAndStepsOf4dB)
{
    LevelMeterScaleLayer scale;
    scale.setMeter(meter.get());
    scale.setBounds({0, 0, 285, 35});
    meter->setScale(QStringLiteral("UKPPM"));
    QList<LevelMeterScaleLayer::Mark> marks;
    QList<LevelMeterScaleLayer::Label> labels;
    scale.collect(marks, labels);
    // Mark 4 lies at −18 dB and its neighbours 4 dB apart, so mark 7 is at −18 + 3 · 4 = −6. The
    // lowest step is larger: mark 1 lies 6 dB below mark 2.
    const int decibels[] = {-6, -10, -14, -18, -22, -26, -32}; // marks 7 down to 1
    ASSERT_EQ(labels.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(labels[i].text, QString::number(7 - i));
        EXPECT_EQ(labels[i].x, scale.positionForDecibel(float(decibels[i]))) << "mark " << 7 - i;
        EXPECT_TRUE(marks[i].big);
    }
}

// ---- view and window controllers

TEST(LevelMeterViewController, BarsRunTheViewBut16PointsAtEachEnd)
{
    // The length is 410 − 2 · 16 = 378 and the thickness is that of the stack, 87 for two bars,
    // centred in the view: (127 − 87) / 2 = 20. Upright, the roles swap, and (160 − 53) / 2 = 53.5
    // is rounded to 54.
    EXPECT_EQ(LevelMeterViewController::barsFrame({0, 0, 410, 127}, 2, false), QRectF(16, 20, 378, 87));
    EXPECT_EQ(LevelMeterViewController::barsFrame({0, 0, 160, 410}, 1, true), QRectF(54, 16, 53, 378));
}

TEST(LevelMeterWindowController, ThicknessRules)
{
    constexpr int bar = MeterWindow::titleBarHeight;
    // Only the length follows the proposed size, down to a minimum of 220 lying or 152 plus the
    // title bar upright. The thickness comes from the number of bars: 63 more than the stack when
    // lying, and 40 more but at least 160 when upright, so four bars give 209 + 40 = 249.
    struct Case
    {
        QSize proposed;
        quint64 bars;
        bool vertical;
        QSize expected;
    } cases[] = {
        {{500, 300}, 2, false, {500, 150}}, // 87 + 63, whatever height is dragged
        {{100, 40}, 2, false, {220, 150}},       {{400, 600}, 1, true, {160, 600}}, // 53 + 40 is less than 160
        {{400, 100}, 1, true, {160, 152 + bar}}, {{100, 100}, 4, true, {249, 152 + bar}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LevelMeterWindowController::sizeForResize(c.proposed, c.bars, c.vertical), c.expected)
            << c.proposed.width() << "x" << c.proposed.height();

    // Here y runs upwards and the top edge is y + height, 650. Two bars upright need 87 + 40 =
    // 127, which the minimum raises to 160. The old width of 410 becomes the view's height, with
    // the title bar added.
    const QRectF horizontal(100, 500, 410, 150);
    const QRectF turned = LevelMeterWindowController::frameForTurn(horizontal, 2, true);
    EXPECT_EQ(turned.size(), QSizeF(160, 410 + bar));
    EXPECT_EQ(turned.y() + turned.height(), 650) << "the top edge stays";
    EXPECT_EQ(LevelMeterWindowController::frameForTurn(turned, 2, false), horizontal) << "and back";

    // Height goes from 150 to 148 + 63 = 211, so y drops from 500 to 439 and the top stays at 650.
    const QRectF grown = LevelMeterWindowController::frameForBars(horizontal, 3, false);
    EXPECT_EQ(grown, QRectF(100, 439, 410, 211)) << "a third bar grows the window downwards by 61";
}

// ---- drags of bar rows

TEST_F(LevelViewTest, DraggedBarRowsMoveAsOneBlock)
{
    // The drop row counts the bars as they stood before the move, so moved rows above it must be
    // subtracted. For rows 0 and 3 dropped at 2, B and C remain, one moved row lay above the drop,
    // and the block goes in at 2 − 1 = 1: B, A, D, C. A block dropped at its own lower edge stays
    // where it is.
    struct Case
    {
        QList<quint64> rows;
        quint64 drop;
        const char *order;
    } cases[] = {
        {{1, 2}, 3, "ABCD"}, {{1, 2}, 4, "ADBC"}, {{1, 2}, 0, "BCAD"}, {{3}, 0, "DABC"}, {{0, 3}, 2, "BADC"},
    };
    for (const Case &c : cases) {
        // Each case starts again from A, B, C, D, because the previous one may have changed the
        // order.
        meter->removeBarsAtIndexes(ZEPListIndexes::allIndexes(meter->countOfBars()));
        for (const char *name : {"A", "B", "C", "D"})
            addBar(QString::fromLatin1(name));
        auto data = LevelMeterBarDrag::mimeDataForRows(c.rows);
        EXPECT_EQ(ZEPPropertyList::read(data->data(LevelMeterBarDrag::mimeType())),
                  QVariant(QVariantList(c.rows.begin(), c.rows.end())))
            << "an array of the rows";
        ASSERT_TRUE(LevelMeterBarDrag::acceptDrop(*meter, data.get(), c.drop));
        QString order;
        for (const auto &bar : meter->bars())
            order += bar->name();
        EXPECT_EQ(order, QString::fromLatin1(c.order)) << "drop above " << c.drop;
    }
}

TEST_F(LevelViewTest, ForeignDropsAreRefusedUnlessEveryRowIsABarOnce)
{
    for (const char *name : {"A", "B", "C"})
        addBar(QString::fromLatin1(name));
    const auto dataWith = [](const QByteArray &bytes) {
        auto data = std::make_unique<QMimeData>();
        data->setData(LevelMeterBarDrag::mimeType(), bytes);
        return data;
    };
    const auto plist = [](const QVariant &value) {
        return ZEPPropertyList::write(value, ZEPPropertyList::Format::XML);
    };
    // The payload may come from elsewhere, so each row must be a number, lie within the three bars
    // and occur once. The whole list is refused if one row fails, even when the others are valid,
    // as 0 is in the first case.
    struct Case
    {
        const char *why;
        QByteArray bytes;
    } cases[] = {
        {"a row beyond the bars", plist(QVariantList{0, 3})},
        {"a negative row", plist(QVariantList{-1})},
        {"a repeated row", plist(QVariantList{1, 1})},
        {"a row that is not a number", plist(QVariantList{QStringLiteral("1")})},
        {"not an array", plist(QVariantMap{{QStringLiteral("index"), 1}})},
        {"no rows", plist(QVariantList{})},
        {"not a property list", QByteArray("\x00\xff garbage", 10)},
    };
    for (const Case &c : cases) {
        auto data = dataWith(c.bytes);
        EXPECT_FALSE(LevelMeterBarDrag::rowsFromMimeData(data.get(), 3)) << c.why;
        EXPECT_FALSE(LevelMeterBarDrag::acceptDrop(*meter, data.get(), 0)) << c.why;
    }
    QMimeData text;
    text.setText(QStringLiteral("0"));
    EXPECT_FALSE(LevelMeterBarDrag::acceptDrop(*meter, &text, 0)) << "another type";
    // With three bars, 3 is the last valid drop row and means after the last bar; 4 is the first
    // one out of range.
    EXPECT_FALSE(LevelMeterBarDrag::moveBars(*meter, {0}, 4)) << "a drop row beyond the end";
    EXPECT_EQ(meter->objectInBarsAtIndex(0)->name(), QStringLiteral("A")) << "nothing moved";
    EXPECT_EQ(meter->countOfBars(), 3u);
}

// ---- the meter in its window

namespace {

class LevelWindowTest : public LevelViewTest
{
protected:
    // The companions must be installed before the base SetUp makes the meter, since that is when
    // the meter gets its window.
    void SetUp() override
    {
        MeterWindowCompanions::install();
        LevelViewTest::SetUp();
    }
    void TearDown() override
    {
        // The meter goes first, while its companions still work. Clearing the factory keeps later
        // tests windowless, and the posted deletions are carried out here because no event loop
        // runs between tests to do it.
        meter.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The accessors dereference their casts unchecked, so they hold only while the meter exists
    // and was made with the window companions installed.
    MeterWindowCompanions &companions() const { return *dynamic_cast<MeterWindowCompanions *>(meter->companions()); }
    MeterWindow &window() const { return *companions().window(); }
    LevelMeterViewController &viewController() const
    {
        return *dynamic_cast<LevelMeterViewController *>(companions().viewController());
    }
};

} // namespace

// Each new level reaches the window's pixels, one going back to an
// earlier level too.
TEST_F(LevelWindowTest, ASteadySineFillsTheBarToTheLawAndEachNewLevelReachesTheWindow)
{
    window().show();
    auto bar = addBar(QStringLiteral("L"));
    auto trace = addTrace(bar);
    ZEPLayerView &view = *window().contentView();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0 && view.width() > 0; }));
    // The level arrives after the display link stopped: the test's own
    // display frame takes it in and paints it, never an earlier tick.
    view.displayLink()->stop();
    const auto &barLayer = viewController().barsLayer()->barLayers().at(0);
    const auto &traces = barLayer->tracesLayer();
    // Halfway up the 18-point traces layer, converted to root coordinates, so that pixels are
    // sampled along the bar's middle.
    const QPointF start = traces->convertPointToLayer({0, 9}, nullptr);
    const qreal ratio = view.devicePixelRatioF();
    // Peaks of sines: -20 dB, -6 dB, -20 dB again, -12 dB.
    for (const float peak : {0.1f, 0.5f, 0.1f, 0.25f}) {
        feed(*trace, peak, true);
        ASSERT_NEAR(trace->floatValue(), peak, 1e-4);
        viewController().updateWithDuration(1.0 / 60);
        // Counted after the update and before the main loop runs again, so the wait below ends
        // with the frame that carries this level.
        const quint64 frames = view.frameCount();
        ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; }));

        // The fill ends where the law puts the level (-20 dB: half the
        // traces' width).
        const double position = LevelMeterTraceLayer::positionForLevel(peak, float(meter->displayRange()));
        // The expected edge is rounded to whole points, as the mask is.
        const double end = start.x() + double(std::lround(traces->bounds().width() * position));
        const QImage image = view.grabFramebuffer();
        const auto redAt = [&](double x) {
            int red = 0; // the brightest of two neighbouring columns: segments are 1 point apart
            for (double dx : {0.0, 1.0})
                red = std::max(red,
                               image.pixelColor(int((x + dx) * ratio), int((view.height() - start.y()) * ratio)).red());
            return red;
        };
        EXPECT_GT(redAt(start.x() + 10), 200) << peak << ": lit near the start";
        // The checks stand 3 points before the edge and 2 after it, so a one-point gap between
        // segments or the rounding of the edge cannot decide them.
        EXPECT_GT(redAt(end - 3), 200) << peak << ": lit just below the level";
        EXPECT_LT(redAt(end + 2), 80) << peak << ": dark just above it";
    }
}

TEST_F(LevelWindowTest, WindowFollowsBarsAndOrientation)
{
    window().setFrame({100, 310, 410, 150}); // room above for the turned window
    addBar(QStringLiteral("A"));
    addBar(QStringLiteral("B"));
    EXPECT_EQ(window().frame().height(), 150) << "87 + 63";
    // The top edge is 310 + 150 = 460. Adding a bar and turning the window must both keep it, so
    // only y and the size may change.
    const double top = window().frame().y() + window().frame().height();
    addBar(QStringLiteral("C"));
    EXPECT_EQ(window().frame().height(), 211);
    EXPECT_EQ(window().frame().y() + window().frame().height(), top) << "grows downwards";

    meter->setVertical(true);
    EXPECT_EQ(window().frame().width(), 188) << "148 + 40";
    EXPECT_EQ(window().frame().y() + window().frame().height(), top);
    EXPECT_EQ(viewController().barsLayer()->transform(), ZEPLayerGeometry::quarterTurn(1));
    // Upright, the proposed height is accepted, while the width is brought back to what three bars
    // need.
    EXPECT_EQ(window().delegate()->windowWillResize({600, 300}), QSize(188, 300));
}

// Turned upright through its settings, the meter's window keeps clear of
// the window below it that it would have covered, and shows its title.
TEST_F(LevelWindowTest, TurnedWindowKeepsClearOfItsNeighbourAndShowsItsTitle)
{
    meter->setName(QStringLiteral("Level"));
    addBar(QStringLiteral("L"));
    addBar(QStringLiteral("R"));
    // Qt's y runs downwards: this window ends at 170 and the one below begins at 190. Turned in
    // place at a height of 542 it would cover that window, so it has to move.
    window().setGeometry(20, 20, 520, 150);
    window().show();
    QWidget below(nullptr, Qt::Window | Qt::FramelessWindowHint);
    below.setGeometry(20, 190, 520, 160);
    below.show();

    MeterWindowTitlebar &bar = *window().titlebar();
    // The click makes the popover and its controller, so the controller can be asked for only
    // afterwards.
    QTest::mouseClick(bar.popoverButton(), Qt::LeftButton);
    auto *controller = dynamic_cast<LevelMeterPopoverController *>(bar.popoverController());
    ASSERT_TRUE(controller);
    ControlPresses::press(controller->orientationControl()->button(1));
    ASSERT_TRUE(meter->isVertical());
    // The 520-point length becomes the view's height, and the title bar's height comes on top of
    // it.
    EXPECT_EQ(window().size(), QSize(160, 542)) << "the view's length kept";
    EXPECT_FALSE(window().frameGeometry().intersects(below.frameGeometry()));
    EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("Level")) << "the whole title";
    bar.closePopover();
}

// Closed with its close button, the settings popover keeps its controls
// but lets its window go; its title bar button shows the same popover
// again, showing what the meter's settings became while it was closed.
TEST_F(LevelWindowTest, AClosedPopoverLetsItsWindowGoAndShowsTheMeterAgain)
{
    addBar(QStringLiteral("L"));
    window().show();
    MeterWindowTitlebar &bar = *window().titlebar();
    QTest::mouseClick(bar.popoverButton(), Qt::LeftButton);
    ZEPPopover *popover = bar.popover();
    auto *controller = dynamic_cast<LevelMeterPopoverController *>(bar.popoverController());
    ASSERT_TRUE(popover && controller && popover->isVisible());
    ASSERT_TRUE(popover->windowHandle());
    // Found by its localized text among the popover's buttons. The pointer is used again in every
    // pass, which works because closing keeps the controls.
    QPushButton *close = nullptr;
    for (QPushButton *button : popover->findChildren<QPushButton *>())
        if (button->text() == ZEPLocalizedString(QStringLiteral("MeterPopoverController_close")))
            close = button;
    ASSERT_TRUE(close);

    for (const bool vertical : {true, false}) {
        ControlPresses::press(close);
        EXPECT_FALSE(popover->isVisible());
        // The window handle goes only once the main loop has run, so this waits for it instead of
        // checking at once.
        EXPECT_TRUE(spinMainLoopUntil([&] { return !popover->windowHandle(); })) << "its window is gone";
        // The setting changes while the popover has no window; on reopening, the same controls
        // must show the new value.
        meter->setVertical(vertical);
        QTest::mouseClick(bar.popoverButton(), Qt::LeftButton);
        ASSERT_EQ(bar.popover(), popover) << "made once, shown again";
        ASSERT_EQ(bar.popoverController(), controller);
        EXPECT_TRUE(popover->isVisible());
        EXPECT_TRUE(popover->windowHandle());
        EXPECT_TRUE(controller->orientationControl()->button(vertical ? 1 : 0)->isChecked())
            << "shows the orientation set while closed";
        // Button 1 is upright and 0 is lying. Pressing the one not checked proves that the
        // reopened controls still reach the meter.
        ControlPresses::press(controller->orientationControl()->button(vertical ? 0 : 1));
        EXPECT_EQ(meter->isVertical(), !vertical) << "its controls still edit the meter";
    }
    bar.closePopover();
}

// Zoomed in, a bar shows nothing of a level below its floor: that level
// moving there paints no frame, in any bar style, until it comes into sight.
TEST_F(LevelWindowTest, ALevelBelowTheZoomedFloorPaintsNothingWhileItMoves)
{
    const QVariant preset = ZEPPropertyList::readFile(QStringLiteral(":/app/LevelMeter Presets/default.plist"));
    ASSERT_TRUE(ZEPPlist::isDictionary(preset));
    ASSERT_TRUE(meter->setProperties(preset.toMap(), nullptr));
    meter->setDisplayRange(1); // the floor at -20 dB
    std::vector<std::shared_ptr<LevelMeterTrace>> traces;
    for (const auto &each : meter->traces()) {
        auto trace = std::dynamic_pointer_cast<LevelMeterTrace>(each);
        ASSERT_TRUE(trace);
        // The preset's traces are moved to the test's bundle and lose their smoothing, so a block
        // fed to them sets their level at once and nothing keeps moving afterwards.
        trace->setBundle(mono);
        trace->setBallistic(lists.ballisticForIdentifier(QStringLiteral("none")));
        ASSERT_TRUE(trace->initializeForSampleRate(viewRate, viewBlockFrames));
        traces.push_back(trace);
    }
    // The fixed seed makes a failing run repeatable. The floor at −20 dB is amplitude 0.1, and the
    // largest level drawn here is 0.05, about −26 dB, so all of them stay out of sight.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> belowTheFloor(0.001f, 0.05f);
    const auto feedAll = [&](float level) {
        for (const auto &trace : traces)
            feed(*trace, level);
    };
    window().show();
    ZEPLayerView &view = *window().contentView();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0 && view.width() > 0; }));
    windowredraw::stopDisplayLink(*meter);
    using windowredraw::updatePaints;
    for (const char *style : {"peakBar", "triangle", "solidBar"}) {
        for (const auto &trace : traces)
            trace->setStyle(QLatin1String(style));
        // The first update takes in the new style and the fall from the previous style's visible
        // 0.5. It may paint, so its result is ignored; without it the loop below would count that
        // paint.
        feedAll(belowTheFloor(random));
        (void)updatePaints(*meter); // the new style
        for (int frame = 0; frame < 4; ++frame) {
            feedAll(belowTheFloor(random));
            EXPECT_FALSE(updatePaints(*meter)) << style << ", a new level below the floor, frame " << frame;
        }
        // Amplitude 0.5 is above the floor. This check shows that the silence before it came from
        // the levels and not from an update that never paints.
        feedAll(0.5f);
        EXPECT_TRUE(updatePaints(*meter)) << style << ", a level in sight";
    }
}

TEST_F(LevelWindowTest, TheDefaultPresetIsAWorkingStereoMeter)
{
    const QVariant preset = ZEPPropertyList::readFile(QStringLiteral(":/app/LevelMeter Presets/default.plist"));
    ASSERT_TRUE(ZEPPlist::isDictionary(preset));
    ZEPErrorRef error;
    // The error's description goes into the failure message, which then tells why the preset was
    // refused.
    ASSERT_TRUE(meter->setProperties(preset.toMap(), &error)) << (error ? error->description().toStdString() : "");
    ASSERT_EQ(meter->countOfBars(), 2u);
    ASSERT_EQ(meter->countOfTraces(), 4u);
    const auto &bars = viewController().barsLayer()->barLayers();
    ASSERT_EQ(bars.size(), 2u);
    for (const auto &bar : bars)
        EXPECT_EQ(bar->traceLayers().size(), 2u) << "peak and RMS in every bar";
    // Each ballistic is looked up by the identifier the preset stores, so a null one here means
    // the lists do not know it.
    for (const auto &trace : meter->traces())
        EXPECT_TRUE(std::dynamic_pointer_cast<LevelPipelineTrace>(trace)->ballistic()) << "ballistics found";
    EXPECT_EQ(window().frame().height(), 150);
}
