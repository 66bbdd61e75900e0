#include "meters/transfer/CoherenceMeterTrace.h"
#include "meters/transfer/ComparePhaseMeterTrace.h"
#include "meters/transfer/CompareSpectraMeterTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/settings/Bundle.h"

#include "support/AllocationCounter.h"
#include "support/MonoBundleFixture.h"
#include "support/TestTool.h"
#include "support/Watchdog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double transferRate = 48000;
constexpr double pi = std::numbers::pi;

struct SignalPair
{
    std::vector<float> x;
    std::vector<float> y;
};

std::vector<float> whiteNoise(std::size_t frames, unsigned seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<float> normal(0.0f, 0.25f);
    std::vector<float> samples(frames);
    for (float &sample : samples)
        sample = normal(generator);
    return samples;
}

// `source` delayed by `frames` frames (zeros before it).
std::vector<float> delayed(const std::vector<float> &source, std::size_t frames)
{
    std::vector<float> samples(source.size(), 0.0f);
    for (std::size_t i = frames; i < source.size(); ++i)
        samples[i] = source[i - frames];
    return samples;
}

// Wraps an angle into -pi .. pi.
double wrapped(double angle)
{
    return std::remainder(angle, 2 * pi);
}

// Two sources on channels 0 (X) and 1 (Y) of the merged buffer.
class TransferTraceTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        second->addChannelIndex(1);
        second->setAvailable(true);
    }

    template <class Trace>
    std::shared_ptr<Trace> make(unsigned resolution, unsigned interpolation = 0)
    {
        auto trace = std::make_shared<Trace>();
        trace->setChannelXBundle(mono);
        trace->setChannelYBundle(second);
        trace->setResolution(resolution);
        trace->setInterpolation(interpolation);
        EXPECT_TRUE(trace->initializeForSampleRate(transferRate, 512));
        return trace;
    }

    // Hands the pair to the trace in blocks, starting at `first`.
    static void feed(TransferMeterTrace &trace, const SignalPair &pair, std::size_t block = 512, std::size_t first = 0)
    {
        auto buffer = ZEPAudioBufferList::create(2, block);
        for (std::size_t start = first; start + block <= pair.x.size(); start += block) {
            std::copy_n(pair.x.begin() + std::ptrdiff_t(start), block, buffer->channel(0));
            std::copy_n(pair.y.begin() + std::ptrdiff_t(start), block, buffer->channel(1));
            trace.analyze(*buffer);
        }
    }

    static std::vector<float> shown(const TransferMeterTrace &trace)
    {
        std::vector<float> values;
        trace.display().copyChannel(0, values);
        return values;
    }

    std::shared_ptr<Bundle> second = Bundle::bundle();
};

// The readings of scripts/test/transfer_reference.py for the pair (and
// the bands "low:high,...", when given).
QJsonObject referenceReadings(const SignalPair &pair, quint64 n, quint64 hop, const QString &bands = {})
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("pair.f32")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < pair.x.size(); ++i) {
        interleaved.push_back(pair.x[i]);
        interleaved.push_back(pair.y[i]);
    }
    file.write(reinterpret_cast<const char *>(interleaved.data()), qint64(interleaved.size() * sizeof(float)));
    file.close();
    QStringList arguments{file.fileName(), QString::number(n), QString::number(hop), QStringLiteral("blackman")};
    if (!bands.isEmpty())
        arguments.append(bands);
    const QByteArray output = TestTool::script(QStringLiteral("transfer_reference.py"), arguments);
    return QJsonDocument::fromJson(output).object();
}

// Y is X through a one-pole low-pass plus noise of its own, so the
// coherence falls from near 1 at low frequencies towards 0 at high ones.
SignalPair partlyCoherentPair(std::size_t frames)
{
    SignalPair pair{whiteNoise(frames, 7), whiteNoise(frames, 8)};
    float state = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        state += 0.05f * (pair.x[i] - state);
        pair.y[i] = 2.0f * state + 0.05f * pair.y[i];
    }
    return pair;
}

// Three seconds of sox's pink noise on X and the second channel made
// from the first by the effects.
SignalPair soxPinkPair(const QStringList &effects)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pink.f32"));
    // -R: the same noise on every run.
    const QStringList arguments{QStringLiteral("-R"),    QStringLiteral("-n"),  QStringLiteral("-r"),
                                QStringLiteral("48000"), QStringLiteral("-c"),  QStringLiteral("2"),
                                QStringLiteral("-t"),    QStringLiteral("f32"), path,
                                QStringLiteral("synth"), QStringLiteral("3"),   QStringLiteral("pinknoise")};
    EXPECT_EQ(QProcess::execute(QStringLiteral("/usr/bin/sox"), arguments + effects), 0);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<float> frames = TestTool::floats(file.readAll());
    SignalPair pair;
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        pair.x.push_back(frames[i]);
        pair.y.push_back(frames[i + 1]);
    }
    return pair;
}

} // namespace

// The three readings per bin against numpy and scipy on the same frames:
// the coherence summed over every analysis, the phase and the level
// difference of the last one. Bins where Y is far below X are left to
// the float precision of both.
TEST_F(TransferTraceTest, BinReadingsMatchScipyAndNumpyOverTheSameFrames)
{
    constexpr quint64 n = 1024;
    for (const double speed : {0.0, 1.0}) {
        SCOPED_TRACE(speed);
        const quint64 hop = speed > 0 ? n / 2 : n;
        const SignalPair pair = partlyCoherentPair(n + 23 * hop);
        const QJsonObject reference = referenceReadings(pair, n, hop);
        ASSERT_EQ(reference.value(QStringLiteral("segments")).toInt(), 24);

        auto coherence = make<CoherenceMeterTrace>(10);
        auto phase = make<ComparePhaseMeterTrace>(10);
        auto difference = make<CompareSpectraMeterTrace>(10);
        for (TransferMeterTrace *trace :
             {static_cast<TransferMeterTrace *>(coherence.get()), static_cast<TransferMeterTrace *>(phase.get()),
              static_cast<TransferMeterTrace *>(difference.get())}) {
            trace->setSpeed(speed);
            feed(*trace, pair);
        }
        EXPECT_EQ(coherence->summedAnalyses(), 24u);
        const std::vector<float> coherences = shown(*coherence);
        const std::vector<float> phases = shown(*phase);
        const std::vector<float> differences = shown(*difference);
        ASSERT_EQ(coherences.size(), n / 2);
        const QJsonArray wantedCoherence = reference.value(QStringLiteral("coherence")).toArray();
        const QJsonArray wantedPhase = reference.value(QStringLiteral("phase")).toArray();
        const QJsonArray wantedDifference = reference.value(QStringLiteral("difference")).toArray();
        for (quint64 k = 1; k < n / 2; ++k) {
            EXPECT_NEAR(coherences[k], wantedCoherence[qsizetype(k)].toDouble(), 2e-3) << "bin " << k;
            if (std::fabs(wantedDifference[qsizetype(k)].toDouble()) < 60) {
                EXPECT_NEAR(wrapped(double(phases[k]) - wantedPhase[qsizetype(k)].toDouble()), 0, 2e-3) << "bin " << k;
                EXPECT_NEAR(differences[k], wantedDifference[qsizetype(k)].toDouble(), 2e-3) << "bin " << k;
            }
        }
    }
}

// Y is X delayed by m frames: the averaged phasor of each bin reads
// -2 pi f m / rate, wrapped into -pi .. pi.
TEST_F(TransferTraceTest, ThePhaseOfADelayedSignalIsMinusTwoPiFrequencyTimesDelayWrapped)
{
    const std::vector<float> noise = whiteNoise(40 * 8192, 3);
    for (const std::size_t lag : {1u, 10u, 37u}) {
        auto trace = make<ComparePhaseMeterTrace>(13);
        trace->setAveraging(std::numeric_limits<float>::infinity());
        feed(*trace, {noise, delayed(noise, lag)});
        const std::vector<float> phases = shown(*trace);
        for (const double frequency : {100.0, 1000.0, 2000.0, 5000.0, 10000.0}) {
            const auto bin = std::size_t(std::lround(frequency * 8192 / transferRate));
            const double binFrequency = double(bin) * transferRate / 8192;
            const double wanted = wrapped(-2 * pi * binFrequency * double(lag) / transferRate);
            EXPECT_NEAR(wrapped(double(phases[bin]) - wanted), 0, 0.05) << lag << " frames at " << frequency << " Hz";
        }
    }
}

// The plain mean of raw phase differences would read near 0 at the seam;
// the mean phasor of an inverted signal keeps pi.
TEST_F(TransferTraceTest, AnInvertedSignalAveragesToPiNotToZero)
{
    const std::vector<float> noise = whiteNoise(30 * 4096, 4);
    std::vector<float> inverted(noise.size());
    std::transform(noise.begin(), noise.end(), inverted.begin(), [](float v) { return -v; });
    auto trace = make<ComparePhaseMeterTrace>(12, 12);
    trace->setAveraging(std::numeric_limits<float>::infinity());
    feed(*trace, {noise, inverted});
    const std::vector<float> phases = shown(*trace);
    ASSERT_GT(phases.size(), 100u);
    for (std::size_t band = 20; band < phases.size(); ++band)
        EXPECT_NEAR(std::fabs(phases[band]), pi, 1e-3) << band;
}

// Every whole frame count m/48000 s becomes m frames again; truncating
// would lose one for thousands of them (1.125 ms to 53).
TEST(TransferTraceDelay, EveryWholeFrameDelayComesBackAsThatManyFrames)
{
    int wrong = 0;
    for (qint64 m = 0; m <= 48000; ++m)
        wrong += TwoSignalTrace::delayFramesForTime(double(m) / 48000, 48000) != m;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(TwoSignalTrace::delayFramesForTime(0.001125, 48000), 54);
}

// A delay set to match the lag aligns both frames: phase 0 and full
// coherence where the unmatched delay read the lag's phase.
TEST_F(TransferTraceTest, AMatchingDelayOnTheLeadingSignalAlignsTheFrames)
{
    const std::vector<float> noise = whiteNoise(20 * 8192, 5);
    const SignalPair pair{noise, delayed(noise, 54)};
    auto phase = make<ComparePhaseMeterTrace>(13);
    auto coherence = make<CoherenceMeterTrace>(13);
    for (TransferMeterTrace *trace :
         {static_cast<TransferMeterTrace *>(phase.get()), static_cast<TransferMeterTrace *>(coherence.get())}) {
        trace->setDelayChannelX(true);
        trace->setDelayTime(0.001125);
        feed(*trace, pair);
    }
    const std::vector<float> phases = shown(*phase);
    const std::vector<float> coherences = shown(*coherence);
    for (std::size_t bin = 10; bin < 4000; bin += 97) {
        EXPECT_NEAR(phases[bin], 0, 1e-3) << bin;
        EXPECT_NEAR(coherences[bin], 1, 1e-4) << bin;
    }
}

// Two independent noises: no evidence before two analyses, then the
// estimate falls as 1/K over K analyses (the mean over the bins), so it
// reads below 0.1 from the eleventh on; a new delay or a clear starts
// it again.
TEST_F(TransferTraceTest, CoherenceOfIndependentNoisesShowsNothingUntilTwoAnalysesThenFallsAsOneOverK)
{
    constexpr std::size_t n = 1024;
    const SignalPair pair{whiteNoise(40 * n, 11), whiteNoise(40 * n, 12)};
    auto trace = make<CoherenceMeterTrace>(10);
    const auto meanShown = [&] {
        const std::vector<float> values = shown(*trace);
        double sum = 0;
        for (std::size_t bin = 1; bin < values.size(); ++bin)
            sum += double(values[bin]);
        return sum / double(values.size() - 1);
    };
    quint64 below = 0;
    for (std::size_t analysis = 0; analysis < 40; ++analysis) {
        const auto first = std::ptrdiff_t(analysis * n);
        feed(*trace, {std::vector<float>(pair.x.begin() + first, pair.x.begin() + first + std::ptrdiff_t(n)),
                      std::vector<float>(pair.y.begin() + first, pair.y.begin() + first + std::ptrdiff_t(n))});
        const quint64 k = trace->summedAnalyses();
        ASSERT_EQ(k, analysis + 1);
        if (k == 1) {
            EXPECT_EQ(meanShown(), 0) << "a single pair of spectra is no evidence";
            continue;
        }
        EXPECT_NEAR(meanShown() * double(k), 1, 0.2) << k;
        if (below == 0 && meanShown() < 0.1)
            below = k;
    }
    EXPECT_GE(below, 10u);
    EXPECT_LE(below, 12u);

    trace->setDelayTime(0.0001);
    EXPECT_EQ(trace->summedAnalyses(), 0u) << "a new delay restarts the sums";
    feed(*trace, {std::vector<float>(pair.x.begin(), pair.x.begin() + 2 * n),
                  std::vector<float>(pair.y.begin(), pair.y.begin() + 2 * n)});
    EXPECT_GT(meanShown(), 0.3);
    trace->clear();
    EXPECT_EQ(meanShown(), 0);
    EXPECT_EQ(trace->summedAnalyses(), 0u);
}

// sox's pink noise with the second channel made from the first: each
// kind reads what the mix says, in every band of the third-octave table
// with signal.
TEST_F(TransferTraceTest, SoxMixesOfPinkNoiseReadTheirGainAndPhase)
{
    const struct
    {
        const char *remix;
        double coherence;
        double decibels;
        double phase; // magnitude
    } rows[] = {
        {"1v1", 1, 0, 0},
        {"1v-1", 1, 0, pi},
        {"1v0.5", 1, 20 * std::log10(2.0), 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.remix);
        const SignalPair pair = soxPinkPair({QStringLiteral("remix"), QStringLiteral("1"), QLatin1String(row.remix),
                                             QStringLiteral("gain"), QStringLiteral("-6")});
        auto coherence = make<CoherenceMeterTrace>(13, 31);
        auto difference = make<CompareSpectraMeterTrace>(13, 31);
        auto phase = make<ComparePhaseMeterTrace>(13, 31);
        for (TransferMeterTrace *trace :
             {static_cast<TransferMeterTrace *>(coherence.get()), static_cast<TransferMeterTrace *>(difference.get()),
              static_cast<TransferMeterTrace *>(phase.get())})
            feed(*trace, pair);
        const std::vector<float> coherences = shown(*coherence);
        const std::vector<float> differences = shown(*difference);
        const std::vector<float> phases = shown(*phase);
        ASSERT_EQ(coherences.size(), 31u);
        for (std::size_t band = 3; band < 31; ++band) {
            EXPECT_NEAR(coherences[band], row.coherence, 1e-4) << band;
            EXPECT_NEAR(differences[band], row.decibels, 1e-3) << band;
            EXPECT_NEAR(std::fabs(phases[band]), row.phase, 1e-3) << band;
        }
    }
}

// The materials of a band reading: sox's pink noise the same in both
// signals, plus a 1 kHz tone, and the tone alone.
SignalPair withTone(SignalPair pair, float inX, float inY, double leadOfY)
{
    for (std::size_t i = 0; i < pair.x.size(); ++i) {
        const double angle = 2 * pi * 1000 * double(i) / transferRate;
        pair.x[i] += inX * float(std::sin(angle));
        pair.y[i] += inY * float(std::sin(angle + leadOfY));
    }
    return pair;
}

// A band's coherence and phase come from its whole span, on every band
// grid: the band holding a 1 kHz tone that only X carries dips (its
// noise alone is coherent), a tone alone in both reads 1, and a tone that
// leads by 90 degrees in Y reads +90 degrees over the common noise;
// each as scipy's cross and power spectra summed over the band read.
TEST_F(TransferTraceTest, BandsReadTheirWholeSpanAsScipySumsIt)
{
    constexpr quint64 n = 8192;
    constexpr std::size_t frames = n * 17;
    SignalPair noise = soxPinkPair({QStringLiteral("remix"), QStringLiteral("1"), QStringLiteral("1"),
                                    QStringLiteral("gain"), QStringLiteral("-20")});
    ASSERT_GE(noise.x.size(), frames);
    noise.x.resize(frames);
    noise.y.resize(frames);
    const SignalPair silence{std::vector<float>(frames), std::vector<float>(frames)};
    const struct
    {
        const char *material;
        SignalPair pair;
        bool phase;
        double low;
        double high;
    } rows[] = {
        {"noise in both, tone in X", withTone(noise, 0.25f, 0, 0), false, 0, 0.3},
        {"tone alone in both", withTone(silence, 0.25f, 0.25f, 0), false, 0.999, 1},
        {"noise in both, tone leading in Y", withTone(noise, 0.25f, 0.25f, pi / 2), true, pi / 2 - 0.1, pi / 2 + 0.01},
    };
    for (const unsigned grid : {3u, 6u, 12u, 24u, 48u, 31u, 25u, 15u}) {
        quint64 band = 0;
        while (SpectrumBandGrid::band(grid, band, transferRate).end <= 1000)
            ++band;
        const SpectrumBandGrid::Band edges = SpectrumBandGrid::band(grid, band, transferRate);
        ASSERT_LE(edges.start, 1000) << grid;
        const QString bands =
            QStringLiteral("%1:%2").arg(double(edges.start), 0, 'g', 9).arg(double(edges.end), 0, 'g', 9);
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(row.material) + ", grid " + std::to_string(grid));
            const QJsonObject reference =
                referenceReadings(row.pair, n, n, bands).value(QStringLiteral("bands")).toArray().at(0).toObject();
            std::shared_ptr<TransferMeterTrace> trace;
            if (row.phase)
                trace = make<ComparePhaseMeterTrace>(13, grid);
            else
                trace = make<CoherenceMeterTrace>(13, grid);
            feed(*trace, row.pair);
            const double reading = double(shown(*trace).at(band));
            EXPECT_GE(reading, row.low);
            EXPECT_LE(reading, row.high);
            if (row.phase)
                EXPECT_NEAR(wrapped(reading - reference.value(QStringLiteral("phase")).toDouble()), 0, 2e-3);
            else
                EXPECT_NEAR(reading, reference.value(QStringLiteral("coherence")).toDouble(), 2e-3);
        }
    }
}

// sox delays the second channel by 1 ms: the 100 Hz band reads the lag's
// phase, and the same delay on X brings it back to 0.
TEST_F(TransferTraceTest, ASoxDelayShowsAsPhaseUntilTheTraceDelaysTheOtherSignal)
{
    const SignalPair pair = soxPinkPair({QStringLiteral("remix"), QStringLiteral("1"), QStringLiteral("1"),
                                         QStringLiteral("delay"), QStringLiteral("0"), QStringLiteral("0.001")});
    const auto bin100 = std::size_t(std::lround(100.0 * 8192 / transferRate)); // 17: 99.6 Hz
    const double binFrequency = double(bin100) * transferRate / 8192;
    auto lagging = make<ComparePhaseMeterTrace>(13);
    lagging->setAveraging(std::numeric_limits<float>::infinity());
    feed(*lagging, pair);
    EXPECT_NEAR(shown(*lagging)[bin100], -2 * pi * binFrequency * 0.001, 0.05);
    auto aligned = make<ComparePhaseMeterTrace>(13);
    aligned->setDelayChannelX(true);
    aligned->setDelayTime(0.001);
    feed(*aligned, pair);
    EXPECT_NEAR(shown(*aligned)[bin100], 0, 1e-3);
}

// The averaging divides by the spectra stored so far: a steady 6 dB reads
// 6 dB from the first analysis on, whatever the averaging time.
TEST_F(TransferTraceTest, AveragedDifferencesReadTheirLevelFromTheFirstAnalysis)
{
    const std::vector<float> noise = whiteNoise(8 * 4096, 9);
    std::vector<float> half(noise.size());
    std::transform(noise.begin(), noise.end(), half.begin(), [](float v) { return v / 2; });
    for (const float seconds : {0.0f, 1.0f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(seconds);
        auto trace = make<CompareSpectraMeterTrace>(12, 3);
        trace->setAveraging(seconds);
        feed(*trace, {std::vector<float>(noise.begin(), noise.begin() + 4096),
                      std::vector<float>(half.begin(), half.begin() + 4096)});
        for (float value : shown(*trace))
            EXPECT_NEAR(value, 20 * std::log10(2.0), 1e-3);
        trace->clear();
        for (float value : shown(*trace))
            EXPECT_EQ(value, 0.0f);
    }
}

// N = 1024 and one render of 4096 frames: four analyses; with speed 1
// the frames overlap by half: seven.
TEST_F(TransferTraceTest, OneLongRenderRunsEveryAnalysisItCompletes)
{
    const SignalPair pair{whiteNoise(4096, 1), whiteNoise(4096, 2)};
    for (const auto &[speed, analyses] : {std::pair{0.0, 4u}, std::pair{1.0, 7u}}) {
        auto trace = make<CoherenceMeterTrace>(10);
        trace->setSpeed(speed);
        feed(*trace, pair, 4096);
        EXPECT_EQ(trace->summedAnalyses(), analyses) << speed;
    }
}

// Values from documents that would stop the schedule, overrun the frames
// or ask for unbounded memory are refused or held; the analysis ends.
TEST_F(TransferTraceTest, SettingsFromDocumentsKeepTheAnalysisBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto trace = make<CompareSpectraMeterTrace>(10);
    for (const qint64 resolution : {0, 17, 40, -1})
        trace->setResolution(resolution);
    EXPECT_EQ(trace->resolution(), 10u);
    trace->setSpeed(2);
    EXPECT_EQ(trace->speed(), 1.0);
    trace->setSpeed(nan);
    EXPECT_EQ(trace->speed(), 1.0);
    trace->setDelayTime(nan);
    trace->setDelayTime(1e300);
    EXPECT_EQ(trace->delayTime(), TwoSignalTrace::maximumDelayTime);
    trace->setAveraging(float(nan));
    EXPECT_EQ(trace->averaging(), 0.0f);
    trace->setAveraging(-1);
    EXPECT_EQ(trace->averaging(), 0.0f);
    trace->setAveraging(1e9f);
    trace->setInterpolation(1000000);
    EXPECT_EQ(trace->bandCount(), TransferMeterTrace::bandCapacity);
    Watchdog watchdog(std::chrono::seconds(60), "bounded analysis");
    feed(*trace, {whiteNoise(8192, 1), whiteNoise(8192, 2)});
    for (float value : shown(*trace))
        ASSERT_TRUE(std::isfinite(value));
}

// A silent source has no phase and no relation: the coherence reads 0,
// never not-a-number; one silent side of the difference stays finite.
TEST_F(TransferTraceTest, SilenceReadsFiniteValues)
{
    const SignalPair pair{std::vector<float>(8192, 0.0f), whiteNoise(8192, 6)};
    auto coherence = make<CoherenceMeterTrace>(10, 12);
    auto difference = make<CompareSpectraMeterTrace>(10, 12);
    feed(*coherence, pair);
    feed(*difference, pair);
    for (float value : shown(*coherence))
        EXPECT_EQ(value, 0.0f);
    for (float value : shown(*difference))
        EXPECT_TRUE(std::isfinite(value));
}

TEST_F(TransferTraceTest, StoredKeysComeBackAndOlderKeysAreRead)
{
    // The lists' own bundles ("left", "right"), which a stored form names.
    auto trace = std::make_shared<ComparePhaseMeterTrace>();
    trace->setResolution(11);
    trace->setInterpolation(25);
    trace->setSpeed(0.5);
    trace->setAveraging(2);
    trace->setWindowType(QStringLiteral("hanning"));
    trace->setStyle(QStringLiteral("bars"));
    trace->setFill(QStringLiteral("faded"));
    trace->setLineWidth(2.5);
    trace->setDelayTime(0.01);
    trace->setDelayChannelX(true);
    ComparePhaseMeterTrace copy;
    copy.setProperties(trace->properties());
    EXPECT_EQ(copy.properties(), trace->properties());
    EXPECT_EQ(copy.resolution(), 11u);
    EXPECT_EQ(copy.interpolation(), 25u);
    EXPECT_EQ(copy.averaging(), 2.0f);

    // No "averaging" and no "Average": off. Unknown style and fill codes
    // change nothing; "Thick" NO is one point.
    copy.setProperties({{QStringLiteral("Style"), 7}, {QStringLiteral("Fill"), -1}, {QStringLiteral("Thick"), false}});
    EXPECT_EQ(copy.averaging(), 0.0f);
    EXPECT_EQ(copy.style(), QStringLiteral("bars"));
    EXPECT_EQ(copy.fill(), QStringLiteral("faded"));
    EXPECT_EQ(copy.lineWidth(), 1.0);
    copy.setProperties({{QStringLiteral("Average"), 4.0}, {QStringLiteral("Style"), 1}});
    EXPECT_EQ(copy.averaging(), 4.0f);
    EXPECT_EQ(copy.style(), QStringLiteral("curves"));

    CoherenceMeterTrace coherence;
    EXPECT_FALSE(coherence.properties().contains(QStringLiteral("averaging")));
}

// The render thread allocates nothing: every kind, averaging or not,
// through many analyses with overlap.
TEST_F(TransferTraceTest, AnalysingAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocations are not counted in this build";
    auto coherence = make<CoherenceMeterTrace>(10, 12);
    auto phase = make<ComparePhaseMeterTrace>(10);
    auto difference = make<CompareSpectraMeterTrace>(10, 31);
    phase->setAveraging(1);
    difference->setAveraging(std::numeric_limits<float>::infinity());
    const std::vector<TransferMeterTrace *> traces{coherence.get(), phase.get(), difference.get()};
    for (TransferMeterTrace *trace : traces)
        trace->setSpeed(1);
    auto block = ZEPAudioBufferList::create(2, 512);
    const std::vector<float> noise = whiteNoise(2 * 512, 1);
    std::copy_n(noise.begin(), 512, block->channel(0));
    std::copy_n(noise.begin() + 512, 512, block->channel(1));
    AllocationCounter counter;
    for (int i = 0; i < 32; ++i)
        for (TransferMeterTrace *trace : traces)
            trace->analyze(*block);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(coherence->summedAnalyses(), 31u) << "analyses ran";
}
