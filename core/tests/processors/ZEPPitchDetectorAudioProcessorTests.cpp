#include "support/AllocationCounter.h"
#include "support/OfflineHeads.h"
#include "support/SamplePlayer.h"
#include "support/SoxTestSupport.h"
#include "support/TestProcessors.h"
#include "support/TestTool.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioStream.h"
#include "processors/ZEPPitchDetectorAudioProcessor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <vector>

namespace {

// sample player -> pitch detector -> head, mono at 48 kHz in blocks of 1024.
struct PitchChain
{
    PitchChain() : chain("SamplePlayerGenerator", {QVariantMap{{"class", "ZEPPitchDetectorAudioProcessor"}}}, 1, 1024)
    {
    }
    ZEPPitchDetectorAudioProcessor *detector() const { return chain.processorAs<ZEPPitchDetectorAudioProcessor>(0); }
    TimeLineChain chain;
};

std::vector<float> pitchSox(const char *shape, double hertz, double seconds)
{
    return soxtest::soxGenerated({"-r", "48000", "-c", "1", "-t", "f32", "-", "synth", QString::number(seconds), shape,
                                  QString::number(hertz, 'f', 4), "vol", "0.5"});
}

} // namespace

// A steady A4 from sox reads 0 until its detections are the ring's
// largest group (the fifth, a tie won by the value met first), then 69;
// the audio passes unchanged and analysing allocates nothing.
TEST(ZEPPitchDetectorAudioProcessor, SteadyToneSettlesOnItsSemitone)
{
    PitchChain chain;
    ZEPPitchDetectorAudioProcessor *detector = chain.detector();
    ASSERT_TRUE(detector);
    const std::vector<float> tone = pitchSox("sine", 440, 1.0);
    SamplePlayer::of(chain.chain)->channels = {tone};
    // Detections come from the second block on, one per block.
    std::vector<float> readings;
    readings.reserve(12);
    AllocationCounter allocations;
    for (int block = 0; block < 12; ++block) {
        const ZEPAudioBufferList &out = chain.chain.renderBlock(1024);
        ASSERT_EQ(out.channel(0)[100], tone[std::size_t(block) * 1024 + 100]);
        readings.push_back(detector->semitone());
    }
    if (AllocationCounter::available()) {
        EXPECT_EQ(allocations.count(), 0u);
    }
    for (int block = 0; block < 5; ++block)
        EXPECT_EQ(readings[std::size_t(block)], 0.0f) << block;
    for (int block = 5; block < 12; ++block)
        EXPECT_NEAR(readings[std::size_t(block)], 69.0f, 0.01) << block;
    EXPECT_GT(detector->power(), 0.0f);
}

// Without smoothing every detection shows at once. sox's tones read
// their semitone (a sawtooth and a square without octave errors, a tone
// half way between two semitones its fraction), and agree with
// aubiopitch's reading of the same file (its median after 0.1 s).
TEST(ZEPPitchDetectorAudioProcessor, SoxTonesAgreeWithAubio)
{
    const struct
    {
        const char *shape;
        double hertz;
        float semitone;
    } rows[] = {{"sine", 440, 69.0f},
                {"sawtooth", 220, 57.0f},
                {"sine", 452.8930, 69.5f},
                {"square", 130.8128, 48.0f},
                {"triangle", 311.1270, 63.0f}};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.shape);
        SCOPED_TRACE(row.hertz);
        const QString file = folder.filePath(QStringLiteral("tone.wav"));
        (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                            {"-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", file, "synth", "0.5",
                             row.shape, QString::number(row.hertz, 'f', 4), "vol", "0.5"});
        const QList<QByteArray> lines =
            TestTool::run(QStringLiteral("/usr/bin/aubiopitch"), {"-i", file, "-r", "48000", "-u", "midi"}).split('\n');
        std::vector<double> aubio;
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 2 && fields[0].toDouble() > 0.1 && fields[1].toDouble() > 0)
                aubio.push_back(fields[1].toDouble());
        }
        ASSERT_GT(aubio.size(), 10u);
        std::nth_element(aubio.begin(), aubio.begin() + std::ptrdiff_t(aubio.size() / 2), aubio.end());
        const double aubioMedian = aubio[aubio.size() / 2];

        PitchChain chain;
        chain.detector()->setSemitoneSmoothingEnabled(false);
        SamplePlayer::of(chain.chain)->channels = {soxtest::soxSamples(file)};
        for (int block = 0; block < 4; ++block)
            (void)chain.chain.renderBlock(1024);
        EXPECT_NEAR(chain.detector()->semitone(), row.semitone, 0.02);
        // aubio itself reads a few cents off on some of them.
        EXPECT_NEAR(chain.detector()->semitone(), aubioMedian, 0.1);
    }
}

// On the pushed road the detector reads the tone from an input head's
// blocks and hands every block on unchanged.
TEST(ZEPPitchDetectorAudioProcessor, ReadsPushedAudio)
{
    auto stream = ZEPAudioStream::streamWithDescription({
        {"processors", QVariantList{QVariantMap{{"class", "OfflineInputHead"},
                                                {"identifier", "in"},
                                                {"isInputHead", true},
                                                {"numberOfChannels", 1}},
                                    QVariantMap{{"class", "ZEPPitchDetectorAudioProcessor"}, {"identifier", "pitch"}},
                                    QVariantMap{{"class", "TestSinkProcessor"}, {"identifier", "sink"}}}},
        {"connections", QVariantList{QVariantMap{{"identifier", "a"}, {"input", "in"}, {"output", "pitch"}},
                                     QVariantMap{{"identifier", "b"}, {"input", "pitch"}, {"output", "sink"}}}},
    });
    ASSERT_TRUE(stream && stream->initialize() && stream->start());
    auto *detector = static_cast<ZEPPitchDetectorAudioProcessor *>(stream->processorWithIdentifier("pitch"));
    detector->setSemitoneSmoothingEnabled(false);
    const std::vector<float> tone = pitchSox("sawtooth", 110, 0.2);
    auto block = ZEPAudioBufferList::create(1, 512);
    auto *sink = static_cast<TestSinkProcessor *>(stream->processorWithIdentifier("sink"));
    for (std::size_t start = 0; start + 512 <= tone.size(); start += 512) {
        std::copy_n(tone.begin() + std::ptrdiff_t(start), 512, block->channel(0));
        static_cast<OfflineInputHead *>(stream->inputHeadProcessor())->pushBlock(*block);
        ASSERT_EQ(sink->firstSamples.back(), tone[start]);
    }
    EXPECT_NEAR(detector->semitone(), 45.0f, 0.02);
    (void)stream->stop(); // offline heads stop without fail
}

// The reference frequency moves the scale: A4 against 432 Hz reads
// 12 log2(440 / 432) above 69. A step the tracker cannot take leaves the
// audio passing unanalysed, and a good one takes up the reading again.
TEST(ZEPPitchDetectorAudioProcessor, ReferenceAndStep)
{
    PitchChain chain;
    ZEPPitchDetectorAudioProcessor *detector = chain.detector();
    detector->setSemitoneSmoothingEnabled(false);
    const std::vector<float> tone = pitchSox("sine", 440, 1.0);
    SamplePlayer::of(chain.chain)->channels = {tone};
    detector->setReferenceFrequency(432);
    for (int block = 0; block < 3; ++block)
        (void)chain.chain.renderBlock(1024);
    EXPECT_NEAR(detector->semitone(), 69.0 + 12.0 * std::log2(440.0 / 432.0), 0.01);

    detector->setReferenceFrequency(440);
    detector->setAnalysisFrames(0);
    for (int block = 3; block < 6; ++block) {
        const ZEPAudioBufferList &out = chain.chain.renderBlock(1024);
        ASSERT_EQ(out.channel(0)[7], tone[std::size_t(block) * 1024 + 7]);
    }
    EXPECT_NEAR(detector->semitone(), 69.0 + 12.0 * std::log2(440.0 / 432.0), 0.01) << "nothing analysed";
    detector->setAnalysisFrames(512);
    for (int block = 6; block < 9; ++block)
        (void)chain.chain.renderBlock(1024);
    EXPECT_NEAR(detector->semitone(), 69.0f, 0.01);
}

// The smoothing rules on given detections: the largest group's mean
// replaces the reading, or moves it half way when it rounds to the same
// semitone; unclear steps (0) enter the ring too.
TEST(ZEPPitchDetectorAudioProcessor, SemitoneAndPowerSmoothing)
{
    auto detector = ZEPAudioProcessor::make<ZEPPitchDetectorAudioProcessor>();
    ASSERT_TRUE(detector);
    const struct
    {
        float detected, shown;
    } steps[] = {{60.2f, 0}, {60.2f, 0}, {60.2f, 0}, {60.2f, 0}, {60.2f, 60.2f}, {60.4f, 60.216667f}, {0, 60.225f}};
    for (const auto &step : steps) {
        detector->didDetectSemitone(step.detected);
        EXPECT_NEAR(detector->semitone(), step.shown, 1e-4) << step.detected;
    }

    detector->setPowerSmoothingEnabled(true);
    ZEPAudioConnection output;
    output.setSampleRate(48000);
    output.setNumberOfChannels(1);
    output.setMaxFrames(1024);
    detector->outputBus()->setConnection(&output);
    ASSERT_TRUE(detector->initializeForRender());
    detector->didDetectPower(1.0f);
    const float decay = std::pow(0.01f, 1024.0f / 48000.0f * 3.3333333f);
    EXPECT_NEAR(detector->power(), 1.0f - decay, 1e-5);
    EXPECT_NEAR(decay, 0.72f, 0.01f);
    (void)detector->uninitialize(); // always succeeds
    detector->outputBus()->setConnection(nullptr);
}
