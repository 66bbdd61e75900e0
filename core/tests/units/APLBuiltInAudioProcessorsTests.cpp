/*
 * Tests the built-in units for equalising, limiting, dynamics, conversion, varispeed and time
 * pitch by the audio they produce. In most tests a sine runs through the processor into an offline
 * head, which drives everything by pulling blocks; the sine also notes the upstream time of its
 * first pull. The output is then judged by how well an exact sine fits it, by its peak, or against
 * a response computed by SciPy. Further tests cover parameter access, lookup by component codes,
 * allocations while rendering and the continuity of upstream time.
 */
#include "support/AllocationCounter.h"
#include "support/OfflineHeads.h"
#include "support/TestTool.h"
#include "support/TimeLineChain.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioGenerator.h"
#include "graph/ZEPAudioStream.h"
#include "units/APLConverterAudioProcessor.h"
#include "units/APLDynamicsAudioProcessor.h"
#include "units/APLPeakLimiterAudioProcessor.h"
#include "units/APLTimePitchAudioProcessor.h"
#include "units/APLVarispeedAudioProcessor.h"
#include "units/ZEPAudioComponent.h"
#include "units/ZEPAudioComponentInstance.h"
#include "units/ZEPDynamicsAudioUnit.h"
#include "units/ZEPParametricEQAudioUnit.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

using namespace ZEPAudioUnit;

namespace {

// A sine of "frequency" Hz and "amplitude" at its output connection's
// rate, on every channel; remembers the first upstream time it was pulled at.
class SineGenerator : public ZEPAudioGenerator
{
    ZEP_PROCESSOR_CLASS(SineGenerator)

public:
    bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override
    {
        // A missing key keeps the current value, so a chain without sine settings plays 1000 Hz at
        // 0.5.
        frequency = settings.value("frequency", frequency).toDouble();
        amplitude = settings.value("amplitude", amplitude).toDouble();
        return ZEPAudioGenerator::setSettings(settings, error);
    }
    bool initializeForRender(ZEPErrorRef *) override { return true; }
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info) override
    {
        // A separate flag is needed because 0 is a valid first time and cannot stand for "not
        // pulled yet".
        if (!pulled) {
            firstTime = info.sampleTime();
            pulled = true;
        }
        // The rate comes from the connection, so in front of a converter the sine is made at the
        // converter's input rate and keeps its pitch in Hz.
        const double rate = outputConnection()->sampleRate();
        // The phase follows a running frame count and not the stream time. The wave therefore
        // starts at phase zero on the first pull, whatever time the chain starts at.
        for (quint64 i = 0; i < buffer.frames(); ++i) {
            const float value = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(frame++) / rate));
            for (quint64 c = 0; c < buffer.numberOfChannels(); ++c)
                buffer.channel(c)[i] = value;
        }
    }
    double frequency = 1000;
    double amplitude = 0.5;
    quint64 frame = 0;
    bool pulled = false;
    qint64 firstTime = 0;
};
ZEP_REGISTER_PROCESSOR(SineGenerator)

// sine -> processor under test -> offline head.
struct Chain
{
    // Keeps the stream alive while the raw pointers below, which are borrowed from it, are in use.
    std::shared_ptr<ZEPAudioStream> stream;
    SineGenerator *sine = nullptr;
    ZEPAudioProcessor *processor = nullptr;
    OfflineRenderHead *head = nullptr;

    // The sine settings are taken by value because class and identifier are added to them. The
    // processor under test is always called "unit", which is the name the connections use.
    Chain(const QVariantMap &processorSettings, QVariantMap sineSettings = {}, int channels = 1)
    {
        QVariantMap entry = processorSettings;
        entry.insert("identifier", "unit");
        sineSettings.insert("class", "SineGenerator");
        sineSettings.insert("identifier", "sine");
        stream = ZEPAudioStream::streamWithDescription(
            {{"processors", QVariantList{sineSettings, entry,
                                         QVariantMap{{"class", "OfflineRenderHead"},
                                                     {"identifier", "out"},
                                                     {"isRenderHead", true},
                                                     {"numberOfChannels", channels},
                                                     {"maxFrames", 512},
                                                     {"sampleRate", 48000}}}},
             {"connections", QVariantList{QVariantMap{{"identifier", "in"}, {"input", "sine"}, {"output", "unit"}},
                                          QVariantMap{{"identifier", "o"}, {"input", "unit"}, {"output", "out"}}}}});
        // All pointers stay null if the stream cannot be built, and start() then reports false.
        if (!stream)
            return;
        sine = dynamic_cast<SineGenerator *>(stream->processorWithIdentifier("sine"));
        processor = stream->processorWithIdentifier("unit");
        head = dynamic_cast<OfflineRenderHead *>(stream->processorWithIdentifier("out"));
    }
    // time is the downstream position in frames at 48 kHz. The tests compare the sine's first pull
    // with it to see how a processor maps time upstream.
    bool start(qint64 time = 0)
    {
        if (!stream || !stream->initialize() || !stream->start())
            return false;
        head->info().setSampleTime(time);
        return true;
    }
    // Renders whole blocks of 512, so the result may be longer than asked: 48000 frames take 94
    // blocks and give 48128 samples. Only channel 0 is collected.
    std::vector<float> render(int frames)
    {
        std::vector<float> samples;
        for (int done = 0; done < frames; done += 512) {
            ZEPAudioBufferList &block = head->renderBlock(512);
            samples.insert(samples.end(), block.channel(0), block.channel(0) + 512);
        }
        return samples;
    }
};

// Residual after the best fit of a sine of exactly `frequency` Hz, in dB
// relative to the signal: a wrong frequency or any distortion shows here.
// `phase` gets the fit's phase against sin(2 pi f n / rate).
double residualDecibels(const std::vector<float> &x, double frequency, double rate, double *phase = nullptr)
{
    // Sums for a least-squares fit of a sin + b cos: products of the two basis waves with each
    // other and of the signal with each of them.
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double s = std::sin(2 * std::numbers::pi * frequency * double(n) / rate);
        const double c = std::cos(2 * std::numbers::pi * frequency * double(n) / rate);
        ss += s * s, sc += s * c, cc += c * c, xs += double(x[n]) * s, xc += double(x[n]) * c;
    }
    // Solves the two normal equations. Over whole periods sc is close to zero and the result is
    // simply a = 2 xs / N. An empty signal or a frequency of zero makes det zero, so callers must
    // pass a real stretch of sound.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    // a sin + b cos equals one sine shifted by atan2(b, a), so an output in step with the input
    // gives a phase near zero.
    if (phase)
        *phase = std::atan2(b, a);
    double residual = 0, signal = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double fit = a * std::sin(2 * std::numbers::pi * frequency * double(n) / rate)
                           + b * std::cos(2 * std::numbers::pi * frequency * double(n) / rate);
        residual += (double(x[n]) - fit) * (double(x[n]) - fit);
        signal += fit * fit;
    }
    // Both sums are energies, hence the factor 10. At -100 dB the remainder is 1e-10 of the fitted
    // sine, while at -1 dB it is still about 0.79 of it.
    return 10 * std::log10(residual / signal);
}

} // namespace

TEST(APLConverterAudioProcessor, Resamples44100To48000CleanlyAndSizesItsInput)
{
    Chain chain({{"class", "APLConverterAudioProcessor"}});
    auto *converter = dynamic_cast<APLConverterAudioProcessor *>(chain.processor);
    ASSERT_TRUE(converter);
    // Set before the start, since the rate is refused once the chain is initialised, as the check
    // after the start shows.
    ASSERT_TRUE(converter->setInSampleRate(44100));
    ASSERT_TRUE(chain.start(1000));
    EXPECT_FALSE(converter->setInSampleRate(48000)); // initialised
    // An output block of 512 frames needs 512 x 44100 / 48000 = 470.4 input frames; with a tenth
    // to spare that is 517.44, cut to 517.
    EXPECT_EQ(chain.stream->connectionWithIdentifier("in")->maxFrames(), 517u); // 470.4 x 1.1
    EXPECT_EQ(chain.stream->connectionWithIdentifier("in")->sampleRate(), 44100.0);

    const std::vector<float> out = chain.render(48000);
    EXPECT_EQ(chain.sine->firstTime, 919); // 1000 / 48000 x 44100 = 918.75, rounded
    // Skips the first 0.1 s, where the converter is still settling. 4800 frames are 100 periods of
    // 48 frames, so the cut itself adds no phase.
    const std::vector<float> steady(out.begin() + 4800, out.end()); // starts on a whole period
    // Starts away from zero, so the check below fails if the fit does not write it.
    double phase = 1;
    EXPECT_LT(residualDecibels(steady, 1000, 48000, &phase), -100.0);
    EXPECT_NEAR(phase, 0.0, 0.05) << "the output is not aligned with the input";
    EXPECT_GT(residualDecibels(steady, 918.75, 48000), -1.0); // the unconverted pitch is not what plays
}

TEST(APLConverterAudioProcessor, ZeroRateBecomesTheOutputRateAndInputSideFails)
{
    Chain chain({{"class", "APLConverterAudioProcessor"}});
    auto *converter = dynamic_cast<APLConverterAudioProcessor *>(chain.processor);
    ASSERT_TRUE(chain.start());
    // No input rate was set, so on initialisation the converter takes over the rate of its output
    // connection.
    EXPECT_EQ(converter->inSampleRate(), 48000.0);
    EXPECT_EQ(chain.stream->connectionWithIdentifier("in")->maxFrames(), 563u); // 512 x 1.1
    ZEPErrorRef error;
    // The converter works by pulling from upstream, so it refuses to be initialised as the end
    // that is handed input.
    EXPECT_FALSE(converter->initializeForInput(&error));
    EXPECT_EQ(error->code(), ZEPAudioProcessorError::CannotTakeInput);
    // The setter returns nothing; a refused change is seen only by reading the value back. After
    // uninitialize the same call takes effect.
    converter->setComplexity(ComplexityMastering);
    EXPECT_EQ(converter->complexity(), ComplexityNormal) << "refused while initialised";
    EXPECT_TRUE(chain.stream->uninitialize());
    converter->setComplexity(ComplexityMastering);
    EXPECT_EQ(converter->complexity(), ComplexityMastering);
    converter->setQuality(0.5f);
    // Quality is kept in steps of 1/127: 0.5 x 127 = 63.5 is cut to 63, so 63/127 = 0.496 reads
    // back.
    EXPECT_FLOAT_EQ(converter->quality(), 63.0f / 127.0f);
}

TEST(APLParametricEQAudioProcessor, ResponseMatchesScipyFreqzOfTheCookbookFilter)
{
    const double rate = 48000, frequency = 1000, bandwidth = 1, gain = 6;
    // Works on the unit itself without a hosting processor, so formats, callback and parameters
    // are set here by hand.
    const ZEPAudioComponent *component =
        ZEPAudioComponent::findNext(nullptr, {TypeEffect, ZEPFourCharCode("pmeq"), ManufacturerBuiltIn, 0, 0});
    std::unique_ptr<ZEPAudioComponentInstance> unit;
    ASSERT_EQ(component->instanceNew(unit), NoError);
    const auto format = ZEPCanonicalStreamFormat(rate, 1, FormatFlagIsFloat | FormatFlagIsNonInterleaved);
    EXPECT_EQ(unit->setProperty(StreamFormatProperty, InputScope, 0, &format, sizeof format), 0);
    EXPECT_EQ(unit->setProperty(StreamFormatProperty, OutputScope, 0, &format, sizeof format), 0);
    // The whole impulse response is rendered in one slice, so the frame limit must be raised to
    // this length before the unit is initialised.
    const quint32 length = 16384;
    EXPECT_EQ(unit->setProperty(MaximumFramesPerSliceProperty, GlobalScope, 0, &length, sizeof length), 0);
    // The input is an impulse; the callback leaves the buffer as given.
    const ZEPAURenderCallbackStruct passThrough{[](void *, ZEPAudioUnitRenderActionFlags *, const ZEPAudioTimeStamp *,
                                                   quint32, quint32,
                                                   AudioBufferList *) -> ZEPAudioUnitStatus { return 0; },
                                                nullptr};
    EXPECT_EQ(unit->setProperty(SetRenderCallbackProperty, InputScope, 0, &passThrough, sizeof passThrough), 0);
    EXPECT_EQ(unit->setParameter(ZEPParametricEQAudioUnit::Frequency, GlobalScope, 0, float(frequency), 0), 0);
    EXPECT_EQ(unit->setParameter(ZEPParametricEQAudioUnit::Bandwidth, GlobalScope, 0, float(bandwidth), 0), 0);
    EXPECT_EQ(unit->setParameter(ZEPParametricEQAudioUnit::Gain, GlobalScope, 0, float(gain), 0), 0);
    ASSERT_EQ(unit->initialize(), NoError);
    auto buffer = ZEPAudioBufferList::create(1, length);
    buffer->setValue(1.0f, 0);
    ZEPAudioTimeStamp stamp;
    ASSERT_EQ(unit->render(nullptr, &stamp, 0, length, buffer->audioBufferList()), NoError);

    // The reference is a peaking filter with the bandwidth in octaves. For 6 dB, A is 10^(6/40) =
    // 1.413, and the gain at the centre is A squared = 1.995, which is 6 dB again. The arguments
    // fill %1 to %4 in the order fs, f0, bw, g.
    const QJsonArray reference = QJsonDocument::fromJson(TestTool::python(QStringLiteral(R"(
import json, math, numpy as np
from scipy.signal import freqz
fs, f0, bw, g = %1, %2, %3, %4
A = 10 ** (g / 40); w0 = 2 * math.pi * f0 / fs
alpha = math.sin(w0) * math.sinh(math.log(2) / 2 * bw * w0 / math.sin(w0))
b = [1 + alpha * A, -2 * math.cos(w0), 1 - alpha * A]; a = [1 + alpha / A, -2 * math.cos(w0), 1 - alpha / A]
freqs = np.geomspace(20, 20000, 20)
w, h = freqz(b, a, worN=freqs, fs=fs)
print(json.dumps([[float(x), float(20 * np.log10(abs(y)))] for x, y in zip(w, h)]))
)")
                                                                              .arg(rate)
                                                                              .arg(frequency)
                                                                              .arg(bandwidth)
                                                                              .arg(gain)
                                                                              .toUtf8()))
                                     .array();
    // Output that is not valid JSON parses to an empty array, so a failed script stops here and
    // the loop below cannot pass by having nothing to compare.
    ASSERT_EQ(reference.size(), 20);
    for (const auto &point : reference) {
        const double f = point.toArray()[0].toDouble(), expected = point.toArray()[1].toDouble();
        // Evaluates the Fourier sum of the impulse response at just this frequency, which is the
        // filter's response there. No FFT is used because the points are spaced logarithmically
        // and do not fall on its bins.
        double re = 0, im = 0;
        for (quint32 n = 0; n < length; ++n) {
            re += double(buffer->channel(0)[n]) * std::cos(2 * std::numbers::pi * f * n / rate);
            im -= double(buffer->channel(0)[n]) * std::sin(2 * std::numbers::pi * f * n / rate);
        }
        // re and im squared give a power, so 10 log10 here equals the 20 log10 of the magnitude in
        // the script.
        EXPECT_NEAR(10 * std::log10(re * re + im * im), expected, 0.01) << f << " Hz";
    }
}

TEST(APLPeakLimiterAudioProcessor, KeepsPeaksWithinFullScaleAndReportsItsLookAhead)
{
    // An amplitude of 4 is about 12 dB above full scale, so the limiter has to work all the time.
    Chain chain({{"class", "APLPeakLimiterAudioProcessor"}}, {{"amplitude", 4.0}, {"frequency", 100.0}}, 2);
    auto *limiter = dynamic_cast<APLPeakLimiterAudioProcessor *>(chain.processor);
    ASSERT_TRUE(limiter);
    limiter->setAttackTime(0.005f);
    ASSERT_TRUE(chain.start());
    // The look-ahead follows the attack time set above: 0.005 s x 48000 = 240 frames.
    EXPECT_EQ(limiter->latency(), 239u); // 240 frames of look-ahead, less one
    const std::vector<float> out = chain.render(24000);
    float peak = 0;
    // The search covers the output from its first sample, so an overshoot while the limiter is
    // still reacting would count too.
    for (float x : out)
        peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, 1.0f);
    // The lower bound excludes an output that stays below full scale merely by being silent or
    // turned down too far.
    EXPECT_GT(peak, 0.9f);
}

TEST(APLDynamicsAudioProcessor, StaticCurveAndCurrentGain)
{
    const struct
    {
        double level, gain;
        const char *why;
    } cases[] = {
        {-30, 0, "between the thresholds"},
        {-20, 0, "at the threshold"},
        {-20 + 100, -100 + 5 * (1 - std::exp(-20.0)), "far above: the output nears threshold + headroom"},
        {-110, -10, "10 dB below the expansion threshold at ratio 2"},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ZEPDynamicsAudioUnit::staticGain(c.level, -20, 5, -100, 2), c.gain, 1e-9) << c.why;

    Chain chain({{"class", "APLDynamicsAudioProcessor"}}, {{"amplitude", 1.0}});
    auto *dynamics = dynamic_cast<APLDynamicsAudioProcessor *>(chain.processor);
    ASSERT_TRUE(chain.start());
    // 0.2 s of sound gives the gain time to come down before it is read.
    chain.render(9600);
    EXPECT_LT(dynamics->currentGain(), -10.0f); // a full-scale sine is compressed
}

// Each named parameter accessor reaches the unit's global parameter of its
// number, both ways.
TEST(APLBuiltInAudioProcessors, NamedParametersAreTheUnitsGlobalParameters)
{
    auto dynamics = ZEPAudioProcessor::make<APLDynamicsAudioProcessor>();
    auto limiter = ZEPAudioProcessor::make<APLPeakLimiterAudioProcessor>();
    ASSERT_TRUE(dynamics && limiter);
    // The lambdas refer to the two processors above by reference and the first column is a plain
    // pointer, so both must outlive the table.
    const struct
    {
        APLAudioUnitAudioProcessor *processor;
        std::function<void(float)> set;
        std::function<float()> get;
        ZEPAudioUnitParameterID parameter;
        float value;
    } cases[] = {
        {dynamics.get(), [&](float v) { dynamics->setCompressionThreshold(v); },
         [&] { return dynamics->compressionThreshold(); }, 0, -25.0f},
        {dynamics.get(), [&](float v) { dynamics->setCompressionHeadroom(v); },
         [&] { return dynamics->compressionHeadroom(); }, 1, 6.0f},
        {dynamics.get(), [&](float v) { dynamics->setExpansionRatio(v); }, [&] { return dynamics->expansionRatio(); },
         2, 3.0f},
        {dynamics.get(), [&](float v) { dynamics->setExpansionThreshold(v); },
         [&] { return dynamics->expansionThreshold(); }, 3, -90.0f},
        {dynamics.get(), [&](float v) { dynamics->setAttackTime(v); }, [&] { return dynamics->attackTime(); }, 4,
         0.01f},
        {dynamics.get(), [&](float v) { dynamics->setReleaseTime(v); }, [&] { return dynamics->releaseTime(); }, 5,
         0.1f},
        {dynamics.get(), [&](float v) { dynamics->setOutputGain(v); }, [&] { return dynamics->outputGain(); }, 6, 2.0f},
        {limiter.get(), [&](float v) { limiter->setAttackTime(v); }, [&] { return limiter->attackTime(); }, 0, 0.004f},
        {limiter.get(), [&](float v) { limiter->setDecayTime(v); }, [&] { return limiter->decayTime(); }, 1, 0.03f},
        {limiter.get(), [&](float v) { limiter->setPreGain(v); }, [&] { return limiter->preGain(); }, 2, 1.5f},
    };
    // The two directions use different values, so a getter that just returned what its setter was
    // given would fail. For the compression threshold, -25 goes in by name and is read as
    // parameter 0, then -12.5 goes in by number and is read by name.
    for (const auto &c : cases) {
        c.set(c.value);
        EXPECT_FLOAT_EQ(c.processor->valueForParameter(c.parameter, GlobalScope, 0), c.value)
            << c.processor->className().toStdString() << " parameter " << c.parameter;
        c.processor->setValue(c.value / 2, c.parameter, GlobalScope, 0);
        EXPECT_FLOAT_EQ(c.get(), c.value / 2) << c.processor->className().toStdString() << " parameter " << c.parameter;
    }
}

TEST(APLVarispeedAudioProcessor, FirstPullStartsAtDownstreamTimeTimesRate)
{
    Chain chain({{"class", "APLVarispeedAudioProcessor"}});
    auto *varispeed = dynamic_cast<APLVarispeedAudioProcessor *>(chain.processor);
    ASSERT_TRUE(varispeed);
    varispeed->setPlaybackRate(2);
    // A doubled rate is one octave, 1200 x log2(2) = 1200 cents.
    EXPECT_NEAR(varispeed->cents(), 1200.0f, 0.01f); // the two controls follow each other
    ASSERT_TRUE(chain.start(1000));
    const std::vector<float> out = chain.render(9600);
    // Downstream frame 1000 at twice the speed lies at upstream frame 2000.
    EXPECT_EQ(chain.sine->firstTime, 2000);
    // Twice the speed: the 1 kHz sine plays at 2 kHz.
    EXPECT_LT(residualDecibels(std::vector<float>(out.begin() + 2400, out.end()), 2000, 48000), -60.0);
}

TEST(APLTimePitchAudioProcessor, BothVariantsRenderAndClockFromRate)
{
    for (const char *name : {"APLTimePitchAudioProcessor", "APLNewTimePitchAudioProcessor"}) {
        Chain chain({{"class", name}});
        auto *timePitch = dynamic_cast<APLTimePitchAudioProcessor *>(chain.processor);
        ASSERT_TRUE(timePitch) << name;
        timePitch->setPlaybackRate(0.5f);
        ASSERT_TRUE(chain.start(1000));
        const std::vector<float> out = chain.render(24000);
        // At half speed downstream frame 1000 corresponds to upstream frame 500.
        EXPECT_EQ(chain.sine->firstTime, 500) << name;
        float peak = 0;
        // Only the second half is searched, so the time the stretcher needs to deliver its first
        // sound does not matter. The sine has an amplitude of 0.5, so 0.2 asks for sound and not
        // for an exact level.
        for (std::size_t i = 12000; i < out.size(); ++i)
            peak = std::max(peak, std::fabs(out[i]));
        EXPECT_GT(peak, 0.2f) << name;
    }
}

// Render-thread allocations of a processor over 300 blocks of changing
// sizes after one warm-up block. `prepare` runs before the stream starts;
// `vary`, if given, before every block (and is not counted).
template <typename Processor>
std::size_t allocationsWhileRendering(const char *className, const std::function<void(Processor &)> &prepare,
                                      const std::function<void(Processor &, int)> &vary = {})
{
    Chain chain({{"class", className}}, {}, 2);
    auto *processor = dynamic_cast<Processor *>(chain.processor);
    // Failures return the largest size_t, which cannot be taken for the zero allocations the
    // callers expect.
    if (!processor)
        return std::size_t(-1);
    prepare(*processor);
    if (!chain.start())
        return std::size_t(-1);
    // The warm-up uses the largest block, so buffers that grow on demand have their full size
    // before counting starts.
    chain.head->renderBlock(512);
    std::size_t count = 0;
    for (int block = 0; block < 300; ++block) {
        if (vary)
            vary(*processor, block); // a host's change, made off the render path
        // Made after the change and gone at the end of the round, so it covers nothing but the
        // render call. The sizes then cycle through 512, 31 and 256.
        AllocationCounter counter;
        chain.head->renderBlock(block % 3 == 0 ? 512 : block % 3 == 1 ? 31 : 256);
        count += counter.count();
    }
    return count;
}

TEST(APLAudioUnitWrappers, ResamplersAllocateNothingWhileRendering)
{
    // Without counting the result would be zero in any case and the test would pass without having
    // shown a thing.
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocations are not counted in this build";
    // Input rates lie on both sides of the 48 kHz output, so the converter is run upwards and
    // downwards at three complexities.
    for (const double rate : {44100.0, 96000.0, 8000.0})
        for (const quint32 complexity : {ComplexityLinear, ComplexityNormal, ComplexityMastering})
            EXPECT_EQ(allocationsWhileRendering<APLConverterAudioProcessor>("APLConverterAudioProcessor",
                                                                            [&](APLConverterAudioProcessor &converter) {
                                                                                EXPECT_TRUE(
                                                                                    converter.setInSampleRate(rate));
                                                                                converter.setComplexity(complexity);
                                                                            }),
                      0u)
                << rate << " Hz, complexity " << complexity;
    // From a quarter to four times the speed and back, a new rate every block.
    EXPECT_EQ(allocationsWhileRendering<APLVarispeedAudioProcessor>(
                  "APLVarispeedAudioProcessor", [](APLVarispeedAudioProcessor &) {},
                  [](APLVarispeedAudioProcessor &varispeed, int block) {
                      // The sine repeats about every 63 blocks, so 300 blocks sweep the range
                      // nearly five times and the rate is changed while rendering goes on.
                      varispeed.setPlaybackRate(float(std::exp2(2.0 * std::sin(block * 0.1))));
                  }),
              0u);
}

// librubberband still allocates when the pitch scale moves to one it has
// not met (see ZEPTimePitchAudioUnit.h), so the pitch stays put here.
TEST(APLAudioUnitWrappers, TimePitchAllocatesNothingWhileRendering)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocations are not counted in this build";
    // The pitch is set in the prepare step, before the start, and then held; only the speed
    // changes from block to block.
    for (const float cents : {0.0f, 700.0f, -2400.0f}) {
        // Speed from 1/32 to 32 times, new every block.
        EXPECT_EQ(allocationsWhileRendering<APLTimePitchAudioProcessor>(
                      "APLTimePitchAudioProcessor", [&](APLTimePitchAudioProcessor &unit) { unit.setCents(cents); },
                      [](APLTimePitchAudioProcessor &unit, int block) {
                          unit.setPlaybackRate(float(std::exp2(5 * std::sin(block * 0.1))));
                      }),
                  0u)
            << cents << " cents";
    }
}

TEST(APLAudioUnitWrappers, EveryBuiltInUnitIsFoundByItsCodes)
{
    for (const char *name : {"APLParametricEQAudioProcessor", "APLPeakLimiterAudioProcessor",
                             "APLDynamicsAudioProcessor", "APLConverterAudioProcessor", "APLVarispeedAudioProcessor",
                             "APLTimePitchAudioProcessor", "APLNewTimePitchAudioProcessor"}) {
        ZEPErrorRef error;
        auto processor = ZEPAudioProcessor::makeWithClassName(name, &error);
        ASSERT_TRUE(processor) << name << (error ? error->description().toStdString() : "");
        // Making the processor is not enough as proof: one that hosts no unit can exist too, but
        // it is disabled.
        EXPECT_TRUE(dynamic_cast<APLAudioUnitAudioProcessor *>(processor.get())->isEnabled()) << name;
    }
    // This generator is looked up in the component list directly, since no processor class for it
    // is named above.
    EXPECT_TRUE(
        ZEPAudioComponent::findNext(nullptr, {TypeGenerator, ZEPFourCharCode("nrcv"), ManufacturerBuiltIn, 0, 0}));
}

// Upstream of a 44.1 kHz to 48 kHz converter the time line runs on without
// a gap or a repeat, though the converter pulls 0, 1 or 2 times a block;
// a jump of the downstream time moves it to the converted time.
TEST(APLConverterAudioProcessor, UpstreamTimeRunsOnFromPullToPull)
{
    TimeLineChain chain("TimeLineGenerator", {QVariantMap{{"class", "APLConverterAudioProcessor"}}}, 1, 512, true);
    ASSERT_TRUE(chain.stream);
    auto *converter = chain.processorAs<APLConverterAudioProcessor>(0);
    ASSERT_TRUE(converter);
    // The chain is already running at this point, and the converter takes a new input rate only
    // while uninitialised, so it is taken down and brought up again.
    ASSERT_TRUE(chain.stream->stop() && chain.stream->uninitialize());
    ASSERT_TRUE(converter->setInSampleRate(44100));
    ASSERT_TRUE(chain.stream->initialize() && chain.stream->start());
    // The largest qint64 means that no time is expected yet. No real block time matches it, so the
    // first block sets the upstream time afresh.
    EXPECT_EQ(converter->nextConvertedSampleTime(), std::numeric_limits<qint64>::max()) << "resynchronise first";
    for (int block = 0; block < 40; ++block)
        chain.renderBlock(512);
    const auto &calls = chain.timeLine()->calls;
    // Makes sure there are enough pulls for the comparison below to mean something. 40 blocks of
    // 512 frames correspond to 18816 frames at 44.1 kHz.
    ASSERT_GT(calls.size(), 30u);
    // A pull has to begin exactly where the one before it ended, so a gap and a repeat both fail.
    for (std::size_t i = 1; i < calls.size(); ++i)
        ASSERT_EQ(calls[i].sampleTime, calls[i - 1].sampleTime + qint64(calls[i - 1].frames)) << "pull " << i;
    // The converter's expected time is the end of its last pull, which is where the next one will
    // start if downstream time runs on.
    EXPECT_EQ(converter->nextConvertedSampleTime(), calls.back().sampleTime + qint64(calls.back().frames));
}
