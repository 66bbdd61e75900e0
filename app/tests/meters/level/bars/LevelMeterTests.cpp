#include "meters/filters/Filter.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/level/numerical/NumericalMeter.h"
#include "meters/level/numerical/NumericalMeterTrace.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/Gradient.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "support/AllocationCounter.h"
#include "support/FfmpegBlockStats.h"
#include "support/MonoBlock.h"

#include "support/SoxTestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/MonoBundleFixture.h"
#include "support/TestTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

// At this rate a period of 48 samples is a 1 kHz tone, and a block of 480 frames lasts 10 ms.
constexpr double levelRate = 48000;
// The largest block the traces are initialised for, so no test passes a longer one to analyze.
// Longer signals are cut into pieces of at most this many frames.
constexpr quint64 traceMaxFrames = 512;

// Calls the function once for each frame, in order from 0, with the frame's index as the only
// input. A periodic signal therefore has to derive its phase from the index.
std::vector<float> signal(quint64 frames, const std::function<float(quint64)> &sample)
{
    std::vector<float> samples(frames);
    for (quint64 f = 0; f < frames; ++f)
        samples[f] = sample(f);
    return samples;
}

// Converts an amplitude, not a power: 0.5 gives about -6.02 dB. Zero gives minus infinity, so
// silence is compared as a plain value instead.
float decibels(float value)
{
    return 20.0f * std::log10(value);
}

// Traces measuring the mono bundle, made and initialised here.
class LevelTraceTest : public MonoBundleFixture
{
protected:
    // Sets bundle, measurement and ballistic before initialising, so a returned trace is ready for
    // analyze. With the ballistic "none" the value after a block is that block's own measurement,
    // without any rise or fall from earlier ones. A failed initialisation is reported by
    // EXPECT_TRUE because the ASSERT macros need a function returning void; the trace is returned
    // even then.
    template <class Trace>
    std::shared_ptr<Trace> makeTrace(const char *measurement, const char *ballistic = "none")
    {
        auto trace = MeterTrace::trace<Trace>();
        trace->setBundle(mono);
        trace->setMeasurement(QString::fromLatin1(measurement));
        trace->setBallistic(lists.ballisticForIdentifier(QString::fromLatin1(ballistic)));
        EXPECT_TRUE(trace->initializeForSampleRate(levelRate, traceMaxFrames));
        return trace;
    }

    // The network's left channel as the default source's mono bundle.
    void useMonoSource()
    {
        // Makes the network the default input, so that a new trace finds the bundle inserted
        // below. Call this before constructing the trace, which picks its default bundle at
        // construction.
        defaults.registerDefaults(
            {{QStringLiteral("networkEnabled"), true}, {QStringLiteral("defaultInput"), QStringLiteral("network")}});
        auto left = Bundle::bundle();
        left->setProperties(ApplicationLists::defaultBundles()[0].toMap());
        left->addChannelIndex(0);
        lists.insertObject(left, 0);
    }
};

// A window side that keeps its frame (origin bottom left).
class FrameOnlyWindow : public MeterCompanions
{
public:
    explicit FrameOnlyWindow(QRectF frame) : frame_(frame) {}
    QRectF frame() const override { return frame_; }
    // Keeps the frame exactly as given, without limits or rounding, so a test that reads it back
    // sees the numbers the meter itself computed.
    void setFrame(const QRectF &frame) override { frame_ = frame; }
    bool isTitleBarHidden() const override { return false; }
    void setTitleBarHidden(bool) override {}
    // A default QSizeF is invalid, with both sides at -1, and so stands for no ratio.
    QSizeF aspectRatio() const override { return {}; }

private:
    QRectF frame_;
};

// Installs the window factory for as long as the object lives and empties it again at the end, so
// later tests get no window from here. Declare it before Meter::make. The frame is captured by
// value and each meter gets its own window, so a resize by one meter does not change the frame the
// next one starts from.
struct WindowScope
{
    explicit WindowScope(QRectF frame)
    {
        MeterCompanions::setFactory([frame](Meter &, const QString &) -> std::unique_ptr<MeterCompanions> {
            return std::make_unique<FrameOnlyWindow>(frame);
        });
    }
    ~WindowScope() { MeterCompanions::setFactory({}); }
};

// One test signal with its expected linear values. Crest is peak over RMS and form is RMS over
// average; silence expects 0 for both, so the division by zero must not show as NaN. The 480
// frames hold ten whole periods, so the block's mean equals the mean of one period.
struct ClosedForm
{
    const char *name;
    std::function<float(quint64)> sample; // 48 samples a period, 480 frames
    double peak, rms, average, crest, form;
};

const double closedFormAmplitude = 0.5;
const std::vector<ClosedForm> closedForms = {
    {"sine", [](quint64 f) { return float(closedFormAmplitude * std::cos(2 * std::numbers::pi * double(f) / 48)); },
     closedFormAmplitude, closedFormAmplitude / std::numbers::sqrt2, 2 * closedFormAmplitude / std::numbers::pi,
     std::numbers::sqrt2, 1.1107},
    {"square", [](quint64 f) { return float((f % 48) < 24 ? closedFormAmplitude : -closedFormAmplitude); },
     closedFormAmplitude, closedFormAmplitude, closedFormAmplitude, 1, 1},
    {"triangle",
     [](quint64 f) {
         // Falls from +1 at phase 0 to -1 at phase 0.5 and climbs back. Frames 0 and 24 hit both
         // tips exactly, so the sampled peak is the true one.
         const double phase = double(f % 48) / 48;
         return float(closedFormAmplitude * (phase < 0.5 ? 1 - 4 * phase : 4 * phase - 3));
     },
     closedFormAmplitude, closedFormAmplitude / std::numbers::sqrt3, closedFormAmplitude / 2, std::numbers::sqrt3,
     1.1547},
    {"DC", [](quint64) { return float(closedFormAmplitude); }, closedFormAmplitude, closedFormAmplitude,
     closedFormAmplitude, 1, 1},
    {"silence", [](quint64) { return 0.0f; }, 0, 0, 0, 0, 0},
};

} // namespace

using soxtest::soxSamples;
using soxtest::soxStat;

// Levels and factors of signals whose values are known in closed form.
TEST_F(LevelTraceTest, ClosedFormLevelsAndFactors)
{
    // Derives the expected value of each measurement from the closed form. The aes17 level is the
    // RMS raised by sqrt(2), so the sine reads its peak and the square reads 0.7071.
    const std::vector<std::pair<const char *, std::function<double(const ClosedForm &)>>> measurements = {
        {"peak", [](const ClosedForm &c) { return c.peak; }},
        {"rms", [](const ClosedForm &c) { return c.rms; }},
        {"aes17", [](const ClosedForm &c) { return c.rms * std::numbers::sqrt2; }},
        {"average", [](const ClosedForm &c) { return c.average; }},
        {"crestFactor", [](const ClosedForm &c) { return c.crest; }},
        {"formFactor", [](const ClosedForm &c) { return c.form; }},
    };
    for (const ClosedForm &form : closedForms) {
        const auto block = blockOf(signal(480, form.sample));
        for (const auto &[measurement, expected] : measurements) {
            // A new trace for each pair of signal and measurement, so no state passes from one
            // case to the next; the block itself can be shared.
            auto trace = makeTrace<NumericalMeterTrace>(measurement);
            trace->analyze(*block);
            // The tolerance is relative above 1 and absolute below. It has to cover the sampling:
            // 48 points a period give the triangle a crest of 1.7291 instead of 1.7321, off by
            // 0.0030 where 0.0035 is allowed.
            EXPECT_NEAR(trace->floatValue(), expected(form), 2e-3 * std::max(1.0, expected(form)))
                << form.name << " " << measurement;
        }
    }
}

TEST_F(LevelTraceTest, FullScaleSineReadsZeroDecibelsAES17)
{
    auto trace = makeTrace<LevelMeterTrace>("aes17");
    const auto block =
        blockOf(signal(480, [](quint64 f) { return float(std::sin(2 * std::numbers::pi * double(f) / 48)); }));
    trace->analyze(*block);
    // A factor of 10^(3/20) would read about -0.0103 dB, a hundred times the tolerance, so this
    // check tells the two factors apart.
    EXPECT_NEAR(decibels(trace->floatValue()), 0.0f, 1e-4) << "sqrt(2), not 10^(3/20)";
}

// sox writes the signals; sox stats and ffmpeg astats measure them too.
TEST_F(LevelTraceTest, PeakAndRMSAgreeWithSoxAndFfmpegBlockByBlock)
{
    // The directory and the files in it are removed when the test ends.
    QTemporaryDir files;
    for (const char *shape : {"sine", "square", "triangle"}) {
        const QString file = files.filePath(QString::fromLatin1(shape) + QStringLiteral(".wav"));
        // Writes one second of mono 32-bit float samples, so no integer rounding enters the
        // comparison. 997 Hz does not divide 48000, so the blocks start at differing phases and
        // hold no whole number of periods, which makes the comparison by block a real one.
        ASSERT_EQ(TestTool::status(QStringLiteral("/usr/bin/sox"),
                                   {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-e"),
                                    QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"), file,
                                    QStringLiteral("synth"), QStringLiteral("1"), QString::fromLatin1(shape),
                                    QStringLiteral("997"), QStringLiteral("vol"), QStringLiteral("-6dB")}),
                  0);
        const std::vector<float> samples = soxSamples(file);
        ASSERT_EQ(samples.size(), 48000u);
        auto peak = makeTrace<LevelMeterTrace>("peak");
        auto rms = makeTrace<LevelMeterTrace>("rms");
        std::vector<float> peaks, levels;
        double energy = 0, largest = 0;
        // 93 full blocks and one of 384 frames.
        for (std::size_t start = 0; start < samples.size(); start += traceMaxFrames) {
            // The last block is shorter: 48000 - 93 x 512 = 384 frames.
            const std::size_t frames = std::min<std::size_t>(traceMaxFrames, samples.size() - start);
            const auto block =
                blockOf({samples.begin() + qsizetype(start), samples.begin() + qsizetype(start + frames)});
            peak->analyze(*block);
            rms->analyze(*block);
            peaks.push_back(peak->floatValue());
            levels.push_back(rms->floatValue());
            largest = std::max(largest, double(peak->floatValue()));
            // RMS squared times the frames gives back the block's sum of squares, so the short
            // last block weighs only as much as its length. Averaging the block levels directly
            // would count it as a full one.
            energy += double(rms->floatValue()) * double(rms->floatValue()) * double(frames);
        }
        EXPECT_NEAR(20 * std::log10(largest), soxStat(file, QStringLiteral("Pk lev dB")), 0.01) << shape;
        // The energy is a power, hence the factor 10 here and 20 for the peak above. Dividing by
        // all 48000 frames gives the mean square of the whole file.
        EXPECT_NEAR(10 * std::log10(energy / 48000), soxStat(file, QStringLiteral("RMS lev dB")), 0.01) << shape;

        const std::vector<double> ffPeaks = ffmpegBlockStats(file, QStringLiteral("Peak_level"));
        const std::vector<double> ffLevels = ffmpegBlockStats(file, QStringLiteral("RMS_level"));
        // Both lists need the same 94 entries before they are compared by index; a different block
        // length on the other side would already stop the test here.
        ASSERT_EQ(ffPeaks.size(), peaks.size()) << shape;
        ASSERT_EQ(ffLevels.size(), levels.size()) << shape;
        for (std::size_t b = 0; b < peaks.size(); ++b) {
            EXPECT_NEAR(decibels(peaks[b]), ffPeaks[b], 0.01) << shape << " block " << b;
            EXPECT_NEAR(decibels(levels[b]), ffLevels[b], 0.01) << shape << " block " << b;
        }
    }
}

// Only the block's own frames count; the ballistic's interval is its length.
TEST_F(LevelTraceTest, AShortBlockMeasuresOnlyItsOwnFrames)
{
    auto trace = makeTrace<LevelMeterTrace>("peak");
    trace->analyze(*blockOf(std::vector<float>(traceMaxFrames, 1.0f)));
    trace->analyze(*blockOf(std::vector<float>(128, 0.25f)));
    EXPECT_FLOAT_EQ(trace->floatValue(), 0.25f) << "no stale frames from the longer block";

    // VU reaches 99 % of a step after 0.3 s. The 256 frames last 5.33 ms, so the value rises to 1
    // - 0.01^0.01778, about 0.079; taking the full 512 frames as the interval would give about
    // 0.151.
    auto vu = makeTrace<LevelMeterTrace>("peak", "VU");
    vu->analyze(*blockOf(std::vector<float>(256, 1.0f)));
    EXPECT_NEAR(vu->floatValue(), 1 - std::pow(0.01, 256 / levelRate / 0.3), 1e-5);
    vu->clear();
    EXPECT_EQ(vu->floatValue(), 0.0f);
}

TEST_F(LevelTraceTest, AnalysisAllocatesNothing)
{
    // Three traces cover different paths: an RMS level behind an enabled filter, the clip counter,
    // and a peak with a ballistic of its own.
    auto trace = makeTrace<LevelMeterTrace>("rms", "digital");
    trace->setFilterClassName(QStringLiteral("AWeightingFilter"));
    trace->setFilterEnabled(true);
    auto clips = makeTrace<NumericalMeterTrace>("clipIncidents");
    auto peak = makeTrace<LevelMeterTrace>("peak", "BBCEBU"); // rises sample by sample
    const auto block = blockOf(std::vector<float>(traceMaxFrames, 1.5f));
    // Counting starts only after the traces and the block are built, since building them
    // allocates. Keep any new setup above this line.
    AllocationCounter counter;
    for (int i = 0; i < 10; ++i) {
        trace->analyze(*block);
        clips->analyze(*block);
        peak->analyze(*block);
    }
    EXPECT_EQ(counter.count(), 0u);
}

// With the default of three samples for a clip, a run of n samples holds n - 2 clips, so five give
// 3 and two give none. Clips count as they occur, while an incident and the longest run are
// entered only when the run ends. The longest run is in clips too, not in samples. A run goes on
// over a block's edge: two and two samples make a run of four and 2 clips.
TEST_F(LevelTraceTest, ClipCountsCarryAcrossBlocks)
{
    // Above full scale, so it clips under both comparators; exactly 1 clips only under "atOrOver".
    const float o = 1.1f;
    struct Case
    {
        const char *name;
        const char *comparator;
        std::vector<std::vector<float>> blocks;
        quint64 clips, incidents, longest;
    };
    const std::vector<Case> cases = {
        {"run of five", "over", {{0, o, o, o, o, o, 0}}, 3, 1, 3},
        {"run of two", "over", {{o, o, 0, o, o, 0}}, 0, 0, 0},
        {"exactly full scale, over", "over", {{0, 1, 1, 1, 1, 1, 0}}, 0, 0, 0},
        {"exactly full scale, at or over", "atOrOver", {{0, 1, 1, 1, 1, 1, 0}}, 3, 1, 3},
        {"run split across blocks", "over", {{0, 0, o, o}, {o, o, 0, 0}}, 2, 1, 2},
        {"run still going", "over", {{o, o, o, o}}, 2, 0, 0},
        {"negative samples clip too", "over", {{-o, -o, -o, 0}}, 1, 1, 1},
    };
    for (const Case &c : cases) {
        for (const char *measurement : {"clips", "clipIncidents", "maximumClipRun"}) {
            auto trace = makeTrace<NumericalMeterTrace>(measurement);
            trace->setClipComparator(QString::fromLatin1(c.comparator));
            for (const auto &samples : c.blocks)
                trace->analyze(*blockOf(samples));
            // Comparing with a std::string compares the characters; two plain char pointers would
            // compare addresses.
            const quint64 expected = measurement == std::string("clips")           ? c.clips
                                     : measurement == std::string("clipIncidents") ? c.incidents
                                                                                   : c.longest;
            EXPECT_EQ(trace->count(), expected) << c.name << " " << measurement;
            EXPECT_EQ(trace->floatValue(), float(expected)) << c.name << " " << measurement;
        }
    }

    // Switching the measurement starts again from 0.
    auto trace = makeTrace<NumericalMeterTrace>("clips");
    // Leaves a run of four open, with 2 clips counted and no incident yet.
    trace->analyze(*blockOf({o, o, o, o}));
    trace->setMeasurement(QStringLiteral("clipIncidents"));
    EXPECT_EQ(trace->count(), 0u);
    // The zero would end the open run. Had the run survived the switch, this would count one
    // incident.
    trace->analyze(*blockOf({0}));
    EXPECT_EQ(trace->count(), 0u) << "the run was forgotten too";
}

// A float holds whole numbers without gaps only up to 2^24, so a float counter raised by 1 would
// stop there. The test runs two blocks past that: 32770 blocks of 512 frames make 16778240 clips.
TEST_F(LevelTraceTest, ClipCountsKeepCountingPastSinglePrecision)
{
    auto trace = makeTrace<NumericalMeterTrace>("clips");
    // With one sample for a clip every sample over the threshold counts, so the expected total is
    // simply the number of frames.
    trace->setSamplesForClip(1);
    const auto block = blockOf(std::vector<float>(traceMaxFrames, 1.5f));
    const quint64 blocks = (quint64(1) << 24) / traceMaxFrames + 2;
    for (quint64 i = 0; i < blocks; ++i)
        trace->analyze(*block);
    EXPECT_EQ(trace->count(), blocks * traceMaxFrames);
}

// A maximum of 0 leaves nothing to divide by: the level is then 0 without clips and 1 as soon as
// there are some. Otherwise it is the count over the maximum, here 2 of 4.
TEST_F(LevelTraceTest, GradientLevelOfCountsWithoutAMaximum)
{
    auto trace = makeTrace<NumericalMeterTrace>("clips");
    trace->setMaximum(0);
    EXPECT_EQ(trace->gradientLevel(), 0.0f);
    // Four samples over full scale make 2 clips.
    trace->analyze(*blockOf({2, 2, 2, 2}));
    EXPECT_EQ(trace->gradientLevel(), 1.0f);
    trace->setMaximum(4);
    EXPECT_EQ(trace->gradientLevel(), 0.5f);
}

TEST_F(LevelTraceTest, NewTracesTakeTheirFamilyDefaults)
{
    useMonoSource();
    // Constructed directly instead of through makeTrace, which would replace the bundle,
    // measurement and ballistic that are checked here.
    LevelMeterTrace level;
    ASSERT_TRUE(level.bundle());
    EXPECT_EQ(level.bundle()->identifier(), QStringLiteral("network_left"));
    EXPECT_EQ(level.combine(), QStringLiteral("sum"));
    EXPECT_EQ(level.gain(), 0.0);
    EXPECT_EQ(level.measurement(), QStringLiteral("peak"));
    EXPECT_EQ(level.ballistic()->identifier(), QStringLiteral("digital"));
    EXPECT_EQ(level.filterClassName(), QStringLiteral("LowpassFilter"));
    EXPECT_EQ(level.filterFrequency(), 1000.0f);
    EXPECT_EQ(level.filterBandwidth(), 2.0f);
    EXPECT_FALSE(level.isFilterEnabled());
    EXPECT_EQ(level.style(), QStringLiteral("solidBar"));
    EXPECT_EQ(level.gradient()->identifier(), QStringLiteral("default"));

    NumericalMeterTrace numerical;
    EXPECT_EQ(numerical.ballistic()->identifier(), QStringLiteral("VU"));
    EXPECT_EQ(numerical.gradient()->identifier(), QStringLiteral("green"));
    EXPECT_EQ(numerical.samplesForClip(), 3u);
    EXPECT_EQ(numerical.clipComparator(), QStringLiteral("over"));
    EXPECT_EQ(numerical.maximum(), 12u);
}

TEST_F(LevelTraceTest, OlderLevelTraceDocumentsReadIntoCurrentKeys)
{
    LevelMeterTrace trace;
    // Older keys hold numbers and other spellings. The gain is a linear factor, so 2.0 becomes 20
    // x log10(2) = 6.0206 dB, and the numbers for measurement, combine and type become names. The
    // filter's map says nothing about being enabled, so the filter stays off.
    trace.setProperties({{"Name", "Left"},
                         {"Gain", 2.0},
                         {"Measurement", 2},
                         {"Combine", 7},
                         {"type", 3},
                         {"Ballistics", "vu"},
                         {"Filter", QVariantMap{{"class", "QVKFilter"}, {"frequency", 500.0}}},
                         {"gradient", "white"},
                         {"barIndex", 1}});
    EXPECT_EQ(trace.name(), QStringLiteral("Left"));
    EXPECT_NEAR(trace.gain(), 6.0206, 1e-4);
    EXPECT_EQ(trace.measurement(), QStringLiteral("aes17"));
    EXPECT_EQ(trace.combine(), QStringLiteral("sum"));
    EXPECT_EQ(trace.style(), QStringLiteral("overLight"));
    EXPECT_EQ(trace.ballistic()->identifier(), QStringLiteral("VU"));
    EXPECT_EQ(trace.filterClassName(), QStringLiteral("LeqKFilter"));
    EXPECT_FALSE(trace.isFilterEnabled());
    EXPECT_EQ(trace.filterFrequency(), 500.0f);
    EXPECT_EQ(trace.gradient()->identifier(), QStringLiteral("white"));

    // Current keys written back; an unknown ballistic leaves none.
    const QVariantMap written = trace.properties();
    EXPECT_EQ(written.value(QStringLiteral("measurement")), QStringLiteral("aes17"));
    EXPECT_EQ(written.value(QStringLiteral("ballistic")), QStringLiteral("VU"));
    // A bar index means something only together with a meter's list of bars, so it is not written
    // back.
    EXPECT_FALSE(written.contains(QStringLiteral("barIndex")));
    trace.setProperties({{"ballistic", "gone"}});
    EXPECT_FALSE(trace.ballistic());
    EXPECT_FALSE(trace.properties().contains(QStringLiteral("ballistic")));
}

// A trace without a bundle writes an empty descriptor, so a document
// read back keeps "no bundle" rather than a new trace's default one.
TEST_F(LevelTraceTest, ATraceWithoutABundleRoundTripsAsNone)
{
    // Without a default source a new trace would have no bundle to begin with, and the check that
    // reading removes it would prove nothing.
    useMonoSource();
    const QString file = folder.filePath(QStringLiteral("traces.plist"));
    for (const auto &make : std::initializer_list<std::function<std::shared_ptr<LevelPipelineTrace>()>>{
             [] { return MeterTrace::trace<LevelMeterTrace>(); },
             [] { return MeterTrace::trace<NumericalMeterTrace>(); }}) {
        auto written = make();
        written->setBundle(nullptr);
        // Goes through a real file, since the empty map has to survive the property list format as
        // well.
        ASSERT_TRUE(ZEPPropertyList::writeFile(written->properties(), file, ZEPPropertyList::Format::Binary));
        const QVariantMap stored = ZEPPropertyList::readFile(file).toMap();
        // A missing key would give an invalid QVariant, which differs from an empty map, so this
        // also proves that the key was written.
        EXPECT_EQ(stored.value(QStringLiteral("bundle")), QVariantMap());

        auto read = make();
        ASSERT_TRUE(read->bundle()) << "a new trace takes the default bundle";
        read->setProperties(stored);
        EXPECT_FALSE(read->bundle());
    }
}

// As a logarithm a factor of 0 would give minus infinity and -1 a NaN, either of which would
// spread into the measured value. Both are read as -120 dB, a factor of one millionth.
TEST_F(LevelTraceTest, OlderGainsAtOrBelowZeroStayFinite)
{
    for (double factor : {0.0, -1.0}) {
        auto trace = makeTrace<LevelMeterTrace>("rms");
        trace->setProperties({{"Gain", factor}});
        EXPECT_EQ(trace->gain(), -120.0) << factor;
        trace->analyze(*blockOf(std::vector<float>(traceMaxFrames, 1.0f)));
        EXPECT_TRUE(std::isfinite(trace->floatValue())) << factor;
    }
}

TEST_F(LevelTraceTest, OlderBarIndexResolvesAgainstTheMetersBars)
{
    auto meter = Meter::make<LevelMeter>();
    ASSERT_TRUE(meter);
    ZEPErrorRef error;
    // The traces' indexes refer to the bars of the same property map: 1 is the second bar, B,
    // while 5 lies beyond the two bars.
    ASSERT_TRUE(
        meter->setProperties({{"class", "LevelMeter"},
                              {"bars", QVariantList{QVariantMap{{"identifier", "A"}, {"name", "Left"}},
                                                    QVariantMap{{"identifier", "B"}, {"name", "Right"}}}},
                              {"traces", QVariantList{QVariantMap{{"barIndex", 1}}, QVariantMap{{"barIndex", 5}}}}},
                             &error));
    auto first = std::dynamic_pointer_cast<LevelMeterTrace>(meter->objectInTracesAtIndex(0));
    auto second = std::dynamic_pointer_cast<LevelMeterTrace>(meter->objectInTracesAtIndex(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->barIdentifier(), QStringLiteral("B"));
    EXPECT_TRUE(second->barIdentifier().isNull()) << "an index beyond the bars names no bar";
    EXPECT_EQ(first->properties().value(QStringLiteral("barIdentifier")), QStringLiteral("B"));
    EXPECT_FALSE(first->properties().contains(QStringLiteral("barIndex")));
}

TEST_F(LevelTraceTest, TheSameFilterNameKeepsTheFilter)
{
    LevelMeterTrace trace;
    const Filter *filter = trace.filter();
    trace.setFilterClassName(QStringLiteral("LowpassFilter"));
    // Compares addresses, because a newly made filter of the same class would pass a comparison by
    // name. The name set above is the one a new trace already has.
    EXPECT_EQ(trace.filter(), filter);
}

TEST(LevelMeter, NewStoredAndOlderForms)
{
    auto meter = Meter::make<LevelMeter>();
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->countOfBars(), 0u);
    EXPECT_EQ(meter->scale(), QStringLiteral("standard"));
    EXPECT_EQ(meter->displayRange(), 0.0);
    EXPECT_FALSE(meter->isVertical());

    const QVariantList bars{QVariantMap{{"identifier", "A"}, {"name", "Left"}},
                            QVariantMap{{"identifier", "B"}, {"name", "Right"}}};
    ASSERT_TRUE(meter->setProperties({{"class", "LevelMeter"}, {"bars", bars}, {"vertical", false}}));
    // Compares whole lists, so the bars' order, identifiers and names must all come back
    // unchanged.
    EXPECT_EQ(meter->properties().value(QStringLiteral("bars")).toList(), bars);
    EXPECT_EQ(meter->barWithIdentifier(QStringLiteral("B")), meter->objectInBarsAtIndex(1));
    EXPECT_FALSE(meter->barWithIdentifier(QStringLiteral("C")));

    // Older documents give only the bars' names, so the bars are made anew with new identifiers,
    // and "A" from the step before is not reused. The number 3 stands for EBUPPM.
    ASSERT_TRUE(meter->setProperties(
        {{"class", "LevelMeter"}, {"Bar Names", QVariantList{"L", "R"}}, {"Scale", 3}, {"Range", 0.5}}));
    ASSERT_EQ(meter->countOfBars(), 2u);
    EXPECT_EQ(meter->objectInBarsAtIndex(0)->name(), QStringLiteral("L"));
    EXPECT_NE(meter->objectInBarsAtIndex(0)->identifier(), QStringLiteral("A"));
    EXPECT_EQ(meter->scale(), QStringLiteral("EBUPPM"));
    EXPECT_EQ(meter->displayRange(), 0.5);
    // The same meter is used on purpose: 9 matches no scale and must leave the one set before.
    ASSERT_TRUE(meter->setProperties({{"class", "LevelMeter"}, {"Scale", 9}}));
    EXPECT_EQ(meter->scale(), QStringLiteral("EBUPPM"));
}

TEST(LevelMeter, WindowThicknessFollowsTheBars)
{
    const QVariantList bars{QVariantMap{{"identifier", "A"}}, QVariantMap{{"identifier", "B"}}};
    WindowScope window(QRectF(10, 20, 400, 300));
    for (bool vertical : {false, true}) {
        auto meter = Meter::make<LevelMeter>();
        ASSERT_TRUE(meter);
        ASSERT_TRUE(meter->setProperties({{"class", "LevelMeter"}, {"bars", bars}, {"vertical", vertical}}));
        const QRectF frame = meter->companions()->frame();
        // QRectF's topLeft is the corner with the smallest x and y. With the origin at the bottom
        // left that is the window's lower left corner, which stays in place here.
        EXPECT_EQ(frame.topLeft(), QPointF(10, 20));
        // Only the side across the bars follows their number: the height when lying, 300 to 150,
        // and the width when standing, 400 to 160. The length along the bars stays as it was.
        EXPECT_EQ(vertical ? frame.width() : frame.height(), vertical ? 160.0 : 150.0);
        EXPECT_EQ(vertical ? frame.height() : frame.width(), vertical ? 300.0 : 400.0);
    }
    EXPECT_EQ(LevelMeter::sizeForNumberOfBars(4), 209.0);
}

TEST_F(LevelTraceTest, NumericalMeterAppliesOlderClipSettingsAndGrowsItsWindow)
{
    WindowScope window(QRectF(100, 500, 240, 160));
    auto meter = Meter::make<NumericalMeter>();
    ASSERT_TRUE(meter);
    const QVariantMap trace{{"size", 0.3}, {"Measurement", 4}, {"padTop", true}, {"countRange", 20}};
    // The clip settings stand on the meter here, not on its traces, and have to reach the traces
    // when read. The threshold is linear, 0.5 being -6.0206 dB, the comparator is a flag where
    // true means "atOrOver", and 7 fraction digits are cut to 3. The three empty maps add rows for
    // the height check.
    ASSERT_TRUE(meter->setProperties({{"class", "NumericalMeter"},
                                      {"traces", QVariantList{trace, QVariantMap{}, QVariantMap{}, QVariantMap{}}},
                                      {"clipThreshold", 0.5},
                                      {"clipComparator", true},
                                      {"clipSamples", 2},
                                      {"decibelFractionDigits", 7}}));
    auto first = std::dynamic_pointer_cast<NumericalMeterTrace>(meter->objectInTracesAtIndex(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->measurement(), QStringLiteral("clips"));
    EXPECT_TRUE(first->hasDividerAbove());
    EXPECT_EQ(first->maximum(), 20u);
    EXPECT_NEAR(first->clipThreshold(), -6.0206, 1e-3);
    EXPECT_EQ(first->clipComparator(), QStringLiteral("atOrOver"));
    EXPECT_EQ(first->samplesForClip(), 2u);
    EXPECT_EQ(first->fractionalDigits(), 3u);

    // 39 + 4 x 72 + one divider of 16, keeping the top edge at 660.
    const QRectF frame = meter->companions()->frame();
    EXPECT_EQ(frame.height(), 39 + 4 * 72 + 16.0);
    // The frame began at y 500 with a height of 160. At the new height of 343 its y has to drop to
    // 317 for the top edge to stay.
    EXPECT_EQ(frame.y() + frame.height(), 660.0);
}
