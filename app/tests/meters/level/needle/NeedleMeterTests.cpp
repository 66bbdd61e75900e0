/*
 * Checks the VU and BBC needle meters from dial law to settings popover. Most signal tests build a
 * trace, feed it mono blocks of samples and compare its linear reading with a computed value,
 * sox's own measurement or a tone-burst table. Window tests push a level through a meter and look
 * at the needles and lamp in a grabbed frame; popover tests press controls and compare them with
 * the model in both directions. The ballistics belong to the shared lists, so a clock set through
 * one trace reaches every user of that ballistic until teardown puts it back.
 */
#include "support/LayerTestSupport.h"
#include "support/MonoBlock.h"
#include "support/TestTool.h"
#include "support/WindowRedraw.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/layers/dial/ArcLayer.h"
#include "meters/layers/dial/ArcTickLayer.h"
#include "meters/layers/dial/DialAssembly.h"
#include "meters/layers/dial/NeedleLayer.h"
#include "meters/level/needle/BBCMeter.h"
#include "meters/level/needle/BBCMeterPopoverController.h"
#include "meters/level/needle/BBCMeterTrace.h"
#include "meters/level/needle/BBCMeterViewController.h"
#include "meters/level/needle/VUMeter.h"
#include "meters/level/needle/VUMeterPopoverController.h"
#include "meters/level/needle/VUMeterTrace.h"
#include "meters/level/needle/VUMeterViewController.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "meters/window/MeterWindowController.h"
#include "meters/window/MeterWindowTitlebar.h"
#include "meters/window/MeterWindowTitlebarButton.h"
#include "support/AllocationCounter.h"
#include "support/ControlPresses.h"
#include "ui/layers/ZEPLayerView.h"
#include "ui/layers/ZEPShapeLayer.h"
#include "ui/layers/ZEPTextLayer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

#include "support/MonoBundleFixture.h"
#include "support/PeakBursts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

using namespace layertest;

namespace {

// A double, so that a frame count divided by it keeps its fraction: 480 / 48000 gives 0.01 s, the
// same step fakeClock takes.
constexpr double needleRate = 48000;
constexpr quint64 blockFrames = 480; // 10 ms

// One colour from level 0 to full scale.
std::shared_ptr<Gradient> uniformGradient(QColor color)
{
    // Starts from the one-colour gradient and adds a second stop at full scale, so a lookup at any
    // level between the two finds the same colour.
    auto gradient = solidGradient(color);
    auto top = GradientStop::gradientStop();
    // Copies every property of the first stop, colour included, so that only the level set next
    // differs between the two.
    top->setProperties(gradient->properties().value(QStringLiteral("stops")).toList().value(0).toMap());
    top->setLevel(1);
    gradient->addStopsObject(top);
    return gradient;
}

double degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

// Every sample is equal, so for a level of zero or more the block's peak and its RMS are both
// exactly that level.
std::shared_ptr<ZEPAudioBufferList> constantBlock(float level)
{
    return blockOf(std::vector<float>(blockFrames, level));
}

// 1 kHz at 48 kHz: a block holds whole periods, so its RMS is exact.
std::shared_ptr<ZEPAudioBufferList> sineBlock(float amplitude)
{
    // 480 frames at 48 frames a period make 10 whole periods. Each block therefore starts at phase
    // zero, and analysing the same block again and again is one unbroken tone.
    std::vector<float> samples(blockFrames);
    for (quint64 f = 0; f < blockFrames; ++f)
        samples[f] = amplitude * float(std::sin(2 * std::numbers::pi * double(f) / 48));
    return blockOf(samples);
}

// A ballistic clock that moves one block per reading, so holds never
// depend on the wall clock.
double fakeNow = 0;
// The clock steps on before it returns, and by 10 ms for a reading whatever the length of the
// block, also in tests with 64 or 4096 frames. The counter is shared by all tests and is not set
// back between them.
double fakeClock() noexcept
{
    return fakeNow += 0.01;
}

// Needle traces over the mono bundle; ballistic clocks are put back after.
class NeedleTest : public MonoBundleFixture
{
protected:
    // Undoes what a test leaves in objects that outlive it. The ballistics go back to the real
    // clock, or a later user of the same lists would go on with the counting one, and the shared
    // settings provider is cleared.
    void TearDown() override
    {
        for (const auto &ballistic : lists.ballistics())
            ballistic->setClock(Ballistic::monotonicSeconds);
        MeterSettingsProvider::setShared(nullptr);
    }

    // A family's trace with its defaults, on the test bundle, initialised
    // for blocks of up to `maxFrames`.
    template <class Trace>
    std::shared_ptr<Trace> makeTrace(quint64 maxFrames = blockFrames)
    {
        // The bundle and the clock are in place before the trace is initialised. The clock goes to
        // the ballistic the trace has at this moment; a test that swaps the ballistic afterwards
        // has to set the clock on the new one itself.
        auto trace = MeterTrace::trace<Trace>();
        trace->setBundle(mono);
        if (trace->ballistic())
            trace->ballistic()->setClock(fakeClock);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns something. A failure is recorded and the trace is handed back all
        // the same.
        EXPECT_TRUE(trace->initializeForSampleRate(needleRate, maxFrames));
        return trace;
    }

    // What every needle trace of a stored meter shows on its dial after
    // the samples; each measures the test bundle, the VU lamp is left out.
    std::vector<double> dialReadings(const QVariantMap &stored, const std::vector<float> &samples)
    {
        // The cast gives null both for a class name that makes no meter and for a meter that is
        // not a needle meter, so one check below covers the two.
        auto meter = std::dynamic_pointer_cast<NeedleMeter>(
            Meter::meterWithClassName(stored.value(QStringLiteral("class")).toString()));
        // A failure is recorded here and an empty list returned, so a caller that merely loops
        // over the readings still ends up in a failed test.
        if (!meter || !meter->setProperties(stored)) {
            ADD_FAILURE() << "no needle meter in " << QVariant(stored).toString().toStdString();
            return {};
        }
        std::vector<double> readings;
        for (const auto &entry : meter->traces()) {
            auto trace = std::dynamic_pointer_cast<NeedleMeterTrace>(entry);
            // For a BBC trace the cast gives null and the condition is false, so its trace is
            // measured whatever type was stored. Only a VU trace of the LED type is skipped.
            if (auto vu = std::dynamic_pointer_cast<VUMeterTrace>(trace); vu && vu->isLED())
                continue;
            // Replaces whatever input the stored trace names, so left and right needles measure
            // the same mono signal and must agree.
            trace->setBundle(mono);
            trace->ballistic()->setClock(fakeClock);
            EXPECT_TRUE(trace->initializeForSampleRate(needleRate, blockFrames));
            feedBlocks(*trace, samples, blockFrames);
            // Takes the value left after the last block, not the highest one, and turns it into
            // decibels above the meter's calibration. With a calibration of -18, a level of -18 dB
            // becomes 0.
            readings.push_back(NeedleMeter::dialValue(trace->floatValue(), meter->calibration()));
        }
        return readings;
    }

    // The highest value the trace shows while the samples play in blocks
    // of `frames` (the last one filled up with silence).
    static float feedBlocks(LevelPipelineTrace &trace, const std::vector<float> &samples, quint64 frames)
    {
        // Two results come out of this: the return value is the highest reading seen at a block's
        // end, and the trace itself keeps the last one. Burst tests need the first, since the
        // needle has begun to fall by the end; steady tones are read from the trace. Without
        // samples nothing is analysed and 0 is returned.
        float highest = 0;
        for (std::size_t start = 0; start < samples.size(); start += frames) {
            std::vector<float> block(frames, 0.0f);
            // Copies no more than what is left, so 500 samples in blocks of 480 give a full block
            // and one with 20 samples followed by 460 zeros.
            std::copy_n(samples.begin() + qsizetype(start), std::min<std::size_t>(frames, samples.size() - start),
                        block.begin());
            trace.analyze(*blockOf(block));
            highest = std::max(highest, trace.floatValue());
        }
        return highest;
    }
};

} // namespace

// The dial laws

TEST(NeedleDial, VULawMeetsItsReferenceAngles)
{
    // Angles run anticlockwise from the right, so they shrink as the level grows. The rows outside
    // -20.74 to 3.0465 dB repeat the angle of the nearer end, which pins the needle's stops. NaN
    // must land on the upper stop. The tolerance is half of the table's last decimal.
    const VUMeterViewController vu;
    const struct
    {
        double value, degrees;
    } table[] = {{-40, 135.563}, {-20.74, 135.563},    {-20, 135.000},     {-10, 126.120},
                 {-7, 117.934},  {-5, 109.644},        {-3, 98.559},       {0, 75.698},
                 {1, 66.189},    {2, 55.641},          {3, 43.998},        {3.0465, 43.429},
                 {10, 43.429},   {-INFINITY, 135.563}, {INFINITY, 43.429}, {NAN, 43.429}};
    for (const auto &row : table)
        EXPECT_NEAR(degrees(vu.radiansForValue(row.value)), row.degrees, 5e-4) << "at " << row.value << " dB";
}

TEST(NeedleDial, BBCLawMeetsItsReferenceAngles)
{
    // Here the stops lie at -34 and -3.3 dB: -50 reads the same angle as -34, and 0 the same as
    // -3.3. As on the VU dial, minus infinity goes to the lower stop and NaN to the upper one.
    const BBCMeterViewController bbc;
    const struct
    {
        double value, degrees;
    } table[] = {{-50, 127.919}, {-34, 127.919}, {-32, 127.500},       {-30, 125.380}, {-26, 116.994},
                 {-22, 104.682}, {-18, 90.364},  {-14, 75.959},        {-10, 63.388},  {-6, 54.570},
                 {-3.3, 51.708}, {0, 51.708},    {-INFINITY, 127.919}, {NAN, 51.708}};
    for (const auto &row : table)
        EXPECT_NEAR(degrees(bbc.radiansForValue(row.value)), row.degrees, 5e-4) << "at " << row.value << " dB";
}

TEST(NeedleDial, DialValueIsTheLevelAboveTheCalibration)
{
    auto meter = Meter::make<VUMeter>();
    ASSERT_TRUE(meter);
    VUMeterViewController controller;
    controller.setMeter(meter.get());
    const VUMeterTrace trace;
    meter->setCalibration(-18);
    // 10^(-18/20) is about 0.126, which is -18 dB; less a calibration of -18 that makes 0. Full
    // scale, 0 dB, makes 18 in the same way.
    EXPECT_NEAR(controller.dialValueForTraceValue(trace, std::pow(10.0f, -18.0f / 20)), 0, 1e-5);
    EXPECT_NEAR(controller.dialValueForTraceValue(trace, 1), 18, 1e-5);
    // Compared for equality because the difference of two infinities is NaN, which no tolerance
    // accepts.
    EXPECT_EQ(controller.dialValueForTraceValue(trace, 0), -INFINITY) << "silence rests at the low end";
    // The controller was given a bare pointer that owns nothing, so it is detached while the meter
    // still exists.
    controller.setMeter(nullptr);
}

// Models, stored forms and older documents

TEST_F(NeedleTest, NewTracesTakeTheirFamilyDefaults)
{
    const VUMeterTrace vu;
    const BBCMeterTrace bbc;
    EXPECT_EQ(vu.type(), QStringLiteral("needle"));
    EXPECT_EQ(vu.measurement(), QStringLiteral("rms"));
    // Compares the pointers: a default ballistic has to be the very object from the shared lists,
    // not an equal copy. The gradients below are held to the same rule.
    EXPECT_EQ(vu.ballistic(), lists.ballisticForIdentifier(QStringLiteral("VU")));
    EXPECT_EQ(bbc.measurement(), QStringLiteral("peak"));
    EXPECT_EQ(bbc.ballistic(), lists.ballisticForIdentifier(QStringLiteral("BBCEBU")));
    // The casts give both pointers one type, which the braced list needs before the loop can run
    // over the two families.
    for (const NeedleMeterTrace *trace :
         {static_cast<const NeedleMeterTrace *>(&vu), static_cast<const NeedleMeterTrace *>(&bbc)}) {
        EXPECT_EQ(trace->gradient(), lists.gradientForIdentifier(QStringLiteral("white")));
        EXPECT_EQ(trace->combine(), QStringLiteral("sum"));
        EXPECT_EQ(trace->filterClassName(), QStringLiteral("LowpassFilter"));
        EXPECT_EQ(trace->filterFrequency(), 1000.0f);
        EXPECT_EQ(trace->filterBandwidth(), 2.0f);
        EXPECT_FALSE(trace->isFilterEnabled());
    }
    EXPECT_EQ(vu.properties().value(QStringLiteral("type")), QStringLiteral("needle"));
    // The BBC family has no lamp and so no choice of type; the key must stay out of what it
    // stores, while a VU trace writes it.
    EXPECT_FALSE(bbc.properties().contains(QStringLiteral("type")));
}

TEST_F(NeedleTest, MeterKeysAndOlderLabelSettings)
{
    // Each row is a stored form and what must come out of it. The capitalised calibration counts
    // only where the current key is missing, so -9 beats -14. Labels that are switched off beat
    // any size. A text size of 9 gives small and 12 gives large, whether stored as an integer or a
    // double, while 11 leaves the stored medium alone.
    const struct
    {
        const char *why;
        QVariantMap stored;
        double calibration;
        const char *labelSize;
    } cases[] = {
        {"current keys", {{"calibration", -18.0}, {"labelSize", "medium"}}, -18, "medium"},
        {"older calibration", {{"Calibration", -14.0}}, -14, "none"},
        {"the current key wins", {{"calibration", -9.0}, {"Calibration", -14.0}}, -9, "none"},
        {"showLabels off wins over labelSize", {{"labelSize", "large"}, {"showLabels", false}}, 0, "none"},
        {"text size 9", {{"showLabels", true}, {"textSize", 9}}, 0, "small"},
        {"text size 12", {{"showLabels", true}, {"textSize", 12.0}}, 0, "large"},
        {"other text sizes change nothing",
         {{"labelSize", "medium"}, {"showLabels", true}, {"textSize", 11}},
         0,
         "medium"},
    };
    for (const char *className : {"VUMeter", "BBCMeter"}) {
        for (const auto &c : cases) {
            auto meter =
                std::dynamic_pointer_cast<NeedleMeter>(Meter::meterWithClassName(QString::fromLatin1(className)));
            ASSERT_TRUE(meter);
            QVariantMap stored = c.stored;
            stored.insert(QStringLiteral("class"), QString::fromLatin1(className));
            ASSERT_TRUE(meter->setProperties(stored)) << c.why;
            EXPECT_EQ(meter->calibration(), c.calibration) << className << ": " << c.why;
            EXPECT_EQ(meter->labelSize(), QString::fromLatin1(c.labelSize)) << className << ": " << c.why;
            // Writing the meter out again must give the current keys with the converted values, so
            // an older document is brought up to date by loading and saving it.
            const QVariantMap written = meter->properties();
            EXPECT_EQ(written.value(QStringLiteral("calibration")).toDouble(), c.calibration);
            EXPECT_EQ(written.value(QStringLiteral("labelSize")).toString(), QString::fromLatin1(c.labelSize));
        }
    }
}

TEST_F(NeedleTest, OlderTraceTypesAndTheirGradient)
{
    const auto opto = lists.gradientForIdentifier(QStringLiteral("optoPeakTight"));
    const auto green = lists.gradientForIdentifier(QStringLiteral("green"));
    const auto white = lists.gradientForIdentifier(QStringLiteral("white"));
    // Older documents store the type as a number. 1 stands for the LED and also brings the
    // optoPeakTight gradient, unless the document names a gradient itself; the text form leaves
    // the default white. An unknown number such as 7 keeps the needle.
    const struct
    {
        const char *why;
        QVariantMap stored;
        const char *type;
        std::shared_ptr<Gradient> gradient;
    } cases[] = {
        {"text type", {{"type", "led"}}, "led", white},
        {"older LED number", {{"type", 1}}, "led", opto},
        {"a gradient key wins", {{"type", 1}, {"gradient", "green"}}, "led", green},
        {"older needle number", {{"type", 0}}, "needle", white},
        {"unknown numbers are ignored", {{"type", 7}}, "needle", white},
    };
    for (const auto &c : cases) {
        VUMeterTrace trace;
        trace.setProperties(c.stored);
        EXPECT_EQ(trace.type(), QString::fromLatin1(c.type)) << c.why;
        EXPECT_EQ(trace.gradient(), c.gradient) << c.why;
    }
    BBCMeterTrace bbc;
    // The capitalised keys are the older ones: measurement 1 becomes rms, and the lower-case
    // ballistic name still finds the entry spelled VU.
    bbc.setProperties({{"type", 1}, {"Measurement", 1}, {"Ballistics", "vu"}});
    EXPECT_EQ(bbc.gradient(), white) << "a BBC trace ignores the type";
    EXPECT_EQ(bbc.measurement(), QStringLiteral("rms"));
    EXPECT_EQ(bbc.ballistic(), lists.ballisticForIdentifier(QStringLiteral("VU")));
    // Applied to the same trace on purpose. The family default is peak, so a reading of rms shows
    // that the number 4 was ignored and the earlier setting kept, not reset to the default.
    bbc.setProperties({{"Measurement", 4}});
    EXPECT_EQ(bbc.measurement(), QStringLiteral("rms")) << "older documents number four measurements only";
}

// Measurement and ballistics, fed block by block (10 ms blocks at 48 kHz)

TEST_F(NeedleTest, VUNeedleRisesTo99PercentIn300Milliseconds)
{
    // IEC 60268-17: 99 % of the steady reading in 300 ms; the RMS is
    // followed sample by sample, so the reading keeps that time to within
    // a block either way, and falls back in as long.
    auto trace = makeTrace<VUMeterTrace>();
    const auto tone = sineBlock(0.5f);
    // A sine's RMS is its peak divided by the square root of two, here about 0.354, so the 99 %
    // mark lies near 0.350.
    const float steady = 0.5f / std::numbers::sqrt2_v<float>;
    // Counting from 1 makes the block number times 10 ms the time that has passed: block 29 ends
    // at 290 ms and block 31 at 310 ms, one block either side of the 300 ms asked for.
    for (int block = 1; block <= 31; ++block) {
        trace->analyze(*tone);
        if (block == 29) {
            EXPECT_LT(trace->floatValue(), 0.99f * steady) << "not before 290 ms";
        }
    }
    EXPECT_GT(trace->floatValue(), 0.99f * steady) << "99 % by 310 ms";
    // And back: 1 % left after 300 ms of silence.
    for (int block = 0; block < 200; ++block)
        trace->analyze(*tone);
    // The two seconds of tone before this bring the needle to its steady reading, so the fall is
    // timed from there and not from the 99 % it had just reached.
    const auto silence = constantBlock(0);
    for (int block = 1; block <= 31; ++block) {
        trace->analyze(*silence);
        if (block == 29) {
            EXPECT_GT(trace->floatValue(), 0.01f * steady) << "not before 290 ms";
        }
    }
    EXPECT_LT(trace->floatValue(), 0.01f * steady) << "1 % by 310 ms";
}

TEST_F(NeedleTest, PPMFalls24DecibelsIn2Point8Seconds)
{
    // A second of tone settles the reading first. Then 280 silent blocks of 10 ms make the 2.8 s
    // of the fall, after which 24 dB less means a factor of about 0.063: 0.5 has come down to
    // about 0.032.
    auto trace = makeTrace<BBCMeterTrace>();
    const auto tone = sineBlock(0.5f);
    for (int block = 0; block < 100; ++block)
        trace->analyze(*tone);
    const float steady = trace->floatValue();
    EXPECT_NEAR(steady, 0.5f, 1e-3) << "a second of tone reads its peak";
    const auto silence = constantBlock(0);
    for (int block = 0; block < 280; ++block)
        trace->analyze(*silence);
    EXPECT_NEAR(20 * std::log10(trace->floatValue() / steady), -24, 0.5);
}

namespace {

// A sine written by sox as raw 32-bit floats at 48 kHz, and what
// `sox stats` says its RMS and peak levels are.
struct SoxTone
{
    // The levels start as NaN and the samples empty, so if sox cannot run or its output cannot be
    // read, the checks on level and length fail instead of passing on a zero.
    std::vector<float> samples;
    double rmsLevel = NAN;
    double peakLevel = NAN;
};

// Runs sox twice: once to write the tone to the file, then once more to measure that file. The
// expected level thus comes from a program that shares no code with the meters.
SoxTone soxTone(const QString &file, const QStringList &synth)
{
    // A raw file has no header, so the same format options are needed both for writing it and for
    // reading it back.
    const QStringList raw{QStringLiteral("-t"),    QStringLiteral("f32"), QStringLiteral("-r"),
                          QStringLiteral("48000"), QStringLiteral("-c"),  QStringLiteral("1")};
    SoxTone tone;
    // The null input leaves the signal to the synth effect. Any exit code but 0 returns the tone
    // as it was made, with NaN levels and no samples.
    if (QProcess::execute(QStringLiteral("/usr/bin/sox"),
                          QStringList{QStringLiteral("-n")} + raw + QStringList{file} + synth)
        != 0)
        return tone;
    QProcess stats;
    stats.start(QStringLiteral("/usr/bin/sox"), raw + QStringList{file, QStringLiteral("-n"), QStringLiteral("stats")});
    stats.waitForFinished(30000);
    // sox prints its statistics on the error stream, while the null output file throws the audio
    // itself away.
    const QString text = QString::fromUtf8(stats.readAllStandardError());
    // Picks the first number after the label and gives NaN where there is none. A level printed as
    // "-inf" does not match either and becomes NaN.
    const auto level = [&text](const char *label) {
        const auto match =
            QRegularExpression(QString::fromLatin1(label) + QStringLiteral("\\s+(-?[0-9.]+)")).match(text);
        return match.hasMatch() ? match.captured(1).toDouble() : double(NAN);
    };
    tone.rmsLevel = level("RMS lev dB");
    tone.peakLevel = level("Pk lev dB");
    QFile data(file);
    if (data.open(QIODevice::ReadOnly))
        tone.samples = TestTool::floats(data.readAll());
    return tone;
}

} // namespace

TEST_F(NeedleTest, ToneAtTheCalibrationLevelReadsZeroVU)
{
    // A 1 kHz sine whose peak is -15 dBFS: its RMS is about -18 dBFS.
    const SoxTone tone = soxTone(folder.filePath(QStringLiteral("tone.f32")),
                                 {QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("sine"),
                                  QStringLiteral("1000"), QStringLiteral("gain"), QStringLiteral("-15")});
    const double soxLevel = tone.rmsLevel;
    // Checks the tone before the meter: a peak of -15 dB is about 0.178, and its RMS about 0.126
    // or -18.01 dB. If this fails, the test signal is wrong and not the needle.
    ASSERT_NEAR(soxLevel, -18, 0.1);
    const std::vector<float> &samples = tone.samples;
    // Two seconds at 48 kHz are 96000 samples, far longer than the needle's 300 ms rise, so the
    // last reading is a settled one.
    ASSERT_GE(samples.size(), 96000u);

    auto meter = Meter::make<VUMeter>();
    meter->setCalibration(-18);
    VUMeterViewController controller;
    controller.setMeter(meter.get());
    auto trace = makeTrace<VUMeterTrace>();
    feedBlocks(*trace, samples, blockFrames);
    const double dialValue = controller.dialValueForTraceValue(*trace, trace->floatValue());
    EXPECT_NEAR(dialValue, soxLevel + 18, 0.01) << "the needle reads sox's RMS level against the calibration";
    // Around 0 VU the needle moves about 9 degrees for each decibel. The tone's 0.01 dB below the
    // calibration therefore shifts it by about 0.1 degree, within the tolerance.
    EXPECT_NEAR(degrees(controller.radiansForValue(dialValue)), 75.698, 0.2) << "0 VU";
    controller.setMeter(nullptr);
}

TEST_F(NeedleTest, FactoryVUAndPPMAgreeOnALineUpTone)
{
    // A 1 kHz sine whose peak is 18 dB below full scale: -18 dBFS as a
    // sine's level is given, the calibration of the factory VU meter.
    const SoxTone tone = soxTone(folder.filePath(QStringLiteral("lineup.f32")),
                                 {QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("sine"),
                                  QStringLiteral("1000"), QStringLiteral("gain"), QStringLiteral("-18")});
    ASSERT_NEAR(tone.peakLevel, -18, 0.01);
    ASSERT_GE(tone.samples.size(), 96000u);

    // A new meter and the first start's set line up the same.
    const auto newVU = MeterPopoverController::defaultSettings(QStringLiteral("VUMeter"), defaults);
    ASSERT_TRUE(newVU);
    // Keeps the last VU meter found in the set. The map stays empty if there is none, which the
    // check after the loop catches.
    QVariantMap firstStartVU;
    for (const QVariant &meter : ZEPPropertyList::readFile(QStringLiteral(":/app/defaultSet.plist")).toList())
        if (meter.toMap().value(QStringLiteral("class")) == QLatin1String("VUMeter"))
            firstStartVU = meter.toMap();
    ASSERT_FALSE(firstStartVU.isEmpty());
    // The tone's peak is at -18 dBFS, so its plain RMS is about -21 dBFS. Both stored meters must
    // still read 0 against their calibration, so their measurement has to make up for those 3 dB.
    for (const QVariantMap &stored : {*newVU, firstStartVU}) {
        const std::vector<double> readings = dialReadings(stored, tone.samples);
        ASSERT_EQ(readings.size(), 2u) << "the left and right needles";
        for (double reading : readings)
            EXPECT_NEAR(reading, 0, 0.05) << "the tone reads 0 VU";
    }

    // The PPM shows that tone at its alignment mark, 18 dB below its reference.
    const auto ppm = MeterPopoverController::defaultSettings(QStringLiteral("BBCMeter"), defaults);
    ASSERT_TRUE(ppm);
    for (double reading : dialReadings(*ppm, tone.samples))
        EXPECT_NEAR(reading, -18, 0.05);

    // A document that stores the plain RMS keeps its reading: 3 dB lower.
    QVariantMap plain = *newVU;
    QVariantList traces = plain.value(QStringLiteral("traces")).toList();
    for (QVariant &trace : traces) {
        QVariantMap settings = trace.toMap();
        // Only the needles change their measurement; the LED trace keeps its own. With the plain
        // RMS the reading is -21.01 less the calibration of -18, which is -3.01.
        if (settings.value(QStringLiteral("type")) == QLatin1String("needle"))
            settings.insert(QStringLiteral("measurement"), QStringLiteral("rms"));
        // toMap returned a copy, so the edited map has to be put back into the list, and below the
        // list into the meter's settings.
        trace = settings;
    }
    plain.insert(QStringLiteral("traces"), traces);
    for (double reading : dialReadings(plain, tone.samples))
        EXPECT_NEAR(reading, -3.01, 0.05);
}

// Peak readings whatever the device's block size

TEST_F(NeedleTest, PPMReadsAToneBurstAlikeAtEveryBlockSizeAndOnset)
{
    // Each burst length is played at every placement the helper lists, and all of them must come
    // within 0.05 dB of one reference. The reading may depend on the samples alone, not on where
    // block borders cut the burst.
    const auto ballistic = lists.ballisticForIdentifier(QStringLiteral("BBCEBU"));
    ASSERT_TRUE(ballistic);
    for (const char *duration : PeakBursts::durations) {
        const QString file = folder.filePath(QStringLiteral("burst.f32"));
        const std::vector<float> burst = PeakBursts::soxBurst(file, duration);
        // One sample of slack allows for rounding where the length in seconds does not give a
        // whole number of frames.
        ASSERT_NEAR(double(burst.size()), std::atof(duration) * needleRate, 1) << duration;
        // Reads the file that the line before has just written, so the two must stay in this
        // order. The reference uses the ballistic's own rise settings and therefore follows any
        // change made to them.
        const double reference = PeakBursts::referenceReading(file, ballistic->riseAmount(), ballistic->riseTime());
        ASSERT_GT(reference, 0) << duration;
        for (const auto &[frames, onset] : PeakBursts::placements()) {
            // A new trace for each placement, so no needle position is left over from the burst
            // before.
            auto trace = makeTrace<BBCMeterTrace>(frames);
            const float reading = feedBlocks(*trace, PeakBursts::placed(burst, onset), frames);
            EXPECT_NEAR(PeakBursts::decibels(reading), PeakBursts::decibels(reference), 0.05)
                << duration << " s burst in " << frames << "-frame blocks from frame " << onset;
        }
    }
}

TEST_F(NeedleTest, FactoryPPMBallisticsReadToneBurstsAsTheStandardAsks)
{
    // The peak programme meter standard's tone-burst readings, against
    // the same tone held steady. Type II (BBC/EBU): -2 dB at 10 ms, -4 dB
    // at 5 ms, -9 dB at 1.5 ms; type I (DIN, Nordic): -1 dB at 10 ms,
    // -2 dB at 5 ms. A 100 ms burst reads the steady tone on both.
    struct Burst
    {
        // The reading is in decibels relative to the steady tone, not to full scale: -2 with a
        // tolerance of 0.5 accepts anything from -2.5 to -1.5.
        const char *duration;
        double reading;
        double tolerance;
    };
    const std::vector<Burst> typeII{{"0.1", 0, 0.5}, {"0.010", -2, 0.5}, {"0.005", -4, 0.75}, {"0.0015", -9, 1}};
    const std::vector<Burst> typeI{{"0.1", 0, 0.5}, {"0.010", -1, 0.5}, {"0.005", -2, 0.5}};
    const std::pair<const char *, const std::vector<Burst> *> meters[] = {
        {"BBCEBU", &typeII}, {"DIN", &typeI}, {"nordic", &typeI}};
    const QString file = folder.filePath(QStringLiteral("burst.f32"));
    // Every call writes to the same file, but the samples come back in memory, so the steady tone
    // survives the bursts written later.
    const std::vector<float> steadyTone = PeakBursts::soxBurst(file, "1");
    ASSERT_EQ(steadyTone.size(), std::size_t(needleRate));
    for (const auto &[identifier, bursts] : meters) {
        const auto ballistic = lists.ballisticForIdentifier(QString::fromLatin1(identifier));
        ASSERT_TRUE(ballistic) << identifier;
        const auto reading = [&](const std::vector<float> &samples) {
            auto trace = makeTrace<BBCMeterTrace>();
            // makeTrace set the clock on the family's default ballistic. This one replaces it and
            // may be another object, so it gets the clock as well before any block is fed.
            trace->setBallistic(ballistic);
            ballistic->setClock(fakeClock);
            return PeakBursts::decibels(feedBlocks(*trace, samples, blockFrames));
        };
        // Measured once for each ballistic, before its bursts. Taking the difference cancels the
        // tone's own level, so only the effect of the short duration is compared.
        const double steady = reading(steadyTone);
        for (const Burst &burst : *bursts)
            EXPECT_NEAR(reading(PeakBursts::soxBurst(file, burst.duration)) - steady, burst.reading, burst.tolerance)
                << identifier << ", " << burst.duration << " s burst";
    }
}

TEST_F(NeedleTest, SteadyLevelsReadAsTheWholeBlockRuleHasThem)
{
    // Every sample of a square wave has the same magnitude: rising sample
    // by sample gives the rule's result for the whole block, up and down.
    for (const char *identifier : {"BBCEBU", "digital"})
        for (const quint64 frames : {quint64(64), quint64(480), quint64(4096)}) {
            auto trace = makeTrace<BBCMeterTrace>(frames);
            trace->setBallistic(lists.ballisticForIdentifier(QString::fromLatin1(identifier)));
            Ballistic &ballistic = *trace->ballistic();
            ballistic.setClock(fakeClock);
            // The old value and the peak time are the state of the rule. They are carried from
            // level to level here just as the trace carries its own, so an error in one step would
            // show in the following ones.
            float expected = 0;
            double peakTime = 0;
            // The sequence rises, stays, falls, rises again and ends at twice full scale, so a
            // reading above 1 has to follow the rule too.
            for (const float level : {0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.75f, 2.0f}) {
                std::vector<float> square(frames);
                // The sign changes with every sample while the magnitude stays, so no sample pulls
                // the needle differently from its neighbours.
                for (quint64 f = 0; f < frames; ++f)
                    square[f] = f % 2 ? level : -level;
                trace->analyze(*blockOf(square));
                // The whole block is taken in one step, with its own length as the elapsed time:
                // about 1.3 ms for 64 frames and 85 ms for 4096.
                expected = ballistic.valueForOldValue(expected, level, double(frames) / needleRate, peakTime);
                EXPECT_FLOAT_EQ(trace->floatValue(), expected) << identifier << ", " << frames << " frames, " << level;
            }
        }

    // A steady sine settles at its sample peak, whatever the block.
    for (const quint64 frames : {quint64(64), quint64(4096)}) {
        // At 48 samples a period, sample 12 falls exactly on the crest, so the sample peak is
        // truly 0.5. Even the 64-frame block is longer than a period and so contains a crest.
        auto trace = makeTrace<BBCMeterTrace>(frames);
        std::vector<float> tone(48000);
        for (std::size_t f = 0; f < tone.size(); ++f)
            tone[f] = 0.5f * float(std::sin(2 * std::numbers::pi * double(f) / 48));
        feedBlocks(*trace, tone, frames);
        EXPECT_NEAR(PeakBursts::decibels(trace->floatValue()), PeakBursts::decibels(0.5), 0.01) << frames << " frames";
    }
}

// Windows: the dial, its needles and the lamp

namespace {

class NeedleWindowTest : public NeedleTest
{
protected:
    void SetUp() override
    {
        // The lists and the folder come first, then the companions, and both before a test makes
        // its first meter: a meter finds its window and view controller through them.
        NeedleTest::SetUp();
        MeterWindowCompanions::install();
    }
    void TearDown() override
    {
        // The meters go first, while the settings they use are still there. Objects waiting for a
        // deferred delete are then destroyed at once, since no event loop runs here to do it, and
        // only after that does the base class clear the settings provider.
        meters.clear();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NeedleTest::TearDown();
    }
    std::shared_ptr<Meter> makeMeter(const QVariantMap &stored)
    {
        // A null meter is returned after the failure is recorded, so a test has to check for it
        // before use. A meter that was made is also kept by the fixture until teardown.
        ZEPErrorRef error;
        auto meter = Meter::meterWithClassName(stored.value(QStringLiteral("class")).toString(), &error);
        EXPECT_TRUE(meter) << (error ? error->description().toStdString() : std::string());
        if (!meter)
            return nullptr;
        EXPECT_TRUE(meter->setProperties(stored));
        meters.push_back(meter);
        return meter;
    }
    static MeterWindowCompanions &companions(const std::shared_ptr<Meter> &meter)
    {
        // Needs a meter made after the companions were installed; for any other the cast gives
        // null, and that must not be dereferenced.
        return *dynamic_cast<MeterWindowCompanions *>(meter->companions());
    }
    // Every trace measures the constant level of one block, unsmoothed.
    void feed(Meter &meter, float level, QColor color)
    {
        // Replaces measurement, ballistic and gradient of every trace, the LED's too. With the
        // peak and no ballistic one block is enough to show the exact level. A test that wants
        // another colour for one trace has to set it after this call.
        for (const auto &entry : meter.traces()) {
            auto trace = std::dynamic_pointer_cast<NeedleMeterTrace>(entry);
            trace->setBundle(mono);
            trace->setMeasurement(QStringLiteral("peak"));
            trace->setBallistic(lists.ballisticForIdentifier(QStringLiteral("none")));
            trace->setGradient(uniformGradient(color));
        }
        ASSERT_TRUE(meter.initializeForSampleRate(needleRate, blockFrames));
        meter.analyze(*constantBlock(level));
    }

    std::vector<std::shared_ptr<Meter>> meters;
};

// The least a stored trace needs. A test that declares a local variable of this name hides the
// function from there on, so stored traces have to be built before it.
QVariantMap trace(const char *name, const char *type)
{
    return {{"name", name}, {"type", type}};
}

} // namespace

TEST_F(NeedleWindowTest, CompanionsAreFoundByClassName)
{
    for (const char *className : {"VUMeter", "BBCMeter"}) {
        auto meter = makeMeter({{"class", className}});
        ASSERT_TRUE(meter);
        MeterWindowController *windowController = companions(meter).windowController();
        EXPECT_EQ(windowController->defaultSize(), QSize(320, 132));
        EXPECT_EQ(windowController->aspectRatio(), QSizeF(320, 132));
        EXPECT_EQ(companions(meter).viewController()->className(), QString::fromLatin1(className) + "ViewController");
        // The title bar makes the family's popover and shows the meter's settings.
        MeterWindowTitlebar *titlebar = companions(meter).window()->titlebar();
        // The popover controller is looked at only after it was presented, because the title bar
        // makes it for that.
        titlebar->presentPopover(titlebar->popoverButton());
        auto *popover = dynamic_cast<NeedleMeterPopoverController *>(titlebar->popoverController());
        ASSERT_TRUE(popover);
        EXPECT_EQ(popover->className(), QString::fromLatin1(className) + "PopoverController");
        EXPECT_EQ(popover->outlets().nameText->text(), meter->name());
        // The outlet for the lamp's gradient exists for the VU family alone and is null for the
        // BBC, so code shared by both must test it first.
        EXPECT_EQ(bool(popover->outlets().LEDGradientPopup), QString::fromLatin1(className) == "VUMeter");
        titlebar->closePopover();
    }
}

TEST_F(NeedleWindowTest, VUDialGivesNeedlesToNeedleTracesAndTheLampToTheLED)
{
    auto meter =
        makeMeter({{"class", "VUMeter"}, {"traces", QVariantList{trace("L", "needle"), trace("lamp", "led")}}});
    auto &controller = dynamic_cast<VUMeterViewController &>(*companions(meter).viewController());
    // Needles come two for each trace that has any. The LED trace gets none, so the count is 2 and
    // not 4, and the second needle still belongs to trace 0.
    ASSERT_EQ(controller.needles().size(), 2u) << "one pair, for the needle trace";
    EXPECT_EQ(controller.needles()[1]->trace(), meter->traces()[0]);
    EXPECT_EQ(controller.titleLayer()->string(), QStringLiteral("VU"));
    EXPECT_FALSE(controller.arcs().empty());
    ASSERT_TRUE(controller.LEDLayer());
    EXPECT_EQ(controller.LEDLayer()->fillColor(), QColor(Qt::black)) << "unlit before the first frame";
    // One update before the counting starts, so whatever is set up by the first frame does not
    // count against the ten that follow.
    controller.updateWithDuration(1.0 / 60);
    {
        AllocationCounter counter;
        for (int frame = 0; frame < 10; ++frame)
            controller.updateWithDuration(1.0 / 60);
        EXPECT_EQ(counter.count(), 0u) << "a still dial with its lamp allocates nothing per frame";
    }

    // The same stored "led" that takes the needles from a VU trace has no effect here: two traces
    // make four needles, and the one inserted later brings them to six without the controller
    // being rebuilt.
    auto bbc = makeMeter({{"class", "BBCMeter"}, {"traces", QVariantList{trace("L", "led"), trace("R", "needle")}}});
    auto &bbcController = dynamic_cast<BBCMeterViewController &>(*companions(bbc).viewController());
    EXPECT_EQ(bbcController.needles().size(), 4u) << "every BBC trace gets a pair";
    EXPECT_EQ(bbcController.titleLayer()->string(), QStringLiteral("BBC"));
    bbc->insertObject(MeterTrace::trace<BBCMeterTrace>(), 2);
    EXPECT_EQ(bbcController.needles().size(), 6u) << "also a trace added later";
}

TEST_F(NeedleWindowTest, AGrabbedFrameShowsTheNeedleAtZeroVUAndTheLitLamp)
{
    // The LED trace is not first: it still lights the lamp.
    auto meter = makeMeter({{"class", "VUMeter"},
                            {"calibration", -18.0},
                            {"traces", QVariantList{trace("L", "needle"), trace("lamp", "led")}}});
    MeterWindow *window = companions(meter).window();
    window->show();
    ZEPLayerView *view = window->contentView();
    auto &controller = dynamic_cast<VUMeterViewController &>(*companions(meter).viewController());
    // The geometry below is read from the layer's bounds, so the test waits until a frame was
    // drawn and the layer has a width.
    ASSERT_TRUE(spinMainLoopUntil([&] { return view->frameCount() > 0 && view->layer()->bounds().width() > 0; }));
    // The level arrives after the display link stopped: the test's own
    // display frame takes it in and paints it, never an earlier tick.
    windowredraw::stopDisplayLink(*meter);
    feed(*meter, std::pow(10.0f, -18.0f / 20), Qt::red);
    // Comes after feed, which has just painted every trace red. Green on the second trace alone
    // lets the test tell the lamp's colour from the needle's.
    std::dynamic_pointer_cast<NeedleMeterTrace>(meter->traces()[1])->setGradient(uniformGradient(Qt::green));
    ASSERT_TRUE(windowredraw::updatePaints(*meter));

    const QImage image = view->grabFramebuffer();
    // The grabbed image counts device pixels while the layers count points, so each coordinate is
    // multiplied by this ratio.
    const qreal ratio = view->devicePixelRatioF();
    const QRectF bounds = view->layer()->bounds();
    const double width = bounds.width();
    // The needles turn about a point below the visible view. With a width of 320 it lies at (160,
    // -70.4).
    const QPointF center(width / 2, -0.22 * width);
    auto pixelAt = [&](QPointF point) { // y-up view point
        // The layers count y upwards and the image counts it downwards, so the height is turned
        // round before the scaling.
        return image.pixelColor(int(point.x() * ratio), int((bounds.height() - point.y()) * ratio));
    };
    auto onNeedle = [&](double angleDegrees) {
        const double radians = angleDegrees * std::numbers::pi / 180;
        // Looks at a point 0.3 widths from the pivot. At a width of 320 that is 96 points, so for
        // 75.698 degrees it is about (183.7, 22.6), inside the view although the pivot is not.
        return pixelAt(center + 0.3 * width * QPointF(std::cos(radians), std::sin(radians)));
    };
    auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    EXPECT_TRUE(isRed(onNeedle(75.698))) << "0 VU at -18 dBFS with calibration -18";
    // Both points lie more than 9 degrees from the expected needle, about 15 points along the arc.
    // They rule out a dial that is red all over or a needle at the wrong angle.
    EXPECT_FALSE(isRed(onNeedle(85)));
    EXPECT_FALSE(isRed(onNeedle(66)));

    const QRectF lamp = controller.LEDLayer()->frame();
    // At a width of 320 the lamp is 12.8 points wide and its right edge stands at 300.8. As y runs
    // upwards here, top() is the smaller y and so the lamp's lower edge, 32 points below the top
    // of the view.
    EXPECT_NEAR(lamp.width(), 0.04 * width, 1e-9);
    EXPECT_NEAR(lamp.right(), width - 0.06 * width, 1e-9) << "upper right corner";
    EXPECT_NEAR(lamp.top(), bounds.height() - 0.1 * width, 1e-9);
    const QColor lit = pixelAt(lamp.center());
    EXPECT_TRUE(lit.green() > 200 && lit.red() < 80) << "the LED trace's gradient colours the lamp";
}

// The settings popovers

namespace {

class NeedlePopoverTest : public NeedleTest
{
protected:
    template <class Controller>
    Controller &open(const std::shared_ptr<Meter> &meter)
    {
        // Sets the meter before the view is loaded and keeps both in the fixture. A second call
        // replaces the view and the controller of the first, so the reference and outlets from the
        // earlier call must not be used any more. Its meter stays alive.
        auto opened = std::make_shared<Controller>();
        meters.push_back(meter);
        opened->setMeter(meter.get());
        opened->loadView();
        view.reset(opened->view());
        controller = opened;
        return *opened;
    }
    void TearDown() override
    {
        // Detaches the controller from its meter first, then destroys the widgets, then the
        // controller whose outlets point to them. The base class clears the shared settings last.
        if (controller)
            controller->setMeter(nullptr);
        view.reset();
        controller.reset();
        NeedleTest::TearDown();
    }
    static QStringList itemTitles(const QComboBox &popup)
    {
        QStringList titles;
        for (int item = 0; item < popup.count(); ++item)
            titles << popup.itemText(item);
        return titles;
    }
    template <class MeterClass>
    std::shared_ptr<MeterClass> meterWith(const QVariantList &traces)
    {
        auto meter = Meter::make<MeterClass>();
        EXPECT_TRUE(meter->setProperties({{"class", meter->className()}, {"name", "Dial"}, {"traces", traces}}));
        return meter;
    }
    // The user's edits, through the controls.
    static void edit(QLineEdit *field, const QString &text) { ControlPresses::type(field, text); }
    static void choose(QComboBox *popup, const QVariant &object) { ControlPresses::choose(popup, object); }
    static void click(QCheckBox *box) { ControlPresses::press(box); }
    static void press(QAbstractButton *button) { ControlPresses::press(button); }

    // Declared first: the meters outlive the popovers that show them.
    std::vector<std::shared_ptr<Meter>> meters;
    std::shared_ptr<NeedleMeterPopoverController> controller;
    std::unique_ptr<QWidget> view;
};

// The current trace's name field, found by its name.
QLineEdit *traceNameText(const MeterPopoverController &popover)
{
    // Searches by object name and returns null if no such field exists, so renaming the widget
    // breaks every test that goes through here.
    return popover.view()->findChild<QLineEdit *>(QStringLiteral("traceNameText"));
}

} // namespace

// The needle meters' own controls (what every level family shares is
// pressed in LevelFamilyPopoverTests).
TEST_F(NeedlePopoverTest, EditsReachTheModel)
{
    auto meter = meterWith<VUMeter>({trace("L", "needle")});
    auto &popover = open<VUMeterPopoverController>(meter);
    const auto &o = popover.outlets();
    auto trace = std::dynamic_pointer_cast<VUMeterTrace>(meter->traces()[0]);
    ASSERT_EQ(popover.currentTrace(), trace);

    edit(o.nameText, QStringLiteral("Desk"));
    edit(o.calibrationText, QStringLiteral("-20.5"));
    choose(o.labelsPopup, QStringLiteral("large"));
    edit(traceNameText(popover), QStringLiteral("Left"));

    EXPECT_EQ(meter->name(), QStringLiteral("Desk"));
    EXPECT_EQ(meter->calibration(), -20.5);
    EXPECT_EQ(meter->labelSize(), QStringLiteral("large"));
    EXPECT_EQ(trace->name(), QStringLiteral("Left"));
    EXPECT_EQ(o.tracesPopup->itemText(0), QStringLiteral("Left")) << "the trace's item follows its name";

    // Qt's number parsing accepts "inf" and "nan", so these two ask for more than text that fails
    // to parse: the value must also be finite. The empty text must not be taken for 0.
    for (const char *text : {"loud", "inf", "nan", ""}) {
        edit(o.calibrationText, QString::fromLatin1(text));
        EXPECT_EQ(meter->calibration(), -20.5) << "text that is no finite number changes nothing: " << text;
        EXPECT_EQ(o.calibrationText->text(), QStringLiteral("-20.5")) << "and shows the model again";
    }
}

TEST_F(NeedlePopoverTest, ModelChangesReachTheControls)
{
    auto meter = meterWith<BBCMeter>({trace("L", "needle")});
    auto &popover = open<BBCMeterPopoverController>(meter);
    const auto &o = popover.outlets();
    auto trace = std::dynamic_pointer_cast<BBCMeterTrace>(meter->traces()[0]);

    // All four changes are made while the popover is open and without touching it, so the controls
    // can only follow by watching the meter and its trace.
    meter->setName(QStringLiteral("PPM"));
    meter->setCalibration(-9);
    meter->setLabelSize(QStringLiteral("small"));
    trace->setName(QStringLiteral("Mid"));

    EXPECT_EQ(o.nameText->text(), QStringLiteral("PPM"));
    EXPECT_EQ(o.calibrationText->text(), QStringLiteral("-9"));
    EXPECT_EQ(o.labelsPopup->currentData(), QStringLiteral("small"));
    EXPECT_EQ(traceNameText(popover)->text(), QStringLiteral("Mid"));
    EXPECT_EQ(itemTitles(*o.tracesPopup), QStringList{QStringLiteral("Mid")});
}

TEST_F(NeedlePopoverTest, PresetsReplaceTheListedTraces)
{
    auto meter = meterWith<VUMeter>({trace("lamp", "led"), trace("A", "needle"), trace("B", "needle")});
    auto &popover = open<VUMeterPopoverController>(meter);
    const auto &o = popover.outlets();
    // The list leaves out the LED trace, so rows and trace indices differ: row 0 stands for trace
    // 1. Code that uses one for the other would edit the lamp.
    EXPECT_EQ(itemTitles(*o.tracesPopup), (QStringList{"A", "B"})) << "the LED trace is edited in the lamp section";
    EXPECT_EQ(popover.currentTrace(), meter->traces()[1]);

    // Replaces all the traces under an open popover. The trace being edited is gone afterwards, so
    // the choice has to move to the first needle trace of the new list.
    ASSERT_TRUE(meter->setProperties(
        {{"class", "VUMeter"},
         {"traces", QVariantList{trace("lamp", "led"), trace("L", "needle"), trace("R", "needle")}}}));
    EXPECT_EQ(itemTitles(*o.tracesPopup), (QStringList{"L", "R"}));
    EXPECT_EQ(popover.currentTrace(), meter->traces()[1]) << "the first needle trace";
    EXPECT_EQ(o.tracesPopup->currentIndex(), 0);
    EXPECT_EQ(traceNameText(popover)->text(), QStringLiteral("L"));

    // For the BBC family the stored type means nothing: "led" and "x" are both listed, and row 0
    // really is trace 0.
    auto bbc = meterWith<BBCMeter>({trace("A", "led")});
    auto &bbcPopover = open<BBCMeterPopoverController>(bbc);
    ASSERT_TRUE(
        bbc->setProperties({{"class", "BBCMeter"}, {"traces", QVariantList{trace("L", "x"), trace("R", "x")}}}));
    EXPECT_EQ(itemTitles(*bbcPopover.outlets().tracesPopup), (QStringList{"L", "R"}));
    EXPECT_EQ(bbcPopover.currentTrace(), bbc->traces()[0]);
}

// The lamp section follows the trace's type alone: a VU meter without an
// LED trace whose needle stands first lists it and routes its settings to
// the trace controls, and an LED trace later in the list still belongs to
// the lamp section.
TEST_F(NeedlePopoverTest, LampSectionGoesByTypeNotByPosition)
{
    auto meter = meterWith<VUMeter>({trace("L", "needle"), trace("R", "needle")});
    auto &popover = open<VUMeterPopoverController>(meter);
    const auto &o = popover.outlets();
    // Goes from two needles to one. The trace left at index 0 is the case that matters, since that
    // is where the factory VU meter has its LED trace.
    ASSERT_TRUE(meter->setProperties({{"class", "VUMeter"}, {"traces", QVariantList{trace("Only", "needle")}}}));
    EXPECT_EQ(itemTitles(*o.tracesPopup), QStringList{QStringLiteral("Only")}) << "a needle at index 0 is listed";
    auto only = std::dynamic_pointer_cast<VUMeterTrace>(meter->traces()[0]);
    EXPECT_EQ(popover.currentTrace(), only);
    EXPECT_TRUE(traceNameText(popover)->isEnabled());

    const auto green = lists.gradientForIdentifier(QStringLiteral("green"));
    only->setGradient(green);
    EXPECT_EQ(o.traceGradientPopup->value(), green) << "its gradient shows in the trace controls";
    EXPECT_EQ(o.LEDGradientPopup->value(), nullptr) << "not in the lamp section";
    // Chooses white while the needle is green, so an edit that reached the wrong trace would show
    // in the check that follows.
    choose(o.LEDGradientPopup, QVariant::fromValue(lists.gradientForIdentifier(QStringLiteral("white"))));
    EXPECT_EQ(only->gradient(), green) << "without an LED trace the lamp section edits nothing";

    auto lamp = MeterTrace::trace<VUMeterTrace>();
    lamp->setType(QStringLiteral("led"));
    lamp->setName(QStringLiteral("lamp"));
    // The type is set before the trace is inserted, so the popover meets it as an LED trace from
    // the start and must tie the lamp section to it although it stands second.
    meter->insertObject(lamp, 1);
    EXPECT_EQ(itemTitles(*o.tracesPopup), QStringList{QStringLiteral("Only")}) << "an LED trace gets no item";
    lamp->setGradient(green);
    EXPECT_EQ(o.LEDGradientPopup->value(), green) << "the LED trace at index 1 shows in the lamp section";
    const auto opto = lists.gradientForIdentifier(QStringLiteral("optoPeakTight"));
    choose(o.LEDGradientPopup, QVariant::fromValue(opto));
    EXPECT_EQ(lamp->gradient(), opto);
    EXPECT_EQ(only->gradient(), green);
}

TEST_F(NeedlePopoverTest, AddingAndRemovingTraces)
{
    auto meter = meterWith<VUMeter>({trace("lamp", "led"), trace("L", "needle")});
    auto &popover = open<VUMeterPopoverController>(meter);
    const auto &o = popover.outlets();

    press(popover.outlets().addTraceButton);
    // The new trace is third in the meter but second in the list, because the LED trace takes no
    // row.
    ASSERT_EQ(meter->countOfTraces(), 3u);
    auto added = std::dynamic_pointer_cast<VUMeterTrace>(meter->traces()[2]);
    EXPECT_TRUE(added->isNeedle());
    EXPECT_EQ(added->name(), ZEPLocalizedString(QStringLiteral("VUMeterTrace_newTraceName")));
    EXPECT_EQ(popover.currentTrace(), added) << "a new trace is chosen";
    EXPECT_EQ(o.tracesPopup->currentIndex(), 1);

    // The added trace is the current one and is removed first. The second press then takes the
    // last needle trace, after which the trace controls must be off while the lamp section goes on
    // working.
    press(popover.outlets().removeTraceButton);
    EXPECT_EQ(popover.currentTrace(), meter->traces()[1]) << "then the first needle trace";
    press(popover.outlets().removeTraceButton);
    EXPECT_EQ(meter->countOfTraces(), 1u);
    EXPECT_FALSE(popover.currentTrace()) << "only the LED trace is left";
    EXPECT_FALSE(traceNameText(popover)->isEnabled());
    EXPECT_FALSE(o.removeTraceButton->isEnabled());
    EXPECT_EQ(o.tracesPopup->count(), 0);
    const auto green = lists.gradientForIdentifier(QStringLiteral("green"));
    choose(o.LEDGradientPopup, QVariant::fromValue(green));
    EXPECT_EQ(std::dynamic_pointer_cast<VUMeterTrace>(meter->traces()[0])->gradient(), green) << "the lamp still works";

    // Without an LED trace the last needle trace stays editable.
    auto needles = meterWith<VUMeter>({trace("L", "needle"), trace("R", "needle")});
    auto &second = open<VUMeterPopoverController>(needles);
    // Removes the chosen first trace, so the one left moves down to index 0 and must be picked up
    // there.
    press(second.outlets().removeTraceButton);
    EXPECT_EQ(second.currentTrace(), needles->traces()[0]);
    EXPECT_TRUE(traceNameText(second)->isEnabled());

    auto bbc = meterWith<BBCMeter>({trace("L", "needle")});
    auto &bbcPopover = open<BBCMeterPopoverController>(bbc);
    press(bbcPopover.outlets().addTraceButton);
    EXPECT_EQ(bbc->traces()[1]->name(), ZEPLocalizedString(QStringLiteral("BBCMeterTrace_newTraceName")));
    press(bbcPopover.outlets().removeTraceButton);
    EXPECT_EQ(bbcPopover.currentTrace(), bbc->traces()[0]);
    // A BBC meter has no LED trace to leave behind, so this press empties it and no trace is
    // current any more.
    press(bbcPopover.outlets().removeTraceButton);
    EXPECT_FALSE(bbcPopover.currentTrace());
}

TEST_F(NeedlePopoverTest, FactoryDefaultsGiveAUsefulFirstLook)
{
    for (const char *className : {"VUMeter", "BBCMeter"}) {
        const auto urls = MeterPopoverController::presetURLs(QString::fromLatin1(className));
        ASSERT_EQ(urls.size(), 1) << className;
        EXPECT_TRUE(urls[0].path().endsWith(QStringLiteral("/default.plist")));
    }
    auto vu = Meter::make<VUMeter>();
    auto &popover = open<VUMeterPopoverController>(vu);
    // Starts from a bare meter, so everything checked below comes from the preset and not from
    // stored traces.
    popover.revertToDefault();
    ASSERT_EQ(vu->countOfTraces(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<VUMeterTrace>(vu->traces()[0])->isLED()) << "the LED trace stands first";
    EXPECT_EQ(vu->calibration(), -18);
    EXPECT_EQ(itemTitles(*popover.outlets().tracesPopup), (QStringList{"L", "R"}));
    for (const auto &entry : vu->traces()) {
        auto trace = std::dynamic_pointer_cast<VUMeterTrace>(entry);
        // Presets name ballistics and gradients by identifier. Each name has to lead to an object
        // in the lists, or the trace would be left without one.
        EXPECT_TRUE(trace->ballistic() && trace->gradient())
            << "factory names resolve: " << trace->name().toStdString();
    }

    auto bbc = Meter::make<BBCMeter>();
    open<BBCMeterPopoverController>(bbc).revertToDefault();
    ASSERT_EQ(bbc->countOfTraces(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<BBCMeterTrace>(bbc->traces()[0])->ballistic(),
              lists.ballisticForIdentifier(QStringLiteral("BBCEBU")));
}

// The inner labels of the PPM's dial ("-12" ... "+12" around "TEST") stand
// so close along the arc that "+8" and "+12" ran together at every size:
// only those that keep clear of one another show, the round ones first.
TEST(BBCMeterDial, InnerLabelsNeverRunTogether)
{
    // Serves only as the law the dial is built from and gets no meter, so the test needs neither
    // settings nor audio.
    BBCMeterViewController law;
    for (const double width : {240.0, 320.0, 640.0}) {
        ZEPLayerView view;
        view.resize(int(width), int(width / 2));
        // The view is not shown, so the root layer's frame is set by hand; the dial is laid out
        // from that size.
        view.layer()->setFrame({0, 0, width, width / 2});
        DialAssembly dial(law);
        dial.createLayers(view.layer(), 1);
        dial.layoutSublayersOfLayer(*view.layer());
        view.layer()->layoutIfNeeded();
        struct Shown
        {
            QString text;
            QPointF centre; // in the root layer
            double width;
        };
        std::vector<Shown> shown;
        QStringList all;
        for (const auto &arc : dial.arcs()) {
            for (const auto &tick : arc->ticks()) {
                const ZEPTextLayer &text = *tick->sublabel();
                if (text.string().isEmpty())
                    continue;
                // Collected before the hidden ones are skipped, so the full set of seven can be
                // checked apart from the choice of which ones show.
                all << text.string();
                if (text.isHidden())
                    continue;
                // Each label's centre is taken over into the root layer, the one coordinate system
                // in which the distance between labels of different ticks means something.
                const QPointF centre = text.convertPointToLayer(text.bounds().center(), view.layer().get());
                shown.push_back({text.string(), centre, text.bounds().width()});
            }
        }
        ASSERT_EQ(all.join(' '), QStringLiteral("-12 -8 -4 TEST +4 +8 +12"));
        const std::string where = std::to_string(int(width)) + " points wide";
        QStringList texts;
        for (const Shown &label : shown)
            texts << label.text;
        EXPECT_TRUE(texts.contains(QStringLiteral("TEST"))) << where;
        // Without these checks a dial that hid every label would pass the spacing test below, as
        // there would be no neighbours to compare.
        EXPECT_TRUE(texts.contains(QStringLiteral("+8")) && texts.contains(QStringLiteral("-8")))
            << where << ": " << texts.join(' ').toStdString();
        for (std::size_t i = 1; i < shown.size(); ++i) {
            const double apart = std::hypot(shown[i].centre.x() - shown[i - 1].centre.x(),
                                            shown[i].centre.y() - shown[i - 1].centre.y());
            // Compares the distance between the centres with half of both widths: labels 20 and 30
            // points wide must be more than 25 apart. Only neighbours in tick order are compared,
            // and fewer than two labels give nothing to check.
            EXPECT_GT(apart, (shown[i].width + shown[i - 1].width) / 2)
                << where << ": " << shown[i - 1].text.toStdString() << " touches " << shown[i].text.toStdString();
        }
        // Taken down while the view and its root layer still exist; both are destroyed at the end
        // of this pass, before the next width builds its own.
        dial.destroyLayers();
    }
}
