/*
 * Checks a format that is nothing but mu-law bytes, so rate, channel count and sample size come
 * from fixed defaults and one byte is one frame. Since the file describes nothing, ffmpeg is given
 * the same defaults by hand and its decode serves as the reference for both reading and writing.
 * With no header to recognise, detection goes by the file name, which has its own test.
 */
#include "files/formats/ZEPAudioFileVOXContent.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

class ZEPAudioFileVOXContentTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // ffmpeg's decode of headerless 8 kHz mono mu-law.
    std::vector<float> ffmpegMuLawSamples(const QString &name) const
    {
        return floats(
            TestTool::run(QStringLiteral("/usr/bin/ffmpeg"), {"-v", "error", "-f", "mulaw", "-ar", "8000", "-ac", "1",
                                                              "-i", path(name), "-f", "f32le", "-"}));
    }
};

TEST_F(ZEPAudioFileVOXContentTest, ReadsHeaderlessMuLawAsFfmpegDecodesIt)
{
    writePattern(QStringLiteral("source.wav"), 1, 8000, 8000);
    // -D turns off sox's dither, so the conversion adds no random noise.
    sox({QStringLiteral("-D"), path(QStringLiteral("source.wav")), QStringLiteral("-t"), QStringLiteral("ul"),
         path(QStringLiteral("sox.vox"))});
    // Each of the 256 byte values once, which compares the whole decoding table with ffmpeg's.
    QByteArray codes;
    for (int code = 0; code < 256; ++code)
        codes += char(code);
    write(QStringLiteral("codes.vox"), codes);
    // No bytes is a valid sound of 0 frames, not an error.
    write(QStringLiteral("empty.vox"), QByteArray());
    struct Case
    {
        const char *name;
        quint64 frames;
    };
    for (const Case &test : {Case{"sox.vox", 8000}, Case{"codes.vox", 256}, Case{"empty.vox", 0}}) {
        SCOPED_TRACE(test.name);
        auto content = parsed(url(QLatin1String(test.name)));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->format(), QStringLiteral("VOX Audio File"));
        EXPECT_EQ(content->frames(), test.frames);
        EXPECT_EQ(content->numberOfChannels(), 1u);
        EXPECT_EQ(content->sampleRate(), 8000.0);
        EXPECT_EQ(content->encoding(), kAudioFormatULaw);
        EXPECT_EQ(contentSamples(*content, 333), ffmpegMuLawSamples(QLatin1String(test.name)));
        // At or past the end: silence and success.
        auto block = ZEPAudioBufferList::create(1, 16);
        // A value other than zero goes in first, so the silence below proves that getAudio cleared
        // the block instead of leaving it alone.
        block->setValue(1.0f, 0, 0);
        EXPECT_TRUE(content->getAudio(*block, test.frames));
        EXPECT_EQ(block->magnitude(), 0.0f);
    }
}

TEST_F(ZEPAudioFileVOXContentTest, ReadsEveryFileWithTheDefaultsWhateverWasSetBefore)
{
    // 100 bytes tell the two readings apart: the defaults give 100 frames, but the 16-bit stereo
    // set below would give 25.
    write(QStringLiteral("bytes.vox"), QByteArray(100, '\x7F'));
    ZEPAudioFileVOXContent content;
    content.setNumberOfChannels(2);
    content.setBitDepth(16);
    content.setSampleRate(44100);
    content.setURL(url(QStringLiteral("bytes.vox")));
    ASSERT_TRUE(content.parse());
    EXPECT_EQ(content.frames(), 100u);
    EXPECT_EQ(content.numberOfChannels(), 1u);
    EXPECT_EQ(content.bitDepth(), 8u);
    EXPECT_EQ(content.sampleRate(), 8000.0);
}

TEST_F(ZEPAudioFileVOXContentTest, WritesTheBareSamplesFfmpegReadsAsWeDo)
{
    writeContent<ZEPAudioFileVOXContent>(
        QStringLiteral("written.vox"),
        [](ZEPAudioFileVOXContent &written) {
            // The defaults: 8 kHz mono mu-law.
            written.setSampleRate(8000);
            written.setBitDepth(8);
        },
        100, 1);
    // 100 mono frames in exactly 100 bytes, so neither a header nor padding was written.
    EXPECT_EQ(read(QStringLiteral("written.vox")).size(), 100);
    auto back = parsed(url(QStringLiteral("written.vox")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frames(), 100u);
    EXPECT_EQ(contentSamples(*back), ffmpegMuLawSamples(QStringLiteral("written.vox")));
}

TEST_F(ZEPAudioFileVOXContentTest, SniffsTheLowerCaseExtensionOfAFile)
{
    // Both files hold the same bytes, so only the case of the extension can decide. The folder has
    // the right extension and is still refused, because it is no file.
    write(QStringLiteral("upper.VOX"), "abc");
    write(QStringLiteral("lower.vox"), "abc");
    QDir(path(QString())).mkdir(QStringLiteral("folder.vox"));
    EXPECT_FALSE(ZEPAudioFileVOXContent::supportsURL(url(QStringLiteral("upper.VOX"))));
    EXPECT_FALSE(ZEPAudioFileVOXContent::supportsURL(url(QStringLiteral("folder.vox"))));
    EXPECT_EQ(ZEPAudioFileContent::fileContentClassAtURL(url(QStringLiteral("lower.vox"))),
              QStringLiteral("ZEPAudioFileVOXContent"));
}

} // namespace

// Needs external linkage, so it stands outside the unnamed namespaces.
int ZEPAudioFileVOXContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileVOXContentTest, FuzzInputsParseWithinTheirBytes)
{
    // The format has no structure to imitate, so a few equal bytes and an empty input are enough
    // as seeds.
    FuzzInputs::run({QByteArray(7, '\x55'), QByteArray()}, 500, 20261222, ZEPAudioFileVOXContentFuzzOneInput);
}

} // namespace
