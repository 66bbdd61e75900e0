#include "meters/measure/SpectrumBandGrid.h"
#include "meters/settings/Ballistic.h"
#include "meters/spectrum/HighEndMeter.h"
#include "meters/spectrum/HighEndMeterTrace.h"
#include "meters/spectrum/LowEndMeter.h"
#include "meters/spectrum/LowEndMeterTrace.h"
#include "meters/spectrum/SpectrographMeterTrace.h"
#include "meters/spectrum/SpectrumFamilyFixture.h"
#include "meters/window/MeterPopoverController.h"
#include "support/AllocationCounter.h"
#include "support/SoxTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

class SpectrumTraceTest : public SpectrumFamilyFixture
{
protected:
    // The band of the trace's grid at 48 kHz that holds the frequency.
    static quint64 bandHolding(const SpectrographMeterTrace &trace, double frequency)
    {
        for (quint64 k = 0; k < trace.bandCount(); ++k) {
            const auto band = SpectrumBandGrid::band(trace.interpolation(), k, rate);
            if (double(band.start) <= frequency && frequency < double(band.end))
                return k;
        }
        return trace.bandCount();
    }

    static float band(const SpectrumAnalysisTrace &trace, quint64 index)
    {
        return trace.displayBuffer().channel(0)[index];
    }

    // The samples of a sox-made signal ("whitenoise", "pinknoise") of the
    // given seconds at 48 kHz, the same on every run.
    std::vector<float> soxNoise(const char *kind, int seconds)
    {
        const QString file = folder.filePath(QStringLiteral("%1.wav").arg(QLatin1String(kind)));
        QProcess sox;
        sox.start(QStringLiteral("/usr/bin/sox"),
                  {"-R", "-n", "-r", "48000", "-e", "floating-point", "-b", "32", file, "synth",
                   QString::number(seconds), QLatin1String(kind), "vol", "0.5"});
        sox.waitForFinished(60000);
        return soxtest::soxSamples(file);
    }

    // A full-scale sine that sox makes, at 48 kHz.
    static std::vector<float> soxSine(double frequency, int seconds)
    {
        return soxtest::soxGenerated({"-r", "48000", "-t", "f32", "-", "synth", QString::number(seconds), "sine",
                                      QString::number(frequency, 'g', 12)});
    }

    // A JSON list of numbers from scripts/test/spectrum_reference.py.
    static std::vector<double> reference(const QStringList &arguments)
    {
        std::vector<double> values;
        for (const QJsonValue value :
             QJsonDocument::fromJson(TestTool::script("spectrum_reference.py", arguments)).array())
            values.push_back(value.toDouble());
        return values;
    }

    // The one trace of a meter of the class as a new window makes it (the
    // defaults a meter set gives a new meter: here its factory preset), on
    // the mono bundle, initialised at 48 kHz.
    std::shared_ptr<SpectrumAnalysisTrace> presetTrace(const QString &className, std::shared_ptr<Meter> &meter)
    {
        meter = Meter::meterWithClassName(className);
        const std::optional<QVariantMap> settings = MeterPopoverController::defaultSettings(className, defaults);
        EXPECT_TRUE(meter && settings && meter->setProperties(*settings));
        if (auto *highEnd = dynamic_cast<HighEndMeter *>(meter.get()))
            highEnd->setWidth(600); // the plot of a new window: 30 Hz bands
        if (!meter || meter->countOfTraces() != 1)
            return nullptr;
        auto trace = std::dynamic_pointer_cast<SpectrumAnalysisTrace>(meter->objectInTracesAtIndex(0));
        if (trace)
            prepare(*trace);
        return trace;
    }

    // The highest band of the trace's display, in dB.
    static double peak(const SpectrumAnalysisTrace &trace)
    {
        const float *values = trace.displayBuffer().channel(0);
        return decibels(double(*std::max_element(values, values + trace.bandCount())));
    }
};

} // namespace

// A full-scale sine through the whole road, averaged, reads 0 dB in its
// band for the default and the other windows; silence beside it stays
// far below.
TEST_F(SpectrumTraceTest, AFullScaleSineReadsZeroDecibelsInItsBand)
{
    for (const char *window : {"blackman", "hanning", "flatTop", "nuttall"}) {
        SpectrographMeterTrace trace;
        trace.setWindowType(QLatin1String(window));
        trace.setAveraging(std::numeric_limits<float>::infinity());
        prepare(trace);
        ASSERT_EQ(trace.bandCount(), 174u);
        const quint64 k = bandHolding(trace, 1000);
        const auto edges = SpectrumBandGrid::band(12, k, rate);
        feed(trace, sine((double(edges.start) + double(edges.end)) / 2, 8192 * 4));
        EXPECT_NEAR(decibels(double(band(trace, k))), 0.0, 0.1) << window;
        EXPECT_LT(decibels(double(band(trace, k - 6))), -60.0) << window << ": half an octave below";
    }
}

// Averaging over a second restarts from the first spectrum at its full
// level, not at a sixth of it.
TEST_F(SpectrumTraceTest, TheFirstAveragedAnalysisReadsInFull)
{
    SpectrographMeterTrace trace;
    trace.setAveraging(1);
    prepare(trace);
    const quint64 k = bandHolding(trace, 1000);
    feed(trace, sine(1000, 8192));
    EXPECT_NEAR(decibels(double(band(trace, k))), 0.0, 0.5);
}

// Sox's noises: white reads flat under "white", pink reads flat under
// "pink" (the energy sum), on the third-octave grid.
TEST_F(SpectrumTraceTest, WhiteAndPinkNoiseReadFlatUnderTheirWeighting)
{
    struct Case
    {
        const char *noise;
        const char *weighting;
        double lowest, highest, spread;
    } cases[] = {
        {"whitenoise", "white", 50, 15000, 2.0},
        {"pinknoise", "pink", 100, 10000, 3.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.noise);
        SpectrographMeterTrace trace;
        trace.setInterpolation(3);
        trace.setWeighting(QLatin1String(c.weighting));
        trace.setAveraging(std::numeric_limits<float>::infinity());
        prepare(trace);
        const std::vector<float> noise = soxNoise(c.noise, 20);
        ASSERT_GT(noise.size(), 48000u * 19);
        feed(trace, noise);
        double quietest = 1e9, loudest = -1e9;
        for (quint64 k = 0; k < trace.bandCount(); ++k) {
            const auto edges = SpectrumBandGrid::band(3, k, rate);
            if (double(edges.start) < c.lowest || double(edges.end) > c.highest)
                continue;
            const double level = decibels(double(band(trace, k)));
            quietest = std::min(quietest, level);
            loudest = std::max(loudest, level);
        }
        EXPECT_LT(loudest - quietest, c.spread) << "from " << quietest << " to " << loudest << " dB";
    }
}

// The spectrum meters as a new window makes them read a sox-made
// full-scale sine at its amplitude: the analyser and the high end (600
// bands of 30 Hz) at band centres within 0.2 dB; the low end, whose 1 Hz
// bands are narrower than its 1.46 Hz bins, at the level scipy's Blackman
// window gives a sine at its distance from the nearest bin: 0 dB on a
// bin, the window's own scalloping between bins.
TEST_F(SpectrumTraceTest, NewMetersReadAFullScaleSineAtItsAmplitude)
{
    const double bin = rate / 32768; // the low end's
    const auto note = [](double semitones) { return 440 * std::pow(2.0, semitones / 12); };
    struct Case
    {
        const char *meter;
        double frequency;
    } cases[] = {
        {"LowEndMeter", 50},
        {"LowEndMeter", 50.4},
        {"LowEndMeter", 120},
        {"LowEndMeter", 10 * bin},
        {"LowEndMeter", 35 * bin},
        {"LowEndMeter", 34.5 * bin},
        {"LowEndMeter", 130.25 * bin},
        {"HighEndMeter", 6015},
        {"HighEndMeter", 9015},
        {"HighEndMeter", 14985},
        {"HighEndMeter", 23985},
        {"SpectrographMeter", note(14.5)}, // 1017 Hz, the middle of its semitone band
        {"SpectrographMeter", note(50.5)},
    };
    QStringList lowEnd;
    for (const Case &c : cases) {
        if (QLatin1String(c.meter) == QLatin1String("LowEndMeter"))
            lowEnd << QString::number(c.frequency, 'g', 12);
    }
    const std::vector<double> scalloping = reference(QStringList{"scalloping", "blackman", "32768", "48000"} + lowEnd);
    ASSERT_EQ(scalloping.size(), std::size_t(lowEnd.size()));
    std::size_t lowEndCase = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.meter << " at " << c.frequency << " Hz");
        std::shared_ptr<Meter> meter;
        const auto trace = presetTrace(QLatin1String(c.meter), meter);
        ASSERT_TRUE(trace);
        const bool isLowEnd = QLatin1String(c.meter) == QLatin1String("LowEndMeter");
        const double expected = isLowEnd ? scalloping[lowEndCase++] : 0.0;
        feed(*trace, soxSine(c.frequency, 4));
        EXPECT_NEAR(peak(*trace), expected, 0.2);
    }
}

// Sox's pink noise, averaged over 100 s with half-block overlap, reads
// in each band the level numpy finds there in the whole signal (Parseval)
// within 0.2 dB: every band of the third-octave table and of the
// 3-per-octave grid (N = 8192) from 20 Hz up that is at least a bin
// wide. Narrower bands read the level of the bin they lie in.
TEST_F(SpectrumTraceTest, PinkNoiseReadsItsBandPowerInEveryBand)
{
    const QString file = folder.filePath(QStringLiteral("pink.f32"));
    TestTool::run(QStringLiteral("/usr/bin/sox"),
                  {"-R", "-n", "-r", "48000", "-t", "f32", file, "synth", "100", "pinknoise", "vol", "0.5"});
    QFile samples(file);
    ASSERT_TRUE(samples.open(QIODevice::ReadOnly));
    const std::vector<float> noise = TestTool::floats(samples.readAll());
    ASSERT_EQ(noise.size(), 4800000u);
    const double bin = rate / 8192;
    for (unsigned grid : {31u, 3u}) {
        SCOPED_TRACE(testing::Message() << "grid " << grid);
        SpectrographMeterTrace trace;
        trace.setInterpolation(grid);
        trace.setAveraging(std::numeric_limits<float>::infinity());
        trace.setSpeed(1);
        prepare(trace);
        feed(trace, noise);
        QStringList edges;
        std::vector<quint64> checked;
        for (quint64 k = 0; k < trace.bandCount(); ++k) {
            const auto band = SpectrumBandGrid::band(grid, k, rate);
            if (band.start < 20 || double(band.end - band.start) < bin)
                continue;
            checked.push_back(k);
            edges << QString::number(double(band.start), 'g', 9) << QString::number(double(band.end), 'g', 9);
        }
        const std::vector<double> levels = reference(QStringList{"bandlevels", file, "48000"} + edges);
        ASSERT_EQ(levels.size(), checked.size());
        ASSERT_GT(checked.size(), 25u);
        for (std::size_t i = 0; i < checked.size(); ++i)
            EXPECT_NEAR(decibels(double(band(trace, checked[i]))), decibels(levels[i]), 0.2)
                << "band " << checked[i] << " from " << SpectrumBandGrid::band(grid, checked[i], rate).start << " Hz";
    }
}

// The ballistic smooths when there is no averaging; silence falls away.
TEST_F(SpectrumTraceTest, WithoutAveragingTheBallisticSmoothsAndSilenceFalls)
{
    SpectrographMeterTrace trace;
    ASSERT_TRUE(trace.ballistic()) << "the factory \"digital\" ballistic";
    prepare(trace);
    const quint64 k = bandHolding(trace, 1000);
    feed(trace, sine(1000, 8192 * 8));
    const float loud = band(trace, k);
    EXPECT_GT(decibels(double(loud)), -3.0);
    feed(trace, std::vector<float>(48000 * 3, 0.0f));
    EXPECT_LT(band(trace, k), loud * 0.01f);
}

// Band layouts: the grid, the resolution and the rate give the count; the
// buffers never grow beyond their capacity.
TEST_F(SpectrumTraceTest, BandCountsFollowTheGridResolutionAndRate)
{
    SpectrographMeterTrace trace;
    EXPECT_EQ(trace.bandCount(), SpectrographMeterTrace::bandCapacity) << "until a rate is known";
    prepare(trace);
    struct Case
    {
        qint64 interpolation, resolution;
        quint64 bands;
    } cases[] = {{12, 13, 174}, {3, 13, 44}, {24, 10, 348}, {31, 13, 31}, {0, 16, 32768}, {0, 10, 512}, {0, 40, 32768}};
    for (const Case &c : cases) {
        trace.setInterpolation(c.interpolation);
        trace.setResolution(c.resolution);
        EXPECT_EQ(trace.bandCount(), c.bands) << c.interpolation << " " << c.resolution;
    }
    trace.setInterpolation(std::numeric_limits<qint64>::max());
    EXPECT_EQ(trace.bandCount(), SpectrographMeterTrace::bandCapacity);
}

// Documents can carry any value: each is held where the analysis stays
// bounded, and analysing afterwards neither hangs nor reads or writes
// outside the buffers.
TEST_F(SpectrumTraceTest, HostileDocumentsAreHeldWithinBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *what;
        QVariantMap properties;
        unsigned resolution;
        double speed;
        float averaging;
    } cases[] = {
        {"resolution 0", {{"resolution", 0}}, 1, 0, 0},
        {"resolution 17", {{"resolution", 17}}, 16, 0, 0},
        {"resolution 64", {{"resolution", 64}}, 16, 0, 0},
        {"negative resolution", {{"resolution", -3}}, 1, 0, 0},
        {"speed 2 (would never finish)", {{"speed", 2.0}}, 13, 1, 0},
        {"speed 3 (would copy from before the start)", {{"speed", 3.0}}, 13, 1, 0},
        {"negative speed", {{"speed", -1.0}}, 13, 0, 0},
        {"speed not a number", {{"speed", nan}}, 13, 0, 0},
        {"averaging 1e30", {{"averaging", 1e30}}, 13, 0, SpectrumAnalysisTrace::maximumAveraging},
        {"negative averaging", {{"averaging", -5.0}}, 13, 0, 0},
        {"averaging not a number", {{"averaging", nan}}, 13, 0, 0},
        {"everything at once",
         {{"resolution", 1}, {"speed", 1.0}, {"averaging", 1e30}, {"interpolation", 0}},
         1,
         1,
         SpectrumAnalysisTrace::maximumAveraging},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SpectrographMeterTrace trace;
        trace.setProperties(c.properties);
        EXPECT_EQ(trace.resolution(), c.resolution);
        EXPECT_EQ(trace.speed(), c.speed);
        EXPECT_EQ(trace.averaging(), c.averaging);
        prepare(trace);
        feed(trace, sine(1000, 8192 * 2));
        for (quint64 k = 0; k < trace.bandCount(); ++k)
            ASSERT_TRUE(std::isfinite(band(trace, k))) << k;
    }
}

// The stored form reads back, and older documents' keys give their values.
TEST_F(SpectrumTraceTest, StoredAndOlderKeys)
{
    SpectrographMeterTrace original;
    original.setName("Left");
    original.setCombine("difference");
    original.setGain(-6);
    original.setAveraging(3);
    original.setResolution(15);
    original.setInterpolation(24);
    original.setWindowType("flatTop");
    original.setWeighting("white");
    original.setSpeed(0.5);
    original.setStyle("curves");
    original.setFill("faded");
    original.setLineWidth(2.5);
    original.setColor(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1.0f));
    SpectrographMeterTrace copy;
    copy.setProperties(original.properties());
    EXPECT_EQ(copy.properties(), original.properties());
    EXPECT_EQ(copy.interpolation(), 24u);
    EXPECT_EQ(copy.color(), original.color());

    struct Case
    {
        const char *what;
        QVariantMap properties;
        std::function<bool(const SpectrographMeterTrace &)> holds;
    } cases[] = {
        {"Gain 0.5 is -6.02 dB", {{"Gain", 0.5}}, [](auto &t) { return std::abs(t.gain() + 6.0206) < 1e-3; }},
        {"Thick gives width 2", {{"Thick", true}}, [](auto &t) { return t.lineWidth() == 2.0; }},
        {"Style 2 is bars", {{"Style", 2}}, [](auto &t) { return t.style() == "bars"; }},
        {"Fill 3 is translucent", {{"Fill", 3}}, [](auto &t) { return t.fill() == "translucent"; }},
        {"Combine 7 changes nothing", {{"Combine", 7}}, [](auto &t) { return t.combine() == "sum"; }},
        {"Combine 3 is averageDifference",
         {{"Combine", 3}},
         [](auto &t) { return t.combine() == "averageDifference"; }},
        {"no ballistic key: none", {}, [](auto &t) { return !t.ballistic(); }},
        {"Ballistics names one",
         {{"Ballistics", "VU"}},
         [](auto &t) { return t.ballistic() && t.ballistic()->identifier() == "VU"; }},
        {"Average when averaging is absent", {{"Average", 5.0}}, [](auto &t) { return t.averaging() == 5.0f; }},
        {"averaging wins over Average",
         {{"Average", 5.0}, {"averaging", 1.0}},
         [](auto &t) { return t.averaging() == 1.0f; }},
        {"a colour component that is no number",
         {{"color", QVariantMap{{"red", "x"}}}},
         [](auto &t) { return t.color() == QColor::fromRgbF(0, 1, 0, 1); }},
    };
    for (const Case &c : cases) {
        SpectrographMeterTrace trace;
        trace.setProperties(c.properties);
        EXPECT_TRUE(c.holds(trace)) << c.what;
    }
}

TEST_F(SpectrumTraceTest, AnalysingAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocations are not counted in this build";
    SpectrographMeterTrace trace;
    trace.setAveraging(3);
    prepare(trace);
    auto block = ZEPAudioBufferList::create(1, blockFrames);
    const std::vector<float> signal = sine(1000, blockFrames);
    std::copy(signal.begin(), signal.end(), block->channel(0));
    for (int i = 0; i < 32; ++i)
        trace.analyze(*block);
    AllocationCounter counter;
    for (int i = 0; i < 64; ++i)
        trace.analyze(*block);
    EXPECT_EQ(counter.count(), 0u);
}

// The high-end trace lays one band per point of its meter's width between
// the meter's frequencies; the low-end trace one band per hertz.
TEST_F(SpectrumTraceTest, ZoomTracesLayTheirBandsFromTheirMeter)
{
    auto highEnd = Meter::make<HighEndMeter>();
    ASSERT_TRUE(highEnd);
    auto high = std::make_shared<HighEndMeterTrace>();
    EXPECT_EQ(high->bandCount(), 0u) << "no meter, no bands";
    highEnd->insertObject(high, 0);
    highEnd->setWidth(600);
    EXPECT_EQ(high->bandCount(), 600u);
    highEnd->setWidth(3000);
    EXPECT_EQ(high->bandCount(), 2048u);
    highEnd->setWidth(0);
    EXPECT_EQ(high->bandCount(), 0u);
    highEnd->setWidth(600);
    high->setAveraging(std::numeric_limits<float>::infinity());
    prepare(*high);
    // 30-Hz bands from 6 kHz: a sine at 9015 Hz is in the middle of band 100.
    feed(*high, sine(9015, 4096 * 4));
    EXPECT_NEAR(decibels(double(band(*high, 100))), -1.5, 1.5) << "a 30 Hz band holds most of the sine";
    EXPECT_LT(band(*high, 90), band(*high, 100) * 0.01f);
    highEnd->setMinimumFrequency(30000);
    highEnd->setMaximumFrequency(10);
    feed(*high, sine(9015, 4096 * 2));
    highEnd->removeObjectFromTracesAtIndex(0);
    feed(*high, sine(9015, 4096 * 2)); // a trace that left its meter still analyses safely

    auto lowEnd = Meter::make<LowEndMeter>();
    ASSERT_TRUE(lowEnd);
    auto low = std::make_shared<LowEndMeterTrace>();
    lowEnd->insertObject(low, 0);
    EXPECT_EQ(low->bandCount(), 200u);
    lowEnd->setMaximumFrequency(200.9);
    EXPECT_EQ(low->bandCount(), 200u);
    lowEnd->setMaximumFrequency(20000);
    EXPECT_EQ(low->bandCount(), 10000u);
    lowEnd->setMaximumFrequency(200);
    low->setWeighting("white");
    low->setAveraging(std::numeric_limits<float>::infinity());
    prepare(*low);
    feed(*low, sine(50, 32768 * 2));
    const float *values = low->displayBuffer().channel(0);
    EXPECT_EQ(std::max_element(values, values + low->bandCount()) - values, 49) << "50 Hz peaks at index 49";
}
