#include "application/ApplicationDelegate.h"
#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPVirtualAudioBackend.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/model/Meter.h"
#include "meters/settings/MeterSettingsProvider.h"
#include "meters/timedomain/lissajous/LissajousMeterTrace.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "stream/Stream.h"
#include "support/DisplayFrames.h"
#include "support/EventLoopWait.h"
#include "support/GaplessVirtualClock.h"
#include "support/GoniometerPicture.h"
#include "support/MeterWindowOf.h"
#include "support/NewMeterWindowFixture.h"
#include "ui/layers/ZEPDisplayLink.h"

#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

namespace {

using Signal = ZEPVirtualAudioSignal::Kind;

// Display frames in a stretch that must pass without a painted frame, and
// the most stretches a meter may take to settle on the tone (its needle's
// or bar's ballistics, a peak hold, the analysis filling).
constexpr int stillFrames = 60;
constexpr int settlingStretches = 40;

// A meter made as the Meters menu makes it ("New Meter": its kind's
// default preset, reading the inputs that names), on the virtual input's
// steady tone at -20 dBFS (1 kHz at 48 kHz unless a test tunes it). The
// virtual devices run on a clock that never skips a block
// (support/GaplessVirtualClock.h), made before the program starts them:
// these tests check what meters paint and read on a steady tone, which a
// gap in the input moves, and the devices' own clocks lose input wherever
// a busy machine holds their threads.
class SteadyToneFixture : public NewMeterWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(clock_.isRunning()) << "a virtual device ran before the test, so its clock could not be set";
        NewMeterWindowFixture::SetUp();
    }
    void TearDown() override
    {
        if (input_) {
            ZEPVirtualAudioBackend &devices = *ZEPAudioHardware::shared().virtualBackend();
            (void)devices.setSignal(input_, Signal::Sine);
            (void)devices.setSineFrequencies(input_, ZEPVirtualAudioSignal::sineFrequency,
                                             ZEPVirtualAudioSignal::sineFrequency);
            (void)devices.setNominalSampleRate(input_, defaultRate);
        }
        NewMeterWindowFixture::TearDown();
    }

    ZEPLayerView &newMeterView(const QString &meterClass)
    {
        QAction *item = menuItem(QStringLiteral("createMeter:"), meterClass);
        EXPECT_NE(item, nullptr) << "a menu item for " << meterClass.toStdString();
        if (item)
            item->trigger();
        Meter &meter = *delegate->meters().back();
        EXPECT_EQ(meter.className(), meterClass);
        ZEPLayerView &view = *dynamic_cast<MeterWindowCompanions *>(meter.companions())->window()->contentView();
        EXPECT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0 && view.width() > 0; }));
        return view;
    }

    // Whether a stretch of display frames passes without the view painting.
    static bool staysStill(ZEPLayerView &view)
    {
        const quint64 frames = view.frameCount();
        return waitForDisplayFrames(view, stillFrames) && view.frameCount() == frames;
    }

    // Whether two stretches in a row pass without a painted frame, within
    // the settling stretches (a stretch in which the input was held up, on
    // a loaded machine, moves the level and paints).
    static bool settles(ZEPLayerView &view)
    {
        int still = 0;
        for (int stretch = 0; stretch < settlingStretches && still < 2; ++stretch)
            still = staysStill(view) ? still + 1 : 0;
        return still == 2;
    }

    // The input the meters read plays `signal` from its next block on.
    bool play(Signal signal) { return findInput() && devices().setSignal(input_, signal); }

    // Its sine plays `first` Hz on the first channel and `others` on the
    // others, from its next block on.
    bool tune(double first, double others)
    {
        return findInput() && devices().setSineFrequencies(input_, first, others);
    }

    // The input runs at `rate`, as when its rate is set outside the
    // program: the stream follows it, the output too.
    bool runAt(double rate)
    {
        return findInput() && devices().setNominalSampleRate(input_, rate) == kZEPAudioHardwareNoError;
    }

    static constexpr double defaultRate = 48000;

private:
    static ZEPVirtualAudioBackend &devices() { return *ZEPAudioHardware::shared().virtualBackend(); }
    bool findInput()
    {
        ZEPAudioHardware &hardware = ZEPAudioHardware::shared();
        return hardware.virtualBackend() && (input_ || hardware.defaultInputDevice(input_) == kZEPAudioHardwareNoError);
    }

    GaplessVirtualClock clock_;
    ZEPAudioObjectID input_ = 0;
};

class SteadyToneRedrawTest : public SteadyToneFixture, public ::testing::WithParamInterface<const char *>
{};

// A goniometer on a steady tone of a frequency and rate whose period is
// no whole number of samples (997 Hz repeats every 48,000 samples at
// 48 kHz, 440 Hz every 1,200): each block draws the figure from other
// samples along it; or on a tone whose period is longer than a block
// (below 94 Hz at 48 kHz): no block alone holds its whole figure. The
// same on both sides (an upright line), or with Y a quarter period behind
// X (the trace's delay: an ellipse, whose lines between samples of
// different phases lie apart by more of a pixel the larger the window).
// In the window as it opens, or restored at a stored frame (a set
// document's, which keeps no aspect ratio): the larger, the smaller a
// pixel against the steps between samples.
struct Tone
{
    const char *name;
    double frequency;
    double rate;
    QSize window{}; // the window's stored frame in points; empty for the size it opens at
    bool quarterApart = false;
};

void PrintTo(const Tone &tone, std::ostream *out)
{
    *out << tone.frequency << " Hz at " << tone.rate << " Hz";
    if (tone.quarterApart)
        *out << ", Y a quarter period behind";
    if (!tone.window.isEmpty())
        *out << " in a window of " << tone.window.width() << " x " << tone.window.height();
}

class GoniometerToneRedrawTest : public SteadyToneFixture, public ::testing::WithParamInterface<Tone>
{
protected:
    // Whether the trace's figure reaches both ends of the tone's line:
    // X, the same as Y, from the sine's peak down to its trough.
    static bool holdsTheWholeFigure(const Meter &meter)
    {
        if (meter.countOfTraces() == 0)
            return false;
        const auto *trace = dynamic_cast<const LissajousMeterTrace *>(meter.objectInTracesAtIndex(0).get());
        if (!trace)
            return false;
        std::vector<float> x;
        trace->display().copyChannel(0, x);
        if (x.empty())
            return false;
        const auto [lowest, highest] = std::minmax_element(x.begin(), x.end());
        const double near = 0.99 * ZEPVirtualAudioSignal::sinePeak;
        return double(*highest) >= near && double(*lowest) <= -near;
    }

    // Delays Y by the whole samples nearest a quarter of the tone's
    // period; gives the phase between X and Y in degrees.
    static double delayAQuarterPeriod(const Meter &meter, const Tone &tone)
    {
        auto *trace = dynamic_cast<LissajousMeterTrace *>(meter.objectInTracesAtIndex(0).get());
        if (!trace)
            return 0;
        const double samples = std::round(tone.rate / tone.frequency / 4);
        trace->setDelayChannelX(false);
        trace->setDelayTime(samples / tone.rate);
        return 360 * tone.frequency * samples / tone.rate;
    }
};

// A meter whose RMS readings follow a steady tone of a frequency that
// fills no 512-frame block with whole periods (all but 1 kHz at 48 kHz),
// with its preset's ballistic or the factory ballistic named.
struct MeterTone
{
    const char *name;
    const char *meterClass;
    double frequency;
    const char *ballistic = nullptr;
};

void PrintTo(const MeterTone &tone, std::ostream *out)
{
    *out << tone.meterClass << " on " << tone.frequency << " Hz";
    if (tone.ballistic)
        *out << " with " << tone.ballistic;
}

class SteadyToneReadingTest : public SteadyToneFixture, public ::testing::WithParamInterface<MeterTone>
{
protected:
    // The widest a reading may swing on a steady tone, in dB.
    static constexpr double heldDecibels = 0.01;
    // The furthest a reading may stand from the tone's RMS (AES17: its
    // RMS 3 dB up), in dB: 0.1 dB from 50 Hz up, 0.2 dB below.
    static double readingBound(double frequency) { return frequency < 50 ? 0.2 : 0.1; }
    // The input's tone at -20 dBFS: what a trace of the measurement reads.
    static double toneReading(const LevelPipelineTrace &trace)
    {
        const double rms = 20 * std::log10(ZEPVirtualAudioSignal::sinePeak / std::numbers::sqrt2);
        return trace.measurement() == QLatin1String("aes17") ? rms + 20 * std::log10(std::numbers::sqrt2) : rms;
    }

    // The meter's level traces that read RMS (or AES17, the RMS 3 dB up):
    // what the needle or the bar shows.
    static std::vector<LevelPipelineTrace *> rmsTraces(const Meter &meter)
    {
        std::vector<LevelPipelineTrace *> traces;
        for (const auto &trace : meter.traces()) {
            auto *level = dynamic_cast<LevelPipelineTrace *>(trace.get());
            if (level
                && (level->measurement() == QLatin1String("rms") || level->measurement() == QLatin1String("aes17")))
                traces.push_back(level);
        }
        return traces;
    }

    // The widest swing of any of the traces' readings and the furthest
    // any stood from the tone's reading, in dB, read on every display
    // frame of a stretch, and whether the view painted in it.
    struct Stretch
    {
        double swing = 0;
        double error = HUGE_VAL;
        bool painted = true;
    };
    static Stretch watch(ZEPLayerView &view, const std::vector<LevelPipelineTrace *> &traces)
    {
        std::vector<double> lowest(traces.size(), HUGE_VAL);
        std::vector<double> highest(traces.size(), -HUGE_VAL);
        ZEPDisplayLink reader(&view);
        reader.setCallback([&](double) {
            for (size_t i = 0; i < traces.size(); ++i) {
                const double decibels = 20 * std::log10(double(traces[i]->floatValue()));
                lowest[i] = std::min(lowest[i], decibels);
                highest[i] = std::max(highest[i], decibels);
            }
        });
        reader.start();
        const quint64 frames = view.frameCount();
        const bool waited = waitForDisplayFrames(view, stillFrames);
        reader.stop();
        Stretch stretch;
        stretch.painted = !waited || view.frameCount() != frames;
        stretch.error = 0;
        for (size_t i = 0; i < traces.size(); ++i) {
            stretch.swing = std::max(stretch.swing, highest[i] - lowest[i]);
            const double expected = toneReading(*traces[i]);
            stretch.error = std::max({stretch.error, highest[i] - expected, expected - lowest[i]});
        }
        return stretch;
    }
};

} // namespace

// On a steady tone from 40 Hz up, once settled, the VU needle and the
// level meter's RMS bars read the tone's RMS (AES17 for the needle) within
// the bound with every factory ballistic that follows a level (the preset's
// VU, the fast ones), hold their reading to a hundredth of a dB and their
// window paints no frame, in two stretches running (a stretch in which the
// input was held up on a loaded machine starts the count anew).
TEST_P(SteadyToneReadingTest, ALowToneHoldsTheReadingAndPaintsNothingOnceSettled)
{
    const MeterTone tone = GetParam();
    ASSERT_TRUE(tune(tone.frequency, tone.frequency));
    ZEPLayerView &view = newMeterView(QLatin1String(tone.meterClass));
    ASSERT_TRUE(spinMainLoopUntil([&] { return delegate->stream() && delegate->stream()->isRunning(); }));
    const std::vector<LevelPipelineTrace *> traces = rmsTraces(*delegate->meters().back());
    ASSERT_FALSE(traces.empty());
    if (tone.ballistic) {
        const auto ballistic = MeterSettingsProvider::shared()->ballisticForIdentifier(QLatin1String(tone.ballistic));
        ASSERT_TRUE(ballistic) << tone.ballistic;
        for (LevelPipelineTrace *trace : traces)
            trace->setBallistic(ballistic);
    }

    int held = 0;
    Stretch last;
    for (int stretch = 0; stretch < settlingStretches && held < 2; ++stretch) {
        last = watch(view, traces);
        held = !last.painted && last.swing <= heldDecibels ? held + 1 : 0;
    }
    EXPECT_EQ(held, 2) << tone.name << ": the last stretch swung " << last.swing << " dB"
                       << (last.painted ? " and painted" : "");
    EXPECT_LE(last.error, readingBound(tone.frequency)) << tone.name << " reads off the tone's level";
}

INSTANTIATE_TEST_SUITE_P(
    LowTones, SteadyToneReadingTest,
    ::testing::Values(MeterTone{"VUMeterHz50", "VUMeter", 50}, MeterTone{"VUMeterHz100", "VUMeter", 100},
                      MeterTone{"VUMeterHz440", "VUMeter", 440}, MeterTone{"VUMeterHz1000", "VUMeter", 1000},
                      MeterTone{"LevelMeterHz50", "LevelMeter", 50}, MeterTone{"LevelMeterHz100", "LevelMeter", 100},
                      MeterTone{"LevelMeterHz440", "LevelMeter", 440},
                      MeterTone{"LevelMeterHz1000", "LevelMeter", 1000},
                      MeterTone{"LevelMeterDigitalHz40", "LevelMeter", 40, "digital"},
                      MeterTone{"LevelMeterDigitalHz50", "LevelMeter", 50, "digital"},
                      MeterTone{"LevelMeterDigitalHz1000", "LevelMeter", 1000, "digital"},
                      MeterTone{"LevelMeterBBCEBUHz40", "LevelMeter", 40, "BBCEBU"},
                      MeterTone{"LevelMeterBBCEBUHz50", "LevelMeter", 50, "BBCEBU"},
                      MeterTone{"LevelMeterBBCEBUHz1000", "LevelMeter", 1000, "BBCEBU"},
                      MeterTone{"LevelMeterDINHz50", "LevelMeter", 50, "DIN"},
                      MeterTone{"LevelMeterDINHz1000", "LevelMeter", 1000, "DIN"},
                      MeterTone{"LevelMeterNordicHz50", "LevelMeter", 50, "nordic"},
                      MeterTone{"LevelMeterNordicHz1000", "LevelMeter", 1000, "nordic"},
                      MeterTone{"VUMeterDigitalHz50", "VUMeter", 50, "digital"}),
    [](const ::testing::TestParamInfo<MeterTone> &tone) { return std::string(tone.param.name); });

// Once its ballistics settled on a steady tone, a meter's picture stands
// still and its window paints no frame however long the display asks;
// when the level moves (the tone stops) it paints again.
TEST_P(SteadyToneRedrawTest, ASteadyTonePaintsNothingOnceSettledAndALevelChangePaints)
{
    ZEPLayerView &view = newMeterView(QLatin1String(GetParam()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return delegate->stream() && delegate->stream()->isRunning(); }));
    EXPECT_TRUE(settles(view)) << GetParam() << " paints on a steady tone";

    const quint64 frames = view.frameCount();
    ASSERT_TRUE(play(Signal::Silence));
    EXPECT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; })) << GetParam() << " on silence";
}

// The kinds that painted on a steady tone: the VU needle (its ballistic's
// ripple), the goniometer (each block retraces the figure from another
// phase) and the analyser (its bands wavering by less than can be seen).
INSTANTIATE_TEST_SUITE_P(MeterKinds, SteadyToneRedrawTest,
                         ::testing::Values("VUMeter", "LissajousMeter", "SpectrographMeter"),
                         [](const ::testing::TestParamInfo<const char *> &kind) { return std::string(kind.param); });

// Once settled on the tone, the goniometer shows the tone's whole figure,
// in its model and in its window's pixels, and paints no frame however
// long the display asks, at every window size; when the tone stops it
// paints, and when the phase between the channels turns (the second
// plays 1 Hz higher), its figure turns and it paints on.
TEST_P(GoniometerToneRedrawTest, ASteadyTonePaintsNothingOnceSettledAndATurningPhasePaints)
{
    const Tone tone = GetParam();
    ASSERT_TRUE(runAt(tone.rate));
    ASSERT_TRUE(tune(tone.frequency, tone.frequency));
    ZEPLayerView &view = newMeterView(QStringLiteral("LissajousMeter"));
    const Meter &meter = *delegate->meters().back();
    ASSERT_TRUE(spinMainLoopUntil([&] {
        return delegate->stream() && delegate->stream()->isRunning() && meter.sampleRate() == tone.rate;
    })) << "the stream did not follow the input to "
        << tone.rate << " Hz";
    if (!tone.window.isEmpty()) {
        ASSERT_TRUE(restoreWindowAt(meter, tone.window)) << tone.name << ": the window did not take its frame";
    }
    const double degrees = tone.quarterApart ? delayAQuarterPeriod(meter, tone) : 0;
    EXPECT_TRUE(settles(view)) << tone.name << " paints on a steady tone";
    EXPECT_TRUE(holdsTheWholeFigure(meter)) << tone.name << " shows part of its figure";
    // What the window shows: the "vector" figure of the tone, the upright
    // line of the same tone on both sides or the ellipse of a phase
    // between them, drawn whole.
    const QImage frame = goniometerpicture::grab(meter);
    const auto figure = goniometerpicture::Ellipse::ofVectorTone(goniometerpicture::figureSquare(meter, frame),
                                                                 ZEPVirtualAudioSignal::sinePeak, degrees);
    EXPECT_EQ(goniometerpicture::unlitPointsOf(figure, goniometerpicture::litPixels(frame)), 0)
        << tone.name << " shows a gap in its figure";

    quint64 frames = view.frameCount();
    ASSERT_TRUE(play(Signal::Silence));
    EXPECT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; })) << tone.name << " stopping";

    ASSERT_TRUE(tune(tone.frequency, tone.frequency + 1));
    ASSERT_TRUE(play(Signal::Sine));
    ASSERT_TRUE(waitForDisplayFrames(view, stillFrames));
    frames = view.frameCount();
    ASSERT_TRUE(waitForDisplayFrames(view, stillFrames));
    EXPECT_GE(view.frameCount() - frames, quint64(stillFrames / 2)) << tone.name << " with a turning phase";
}

INSTANTIATE_TEST_SUITE_P(Tones, GoniometerToneRedrawTest,
                         ::testing::Values(Tone{"Hz997At48k", 997, 48000}, Tone{"Hz440At48k", 440, 48000},
                                           Tone{"Hz997At44k1", 997, 44100}, Tone{"Hz440At44k1", 440, 44100},
                                           Tone{"Hz50At48k", 50, 48000}, Tone{"Hz20At48k", 20, 48000},
                                           Tone{"Hz20At96k", 20, 96000}, Tone{"Hz997ApartAt48k", 997, 48000, {}, true},
                                           Tone{"Hz440ApartAt48k", 440, 48000, {}, true},
                                           Tone{"Hz50ApartAt48k", 50, 48000, {}, true},
                                           Tone{"Hz997ApartAt48kIn500x500", 997, 48000, {500, 500}, true},
                                           Tone{"Hz440ApartAt48kIn500x500", 440, 48000, {500, 500}, true},
                                           Tone{"Hz50ApartAt48kIn500x500", 50, 48000, {500, 500}, true},
                                           Tone{"Hz997ApartAt48kIn1200x900", 997, 48000, {1200, 900}, true},
                                           Tone{"Hz440ApartAt48kIn1200x900", 440, 48000, {1200, 900}, true},
                                           Tone{"Hz50ApartAt48kIn1200x900", 50, 48000, {1200, 900}, true}),
                         [](const ::testing::TestParamInfo<Tone> &tone) { return std::string(tone.param.name); });
