#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/layers/history/HistoryRulerLayer.h"
#include "meters/layers/history/HistoryTraceLayer.h"
#include "meters/layers/history/IndicatorLayer.h"
#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/layers/labels/LabelsLayer.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/Bundle.h"
#include "meters/timedomain/correlation/CorrelationMeter.h"
#include "meters/timedomain/correlation/CorrelationMeterTrace.h"
#include "meters/timedomain/correlation/CorrelationMeterViewController.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowController.h"
#include "ui/layers/ZEPLayerGeometry.h"

#include "support/AllocationCounter.h"
#include "support/EventLoopWait.h"
#include "support/FuzzInputs.h"
#include "support/MonoBundleFixture.h"
#include "support/SoxTestSupport.h"
#include "support/TestTool.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

// The correlation history: the phase correlation coefficient of each pair
// of blocks, smoothed, in the shared scrolling history; its display,
// horizontal and turned.

namespace {

constexpr double correlationRate = 48000;

// A correlation meter whose one trace reads X from channel 0 and Y from
// channel 1, showing 300 values.
class CorrelationTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        right->addChannelIndex(1);
        right->setAvailable(true);
        meter = Meter::make<CorrelationMeter>();
        ASSERT_TRUE(meter);
        trace = MeterTrace::trace<CorrelationMeterTrace>();
        trace->setChannelXBundle(mono);
        trace->setChannelYBundle(right);
        meter->insertObject(trace, 0);
        meter->setHistoryLength(300);
        ASSERT_TRUE(meter->initializeForSampleRate(correlationRate, 512));
    }

    // Feeds interleaved stereo frames in renders of `frames`.
    void feedInterleaved(const std::vector<float> &stereo, quint64 frames = 512)
    {
        auto block = ZEPAudioBufferList::create(2, frames);
        const std::size_t total = stereo.size() / 2;
        for (std::size_t first = 0; first + frames <= total; first += frames) {
            for (quint64 i = 0; i < frames; ++i) {
                block->channel(0)[i] = stereo[2 * (first + i)];
                block->channel(1)[i] = stereo[2 * (first + i) + 1];
            }
            meter->analyze(*block);
        }
    }

    // `blocks` renders of 512 frames of x(n) and y(n), n counted on.
    template <class X, class Y>
    void feed(quint64 blocks, X x, Y y)
    {
        std::vector<float> stereo;
        for (quint64 n = frame_; n < frame_ + blocks * 512; ++n) {
            stereo.push_back(x(n));
            stereo.push_back(y(n));
        }
        frame_ += blocks * 512;
        feedInterleaved(stereo);
    }

    float newest() const { return trace->history().newestEntry(); }

    std::shared_ptr<Bundle> right = Bundle::bundle();
    std::shared_ptr<CorrelationMeter> meter;
    std::shared_ptr<CorrelationMeterTrace> trace;

private:
    quint64 frame_ = 0;
};

float correlationSine(double frequency, quint64 n, double phase = 0)
{
    return float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(n) / correlationRate + phase));
}

} // namespace

// Sines a phase apart read the cosine of the phase: the correlation
// coefficient, not the agreement of signs (which reads 0.667 at 30 degrees).
TEST_F(CorrelationTest, SinesAPhaseApartReadTheCosineOfThePhase)
{
    for (const double degrees : {0.0, 30.0, 45.0, 60.0, 90.0, 180.0}) {
        const double phase = degrees * std::numbers::pi / 180;
        trace->clearUnderTracesLock();
        // 750 Hz: whole periods in every 512-frame block.
        feed(
            100, [](quint64 n) { return correlationSine(750, n); },
            [phase](quint64 n) { return correlationSine(750, n, phase); });
        EXPECT_NEAR(newest(), std::cos(phase), 1e-4) << degrees << " degrees";
    }
}

// Inverted noise quantised to 16 bits reads -1 however quiet it is (zero
// samples count for nothing, not for agreement).
TEST_F(CorrelationTest, InvertedQuietQuantisedNoiseReadsMinusOne)
{
    std::mt19937 random(31);
    for (const double lsbs : {1.0, 2.0, 3.0, 4.0}) {
        std::normal_distribution<double> noise(0, lsbs);
        std::vector<float> samples(100 * 512);
        for (float &sample : samples)
            sample = float(std::round(noise(random)) / 32768);
        trace->clearUnderTracesLock();
        feed(
            100, [&](quint64 n) { return samples[n % samples.size()]; },
            [&](quint64 n) { return -samples[n % samples.size()]; });
        EXPECT_NEAR(newest(), -1.0f, 1e-6) << lsbs << " LSB RMS";
    }
}

// sox makes the pairs, numpy computes every smoothed value from the same
// samples; the history must hold the same values.
TEST_F(CorrelationTest, SoxPairsReadWhatNumpyComputes)
{
    const struct
    {
        QStringList synth;
        double settled;
        double tolerance;
        const char *why;
    } rows[] = {
        {{"whitenoise", "remix", "1", "1"}, 1, 1e-6, "in phase"},
        {{"whitenoise", "remix", "1", "1v-1"}, -1, 1e-6, "inverted"},
        {{"whitenoise", "pinknoise"}, 0, 0.2, "two unrelated noises"},
    };
    const QString numpy = QStringLiteral(R"(
import sys, numpy as np
d = np.frombuffer(sys.stdin.buffer.read(), dtype='<f4').astype(np.float64).reshape(-1, 2)
B = 512
k = 0.01 ** ((B / 48000.0) / 0.3)
v = np.float32(0)
out = []
for b in range(len(d) // B):
    x, y = d[b * B:(b + 1) * B, 0], d[b * B:(b + 1) * B, 1]
    c = np.float32(np.dot(x, y) / np.sqrt(np.dot(x, x) * np.dot(y, y)))
    v = np.float32(float(c) + float(np.float32(v - c)) * k)
    out.append(repr(float(v)))
print(' '.join(out))
)");
    for (const auto &row : rows) {
        const std::vector<float> stereo =
            soxtest::soxGenerated(QStringList{"-r", "48000", "-c", "2", "-t", "f32", "-", "synth", "2"} + row.synth);
        ASSERT_EQ(stereo.size(), 2u * 96000u) << row.why;
        trace->clearUnderTracesLock();
        feedInterleaved(stereo, 1000);
        const QByteArray bytes(reinterpret_cast<const char *>(stereo.data()), qsizetype(stereo.size() * sizeof(float)));
        const QStringList expected = QString::fromLatin1(TestTool::python(numpy, bytes)).simplified().split(' ');
        const HistoryEntries &history = trace->history();
        ASSERT_EQ(history.countOfAppends(), 187u) << row.why;
        ASSERT_EQ(expected.size(), 187) << row.why;
        // The newest 300 shown: the last 187 are the values, the rest zeros.
        for (quint64 i = 0; i < 187; ++i)
            EXPECT_NEAR(history.displayEntry(113 + i), expected[qsizetype(i)].toDouble(), 1e-5) << row.why << " " << i;
        EXPECT_NEAR(newest(), row.settled, row.tolerance) << row.why;
    }
}

// From 0 after a clear, identical signals rise as 1 - k^n, k the weight
// left after one block: 0.837 at 44.1 kHz and 512 frames (1 % in 0.3 s).
TEST_F(CorrelationTest, TheSmoothingRisesAsOneMinusKToTheN)
{
    const double k = CorrelationMeterTrace::smoothingFactor(512, 44100);
    EXPECT_NEAR(k, 0.837, 5e-4);
    EXPECT_NEAR(std::pow(k, 0.3 * 44100 / 512), 0.01, 1e-12) << "1 % after 0.3 s";
    EXPECT_NEAR(CorrelationMeterTrace::smoothingFactor(2048, 44100), 0.490, 5e-4);
    ASSERT_TRUE(meter->initializeForSampleRate(44100, 512));
    trace->clearUnderTracesLock();
    const auto noise = [](quint64 n) { return float(std::sin(double(n) * 0.37) * std::cos(double(n) * 0.011)); };
    feed(20, noise, noise);
    const HistoryEntries &history = trace->history();
    for (quint64 n = 1; n <= 20; ++n)
        EXPECT_NEAR(history.displayEntry(300 - 21 + n), 1 - std::pow(k, double(n)), 1e-6) << n << " blocks";
}

// Each row: what X and Y are; what the settled value reads.
TEST_F(CorrelationTest, SilenceAndDelayedSines)
{
    const auto silence = [](quint64) { return 0.0f; };
    const auto sine = [](quint64 n) { return correlationSine(1500, n); };
    trace->clearUnderTracesLock();
    feed(100, silence, silence);
    EXPECT_NEAR(newest(), 1.0f, 1e-6) << "silence on both sides agrees";
    trace->clearUnderTracesLock();
    feed(100, sine, silence);
    EXPECT_NEAR(newest(), 0.0f, 1e-6) << "silence on one side says nothing";

    // Half a period of 1500 Hz at 48 kHz is 16 frames.
    trace->setDelayChannelX(false);
    trace->setDelayTime(16.25 / correlationRate);
    trace->clearUnderTracesLock();
    feed(100, sine, sine);
    EXPECT_NEAR(newest(), -1.0f, 1e-3) << "Y delayed by half a period";
    trace->setDelayTime(32.25 / correlationRate);
    feed(100, sine, sine);
    EXPECT_NEAR(newest(), 1.0f, 1e-3) << "a whole period agrees again";
}

// A speed change restarts the history and the block length, not the
// smoothing: the first new value continues from the old one.
TEST_F(CorrelationTest, ASpeedChangeRestartsTheHistoryNotTheSmoothing)
{
    const auto sine = [](quint64 n) { return correlationSine(750, n); };
    const auto inverted = [](quint64 n) { return -correlationSine(750, n); };
    feed(100, sine, sine);
    ASSERT_NEAR(trace->previousValue(), 1.0f, 1e-6);
    meter->setSpeed(1);
    EXPECT_EQ(trace->blockLength(), 256u);
    EXPECT_EQ(trace->history().countOfAppends(), 0u);
    EXPECT_EQ(trace->history().displayEntry(299), 0.0f) << "the shown history is empty";
    feed(1, inverted, inverted); // agree: still +1
    feed(1, sine, inverted);
    const double k = CorrelationMeterTrace::smoothingFactor(256, correlationRate);
    EXPECT_EQ(trace->history().countOfAppends(), 4u) << "two blocks of 256 frames per render";
    EXPECT_NEAR(newest(), -1 + 2 * k * k, 1e-5) << "continued from +1";
}

// Stored speeds beyond the range are kept to it: an entry never stands for
// no frame (which never completes) or more frames than a block holds.
TEST_F(CorrelationTest, HostileSpeedsNeitherHangNorOverrun)
{
    const struct
    {
        double speed;
        double kept;
        quint64 frames;
    } rows[] = {{10, 9, 1}, {1e300, 9, 1}, {-20, -1, 2048}, {-1e300, -1, 2048}, {NAN, 0, 512}};
    for (const auto &row : rows) {
        ZEPErrorRef error;
        ASSERT_TRUE(
            meter->setProperties({{"class", "CorrelationMeter"}, {CorrelationMeter::Key::speed, row.speed}}, &error));
        EXPECT_EQ(meter->speed(), row.kept) << row.speed;
        EXPECT_EQ(trace->blockLength(), row.frames) << row.speed;
        Watchdog watchdog(std::chrono::seconds(20), "correlation at a hostile speed");
        feed(
            8, [](quint64 n) { return correlationSine(750, n); }, [](quint64 n) { return correlationSine(750, n); });
        EXPECT_EQ(trace->history().countOfAppends(), 8 * 512 / row.frames) << row.speed;
        meter->setSpeed(3);
    }
    meter->setHistoryLength(1e9);
    feed(
        1, [](quint64) { return 0.5f; }, [](quint64) { return 0.5f; });
    EXPECT_EQ(trace->history().displayCount(), HistoryEntries::capacity) << "a longer history shows 2048 values";
}

TEST_F(CorrelationTest, AnalysisAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer build";
    auto block = ZEPAudioBufferList::create(2, 512);
    meter->analyze(*block);
    AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
        meter->analyze(*block);
    EXPECT_EQ(counter.count(), 0u);
}

// Stored keys, and older documents' keys that win over them.
TEST_F(CorrelationTest, StoredKeysAndTheirOlderForms)
{
    meter->setVertical(true);
    meter->setSpeed(-0.5);
    meter->setRulerSize(QStringLiteral("medium"));
    trace->setLineWidth(3);
    trace->setColor(QColor::fromRgbF(1, 0.5f, 0, 1));
    auto copy = Meter::make<CorrelationMeter>();
    ASSERT_TRUE(copy->setProperties(meter->properties()));
    EXPECT_TRUE(copy->isVertical());
    EXPECT_EQ(copy->speed(), -0.5);
    EXPECT_EQ(copy->rulerSize(), "medium");
    EXPECT_FALSE(meter->properties().contains(CorrelationMeter::Key::historyLength));
    auto &copied = dynamic_cast<CorrelationMeterTrace &>(*copy->objectInTracesAtIndex(0));
    EXPECT_EQ(copied.lineWidth(), 3.0);
    EXPECT_EQ(copied.color(), trace->color());

    ASSERT_TRUE(copy->setProperties({{"class", "CorrelationMeter"},
                                     {"isVertical", true},
                                     {"Orientation", true},
                                     {"Speed", 1.0},
                                     {"showRulers", true},
                                     {"textSize", 12}}));
    EXPECT_FALSE(copy->isVertical()) << "an older horizontal orientation wins";
    EXPECT_EQ(copy->speed(), 1.0);
    EXPECT_EQ(copy->rulerSize(), "large");
    copied.setProperties({{"Thick", true}});
    EXPECT_EQ(copied.lineWidth(), 2.0);
    copied.setProperties({{"lineWidth", 1e9}});
    EXPECT_EQ(copied.lineWidth(), HistoryTrace::widestLine);
}

int TimeDomainHistorySettingsFuzzOneInput(const std::uint8_t *data, std::size_t size);

// Settings made by mutating the waveform's and the correlation history's
// factory presets and a hostile document, as the fuzz entry reads them.
TEST_F(CorrelationTest, FuzzedSettingsAreReadAndAnalysedSafely)
{
    QList<QByteArray> seeds;
    for (const char *name : {"WaveformMeter", "CorrelationMeter"}) {
        QFile preset(QStringLiteral(":/app/%1 Presets/default.plist").arg(QLatin1String(name)));
        ASSERT_TRUE(preset.open(QIODevice::ReadOnly)) << name;
        seeds.append(preset.readAll());
    }
    const QByteArray hostile = ZEPPropertyList::write(
        QVariantMap{
            {"Speed", -1e9},
            {"zoom", 1e300},
            {"traces",
             QVariantList{QVariantMap{
                 {"delayTime", 1e300}, {"lineWidth", -5}, {"Measurement", 9}, {"Gain", -1.0}, {"speed", 2.0}}}}},
        ZEPPropertyList::Format::XML);
    ASSERT_FALSE(hostile.isEmpty());
    seeds.append(hostile);
    Watchdog watchdog(std::chrono::seconds(120), "fuzzed settings");
    FuzzInputs::run(seeds, 300, 31, TimeDomainHistorySettingsFuzzOneInput);
}

// ---- the display

namespace {

class CorrelationWindowTest : public CorrelationTest
{
protected:
    void SetUp() override
    {
        CorrelationTest::SetUp();
        MeterWindowCompanions::install();
        windowMeter = Meter::meterWithClassName(QStringLiteral("CorrelationMeter"));
        ASSERT_TRUE(windowMeter);
        auto *companions = dynamic_cast<MeterWindowCompanions *>(windowMeter->companions());
        ASSERT_TRUE(companions);
        EXPECT_EQ(companions->windowController()->defaultSize(), QSize(480, 240));
        companions->window()->show();
        view = dynamic_cast<CorrelationMeterViewController *>(companions->viewController());
        ASSERT_TRUE(view);
        ASSERT_TRUE(spinMainLoopUntil([&] { return correlation().historyLength() > 0; }));
    }
    void TearDown() override
    {
        windowMeter.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CorrelationMeter &correlation() const { return dynamic_cast<CorrelationMeter &>(*windowMeter); }

    // Lays the display out over a view of 480 x 240 points.
    void layOut()
    {
        area.setBounds({0, 0, 480, 240});
        view->layoutSublayersOfLayer(&area);
    }

    std::shared_ptr<Meter> windowMeter;
    CorrelationMeterViewController *view = nullptr;
    ZEPLayer area;
};

} // namespace

// Each row: ruler size and orientation; where the trace area and rulers
// lie in the view and how many values the history shows.
TEST_F(CorrelationWindowTest, TheLayoutLeavesTheMarkerMarginAtTheNewestEnd)
{
    const struct
    {
        const char *ruler;
        bool vertical;
        QRectF meterArea, timeRuler, correlationRuler;
        double historyLength;
    } rows[] = {
        {"none", false, {0, 0, 460, 240}, {}, {}, 460},
        {"none", true, {0, 20, 480, 220}, {}, {}, 220},
        {"medium", false, {17, 0, 443, 223}, {17, 223, 463, 17}, {0, 0, 17, 240}, 443},
        {"medium", true, {0, 20, 463, 203}, {463, 0, 17, 223}, {0, 223, 463, 17}, 203},
    };
    for (const auto &row : rows) {
        correlation().setRulerSize(QString::fromLatin1(row.ruler));
        correlation().setVertical(row.vertical);
        layOut();
        const QString what = QStringLiteral("%1 %2").arg(row.ruler, row.vertical ? "vertical" : "horizontal");
        EXPECT_EQ(view->meterLayer()->frame(), row.meterArea) << what.toStdString();
        EXPECT_DOUBLE_EQ(correlation().historyLength(), row.historyLength) << what.toStdString();
        EXPECT_EQ(ZEPLayerGeometry::quarterTurns(view->meterLayer()->transform()), row.vertical ? 3 : 0);
        ASSERT_TRUE(view->labelsLayer());
        EXPECT_EQ(view->labelsLayer()->frame(), row.meterArea) << "the labels stay upright over the area";
        EXPECT_EQ(view->labelsLayer()->superlayer(), view->meterLayer()->superlayer());
        if (!row.timeRuler.isEmpty()) {
            EXPECT_EQ(view->timeRulerLayer()->frame(), row.timeRuler) << what.toStdString();
            EXPECT_EQ(view->levelRulerLayer()->frame(), row.correlationRuler) << what.toStdString();
        }
    }
}

// Turned, the history runs down the view: the oldest value at the top,
// the newest at the bottom, -1 on the left and +1 on the right.
TEST_F(CorrelationWindowTest, TheVerticalHistoryRunsDownwardsFromMinusOneToPlusOne)
{
    correlation().setVertical(true);
    layOut();
    const ZEPLayer &meterArea = *view->meterLayer();
    const double length = meterArea.bounds().width();
    const auto inView = [&](double along, double across) {
        return meterArea.convertPointToLayer({along, across}, meterArea.superlayer());
    };
    EXPECT_GT(inView(0, 0).y(), inView(length, 0).y()) << "the newest end is lower";
    EXPECT_NEAR(inView(length, 0).y(), 20, 1e-9) << "above the marker margin";
    EXPECT_LT(inView(0, 0).x(), inView(0, meterArea.bounds().height()).x()) << "-1 left of +1";
}

// Crosshairs read the value's age in seconds and the correlation.
TEST_F(CorrelationWindowTest, CrosshairsReadAgeAndCorrelation)
{
    correlation().setRulerSize(QStringLiteral("none"));
    ASSERT_TRUE(correlation().initializeForSampleRate(44100, 512));
    layOut();
    const QRectF crosshairs = view->crosshairsLayer()->bounds();
    EXPECT_EQ(view->stringForYPosition(crosshairs.height() / 2), "+0.0");
    EXPECT_EQ(view->stringForYPosition(crosshairs.height()), "+1.0");
    EXPECT_EQ(view->stringForYPosition(0), "-1.0");
    EXPECT_EQ(view->stringForXPosition(crosshairs.width()), "0.00");
    EXPECT_NEAR(view->timeForPosition(crosshairs.width() - 86.1328125), 1.0, 1e-9) << "44100 / 512 values a second";
    EXPECT_EQ(view->stringForDeltaY1Position(0, crosshairs.height() / 2), "Δ 1.0");
    EXPECT_EQ(view->stringForYUnits(), "");
}

// The marker stands at the newest value in the trace's colour; the line
// takes that colour too.
TEST_F(CorrelationWindowTest, TheMarkerFollowsTheNewestValueInTheTracesColour)
{
    auto shown = MeterTrace::trace<CorrelationMeterTrace>();
    shown->setChannelXBundle(mono);
    shown->setChannelYBundle(right);
    shown->setColor(Qt::magenta);
    windowMeter->insertObject(shown, 0);
    ASSERT_TRUE(windowMeter->initializeForSampleRate(correlationRate, 512));
    auto block = ZEPAudioBufferList::create(2, 512);
    for (quint64 i = 0; i < 512; ++i) {
        block->channel(0)[i] = correlationSine(750, i);
        block->channel(1)[i] = -correlationSine(750, i);
    }
    for (int i = 0; i < 100; ++i)
        windowMeter->analyze(*block);
    view->updateWithDuration(1.0 / 60);
    ASSERT_EQ(view->traceLayers().size(), 1u);
    const auto &marker = view->traceLayers().front()->indicator();
    const double inset = shown->lineWidth() / 2 + 1;
    EXPECT_NEAR(marker->position().y(), inset, 1e-3) << "-1 at the bottom, inside the border";
    EXPECT_EQ(marker->fillColor(), QColor(Qt::magenta));
}

// Identical channels read +1, opposite ones -1: such a line lies whole
// inside the trace area, half its width and the one-point border in from
// the edge, where it shows; values between keep their places.
TEST_F(CorrelationWindowTest, ALineAtEitherEndStaysInsideTheTraceArea)
{
    auto drawn = MeterTrace::trace<CorrelationMeterTrace>();
    windowMeter->insertObject(drawn, 0);
    for (const double width : {1.0, 4.0}) {
        drawn->setLineWidth(width);
        for (const char *ruler : {"none", "medium"}) {
            correlation().setRulerSize(QString::fromLatin1(ruler));
            layOut();
            const double height = view->meterLayer()->bounds().height();
            const std::string where = std::string(ruler) + ", line " + std::to_string(width);
            EXPECT_DOUBLE_EQ(view->positionForEntry(1) * height, height - width / 2 - 1) << where;
            EXPECT_DOUBLE_EQ(view->positionForEntry(-1) * height, width / 2 + 1) << where;
            EXPECT_DOUBLE_EQ(view->positionForEntry(0), 0.5) << where;
            EXPECT_DOUBLE_EQ(view->positionForEntry(0.5f), 0.75) << where;
        }
    }
}
