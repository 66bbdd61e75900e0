/*
 * Holds the AU content class to outside tools and to hand-built bytes. The reading test lets sox,
 * Python and ffmpeg write a file and compares its samples with ffmpeg's decode of that same file,
 * so losses in a tool's own conversion do not count. The header tests build bytes with auHeader,
 * whose fields can be made to lie, and the writing test uses the same builder for the header it
 * expects, which ties reader and writer to one layout. Cases that share a file name remove the
 * file at the end of each round. The last test passes seeds made by a script to the fuzz entry
 * point.
 */
#include "files/bytes/ZEPFileReader.h"
#include "files/formats/ZEPAudioFileAUContent.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// An AU header: magic, data offset, data size, encoding, rate, channels.
QByteArray auHeader(quint32 offset, quint32 size, quint32 code, quint32 rate, quint32 channels)
{
    // Four bytes of magic and five fields of four bytes make 24, the smallest data offset the
    // cases below accept.
    QByteArray header(".snd");
    for (const quint32 field : {offset, size, code, rate, channels}) {
        uchar bytes[4];
        qToBigEndian(field, bytes);
        // The length is given because a field such as 3 is stored as 00 00 00 03, and a
        // constructor that looks for a terminating zero would stop at once.
        header += QByteArray(reinterpret_cast<const char *>(bytes), 4);
    }
    return header;
}

class ZEPAudioFileAUContentTest : public ::testing::Test, public AudioFileFixtures
{};

// One way to make fixture.au from source.wav, with the depth, sample kind and encoding the parsed
// file must then report.
struct AUFixture
{
    const char *name;
    std::function<void(AudioFileFixtures &)> make;
    quint64 bitDepth;
    bool floatingPoint;
    quint32 encoding;
};

// Files the tools write, in every encoding the format reads.
std::vector<AUFixture> auFixtures()
{
    // Options placed between the two file names apply to sox's output, so an empty layout keeps
    // the source's format. -D stops sox from adding dither when it lowers the depth. The inner
    // lambda copies the layout, since it runs long after this call has returned.
    const auto soxLayout = [](const QStringList &layout) {
        return [=](AudioFileFixtures &files) {
            files.sox(QStringList{QStringLiteral("-D"), files.path(QStringLiteral("source.wav"))} + layout
                      + QStringList{files.path(QStringLiteral("fixture.au"))});
        };
    };
    const quint32 lpcm = kAudioFormatLinearPCM;
    return {
        {"sox 16-bit", soxLayout({}), 16, false, lpcm},
        {"sox 8-bit", soxLayout({"-b", "8", "-e", "signed-integer"}), 8, false, lpcm},
        {"sox 24-bit", soxLayout({"-b", "24"}), 24, false, lpcm},
        {"sox 32-bit", soxLayout({"-b", "32"}), 32, false, lpcm},
        {"sox float", soxLayout({"-b", "32", "-e", "floating-point"}), 32, true, lpcm},
        {"sox mu-law", soxLayout({"-e", "mu-law"}), 8, false, kAudioFormatULaw},
        {"sox A-law", soxLayout({"-e", "a-law"}), 8, false, kAudioFormatALaw},
        {"Python sunau, annotated header",
         [](AudioFileFixtures &files) {
             // Both paths go into one arg call, so a % in the first path cannot be taken for the
             // place of the second. The warnings filter comes before anything else happens so that
             // notices about the old sunau module stay out of the tool's output.
             TestTool::python(
                 QStringLiteral("import sunau, wave, warnings\n"
                                "warnings.simplefilter('ignore')\n"
                                "r = wave.open('%1', 'rb')\n"
                                "w = sunau.open('%2', 'wb')\n"
                                "w.setnchannels(r.getnchannels()); w.setsampwidth(2)\n"
                                "w.setframerate(r.getframerate()); w.setcomptype('NONE', '')\n"
                                "w.writeframes(r.readframes(r.getnframes()))\n"
                                "w.close()\n")
                     .arg(files.path(QStringLiteral("source.wav")), files.path(QStringLiteral("fixture.au"))));
         },
         16, false, lpcm},
        {"ffmpeg 16-bit, annotated header",
         [](AudioFileFixtures &files) {
             files.ffmpeg({QStringLiteral("-i"), files.path(QStringLiteral("source.wav")), QStringLiteral("-metadata"),
                           QStringLiteral("title=annotated"), files.path(QStringLiteral("fixture.au"))});
         },
         16, false, lpcm},
    };
}

TEST_F(ZEPAudioFileAUContentTest, ReadsTheSamplesTheToolsWriteAsFfmpegDecodesThem)
{
    // 5000 frames of 2 channels give the 10000 interleaved samples asserted below.
    writePattern(QStringLiteral("source.wav"), 2, 5000);
    for (const AUFixture &fixture : auFixtures()) {
        SCOPED_TRACE(fixture.name);
        fixture.make(*this);
        auto content = parsed(url(QStringLiteral("fixture.au")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->className(), QStringLiteral("ZEPAudioFileAUContent"));
        EXPECT_EQ(content->format(), QStringLiteral("AU File"));
        EXPECT_EQ(content->bitDepth(), fixture.bitDepth);
        EXPECT_EQ(content->isFloatingPoint(), fixture.floatingPoint);
        EXPECT_EQ(content->encoding(), fixture.encoding);
        EXPECT_EQ(content->numberOfChannels(), 2u);
        EXPECT_EQ(content->sampleRate(), 44100.0);
        const std::vector<float> expected = ffmpegSamples(QStringLiteral("fixture.au"));
        ASSERT_EQ(expected.size(), 10000u);
        EXPECT_EQ(contentSamples(*content, 777), expected);
        // Each round writes the same name. A file left behind would be parsed again if the next
        // tool wrote nothing, and the test could then pass on old data.
        QFile::remove(path(QStringLiteral("fixture.au")));
    }
}

// Headers as the format describes them, and headers that lie: each parses
// (or fails with its code) without sizing anything from the lie.
TEST_F(ZEPAudioFileAUContentTest, ReadsItsHeaderAndChecksEveryFieldBeforeUse)
{
    struct Case
    {
        const char *name;
        QByteArray file;
        qint64 code; // 0: parses
        quint64 frames = 0;
        quint64 dataPosition = 0;
    };
    // Frame counts follow from these 4000 bytes: 16-bit stereo takes 4 bytes a frame and gives
    // 1000, while 24-bit stereo takes 6 and gives 666, with 4 bytes left over and dropped.
    const QByteArray samples(4000, '\x11');
    // A size of 0 or all ones, or one beyond the file, falls back to the bytes that are there, but
    // a smaller size is obeyed: 3001 of the 4000 bytes. With its 24-byte header such a file ends
    // at 4024, so an offset of 4025 is the first case past the end, and the header cut to 20 bytes
    // lacks its channel field.
    const std::vector<Case> cases{
        {"offset 28, 16-bit stereo", auHeader(28, 4000, 3, 44100, 2) + "note" + samples, 0, 1000, 28},
        {"a data size of 0", auHeader(24, 0, 3, 44100, 2) + samples, 0, 1000, 24},
        {"a data size of 0xFFFFFFFF", auHeader(24, 0xFFFFFFFF, 3, 44100, 2) + samples, 0, 1000, 24},
        {"a data size beyond the file", auHeader(24, 0x7FFFFFFF, 5, 8000, 1) + samples, 0, 1000, 24},
        {"a data size short of the file's end", auHeader(24, 3001, 2, 8000, 1) + samples, 0, 3001, 24},
        {"a partial last frame", auHeader(24, 0, 4, 8000, 2) + samples, 0, 666, 24},
        {"float", auHeader(24, 0, 6, 8000, 1) + samples, 0, 1000, 24},
        {"no samples", auHeader(24, 0, 2, 8000, 1), 0, 0, 24},
        {"encoding 23", auHeader(24, 0, 23, 8000, 1) + samples, ZEPAudioFileAUContentError::UnsupportedEncodingError},
        {"encoding 0", auHeader(24, 0, 0, 8000, 1) + samples, ZEPAudioFileAUContentError::UnsupportedEncodingError},
        {"no channels", auHeader(24, 0, 3, 8000, 0) + samples, ZEPAudioFileAUContentError::UnsupportedLayoutError},
        {"4 billion channels", auHeader(24, 0, 3, 8000, 0xFFFFFFFF) + samples,
         ZEPAudioFileAUContentError::UnsupportedLayoutError},
        {"no rate", auHeader(24, 0, 3, 0, 1) + samples, ZEPAudioFileAUContentError::UnsupportedLayoutError},
        {"a rate of 4 GHz", auHeader(24, 0, 3, 0xFFFFFFFF, 1) + samples,
         ZEPAudioFileAUContentError::UnsupportedLayoutError},
        {"an offset inside the header", auHeader(8, 0, 3, 8000, 1) + samples,
         ZEPAudioFileAUContentError::BadDataOffsetError},
        {"an offset past the end", auHeader(4025, 0, 3, 8000, 1) + samples,
         ZEPAudioFileAUContentError::BadDataOffsetError},
        {"a header cut short", auHeader(24, 0, 3, 8000, 1).left(20), ZEPFileReader::EndOfFileError},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ZEPErrorRef error;
        const auto content = AudioFileFixtures::parsedBytes<ZEPAudioFileAUContent>(test.file, &error);
        ASSERT_EQ(content != nullptr, test.code == 0);
        if (!content) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), test.code);
            // A header cut short fails in the byte reader, whose error passes through unchanged;
            // the other refusals come from the AU class itself.
            EXPECT_EQ(error->isKindOf<ZEPAudioFileAUContentError>(), test.code != ZEPFileReader::EndOfFileError);
            continue;
        }
        EXPECT_EQ(content->frames(), test.frames);
        EXPECT_EQ(content->audioDataPosition(), test.dataPosition);
        EXPECT_EQ(contentSamples(*content).size(), test.frames * content->numberOfChannels());
    }

    // Frame 0 is the first sample after the header's offset; a read at the
    // end stays silent with its frame count.
    QByteArray ramp = auHeader(28, 0, 3, 44100, 2) + QByteArray(4, '\x7F');
    // Even bytes are 0x40 and odd ones count up, so frame 0 on the left is 0x40 0x01, or 0x4001. A
    // reader that ignored the offset of 28 and began at 24 would find the 0x7F filler there
    // instead.
    for (int i = 0; i < 4000; ++i)
        ramp += char(i % 2 == 0 ? 0x40 : i % 256);
    const auto content = AudioFileFixtures::parsedBytes<ZEPAudioFileAUContent>(ramp);
    ASSERT_TRUE(content);
    auto block = ZEPAudioBufferList::create(2, 4096);
    ASSERT_TRUE(content->getAudio(*block, 0));
    EXPECT_EQ(block->frames(), 1000u);
    EXPECT_FLOAT_EQ(block->valueAtFrame(0, 0), float(0x4001) / 32768.0f);
    // The block carries its length from read to read. The first call cuts it from 4096 to 1000
    // frames, this one finds only 100 left after frame 900, and the read at 1000 keeps those 100
    // and silences them.
    ASSERT_TRUE(content->getAudio(*block, 900));
    EXPECT_EQ(block->frames(), 100u);
    ASSERT_TRUE(content->getAudio(*block, 1000));
    EXPECT_EQ(block->frames(), 100u);
    EXPECT_EQ(block->magnitude(), 0.0f);
}

TEST_F(ZEPAudioFileAUContentTest, WritesFilesSoxFfmpegAndLibsndfileReadAsWeDo)
{
    // Settings given to the writer and the encoding code its header must then carry.
    struct Layout
    {
        const char *name;
        quint64 bitDepth;
        bool floatingPoint;
        quint32 encoding;
        quint32 code;
    };
    const std::vector<Layout> layouts{
        {"16-bit", 16, false, kAudioFormatLinearPCM, 3}, {"24-bit", 24, false, kAudioFormatLinearPCM, 4},
        {"32-bit", 32, false, kAudioFormatLinearPCM, 5}, {"8-bit", 8, false, kAudioFormatLinearPCM, 2},
        {"float", 32, true, kAudioFormatLinearPCM, 6},   {"mu-law asked as 16-bit", 16, false, kAudioFormatULaw, 1},
        {"A-law", 8, false, kAudioFormatALaw, 27}};
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QString name = QStringLiteral("written.au");
        // 8-bit mono with an odd frame count: odd data, and no pad byte
        // (ffmpeg would read it as one more sample).
        const quint64 channels = layout.code <= 2 || layout.code == 27 ? 1 : 2;
        writeContent<ZEPAudioFileAUContent>(
            name,
            [&](ZEPAudioFileAUContent &content) {
                content.setSampleRate(44100);
                content.setBitDepth(layout.bitDepth);
                content.setFloatingPoint(layout.floatingPoint);
                content.setEncoding(layout.encoding);
            },
            3001, channels);
        // Mu-law and A-law take one byte a sample whatever depth was asked for, so the mu-law case
        // set to 16 bits still stores 3001 bytes. 24-bit stereo stores 3001 * 2 * 3 = 18006.
        const quint64 dataBytes = 3001 * channels * (layout.code == 1 || layout.code == 27 ? 1 : layout.bitDepth / 8);
        const QByteArray bytes = read(name);
        // The whole header is compared: the data begins right at 24 with no annotation, and the
        // size field holds the true count, not the 0 or all ones a reader would also accept.
        EXPECT_EQ(bytes.left(24), auHeader(24, quint32(dataBytes), layout.code, 44100, quint32(channels)));
        EXPECT_EQ(quint64(bytes.size()), 24 + dataBytes);
        expectToolsReadAsWeDo(name, 3001);
        QFile::remove(path(name));
    }

    // Layouts the format has no encoding for are refused, not written.
    for (const auto &[depth, floatingPoint] :
         std::vector<std::pair<quint64, bool>>{{12, false}, {64, true}, {16, true}}) {
        ZEPAudioFileAUContent content;
        content.setNumberOfChannels(1);
        content.setSampleRate(8000);
        content.setBitDepth(depth);
        content.setFloatingPoint(floatingPoint);
        ZEPErrorRef error;
        EXPECT_FALSE(content.beginWrite(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPAudioFileAUContentError::UnsupportedLayoutError);
        // An empty URL shows that the refusal came before a file was set up.
        EXPECT_TRUE(content.URL().isEmpty());
    }
}

TEST_F(ZEPAudioFileAUContentTest, SniffsTheMagicCode)
{
    // AU bytes under a .wav name must still be found as AU, so the magic decides here and not the
    // extension.
    write(QStringLiteral("sound.wav"), auHeader(24, 0, 3, 8000, 1) + QByteArray(8, '\0'));
    EXPECT_EQ(ZEPAudioFileContent::fileContentClassAtURL(url(QStringLiteral("sound.wav"))),
              QStringLiteral("ZEPAudioFileAUContent"));
    EXPECT_EQ(ZEPAudioFileContent::fileContentClassForFormat(QStringLiteral("AU File")),
              QStringLiteral("ZEPAudioFileAUContent"));
    EXPECT_EQ(ZEPAudioFileContent::extensionOfClass(QStringLiteral("ZEPAudioFileAUContent")), QStringLiteral("au"));
    // Three bytes cannot hold the four of the magic. This file, the folder and the missing path
    // must each give a plain false.
    write(QStringLiteral("short.au"), ".sn");
    EXPECT_FALSE(ZEPAudioFileAUContent::supportsURL(url(QStringLiteral("short.au"))));
    QDir(path(QString())).mkdir(QStringLiteral("folder.au"));
    EXPECT_FALSE(ZEPAudioFileAUContent::supportsURL(url(QStringLiteral("folder.au"))));
    EXPECT_FALSE(ZEPAudioFileAUContent::supportsURL(url(QStringLiteral("missing.au"))));
}

} // namespace

// Declared outside the unnamed namespace because inside it the name would belong to this file
// alone and would not link to the fuzz entry.
int ZEPAudioFileAUContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileAUContentTest, FuzzInputsParseWithinTheirBytes)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileAUContentFuzz.py"), {path(QString())});
    QList<QByteArray> seeds;
    for (const char *name : {"linear8", "linear16", "linear24", "linear32", "float", "alaw-annotated"})
        seeds.append(read(QLatin1String(name)));
    // An empty seed means the script did not write that name or wrote nothing into it, so the test
    // stops before the run. QByteArray compares by content, which makes null and empty count
    // alike.
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 4000, 20261219, ZEPAudioFileAUContentFuzzOneInput);
}

} // namespace
