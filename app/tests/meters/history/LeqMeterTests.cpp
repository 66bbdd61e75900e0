/*
 * Feeds known samples to a Leq meter and compares its result with values worked out by hand or
 * measured by sox. The fixture holds one meter with one mono trace at 48 kHz; samples go in
 * through analyze() in renders of up to 512 frames, and the trace then gives the mean energy of
 * its finished blocks as a power ratio to the calibration level. A block lasts one second unless a
 * test changes it, so one second of samples gives one new value. Tests that need a fresh mean
 * clear the trace before they feed it.
 */
#include "audio/ZEPAudioBufferList.h"
#include "meters/history/LeqMeter.h"
#include "meters/history/LeqMeterTrace.h"
#include "meters/history/LeqMeterViewController.h"
#include "meters/layers/history/HistoryTraceLayer.h"
#include "meters/layers/history/IndicatorLayer.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/Gradient.h"
#include "meters/window/MeterPopoverController.h"

#include "support/ControlPresses.h"
#include "support/HistoryWindow.h"
#include "support/MonoBundleFixture.h"
#include "support/SoxTestSupport.h"

#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <numbers>

// The Leq meter: block energies relative to the calibration level, their
// running mean, the history it feeds, its axis, stored keys and popover.

namespace {

// One second at this rate is 48000 frames, the length of a block at the default analysis length,
// so a one-second signal ends exactly one block.
constexpr double leqRate = 48000;

// The meter is already initialised when a test starts, so a test can feed at once. The trace
// listens to the mono bundle until a test gives it another one.
class LeqTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        meter = Meter::make<LeqMeter>();
        ASSERT_TRUE(meter);
        trace = MeterTrace::trace<LeqMeterTrace>();
        trace->setBundle(mono);
        meter->insertObject(trace, 0);
        meter->setWidth(300);
        ASSERT_TRUE(meter->initializeForSampleRate(leqRate, 512));
    }

    // Feeds the channels' samples (one vector a channel) in renders of 512.
    void feed(const std::vector<std::vector<float>> &channels)
    {
        // One buffer serves the whole call and is filled anew for each render.
        auto block = ZEPAudioBufferList::create(channels.size(), 512);
        // The first channel sets the length for all of them, so there must be at least one channel
        // and the others must be at least as long.
        const std::size_t length = channels.front().size();
        for (std::size_t start = 0; start < length; start += 512) {
            // The last render may be short: 48000 samples make 93 renders of 512 frames and one of
            // 384.
            const auto frames = quint64(std::min<std::size_t>(512, length - start));
            // The render must carry its true length, or the end of a short one would be measured
            // with samples of the render before. A failed assertion leaves only feed(), not the
            // test that called it.
            ASSERT_TRUE(block->setFrames(frames));
            for (std::size_t c = 0; c < channels.size(); ++c)
                std::copy_n(channels[c].begin() + std::ptrdiff_t(start), frames, block->channel(c));
            meter->analyze(*block);
        }
    }
    // A 1 kHz tone with the given RMS; its peak is RMS times the square root of 2. A cycle takes
    // 48 samples at 48 kHz, so a block of 48000 frames holds 1000 whole cycles and its mean square
    // is the RMS squared, with no remainder from a cut cycle.
    static std::vector<float> sine(double rms, double seconds)
    {
        std::vector<float> samples(std::size_t(seconds * leqRate));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(rms * std::numbers::sqrt2 * std::sin(2 * std::numbers::pi * 1000 * double(i) / leqRate));
        return samples;
    }

    std::shared_ptr<LeqMeter> meter;
    std::shared_ptr<LeqMeterTrace> trace;
};

} // namespace

// The Leq of noise equals the RMS level sox measures for the same
// samples, relative to the calibration level.
TEST_F(LeqTest, TheEnergyOfNoiseMatchesSoxStatsRMS)
{
    const QString file = folder.filePath(QStringLiteral("pink.wav"));
    soxtest::soxGenerated({QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("1"),
                           QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-e"), QStringLiteral("float"),
                           file, QStringLiteral("synth"), QStringLiteral("4"), QStringLiteral("pinknoise"),
                           QStringLiteral("vol"), QStringLiteral("0.3")});
    // The expected level comes from sox, in dB relative to full scale, and not from a second copy
    // of the meter's own arithmetic.
    const double rms = soxtest::soxStat(file, QStringLiteral("RMS lev dB"));
    ASSERT_TRUE(std::isfinite(rms)) << "sox made no noise";
    const std::vector<float> samples = soxtest::soxSamples(file);
    // Four seconds are four whole blocks, so the running mean covers every sample that sox
    // measured. A longer or shorter file would leave a part block out of the Leq.
    ASSERT_EQ(samples.size(), std::size_t(4 * leqRate));
    for (const float calibration : {-20.0f, -10.0f}) {
        meter->setCalibration(calibration);
        // Without the clear, the second pass would be averaged with the blocks of the first, which
        // were measured against another calibration.
        trace->clearUnderTracesLock();
        feed({samples});
        // The value is a power ratio, so 10 log10 turns it into dB, and the calibration comes off
        // the sox level. Noise at -15 dB would read 5 dB against a calibration of -20, a ratio of
        // about 3.16.
        EXPECT_NEAR(10 * std::log10(trace->currentValue()), rms - double(calibration), 0.006) << calibration;
    }
}

// Each row: what the channels carry and the Leq after every block.
TEST_F(LeqTest, BlockEnergiesAndTheirRunningMean)
{
    auto stereo = Bundle::bundle();
    stereo->addChannelIndex(0);
    stereo->addChannelIndex(1);
    stereo->setAvailable(true);
    const std::vector<float> silence(std::size_t(leqRate), 0.0f);
    // The calibration is -20 dB, a power of 0.01. A full-scale sine has a mean square of 0.5, and
    // 0.5 / 0.01 is 50. With one of two channels silent, the channels' mean is (0.01 + 0) / 2 =
    // 0.005, which gives 0.5. The last row follows a block of 1 with a block of 0, so the mean
    // over both is 0.5.
    const struct
    {
        const char *what;
        std::shared_ptr<Bundle> bundle;
        std::vector<std::vector<float>> channels;
        double leq;
    } rows[] = {
        {"full-scale sine at -20 dB calibration", mono, {sine(1 / std::numbers::sqrt2, 1)}, 50},
        {"one of two channels silent", stereo, {sine(0.1, 1), silence}, 0.5},
        {"RMS 0.1 reads the calibration level", mono, {sine(0.1, 1)}, 1},
        {"then a silent block halves the mean", mono, {silence}, 0.5},
    };
    for (const auto &row : rows) {
        // The last two rows share a bundle, so nothing but the new samples touches the trace
        // between them.
        if (trace->bundle() != row.bundle)
            trace->setBundle(row.bundle);
        // The row's text decides this: one that begins with "then" goes on with the mean of the
        // row before it. Searching backwards from position 0 can only match at the very start, so
        // the word elsewhere in a text has no effect.
        if (std::string_view(row.what).rfind("then", 0) != 0)
            trace->clearUnderTracesLock();
        feed(row.channels);
        // The tolerance is a thousandth of the expected value, so it fits 50 as well as 0.5.
        EXPECT_NEAR(trace->currentValue(), row.leq, row.leq * 1e-3) << row.what;
    }
    EXPECT_EQ(trace->blockFrames(), quint64(leqRate));
}

// The gain scales every channel of the bundle, the second as the first:
// each row gives the Leq of a stereo bundle whose one channel carries
// RMS 0.1 (the calibration level) and the other silence.
TEST_F(LeqTest, TheGainScalesEveryChannel)
{
    auto stereo = Bundle::bundle();
    stereo->addChannelIndex(0);
    stereo->addChannelIndex(1);
    stereo->setAvailable(true);
    trace->setBundle(stereo);
    const std::vector<float> silence(std::size_t(leqRate), 0.0f);
    // About 6.02 dB. Twice the amplitude is four times the energy, so 0.5 becomes 2, and half the
    // amplitude gives 0.5 / 4 = 0.125.
    const double twice = 20 * std::log10(2.0);
    // In three rows the tone is in the second channel. A gain applied to the first channel alone
    // would leave those at 0.5, whatever the gain.
    const struct
    {
        const char *what;
        double gain;
        std::vector<std::vector<float>> channels;
        double leq;
    } rows[] = {
        {"no gain", 0, {silence, sine(0.1, 1)}, 0.5},
        {"twice the amplitude in the second channel", twice, {silence, sine(0.1, 1)}, 2},
        {"half the amplitude in the second channel", -twice, {silence, sine(0.1, 1)}, 0.125},
        {"twice the amplitude in the first channel", twice, {sine(0.1, 1), silence}, 2},
    };
    for (const auto &row : rows) {
        trace->setGain(row.gain);
        // Each row feeds exactly one block, so after a clear the value comes from this row's gain
        // only.
        trace->clearUnderTracesLock();
        feed(row.channels);
        EXPECT_NEAR(trace->currentValue(), row.leq, row.leq * 1e-3) << row.what;
    }
}

// Entries: none for the first 512 frames, then one a render; the value
// repeats between block ends; speed blanks the history and keeps the Leq,
// clear restarts the mean and keeps the value until the next block.
TEST_F(LeqTest, EntriesRepeatTheLeqAndResetsKeepWhatTheyShould)
{
    // One entry stands for 512 frames at speed 0, and this render brings the count to exactly 512.
    feed({std::vector<float>(512, 0.1f)});
    EXPECT_EQ(trace->history().countOfAppends(), 0u) << "a counter at T has not passed it";
    feed({std::vector<float>(512 * 9, 0.1f)});
    EXPECT_EQ(trace->history().countOfAppends(), 9u);
    // Brings the total to 53120 frames, past the end of the first block at 48000. A constant 0.1
    // has a mean square of 0.01, the calibration power, so the Leq is 1.
    feed({std::vector<float>(std::size_t(leqRate), 0.1f)});
    const float leq = trace->currentValue();
    EXPECT_NEAR(leq, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(trace->value().toFloat(), leq);

    meter->setSpeed(-1);
    EXPECT_EQ(trace->history().countOfAppends(), 0u);
    EXPECT_FLOAT_EQ(trace->currentValue(), leq) << "speed keeps the Leq";
    // One step below 0 makes an entry eight times as long, 512 * 8 = 4096; two steps give 32768,
    // as the axis test below expects.
    EXPECT_EQ(meter->framesPerEntry(), 4096u);
    meter->setAnalysisLength(0.5);
    // Half a second at 48 kHz. The rest of the test counts on this shorter block.
    EXPECT_EQ(trace->blockFrames(), 24000u);

    trace->clearUnderTracesLock();
    // Half a block of silence. Nothing has finished since the clear, so the old value must still
    // be there.
    feed({std::vector<float>(12000, 0.0f)});
    EXPECT_FLOAT_EQ(trace->currentValue(), leq) << "the value stays until a block ends";
    // Completes the block of 24000 frames. It is the only one in the new mean, so the value is
    // exactly 0; a mean that still held the louder block would stay above it.
    feed({std::vector<float>(12000, 0.0f)});
    EXPECT_FLOAT_EQ(trace->currentValue(), 0) << "a new mean after the clear";
}

// The axis: power ratios on the level law of their amplitude.
TEST_F(LeqTest, TheAxisPlacesPowerRatiosByTheirLevel)
{
    // The view works without a window here, because these figures depend only on the meter's rate
    // and speed.
    LeqMeterViewController view;
    view.setMeter(meter.get());
    // An entry v has the amplitude sqrt v. So 0.01 is amplitude 0.1 or -20 dB, at half the height,
    // and 10 is +10 dB, a quarter above the top because 40 dB span the full height in the upper
    // part. Positions are not cut off at 1.
    const struct
    {
        float value;
        double position;
    } rows[] = {{1.0f, 1.0}, {0.01f, 0.5}, {0.0001f, std::sqrt(10.0) / 20}, {0.0f, 0.0}, {10.0f, 1.25}};
    for (const auto &row : rows)
        EXPECT_NEAR(view.positionForEntry(row.value), row.position, 1e-5) << row.value;
    // One entry is one point wide, so this is the rate over the frames in an entry: 48000 / 512.
    EXPECT_DOUBLE_EQ(view.pointsPerSecond(), 93.75);
    meter->setSpeed(-2);
    EXPECT_NEAR(view.pointsPerSecond(), leqRate / 32768, 1e-9);
    meter->setSpeed(2);
    EXPECT_DOUBLE_EQ(view.pointsPerSecond(), 375);
    // The view was given a plain pointer, so it lets go of the meter before it goes away itself.
    view.setMeter(nullptr);
}

// In its window the marker at the newest Leq takes the gradient's colour
// at the level its line is coloured with, the amplitude sqrt v of the
// power ratio v, not at v itself.
TEST_F(LeqTest, TheMarkerTakesTheLinesGradientLevel)
{
    // This window brings its own meter, so the fixture's meter and trace play no part in this
    // test.
    HistoryWindow<LeqMeter> window(QStringLiteral("LeqMeter"));
    ASSERT_TRUE(window.meter());
    auto shown = MeterTrace::trace<LeqMeterTrace>();
    shown->setBundle(mono);
    const std::shared_ptr<Gradient> gradient = lists.gradientForIdentifier(QStringLiteral("excitement"));
    ASSERT_TRUE(gradient);
    shown->setGradient(gradient);
    window.meter()->insertObject(shown, 0);
    ASSERT_TRUE(window.show());
    ASSERT_TRUE(window.meter()->initializeForSampleRate(leqRate, 512));
    auto block = ZEPAudioBufferList::create(1, 512);
    // RMS 0.01 is a power of 0.0001, which is 0.01 of the calibration power, so the line's level
    // is 0.1. The tone lasts longer than a second because the entries stay at 0 until the first
    // block has ended.
    const std::vector<float> tone = sine(0.01, 1.5);
    // Only whole renders are fed: 140 of them, 71680 of the 72000 samples, still well past the
    // first block.
    for (std::size_t start = 0; start + 512 <= tone.size(); start += 512) {
        std::copy_n(tone.begin() + std::ptrdiff_t(start), 512, block->channel(0));
        window.meter()->analyze(*block);
    }
    const float newest = shown->history().newestEntry();
    // At 0 the value and its square root are the same, and the test could not tell them apart.
    ASSERT_GT(newest, 0.0f);
    auto &view = *window.viewController<LeqMeterViewController>();
    // The marker gets its colour in this update, not while the samples are analysed.
    view.updateWithDuration(1.0 / 60);
    const QColor atAmplitude = gradient->colorForLevel(std::sqrt(newest));
    // If the gradient had one colour at both levels, the last check would pass with the wrong
    // level too.
    ASSERT_NE(atAmplitude, gradient->colorForLevel(newest)) << "the two levels tell apart";
    EXPECT_EQ(view.traceLayers().front()->indicator()->fillColor(), atAmplitude);
}

// Stored keys, older forms and hostile values, each analysed under a
// watchdog: nothing hangs and blocks stay at least a frame long.
TEST_F(LeqTest, StoredKeysAndHostileDocuments)
{
    // Keys that a row leaves out show their defaults: calibration -20, one second, speed 0. The
    // older "windowLength" is in milliseconds, so 250 becomes 0.25 s. Numbers out of range go to
    // the nearest limit, and a text that is no number leaves the default.
    const struct
    {
        QVariantMap stored;
        float calibration;
        double analysisLength, speed;
    } rows[] = {
        {{{"calibration", -10.0}, {"analysisLength", 2.0}, {"speed", -3.0}}, -10, 2, -3},
        {{{"windowLength", 250.0}, {"Speed", 1.0}}, -20, 0.25, 1},
        {{{"analysisLength", 0.0}}, -20, LeqMeter::shortestAnalysis, 0},
        {{{"analysisLength", -5.0}, {"speed", -1e300}}, -20, LeqMeter::shortestAnalysis, -3},
        {{{"analysisLength", 1e12}, {"speed", 1e300}}, -20, LeqMeter::longestAnalysis, 9},
        {{{"calibration", 1e300}, {"analysisLength", "long"}}, LeqMeter::calibrationBound, 1, 0},
        {{{"calibration", -1e9}}, -LeqMeter::calibrationBound, 1, 0},
    };
    for (const auto &row : rows) {
        auto stored = Meter::make<LeqMeter>();
        QVariantMap properties = row.stored;
        properties.insert(QStringLiteral("class"), QStringLiteral("LeqMeter"));
        ASSERT_TRUE(stored->setProperties(properties));
        const std::string what = QVariant(row.stored).toString().toStdString();
        EXPECT_FLOAT_EQ(stored->calibration(), row.calibration) << what;
        EXPECT_DOUBLE_EQ(stored->analysisLength(), row.analysisLength) << what;
        EXPECT_DOUBLE_EQ(stored->speed(), row.speed) << what;

        auto storedTrace = MeterTrace::trace<LeqMeterTrace>();
        storedTrace->setBundle(mono);
        storedTrace->setProperties({{"Gain", 0.0}, {"lineWidth", 1e300}});
        stored->insertObject(storedTrace, 0);
        // Far wider than the number of entries the history can keep, so the ring's capacity has to
        // be the limit and not the width.
        stored->setWidth(1e9);
        ASSERT_TRUE(stored->initializeForSampleRate(leqRate, 512));
        EXPECT_GE(storedTrace->blockFrames(), 1u);
        auto block = ZEPAudioBufferList::create(1, 512);
        // The analysis has a thread of its own, so this one can stop waiting after a set time. The
        // history is read only after the wait has succeeded, when the other thread no longer
        // writes to it.
        auto analysed = std::async(std::launch::async, [&] {
            for (int i = 0; i < 8; ++i)
                stored->analyze(*block);
        });
        ASSERT_EQ(analysed.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "hangs on " << what;
        EXPECT_LE(storedTrace->history().displayCount(), HistoryEntries::capacity);
    }
    // The Leq trace does not write these keys among its own properties.
    const QVariantMap written = trace->properties();
    for (const char *absent : {"combine", "measurement", "ballistic"})
        EXPECT_FALSE(written.contains(QLatin1String(absent))) << absent;
}

// A bundle that names channels the render does not have, or grows after
// the working buffer was made, measures what there is.
TEST_F(LeqTest, ChannelsBeyondTheRenderOrTheBufferAreSilent)
{
    // The bundle asks for channels 0 and 5 while the render has channel 0 alone. The absent one
    // counts as a silent channel and is not left out of the mean: (0.01 + 0) / 2 over 0.01 is 0.5,
    // not 1.
    auto wide = Bundle::bundle();
    wide->addChannelIndex(0);
    wide->addChannelIndex(5);
    wide->setAvailable(true);
    trace->setBundle(wide);
    feed({sine(0.1, 1)});
    EXPECT_NEAR(trace->currentValue(), 0.5, 1e-3) << "channel 5 of a one-channel render is silent";
    // The bundle grows while the trace is already using it, without another setBundle(). Only a
    // finite result is asked for, not a certain level.
    wide->addChannelIndex(7);
    trace->clearUnderTracesLock();
    feed({sine(0.1, 1)});
    EXPECT_TRUE(std::isfinite(trace->currentValue()));
}

// The popover's own fields: calibration in dB, analysis length in ms,
// the speed slider over the Leq range.
TEST_F(LeqTest, ThePopoverEditsCalibrationAndAnalysisLength)
{
    MeterCompanions::setFactory(nullptr);
    auto controller = MeterPopoverController::popoverControllerForMeterClass(QStringLiteral("LeqMeter"));
    ASSERT_TRUE(controller);
    controller->setMeter(meter.get());
    controller->loadView();
    // The test owns the widget tree that the controller hands out and deletes it below.
    std::unique_ptr<QWidget> view(controller->view());
    auto *length = view->findChild<QLineEdit *>(QStringLiteral("analysisLengthText"));
    auto *calibration = view->findChild<QLineEdit *>(QStringLiteral("calibrationText"));
    auto *speed = view->findChild<QSlider *>(QStringLiteral("speedSlider"));
    auto *gain = view->findChild<QLineEdit *>(QStringLiteral("traceGainText"));
    ASSERT_TRUE(length && calibration && speed && gain);
    EXPECT_EQ(length->text(), QStringLiteral("1000"));
    ControlPresses::type(length, QStringLiteral("250"));
    EXPECT_DOUBLE_EQ(meter->analysisLength(), 0.25);
    // The typed 250 ms reach the trace as well as the meter: 0.25 * 48000 = 12000 frames.
    EXPECT_EQ(trace->blockFrames(), 12000u);
    ControlPresses::type(calibration, QStringLiteral("-14"));
    EXPECT_FLOAT_EQ(meter->calibration(), -14);
    ControlPresses::type(gain, QStringLiteral("-3"));
    EXPECT_DOUBLE_EQ(trace->gain(), -3);
    EXPECT_EQ(speed->minimum(), -30);
    // The other direction: a change made in the model, in seconds, must appear in the open field
    // in milliseconds.
    meter->setAnalysisLength(2);
    EXPECT_EQ(length->text(), QStringLiteral("2000"));
    // The widgets go first, then the controller drops its plain pointer, both while the meter
    // still exists.
    view.reset();
    controller->setMeter(nullptr);
}
