/*
 * Checks an oscilloscope meter from the search for a trigger crossing through to the points,
 * labels and layers drawn. Audio goes in block by block through analyze(), and the tests read back
 * the window of samples a trace then holds in its display. One fixture drives a meter without a
 * window and adds traces by hand; the other shows a single trace in a real window to see when it
 * repaints. Tests set width, trigger and master before feeding, because they look at what the last
 * fed blocks produced. The search, lane, label and strip helpers are called directly on plain
 * numbers.
 */
#include "audio/ZEPAudioBufferList.h"
#include "meters/layers/labels/LayerText.h"
#include "meters/measure/DisplayChannels.h"
#include "meters/settings/Bundle.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeter.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterGridLayer.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterRulerLayer.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTrace.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTraceLayer.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterViewController.h"
#include "meters/timedomain/oscilloscope/OscilloscopeTriggerSearch.h"
#include "ui/layers/ZEPLayerView.h"

#include "support/AllocationCounter.h"
#include "support/MonoBundleFixture.h"
#include "support/SoxTestSupport.h"
#include "support/Watchdog.h"
#include "support/WindowRedraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// At 48000 frames a second a 1 kHz wave has a period of 48 frames, and 48 frames last 1 ms.
// Expected values further down (48, 480, "1.00ms", "1000Hz") follow from this rate and have to be
// worked out again if it changes.
constexpr double scopeRate = 48000;
constexpr quint64 scopeBlock = 512;

std::vector<float> scopeWindow(const OscilloscopeMeterTrace &trace)
{
    // The vector goes in empty and comes back as long as the window, so its size is also the frame
    // count the tests check.
    std::vector<float> samples;
    trace.display().copyChannel(0, samples);
    return samples;
}

// An oscilloscope over two channels: the signal on channel 0 and its
// inverse on channel 1.
class OscilloscopeTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        // The index has to match the channel that feed() fills with the negated signal.
        inverse->addChannelIndex(1);
        inverse->setAvailable(true);
        meter = Meter::make<OscilloscopeMeter>();
        ASSERT_TRUE(meter);
        // At horizontal zoom 0 one point shows one frame, so this width makes a window of 480
        // frames, ten periods of a 1 kHz wave.
        meter->setWidth(480);
    }

    std::shared_ptr<OscilloscopeMeterTrace> addTrace(const std::shared_ptr<Bundle> &bundle)
    {
        auto trace = MeterTrace::trace<OscilloscopeMeterTrace>();
        trace->setBundle(bundle);
        // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function that returns
        // void and this one returns the trace.
        EXPECT_TRUE(trace->initializeForSampleRate(scopeRate, scopeBlock));
        // Inserting at the current count appends, so the order of addTrace() calls is the order of
        // the traces in the meter.
        meter->insertObject(trace, meter->countOfTraces());
        return trace;
    }

    // Feeds the signal (channel 0) and its inverse (channel 1) in whole blocks.
    void feed(const std::vector<float> &signal)
    {
        auto block = ZEPAudioBufferList::create(2, scopeBlock);
        // A tail shorter than a block is dropped: 9600 samples give 18 blocks, and the last 384
        // never reach the meter. Expected positions must therefore be counted from the whole
        // blocks, not from the length of the signal.
        for (std::size_t first = 0; first + scopeBlock <= signal.size(); first += scopeBlock) {
            for (quint64 i = 0; i < scopeBlock; ++i) {
                block->channel(0)[i] = signal[first + i];
                block->channel(1)[i] = -signal[first + i];
            }
            meter->analyze(*block);
        }
    }

    std::shared_ptr<Bundle> inverse = Bundle::bundle();
    std::shared_ptr<OscilloscopeMeter> meter;
};

// An oscilloscope of one trace on channel 0 in its real window.
class OscilloscopeWindowTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        ASSERT_TRUE(meter);
        trace->setBundle(mono);
        meter->insertObject(trace, 0);
        ASSERT_TRUE(meter->initializeForSampleRate(scopeRate, scopeBlock));
        ASSERT_TRUE(window.show());
        // The width comes from the layout of the shown window, so the main loop has to run until
        // it arrives. At width 0 the trace would show no frames and the paint checks would have
        // nothing to look at.
        ASSERT_TRUE(spinMainLoopUntil([&] { return meter->width() > 0; }));
    }

    // Blocks of a sine of the period given (in frames).
    void feed(int blocks, double period)
    {
        auto block = ZEPAudioBufferList::create(1, scopeBlock);
        for (; blocks > 0; --blocks) {
            // The frame count runs on across blocks and calls, so the sine has no jump at a block
            // edge. After feed(8, 96) it stands at 8 * 512 = 4096, and the next call starts there.
            for (quint64 i = 0; i < scopeBlock; ++i, ++frame_)
                block->channel(0)[i] = float(0.5 * std::sin(2 * std::numbers::pi * double(frame_) / period));
            meter->analyze(*block);
        }
    }

    std::shared_ptr<OscilloscopeMeterTrace> trace = MeterTrace::trace<OscilloscopeMeterTrace>();
    windowredraw::ShownMeterWindow<OscilloscopeMeter> window{QStringLiteral("OscilloscopeMeter")};
    // Members are initialised in the order they are declared, so this pointer must stay below the
    // window it is taken from.
    OscilloscopeMeter *meter = window.meter();

private:
    quint64 frame_ = 0;
};

} // namespace

// ---- the search

TEST(OscilloscopeTriggerSearch, TakesTheLatestCrossingWithAWholeWindowBehindIt)
{
    // A rising crossing is a pair with v[s - 1] <= threshold and v[s] > threshold, and the result
    // is s, the later frame. The window must fit as well: s + width <= 8. For width 6 that allows
    // s up to 2, so the crossing at 3 is out and the one at 1 wins. Without a crossing the result
    // is size - width, as in the row with threshold 1: 8 - 3 = 5.
    const std::vector<float> v{0, 1, 0, 1, 0.5f, 0.5f, 1, 0};
    const struct
    {
        quint64 width;
        float threshold;
        bool falling;
        // The rows for widths 0 and 9 expect 0 instead of size - width, which would be 8 for the
        // empty window and would wrap around to a huge unsigned number for the one that is too
        // wide.
        quint64 start;
        const char *why;
    } rows[] = {
        {2, 0, false, 3, "the latest rising pair 0 -> 1 that leaves two frames"},
        {5, 0, false, 3, "a window of five still fits after frame 2"},
        {6, 0, false, 1, "the later crossing leaves too few frames"},
        {2, 0.5f, false, 6, "a threshold equal to the earlier sample counts: 0.5 -> 1"},
        {3, 1, false, 5, "equal to the later sample it does not: no crossing, the newest window"},
        {3, 0.5f, true, 2, "falling: 1 -> 0.5 ends on the threshold, no crossing; 1 -> 0 crosses"},
        {8, 0, false, 0, "a window of the whole ring has no pair before it"},
        {0, 0, false, 0, "no window"},
        {9, 0, false, 0, "a window wider than the ring"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(OscilloscopeTriggerSearch::windowStart(v.data(), v.size(), row.width, row.threshold, row.falling),
                  row.start)
            << row.why;
    }
}

// The window starts at the first sample beyond the threshold after a
// rising crossing, the latest that still has a whole window behind it,
// and shows one period per 48 frames of a 1 kHz wave at 48 kHz.
TEST_F(OscilloscopeTest, TheTriggerFindsTheRisingEdgeOfSoxWaves)
{
    auto trace = addTrace(mono);
    meter->setTriggerEnabled(true);
    for (const char *shape : {"sine", "square", "sawtooth"}) {
        SCOPED_TRACE(shape);
        // Each shape starts from an empty ring. Without the clear the cursor check would see the
        // frames of the earlier shapes too, 18432 instead of 9216 for the second one.
        trace->clearUnderTracesLock();
        const std::vector<float> signal =
            soxtest::soxGenerated({"-r", "48000", "-c", "1", "-t", "f32", "-", "synth", "0.2", shape, "1000"});
        ASSERT_GE(signal.size(), 18 * scopeBlock);
        feed(signal);
        // 0.2 seconds are 9600 frames, of which feed() passes on 18 whole blocks, 9216 frames.
        const std::size_t stored = 18 * scopeBlock;
        EXPECT_EQ(trace->ringBufferCursor(), qint64(stored)) << "the frames stored since the clear";
        const std::vector<float> window = scopeWindow(*trace);
        ASSERT_EQ(window.size(), 480u);
        // Where the window lies in the signal.
        std::size_t start = 0;
        // Later matches overwrite earlier ones, so on a repeating wave this ends at the last place
        // where the window fits. The scan begins at 9216 - 8192 = 1024, which leaves 0 free to
        // mean that no match was found.
        for (std::size_t s = stored - 8192; s + 480 <= stored; ++s)
            if (std::equal(window.begin(), window.end(), signal.begin() + std::ptrdiff_t(s)))
                start = s;
        ASSERT_GT(start, 0u);
        EXPECT_GT(signal[start], 0.0f);
        EXPECT_LE(signal[start - 1], 0.0f);
        // The last start that leaves a whole window is 9216 - 480 = 8736. Crossings lie 48 frames
        // apart, so the latest usable one is fewer than 48 frames before that.
        EXPECT_LT(stored - 480 - start, 48u) << "the latest crossing";
        // The window's first sample is already past the threshold, so the next crossing is the
        // first later pair that goes from <= 0 to > 0. If there is none, next stops at the
        // window's size and the check fails.
        std::size_t next = 1;
        while (next < window.size() && !(window[next - 1] <= 0 && window[next] > 0))
            ++next;
        EXPECT_EQ(next, 48u) << "one period later";
    }
}

// Every trace follows the master's window: the inverse copies at the
// master's frame instead of finding its own rising edge.
TEST_F(OscilloscopeTest, TracesShowTheSyncMastersWindow)
{
    // The follower is added first and so stands before the master in the list: the master's frame
    // has to reach a trace in front of it as well.
    auto follower = addTrace(inverse);
    auto master = addTrace(mono);
    meter->setTriggerSyncMaster(master.get());
    EXPECT_FALSE(follower->isTriggerSyncMaster());
    EXPECT_EQ(meter->triggerSyncMaster(), master);
    meter->setTriggerEnabled(true);
    feed(soxtest::soxGenerated({"-r", "48000", "-c", "1", "-t", "f32", "-", "synth", "0.2", "sine", "1000"}));
    // The inverse rises half a period, 24 frames, away from the signal's own rising edge. Had the
    // follower searched for itself, its window would start above zero and could not equal the
    // negated master, which starts below it.
    std::vector<float> negated = scopeWindow(*master);
    for (float &sample : negated)
        sample = -sample;
    EXPECT_EQ(scopeWindow(*follower), negated);

    // A disabled master hands on nothing: each trace finds its own edge.
    master->setEnabled(false);
    feed(soxtest::soxGenerated({"-r", "48000", "-c", "1", "-t", "f32", "-", "synth", "0.05", "sine", "1000"}));
    // A follower still tied to the master's rising edge would begin with a negative sample, so a
    // positive first sample shows that it used its own edge.
    EXPECT_GT(scopeWindow(*follower).front(), 0.0f);
    meter->setTriggerSyncMaster(nullptr);
    EXPECT_FALSE(meter->triggerSyncMaster());
}

// Two traces of one bundle, one of them the master, show the same window.
TEST_F(OscilloscopeTest, AMasterAndAFollowerOfOneBundleShowOneWindow)
{
    auto follower = addTrace(mono);
    auto master = addTrace(mono);
    master->setTriggerSyncMaster(true);
    meter->setTriggerEnabled(true);
    // 700 Hz has a period of about 68.6 frames, not a whole number. Windows taken at different
    // crossings can therefore differ in their samples, which a 48-frame period would hide.
    feed(soxtest::soxGenerated({"-r", "48000", "-c", "1", "-t", "f32", "-", "synth", "0.1", "square", "700"}));
    EXPECT_EQ(scopeWindow(*follower), scopeWindow(*master));
}

// The window never holds more than the display's 2048 frames, and a width
// of 0 shows and searches nothing.
TEST_F(OscilloscopeTest, WindowWidthsBeyondTheDisplayAndZeroAreBounded)
{
    auto trace = addTrace(mono);
    // The values run from 0 to 4095, which a float holds exactly, so a sample's value tells its
    // place in the signal.
    std::vector<float> ramp(8 * scopeBlock);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    // A width is cut down to whole frames (100.9 gives 100) and capped at 2048, while negative and
    // infinite widths give an empty window like 0 does.
    const struct
    {
        double width;
        bool trigger;
        std::size_t frames;
    } rows[] = {{4000, false, 2048}, {4000, true, 2048}, {0, true, 0},
                {0, false, 0},       {-5, false, 0},     {std::numeric_limits<double>::infinity(), true, 0},
                {100.9, false, 100}};
    for (const auto &row : rows) {
        meter->setWidth(row.width);
        meter->setTriggerEnabled(row.trigger);
        feed(ramp);
        const std::vector<float> window = scopeWindow(*trace);
        EXPECT_EQ(window.size(), row.frames) << row.width;
        // A triggered window starts at a crossing and need not end at the newest frame, so only
        // the untriggered rows check that the last sample is 4095. The test for empty comes first
        // because back() on an empty vector is undefined.
        if (!row.trigger && !window.empty()) {
            EXPECT_EQ(window.back(), float(ramp.size() - 1)) << "the newest frames";
        }
    }
}

TEST_F(OscilloscopeTest, AnalysingAllocatesNothing)
{
    auto follower = addTrace(inverse);
    auto master = addTrace(mono);
    master->setTriggerSyncMaster(true);
    meter->setTriggerEnabled(true);
    auto block = ZEPAudioBufferList::create(2, scopeBlock);
    // One block goes through before the counter exists, so that set-up done on first use is not
    // counted. The master and follower pair keeps the shared-window path within the measurement
    // too.
    meter->analyze(*block);
    AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
        meter->analyze(*block);
    EXPECT_EQ(counter.count(), 0u);
}

// ---- stored form

TEST_F(OscilloscopeTest, OlderKeysGiveTheCurrentSettings)
{
    // Each row is loaded into a fresh meter, so no setting carries over from one row to the next.
    // Text sizes 11 and 12 are neighbours on purpose: the change from "none" to "large" falls
    // between them.
    const struct
    {
        QVariantMap stored;
        std::function<bool(const OscilloscopeMeter &)> holds;
        const char *why;
    } rows[] = {
        {{{"Speed", -1}}, [](const auto &m) { return m.zoomHorizontal() == 0; }, "Speed -1 is zoom 0"},
        {{{"Speed", 1}}, [](const auto &m) { return m.zoomHorizontal() == 1; }, "Speed 1 is zoom 1"},
        {{{"showLabels", true}, {"textSize", 11}},
         [](const auto &m) { return m.labelSize() == "none"; },
         "text size 11 says nothing"},
        {{{"showRulers", true}, {"textSize", 12}},
         [](const auto &m) { return m.rulerSize() == "large"; },
         "text size 12 is large"},
        {{{"showGrid", true}, {"horizontalRulerUnits", true}},
         [](const auto &m) { return m.gridType() == "frequency"; },
         "frequency units"},
        {{{"showGrid", false}}, [](const auto &m) { return m.gridType() == "none"; }, "no grid"},
        {{{"Combine Mode", 0}}, [](const auto &m) { return m.isDisplaySeparate(); }, "combine mode 0 is separate"},
        {{{"zoomVertical", 1.5}, {"zoom", 3}},
         [](const auto &m) { return m.zoomVertical() == 1.5; },
         "the older zoom only when the current one is absent"},
        {{{"threshold", 0.25}, {"slope", true}},
         [](const auto &m) { return m.triggerThreshold() == 0.25f && m.isTriggerDown(); },
         "threshold and slope"},
    };
    for (const auto &row : rows) {
        auto fresh = Meter::make<OscilloscopeMeter>();
        QVariantMap stored = row.stored;
        stored.insert(QStringLiteral("class"), QStringLiteral("OscilloscopeMeter"));
        ASSERT_TRUE(fresh->setProperties(stored));
        EXPECT_TRUE(row.holds(*fresh)) << row.why;
    }

    auto trace = MeterTrace::trace<OscilloscopeMeterTrace>();
    trace->setProperties({{"isSyncMaster", true}, {"Thick", true}, {"Gain", 1.0}});
    EXPECT_TRUE(trace->isTriggerSyncMaster());
    EXPECT_EQ(trace->lineWidth(), 2.0);
    // The stored Gain of 1.0 does not arrive as the number 1.0; gain() reads 0.0 for it.
    EXPECT_EQ(trace->gain(), 0.0);
    // These components are not whole 8-bit steps (0.25 * 255 is 63.75), so a stored form that
    // rounded to 8 bits would make the comparison of the copy fail.
    trace->setColor(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1));
    auto copy = MeterTrace::trace<OscilloscopeMeterTrace>();
    copy->setProperties(trace->properties());
    EXPECT_EQ(copy->color(), trace->color());
    EXPECT_TRUE(copy->isTriggerSyncMaster());
}

// Documents are outside input: no value in them may hang a loop of the
// render thread or of the drawing, or crash either.
TEST_F(OscilloscopeTest, HostileDocumentsNeitherHangNorCrash)
{
    const double inf = std::numeric_limits<double>::infinity();
    const QVariantMap rows[] = {
        {{"zoomHorizontal", -1e300}, {"zoomVertical", 1e300}},
        {{"Speed", -2001}},
        {{"zoomHorizontal", inf}, {"zoomVertical", -inf}, {"triggerThreshold", std::nan("")}},
        {{"zoomHorizontal", std::nan("")}, {"triggerEnabled", true}, {"triggerThreshold", 1e30}},
        {{"gridType", 7}, {"rulerSize", QVariantList{1}}, {"textSize", -1}, {"showRulers", true}},
        {{"traces",
          QVariantList{QVariantMap{
              {"lineWidth", 1e300}, {"gain", -inf}, {"Gain", -1}, {"color", QVariantMap{{"red", std::nan("")}}}}}}},
    };
    for (const QVariantMap &row : rows) {
        // Made anew for each row, so the 30 seconds apply to one document and not to the whole
        // table.
        Watchdog watchdog(std::chrono::seconds(30), "a hostile oscilloscope document");
        auto fresh = Meter::make<OscilloscopeMeter>();
        QVariantMap stored = row;
        stored.insert(QStringLiteral("class"), QStringLiteral("OscilloscopeMeter"));
        (void)fresh->setProperties(stored); // refusing the document is as good as reading it
        // These two comparisons also fail for NaN, so they show that a NaN zoom has been replaced
        // as well as that the range is kept.
        EXPECT_GE(fresh->zoomHorizontal(), OscilloscopeMeter::minimumZoomHorizontal);
        EXPECT_LE(fresh->zoomVertical(), OscilloscopeMeter::maximumZoomVertical);
        auto trace = addTrace(mono);
        // Index 0 then holds a trace for the display checks below, even if the document was
        // refused or has no traces.
        fresh->insertObject(MeterTrace::trace<OscilloscopeMeterTrace>(), 0);
        fresh->setWidth(1e300);
        ASSERT_TRUE(fresh->initializeForSampleRate(scopeRate, scopeBlock));
        auto block = ZEPAudioBufferList::create(1, scopeBlock);
        for (int i = 0; i < 20; ++i)
            fresh->analyze(*block);
        const auto &display = dynamic_cast<OscilloscopeMeterTrace &>(*fresh->objectInTracesAtIndex(0)).display();
        EXPECT_LE(display.frames(), OscilloscopeMeter::maximumWindowFrames);
        // The lane is 1e9 points wide, but the number of strip points must be bounded by the
        // display's frames and not by the width of the drawing.
        EXPECT_LE(OscilloscopeMeterTraceLayer::stripPoints(display, QRectF(0, 0, 1e9, 300), fresh->zoomHorizontal(),
                                                           fresh->zoomVertical())
                      .size(),
                  display.frameCapacity());
        (void)OscilloscopeMeterRulerLayer::labels(1e6, fresh->sampleRate(), fresh->zoomHorizontal(), fresh->gridType(),
                                                  LayerText::systemFont(14));
    }
}

// ---- drawing

TEST(OscilloscopeView, LanesSplitTheAreaWithTheFirstTraceOnTop)
{
    // y grows upwards here. Three lanes share 300 points, 100 each, and lane 0 begins at (3 - 1 -
    // 0) * 100 = 200. The last argument turns separate lanes on; without it a trace gets the whole
    // area.
    const QRectF area(0, 0, 480, 300);
    EXPECT_EQ(OscilloscopeMeterViewController::laneFrame(area, 0, 3, true), QRectF(0, 200, 480, 100));
    EXPECT_EQ(OscilloscopeMeterViewController::laneFrame(area, 2, 3, true), QRectF(0, 0, 480, 100));
    EXPECT_EQ(OscilloscopeMeterViewController::laneFrame(area, 1, 3, false), area);
}

TEST(OscilloscopeView, RulerLabelsReadTimesOrFrequenciesAndNeverCrowd)
{
    const QFont font = LayerText::systemFont(14);
    const auto times = OscilloscopeMeterRulerLayer::labels(480, 48000, 0, QStringLiteral("time"), font);
    ASSERT_FALSE(times.isEmpty());
    EXPECT_EQ(times.first().text, QStringLiteral("1.00ms"));
    // 1 ms is 48 frames and so lies at x = 48 at zoom 0; the label is centred there, with its left
    // edge half its text width before that.
    EXPECT_DOUBLE_EQ(times.first().left, 48 - LayerText::size(QStringLiteral("1.00ms"), font).width() / 2);
    // With a required gap of 15, this start value lets the first label begin as far left as -15,
    // so it may hang over the edge.
    double lastRight = -30;
    for (const auto &label : times) {
        EXPECT_GE(label.left, lastRight + 15) << label.text.toStdString();
        lastRight = label.left + LayerText::size(label.text, font).width();
    }
    EXPECT_EQ(OscilloscopeMeterRulerLayer::labels(480, 48000, 0, QStringLiteral("frequency"), font).first().text,
              QStringLiteral("1000Hz"));
    EXPECT_TRUE(OscilloscopeMeterRulerLayer::labels(480, 48000, 0, QStringLiteral("none"), font).isEmpty());
}

TEST(OscilloscopeView, TheStripShowsTheWindowFromItsStartAtEveryZoom)
{
    DisplayChannels display(1, 2048);
    std::vector<float> ramp(480);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 1.0f;
    display.write(0, ramp.data(), ramp.size());
    display.setFrames(ramp.size());
    const QRectF lane(0, 0, 480, 200);
    const auto whole = OscilloscopeMeterTraceLayer::stripPoints(display, lane, 0, 0);
    ASSERT_EQ(whole.size(), 480u);
    EXPECT_EQ(whole.front(), QPointF(0, 200)) << "full scale reaches the top at zoom 0";
    // One step of horizontal zoom spreads the frames by a factor of four: 480 / 4 = 120 points, 4
    // points apart.
    const auto zoomed = OscilloscopeMeterTraceLayer::stripPoints(display, lane, 1, 0);
    EXPECT_EQ(zoomed.size(), 120u) << "a quarter of the frames across the lane";
    EXPECT_DOUBLE_EQ(zoomed[1].x(), 4.0);
}

TEST_F(OscilloscopeTest, TheViewHandsTheMeterItsWidthAndReadsLevelsWithinALane)
{
    for (int i = 0; i < 3; ++i)
        addTrace(mono);
    meter->setDisplaySeparate(true);
    meter->setRulerSize(QStringLiteral("large"));
    ASSERT_TRUE(meter->initializeForSampleRate(scopeRate, scopeBlock));
    OscilloscopeMeterViewController controller;
    ZEPLayerView view;
    controller.setMeter(meter.get());
    controller.setView(&view);
    // The height is 300 for the traces plus 23 for the large ruler, which makes each of the three
    // lanes exactly 100 high.
    view.layer()->setFrame(QRectF(0, 0, 480, 323));
    controller.createLayers();
    controller.layoutSublayersOfLayer(view.layer().get());
    EXPECT_EQ(controller.meterLayer()->frame(), QRectF(0, 0, 480, 300));
    EXPECT_EQ(controller.rulerLayer()->frame(), QRectF(0, 300, 480, 23));
    EXPECT_EQ(meter->width(), 480.0);
    ASSERT_EQ(controller.traceLayers().size(), 3u);
    EXPECT_EQ(controller.traceLayers()[0]->frame(), QRectF(0, 200, 480, 100));
    // Position 250 is the middle of the lane from 200 to 300, where the level is 0 and its
    // decibels are minus infinity. Position 300 is the lane's top edge, full scale, and so 0 dB.
    EXPECT_EQ(controller.decibelsForPosition(250), -std::numeric_limits<double>::infinity())
        << "the middle of the top lane";
    EXPECT_NEAR(controller.decibelsForPosition(300), 0.0, 1e-9);
    EXPECT_EQ(controller.stringForXPosition(48), QStringLiteral("1.00"));

    // The meter is changed while the controller is attached, and the layers must follow without
    // another call to createLayers().
    meter->removeObjectFromTracesAtIndex(0);
    EXPECT_EQ(controller.traceLayers().size(), 2u);
    // The view is declared after the controller and so is destroyed before it. Detaching here
    // keeps the controller from being left with the address of a view that is gone.
    controller.destroyLayers();
    controller.setView(nullptr);
    controller.setMeter(nullptr);
}

// A trace that stands still (a paused input) paints no frame however
// often the display asks; new audio and every setting that changes the
// strip paint one.
TEST_F(OscilloscopeWindowTest, AStillTracePaintsNothingAndEveryChangePaints)
{
    using windowredraw::updatePaints;
    // 8 blocks are 4096 frames with a period of 96; the later feed uses a period of 40, so the new
    // audio draws a different strip.
    feed(8, 96);
    EXPECT_TRUE(updatePaints(*meter)) << "the first trace";
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(updatePaints(*meter)) << "nothing new, frame " << frame;
    // The width and zoom rows add to the current value, so they are changes whatever the defaults
    // are. Hiding is listed last because the other rows need a strip that is still visible.
    windowredraw::expectEachChangePaintsOnce(
        *meter, {
                    {"new audio", [&] { feed(8, 40); }},
                    {"the colour", [&] { trace->setColor(QColor(250, 10, 10)); }},
                    {"the line width", [&] { trace->setLineWidth(trace->lineWidth() + 2); }},
                    {"the vertical zoom", [&] { meter->setZoomVertical(meter->zoomVertical() + 1); }},
                    {"the horizontal zoom", [&] { meter->setZoomHorizontal(meter->zoomHorizontal() + 1); }},
                    {"hiding the trace", [&] { trace->setHidden(true); }},
                });
}
