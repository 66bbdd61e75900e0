#include "meters/measure/SpectrumBandGrid.h"
#include "meters/settings/Ballistic.h"
#include "meters/spectrum/SpectrumFamilyFixture.h"
#include "meters/spectrum/highend/HighEndMeter.h"
#include "meters/spectrum/highend/HighEndMeterTrace.h"
#include "meters/spectrum/lowend/LowEndMeter.h"
#include "meters/spectrum/lowend/LowEndMeterTrace.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/window/MeterPopoverController.h"
#include "support/AllocationCounter.h"
#include "support/SoxTestSupport.h"
#include "support/TestTool.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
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
        TestTool::start(sox, QStringLiteral("/usr/bin/sox"),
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
    template <typename Trace = SpectrumAnalysisTrace>
    std::shared_ptr<Trace> presetTrace(const QString &className, std::shared_ptr<Meter> &meter)
    {
        meter = Meter::meterWithClassName(className);
        const std::optional<QVariantMap> settings = MeterPopoverController::defaultSettings(className, defaults);
        EXPECT_TRUE(meter && settings && meter->setProperties(*settings));
        if (auto *highEnd = dynamic_cast<HighEndMeter *>(meter.get()))
            highEnd->setWidth(600); // the plot of a new window: 30 Hz bands
        if (!meter || meter->countOfTraces() != 1)
            return nullptr;
        auto trace = std::dynamic_pointer_cast<Trace>(meter->objectInTracesAtIndex(0));
        if (trace)
            prepare(*trace);
        return trace;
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
        trace.setResolution(13);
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
    trace.setResolution(13);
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
        trace.setResolution(13);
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

// Each spectrum meter as a new window makes it reads a sox-made
// full-scale sine at the centre of every band that holds the window's
// main lobe at its amplitude, 0 dB, within 0.2 dB: the analyser's
// semitone bands (N = 8192) from 325 Hz to 24 kHz and the spectrogram's
// (N = 2048, so its picture keeps 43 ms columns) from 1.3 kHz, each band
// then at least 3.2 bins wide; the high end's 30 Hz bands from 6 to
// 24 kHz (N = 8192); the low end's 1 Hz bands from 3 to 200 Hz (N =
// 32768, flat top window; at 1 and 2 Hz the sine's mirror image below
// 0 Hz falls into the window's main lobe). Narrower semitone bands read
// a sine between bins low: the transform's resolution, which a higher N
// mends.
TEST_F(SpectrumTraceTest, NewMetersReadASineAtEveryBandCentreAtItsAmplitude)
{
    struct Kind
    {
        const char *meter;
        std::vector<double> centres;
    };
    const auto semitoneCentres = [](double lowest, double highest) {
        std::vector<double> centres;
        for (quint64 k = 0; k < SpectrumBandGrid::bandCount(12, 65536, rate); ++k) {
            const auto band = SpectrumBandGrid::band(12, k, rate);
            const double centre = std::sqrt(double(band.start) * double(band.end));
            if (centre >= lowest && centre <= highest && double(band.end) < rate / 2)
                centres.push_back(centre);
        }
        return centres;
    };
    std::vector<double> highEnd, lowEnd;
    for (int k = 0; k < 600; k += 7)
        highEnd.push_back(6015 + 30 * k);
    highEnd.push_back(23985);
    for (int hertz = 3; hertz <= 200; ++hertz)
        lowEnd.push_back(hertz);
    const Kind kinds[] = {{"SpectrographMeter", semitoneCentres(325, 24000)},
                          {"HighEndMeter", highEnd},
                          {"LowEndMeter", lowEnd},
                          {"SpectrogramMeter", semitoneCentres(1300, 24000)}};
    for (const Kind &kind : kinds) {
        const bool spectrogram = QLatin1String(kind.meter) == QLatin1String("SpectrogramMeter");
        ASSERT_GT(kind.centres.size(), 40u) << kind.meter;
        for (const double centre : kind.centres) {
            SCOPED_TRACE(testing::Message() << kind.meter << " at " << centre << " Hz");
            std::shared_ptr<Meter> meter;
            const auto trace = presetTrace<SpectrumFrontEndTrace>(QLatin1String(kind.meter), meter);
            ASSERT_TRUE(trace);
            feed(*trace, soxSine(centre, spectrogram ? 1 : 4));
            const float *values = spectrogram
                                      ? static_cast<const SpectrogramMeterTrace &>(*trace).bandBuffer().channel(0)
                                      : static_cast<const SpectrumAnalysisTrace &>(*trace).displayBuffer().channel(0);
            // The band that holds the centre: the largest reading.
            const quint64 count = spectrogram ? static_cast<const SpectrogramMeterTrace &>(*trace).bandBuffer().frames()
                                              : static_cast<const SpectrumAnalysisTrace &>(*trace).bandCount();
            EXPECT_NEAR(decibels(double(*std::max_element(values, values + count))), 0.0, 0.2);
        }
    }
}

// Sox's pink noise, averaged over 100 s with half-block overlap, reads
// in each band the level numpy finds there in the whole signal (Parseval)
// within 0.2 dB, in every band at least a bin wide: the third-octave
// table and the 3-per-octave grid at N = 8192 from 20 Hz up, and the
// analyser and the high end as a new window makes them (only averaged, as
// a noise measurement needs). The analyser's (N = 8192) are checked from
// 135 Hz, where they are 1.4 bins wide: its bands of one to 1.3 bins
// below spread the noise's fine structure at their edges through the
// window (a numpy model of the analysis does the same) and read up to
// 0.3 dB off. The high end's top band, which reaches half
// the rate, is left out: the transform has no bin for its last half bin.
// Narrower bands (all of the low end's) read the level of the bin they
// lie in; the spectrogram does not average.
TEST_F(SpectrumTraceTest, PinkNoiseReadsItsBandPowerInEveryBand)
{
    const QString file = folder.filePath(QStringLiteral("pink.f32"));
    TestTool::run(QStringLiteral("/usr/bin/sox"),
                  {"-R", "-n", "-r", "48000", "-t", "f32", file, "synth", "100", "pinknoise", "vol", "0.5"});
    QFile samples(file);
    ASSERT_TRUE(samples.open(QIODevice::ReadOnly));
    const std::vector<float> noise = TestTool::floats(samples.readAll());
    ASSERT_EQ(noise.size(), 4800000u);
    struct Case
    {
        const char *what;
        std::function<std::shared_ptr<SpectrumAnalysisTrace>()> trace;
        std::function<SpectrumBandGrid::Band(quint64)> band;
        double lowest = 20;
    };
    const auto grid = [this](unsigned interpolation) {
        return [this, interpolation] {
            auto trace = std::make_shared<SpectrographMeterTrace>();
            trace->setInterpolation(interpolation);
            trace->setResolution(13);
            prepare(*trace);
            return std::static_pointer_cast<SpectrumAnalysisTrace>(trace);
        };
    };
    const auto octaveGrid = [](unsigned interpolation) {
        return [interpolation](quint64 k) { return SpectrumBandGrid::band(interpolation, k, rate); };
    };
    std::shared_ptr<Meter> meter;
    const Case cases[] = {
        {"third-octave table", grid(31), octaveGrid(31)},
        {"3 per octave", grid(3), octaveGrid(3)},
        {"a new analyser", [&] { return presetTrace(QStringLiteral("SpectrographMeter"), meter); }, octaveGrid(12),
         135},
        {"a new high end", [&] { return presetTrace(QStringLiteral("HighEndMeter"), meter); },
         [](quint64 k) {
             return SpectrumBandGrid::Band{float(6000 + 30 * double(k)), float(6030 + 30 * double(k))};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<SpectrumAnalysisTrace> trace = c.trace();
        ASSERT_TRUE(trace);
        trace->setAveraging(std::numeric_limits<float>::infinity());
        trace->setSpeed(1);
        const double bin = rate / double(trace->fftLength());
        feed(*trace, noise);
        QStringList edges;
        std::vector<quint64> checked;
        for (quint64 k = 0; k < trace->bandCount(); ++k) {
            const auto band = c.band(k);
            if (double(band.start) < c.lowest || double(band.end - band.start) < bin || double(band.end) >= rate / 2)
                continue;
            checked.push_back(k);
            edges << QString::number(double(band.start), 'g', 9) << QString::number(double(band.end), 'g', 9);
        }
        const std::vector<double> levels = reference(QStringList{"bandlevels", file, "48000"} + edges);
        ASSERT_EQ(levels.size(), checked.size());
        ASSERT_GT(checked.size(), 25u);
        for (std::size_t i = 0; i < checked.size(); ++i)
            EXPECT_NEAR(decibels(double(band(*trace, checked[i]))), decibels(levels[i]), 0.2)
                << "band " << checked[i] << " from " << c.band(checked[i]).start << " Hz";
    }
}

// The ballistic smooths when there is no averaging; silence falls away.
TEST_F(SpectrumTraceTest, WithoutAveragingTheBallisticSmoothsAndSilenceFalls)
{
    SpectrographMeterTrace trace;
    trace.setResolution(13);
    ASSERT_TRUE(trace.ballistic()) << "the factory \"digital\" ballistic";
    prepare(trace);
    const quint64 k = bandHolding(trace, 1000);
    feed(trace, sine(1000, 8192 * 8));
    const float loud = band(trace, k);
    EXPECT_GT(decibels(double(loud)), -3.0);
    feed(trace, std::vector<float>(48000 * 3, 0.0f));
    EXPECT_LT(band(trace, k), loud * 0.01f);
}

// A ballistic with a hold keeps a band that drops where it was until the
// hold runs out (far longer than this test); one without falls from the
// next block, in the shown bands too.
TEST_F(SpectrumTraceTest, ABandThatDropsIsHeldOnlyByABallisticWithAHold)
{
    for (double hold : {0.0, 600.0}) {
        SpectrographMeterTrace trace;
        trace.setResolution(13);
        auto ballistic = Ballistic::ballistic();
        ballistic->setRiseTime(0);
        ballistic->setFallAmount(0.1);
        ballistic->setFallTime(0.85);
        ballistic->setHoldTime(hold);
        trace.setBallistic(ballistic);
        prepare(trace);
        const quint64 k = bandHolding(trace, 1000);
        feed(trace, sine(1000, 8192 * 8));
        const float loud = band(trace, k);
        EXPECT_GT(decibels(double(loud)), -3.0) << hold;
        feed(trace, std::vector<float>(48000 * 3, 0.0f));
        if (hold > 0)
            EXPECT_EQ(band(trace, k), loud) << "held";
        else
            EXPECT_LT(band(trace, k), loud * 0.01f) << "fallen";
        EXPECT_EQ(trace.shownBands().value(0, k), band(trace, k)) << hold;
    }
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
    constexpr unsigned byDefault = SpectrographMeterTrace::defaultResolution;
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
        {"speed 2 (would never finish)", {{"speed", 2.0}}, byDefault, 1, 0},
        {"speed 3 (would copy from before the start)", {{"speed", 3.0}}, byDefault, 1, 0},
        {"negative speed", {{"speed", -1.0}}, byDefault, 0, 0},
        {"speed not a number", {{"speed", nan}}, byDefault, 0, 0},
        {"averaging 1e30", {{"averaging", 1e30}}, byDefault, 0, SpectrumAnalysisTrace::maximumAveraging},
        {"negative averaging", {{"averaging", -5.0}}, byDefault, 0, 0},
        {"averaging not a number", {{"averaging", nan}}, byDefault, 0, 0},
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
    trace.setResolution(13);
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
