#include "files/compressed/ZEPAudioFileM4AContent.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QFile>

#include <cmath>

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
        writePattern(QStringLiteral("source.wav"), 2, 22050);
        const QStringList noNoise{QStringLiteral("-aac_pns"), QStringLiteral("0")};
        ffmpeg(QStringList{QStringLiteral("-i"), path(QStringLiteral("source.wav"))} + extra
               + QStringList{QStringLiteral("-c:a"), QLatin1String(codec)}
               + (qstrcmp(codec, "aac") == 0 ? noNoise : QStringList()) + QStringList{path(name)});
    }
};

TEST_F(ZEPAudioFileM4AContentTest, ReadsAppleLosslessExactlyAndAACAsFfmpegDecodesItWithinTheEditList)
{
    makeFixture(QStringLiteral("lossless.m4a"), "alac");
    auto lossless = parsed(url(QStringLiteral("lossless.m4a")));
    ASSERT_TRUE(lossless);
    EXPECT_EQ(lossless->className(), QStringLiteral("ZEPAudioFileM4AContent"));
    EXPECT_EQ(lossless->encoding(), ZEPAudioFileM4AContent::AppleLosslessFormat);
    EXPECT_EQ(lossless->bitDepth(), 16u);
    EXPECT_EQ(lossless->frames(), 22050u);
    const auto *appleLossless = dynamic_cast<const ZEPAudioFileM4AContent *>(lossless.get());
    ASSERT_TRUE(appleLossless);
    EXPECT_EQ(appleLossless->numberOfPackets(), 6u) << "4096 frames a packet";
    const std::vector<qint32> integers = ffmpegIntegers(QStringLiteral("source.wav"), "s16le");
    const std::vector<float> ours = contentSamples(*lossless, 777);
    ASSERT_EQ(ours.size(), integers.size());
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
    ASSERT_EQ(decoded.size(), 44100u);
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
    auto content = std::dynamic_pointer_cast<ZEPAudioFileM4AContent>(parsed(url(QStringLiteral("fixture.m4a"))));
    ASSERT_TRUE(content);
    makeFixture(QStringLiteral("lossy.m4a"), "aac");
    auto lossy = std::dynamic_pointer_cast<ZEPAudioFileM4AContent>(parsed(url(QStringLiteral("lossy.m4a"))));
    ASSERT_TRUE(lossy);
    // AAC's priming packet stands before frame 0: frame 5000 is in packet
    // 5, which starts at frame 4096.
    EXPECT_EQ(lossy->packetForFrame(5000), 5u);
    EXPECT_EQ(lossy->frameAtPacket(5), 4096u);
    EXPECT_EQ(lossy->packetForFrame(0), 1u);
    EXPECT_EQ(content->packetForFrame(5000), 1u); // Apple Lossless: 4096 frames a packet
}

TEST_F(ZEPAudioFileM4AContentTest, ReadsTagsAndTheCoverThroughTheKeyMap)
{
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=red:s=16x16"),
            QStringLiteral("-frames:v"), QStringLiteral("1"), path(QStringLiteral("cover.png"))});
    writePattern(QStringLiteral("source.wav"), 2, 5000);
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
    EXPECT_EQ(metadata.value(QStringLiteral("trackNumber")), 3.0);
    EXPECT_EQ(metadata.value(QStringLiteral("numberOfTracks")), 12.0);
    EXPECT_EQ(metadata.value(QStringLiteral("comments")), QStringLiteral("Its comment"));
    EXPECT_EQ(metadata.value(QStringLiteral("genre")), QStringLiteral("Jazz"));
    EXPECT_EQ(metadata.value(QStringLiteral("imageData")), read(QStringLiteral("cover.png")));
    EXPECT_EQ(content->numberOfChannels(), 2u);
}

TEST_F(ZEPAudioFileM4AContentTest, SniffsTheDataFormatWhateverTheExtensionAndOnlyThroughTheMp4Demuxer)
{
    makeFixture(QStringLiteral("lossy.m4a"), "aac");
    write(QStringLiteral("renamed.mp4"), read(QStringLiteral("lossy.m4a")));
    ffmpeg({QStringLiteral("-i"), path(QStringLiteral("source.wav")), QStringLiteral("-c:a"),
            QStringLiteral("libmp3lame"), path(QStringLiteral("mp3.mp4"))});
    write(QStringLiteral("mp3.m4a"), read(QStringLiteral("mp3.mp4")));
    ffmpeg({QStringLiteral("-i"), path(QStringLiteral("source.wav")), QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-f"), QStringLiteral("matroska"), path(QStringLiteral("matroska.m4a"))});
    write(QStringLiteral("text.m4a"), QByteArray(5000, 'x'));
    EXPECT_TRUE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("lossy.m4a"))));
    EXPECT_TRUE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("renamed.mp4"))));
    EXPECT_FALSE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("mp3.m4a"))));
    EXPECT_FALSE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("matroska.m4a"))));
    EXPECT_FALSE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("text.m4a"))));
    ZEPErrorRef error;
    EXPECT_FALSE(parsedBytes<ZEPAudioFileM4AContent>(read(QStringLiteral("matroska.m4a")), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileM4AContentError::NotM4AError);
}

TEST_F(ZEPAudioFileM4AContentTest, WritesAppleLosslessFfmpegDecodesToTheIntegersWeGave)
{
    for (const quint64 bits : {16u, 24u}) {
        SCOPED_TRACE(bits);
        auto written = writeContent<ZEPAudioFileM4AContent>(
            QStringLiteral("out.m4a"),
            [&](ZEPAudioFileM4AContent &content) {
                content.setEncoding(ZEPAudioFileM4AContent::AppleLosslessFormat);
                content.setBitDepth(bits);
            },
            30000);
        EXPECT_EQ(ffprobeErrors(QStringLiteral("out.m4a")), QByteArray());
        const std::vector<qint32> integers = ffmpegIntegers(QStringLiteral("out.m4a"), bits == 16 ? "s16le" : "s32le");
        ASSERT_EQ(integers.size(), 60000u);
        const double scale = bits == 16 ? 32768.0 : 8388608.0;
        for (std::size_t i = 0; i < integers.size(); ++i) {
            const double input = writtenStereoSample(i);
            ASSERT_EQ(integers[i] >> (bits == 16 ? 0 : 8), qint32(std::lround(double(float(input)) * scale))) << i;
        }
        auto content = parsed(url(QStringLiteral("out.m4a")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->frames(), 30000u);
        EXPECT_EQ(content->bitDepth(), bits);
        const std::vector<float> ours = contentSamples(*content);
        ASSERT_EQ(ours.size(), integers.size());
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(double(ours[i]) * 2147483648.0, double(integers[i]) * (bits == 16 ? 65536.0 : 1.0)) << i;
        QFile::remove(path(QStringLiteral("out.m4a")));
    }
}

TEST_F(ZEPAudioFileM4AContentTest, WritesAACWithTheEditListTagsAndCoverMutagenReads)
{
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=blue:s=16x16"),
            QStringLiteral("-frames:v"), QStringLiteral("1"), path(QStringLiteral("cover.png"))});
    const QByteArray cover = read(QStringLiteral("cover.png"));
    struct Case
    {
        const char *name;
        std::function<void(ZEPAudioFileM4AContent &)> setUp;
    };
    const Case cases[] = {
        {"128 kbit/s", [](ZEPAudioFileM4AContent &content) { content.setBitrate(128000); }},
        {"variable quality",
         [](ZEPAudioFileM4AContent &content) {
             content.setUseVariableBitrate(true);
             content.setQuality(0.5f);
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        writeContent<ZEPAudioFileM4AContent>(
            QStringLiteral("out.m4a"),
            [&](ZEPAudioFileM4AContent &content) {
                content.metadata() = {{QStringLiteral("title"), QStringLiteral("Grüße")},
                                      {QStringLiteral("trackNumber"), 3.0},
                                      {QStringLiteral("numberOfTracks"), 12.0},
                                      {QStringLiteral("imageData"), cover}};
                test.setUp(content);
            },
            30000);
        EXPECT_EQ(ffprobeErrors(QStringLiteral("out.m4a")), QByteArray());
        EXPECT_EQ(
            QString::fromUtf8(pythonInFolder(QStringLiteral(
                                  "import os\nfrom mutagen.mp4 import MP4\nf = MP4(os.path.join('%1', 'out.m4a'))\n"
                                  "print(f['\\xa9nam'][0], f['trkn'][0], bytes(f['covr'][0]) == open(os.path.join("
                                  "'%1', 'cover.png'), 'rb').read(), sep='|')\n")))
                .trimmed(),
            QStringLiteral("Grüße|(3, 12)|True"));
        auto content = parsed(url(QStringLiteral("out.m4a")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->frames(), 30000u); // the priming and padding left out
        EXPECT_EQ(content->metadata().value(QStringLiteral("imageData")), cover);
        EXPECT_GT(ratioToWrittenSines(contentSamples(*content)), 20.0);
        QFile::remove(path(QStringLiteral("out.m4a")));
    }
    // Bit rates beyond the encoder's reach are brought to its nearest.
    EXPECT_EQ(ZEPAudioFileM4AContent::applicableAACBitRate(10000000, 2, 44100), 529200);
    EXPECT_EQ(ZEPAudioFileM4AContent::applicableAACBitRate(1000, 2, 44100), 16000);
    EXPECT_EQ(ZEPAudioFileM4AContent::applicableAACBitRate(128000, 2, 44100), 128000);
}

} // namespace

int ZEPAudioFileM4AContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileM4AContentTest, FuzzInputsParseAndDecodeWithinTheirBytes)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileM4AContentFuzz.py"), {path(QString())});
    QList<QByteArray> seeds{read(QStringLiteral("aac")), read(QStringLiteral("alac"))};
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 1500, 20261220, ZEPAudioFileM4AContentFuzzOneInput);
}

} // namespace
