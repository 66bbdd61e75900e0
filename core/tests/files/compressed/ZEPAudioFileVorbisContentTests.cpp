/*
 * Tests an Ogg Vorbis reader and writer against outside tools. Read tests make a file with sox and
 * oggenc, or retag it with vorbiscomment, then parse it and compare frames, tags and samples.
 * Write tests go the other way: a callback sets up the content, a helper writes known sines, and
 * tools such as ogginfo, ffprobe and ffmpeg judge the file before the reader parses it back. The
 * steps share files by name in the fixture's folder, so each must be written before it is read.
 * The last test feeds script-made seeds to a fuzz entry point.
 */
#include "audio/ZEPAudioChannelOrder.h"
#include "files/compressed/ZEPAudioFileVorbisContent.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ZEPAudioFileVorbisContentTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // An Ogg Vorbis file by oggenc from two sines (sox, no dither).
    void makeFixture(const QString &name, int channels = 2, double seconds = 1.0)
    {
        // Each call overwrites source.wav, so only the encoded file under the given name outlives
        // the next call. The length fixes the frame count: 1.0 s at 44100 Hz gives 44100 frames,
        // 0.5 s gives 22050.
        sox({QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
             QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"),
             path(QStringLiteral("source.wav")), QStringLiteral("synth"), QString::number(seconds),
             QStringLiteral("sine"), QStringLiteral("997"), QStringLiteral("sine"), QStringLiteral("1499"),
             QStringLiteral("gain"), QStringLiteral("-6")});
        TestTool::run(QStringLiteral("/usr/bin/oggenc"),
                      {QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("4"), QStringLiteral("-o"),
                       path(name), path(QStringLiteral("source.wav"))});
    }

    QString vorbisComments(const QString &name) const
    {
        // The tool lists one KEY=value to a line, so a caller that includes the line end in its
        // search matches the end of the value too.
        return QString::fromUtf8(
            TestTool::run(QStringLiteral("/usr/bin/vorbiscomment"), {QStringLiteral("-l"), path(name)}));
    }
};

TEST_F(ZEPAudioFileVorbisContentTest, ReadsWhatVorbisfileDecodesForSoxAtEveryFrame)
{
    makeFixture(QStringLiteral("fixture.ogg"));
    auto content = parsed(url(QStringLiteral("fixture.ogg")));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->className(), QStringLiteral("ZEPAudioFileVorbisContent"));
    EXPECT_EQ(content->frames(), 44100u);
    EXPECT_EQ(content->numberOfChannels(), 2u);
    // Quality mode has no fixed rate, so only a floor in bits per second is checked, not an exact
    // figure.
    EXPECT_GT(content->bitrate(), 64000u);
    EXPECT_TRUE(content->metadata().value(QStringLiteral("vendor")).toString().contains(QStringLiteral("Xiph")));
    // sox decodes through vorbisfile in 16-bit integers.
    const std::vector<float> sox = soxSamples(QStringLiteral("fixture.ogg"));
    const std::vector<float> ours = contentSamples(*content, 777);
    // Equal sizes must be asserted first, because the loop below indexes both vectors by the size
    // of ours.
    ASSERT_EQ(ours.size(), sox.size());
    // The tolerance is one 16-bit step, since the sox side is rounded to 16 bits while ours stays
    // in floating point.
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_NEAR(ours[i], sox[i], 1.0 / 32768) << "sample " << i;
    expectRandomReadsMatchSequentialRead(QStringLiteral("fixture.ogg"), 225);
}

TEST_F(ZEPAudioFileVorbisContentTest, SniffsByExtensionAndTheOggPage)
{
    makeFixture(QStringLiteral("fixture.ogg"), 1, 0.1);
    // The three files separate the two conditions: right bytes under an upper-case extension pass,
    // the same bytes under another extension fail, and the right extension over bytes that are no
    // Ogg page fails.
    write(QStringLiteral("UPPER.OGG"), read(QStringLiteral("fixture.ogg")));
    write(QStringLiteral("other.oga"), read(QStringLiteral("fixture.ogg")));
    write(QStringLiteral("text.ogg"), "not a page");
    EXPECT_TRUE(ZEPAudioFileVorbisContent::supportsURL(url(QStringLiteral("UPPER.OGG"))));
    EXPECT_FALSE(ZEPAudioFileVorbisContent::supportsURL(url(QStringLiteral("other.oga"))));
    EXPECT_FALSE(ZEPAudioFileVorbisContent::supportsURL(url(QStringLiteral("text.ogg"))));
    ZEPErrorRef error;
    // The four bytes "OggS" look like the start of a page, but no Vorbis stream follows, so the
    // refusal has to come from parsing and carry its own code.
    EXPECT_FALSE(parsedBytes<ZEPAudioFileVorbisContent>(QByteArray("OggS") + QByteArray(100, 'x'), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileVorbisContentError::NotVorbisError);
}

TEST_F(ZEPAudioFileVorbisContentTest, KeepsCommentsWhoseValuesHoldEqualsSigns)
{
    makeFixture(QStringLiteral("fixture.ogg"), 1, 0.1);
    // With -w the given tags replace those in the file. The second value holds an equals sign of
    // its own, so a reader must split at the first one only.
    TestTool::run(QStringLiteral("/usr/bin/vorbiscomment"),
                  {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("TITLE=Song"), QStringLiteral("-t"),
                   QStringLiteral("comment=see https://x.org/?a=b"), QStringLiteral("-t"),
                   QStringLiteral("TRACKNUMBER=4"), path(QStringLiteral("fixture.ogg"))});
    auto content = parsed(url(QStringLiteral("fixture.ogg")));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->metadata().value(QStringLiteral("title")), QStringLiteral("Song"));
    EXPECT_EQ(content->metadata().value(QStringLiteral("comments")), QStringLiteral("see https://x.org/?a=b"));
    // The tag is the text "4" in the file, but the metadata holds it as a number.
    EXPECT_EQ(content->metadata().value(QStringLiteral("trackNumber")), 4.0);
}

TEST_F(ZEPAudioFileVorbisContentTest, WritesFilesOgginfoPassesWithTheFramesAndTagsWeGave)
{
    // One encoder set-up and the nominal rate the file must then report. The set-up takes kbit/s
    // and the reader reports bit/s, so a target of 128 is expected back as 128000.
    struct Case
    {
        const char *name;
        std::function<void(ZEPAudioFileVorbisContent &)> setUp;
        quint64 nominalBitRate; // 0: any
    };
    const Case cases[] = {
        {"variable bit rate at the default quality", [](ZEPAudioFileVorbisContent &) {}, 0},
        {"constant 128 kbit/s",
         [](ZEPAudioFileVorbisContent &content) {
             content.setMethod(QStringLiteral("constant"));
             content.setTargetBitRate(128);
         },
         128000},
        {"average 96 kbit/s with a low-pass and an impulse-block bias",
         [](ZEPAudioFileVorbisContent &content) {
             content.setMethod(QStringLiteral("average"));
             content.setTargetBitRate(96);
             content.setLowpassFilter(15.0);
             content.setImpulseBias(-7.5);
         },
         96000},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        auto written = writeContent<ZEPAudioFileVorbisContent>(
            QStringLiteral("out.ogg"),
            [&](ZEPAudioFileVorbisContent &content) {
                content.metadata() = {{QStringLiteral("title"), QStringLiteral("Grüße")},
                                      {QStringLiteral("comments"), QStringLiteral("a=b")},
                                      {QStringLiteral("trackNumber"), 3.0}};
                // The set-up runs after the metadata is assigned, so each case carries the same
                // three tags whatever encoder settings it makes.
                test.setUp(content);
            },
            30000);
        EXPECT_EQ(written->frames(), 30000u);
        TestTool::run(QStringLiteral("/usr/bin/ogginfo"), {QStringLiteral("-q"), path(QStringLiteral("out.ogg"))});
        EXPECT_EQ(ffprobeErrors(QStringLiteral("out.ogg")), QByteArray());
        const QString comments = vorbisComments(QStringLiteral("out.ogg"));
        // Each search ends in a line break, so the track number 3.0 must be written as "3": "3.0"
        // or "30" would not match.
        EXPECT_TRUE(comments.contains(QStringLiteral("TITLE=Grüße\n"))) << comments.toStdString();
        EXPECT_TRUE(comments.contains(QStringLiteral("COMMENT=a=b\n"))) << comments.toStdString();
        EXPECT_TRUE(comments.contains(QStringLiteral("TRACKNUMBER=3\n"))) << comments.toStdString();

        auto content = parsed(url(QStringLiteral("out.ogg")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->frames(), 30000u);
        if (test.nominalBitRate != 0) {
            EXPECT_EQ(content->bitrate(), test.nominalBitRate);
        }
        // The decoded sines stand where they were written, within the
        // codec's noise (better than 30 dB).
        EXPECT_GT(ratioToWrittenSines(contentSamples(*content)), 30.0);
        // Removing the file keeps the next case from reading this one's output if its own write
        // fails.
        QFile::remove(path(QStringLiteral("out.ogg")));
    }
}

// Six channels written in the bundles' 5.1 order (L R C Ls Rs LFE) are
// stored in Vorbis's (L C R Ls Rs LFE): ffmpeg's decode by named speakers
// gives each written sine back within the codec's noise (a sine in
// another channel would leave none of it), and the reader
// names the speakers of that order.
TEST_F(ZEPAudioFileVorbisContentTest, WritesFiveOneInVorbisChannelOrder)
{
    constexpr quint64 frames = 30000;
    auto written = writeContent<ZEPAudioFileVorbisContent>(
        QStringLiteral("five-one.ogg"), [](ZEPAudioFileVorbisContent &) {}, frames, 6);
    ASSERT_TRUE(written);
    // The pan filter picks speakers by name and puts them out in the bundle's order, so sample 6 *
    // frame + channel is the bundle's channel whatever order the file stores.
    const std::vector<float> named = TestTool::floats(TestTool::run(
        QStringLiteral("/usr/bin/ffmpeg"), {"-v", "error", "-i", path(QStringLiteral("five-one.ogg")), "-af",
                                            "pan=6c|c0=FL|c1=FR|c2=FC|c3=BL|c4=BR|c5=LFE", "-f", "f32le", "-"}));
    ASSERT_GE(named.size(), 6 * frames);
    for (quint64 channel = 0; channel < 6; ++channel) {
        double signal = 0.0, noise = 0.0;
        for (quint64 frame = 0; frame < frames; ++frame) {
            // This must be the same formula the writing helper uses. Channel 5, for example,
            // advances 0.025 radians a frame, which is 191 Hz at 48000 Hz.
            const double input = 0.9 * std::sin(double(frame) * (0.01 + 0.003 * double(channel)));
            // The noise is the energy of the difference, so 30 dB allows it a thousandth of the
            // signal. Two different sines of equal strength would leave about twice the signal, or
            // -3 dB, far below either limit.
            signal += input * input;
            noise += (double(named[6 * frame + channel]) - input) * (double(named[6 * frame + channel]) - input);
        }
        // The encoder band-limits the LFE, and this one's sine is at 191 Hz.
        EXPECT_GT(10.0 * std::log10(signal / noise), channel == 5 ? 10.0 : 30.0) << "bundle channel " << channel;
    }
    auto content = parsed(url(QStringLiteral("five-one.ogg")));
    ASSERT_TRUE(content);
    // The bundle's R is stored at 2 and its C at 1, so those two trade places and the others keep
    // theirs.
    EXPECT_EQ(ZEPAudioChannelOrder::bundleOrderForSpeakers(content->channelSpeakers()).sources(),
              (std::vector<quint64>{0, 2, 1, 3, 4, 5}));
}

TEST_F(ZEPAudioFileVorbisContentTest, RefusesAManagedSetUpWithoutABitRateOrWithOneBeyondBitsPerSecond)
{
    // 2^61 + 128 kbit/s is 128,000 bit/s once its bits wrap round 64 bits.
    for (const quint64 target : {quint64(0), (quint64(1) << 61) + 128, ~quint64(0)}) {
        auto content = std::make_shared<ZEPAudioFileVorbisContent>();
        content->setNumberOfChannels(2);
        content->setSampleRate(44100);
        // In the zero case the method stays empty and the target is 0, so this minimum is what
        // asks for a managed bit rate.
        content->setMinimumBitRate(64);
        content->setMethod(target == 0 ? QString() : QStringLiteral("average"));
        // 1000 is 8 * 125, so 2^61 * 1000 is a multiple of 2^64 and vanishes in 64 bits, leaving
        // 128 * 1000. A range check made after the multiplication would accept that target.
        content->setTargetBitRate(target);
        content->setWritingDirectory(url(QString()));
        // A fresh error for each target means an earlier refusal cannot satisfy the check below.
        ZEPErrorRef error;
        EXPECT_FALSE(content->beginWrite(&error)) << target;
        ASSERT_TRUE(error) << target;
        EXPECT_EQ(error->code(), ZEPAudioFileVorbisContentError::EncoderSetupError) << target;
    }
    EXPECT_EQ(ZEPAudioFileVorbisContent().quality(), 0.4f);
    // A maximum alone selects the managed set-up too, and is refused without a bit rate.
    auto capped = std::make_shared<ZEPAudioFileVorbisContent>();
    capped->setNumberOfChannels(2);
    capped->setSampleRate(44100);
    capped->setMaximumBitRate(320);
    capped->setWritingDirectory(url(QString()));
    ZEPErrorRef error;
    EXPECT_FALSE(capped->beginWrite(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileVorbisContentError::EncoderSetupError);
}

TEST_F(ZEPAudioFileVorbisContentTest, ReadsAChainWhoseLaterLinkHasMoreChannelsIntoTheFirstLinksChannels)
{
    makeFixture(QStringLiteral("mono.ogg"), 1, 0.5);
    makeFixture(QStringLiteral("stereo.ogg"), 2, 0.5);
    // Ogg files joined end to end form one chained stream, so plain concatenation is enough to
    // build the case.
    write(QStringLiteral("chain.ogg"), read(QStringLiteral("mono.ogg")) + read(QStringLiteral("stereo.ogg")));
    auto chain = parsed(url(QStringLiteral("chain.ogg")));
    auto mono = parsed(url(QStringLiteral("mono.ogg")));
    auto stereo = parsed(url(QStringLiteral("stereo.ogg")));
    ASSERT_TRUE(chain && mono && stereo);
    EXPECT_EQ(chain->numberOfChannels(), 1u);
    ASSERT_EQ(chain->frames(), mono->frames() + stereo->frames());
    std::vector<float> expected = contentSamples(*mono);
    const std::vector<float> both = contentSamples(*stereo);
    // The stereo samples are interleaved, so a step of 2 from index 0 takes the left channel
    // alone. The chain has the first link's single channel, and the second link must add one
    // sample a frame to it.
    for (std::size_t i = 0; i < both.size(); i += 2)
        expected.push_back(both[i]);
    EXPECT_EQ(contentSamples(*chain, 997), expected);
}

} // namespace

// Declared between the two unnamed namespaces on purpose: inside one, it would name a separate
// function with internal linkage and the call below would not reach the real entry point.
int ZEPAudioFileVorbisContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileVorbisContentTest, FuzzInputsParseAndDecodeWithinTheirBytes)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileVorbisContentFuzz.py"), {path(QString())});
    QList<QByteArray> seeds{read(QStringLiteral("mono")), read(QStringLiteral("chain"))};
    // Checked before the run, so that a seed which came back empty stops the test here.
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 1500, 20261218, ZEPAudioFileVorbisContentFuzzOneInput);
}

} // namespace
