/*
 * Checks the M4A reader against files that ffmpeg makes during the run, so the expected values
 * come from ffmpeg or from the source pattern and not from stored recordings. A WAV pattern is
 * written to the test's folder, encoded there and parsed into a content object, whose samples,
 * packet numbers, tags or error code are then compared. Files of the same name replace each other,
 * so the order of encoding and parsing matters. The last test passes script-made seeds to a fuzz
 * entry point.
 */
#include "files/ZEPAudioFileM4AContent.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

class ZEPAudioFileM4AContentTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // 0.5 s (22050 frames) of a 16-bit stereo pattern, encoded by ffmpeg.
    // AAC without noise substitution: its noise is drawn at random, so no
    // decoder repeats it after a jump.
    void makeFixture(const QString &name, const char *codec, const QStringList &extra = {})
    {
        // The WAV stays in the folder after encoding: tests compare against it or encode it again
        // without writing it anew.
        writePattern(QStringLiteral("source.wav"), 2, 22050);
        // Passed for AAC only, as the option belongs to that encoder.
        const QStringList noNoise{QStringLiteral("-aac_pns"), QStringLiteral("0")};
        // The extra arguments stand between the input and the output name, so ffmpeg applies them
        // to the output.
        ffmpeg(QStringList{QStringLiteral("-i"), path(QStringLiteral("source.wav"))} + extra
               + QStringList{QStringLiteral("-c:a"), QLatin1String(codec)}
               + (qstrcmp(codec, "aac") == 0 ? noNoise : QStringList()) + QStringList{path(name)});
    }
};

// Both codecs are compared sample for sample without a tolerance: Apple Lossless against the
// source itself, AAC against ffmpeg's decode of the same file.
TEST_F(ZEPAudioFileM4AContentTest, ReadsAppleLosslessExactlyAndAACAsFfmpegDecodesItWithinTheEditList)
{
    makeFixture(QStringLiteral("lossless.m4a"), "alac");
    auto lossless = parsed(url(QStringLiteral("lossless.m4a")));
    ASSERT_TRUE(lossless);
    EXPECT_EQ(lossless->className(), QStringLiteral("ZEPAudioFileM4AContent"));
    EXPECT_EQ(lossless->encoding(), ZEPAudioFileM4AContent::AppleLosslessFormat);
    EXPECT_EQ(lossless->bitDepth(), 16u);
    EXPECT_EQ(lossless->frames(), 22050u);
    const std::vector<qint32> integers = ffmpegIntegers(QStringLiteral("source.wav"), "s16le");
    const std::vector<float> ours = contentSamples(*lossless, 777);
    // The loop below indexes both vectors with one counter, so the sizes must agree first.
    ASSERT_EQ(ours.size(), integers.size());
    // A 16-bit integer divided by 32768 fits a float exactly, so scaling back gives the integer
    // without rounding: -16384 is read as -0.5 and returns as -16384.
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_EQ(ours[i] * 32768.0f, float(integers[i])) << "sample " << i;

    makeFixture(QStringLiteral("lossy.m4a"), "aac", {QStringLiteral("-b:a"), QStringLiteral("128k")});
    auto lossy = parsed(url(QStringLiteral("lossy.m4a")));
    ASSERT_TRUE(lossy);
    EXPECT_EQ(lossy->encoding(), ZEPAudioFileM4AContent::AACFormat);
    // The edit list leaves the priming and the last packet's padding out
    // (ffmpeg's own decode keeps the padding at the end).
    EXPECT_EQ(lossy->frames(), 22050u);
    const std::vector<float> reference = ffmpegSamples(QStringLiteral("lossy.m4a"));
    const std::vector<float> decoded = contentSamples(*lossy, 777);
    // 22050 frames of 2 channels make 44100 interleaved samples.
    ASSERT_EQ(decoded.size(), 44100u);
    // The reference may be longer by the padding at its end, so only the length of our decode is
    // compared; a shorter reference would be read past its end.
    ASSERT_GE(reference.size(), decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i)
        ASSERT_EQ(decoded[i], reference[i]) << "sample " << i;
}

TEST_F(ZEPAudioFileM4AContentTest, ReadsFromAnyFrameThroughThePacketsThatCoverIt)
{
    // AAC decodes one packet ahead of the first wanted one: its overlap
    // makes the wanted packet's samples exact.
    for (const char *codec : {"aac", "alac"}) {
        SCOPED_TRACE(codec);
        makeFixture(QStringLiteral("fixture.m4a"), codec);
        expectRandomReadsMatchSequentialRead(QStringLiteral("fixture.m4a"), 37, 40);
    }
    // The loop's last pass was "alac" and overwrote the AAC file of the same name, so this content
    // is Apple Lossless. Changing the codec order would break the last expectation.
    auto content = std::dynamic_pointer_cast<ZEPAudioFileM4AContent>(parsed(url(QStringLiteral("fixture.m4a"))));
    ASSERT_TRUE(content);
    makeFixture(QStringLiteral("lossy.m4a"), "aac");
    auto lossy = std::dynamic_pointer_cast<ZEPAudioFileM4AContent>(parsed(url(QStringLiteral("lossy.m4a"))));
    ASSERT_TRUE(lossy);
    // AAC's priming packet stands before frame 0: frame 5000 is in packet
    // 5, which starts at frame 4096.
    EXPECT_EQ(lossy->packetForFrame(5000), 5u);
    // With 1024 frames a packet and one priming packet, packet 5 starts at (5 - 1) * 1024 = 4096
    // and ends before 5120, so it covers frame 5000.
    EXPECT_EQ(lossy->frameAtPacket(5), 4096u);
    EXPECT_EQ(lossy->packetForFrame(0), 1u);
    EXPECT_EQ(content->packetForFrame(5000), 1u); // Apple Lossless: 4096 frames a packet
}

TEST_F(ZEPAudioFileM4AContentTest, ReadsTagsAndTheCoverThroughTheKeyMap)
{
    // A single generated frame gives a small PNG whose bytes are compared with the embedded cover
    // below.
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=red:s=16x16"),
            QStringLiteral("-frames:v"), QStringLiteral("1"), path(QStringLiteral("cover.png"))});
    writePattern(QStringLiteral("source.wav"), 2, 5000);
    // The video stream is copied and not encoded again, which is what lets the cover be compared
    // byte for byte with cover.png.
    ffmpeg({QStringLiteral("-i"),
            path(QStringLiteral("source.wav")),
            QStringLiteral("-i"),
            path(QStringLiteral("cover.png")),
            QStringLiteral("-map"),
            QStringLiteral("0"),
            QStringLiteral("-map"),
            QStringLiteral("1"),
            QStringLiteral("-c:a"),
            QStringLiteral("aac"),
            QStringLiteral("-c:v"),
            QStringLiteral("copy"),
            QStringLiteral("-disposition:v"),
            QStringLiteral("attached_pic"),
            QStringLiteral("-metadata"),
            QStringLiteral("title=Grüße"),
            QStringLiteral("-metadata"),
            QStringLiteral("track=3/12"),
            QStringLiteral("-metadata"),
            QStringLiteral("comment=Its comment"),
            QStringLiteral("-metadata"),
            QStringLiteral("genre=Jazz"),
            path(QStringLiteral("tagged.m4a"))});
    auto content = parsed(url(QStringLiteral("tagged.m4a")));
    ASSERT_TRUE(content);
    const QVariantMap &metadata = content->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("title")), QStringLiteral("Grüße"));
    // The one tag "3/12" is split into two numbers, the track and the total.
    EXPECT_EQ(metadata.value(QStringLiteral("trackNumber")), 3.0);
    EXPECT_EQ(metadata.value(QStringLiteral("numberOfTracks")), 12.0);
    EXPECT_EQ(metadata.value(QStringLiteral("comments")), QStringLiteral("Its comment"));
    EXPECT_EQ(metadata.value(QStringLiteral("genre")), QStringLiteral("Jazz"));
    EXPECT_EQ(metadata.value(QStringLiteral("imageData")), read(QStringLiteral("cover.png")));
    // The cover is a second stream in the file; the channel count still comes from the stereo
    // audio.
    EXPECT_EQ(content->numberOfChannels(), 2u);
}

TEST_F(ZEPAudioFileM4AContentTest, SniffsTheDataFormatWhateverTheExtensionAndOnlyThroughTheMp4Demuxer)
{
    makeFixture(QStringLiteral("lossy.m4a"), "aac");
    // The same bytes under another extension must give the same answer.
    write(QStringLiteral("renamed.mp4"), read(QStringLiteral("lossy.m4a")));
    // ffmpeg chooses the container by the .mp4 name. The copy below then has an M4A extension and
    // an MP4 container, but MP3 audio, so only the codec can rule it out.
    ffmpeg({QStringLiteral("-i"), path(QStringLiteral("source.wav")), QStringLiteral("-c:a"),
            QStringLiteral("libmp3lame"), path(QStringLiteral("mp3.mp4"))});
    write(QStringLiteral("mp3.m4a"), read(QStringLiteral("mp3.mp4")));
    // The explicit format overrides the extension: here the codec is AAC and only the container is
    // wrong.
    ffmpeg({QStringLiteral("-i"), path(QStringLiteral("source.wav")), QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-f"), QStringLiteral("matroska"), path(QStringLiteral("matroska.m4a"))});
    write(QStringLiteral("text.m4a"), QByteArray(5000, 'x'));
    EXPECT_TRUE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("lossy.m4a"))));
    EXPECT_TRUE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("renamed.mp4"))));
    EXPECT_FALSE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("mp3.m4a"))));
    EXPECT_FALSE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("matroska.m4a"))));
    EXPECT_FALSE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("text.m4a"))));
    ZEPErrorRef error;
    // Parsing from bytes gives the parser no extension to go by, so the refusal rests on the
    // content.
    EXPECT_FALSE(parsedBytes<ZEPAudioFileM4AContent>(read(QStringLiteral("matroska.m4a")), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileM4AContentError::NotM4AError);
}

} // namespace

// Declared between two unnamed namespaces because a declaration inside one would name a separate
// function local to this file, and the call would not link to the outside definition.
int ZEPAudioFileM4AContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileM4AContentTest, FuzzInputsParseAndDecodeWithinTheirBytes)
{
    // The script writes its seeds into this test's folder, where the next line reads them by name.
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileM4AContentFuzz.py"), {path(QString())});
    QList<QByteArray> seeds{read(QStringLiteral("aac")), read(QStringLiteral("alac"))};
    // An empty seed fails the test here, before the run could pass on input that exercises
    // nothing.
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 1500, 20261220, ZEPAudioFileM4AContentFuzzOneInput);
}

} // namespace
