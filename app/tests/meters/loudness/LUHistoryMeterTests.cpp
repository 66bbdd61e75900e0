/*
 * Feeds synthetic audio to a loudness history meter in 10 ms blocks and checks the points,
 * settings, axis positions, popover controls and drawn pixels that result. A base fixture builds a
 * 300-point meter with one stereo trace; a derived one adds a second meter that has a window.
 * Audio enters through analyze() once initializeForSampleRate() has succeeded, the trace turns it
 * into loudness entries, and the view controller maps those entries to positions. The window tests
 * wait for layout before feeding audio, and those that read pixels also wait for a new frame after
 * it.
 */
#include "audio/ZEPAudioBufferList.h"
#include "meters/layers/history/HistoryGridLayer.h"
#include "meters/layers/history/HistoryRulerLayer.h"
#include "meters/layers/history/HistoryTraceLayer.h"
#include "meters/layers/history/IndicatorLayer.h"
#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/layers/labels/CrosshairsPopoverViewController.h"
#include "meters/loudness/LUHistoryMeter.h"
#include "meters/loudness/LUHistoryMeterTrace.h"
#include "meters/loudness/LUHistoryMeterViewController.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/settings/Gradient.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowController.h"

#include "support/ControlPresses.h"
#include "support/EventLoopWait.h"
#include "support/LayerTestSupport.h"
#include "support/NetworkBundlesFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string_view>

// The loudness history: its trace appending a point every 100 ms, the
// meter's stored keys, the LU axis of its display and its popover.

namespace {

// One block is 480 / 48000 s = 10 ms, so ten blocks make one 100 ms history step. The expected
// point counts rest on this: 0.05 s is 5 blocks, half a step, and 1 s is 100 blocks, 10 points.
constexpr double historyRate = 48000;
constexpr quint64 historyBlock = 480;

// Holds one initialized meter with one trace on channels 0 and 1. The trace is kept here as well
// as in the meter, so a test can change or read it directly while the meter feeds it.
class LUHistoryTest : public NetworkBundlesFixture<>
{
protected:
    void SetUp() override
    {
        NetworkBundlesFixture::SetUp();
        meter = Meter::make<LUHistoryMeter>();
        ASSERT_TRUE(meter);
        trace = MeterTrace::trace<LUHistoryMeterTrace>();
        // The bundle gets its channels and is marked available before the trace takes it, and the
        // trace is in the meter before initialization, so the first analyze() already finds the
        // whole chain in place.
        auto stereo = Bundle::bundle();
        stereo->addChannelIndex(0);
        stereo->addChannelIndex(1);
        stereo->setAvailable(true);
        trace->setBundle(stereo);
        meter->insertObject(trace, 0);
        ASSERT_TRUE(meter->initializeForSampleRate(historyRate, historyBlock));
        // No window lays this meter out, so the test sets the width itself: 300 points ask for 300
        // displayed entries, which at 100 ms each span 30 s.
        meter->setWidth(300);
    }
    void TearDown() override
    {
        meter.reset();
        NetworkBundlesFixture::TearDown();
    }

    // Blocks of a 997 Hz sine at the peak level in both channels.
    void feedTone(double seconds, double decibels)
    {
        // The duration is cut down to whole blocks, so it should be a multiple of 10 ms: 0.05 s
        // gives 2400 / 480 = 5 blocks, while 0.015 s would give just 1. A level of -20 dB becomes
        // an amplitude of 0.1. One buffer is refilled for each analyze() call.
        auto block = ZEPAudioBufferList::create(2, historyBlock);
        const double amplitude = std::pow(10.0, decibels / 20);
        for (quint64 blocks = quint64(seconds * historyRate) / historyBlock; blocks > 0; --blocks) {
            for (quint64 i = 0; i < historyBlock; ++i, ++frame_) {
                const auto sample =
                    float(amplitude * std::sin(2 * std::numbers::pi * 997 * double(frame_) / historyRate));
                block->channel(0)[i] = block->channel(1)[i] = sample;
            }
            meter->analyze(*block);
        }
    }

    std::shared_ptr<LUHistoryMeter> meter;
    std::shared_ptr<LUHistoryMeterTrace> trace;

private:
    // Runs on across feedTone() calls so that the sine keeps its phase. Starting again at 0 would
    // put a jump between two calls, since 0.05 s of 997 Hz is not a whole number of cycles.
    quint64 frame_ = 0;
};

} // namespace

// A point every 100 ms, at 10^(LU/20) of the trace's reading; a clear
// starts the history again and a graph rebuild keeps it.
TEST_F(LUHistoryTest, TheTraceAppendsItsLoudnessEvery100Milliseconds)
{
    // No finite loudness gives 0, as 10^(LU/20) is above 0 for any finite LU, so 0 can mark a
    // trace without a reading.
    EXPECT_FLOAT_EQ(trace->value().toFloat(), 0) << "nothing shown before the first step";
    feedTone(0.05, -20);
    EXPECT_EQ(trace->history().countOfAppends(), 0u);
    feedTone(0.05, -20);
    EXPECT_EQ(trace->history().countOfAppends(), 1u) << "the first point within 0.1 s of audio";
    // These 290 blocks bring the total to 300, or 3 s, hence 30 points. The display count follows
    // the width of 300 however few points have been measured.
    feedTone(2.9, -20);
    EXPECT_EQ(trace->history().countOfAppends(), 30u);
    EXPECT_EQ(trace->history().displayCount(), 300u) << "one entry per point of the area";
    EXPECT_NEAR(20 * std::log10(trace->value().toFloat()), trace->loudness(), 1e-4);
    // A sine's mean power is 3 dB below its peak, and adding the second channel's power makes up
    // those 3 dB. The trace reads relative to -23 LUFS, so -20 LUFS is +3 LU and value() is about
    // 10^(3/20) = 1.41.
    EXPECT_NEAR(trace->loudness(), 3.0, 0.05) << "-20 dBFS in both channels is -20 LUFS";

    ASSERT_TRUE(meter->uninitialize());
    ASSERT_TRUE(meter->initializeForSampleRate(historyRate, historyBlock));
    EXPECT_EQ(trace->history().countOfAppends(), 30u) << "a rebuild keeps the picture";

    trace->clearUnderTracesLock();
    EXPECT_EQ(trace->history().countOfAppends(), 0u);
    EXPECT_FLOAT_EQ(trace->value().toFloat(), 0);
}

// The traces of one bundle share its filtering: after every block each
// reads exactly what it reads alone in a meter of its own, and a sibling
// moved to another bundle, disabled for a while or cleared leaves the
// others' readings as they were.
TEST_F(LUHistoryTest, TracesOfOneBundleShareItsFilteringAndReadAsAlone)
{
    // One meter holds three traces on the same bundle; three more meters hold one trace each.
    // Index k in `shared` and in `solo` names two traces with the same bundle and measurement, and
    // readAlike() compares these pairs.
    const std::shared_ptr<Bundle> stereo = trace->bundle();
    auto together = Meter::make<LUHistoryMeter>();
    std::vector<std::shared_ptr<LUHistoryMeter>> soloMeters;
    std::vector<std::shared_ptr<LUHistoryMeterTrace>> shared, solo;
    for (const char *measurement : {"momentary", "shortTerm", "integrated"}) {
        const auto add = [&](Meter &owner) {
            auto made = MeterTrace::trace<LUHistoryMeterTrace>();
            made->setBundle(stereo);
            made->setMeasurement(QString::fromLatin1(measurement));
            owner.insertObject(made, owner.countOfTraces());
            return made;
        };
        shared.push_back(add(*together));
        soloMeters.push_back(Meter::make<LUHistoryMeter>());
        solo.push_back(add(*soloMeters.back()));
    }
    ASSERT_TRUE(together->initializeForSampleRate(historyRate, historyBlock));
    for (const auto &soloMeter : soloMeters)
        ASSERT_TRUE(soloMeter->initializeForSampleRate(historyRate, historyBlock));

    // Noise at a level that changes from block to block.
    std::mt19937 random(3);
    // The generator has a fixed seed, so a failure can be repeated with the same noise.
    std::normal_distribution<float> noise;
    std::uniform_real_distribution<float> gain(0.01f, 0.3f);
    auto block = ZEPAudioBufferList::create(2, historyBlock);
    const auto feed = [&](double seconds) {
        for (quint64 blocks = quint64(seconds * historyRate) / historyBlock; blocks > 0; --blocks) {
            const float level = gain(random);
            for (quint64 channel = 0; channel < 2; ++channel)
                for (quint64 i = 0; i < historyBlock; ++i)
                    block->channel(channel)[i] = level * noise(random);
            // The same buffer goes to the shared meter and then to each solo meter, so a
            // difference between readings comes from the sharing and not from the input.
            together->analyze(*block);
            for (const auto &soloMeter : soloMeters)
                soloMeter->analyze(*block);
        }
    };
    const auto readAlike = [&](std::initializer_list<size_t> traces, const char *when) {
        // Equality is exact, without a tolerance: sharing the filtering must not change a reading
        // even in its last bit.
        for (const size_t k : traces)
            EXPECT_EQ(shared[k]->loudness(), solo[k]->loudness()) << "trace " << k << ", " << when;
    };

    feed(4);
    readAlike({0, 1, 2}, "reading one stream");
    // Two traces that had measured nothing could also be equal, so the level itself is checked
    // once.
    EXPECT_GT(shared[2]->loudness(), -30) << "integrated loudness measured";

    // The new bundle has the same channels but is another object, so the moved trace leaves the
    // shared filtering and still hears the same audio. It now measures on a stream of its own that
    // began later than its solo twin's, hence the tolerance of 0.01 in place of equality.
    auto other = Bundle::bundle();
    other->addChannelIndex(0);
    other->addChannelIndex(1);
    other->setAvailable(true);
    shared[0]->setBundle(other);
    feed(1);
    readAlike({1, 2}, "after the first moved to another bundle");
    EXPECT_NEAR(shared[0]->loudness(), solo[0]->loudness(), 0.01) << "the moved trace on its own stream";

    // The solo twin hears the second that trace 1 misses, so the two need not match any more.
    // Trace 1 is judged by its count instead, taken after it is enabled again: one more second
    // must add exactly 10 points.
    shared[1]->setEnabled(false);
    feed(1);
    shared[1]->setEnabled(true);
    const quint64 appendsBefore = shared[1]->history().countOfAppends();
    feed(1);
    readAlike({2}, "after the second was disabled for a second");
    EXPECT_EQ(shared[1]->history().countOfAppends(), appendsBefore + 10) << "measuring again once enabled";

    // By now 4 + 1 + 1 + 1 = 7 s have been fed, a whole number of steps, so the clear falls on a
    // step boundary and 0.5 s yields exactly 5 points. Trace 1 adds the same 5 to its earlier 10.
    shared[2]->clearUnderTracesLock();
    feed(0.5);
    EXPECT_EQ(shared[2]->history().countOfAppends(), 5u) << "a clear starts at the next hop";
    EXPECT_EQ(shared[1]->history().countOfAppends(), appendsBefore + 15) << "its sibling measures on";
}

// Each row: stored settings and what the meter or trace takes from them.
TEST_F(LUHistoryTest, StoredKeysAndTheirOlderForms)
{
    // Older keys win over the current ones when both are stored: showRulers with textSize 9 gives
    // "small" although rulerSize says "large", and rangeDisplay 1 gives "plus18" although scale
    // says "plus9". Without a ruler key the size is "none". An unknown scale such as "../plus9"
    // falls back to "plus9".
    const struct
    {
        QVariantMap stored;
        const char *rulerSize, *scale;
    } meters[] = {
        {{{"rulerSize", "large"}, {"scale", "plus18"}}, "large", "plus18"},
        {{{"rulerSize", "large"}, {"showRulers", true}, {"textSize", 9}}, "small", "plus9"},
        {{{"rulerSize", "large"}, {"showRulers", true}, {"textSize", 11}}, "large", "plus9"},
        {{{"rulerSize", "large"}, {"showRulers", false}}, "none", "plus9"},
        {{{"scale", "plus9"}, {"rangeDisplay", 1}}, "none", "plus18"},
        {{{"scale", "../plus9"}}, "none", "plus9"},
    };
    for (const auto &row : meters) {
        auto stored = Meter::make<LUHistoryMeter>();
        QVariantMap properties = row.stored;
        properties.insert(QStringLiteral("class"), QStringLiteral("LUHistoryMeter"));
        ASSERT_TRUE(stored->setProperties(properties));
        EXPECT_EQ(stored->rulerSize(), QLatin1String(row.rulerSize)) << QVariant(row.stored).toString().toStdString();
        EXPECT_EQ(stored->scale(), QLatin1String(row.scale)) << QVariant(row.stored).toString().toStdString();
    }

    // The same precedence holds for traces: Thick overrides lineWidth, true giving 2.0 and false
    // 1.0. The number 2 is read as "faded", while 5 and the unknown name "striped" both end as
    // "none". A width of 1e9 is cut to widestLine.
    const struct
    {
        QVariantMap stored;
        const char *fill;
        double lineWidth;
    } traces[] = {
        {{{"fill", "solid"}, {"lineWidth", 3.0}}, "solid", 3.0},
        {{{"fill", 2}, {"lineWidth", 3.0}, {"Thick", true}}, "faded", 2.0},
        {{{"fill", 5}, {"Thick", false}}, "none", 1.0},
        {{{"fill", "striped"}, {"lineWidth", 1e9}}, "none", LUHistoryMeterTrace::widestLine},
    };
    for (const auto &row : traces) {
        auto stored = MeterTrace::trace<LUHistoryMeterTrace>();
        stored->setProperties(row.stored);
        EXPECT_EQ(stored->fill(), QLatin1String(row.fill)) << QVariant(row.stored).toString().toStdString();
        EXPECT_DOUBLE_EQ(stored->lineWidth(), row.lineWidth) << QVariant(row.stored).toString().toStdString();
        // What a trace writes out must read back to the same values, including those that were
        // converted from older keys or limited on the way in.
        auto copy = MeterTrace::trace<LUHistoryMeterTrace>();
        copy->setProperties(stored->properties());
        EXPECT_EQ(copy->fill(), stored->fill());
        EXPECT_DOUBLE_EQ(copy->lineWidth(), stored->lineWidth());
    }
}

// The LU axis: -3 LU on "plus9" stands on level line 5 of 9; the labels
// and readouts follow the scale.
TEST_F(LUHistoryTest, TheAxisIsLinearInLU)
{
    LUHistoryMeterViewController view;
    view.setMeter(meter.get());
    // Entries are stored as 10^(LU/20), so the view has to take the logarithm before placing them.
    // "plus9" spans -18 to +9, or 27 LU, and the position is (LU + 18) / 27: for -3 LU that is 15
    // / 27 = 5/9.
    const auto entry = [](double lu) { return float(std::pow(10.0, lu / 20)); };
    EXPECT_NEAR(view.positionForEntry(entry(-3)), 5.0 / 9, 1e-6);
    EXPECT_NEAR(view.positionForEntry(entry(-18)), 0, 1e-6);
    EXPECT_NEAR(view.positionForEntry(entry(9)), 1, 1e-6);
    EXPECT_TRUE(std::isnan(view.positionForEntry(0))) << "a zero entry is left out";
    // Lines stand 3 LU apart. The 10 grid positions include the bottom line at -18, which has no
    // label, so the labels start at -15 and label k reads -15 + 3k: label 4 is -3 and label 5 is
    // 0.
    EXPECT_EQ(view.rulerLabels().front().text, QStringLiteral("-15"));
    EXPECT_EQ(view.rulerLabels()[4].text, QStringLiteral("-3"));
    EXPECT_EQ(view.rulerLabels()[5].text, QStringLiteral("0")) << "the target carries no sign";
    EXPECT_EQ(view.rulerLabels().back().text, QStringLiteral("+9"));
    EXPECT_EQ(view.gridPositions().size(), 10u);
    // The mapping in reverse: -18 + 27 * 50 / 100 = -4.5. Time counts back from the right edge at
    // 0.1 s a point, so x = 250 of 300 lies 5 s in the past.
    EXPECT_FLOAT_EQ(view.decibelsForPosition(50, 100), -4.5f);
    EXPECT_FLOAT_EQ(view.decibelsForPosition(100, 100), 9.0f);
    EXPECT_DOUBLE_EQ(view.timeForPosition(250, 300), 5.0) << "50 points from the right edge";

    // The view must follow a scale change without another setMeter(). "plus18" spans -36 to +18,
    // or 54 LU in steps of 6, so -9 LU sits at 27 / 54 = 0.5 and the lowest label is -36 + 6 =
    // -30.
    meter->setScale(QStringLiteral("plus18"));
    EXPECT_NEAR(view.positionForEntry(entry(-9)), 0.5, 1e-6);
    EXPECT_EQ(view.rulerLabels().front().text, QStringLiteral("-30"));
    EXPECT_EQ(view.rulerLabels().back().text, QStringLiteral("+18"));
    EXPECT_FLOAT_EQ(view.decibelsForPosition(50, 100), -9.0f);
    // The view was given a raw pointer and goes out of scope before the fixture's meter does, so
    // it is detached first.
    view.setMeter(nullptr);
}

namespace {

// Adds a second meter that gets a window through its companions. The base SetUp() runs before they
// are installed, so the base's `meter` is made first and the tests here use `windowMeter` instead,
// taking just the stereo bundle from `trace`.
class LUHistoryWindowTest : public LUHistoryTest
{
protected:
    void SetUp() override
    {
        LUHistoryTest::SetUp();
        MeterWindowCompanions::install();
    }
    void TearDown() override
    {
        // The meter is dropped while its companions' surroundings still exist, and then the
        // factory is cleared. Objects handed to deleteLater() wait for an event loop, which a
        // finished test no longer runs, so those deletions are carried out by hand before the base
        // fixture is taken down.
        windowMeter.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LUHistoryTest::TearDown();
    }
    // A window without grid whose red trace (with `fill`) has measured a
    // steady -20 LUFS tone for three seconds, drawn; null on failure.
    LUHistoryMeterViewController *showSteadyTone(const QString &fill)
    {
        windowMeter = Meter::meterWithClassName(QStringLiteral("LUHistoryMeter"));
        auto *history = dynamic_cast<LUHistoryMeter *>(windowMeter.get());
        if (!history)
            return nullptr;
        history->setShowGrid(false);
        auto shown = MeterTrace::trace<LUHistoryMeterTrace>();
        shown->setBundle(trace->bundle());
        shown->setGradient(layertest::solidGradient(Qt::red));
        shown->setLineWidth(2);
        shown->setFill(fill);
        windowMeter->insertObject(shown, 0);
        auto *companions = dynamic_cast<MeterWindowCompanions *>(windowMeter->companions());
        companions->window()->show();
        auto &controller = dynamic_cast<LUHistoryMeterViewController &>(*companions->viewController());
        ZEPLayerView *view = controller.view();
        // Showing the window does not mean it is laid out yet. The loop spins until a frame has
        // been drawn and the meter has a width, so the number of points to display is settled
        // before the tone is fed.
        if (!spinMainLoopUntil([&] { return view->frameCount() > 0 && history->width() > 0; })
            || !windowMeter->initializeForSampleRate(historyRate, historyBlock))
            return nullptr;
        // Three seconds are 300 blocks and thus 30 entries. The amplitude 0.1 is -20 dB, and the
        // phase comes from the running frame number, so the sine has no jumps between blocks.
        auto block = ZEPAudioBufferList::create(2, historyBlock);
        for (quint64 frame = 0; frame < quint64(3 * historyRate); frame += historyBlock) {
            for (quint64 i = 0; i < historyBlock; ++i)
                block->channel(0)[i] = block->channel(1)[i] =
                    float(0.1 * std::sin(2 * std::numbers::pi * 997 * double(frame + i) / historyRate));
            windowMeter->analyze(*block);
        }
        // The display is stepped by hand, and then a frame beyond those already counted must
        // appear. A grab without this wait could still show the picture from before the tone.
        controller.updateWithDuration(1.0 / 60);
        const quint64 frames = view->frameCount();
        if (!spinMainLoopUntil([&] { return view->frameCount() > frames; }))
            return nullptr;
        // The controller is reached through the companions of `windowMeter`, so the pointer must
        // not be used once that meter has been reset.
        return &controller;
    }

    std::shared_ptr<Meter> windowMeter;
};

} // namespace

// In its window the display gives the trace area's width to the meter,
// so the trace shows as many points, and the marker follows the newest.
TEST_F(LUHistoryWindowTest, TheWindowShowsOnePointPerEntry)
{
    windowMeter = Meter::meterWithClassName(QStringLiteral("LUHistoryMeter"));
    ASSERT_TRUE(windowMeter);
    auto &history = dynamic_cast<LUHistoryMeter &>(*windowMeter);
    auto shown = MeterTrace::trace<LUHistoryMeterTrace>();
    shown->setBundle(trace->bundle());
    windowMeter->insertObject(shown, 0);
    history.setRulerSize(QStringLiteral("small"));
    auto *companions = dynamic_cast<MeterWindowCompanions *>(windowMeter->companions());
    ASSERT_TRUE(companions);
    EXPECT_EQ(companions->windowController()->defaultSize(), QSize(540, 320));
    MeterWindow *window = companions->window();
    window->show();
    auto &view = dynamic_cast<LUHistoryMeterViewController &>(*companions->viewController());
    ASSERT_TRUE(spinMainLoopUntil([&] { return history.width() > 0; }));
    ASSERT_EQ(view.traceLayers().size(), 1u);
    EXPECT_DOUBLE_EQ(history.width(), view.meterLayer()->bounds().width());
    EXPECT_DOUBLE_EQ(view.meterLayer()->frame().x(), 13) << "right of a small level ruler";

    ASSERT_TRUE(windowMeter->initializeForSampleRate(historyRate, historyBlock));
    auto block = ZEPAudioBufferList::create(2, historyBlock);
    // The sign flips at every sample. This test needs entries but no particular level; 20 blocks
    // are 200 ms and give two of them.
    for (quint64 i = 0; i < historyBlock; ++i)
        block->channel(0)[i] = block->channel(1)[i] = i % 2 ? 0.1f : -0.1f;
    for (int blocks = 0; blocks < 20; ++blocks)
        windowMeter->analyze(*block);
    EXPECT_EQ(shown->history().displayCount(), quint64(history.width()));
    // The marker is read after an update, which brings the newest entry to the layers.
    // positionForEntry() returns a share of the height, so it is multiplied by the layer's height
    // to compare it in points.
    view.updateWithDuration(1.0 / 60);
    const auto &marker = view.traceLayers().front()->indicator();
    EXPECT_NEAR(marker->position().y(),
                view.positionForEntry(shown->history().newestEntry()) * view.meterLayer()->bounds().height(), 1e-6);

    // Pressed 50 points left of the area's right edge, at its middle: 5 s
    // back, half way up the scale.
    const QRectF area = view.meterLayer()->frame();
    // Layer coordinates count y from the bottom and widget coordinates from the top, hence the
    // height minus the centre. Cutting the press to whole pixels shifts the level by a fraction of
    // an LU, which the tolerance of 0.2 around -4.5 takes up.
    QWidget *widget = view.view();
    const QPoint press(int(area.right()) - 50, widget->height() - int(area.center().y()));
    QTest::mousePress(widget, Qt::LeftButton, {}, press);
    const auto &crosshairs = view.crosshairsLayer();
    ASSERT_TRUE(crosshairs);
    EXPECT_FALSE(crosshairs->isHidden());
    ASSERT_TRUE(crosshairs->currentPointPopover());
    EXPECT_EQ(crosshairs->currentPointPopover()->line1ValueLabel()->text(), QStringLiteral("5.00"));
    EXPECT_EQ(crosshairs->currentPointPopover()->line1UnitLabel()->text(), QStringLiteral("s"));
    EXPECT_NEAR(view.levelForPosition(crosshairs->currentPoint().y()), -4.5, 0.2);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, press);
    EXPECT_TRUE(crosshairs->isHidden());

    // The grid's border follows the brightness the user sets.
    ZEPUserDefaults &standard = ZEPUserDefaults::standardUserDefaults();
    // The colour is compared straight after the store, with no event loop in between, so the
    // change has to reach the grid at once. The key is removed again because the standard defaults
    // outlive this test.
    ASSERT_TRUE(standard.setObject(0.5, DefaultsKey::gridBrightness));
    EXPECT_EQ(view.gridLayer()->borderColor(), HistoryGridLayer::lineColor(0.5, view.gridLayer()->contentsScale()));
    standard.removeObjectForKey(DefaultsKey::gridBrightness);
}

// A grabbed frame: a steady -20 LUFS tone (+3 LU) draws its line at 21/27
// of the trace area's height on "plus9", at the right end of the area.
TEST_F(LUHistoryWindowTest, AGrabbedFrameShowsTheLineAtItsLoudness)
{
    LUHistoryMeterViewController *shown = showSteadyTone(QStringLiteral("none"));
    ASSERT_TRUE(shown);
    auto &controller = *shown;
    auto &history = dynamic_cast<LUHistoryMeter &>(*windowMeter);
    ZEPLayerView *view = controller.view();
    const QImage image = view->grabFramebuffer();
    const qreal ratio = view->devicePixelRatioF();
    const QRectF area = controller.meterLayer()->frame();
    const double rootHeight = view->layer()->bounds().height();
    // The image has its origin at the top and is measured in device pixels, so y is flipped
    // against the root layer's height and both coordinates are multiplied by the pixel ratio.
    const auto pixelAt = [&](double x, double y) { // y-up, in the trace area
        return image.pixelColor(int((area.x() + x) * ratio), int((rootHeight - area.y() - y) * ratio));
    };
    const auto isRed = [](QColor c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; };
    // In an area 270 points high the line is at 21 / 27 * 270 = 210. The tone left 30 entries, so
    // 10 points from the right edge is inside the trace and 60 points is before its start.
    const double lineY = (3.0 + 18) / 27 * area.height();
    EXPECT_TRUE(isRed(pixelAt(area.width() - 10, lineY))) << "the line at +3 LU";
    EXPECT_FALSE(isRed(pixelAt(area.width() - 10, lineY + 20))) << "nothing above it";
    EXPECT_FALSE(isRed(pixelAt(area.width() - 60, lineY))) << "nothing before the first entry";

    // With the grid and large rulers, both rulers carry grey text.
    history.setShowGrid(true);
    history.setRulerSize(QStringLiteral("large"));
    // More than one further frame must pass, so that the second grab shows the grid and rulers
    // just switched on.
    const quint64 shownFrames = view->frameCount();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view->frameCount() > shownFrames + 1; }));
    const QImage ruled = view->grabFramebuffer();
    const auto greyPixelsIn = [&](const QRectF &rulerFrame) { // y-up, in the view
        int grey = 0;
        // QRectF::bottom() is top() plus the height, so in a y-up frame it is the upper edge and
        // gives the smaller image row, where the loop begins. Grey means a red value above 60 with
        // green and blue within 8 of it, which leaves out the black ground and the red trace.
        for (int x = int(rulerFrame.left() * ratio); x < int(rulerFrame.right() * ratio); ++x)
            for (int y = int((rootHeight - rulerFrame.bottom()) * ratio);
                 y < int((rootHeight - rulerFrame.top()) * ratio); ++y) {
                const QColor c = ruled.pixelColor(x, y);
                grey += c.red() > 60 && std::abs(c.red() - c.green()) < 8 && std::abs(c.red() - c.blue()) < 8;
            }
        return grey;
    };
    EXPECT_GT(greyPixelsIn(controller.levelRulerLayer()->frame()), 50) << "level labels";
    EXPECT_GT(greyPixelsIn(controller.timeRulerLayer()->frame()), 50) << "time labels";
}

// Fills under the line: a solid one in the trace's colour from the bottom
// up, a translucent one at half its alpha, a faded one at the alpha of the
// height (its share of the area's), over the black of the view.
TEST_F(LUHistoryWindowTest, AGrabbedFrameShowsTheFillUnderTheLine)
{
    for (const char *fill : {"solid", "translucent", "faded"}) {
        SCOPED_TRACE(fill);
        LUHistoryMeterViewController *controller = showSteadyTone(QLatin1String(fill));
        ASSERT_TRUE(controller);
        ZEPLayerView *view = controller->view();
        const QImage image = view->grabFramebuffer();
        const qreal ratio = view->devicePixelRatioF();
        const QRectF area = controller->meterLayer()->frame();
        const double rootHeight = view->layer()->bounds().height();
        const auto redAt = [&](double y) { // y-up, in the trace area, 10 points left of the newest entry
            return image
                .pixelColor(int((area.x() + area.width() - 10) * ratio), int((rootHeight - area.y() - y) * ratio))
                .red();
        };
        const double lineY = (3.0 + 18) / 27 * area.height();
        // With an area 270 points high the line is at 210. Half way up to it, at 105, a solid fill
        // reads 255, a translucent one 127.5 and a faded one 255 * 105 / 270, about 99. A fade
        // measured against the line's height instead of the area's would give 127.5 there.
        const auto expected = [&](double y) {
            if (std::string_view(fill) == "solid")
                return 255.0;
            if (std::string_view(fill) == "translucent")
                return 127.5;
            return 255 * y / area.height();
        };
        for (const double share : {0.25, 0.5, 0.75})
            EXPECT_NEAR(redAt(lineY * share), expected(lineY * share), 6) << share << " of the way up to the line";
        EXPECT_EQ(redAt(lineY + 20), 0) << "nothing above the line";
        // The next showSteadyTone() creates its meter before the assignment releases the old one,
        // so without this reset two windows would exist at once. `controller` and `view` must not
        // be used past this point.
        windowMeter.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The history's own popover controls (the family's shared ones are in
// LoudnessFamilyPopoverTests): rulers, grid, fill and line width.
TEST_F(LUHistoryTest, ThePopoverEditsTheMeterAndItsTrace)
{
    MeterCompanions::setFactory(nullptr);
    auto controller = MeterPopoverController::popoverControllerForMeterClass(QStringLiteral("LUHistoryMeter"));
    ASSERT_TRUE(controller);
    controller->setMeter(meter.get());
    controller->loadView();
    std::unique_ptr<QWidget> view(controller->view());
    // Controls are found by object name on each call. A missing one is recorded as a failure under
    // its name, and the null is returned to the caller.
    const auto control = [&](const char *name) {
        auto *found = view->findChild<QWidget *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    };
    const auto popup = [&](const char *name) { return qobject_cast<QComboBox *>(control(name)); };

    using namespace ControlPresses;
    // First direction, from control to model: each row works one control and then looks at the
    // meter or trace. The slider counts tenths, so 25 means a width of 2.5. The grid starts
    // switched on, so one press must turn it off.
    const struct
    {
        const char *control;
        std::function<void()> edit;
        std::function<bool()> landed;
    } edits[] = {
        {"rulersPopup", [&] { choose(popup("rulersPopup"), "medium"); },
         [&] { return meter->rulerSize() == "medium"; }},
        {"showGridButton", [&] { press(qobject_cast<QCheckBox *>(control("showGridButton"))); },
         [&] { return !meter->showGrid(); }},
        {"traceFillPopup", [&] { choose(popup("traceFillPopup"), "translucent"); },
         [&] { return trace->fill() == "translucent"; }},
        {"traceLineWidthSlider", [&] { qobject_cast<QSlider *>(control("traceLineWidthSlider"))->setValue(25); },
         [&] { return trace->lineWidth() == 2.5; }},
    };
    for (const auto &row : edits) {
        row.edit();
        EXPECT_TRUE(row.landed()) << row.control;
    }

    // Second direction, from model to control. The edits above left "medium", no grid,
    // "translucent" and 2.5, so each value set here is a real change that the open popover has to
    // pick up; a width of 4 shows as 40 on the slider.
    const struct
    {
        const char *key;
        std::function<void()> change;
        std::function<bool()> shown;
    } changes[] = {
        {"rulerSize", [&] { meter->setRulerSize("large"); },
         [&] { return popup("rulersPopup")->currentData() == "large"; }},
        {"showGrid", [&] { meter->setShowGrid(true); },
         [&] { return qobject_cast<QCheckBox *>(control("showGridButton"))->isChecked(); }},
        {"fill", [&] { trace->setFill("faded"); }, [&] { return popup("traceFillPopup")->currentData() == "faded"; }},
        {"lineWidth", [&] { trace->setLineWidth(4); },
         [&] { return qobject_cast<QSlider *>(control("traceLineWidthSlider"))->value() == 40; }},
    };
    for (const auto &row : changes) {
        row.change();
        EXPECT_TRUE(row.shown()) << row.key;
    }
    for (const char *name : {"rulersPopup", "traceFillPopup"})
        for (int i = 0; i < popup(name)->count(); ++i)
            EXPECT_FALSE(popup(name)->itemText(i).contains(QLatin1Char('_'))) << name;
    // The widgets are destroyed while the controller still has its meter; after that the
    // controller lets go of the raw pointer.
    view.reset();
    controller->setMeter(nullptr);
}
