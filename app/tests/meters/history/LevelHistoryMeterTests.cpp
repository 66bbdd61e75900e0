/*
 * Follows the level history from samples to pixels: renders become entries, entries become
 * positions and colours, and a window draws them. Most tests use the fixture's meter and mono
 * trace, which must be initialised before feed() is called, with the rate and buffer length that
 * the test needs. The window tests instead take the meter of a window or one made from the menu,
 * update its view by hand and then read the layers or the picture. The rest check stored settings
 * and the popover, in both directions between control and model.
 */
#include "audio/ZEPAudioBufferList.h"
#include "meters/history/HistoryLevelLaw.h"
#include "meters/history/HistoryPipelineTrace.h"
#include "meters/history/LevelHistoryMeter.h"
#include "meters/history/LevelHistoryMeterTrace.h"
#include "meters/history/LevelHistoryMeterViewController.h"
#include "meters/layers/history/HistoryTraceLayer.h"
#include "meters/layers/history/IndicatorLayer.h"
#include "meters/layers/labels/LabelsLayer.h"
#include "meters/measure/HistoryViewController.h"
#include "meters/model/HistoryEntries.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/Gradient.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowController.h"
#include "ui/layers/ZEPLayerView.h"

#include "support/ControlPresses.h"
#include "support/EventLoopWait.h"
#include "support/HistoryWindow.h"
#include "support/MonoBundleFixture.h"
#include "support/NewMeterWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QSlider>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <numbers>
#include <string>

// The level history: entries of T frames measured by the level road, the
// level law of its axis, its stored keys and its popover's own controls
// (the controls it shares with the level families are in
// LevelFamilyPopoverTests).

namespace {

// SetUp leaves the meter uninitialised, because the tests differ in sample rate and in the longest
// render. The alias further down lets the window test use this fixture under its own name.
class LevelHistoryTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        meter = Meter::make<LevelHistoryMeter>();
        ASSERT_TRUE(meter);
        trace = MeterTrace::trace<LevelHistoryMeterTrace>();
        trace->setBundle(mono);
        meter->insertObject(trace, 0);
        // One entry is shown for each point of width, so the display holds 300 entries and the
        // newest is at index 299.
        meter->setWidth(300);
    }

    // Blocks of `frames` frames of a full-scale 1 kHz sine (or a constant).
    void feed(quint64 blocks, quint64 frames, float constant = NAN)
    {
        // NaN stands for "no constant, use the sine", which leaves every real number, 0 included,
        // free as a constant.
        auto block = ZEPAudioBufferList::create(1, frames);
        for (; blocks > 0; --blocks) {
            // The frame count runs on over blocks and calls, so the sine has no jump in phase
            // where one render meets the next.
            for (quint64 i = 0; i < frames; ++i, ++frame_)
                block->channel(0)[i] =
                    std::isnan(constant)
                        ? float(std::sin(2 * std::numbers::pi * 1000 * double(frame_) / meter->sampleRate()))
                        : constant;
            meter->analyze(*block);
        }
    }

    std::shared_ptr<LevelHistoryMeter> meter;
    std::shared_ptr<LevelHistoryMeterTrace> trace;

private:
    // Frames fed so far in this test, the sine's time. It starts at 0 for each test, since
    // GoogleTest builds a new fixture object for each.
    quint64 frame_ = 0;
};

} // namespace

// Each row: speed, render length, renders; the entries they complete.
TEST_F(LevelHistoryTest, EveryTFramesMakeOneEntryWhateverTheRenderLength)
{
    // Entries are all the frames divided by T, rounded down. At speed 0, T is 512, so ten renders
    // of 256 make 5. At speed 0.5, T is 362, and 3000 frames make 8 with a part entry left over,
    // so frames must be counted across the renders.
    const struct
    {
        double speed;
        quint64 frames, renders, entries;
    } rows[] = {
        {0, 512, 10, 10}, {0, 256, 10, 5}, {1, 512, 10, 20}, {-1, 512, 16, 4}, {0.5, 1000, 3, 8}, {9, 64, 1, 64},
    };
    for (const auto &row : rows) {
        meter->setSpeed(row.speed);
        // The buffer is made for 1024 frames and the renders are shorter, down to 64.
        ASSERT_TRUE(meter->initializeForSampleRate(44100, 1024));
        EXPECT_EQ(trace->history().countOfAppends(), 0u) << "a speed change starts the history again";
        feed(row.renders, row.frames);
        EXPECT_EQ(trace->history().countOfAppends(), row.entries) << "speed " << row.speed << ", " << row.frames;
        ASSERT_TRUE(meter->uninitialize());
        // The first two rows both have speed 0. Without a different speed in between, setting it
        // for the second would change nothing, and the ten entries of the first could still be
        // there.
        meter->setSpeed(3); // a change between rows, whatever the next speed
    }
}

// Renders shorter than the analysis buffer measure only their own frames:
// a loud render followed by short quiet ones reads quiet entries.
TEST_F(LevelHistoryTest, ShortRendersAreMeasuredAtTheirOwnLength)
{
    trace->setMeasurement(QStringLiteral("rms"));
    // Without a ballistic an entry is the plain measured level, so any frames left from the loud
    // render show at once and are not hidden in a slow fall.
    trace->setBallistic(lists.ballisticForIdentifier(QStringLiteral("none")));
    ASSERT_TRUE(meter->initializeForSampleRate(48000, 4096));
    // Fills the whole analysis buffer with 1.
    feed(1, 4096, 1.0f);
    // 5120 frames make ten entries at speed 0. The RMS of a constant is the constant itself, so a
    // clean entry is 0.25; with some of the old ones mixed in it would be higher.
    feed(40, 128, 0.25f);
    EXPECT_NEAR(trace->value().toFloat(), 0.25f, 0.01f) << "no frames left from the long render";
}

// A full-scale sine reads about 1 as a peak and 1/sqrt 2 as RMS once the
// ballistic has risen; the value is the newest entry shown.
TEST_F(LevelHistoryTest, ASineReadsItsPeakAndItsRMS)
{
    // The two measurements run on the same meter and trace, so each pass clears the history first
    // and uninitialises the meter at its end.
    for (const auto &[measurement, expected] : {std::pair{"peak", 1.0}, std::pair{"rms", 1 / std::numbers::sqrt2}}) {
        trace->setMeasurement(QString::fromLatin1(measurement));
        trace->clearUnderTracesLock();
        ASSERT_TRUE(meter->initializeForSampleRate(44100, 512));
        // 102400 frames, about 2.3 s at 44.1 kHz, give the ballistic time to rise to the steady
        // level.
        feed(200, 512);
        EXPECT_NEAR(trace->value().toFloat(), expected, 0.01) << measurement;
        EXPECT_FLOAT_EQ(trace->value().toFloat(), trace->history().displayEntry(299));
        ASSERT_TRUE(meter->uninitialize());
    }
    // After a clear the value is 0 at once, before any new render arrives.
    trace->clearUnderTracesLock();
    EXPECT_EQ(trace->history().countOfAppends(), 0u);
    EXPECT_FLOAT_EQ(trace->value().toFloat(), 0);
}

// Speed to frames per entry, as stored speeds beyond the range are kept in it.
TEST_F(LevelHistoryTest, SpeedGivesFramesPerEntryWithinItsRange)
{
    // Above 0 each step halves T, so speed 0.5 gives 512 / sqrt 2, which is 362 after rounding.
    // Below 0 each step makes it four times as long, so -0.5 gives 1024 and -1 gives 2048. At
    // speed 9 an entry is a single frame, the shortest there can be. NaN falls back to 0 and the
    // infinities go to the ends of the range.
    const struct
    {
        double speed, kept;
        quint64 frames;
    } rows[] = {
        {0, 0, 512}, {1, 1, 256}, {2, 2, 128},     {0.5, 0.5, 362}, {-0.5, -0.5, 1024}, {-1, -1, 2048},
        {9, 9, 1},   {20, 9, 1},  {-30, -1, 2048}, {NAN, 0, 512},   {INFINITY, 9, 1},   {-INFINITY, -1, 2048},
    };
    for (const auto &row : rows) {
        meter->setSpeed(row.speed);
        EXPECT_DOUBLE_EQ(meter->speed(), row.kept) << row.speed;
        EXPECT_EQ(meter->framesPerEntry(), row.frames) << row.speed;
        // The trace must follow the meter's T, since it is the trace that collects the entries.
        EXPECT_EQ(trace->framesPerEntry(), row.frames) << row.speed;
    }
}

// The level law, its inverse and the marks of the grid and ruler.
TEST(LevelHistoryLaw, PositionsAndLevelsOfTheAxis)
{
    // From -20 dB upwards the position is linear, 1 + dB / 40, so amplitude 2 (6.02 dB) lies at
    // 1.1505, above the top. Below -20 dB it follows the square root of the amplitude: 0.01 is a
    // tenth of 0.1, so it lies at 0.5 / sqrt 10, about 0.158. That root reaches 0 for silence,
    // where a dB scale would have no end.
    const struct
    {
        float amplitude;
        double position;
    } positions[] = {{1.0f, 1.0}, {0.1f, 0.5}, {0.01f, std::sqrt(10.0) / 20}, {0.0f, 0.0}, {2.0f, 1.1505}};
    for (const auto &row : positions)
        EXPECT_NEAR(HistoryLevelLaw::positionForAmplitude(row.amplitude), row.position, 1e-4) << row.amplitude;
    // The way back uses the same two parts: 0.75 is 40 * (0.75 - 1) = -10 dB, and 0.25, half of
    // the bend's 0.5, is -20 + 40 log10(0.5) = -32.04 dB.
    const struct
    {
        double position;
        float decibels;
    } levels[] = {{1.0, 0.0f}, {0.5, -20.0f}, {0.25, -32.04f}, {0.75, -10.0f}};
    for (const auto &row : levels)
        EXPECT_NEAR(HistoryLevelLaw::decibelsForPosition(row.position), row.decibels, 0.01) << row.position;
    // There and back in whole decibels over the ruler's range. The loop crosses the bend at -20
    // dB, where a mismatch between the two parts would show.
    for (int decibels = -72; decibels <= 0; ++decibels) {
        const auto amplitude = float(std::pow(10.0, decibels / 20.0));
        EXPECT_NEAR(HistoryLevelLaw::decibelsForPosition(HistoryLevelLaw::positionForAmplitude(amplitude)), decibels,
                    1e-3);
    }
    EXPECT_EQ(HistoryLevelLaw::gridPositions().size(), 12u);
    const auto marks = HistoryLevelLaw::rulerMarks();
    // Stop if the count is wrong, because the first and last marks are read next.
    ASSERT_EQ(marks.size(), 13u);
    EXPECT_EQ(marks.front().text, QStringLiteral("-72"));
    EXPECT_EQ(marks.back().text, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(marks.back().position, 1.0);
}

// Time on the axis: sample rate / T points a second, read back by the
// crosshairs' time readout.
TEST_F(LevelHistoryTest, TheViewsTimeFollowsSpeedAndRate)
{
    // The rate has to be known first, as the time axis is the rate over T: 48000 / 512 = 93.75
    // points a second.
    ASSERT_TRUE(meter->initializeForSampleRate(48000, 512));
    LevelHistoryMeterViewController view;
    view.setMeter(meter.get());
    EXPECT_DOUBLE_EQ(view.pointsPerSecond(), 93.75);
    meter->setSpeed(-1);
    // T is 2048 at speed -1, and 48000 / 2048 is 23.4375.
    EXPECT_NEAR(view.pointsPerSecond(), 23.4375, 1e-9);
    meter->setSpeed(2);
    EXPECT_DOUBLE_EQ(view.pointsPerSecond(), 375);
    // The entries here are amplitudes, so 0.1 is -20 dB at half the height and the gradient takes
    // the entry as it is. The Leq's entries are power ratios and need a square root first.
    EXPECT_NEAR(view.positionForEntry(0.1f), 0.5, 1e-6);
    EXPECT_FLOAT_EQ(view.gradientLevelForEntry(0.3f), 0.3f) << "colours at the entry's amplitude";
    view.setMeter(nullptr);
}

// Each row: stored settings and what the meter or trace takes from them.
TEST_F(LevelHistoryTest, StoredKeysAndTheirOlderForms)
{
    // An older "showRulers" gives medium rulers, but a stored "rulerSize" wins over it, as "speed"
    // wins over "Speed". "textSize" matters only with "showLabels": 10 gives medium labels in the
    // second row, while 11 alone in the third leaves them at "none".
    const struct
    {
        QVariantMap stored;
        const char *rulerSize, *labelSize;
        double speed;
    } meters[] = {
        {{{"rulerSize", "large"}, {"labelSize", "small"}, {"speed", 2.0}}, "large", "small", 2},
        {{{"showRulers", true}, {"showLabels", true}, {"textSize", 10}}, "medium", "medium", 0},
        {{{"rulerSize", "small"}, {"showRulers", true}, {"textSize", 11}}, "small", "none", 0},
        {{{"showRulers", false}, {"showLabels", false}, {"Speed", -1.0}}, "none", "none", -1},
        {{{"speed", 1.0}, {"Speed", -1.0}}, "none", "none", 1},
        {{{"speed", 1e300}}, "none", "none", 9},
    };
    for (const auto &row : meters) {
        auto stored = Meter::make<LevelHistoryMeter>();
        QVariantMap properties = row.stored;
        // Added here for all the rows, so a row lists only the settings it is about.
        properties.insert(QStringLiteral("class"), QStringLiteral("LevelHistoryMeter"));
        ASSERT_TRUE(stored->setProperties(properties));
        const std::string what = QVariant(row.stored).toString().toStdString();
        EXPECT_EQ(stored->rulerSize(), QLatin1String(row.rulerSize)) << what;
        EXPECT_EQ(stored->labelSize(), QLatin1String(row.labelSize)) << what;
        EXPECT_DOUBLE_EQ(stored->speed(), row.speed) << what;
        // Writing the settings out and reading them into a new meter must give the same speed,
        // also where the stored one was first brought into range.
        auto copy = Meter::make<LevelHistoryMeter>();
        ASSERT_TRUE(copy->setProperties(stored->properties()));
        EXPECT_DOUBLE_EQ(copy->speed(), stored->speed());
    }

    // The older keys hold numbers: measurement 2 is read as "aes17", fill 3 as "translucent", and
    // "Thick" as a line width of 2. Measurement 4 and fill 5 give the same as absent keys, "peak"
    // and "none". A width that is too large ends at the widest line.
    const struct
    {
        QVariantMap stored;
        const char *measurement, *fill;
        double lineWidth;
    } traces[] = {
        {{{"measurement", "rms"}, {"fill", "solid"}, {"lineWidth", 3.0}}, "rms", "solid", 3.0},
        {{{"Measurement", 2}, {"Thick", true}}, "aes17", "none", 2.0},
        {{{"Measurement", 4}, {"fill", 5}}, "peak", "none", 1.0},
        {{{"fill", 3}, {"lineWidth", 1e9}}, "peak", "translucent", HistoryTrace::widestLine},
    };
    for (const auto &row : traces) {
        auto stored = MeterTrace::trace<LevelHistoryMeterTrace>();
        stored->setProperties(row.stored);
        const std::string what = QVariant(row.stored).toString().toStdString();
        EXPECT_EQ(stored->measurement(), QLatin1String(row.measurement)) << what;
        EXPECT_EQ(stored->fill(), QLatin1String(row.fill)) << what;
        EXPECT_DOUBLE_EQ(stored->lineWidth(), row.lineWidth) << what;
        // What the trace writes must read back the same, so a setting taken from an older key
        // survives the next save.
        auto copy = MeterTrace::trace<LevelHistoryMeterTrace>();
        copy->setProperties(stored->properties());
        EXPECT_EQ(copy->fill(), stored->fill());
        EXPECT_DOUBLE_EQ(copy->lineWidth(), stored->lineWidth());
    }
}

// Hostile documents: whatever a stored meter says, analysis finishes and
// the history stays within its ring.
TEST_F(LevelHistoryTest, HostileDocumentsNeitherHangNorOverrun)
{
    const QVariantMap documents[] = {
        {{"speed", 1e300}}, {{"speed", -1e300}}, {{"Speed", -30.0}}, {{"speed", "fast"}}, {{"speed", 10.0}},
    };
    const QVariantMap traceDocuments[] = {
        {{"Gain", 0.0}},
        {{"gain", 1e308}},
        {{"lineWidth", -5.0}},
        {{"Filter", QVariantMap{{"class", "x"}, {"frequency", -1.0}}}},
    };
    // Each meter document meets each trace document, 5 * 4 = 20 pairs, with a new meter for each
    // pair so that no setting carries over.
    for (const QVariantMap &document : documents) {
        for (const QVariantMap &traceDocument : traceDocuments) {
            auto hostile = Meter::make<LevelHistoryMeter>();
            QVariantMap properties = document;
            properties.insert(QStringLiteral("class"), QStringLiteral("LevelHistoryMeter"));
            ASSERT_TRUE(hostile->setProperties(properties));
            // Asks for far more columns than the history can hold, which puts the ring's own limit
            // to the test.
            hostile->setWidth(1e9);
            auto hostileTrace = MeterTrace::trace<LevelHistoryMeterTrace>();
            hostileTrace->setBundle(mono);
            hostileTrace->setProperties(traceDocument);
            hostile->insertObject(hostileTrace, 0);
            ASSERT_TRUE(hostile->initializeForSampleRate(48000, 512));
            auto block = ZEPAudioBufferList::create(1, 512);
            block->channel(0)[0] = 1;
            // Runs on another thread so the wait can name the document if the analysis does not
            // finish in time. The block and the meter are captured by reference and must outlive
            // the analysis.
            auto analysed = std::async(std::launch::async, [&] {
                for (int i = 0; i < 8; ++i)
                    hostile->analyze(*block);
            });
            ASSERT_EQ(analysed.wait_for(std::chrono::seconds(20)), std::future_status::ready)
                << "analysis hangs on " << QVariant(document).toString().toStdString();
            // Read only after the wait, when the analysing thread is done with the history.
            EXPECT_LE(hostileTrace->history().displayCount(), HistoryEntries::capacity);
            EXPECT_TRUE(std::isfinite(hostile->speed()));
        }
    }
}

namespace {
using LevelHistoryWindowTest = LevelHistoryTest;
} // namespace

// In its window the display gives the trace area's width to the meter,
// labels the traces at the top left and moves the marker to the newest
// entry, also while silence keeps it at the bottom.
TEST_F(LevelHistoryWindowTest, TheWindowShowsTheHistoryWithLabelsAndMarker)
{
    // The window has its own meter; of the fixture only the mono bundle is used.
    HistoryWindow<LevelHistoryMeter> window(QStringLiteral("LevelHistoryMeter"));
    LevelHistoryMeter *windowMeter = window.meter();
    ASSERT_TRUE(windowMeter);
    LevelHistoryMeter &history = *windowMeter;
    auto shown = MeterTrace::trace<LevelHistoryMeterTrace>();
    shown->setBundle(mono);
    windowMeter->insertObject(shown, 0);
    // The settings come before the window is shown, so the labels layer must be there from the
    // start.
    history.setRulerSize(QStringLiteral("small"));
    history.setLabelSize(QStringLiteral("small"));
    ASSERT_TRUE(window.companions());
    EXPECT_EQ(window.companions()->windowController()->defaultSize(), QSize(540, 320));
    ASSERT_TRUE(window.show());
    auto &view = *window.viewController<LevelHistoryMeterViewController>();
    ASSERT_EQ(view.traceLayers().size(), 1u);
    ASSERT_TRUE(view.labelsLayer());
    EXPECT_EQ(view.labelsLayer()->corner(), QStringLiteral("topLeft"));
    // The layout gives the meter its width, which decides how many entries are on display.
    EXPECT_DOUBLE_EQ(history.width(), view.meterLayer()->bounds().width());

    ASSERT_TRUE(windowMeter->initializeForSampleRate(48000, 512));
    auto block = ZEPAudioBufferList::create(1, 512);
    // The sign changes with each sample but the size is 0.1 throughout, so the peak and the RMS
    // are both 0.1, which is -20 dB.
    for (quint64 i = 0; i < 512; ++i)
        block->channel(0)[i] = i % 2 ? 0.1f : -0.1f;
    for (int blocks = 0; blocks < 20; ++blocks)
        windowMeter->analyze(*block);
    // Analysis only adds entries; the marker moves in the view's update. The test calls it
    // directly and need not wait for a display frame.
    view.updateWithDuration(1.0 / 60);
    const auto &marker = view.traceLayers().front()->indicator();
    const double height = view.meterLayer()->bounds().height();
    // Positions count from the bottom up: 0 is the lower edge, and the level law puts -20 dB at
    // 0.5.
    EXPECT_NEAR(marker->position().y(), 0.5 * height, 1e-3) << "-20 dB at mid-height";

    shown->clearUnderTracesLock();
    // One silent render after the clear makes one entry of 0. The marker must go down to it and
    // not stay at its last height.
    windowMeter->analyze(*ZEPAudioBufferList::create(1, 512));
    view.updateWithDuration(1.0 / 60);
    EXPECT_NEAR(marker->position().y(), 0, 1e-6) << "silence at the bottom";
    // A point 100 from the right edge is 100 entries old, at 93.75 entries a second about 1.07 s.
    EXPECT_NEAR(view.timeForPosition(view.meterLayer()->bounds().width() - 100), 100 / 93.75, 1e-9);
}

namespace {
using HistoryFromTheMenu = NewMeterWindowFixture;
} // namespace

// A new level history or Leq meter from the menu, on the default input,
// draws its first trace's line, fill and marker in the colours of that
// trace's gradient ("green"), not in colours of the layer's own.
TEST_F(HistoryFromTheMenu, TheLineFillAndMarkerTakeTheGradientsColours)
{
    // Both classes go through the same steps, from the menu item to the pixels, and each failure
    // names its class.
    for (const QString meterClass : {"LevelHistoryMeter", "LeqMeter"}) {
        const std::string why = meterClass.toStdString();
        QAction *item = menuItem(QStringLiteral("createMeter:"), meterClass);
        ASSERT_NE(item, nullptr) << why;
        item->trigger();
        // The meter just made is the last in the delegate's list.
        Meter &meter = *delegate->meters().back();
        ASSERT_GE(meter.countOfTraces(), 1U) << why;
        auto trace = std::dynamic_pointer_cast<HistoryPipelineTrace>(meter.objectInTracesAtIndex(0));
        ASSERT_TRUE(trace) << why;
        ASSERT_TRUE(trace->gradient()) << why;
        EXPECT_EQ(trace->gradient()->identifier(), QStringLiteral("green")) << why;
        EXPECT_EQ(trace->fill(), QStringLiteral("faded")) << why;
        for (quint64 other = 1; other < meter.countOfTraces(); ++other)
            meter.objectInTracesAtIndex(other)->setHidden(true); // their lines would cover it
        auto *view = dynamic_cast<HistoryViewController *>(
            dynamic_cast<MeterWindowCompanions *>(meter.companions())->viewController());
        ASSERT_NE(view, nullptr) << why;
        ZEPLayerView *layerView = view->view();
        // The event loop has to run until the window is visible and has drawn at least once, or
        // there would be no real picture to grab.
        ASSERT_TRUE(spinMainLoopUntil([&] { return layerView->isVisible() && layerView->frameCount() > 0; })) << why;
        // The newest entries steady and above the bottom (the Leq's first
        // block takes a second).
        const auto steady = [&] {
            // Steady means that the last four entries lie within 1 % of the newest: with a newest
            // of 0.5, between 0.495 and 0.505. The colours and heights below are computed from one
            // entry but read from neighbouring columns, so these must agree. The negated
            // comparison also turns away NaN, and the count is checked first so that count - 4
            // cannot wrap below 0.
            const HistoryEntries &entries = trace->history();
            const quint64 count = entries.displayCount();
            if (count < 4 || !(entries.newestEntry() > 0))
                return false;
            for (quint64 i = count - 4; i < count; ++i)
                if (std::abs(entries.displayEntry(i) - entries.newestEntry()) > 0.01f * entries.newestEntry())
                    return false;
            return true;
        };
        ASSERT_TRUE(spinMainLoopUntil(steady)) << why << ": the default input reaches the trace";

        // Draws the present history before the grab. The entry that the picture is compared with
        // is read right after it.
        view->updateWithDuration(1.0 / 60);
        const QImage drawn = layerView->grabFramebuffer();
        const float newest = trace->history().newestEntry();
        // The view turns the entry into a gradient level, because the two classes differ here: an
        // amplitude is used as it is, a Leq needs its square root.
        const QColor colour = trace->gradient()->colorForLevel(view->markerLevelForEntry(newest));
        // A white expected colour could be matched by a marker that never took one from the
        // gradient.
        ASSERT_NE(colour.rgb(), QColor(Qt::white).rgb());
        const qreal ratio = layerView->devicePixelRatioF();
        const double viewHeight = layerView->layer()->bounds().height();
        // The view counts points from the bottom, the image counts device pixels from the top.
        // With a ratio of 2 and a view 300 high, the point (10, 290) is the pixel (20, 20).
        const auto pixelAt = [&](QPointF inView) {
            return drawn.pixelColor(int(inView.x() * ratio), int((viewHeight - inView.y()) * ratio));
        };
        // One step of difference in each channel is allowed for rounding when the colour is drawn
        // and read back.
        const auto near = [](QColor one, QColor other) {
            return std::abs(one.red() - other.red()) <= 1 && std::abs(one.green() - other.green()) <= 1
                   && std::abs(one.blue() - other.blue()) <= 1;
        };
        // Green over the dark background, as the gradient's colour is.
        const auto greenish = [](QColor c) {
            // The fill is faint, so what counts is the balance of the colours and not their
            // brightness: (10, 40, 15) passes, while (20, 40, 10) fails because 40 is not more
            // than twice 20. The lower limit of 8 keeps near-black pixels out.
            return c.green() >= 8 && c.green() > 2 * c.red() && c.green() > 2 * c.blue();
        };

        // The marker: inside its arrow, clear of its outline and of the
        // view's edges.
        const IndicatorLayer &marker = *view->traceLayers().front()->indicator();
        bool markerSeen = false;
        // Near the top or bottom of the view a part of the arrow can be outside the picture. The
        // three heights are tried in turn and the first that lies at least 2 points inside the
        // view is used; if none does, the check after the loop fails.
        for (const double y : {4.0, 7.0, 10.0}) {
            const QPointF inView = marker.transformToView().map(QPointF(12.75, y));
            if (inView.y() < 2 || inView.y() > viewHeight - 2)
                continue;
            markerSeen = true;
            EXPECT_TRUE(near(pixelAt(inView), colour))
                << why << ": the marker is " << pixelAt(inView).name().toStdString() << ", the gradient "
                << colour.name().toStdString();
            break;
        }
        EXPECT_TRUE(markerSeen) << why;

        // The second newest column: its line at the entry's height, its
        // fill below.
        const QRectF area = view->meterLayer()->frame();
        // A column is one point wide, so 1.5 points from the right edge is the middle of the
        // second newest.
        const double x = area.right() - 1.5;
        // The height of the line in view coordinates: with the area starting at 20 and 200 high,
        // an entry at position 0.5 gives 120.
        const double top = area.y() + area.height() * view->positionForEntry(newest);
        int brightest = 0;
        QColor line;
        // The line may fall between pixel rows, so the search goes 1.5 points to either side in
        // half-point steps and keeps the greenest pixel.
        for (double y = top - 1.5; y <= top + 1.5; y += 0.5) {
            const QColor c = pixelAt({x, y});
            if (c.green() > brightest) {
                brightest = c.green();
                line = c;
            }
        }
        // A line must be clearly brighter than a faint fill, which could pass the colour check by
        // itself.
        EXPECT_GT(line.green(), 100) << why;
        EXPECT_TRUE(greenish(line)) << why << ": the line is " << line.name().toStdString();
        int filled = 0;
        int rows = 0;
        // Samples the middle of the fill, from 40 % to just under 80 % of the way up to the line,
        // clear of the line and of the bottom edge. If the line is 100 points up, these are 40
        // rows.
        for (double y = area.y() + 0.4 * (top - area.y()); y < area.y() + 0.8 * (top - area.y()); y += 1, ++rows)
            filled += greenish(pixelAt({x, y})) ? 1 : 0;
        EXPECT_GT(rows, 4) << why;
        // More than half of the rows must be green, so a few rows in another colour do not fail
        // the test.
        EXPECT_GT(filled, rows / 2) << why << ": the fill is green in " << filled << " of " << rows << " rows";
    }
}

// The history popover's own controls, pressed: speed, labels, rulers,
// grid, fill and line width; model changes show in them.
TEST_F(LevelHistoryTest, ThePopoverEditsTheMeterAndItsTrace)
{
    MeterCompanions::setFactory(nullptr);
    auto controller = MeterPopoverController::popoverControllerForMeterClass(QStringLiteral("LevelHistoryMeter"));
    ASSERT_TRUE(controller);
    controller->setMeter(meter.get());
    controller->loadView();
    // The test owns the widgets from here on; the lambdas below look them up in this tree.
    std::unique_ptr<QWidget> view(controller->view());
    // Finds a control by its object name and reports the name if it is not there.
    const auto control = [&](const char *name) {
        auto *found = view->findChild<QWidget *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    };
    const auto popup = [&](const char *name) { return qobject_cast<QComboBox *>(control(name)); };
    const auto slider = [&](const char *name) { return qobject_cast<QSlider *>(control(name)); };

    using namespace ControlPresses;
    // The lambdas run later, in the loop, and work on the live meter and trace. Sliders count in
    // tenths: 15 is speed 1.5 and 25 a line width of 2.5, both exact in binary, so == is good
    // enough.
    const struct
    {
        const char *control;
        std::function<void()> edit;
        std::function<bool()> landed;
    } edits[] = {
        {"speedSlider", [&] { slider("speedSlider")->setValue(15); }, [&] { return meter->speed() == 1.5; }},
        {"labelsPopup", [&] { choose(popup("labelsPopup"), "large"); }, [&] { return meter->labelSize() == "large"; }},
        {"rulersPopup", [&] { choose(popup("rulersPopup"), "medium"); },
         [&] { return meter->rulerSize() == "medium"; }},
        {"showGridButton", [&] { press(qobject_cast<QCheckBox *>(control("showGridButton"))); },
         [&] { return !meter->showGrid(); }},
        {"traceFillPopup", [&] { choose(popup("traceFillPopup"), "translucent"); },
         [&] { return trace->fill() == "translucent"; }},
        {"traceLineWidthSlider", [&] { slider("traceLineWidthSlider")->setValue(25); },
         [&] { return trace->lineWidth() == 2.5; }},
    };
    for (const auto &row : edits) {
        row.edit();
        EXPECT_TRUE(row.landed()) << row.control;
    }
    // The slider's ends are the speed range in tenths, from -1 to 9.
    EXPECT_EQ(slider("speedSlider")->minimum(), -10);
    EXPECT_EQ(slider("speedSlider")->maximum(), 90);

    // Now the other way: the model changes while the popover is open and the control must follow,
    // with -0.5 shown as -5 and 4 as 40. The popups are compared by their item data, the stored
    // value, since the visible text is meant for the user.
    const struct
    {
        const char *key;
        std::function<void()> change;
        std::function<bool()> shown;
    } changes[] = {
        {"speed", [&] { meter->setSpeed(-0.5); }, [&] { return slider("speedSlider")->value() == -5; }},
        {"labelSize", [&] { meter->setLabelSize("small"); },
         [&] { return popup("labelsPopup")->currentData() == "small"; }},
        {"fill", [&] { trace->setFill("faded"); }, [&] { return popup("traceFillPopup")->currentData() == "faded"; }},
        {"lineWidth", [&] { trace->setLineWidth(4); }, [&] { return slider("traceLineWidthSlider")->value() == 40; }},
    };
    for (const auto &row : changes) {
        row.change();
        EXPECT_TRUE(row.shown()) << row.key;
    }
    // An item text with an underscore would look like an internal name and not like a label for
    // the user.
    for (const char *name : {"labelsPopup", "rulersPopup", "traceFillPopup"})
        for (int i = 0; i < popup(name)->count(); ++i)
            EXPECT_FALSE(popup(name)->itemText(i).contains(QLatin1Char('_'))) << name;
    // Deletes the widgets before the controller lets go of the meter, which outlives both.
    view.reset();
    controller->setMeter(nullptr);
}
