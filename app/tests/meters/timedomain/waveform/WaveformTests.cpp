/*
 * Tests the scrolling waveform meter from its audio input to the lines and numbers it shows.
 * Samples go in through the meter's analyze, each trace reduces them to an upper and a lower
 * history, and the tests read those histories back to compare them with sox, ffmpeg and
 * closed-form values. Later tests turn histories into column lines without a window, then use a
 * windowed meter for lanes, grid, crosshairs and repainting. The fixtures build on
 * MonoBundleFixture, and a meter must have its traces and be initialized for a sample rate before
 * audio is fed to it.
 */
#include "audio/ZEPAudioBufferList.h"
#include "meters/layers/history/HistoryRulerLayer.h"
#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/model/HistoryEntries.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/Bundle.h"
#include "meters/timedomain/waveform/WaveformMeter.h"
#include "meters/timedomain/waveform/WaveformMeterTrace.h"
#include "meters/timedomain/waveform/WaveformMeterTraceLayer.h"
#include "meters/timedomain/waveform/WaveformMeterViewController.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowController.h"

#include "support/AllocationCounter.h"
#include "support/EventLoopWait.h"
#include "support/FfmpegBlockStats.h"
#include "support/MonoBundleFixture.h"
#include "support/SoxTestSupport.h"
#include "support/TestTool.h"
#include "support/WindowRedraw.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

// The scrolling waveform: one entry of an upper and a lower value per
// block, drawn one line per column, in lanes.

namespace {

// A waveform meter of one trace on channel 0, showing 2048 columns.
class WaveformTest : public MonoBundleFixture
{
protected:
    // The trace goes in before the meter is initialized. A test that adds another one later
    // initializes the meter again. The 1024 frames given here cover the longest render these tests
    // feed.
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        meter = Meter::make<WaveformMeter>();
        ASSERT_TRUE(meter);
        trace = addTrace("peak");
        meter->setWidth(2048);
        ASSERT_TRUE(meter->initializeForSampleRate(48000, 1024));
    }

    // Inserts at the end, so the trace made in SetUp keeps index 0. The measurement is a name such
    // as "peak" or "rms", which picks what the trace computes for a block.
    std::shared_ptr<WaveformMeterTrace> addTrace(const char *measurement)
    {
        auto added = MeterTrace::trace<WaveformMeterTrace>();
        added->setBundle(mono);
        added->setMeasurement(QString::fromLatin1(measurement));
        meter->insertObject(added, meter->countOfTraces());
        return added;
    }

    // The samples in renders of `frames` (the last one short).
    void feed(const std::vector<float> &samples, quint64 frames)
    {
        // One buffer of the largest render is reused, and setFrames shortens it for the rest. With
        // 48000 samples in renders of 512, that is 93 full renders and one of 384. An ASSERT that
        // fails in here leaves this helper but not the calling test.
        auto block = ZEPAudioBufferList::create(1, frames);
        for (std::size_t first = 0; first < samples.size(); first += frames) {
            const quint64 count = std::min<quint64>(frames, samples.size() - first);
            ASSERT_TRUE(block->setFrames(count));
            std::copy_n(samples.begin() + qsizetype(first), count, block->channel(0));
            meter->analyze(*block);
        }
    }

    // The newest `count` entries of a history, oldest first.
    static std::vector<float> newest(const HistoryEntries &history, quint64 count)
    {
        std::vector<float> entries;
        // Display index 0 is the oldest column and displayCount() - 1 the newest. With 2048
        // columns and a count of 93, the loop runs over 1955 to 2047. The min keeps the unsigned
        // subtraction from wrapping when fewer columns are shown than asked for.
        const quint64 shown = history.displayCount();
        for (quint64 i = shown - std::min(count, shown); i < shown; ++i)
            entries.push_back(history.displayEntry(i));
        return entries;
    }

    // The meter drives the analysis, while the tests read the histories straight from the trace.
    // Both hold the same trace object.
    std::shared_ptr<WaveformMeter> meter;
    std::shared_ptr<WaveformMeterTrace> trace;
};

// Takes a linear amplitude above 0: 0.5 gives about -6.02, and 0 would give minus infinity.
double waveformDecibels(double amplitude)
{
    return 20 * std::log10(amplitude);
}

} // namespace

// sox writes the signals, ffmpeg's astats measures each 512-frame block;
// the peak trace's entries are the block's largest and smallest samples,
// the RMS trace's its root mean square, whatever the render length.
TEST_F(WaveformTest, EntriesAgreeWithFfmpegBlockByBlock)
{
    auto rms = addTrace("rms");
    // The RMS trace joined after SetUp had initialized the meter, so the meter is initialized
    // again with both traces in place.
    ASSERT_TRUE(meter->initializeForSampleRate(48000, 1024));
    QTemporaryDir files;
    for (const char *shape : {"sine", "square", "triangle"}) {
        const QString file = files.filePath(QString::fromLatin1(shape) + QStringLiteral(".wav"));
        // One second at 48000 Hz in one channel gives the 48000 samples asserted below. At 997 Hz
        // a period is about 48.14 samples, so 512 frames hold no whole number of periods and
        // successive blocks start at different phases. The 32-bit float format keeps the samples
        // from being rounded to integers.
        ASSERT_EQ(TestTool::status(QStringLiteral("/usr/bin/sox"),
                                   {"-n", "-r", "48000", "-c", "1", "-e", "floating-point", "-b", "32", file, "synth",
                                    "1", shape, "997", "vol", "-6dB"}),
                  0);
        const std::vector<float> samples = soxtest::soxSamples(file);
        ASSERT_EQ(samples.size(), 48000u);
        const std::vector<double> minima = ffmpegBlockStats(file, QStringLiteral("Min_level"));
        const std::vector<double> maxima = ffmpegBlockStats(file, QStringLiteral("Max_level"));
        const std::vector<double> levels = ffmpegBlockStats(file, QStringLiteral("RMS_level"));
        // 93 whole blocks; ffmpeg also measures the short rest.
        ASSERT_EQ(maxima.size(), 94u) << shape;
        ASSERT_EQ(levels.size(), 94u) << shape;
        // A render of 512 frames is exactly one block, 1000 frames end in the middle of a block,
        // and at 64 frames eight renders make one. The entries must come out the same for each of
        // them.
        for (const quint64 frames : {512u, 1000u, 64u}) {
            // Clearing also drops the unfinished block. Without that, the 384 frames left by the
            // previous run would shift the block borders away from ffmpeg's, and the append count
            // would go on from 93.
            trace->clearUnderTracesLock();
            rms->clearUnderTracesLock();
            feed(samples, frames);
            // 93 blocks of 512 use 47616 samples. The last 384 do not fill a block and so make no
            // entry.
            ASSERT_EQ(trace->upperHistory().countOfAppends(), 93u) << shape;
            const std::vector<float> upper = newest(trace->upperHistory(), 93);
            const std::vector<float> lower = newest(trace->lowerHistory(), 93);
            const std::vector<float> rmsUpper = newest(rms->upperHistory(), 93);
            const std::vector<float> rmsLower = newest(rms->lowerHistory(), 93);
            for (std::size_t b = 0; b < 93; ++b) {
                EXPECT_NEAR(upper[b], maxima[b], 1e-5) << shape << " block " << b << " renders of " << frames;
                EXPECT_NEAR(lower[b], minima[b], 1e-5) << shape << " block " << b;
                // ffmpeg reports the RMS level in decibels but the extremes as linear sample
                // values, so just this reading is converted before the comparison.
                EXPECT_NEAR(waveformDecibels(rmsUpper[b]), levels[b], 0.01) << shape << " block " << b;
                EXPECT_EQ(rmsLower[b], -rmsUpper[b]);
            }
        }
        // sox stats of one block cut out by sox agree too.
        const QString cut = files.filePath(QStringLiteral("block.wav"));
        // The suffix s makes sox count in samples. Starting at 5120 = 10 * 512, the cut is exactly
        // the block at index 10, which is the entry compared below.
        ASSERT_EQ(TestTool::status(QStringLiteral("/usr/bin/sox"), {file, cut, "trim", "5120s", "512s"}), 0);
        // The histories still hold the last run of the loop above, the one in renders of 64
        // frames.
        const std::vector<float> upper = newest(trace->upperHistory(), 93);
        const std::vector<float> lower = newest(trace->lowerHistory(), 93);
        EXPECT_NEAR(upper[10], soxtest::soxStat(cut, QStringLiteral("Max level")), 1e-5) << shape;
        EXPECT_NEAR(lower[10], soxtest::soxStat(cut, QStringLiteral("Min level")), 1e-5) << shape;
        EXPECT_NEAR(waveformDecibels(newest(rms->upperHistory(), 93)[10]),
                    soxtest::soxStat(cut, QStringLiteral("RMS lev dB")), 0.01)
            << shape;
    }
}

// Each row: a signal whose readings are known in closed form.
TEST_F(WaveformTest, ClosedFormEntries)
{
    // The square and the sine have a period of 64 frames, so a block of 512 holds exactly 8
    // periods and its reading does not depend on where the block starts.
    const auto square = [](quint64 n) { return n % 64 < 32 ? 1.0f : -1.0f; };
    const auto sine = [](quint64 n) { return float(std::sin(2 * std::numbers::pi * double(n) / 64)); };
    const auto silence = [](quint64) { return 0.0f; };
    // About 0.63611, against 2 / pi = 0.63662 for a continuous sine. The gap of 0.0005 is far
    // beyond the tolerance of 1e-5, so the continuous value would fail here.
    const double sampledSineMean = 1 / (32 * std::tan(std::numbers::pi / 64));
    // The "aes17" rows follow from RMS times the square root of 2: a full-scale sine has an RMS of
    // 0.7071 and reads 1, while a full-scale square has an RMS of 1 and reads 1.4142.
    const struct
    {
        const char *measurement;
        // A plain function pointer, so the signals above have to stay lambdas without captures.
        float (*signal)(quint64);
        double upper, lower;
    } rows[] = {
        {"peak", silence, 0, 0},
        {"peak", square, 1, -1},
        {"rms", square, 1, -1},
        {"aes17", square, std::numbers::sqrt2, -std::numbers::sqrt2},
        {"aes17", sine, 1, -1},
        // The mean magnitude of a sine sampled 64 times a period: cot(pi / 64) / 32.
        {"average", sine, sampledSineMean, -sampledSineMean},
        {"fullScale", square, 0, 0},
    };
    for (const auto &row : rows) {
        trace->setMeasurement(QString::fromLatin1(row.measurement));
        // One trace serves each row in turn, so entries of the previous measurement are dropped
        // before the new signal is fed. The 2048 samples then make four entries, of which the
        // newest is compared.
        trace->clearUnderTracesLock();
        std::vector<float> samples(2048);
        for (quint64 n = 0; n < samples.size(); ++n)
            samples[n] = row.signal(n);
        feed(samples, 512);
        EXPECT_NEAR(trace->upperHistory().newestEntry(), row.upper, 1e-5) << row.measurement;
        EXPECT_NEAR(trace->lowerHistory().newestEntry(), row.lower, 1e-5) << row.measurement;
    }
}

// A speed change empties the display at once and restarts the block; the
// display is as wide as the meter, at most 2048 columns.
TEST_F(WaveformTest, SpeedAndWidthShapeTheHistory)
{
    const std::vector<float> loud(4096, 0.5f);
    feed(loud, 512);
    // At speed 0 an entry takes 512 frames, so 4096 frames make 8.
    ASSERT_EQ(trace->upperHistory().countOfAppends(), 8u);
    meter->setSpeed(-1);
    EXPECT_EQ(trace->upperHistory().countOfAppends(), 0u);
    // Index 2047 is the newest of the 2048 columns, where the last loud entry stood before the
    // speed changed.
    EXPECT_EQ(trace->upperHistory().displayEntry(2047), 0.0f) << "the display is empty at once";
    // One frame short of an entry. The single sample fed afterwards completes it, which shows that
    // the block began anew at the speed change and kept no older frames.
    feed(std::vector<float>(2047, 0.5f), 512);
    EXPECT_EQ(trace->upperHistory().countOfAppends(), 0u) << "2048 frames per entry at speed -1";
    feed({0.5f}, 512);
    EXPECT_EQ(trace->upperHistory().countOfAppends(), 1u);

    meter->setSpeed(1e9);
    EXPECT_EQ(meter->framesPerEntry(), 1u) << "speeds are kept within the range";
    // At one frame per entry, each feed of 4096 samples appends 4096 entries, twice what the
    // display can hold. Fresh audio follows each new width before the count is read.
    meter->setWidth(0);
    feed(loud, 512);
    EXPECT_EQ(trace->upperHistory().displayCount(), 0u) << "width 0 shows nothing";
    meter->setWidth(5000);
    feed(loud, 512);
    EXPECT_EQ(trace->upperHistory().displayCount(), 2048u);
}

// Guards the audio path against heap use. The buffer and the first analysis come before the
// counter exists, so one-time allocations there do not count; the 20 renders after it must make
// none.
TEST_F(WaveformTest, AnalysisAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer build";
    // A high speed makes entries much shorter than 512 frames, so each render of 1024 appends many
    // of them while allocations are counted.
    meter->setSpeed(9);
    auto block = ZEPAudioBufferList::create(1, 1024);
    meter->analyze(*block);
    AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
        meter->analyze(*block);
    EXPECT_EQ(counter.count(), 0u);
}

// Stored keys, and older documents' keys.
TEST_F(WaveformTest, StoredKeysAndTheirOlderForms)
{
    meter->setRectified(true);
    meter->setLogarithmic(true);
    meter->setDisplaySeparate(false);
    meter->setSpeed(2);
    meter->setZoom(1.5);
    meter->setRulerSize(QStringLiteral("small"));
    trace->setMeasurement(QStringLiteral("average"));
    trace->setColor(QColor::fromRgbF(0, 0, 1, 1));
    auto copy = Meter::make<WaveformMeter>();
    // The copy has had no trace added by hand. The one read at index 0 below comes out of the
    // stored properties.
    ASSERT_TRUE(copy->setProperties(meter->properties()));
    EXPECT_TRUE(copy->isRectified());
    EXPECT_TRUE(copy->isLogarithmic());
    EXPECT_FALSE(copy->isDisplaySeparate());
    EXPECT_EQ(copy->speed(), 2.0);
    EXPECT_EQ(copy->zoom(), 1.5);
    EXPECT_EQ(copy->rulerSize(), "small");
    // The width follows the drawn view and is not a setting, so it must stay out of the stored
    // form.
    EXPECT_FALSE(meter->properties().contains(WaveformMeter::Key::width));
    auto &copied = dynamic_cast<WaveformMeterTrace &>(*copy->objectInTracesAtIndex(0));
    EXPECT_EQ(copied.measurement(), "average");
    EXPECT_EQ(copied.color(), trace->color());

    // Holds both a current key, "displaySeparate" false, and the older "Combine Mode" 0. The
    // expected result is separate lanes, so the older key decides when both are present.
    ASSERT_TRUE(copy->setProperties({{"class", "WaveformMeter"},
                                     {"Rectified", false},
                                     {"Scale Type", 0},
                                     {"displaySeparate", false},
                                     {"Combine Mode", 0},
                                     {"Speed", -1.0},
                                     {"showRulers", true},
                                     {"textSize", 11}}));
    EXPECT_FALSE(copy->isRectified());
    EXPECT_FALSE(copy->isLogarithmic());
    EXPECT_TRUE(copy->isDisplaySeparate()) << "an older combine mode 0 gives separate lanes";
    EXPECT_EQ(copy->speed(), -1.0);
    EXPECT_EQ(copy->rulerSize(), "small") << "text size 11 names no size";
    ASSERT_TRUE(copy->setProperties({{"class", "WaveformMeter"}, {"Combine Mode", 1}}));
    EXPECT_FALSE(copy->isDisplaySeparate());
    // The older "Gain" is a linear factor while gain() is in decibels: 20 * log10(2) = 6.0206. The
    // older "Measurement" is a number, and 1 stands for "rms".
    copied.setProperties({{"Measurement", 1}, {"Gain", 2.0}});
    EXPECT_EQ(copied.measurement(), "rms");
    EXPECT_NEAR(copied.gain(), 6.0206, 1e-4);
    copied.setProperties({{"Measurement", 7}});
    EXPECT_EQ(copied.measurement(), "rms") << "an unknown number leaves the measurement";
}

// ---- the drawing

// Each row: the scale, one entry; the line its column draws in a lane
// 100 points high.
TEST(WaveformMeterTraceLayer, ColumnLinesFollowTheScale)
{
    // Here y grows upwards from 0 at the lane's bottom. Without rectifying, the centre is 50 and
    // full scale reaches 50 points either way, so 0.5 ends at 50 + 25 = 75 and -0.25 at 50 - 12.5
    // = 37.5. On the rectified logarithmic scale, -20 dBFS lies (60 - 20) / 60 of the way up, at
    // 66.67.
    const struct
    {
        WaveformMeterTraceLayer::Scale scale;
        float upper, lower;
        double y1, y2;
        const char *why;
    } rows[] = {
        {{false, false, 0}, 1, -1, 0, 100, "full scale spans the lane"},
        {{false, false, 0}, 0.5f, -0.25f, 37.5, 75, "around the centre line"},
        {{true, false, 0}, 1, -1, 0, 100, "rectified full scale: a full-height column"},
        {{true, false, 0}, 0.25f, -0.5f, 0, 50, "rectified: the larger magnitude from the bottom"},
        {{false, true, 0}, 0.001f, -0.001f, 50, 50, "-60 dBFS lies on the centre line"},
        {{true, true, 0}, 0.1f, -0.01f, 0, 200.0 / 3, "-20 dBFS two thirds up a rectified 60 dB lane"},
        {{false, false, 1}, 1.0f / 32, 0, 50, 100, "zoom 1 magnifies 32 times"},
        {{false, false, 1}, 1, -1, 0, 100, "lines beyond the lane stay in it"},
    };
    for (const auto &row : rows) {
        HistoryEntries upper, lower;
        // The second argument is the number of columns on display. With 1, the single entry fills
        // the whole display.
        upper.append(row.upper, 1);
        lower.append(row.lower, 1);
        std::vector<QLineF> lines;
        WaveformMeterTraceLayer::columnLines(upper, lower, {1, 100}, row.scale, lines);
        ASSERT_EQ(lines.size(), 1u) << row.why;
        // A line runs through the middle of its one-point column, so column 0 is drawn at x = 0.5.
        EXPECT_DOUBLE_EQ(lines[0].x1(), 0.5) << row.why;
        // The smaller and larger ends are compared, so the test does not depend on which end the
        // line starts from.
        EXPECT_NEAR(std::min(lines[0].y1(), lines[0].y2()), row.y1, 1e-4) << row.why;
        EXPECT_NEAR(std::max(lines[0].y1(), lines[0].y2()), row.y2, 1e-4) << row.why;
    }
    HistoryEntries upper, lower;
    for (int i = 0; i < 10; ++i) {
        upper.append(0.5f, 10);
        lower.append(-0.5f, 10);
    }
    std::vector<QLineF> lines;
    // Ten entries are on display, but 6.5 points hold just six whole columns; the half column gets
    // no line.
    WaveformMeterTraceLayer::columnLines(upper, lower, {6.5, 100}, {}, lines);
    EXPECT_EQ(lines.size(), 6u) << "one line per whole column";
    HistoryEntries wide;
    for (int i = 0; i < 3000; ++i)
        wide.append(float(i) / 3000, 3000);
    // The vector still holds the six lines from before, so the exact size below also shows that
    // columnLines replaces its contents. With 2048 entries in 3000 columns, the first 952 columns
    // stay empty.
    WaveformMeterTraceLayer::columnLines(wide, wide, {3000, 100}, {}, lines);
    ASSERT_EQ(lines.size(), HistoryEntries::capacity) << "a lane wider than the history";
    EXPECT_DOUBLE_EQ(lines.back().x1(), 2999.5) << "the newest entry stays at the right edge";
}

namespace {

// Adds a second meter, windowMeter, that has a window and a view controller. The inherited meter
// is made too, but the window tests work on windowMeter.
class WaveformWindowTest : public WaveformTest
{
protected:
    void SetUp() override
    {
        WaveformTest::SetUp();
        // The companions must be installed before the meter is made by its class name, because the
        // meter is asked for its window and controller right after.
        MeterWindowCompanions::install();
        windowMeter = Meter::meterWithClassName(QStringLiteral("WaveformMeter"));
        ASSERT_TRUE(windowMeter);
        auto *companions = dynamic_cast<MeterWindowCompanions *>(windowMeter->companions());
        ASSERT_TRUE(companions);
        EXPECT_EQ(companions->windowController()->defaultSize(), QSize(480, 240));
        companions->window()->show();
        view = dynamic_cast<WaveformMeterViewController *>(companions->viewController());
        ASSERT_TRUE(view);
        // The width is set by the layout of the shown window, which needs the event loop to run.
        // Waiting here keeps that first layout from overwriting the widths the tests set up.
        ASSERT_TRUE(spinMainLoopUntil([&] { return waveform().width() > 0; }));
    }
    // Lets go of the meter first, then removes the factory so later tests get no windows. The last
    // call runs pending deferred deletions now, as no event loop follows that would carry them
    // out.
    void TearDown() override
    {
        windowMeter.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The cast to a reference throws std::bad_cast if the meter is of another class, so it cannot
    // yield a null to work on.
    WaveformMeter &waveform() const { return dynamic_cast<WaveformMeter &>(*windowMeter); }

    // Two traces over a view of 480 x 240 points.
    void layOutTwoLanes(const char *ruler)
    {
        // Tops the traces up to two, so a second call in the same test adds none. The layout then
        // runs on a layer of fixed size, which keeps the expected numbers independent of the real
        // window.
        while (windowMeter->countOfTraces() < 2)
            windowMeter->insertObject(MeterTrace::trace<WaveformMeterTrace>(), windowMeter->countOfTraces());
        waveform().setRulerSize(QString::fromLatin1(ruler));
        area.setBounds({0, 0, 480, 240});
        view->layoutSublayersOfLayer(&area);
    }

    std::shared_ptr<Meter> windowMeter;
    WaveformMeterViewController *view = nullptr;
    ZEPLayer area;
};

} // namespace

// Separate lanes put the first trace on top; the grid's zero lines lie at
// the lanes' centres, or their bottoms when rectified; the meter's width
// is the drawn width.
TEST_F(WaveformWindowTest, LanesRulerAndGrid)
{
    layOutTwoLanes("small");
    // The ruler takes 13 of the 240 points and leaves 227, or 113.5 for each of the two lanes. As
    // y grows upwards, the ruler at 227 and the first lane at 113.5 are the upper ones.
    EXPECT_EQ(view->meterLayer()->frame(), QRectF(0, 0, 480, 227)) << "a 13-point ruler band on top";
    EXPECT_EQ(view->rulerLayer()->frame(), QRectF(0, 227, 480, 13));
    ASSERT_EQ(view->traceLayers().size(), 2u);
    EXPECT_EQ(view->traceLayers()[0]->frame(), QRectF(0, 113.5, 480, 113.5)) << "the first trace is the top lane";
    EXPECT_EQ(view->traceLayers()[1]->frame(), QRectF(0, 0, 480, 113.5));
    EXPECT_DOUBLE_EQ(waveform().width(), 480);
    // Positions are fractions of the meter's height from the bottom. Two lanes have centres at
    // 0.75 and 0.25 and bottoms at 0.5 and 0.
    EXPECT_EQ(view->gridPositions(), (std::vector<double>{0.75, 0.25}));
    waveform().setRectified(true);
    EXPECT_EQ(view->gridPositions(), (std::vector<double>{0.5, 0}));
    waveform().setDisplaySeparate(false);
    EXPECT_TRUE(view->gridPositions().empty()) << "one rectified lane has its zero at the edge";
    layOutTwoLanes("none");
    EXPECT_EQ(view->traceLayers()[1]->frame(), QRectF(0, 0, 480, 240)) << "overlaid";
    EXPECT_TRUE(view->rulerLayer()->isHidden());
    EXPECT_NEAR(view->pointsPerSecond(), 44100.0 / 512, 1e-9) << "about 86.13 columns a second";
}

// Each row: the scale and where the pointer is in one lane; the level read.
TEST_F(WaveformWindowTest, CrosshairsReadAgeAndLevel)
{
    layOutTwoLanes("none");
    // With one trace left, its lane spans the full height, so a fraction of the height is also a
    // position within the lane.
    windowMeter->removeObjectFromTracesAtIndex(1);
    view->layoutSublayersOfLayer(&area);
    const double height = view->crosshairsLayer()->bounds().height();
    const struct
    {
        bool rectified, logarithmic;
        double zoom;
        // A fraction of the height, with 1 at the top. In the last row, zoom 1 magnifies 32 times,
        // so the top edge stands for 1/32, which is -30.103 dB. In the second row, the linear
        // centre line is amplitude 0, hence minus infinity.
        double y;
        float decibels;
    } rows[] = {
        {false, false, 0, 1, 0},        {false, false, 0, 0.5, -std::numeric_limits<float>::infinity()},
        {true, true, 0, 1, 0},          {true, true, 0, 0, -60},
        {false, false, 1, 1, -30.103f},
    };
    for (const auto &row : rows) {
        waveform().setRectified(row.rectified);
        waveform().setLogarithmic(row.logarithmic);
        waveform().setZoom(row.zoom);
        const float read = view->decibelsForPosition(row.y * height);
        // Infinity needs the exact comparison: the difference of two equal infinities is not a
        // number, and EXPECT_NEAR would fail on it.
        if (std::isinf(row.decibels))
            EXPECT_EQ(read, row.decibels) << row.y;
        else
            EXPECT_NEAR(read, row.decibels, 1e-3) << row.y;
    }
    // The right edge holds the newest entry, so its age is 0.
    EXPECT_EQ(view->stringForXPosition(view->crosshairsLayer()->bounds().width()), "0.00");
    EXPECT_EQ(view->stringForYUnits(), "dB");
    waveform().setLogarithmic(false);
    waveform().setRectified(false);
    // The last row left the zoom at 1, where the top edge would read about -30.10 instead of
    // +0.00.
    waveform().setZoom(0);
    EXPECT_EQ(view->stringForYPosition(height), "+0.00");
}

namespace {

// A waveform of one trace on channel 0 in its real window.
class WaveformRedrawTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        ASSERT_TRUE(meter);
        trace->setBundle(mono);
        meter->insertObject(trace, 0);
        ASSERT_TRUE(meter->initializeForSampleRate(48000, 512));
        ASSERT_TRUE(window.show());
        // A meter with no width has no columns to draw, so the paint checks wait until the window
        // has been laid out.
        ASSERT_TRUE(spinMainLoopUntil([&] { return meter->width() > 0; }));
    }

    // Blocks of a tone that swells and fades.
    void feed(int blocks) { windowredraw::feedSwellingTone(*meter, blocks, block_); }

    std::shared_ptr<WaveformMeterTrace> trace = MeterTrace::trace<WaveformMeterTrace>();
    // Must stay declared before the meter pointer, which is taken from it: members are initialized
    // in the order of their declaration.
    windowredraw::ShownMeterWindow<WaveformMeter> window{QStringLiteral("WaveformMeter")};
    WaveformMeter *meter = window.meter();

private:
    quint64 block_ = 0;
};

} // namespace

// A paused waveform paints no frame however often the display asks; new
// audio and every setting that changes its lines paint one.
TEST_F(WaveformRedrawTest, APausedWaveformPaintsNothingAndEveryChangePaints)
{
    using windowredraw::updatePaints;
    feed(40);
    // This first update uses up the pending change from the 40 blocks. The five updates that
    // follow start from a display that is up to date and must paint nothing.
    EXPECT_TRUE(updatePaints(*meter)) << "new entries";
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(updatePaints(*meter)) << "nothing new, frame " << frame;
    // The changes run in list order and are not undone, so each must alter the picture the ones
    // before it left. Adding 1 to the current zoom always gives a new value. Hiding comes last,
    // since a hidden trace has no lines left for a later setting to change.
    windowredraw::expectEachChangePaintsOnce(*meter,
                                             {
                                                 {"new audio", [&] { feed(3); }},
                                                 {"the colour", [&] { trace->setColor(QColor(250, 10, 10)); }},
                                                 {"rectifying", [&] { meter->setRectified(true); }},
                                                 {"the logarithmic scale", [&] { meter->setLogarithmic(true); }},
                                                 {"the zoom", [&] { meter->setZoom(meter->zoom() + 1); }},
                                                 {"hiding the trace", [&] { trace->setHidden(true); }},
                                             });
}
