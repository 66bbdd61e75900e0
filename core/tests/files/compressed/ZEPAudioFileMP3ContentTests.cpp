/*
 * Checks reading and writing of MP3 files with the LAME, mpg123, ffmpeg, ffprobe and mutagen tools
 * as the outside measure. For reading, lame encodes a short tone and our decode is held against
 * mpg123's; for writing, our output goes through mpg123 and ffprobe and is then parsed again.
 * Frame counts matter throughout, because both directions have to leave out the delay and padding
 * that MP3 encoding adds. Further tests cover seeking, sniffing, tags, encoder settings and fuzz
 * inputs. The tests share fixed file names in the fixture's folder, so later steps rely on files
 * that earlier ones left there.
 */
#include "files/compressed/ZEPAudioFileMP3Content.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ZEPAudioFileMP3ContentTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // An MP3 file by LAME from 0.5 s (22050 frames) of two sines.
    void makeFixture(const QString &name, const QStringList &lameOptions, int channels = 2)
    {
        // -D turns dithering off, so no random noise enters the source and it is the same on each
        // run. The gain of -6 dB keeps the sines away from full scale.
        sox({QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
             QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"),
             path(QStringLiteral("source.wav")), QStringLiteral("synth"), QStringLiteral("0.5"), QStringLiteral("sine"),
             QStringLiteral("997"), QStringLiteral("sine"), QStringLiteral("1499"), QStringLiteral("gain"),
             QStringLiteral("-6")});
        TestTool::run(QStringLiteral("/usr/bin/lame"),
                      QStringList{QStringLiteral("--quiet")} + lameOptions
                          + QStringList{path(QStringLiteral("source.wav")), path(name)});
    }

    // mpg123's own gapless decode, interleaved floats.
    std::vector<float> mpg123Samples(const QString &name) const
    {
        // -s sends the raw samples to standard output without a header, and f32 makes them floats,
        // so the output can be turned into a vector directly.
        return floats(TestTool::run(
            QStringLiteral("/usr/bin/mpg123"),
            {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("f32"), QStringLiteral("-s"), path(name)}));
    }

    // A real PNG picture of about 200 kB (ffmpeg's cellular automaton).
    QByteArray cover() const
    {
        TestTool::run(QStringLiteral("/usr/bin/ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                       QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("cellauto=s=1600x1200:rule=30"),
                       QStringLiteral("-frames:v"), QStringLiteral("1"), path(QStringLiteral("cover.png"))});
        return read(QStringLiteral("cover.png"));
    }

    // Runs the given Python code with t already holding the ID3 tags of out.mp3, and returns what
    // it prints without the final line break. The file must have been written under that name
    // before.
    QString mutagen(const QString &code) const
    {
        return QString::fromUtf8(pythonInFolder(QStringLiteral("import os\nfrom mutagen.id3 import ID3\n"
                                                               "t = ID3(os.path.join('%1', 'out.mp3'))\n")
                                                + code))
            .trimmed();
    }
};

TEST_F(ZEPAudioFileMP3ContentTest, ReadsExactlyTheFramesLameWasGivenAsMpg123DecodesThem)
{
    // The mono case still starts from a two-channel source: lame's -a mixes it down, and the
    // channel check below looks for that option.
    const std::pair<const char *, QStringList> cases[] = {
        {"constant 128 kbit/s", {QStringLiteral("-b"), QStringLiteral("128")}},
        {"variable, quality 2", {QStringLiteral("-V"), QStringLiteral("2")}},
        {"average 160 kbit/s", {QStringLiteral("--abr"), QStringLiteral("160")}},
        {"mono", {QStringLiteral("-m"), QStringLiteral("m"), QStringLiteral("-a")}},
    };
    for (const auto &[name, options] : cases) {
        SCOPED_TRACE(name);
        makeFixture(QStringLiteral("fixture.mp3"), options);
        auto content = parsed(url(QStringLiteral("fixture.mp3")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->className(), QStringLiteral("ZEPAudioFileMP3Content"));
        // An MP3 frame holds 1152 samples a channel here. 22050 lies between 19 of them (21888)
        // and 20 (23040), so this count comes out only when delay and padding are left out.
        EXPECT_EQ(content->frames(), 22050u);
        EXPECT_EQ(content->sampleRate(), 44100.0);
        EXPECT_EQ(content->numberOfChannels(), options.contains(QStringLiteral("-a")) ? 1u : 2u);
        const std::vector<float> reference = mpg123Samples(QStringLiteral("fixture.mp3"));
        const std::vector<float> ours = contentSamples(*content, 777);
        ASSERT_EQ(ours.size(), reference.size());
        // The small tolerance leaves room for rounding in the last digits of the floats, which two
        // decodes need not share.
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_NEAR(ours[i], reference[i], 1e-6) << "sample " << i;
        // Only the constant case has one rate that holds for the whole file, so the others are not
        // checked for it.
        if (options.first() == u"-b") {
            EXPECT_EQ(content->bitrate(), 128000u);
        }
    }
}

TEST_F(ZEPAudioFileMP3ContentTest, ContinuesConsecutiveReadsAndSeeksToAnyOtherFrameExactly)
{
    makeFixture(QStringLiteral("fixture.mp3"), {QStringLiteral("-V"), QStringLiteral("4")});
    auto content = std::dynamic_pointer_cast<ZEPAudioFileMP3Content>(parsed(url(QStringLiteral("fixture.mp3"))));
    ASSERT_TRUE(content);
    // The sequential decode is the reference for the reads after a jump.
    const std::vector<float> whole = contentSamples(*content, 1000);
    auto block = ZEPAudioBufferList::create(2, 1000);
    ASSERT_TRUE(content->getAudio(*block, 0));
    // This read starts where the one before it ended, so the decoder can go on without seeking and
    // then stands at frame 2000.
    ASSERT_TRUE(content->getAudio(*block, 1000));
    EXPECT_EQ(content->decoderFrame(), 2000u);
    // A jump from 2000 to 10000. MP3 frames can depend on data from the frames before them, so the
    // decoder has to prepare ahead of the target for the samples to be exact; after 1000 frames it
    // stands at 11000.
    ASSERT_TRUE(content->getAudio(*block, 10000));
    EXPECT_EQ(content->decoderFrame(), 11000u);
    // Frame 5 of the block is frame 10005 of the file, and its second channel has index 10005 * 2
    // + 1 = 20011 in the interleaved reference.
    EXPECT_EQ(block->valueAtFrame(5, 1), whole[(10000 + 5) * 2 + 1]);
    expectRandomReadsMatchSequentialRead(QStringLiteral("fixture.mp3"), 3);
}

TEST_F(ZEPAudioFileMP3ContentTest, SniffsLayerThreeStreamsNamedMp3)
{
    makeFixture(QStringLiteral("fixture.mp3"), {QStringLiteral("-b"), QStringLiteral("64")});
    // The bytes are those of the accepted file, so the extension alone makes the difference:
    // unlike the MPEG-4 class, this one asks for the name as well as the data.
    write(QStringLiteral("other.mpx"), read(QStringLiteral("fixture.mp3")));
    write(QStringLiteral("text.mp3"), QByteArray(3000, 'x'));
    // A valid MPEG audio stream with the right extension but of Layer II, so the layer itself has
    // to be checked. source.wav is the one makeFixture left behind.
    TestTool::run(QStringLiteral("/usr/bin/ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                   path(QStringLiteral("source.wav")), QStringLiteral("-c:a"), QStringLiteral("mp2"),
                   QStringLiteral("-f"), QStringLiteral("mp2"), path(QStringLiteral("layer2.mp3"))});
    EXPECT_TRUE(ZEPAudioFileMP3Content::supportsURL(url(QStringLiteral("fixture.mp3"))));
    EXPECT_FALSE(ZEPAudioFileMP3Content::supportsURL(url(QStringLiteral("other.mpx"))));
    EXPECT_FALSE(ZEPAudioFileMP3Content::supportsURL(url(QStringLiteral("text.mp3"))));
    EXPECT_FALSE(ZEPAudioFileMP3Content::supportsURL(url(QStringLiteral("layer2.mp3"))));
}

TEST_F(ZEPAudioFileMP3ContentTest, WritesGaplessFilesMpg123AndFfprobePassWithOurTagsForMutagen)
{
    struct Case
    {
        const char *name;
        std::function<void(ZEPAudioFileMP3Content &)> setUp;
    };
    const QByteArray png = cover(); // larger than LAME's own tags could carry
    // Makes sure that the picture really exceeds 128 KiB (131072 bytes); a smaller one would let
    // the tagged case pass without testing a large tag.
    ASSERT_GT(png.size(), 131072);
    const Case cases[] = {
        {"constant, tagged",
         [&](ZEPAudioFileMP3Content &content) {
             content.setBitrate(128000);
             content.metadata() = {{QStringLiteral("title"), QStringLiteral("Grüße 日本")},
                                   {QStringLiteral("artist"), QStringLiteral("Zoë")},
                                   {QStringLiteral("imageData"), png}};
         }},
        {"variable, joint stereo",
         [](ZEPAudioFileMP3Content &content) {
             content.setMethod(QStringLiteral("vbr"));
             content.setUseJointStereo(true);
             content.setBitrate(96000);
             content.metadata() = {{QStringLiteral("comments"), QStringLiteral("Ours")}};
         }},
        {"average 128 kbit/s",
         [](ZEPAudioFileMP3Content &content) {
             content.setMethod(QStringLiteral("abr"));
             content.setBitrate(128000);
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        auto written = writeContent<ZEPAudioFileMP3Content>(QStringLiteral("out.mp3"), test.setUp, 30000);
        EXPECT_EQ(written->frames(), 30000u);
        // -t decodes the whole file without playing it.
        TestTool::run(QStringLiteral("/usr/bin/mpg123"),
                      {QStringLiteral("-q"), QStringLiteral("-t"), path(QStringLiteral("out.mp3"))});
        EXPECT_EQ(ffprobeErrors(QStringLiteral("out.mp3")), QByteArray());
        EXPECT_EQ(mpg123Samples(QStringLiteral("out.mp3")).size(), 60000u); // gapless: what we gave
        auto content = parsed(url(QStringLiteral("out.mp3")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->frames(), 30000u);
        // The lossy samples differ from the input, so the ratio to the written sines is measured;
        // the exact length was checked before it.
        EXPECT_GT(ratioToWrittenSines(contentSamples(*content)), 25.0);
        QFile::remove(path(QStringLiteral("out.mp3")));
    }
}

TEST_F(ZEPAudioFileMP3ContentTest, TagsAreUTF8AndTheCommentNamesTheApplicationWhenMissing)
{
    const QByteArray png = cover();
    // No comment is set here, which is what makes the class write its own, naming the application.
    writeContent<ZEPAudioFileMP3Content>(QStringLiteral("out.mp3"), [&](ZEPAudioFileMP3Content &content) {
        content.metadata() = {{QStringLiteral("title"), QStringLiteral("Grüße 日本")},
                              {QStringLiteral("imageData"), png}};
    });
    // Printing the picture's length is enough at this point, since its bytes are compared after
    // parsing below. The keys end in an empty description, and XXX is the comment's language.
    EXPECT_EQ(mutagen(QStringLiteral("print(t['TIT2'].text[0], t['COMM::XXX'].text[0], t['APIC:'].mime,"
                                     " len(t['APIC:'].data), sep='|')")),
              QStringLiteral("Grüße 日本|Encoded with %1|image/png|%2")
                  .arg(QCoreApplication::applicationName())
                  .arg(png.size()));
    auto content = parsed(url(QStringLiteral("out.mp3")));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->metadata().value(QStringLiteral("title")), QStringLiteral("Grüße 日本"));
    EXPECT_EQ(content->metadata().value(QStringLiteral("imageData")), png);
}

TEST_F(ZEPAudioFileMP3ContentTest, QualityAndBitRateGiveLamesSettings)
{
    // LAME's scale runs the other way, from 0 for the best to 9 for the lowest quality. A quality
    // of 2.0 lies above the range and gives 0, just as 1.0 does.
    const std::pair<float, int> cases[] = {{0.8f, 2}, {1.0f, 0}, {0.0f, 9}, {0.5f, 4}, {2.0f, 0}};
    for (const auto &[quality, lame] : cases)
        EXPECT_EQ(ZEPAudioFileMP3Content::lameQualityForQuality(quality), lame) << quality;
    const ZEPAudioFileMP3Content content;
    EXPECT_EQ(content.bitrate(), 160000u);
    EXPECT_EQ(content.quality(), 0.8f);
    // MP3 has room for one or two channels, so beginWrite has to refuse three and name the layout
    // as the reason.
    auto three = std::make_shared<ZEPAudioFileMP3Content>();
    three->setNumberOfChannels(3);
    three->setSampleRate(44100);
    ZEPErrorRef error;
    EXPECT_FALSE(three->beginWrite(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileMP3ContentError::UnsupportedLayoutError);
}

} // namespace

// Stands outside the unnamed namespace for its external linkage, so that the call below reaches
// the fuzz target.
int ZEPAudioFileMP3ContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileMP3ContentTest, FuzzInputsParseAndDecodeWithinTheirBytes)
{
    // The empty name makes path() give the folder itself, where the script leaves the two seeds
    // read next.
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileMP3ContentFuzz.py"), {path(QString())});
    QList<QByteArray> seeds{read(QStringLiteral("cbr")), read(QStringLiteral("vbr-tagged"))};
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 1500, 20261219, ZEPAudioFileMP3ContentFuzzOneInput);
}

} // namespace
