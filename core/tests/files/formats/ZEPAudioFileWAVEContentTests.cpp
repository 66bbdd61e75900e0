/*
 * Exercises a WAVE reader and writer from both sides, with outside tools as referees. Reading
 * tests parse files made by sox, ffmpeg and libsndfile, or bytes assembled by the small builders
 * at the top, then compare samples, labels and metadata with known values. Writing tests fill in a
 * content object through a setup callback, write it, parse the result again and ask the tools what
 * they see in the same file. The layout table is shared by the sequential and the random read
 * tests, which expect the source pattern to exist before an entry is made. The last test feeds
 * generated seeds to a fuzz entry point.
 */
#include "files/bytes/ZEPAudioFileChunk.h"
#include "files/bytes/ZEPFileReader.h"
#include "files/formats/ZEPAudioFileWAVEContent.h"
#include "foundation/data/ZEPFourCharCode.h"
#include "foundation/system/ZEPURLExtension.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// A RIFF file assembled from chunks (code, data), each padded to even.
QByteArray riff(const QList<QPair<QByteArray, QByteArray>> &chunks, quint32 riffSize = 0)
{
    // The RIFF size counts the form type, so these four bytes belong to the body. Chunks follow in
    // the order given, which lets a test place a chunk before or after the audio data.
    QByteArray body = "WAVE";
    for (const auto &[code, data] : chunks) {
        body += code;
        uchar size[4];
        // The size field holds the unpadded length: three bytes of data are announced as 3 though
        // four are stored. A reader has to add the pad itself to find the next chunk.
        qToLittleEndian(quint32(data.size()), size);
        body += QByteArray(reinterpret_cast<const char *>(size), 4) + data;
        // The pad counts towards the RIFF size below but not towards the chunk's own size.
        if (data.size() % 2 != 0)
            body += '\0';
    }
    uchar size[4];
    // A riffSize of 0 stands for the true size, so a test can announce a wrong size but not a size
    // of zero. With a 16-byte "fmt " chunk and 64 bytes of data the body is 4 + 24 + 72 = 100
    // bytes and the file 108.
    qToLittleEndian(riffSize != 0 ? riffSize : quint32(body.size()), size);
    return "RIFF" + QByteArray(reinterpret_cast<const char *>(size), 4) + body;
}

// Packs (value, byte count) pairs without gaps, lowest byte first, on a host of either byte order.
// {0x0102, 2} gives the bytes 02 01, and higher bytes that don't fit the count are dropped. The
// count must not exceed 8, since a 64-bit value cannot be shifted by 64 or more.
QByteArray littleEndian(std::initializer_list<std::pair<quint64, int>> fields)
{
    QByteArray bytes;
    for (const auto &[value, size] : fields)
        for (int byte = 0; byte < size; ++byte)
            bytes += char((value >> (8 * byte)) & 0xFF);
    return bytes;
}

// A "fmt " chunk's data: tag, channels, rate, block align, bits.
QByteArray format(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    // Bits are rounded up to whole bytes: 24 bits in two channels give 2 * 3 = 6, and 0 bits give
    // 0. The product is cut to 16 bits, so 65535 channels of 16 bits announce 131070 - 65536 =
    // 65534, which suits the tests of malformed headers.
    const quint16 blockAlign = quint16(channels * ((bits + 7) / 8));
    // Produces the 16-byte form without an extension. The bytes per second are multiplied in 64
    // bits and then cut to four bytes, so an extreme rate does not overflow before it is packed.
    return littleEndian(
        {{tag, 2}, {channels, 2}, {rate, 4}, {quint64(rate) * blockAlign, 4}, {blockAlign, 2}, {bits, 2}});
}

// Joins the gtest fixture with the file helpers, so a test can call path(), write() or parsed()
// directly and pass itself on as an AudioFileFixtures.
class ZEPAudioFileWAVEContentTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // Writes `frames` frames of a pattern through the write protocol and
    // moves the file to `name`; the content as it was written.
    std::shared_ptr<ZEPAudioFileWAVEContent> writeFile(const QString &name,
                                                       const std::function<void(ZEPAudioFileWAVEContent &)> &setUp,
                                                       quint64 frames = 3000, quint64 channels = 2)
    {
        return writeContent<ZEPAudioFileWAVEContent>(name, setUp, frames, channels);
    }
};

// One row of the layout table: how to make "fixture.wav", and what the parsed content must then
// report. The make function reads "source.wav" in the same folder where it needs input, so the
// test has to write that file first.
struct Fixture
{
    const char *name;
    std::function<void(AudioFileFixtures &)> make;
    quint64 bitDepth;
    bool floatingPoint;
    quint32 encoding;
};

// Files the tools write, in every layout the format reads.
std::vector<Fixture> fixtures()
{
    // Returns a maker that runs later, once per test. It captures by copy because the parameters
    // are gone by then; the codec pointer stays valid because the callers pass string literals.
    // The extra arguments stand after the input, so ffmpeg applies them to the output file.
    const auto ffmpegCodec = [](const char *codec, const QStringList &extra = {}) {
        return [=](AudioFileFixtures &files) {
            files.ffmpeg(
                QStringList{QStringLiteral("-i"), files.path(QStringLiteral("source.wav"))} + extra
                + QStringList{QStringLiteral("-c:a"), QLatin1String(codec), files.path(QStringLiteral("fixture.wav"))});
        };
    };
    // The layout stands between the two file names, where sox takes options for the output. -D
    // turns off dither, so no random noise enters when the bit depth is lowered.
    const auto soxLayout = [](const QStringList &layout) {
        return [=](AudioFileFixtures &files) {
            files.sox(QStringList{QStringLiteral("-D"), files.path(QStringLiteral("source.wav"))} + layout
                      + QStringList{files.path(QStringLiteral("fixture.wav"))});
        };
    };
    // The layout is libsndfile's own option, such as -pcm24, and comes before both file names.
    const auto sndfileLayout = [](const char *layout) {
        return [=](AudioFileFixtures &files) {
            TestTool::run(QStringLiteral("/usr/bin/sndfile-convert"),
                          {QLatin1String(layout), files.path(QStringLiteral("source.wav")),
                           files.path(QStringLiteral("fixture.wav"))});
        };
    };
    const quint32 lpcm = kAudioFormatLinearPCM;
    return {
        {"Python 16-bit",
         [](AudioFileFixtures &files) {
             // The source itself serves as the 16-bit case, copied under the name that the tests
             // parse and later delete, so the source survives for the rows that follow.
             files.write(QStringLiteral("fixture.wav"), files.read(QStringLiteral("source.wav")));
         },
         16, false, lpcm},
        {"sox unsigned 8-bit", soxLayout({"-b", "8", "-e", "unsigned-integer"}), 8, false, lpcm},
        {"sox 24-bit (extensible)", soxLayout({"-b", "24"}), 24, false, lpcm},
        {"sox float (tag 3)", soxLayout({"-b", "32", "-e", "floating-point"}), 32, true, lpcm},
        {"libsndfile 24-bit", sndfileLayout("-pcm24"), 24, false, lpcm},
        {"libsndfile float (with a fact chunk)", sndfileLayout("-float32"), 32, true, lpcm},
        {"ffmpeg 24-bit (extensible)", ffmpegCodec("pcm_s24le"), 24, false, lpcm},
        {"ffmpeg 32-bit", ffmpegCodec("pcm_s32le"), 32, false, lpcm},
        {"ffmpeg float (extensible float)", ffmpegCodec("pcm_f32le"), 32, true, lpcm},
        {"ffmpeg 64-bit float", ffmpegCodec("pcm_f64le"), 64, true, lpcm},
        {"ffmpeg mu-law", ffmpegCodec("pcm_mulaw"), 8, false, kAudioFormatULaw},
        {"ffmpeg 6 channels (extensible)", ffmpegCodec("pcm_s16le", {"-ac", "6"}), 16, false, lpcm},
        {"ffmpeg streamed (sizes 0xFFFFFFFF)",
         [](AudioFileFixtures &files) {
             // Writing to a pipe keeps ffmpeg from seeking back to fill in the header, so the
             // sizes stay 0xFFFFFFFF. The reader has to take the length of the audio from the
             // bytes that are there.
             files.write(QStringLiteral("fixture.wav"),
                         TestTool::run(QStringLiteral("/usr/bin/ffmpeg"),
                                       {"-v", "error", "-i", files.path(QStringLiteral("source.wav")), "-c:a",
                                        "pcm_s24le", "-f", "wav", "-"}));
         },
         24, false, lpcm},
        {"odd chunk sizes, LIST/INFO after odd data",
         [](AudioFileFixtures &files) {
             // 8-bit mono with 999 frames: the data chunk is odd-sized and
             // padded, and so is the chunk before it.
             QByteArray samples;
             // Because 37 is odd, the pattern passes through all 256 byte values before it
             // repeats, so samples read from a shifted offset do not match by chance.
             for (int i = 0; i < 999; ++i)
                 samples += char((i * 37) & 0xFF);
             // The comment's size is 5 and a pad follows it, which makes the list 4 + 8 + 5 + 1 =
             // 18 bytes. The odd item thus sits inside an even chunk.
             QByteArray info = "INFO";
             info += "ICMT" + littleEndian({{5, 4}}) + QByteArray("odd!\0", 5) + '\0';
             // A reader that forgets the pad after "abc" looks for the data chunk one byte early.
             // One that forgets the pad after the 999 samples misses the LIST chunk in the same
             // way.
             files.write(QStringLiteral("fixture.wav"),
                         riff({{"fmt ", format(1, 1, 22050, 8)}, {"odd ", "abc"}, {"data", samples}, {"LIST", info}}));
         },
         8, false, lpcm},
    };
}

// Both sides decode the same file, so ffmpeg serves as the reference for every layout, including
// mu-law and floating point. The comparison is exact, with no tolerance for a different scaling of
// integers to floats.
TEST_F(ZEPAudioFileWAVEContentTest, ReadsTheSamplesTheToolsWriteAsFfmpegDecodesThem)
{
    writePattern(QStringLiteral("source.wav"), 2, 5000);
    for (const Fixture &fixture : fixtures()) {
        // A failure inside the loop or its helpers then names the layout it belongs to.
        SCOPED_TRACE(fixture.name);
        fixture.make(*this);
        auto content = parsed(url(QStringLiteral("fixture.wav")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->format(), QStringLiteral("WAVE File"));
        EXPECT_EQ(content->bitDepth(), fixture.bitDepth);
        EXPECT_EQ(content->isFloatingPoint(), fixture.floatingPoint);
        EXPECT_EQ(content->encoding(), fixture.encoding);
        const std::vector<float> expected = ffmpegSamples(QStringLiteral("fixture.wav"));
        // Without this check, a decode that gave nothing could match a reader that also gave
        // nothing.
        ASSERT_FALSE(expected.empty());
        // The vectors hold the samples of all channels, so the frame count is multiplied by the
        // channel count before it is compared.
        EXPECT_EQ(content->frames() * content->numberOfChannels(), expected.size());
        const std::vector<float> ours = contentSamples(*content, 777);
        // The loop below indexes both vectors by one counter, so their sizes must agree before it
        // starts.
        ASSERT_EQ(ours.size(), expected.size());
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(ours[i], expected[i]) << "sample " << i;
        // Removed before the next row is made, so a maker that writes nothing cannot leave the
        // previous layout's file to be tested in its place.
        QFile::remove(path(QStringLiteral("fixture.wav")));
    }
}

// Covers the seeking side of the reader, which the sequential comparison leaves out: a read from
// the middle has to give the samples that a run from the start gives there. Each layout is tried,
// since the byte position of a frame depends on the width of its samples and on the number of
// channels.
TEST_F(ZEPAudioFileWAVEContentTest, RandomReadsEqualSlicesOfOneSequentialRead)
{
    writePattern(QStringLiteral("source.wav"), 2, 20000, 8000);
    for (const Fixture &fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        fixture.make(*this);
        expectRandomReadsMatchSequentialRead(QStringLiteral("fixture.wav"), 20261215);
        QFile::remove(path(QStringLiteral("fixture.wav")));
    }
}

TEST_F(ZEPAudioFileWAVEContentTest, SniffsTheContentAndRefusesWhatItCannotRead)
{
    // The name claims AIFF while the bytes are WAVE, so the right class can only come from looking
    // at the content.
    writePattern(QStringLiteral("wave.aif"), 1, 100);
    ZEPErrorRef error;
    EXPECT_EQ(ZEPAudioFileContent::fileContentClassAtURL(url(QStringLiteral("wave.aif")), &error),
              QStringLiteral("ZEPAudioFileWAVEContent"));

    // The opposite case: the extension fits but the bytes do not, and the extension alone must not
    // select a class.
    write(QStringLiteral("noise.wav"), "not audio at all");
    EXPECT_TRUE(ZEPAudioFileContent::fileContentClassAtURL(url(QStringLiteral("noise.wav")), &error).isEmpty());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<ZEPAudioFileContentError>());
    // Unrecognised content is reported as a content error, while the missing file further down
    // gives a file error. Callers can tell the two apart by kind as well as by code.
    EXPECT_EQ(error->code(), ZEPAudioFileContentError::NoFormatError);
    EXPECT_TRUE(error->description().contains(path(QStringLiteral("noise.wav"))));
    // The error argument may be left out; the failure then shows only as an empty class name.
    EXPECT_TRUE(ZEPAudioFileContent::fileContentClassAtURL(url(QStringLiteral("missing.wav"))).isEmpty());
    // A file that cannot be opened says why, not that its format is unknown.
    EXPECT_TRUE(ZEPAudioFileContent::fileContentClassAtURL(url(QStringLiteral("missing.wav")), &error).isEmpty());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<ZEPFileError>());
    // The code is the system's own errno value, so a caller can compare it with the constants of
    // <cerrno>.
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_TRUE(error->description().contains(path(QStringLiteral("missing.wav"))));

    // Format names must match exactly, including case: "WAVE File" finds the class and "wave file"
    // finds none.
    EXPECT_EQ(ZEPAudioFileContent::fileContentClassForFormat(QStringLiteral("WAVE File")),
              QStringLiteral("ZEPAudioFileWAVEContent"));
    EXPECT_TRUE(ZEPAudioFileContent::fileContentClassForFormat(QStringLiteral("wave file")).isEmpty());
    EXPECT_TRUE(ZEPAudioFileContent::fileContentClassForFormat(QStringLiteral("WavPack")).isEmpty());
    EXPECT_EQ(ZEPAudioFileContent::extensionOfClass(QStringLiteral("ZEPAudioFileWAVEContent")), QStringLiteral("wav"));

    // A-law is not read: the format's code 2.
    ffmpeg({QStringLiteral("-i"), path(QStringLiteral("wave.aif")), QStringLiteral("-c:a"), QStringLiteral("pcm_alaw"),
            path(QStringLiteral("alaw.wav"))});
    // Parsed by hand rather than through the helper, because the test needs the error. The file is
    // a well-formed WAVE file, so the refusal comes from the encoding named in its header.
    auto content = std::make_shared<ZEPAudioFileWAVEContent>();
    content->setURL(url(QStringLiteral("alaw.wav")));
    EXPECT_FALSE(content->parse(&error));
    ASSERT_TRUE(error);
    // The error variable still held the file error from above, so its kind also shows that parse()
    // replaced it.
    EXPECT_TRUE(error->isKindOf<ZEPAudioFileWAVEContentError>());
    EXPECT_EQ(error->code(), ZEPAudioFileWAVEContentError::UnsupportedFormatError);
}

// An unusable writing folder does not fail the write: beginWrite() moves to the temporary folder,
// and URL() tells afterwards where the file went. No audio is written between beginWrite() and
// endWrite(), which tests an empty file as well.
TEST_F(ZEPAudioFileWAVEContentTest, WritesIntoTheTemporaryFolderWhenTheWritingFolderIsUnusable)
{
    ZEPAudioFileWAVEContent content;
    content.setNumberOfChannels(1);
    content.setSampleRate(8000);
    content.setBitDepth(16);
    content.setWritingDirectory(url(QStringLiteral("no such folder")));
    ASSERT_TRUE(content.beginWrite());
    ASSERT_TRUE(content.endWrite());
    const QFileInfo written(content.URL().toLocalFile());
    EXPECT_EQ(written.absolutePath(),
              QFileInfo(ZEPURLExtension::temporaryDirectory().toLocalFile()).absoluteFilePath());
    // The leading dot makes the file hidden on Unix while it has only its provisional name.
    EXPECT_TRUE(written.fileName().startsWith(QLatin1Char('.')));
    // An empty file is still a file the tools read.
    EXPECT_EQ(written.size(), 44);
    EXPECT_EQ(ffprobeErrors(written.absoluteFilePath()), QByteArray());
    // The file lies in the general temporary folder, so the test deletes it itself. The checks
    // before this line are EXPECTs, which let the removal run even when one of them fails.
    QFile::remove(written.absoluteFilePath());
}

TEST_F(ZEPAudioFileWAVEContentTest, ReadsAtTheEdgesAsTheProtocolSays)
{
    // The file has 1000 frames, so a read at 900 can deliver only 100 of the 4096 that the block
    // has room for.
    writePattern(QStringLiteral("edges.wav"), 2, 1000);
    auto content = parsed(url(QStringLiteral("edges.wav")));
    ASSERT_TRUE(content);
    auto block = ZEPAudioBufferList::create(2, 4096);
    // The last 100 frames: the frame count becomes 100.
    ASSERT_TRUE(content->getAudio(*block, 900));
    EXPECT_EQ(block->frames(), 100u);
    // At the end: silent, frame count unchanged.
    block->setValue(1.0f, 0, 0);
    // A value of 1.0 was planted in the block first, so the silence checked below has to come from
    // this read. Reading exactly at the end succeeds and is not an error; the block keeps the 100
    // frames of the read before.
    ASSERT_TRUE(content->getAudio(*block, 1000));
    EXPECT_EQ(block->frames(), 100u);
    EXPECT_EQ(block->magnitude(), 0.0f);
    // Another channel count: the content's code 1.
    auto mono = ZEPAudioBufferList::create(1, 16);
    ZEPErrorRef error;
    // The file is stereo, and a block with one channel is refused rather than filled with a mix or
    // with the first channel.
    EXPECT_FALSE(content->getAudio(*mono, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileContentError::ChannelCountMismatchError);
}

// Headers that lie: each parses (or fails) without sizing anything from
// the lie, and without reading outside the file.
TEST_F(ZEPAudioFileWAVEContentTest, ChecksEveryCountAndSizeBeforeUse)
{
    // With two channels of 16 bits a frame takes 4 bytes, so these 64 bytes are 16 frames or 32
    // samples. The cases that parse must arrive at those numbers whatever their headers claim.
    const QByteArray data(64, '\x10');
    const QByteArray pcm = format(1, 2, 44100, 16);
    // The code is compared only when parsing is expected to fail; the rows that parse carry 0
    // there as a filler.
    struct Case
    {
        const char *name;
        QByteArray file;
        bool parses;
        qint64 code;
    };
    // Announces 0x7FFFFFFF cue points but has room for one record of 24 bytes. A reader that
    // reserved memory by the count would ask for some 50 GB.
    const QByteArray manyCues = littleEndian({{0x7FFFFFFF, 4}}) + QByteArray(24, '\0');
    // The loop count stands at byte 28 of a 36-byte header, and one loop record of 24 bytes
    // follows.
    const QByteArray manyLoops = QByteArray(28, '\0') + littleEndian({{0x7FFFFFFF, 4}, {0, 4}}) + QByteArray(24, '\0');
    // The count is 64 bits wide here. Multiplied by a record size it would overflow, so it must be
    // checked against the bytes left before any such product is formed.
    const QByteArray manyRegions = littleEndian({{0x7FFFFFFFFFFFFFFFull, 8}}) + QByteArray(100, '\0');
    const QByteArray manySlices = littleEndian({{28, 4}, {0xFFFFFFFF, 4}}) + QByteArray(52, '\0');
    // The size lies just below 2^32: adding an offset of 16 or more in 32 bits would wrap round to
    // a small number and pass a careless bounds check. The label also has no text, only a cue id.
    const QByteArray hugeNames = QByteArray("adtl") + "labl" + littleEndian({{0xFFFFFFF0, 4}, {1, 4}});
    const QByteArray hugeInfo = QByteArray("INFO") + "INAM" + littleEndian({{0xFFFFFFF0, 4}}) + "name";
    // Wrong values in the format chunk give code 5, a missing format 1, an unread encoding 2 and
    // missing data 3. Exaggerated counts and sizes are tolerated. The data size is overwritten at
    // byte 40: 12 bytes of RIFF header, 24 of format chunk and the 4 letters "data" come before
    // it.
    const std::vector<Case> cases{
        {"no channels", riff({{"fmt ", format(1, 0, 44100, 16)}, {"data", data}}), false, 5},
        {"no rate", riff({{"fmt ", format(1, 2, 0, 16)}, {"data", data}}), false, 5},
        {"rate of 4 GHz", riff({{"fmt ", format(1, 2, 0xFFFFFFFF, 16)}, {"data", data}}), false, 5},
        {"65535 channels", riff({{"fmt ", format(1, 65535, 44100, 16)}, {"data", data}}), false, 5},
        {"no bits", riff({{"fmt ", format(1, 2, 44100, 0)}, {"data", data}}), false, 5},
        {"float of 24 bits", riff({{"fmt ", format(3, 2, 44100, 24)}, {"data", data}}), false, 5},
        {"no format", riff({{"data", data}}), false, 1},
        {"no data", riff({{"fmt ", pcm}}), false, 3},
        {"A-law", riff({{"fmt ", format(6, 1, 8000, 8)}, {"data", data}}), false, 2},
        {"a cue count of 2^31", riff({{"fmt ", pcm}, {"cue ", manyCues}, {"data", data}}), true, 0},
        {"a loop count of 2^31", riff({{"fmt ", pcm}, {"smpl", manyLoops}, {"data", data}}), true, 0},
        {"a region count of 2^63", riff({{"fmt ", pcm}, {"regn", manyRegions}, {"data", data}}), true, 0},
        {"a slice count of 2^32", riff({{"fmt ", pcm}, {"strc", manySlices}, {"data", data}}), true, 0},
        {"a label of 4 GB", riff({{"fmt ", pcm}, {"cue ", manyCues}, {"LIST", hugeNames}, {"data", data}}), true, 0},
        {"an INFO text of 4 GB", riff({{"fmt ", pcm}, {"LIST", hugeInfo}, {"data", data}}), true, 0},
        {"a data size of 4 GB", riff({{"fmt ", pcm}, {"data", data}}).replace(40, 4, "\xFF\xFF\xFF\xFF"), true, 0},
        {"a RIFF size of 4 GB", riff({{"fmt ", pcm}, {"data", data}}, 0xFFFFFFFF), true, 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ZEPErrorRef error;
        const auto content = AudioFileFixtures::parsedBytes<ZEPAudioFileWAVEContent>(test.file, &error);
        // Stops the test on either mismatch, as the checks below need an error in one case and a
        // content in the other.
        ASSERT_EQ(content != nullptr, test.parses);
        if (!content) {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->isKindOf<ZEPAudioFileWAVEContentError>());
            EXPECT_EQ(error->code(), test.code);
            continue;
        }
        // Frames never exceed what the file holds; labels what the chunks hold.
        EXPECT_EQ(content->frames(), 16u);
        EXPECT_LE(content->labels().size(), 2);
        // 16 frames of two channels are really delivered, so the frame count is more than a number
        // taken from a header.
        EXPECT_EQ(AudioFileFixtures::contentSamples(*content).size(), 32u);
    }
}

TEST_F(ZEPAudioFileWAVEContentTest, TurnsCuePointsNamesAndSpansIntoLabels)
{
    // A count of 2, then two records of six fields: id, position, chunk code, chunk start, block
    // start and sample offset. 0x61746164 stored with the lowest byte first spells "data". The ids
    // 3 and 7 are not consecutive, so names have to be matched by id rather than by index.
    const QByteArray cue = littleEndian({{2, 4}})
                           + littleEndian({{3, 4}, {0, 4}, {0x61746164, 4}, {0, 4}, {0, 4}, {44100, 4}})
                           + littleEndian({{7, 4}, {22050, 4}, {0x61746164, 4}, {0, 4}, {0, 4}, {22050, 4}});
    QByteArray names = "adtl";
    names += "labl" + littleEndian({{8, 4}, {3, 4}}) + QByteArray("One\0", 4);
    // Size 7: the text ends at the sub-chunk, then the pad byte.
    names += "labl" + littleEndian({{7, 4}, {7, 4}}) + "Two" + '\0';
    // The size of 20 covers the cue id, a length of 22050 frames, the purpose "rgn " and 8 more
    // bytes. It refers to cue 3, which already has a name by then.
    names += "ltxt" + littleEndian({{20, 4}, {3, 4}, {22050, 4}}) + "rgn " + QByteArray(8, '\0');
    // Nine header fields with a loop count of 1, then one loop: id 1, type 1, from frame 4410 to
    // frame 8820. At 44100 Hz that is 0.1 s to 0.2 s, and type 1 is read as "forwardBackward".
    const QByteArray sampler =
        littleEndian({{0, 4}, {0, 4}, {22676, 4}, {60, 4}, {0, 4}, {0, 4}, {0, 4}, {1, 4}, {0, 4}})
        + littleEndian({{1, 4}, {1, 4}, {4410, 4}, {8820, 4}, {0, 4}, {0, 4}});
    // The length is given because the bytes contain a zero. As signed bytes, 0x9C is -100, which
    // is clamped to a detune of -50, and 0x80 is -128, which becomes a low note of 0. 0x3C is the
    // base note 60, 0x7F the high note 127 and 0x64 the high velocity 100. Seven bytes also make
    // this an odd chunk.
    const QByteArray instrument = QByteArray("\x3C\x9C\x06\x80\x7F\x00\x64", 7);
    const auto content =
        AudioFileFixtures::parsedBytes<ZEPAudioFileWAVEContent>(riff({{"fmt ", format(1, 1, 44100, 16)},
                                                                      {"cue ", cue},
                                                                      {"LIST", names},
                                                                      {"smpl", sampler},
                                                                      {"inst", instrument},
                                                                      {"data", QByteArray(88200, '\0')}}));
    ASSERT_TRUE(content);
    // Two cue points and one sampler loop give three labels: the text span changes cue 3 and adds
    // no label of its own. Cues come first, in the order of their records, and the loop follows.
    ASSERT_EQ(content->labels().size(), 3);
    // Cue 3: position 0, sample offset 44100 -> 1.0 s; named "One", then
    // its text span of half a second makes it a region.
    const auto &region = content->labels()[0];
    EXPECT_EQ(region->type(), ZEPAudioLabel::Type::region);
    // The data holds 88200 / 2 = 44100 frames, or one second. The region therefore starts right at
    // the end of the audio, and it is kept with its full length.
    EXPECT_DOUBLE_EQ(region->start(), 1.0);
    EXPECT_DOUBLE_EQ(region->length(), 0.5);
    EXPECT_EQ(region->valueForKey(ZEPAudioLabel::MetadataKey::name), QVariant(QStringLiteral("One")));
    const auto &marker = content->labels()[1];
    EXPECT_EQ(marker->type(), ZEPAudioLabel::Type::marker);
    EXPECT_DOUBLE_EQ(marker->location(), 0.5);
    // The id from the file is preserved, although this is only the second label.
    EXPECT_EQ(marker->valueForKey(ZEPAudioLabel::MetadataKey::id).toULongLong(), 7u);
    EXPECT_EQ(marker->valueForKey(ZEPAudioLabel::MetadataKey::name), QVariant(QStringLiteral("Two")));
    const auto &loop = content->labels()[2];
    EXPECT_EQ(loop->type(), ZEPAudioLabel::Type::loop);
    EXPECT_DOUBLE_EQ(loop->start(), 0.1);
    EXPECT_DOUBLE_EQ(loop->end(), 0.2);
    EXPECT_EQ(loop->valueForKey(ZEPAudioLabel::MetadataKey::loopType), QVariant(QStringLiteral("forwardBackward")));
    // The instrument: negative notes and velocities read as 0, detune clamped.
    EXPECT_EQ(content->metadata().value(QStringLiteral("baseNote")).toInt(), 60);
    EXPECT_EQ(content->metadata().value(QStringLiteral("detune")).toInt(), -50);
    EXPECT_EQ(content->metadata().value(QStringLiteral("gain")).toInt(), 6);
    EXPECT_EQ(content->metadata().value(QStringLiteral("lowNote")).toInt(), 0);
    EXPECT_EQ(content->metadata().value(QStringLiteral("highNote")).toInt(), 127);
    EXPECT_EQ(content->metadata().value(QStringLiteral("highVelocity")).toInt(), 100);
}

// Writes each layout, parses it again and lets the tools compare. The depth asked for is not
// always the depth written: 64-bit float is stored as 32-bit float, and mu-law takes 8 bits
// whatever was asked.
TEST_F(ZEPAudioFileWAVEContentTest, WritesFilesSoxFfmpegAndLibsndfileReadAsWeDo)
{
    struct Layout
    {
        const char *name;
        quint64 bitDepth;
        bool floatingPoint;
        quint32 encoding;
        quint64 writtenDepth;
    };
    const std::vector<Layout> layouts{{"16-bit", 16, false, kAudioFormatLinearPCM, 16},
                                      {"24-bit", 24, false, kAudioFormatLinearPCM, 24},
                                      {"32-bit", 32, false, kAudioFormatLinearPCM, 32},
                                      {"8-bit", 8, false, kAudioFormatLinearPCM, 8},
                                      {"float asked as 64-bit", 64, true, kAudioFormatLinearPCM, 32},
                                      {"mu-law", 16, false, kAudioFormatULaw, 8}};
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        // 3001 frames of one 8-bit channel make 3001 bytes and so need the pad. The two-channel
        // layouts come out even.
        const QString name = QStringLiteral("written.wav");
        // An odd frame count of 8-bit mono leaves odd data and a pad byte.
        const quint64 channels = layout.bitDepth == 8 ? 1 : 2;
        writeFile(
            name,
            [&](ZEPAudioFileWAVEContent &content) {
                // The layout is set in the callback because it has to be known before the header
                // and the samples are written.
                content.setBitDepth(layout.bitDepth);
                content.setFloatingPoint(layout.floatingPoint);
                content.setEncoding(layout.encoding);
            },
            3001, channels);
        auto content = parsed(url(name));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->bitDepth(), layout.writtenDepth);
        expectToolsReadAsWeDo(name, 3001);
        // The next layout uses the same name, so the file is deleted to keep one result from
        // passing for another.
        QFile::remove(path(name));
    }
}

// Markers and regions are stored as cue points, and loops in the sampler chunk. Reading goes
// through the chunks by kind, so the list comes back in another order than it was given: the loop
// was first and returns last. The times are whole frames at 48000 Hz, such as 0.025 s = 1200, so
// nothing is lost in rounding.
TEST_F(ZEPAudioFileWAVEContentTest, WritesLabelsThatReadBackAndLibsndfileSees)
{
    writeFile(QStringLiteral("labels.wav"), [](ZEPAudioFileWAVEContent &content) {
        auto loop = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::loop);
        loop->setStart(0.01);
        loop->setEnd(0.05);
        loop->setValueForKey(QStringLiteral("backward"), ZEPAudioLabel::MetadataKey::loopType);
        auto first = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker);
        first->setLocation(0.02);
        first->setValueForKey(QStringLiteral("Verse"), ZEPAudioLabel::MetadataKey::name);
        auto second = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker);
        second->setLocation(0.03);
        auto region = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::region);
        region->setStart(0.025);
        region->setEnd(0.04);
        region->setValueForKey(QStringLiteral("Chorus"), ZEPAudioLabel::MetadataKey::name);
        content.labels() = {loop, first, second, region};
        content.metadata().insert(QStringLiteral("baseNote"), 64);
    });
    const QString info =
        QString::fromUtf8(TestTool::run(QStringLiteral("/usr/bin/sndfile-info"), {path(QStringLiteral("labels.wav"))}));
    EXPECT_TRUE(info.contains(QStringLiteral("smpl"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Loop Count   : 1"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("cue "))) << info.toStdString();
    // The three cues are the two markers and the region; the loop is counted on its own above.
    EXPECT_TRUE(info.contains(QStringLiteral("Count : 3"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("labl"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Verse"))) << info.toStdString();

    auto content = parsed(url(QStringLiteral("labels.wav")));
    ASSERT_TRUE(content);
    ASSERT_EQ(content->labels().size(), 4);
    const auto &first = content->labels()[0];
    EXPECT_EQ(first->type(), ZEPAudioLabel::Type::marker);
    // 0.02 s at 48000 Hz is frame 960, written out here as a division to give the same double that
    // the reader computes.
    EXPECT_DOUBLE_EQ(first->location(), 960 / 48000.0);
    // This label was second in the list that was written, behind the loop, and its id is 2
    // although it is the first cue.
    EXPECT_EQ(first->valueForKey(ZEPAudioLabel::MetadataKey::id).toInt(), 2);
    EXPECT_EQ(first->valueForKey(ZEPAudioLabel::MetadataKey::name), QVariant(QStringLiteral("Verse")));
    // A marker without a name comes back with no value at all, not with an empty string.
    EXPECT_FALSE(content->labels()[1]->valueForKey(ZEPAudioLabel::MetadataKey::name).isValid());
    const auto &region = content->labels()[2];
    EXPECT_EQ(region->type(), ZEPAudioLabel::Type::region);
    EXPECT_DOUBLE_EQ(region->start(), 0.025);
    EXPECT_DOUBLE_EQ(region->end(), 0.04);
    EXPECT_EQ(region->valueForKey(ZEPAudioLabel::MetadataKey::name), QVariant(QStringLiteral("Chorus")));
    const auto &loop = content->labels()[3];
    EXPECT_EQ(loop->type(), ZEPAudioLabel::Type::loop);
    EXPECT_DOUBLE_EQ(loop->start(), 0.01);
    EXPECT_DOUBLE_EQ(loop->end(), 0.05);
    EXPECT_EQ(loop->valueForKey(ZEPAudioLabel::MetadataKey::loopType), QVariant(QStringLiteral("backward")));
}

TEST_F(ZEPAudioFileWAVEContentTest, WritesMetadataChunksThatReadBackAndFfprobeSees)
{
    // 42 characters repeated 8 times are 336, so a reader with a fixed buffer of 256 would cut the
    // text short.
    const QString history = QStringLiteral("A=PCM,F=48000,W=16,M=stereo,T=first step\r\n").repeated(8);
    // Date and time go in under two keys and are compared separately below. Whole seconds in UTC
    // keep the comparison free of time zones and lost fractions.
    const QDateTime created(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    const QByteArray umid(64, '\x2A');
    // Keeps the content that did the writing, because the dictionary it is left with is checked as
    // well as the file.
    auto written = writeFile(QStringLiteral("metadata.wav"), [&](ZEPAudioFileWAVEContent &content) {
        QVariantMap &metadata = content.metadata();
        metadata.insert(QStringLiteral("description"), QStringLiteral("A take"));
        metadata.insert(QStringLiteral("originator"), QStringLiteral("Field recorder"));
        metadata.insert(QStringLiteral("originatorReference"), QStringLiteral("REF-1"));
        metadata.insert(QStringLiteral("originationDate"), created);
        metadata.insert(QStringLiteral("originationTime"), created);
        // Given in seconds but stored in frames: 2.0 * 48000 = 96000, the number ffprobe reports
        // below.
        metadata.insert(QStringLiteral("timeReference"), 2.0);
        metadata.insert(QStringLiteral("smpteUMID"), umid);
        metadata.insert(QStringLiteral("codingHistory"), history);
        metadata.insert(QStringLiteral("name"), QStringLiteral("Title"));
        metadata.insert(QStringLiteral("comments"), QStringLiteral("Notes"));
        // One INFO item on its own: ID, size with the pad, text, pad; none
        // for a key without a value.
        ZEPAudioFileChunk item;
        item.setByteOrder(ZEPAudioFileChunk::LittleEndian);
        EXPECT_TRUE(content.appendMetadataOfType(ZEPFourCharCode("INAM"), QStringLiteral("name"), item));
        EXPECT_FALSE(content.appendMetadataOfType(ZEPFourCharCode("IGNR"), QStringLiteral("genre"), item));
        // The literal contains zeros, so its length is passed: 4 for the ID, 4 for the size and 6
        // for the text with its pad. The size field says 6, not 5. The trial call leaves the key
        // in the dictionary, since the title still reaches the file.
        EXPECT_EQ(item.data(), QByteArray("INAM\x06\0\0\0Title\0", 14));
        metadata.insert(QStringLiteral("creationDate"), created);
        metadata.insert(QStringLiteral("isrc"), QStringLiteral("GBAYE0601498"));
        metadata.insert(QStringLiteral("tempo"), 100.0);
        metadata.insert(QStringLiteral("gain"), 3);
        auto slice = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::slice);
        slice->setLocation(0.01);
        content.labels() = {slice};
    });
    // What the writer wrote into native chunks left the dictionary.
    for (const char *key : {"description", "codingHistory", "name", "creationDate", "tempo", "gain"})
        EXPECT_FALSE(written->metadata().contains(QLatin1String(key))) << key;
    // In contrast to the keys above, this one stays in the writer's dictionary, although it also
    // reads back from the file below.
    EXPECT_TRUE(written->metadata().contains(QStringLiteral("isrc")));

    auto content = parsed(url(QStringLiteral("metadata.wav")));
    ASSERT_TRUE(content);
    const QVariantMap &metadata = content->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("description")).toString(), QStringLiteral("A take"));
    EXPECT_EQ(metadata.value(QStringLiteral("originator")).toString(), QStringLiteral("Field recorder"));
    EXPECT_EQ(metadata.value(QStringLiteral("originatorReference")).toString(), QStringLiteral("REF-1"));
    EXPECT_EQ(metadata.value(QStringLiteral("originationDate")).toDateTime().date(), created.date());
    EXPECT_EQ(metadata.value(QStringLiteral("originationTime")).toDateTime().time(), created.time());
    EXPECT_DOUBLE_EQ(metadata.value(QStringLiteral("timeReference")).toDouble(), 2.0);
    EXPECT_EQ(metadata.value(QStringLiteral("smpteUMID")).toByteArray(), umid);
    EXPECT_EQ(metadata.value(QStringLiteral("codingHistory")).toString(), history); // longer than 256 bytes
    EXPECT_EQ(metadata.value(QStringLiteral("name")).toString(), QStringLiteral("Title"));
    EXPECT_EQ(metadata.value(QStringLiteral("comments")).toString(), QStringLiteral("Notes"));
    EXPECT_EQ(metadata.value(QStringLiteral("creationDate")).toDateTime(), created);
    EXPECT_EQ(metadata.value(QStringLiteral("isrc")).toString(), QStringLiteral("GBAYE0601498"));
    // Compared in single precision, which is all this check asks of the stored tempo.
    EXPECT_FLOAT_EQ(metadata.value(QStringLiteral("tempo")).toFloat(), 100.0f);
    // Neither beats nor playbackType was set above; a file written with only a tempo reads back
    // with 4 beats and the type "loop".
    EXPECT_EQ(metadata.value(QStringLiteral("beats")).toInt(), 4);
    EXPECT_EQ(metadata.value(QStringLiteral("playbackType")).toString(), QStringLiteral("loop"));
    EXPECT_EQ(metadata.value(QStringLiteral("gain")).toInt(), 3);
    ASSERT_EQ(content->labels().size(), 1);
    EXPECT_DOUBLE_EQ(content->labels()[0]->location(), 0.01);

    // toObject() gives an empty object for anything missing, so a failed call shows up as empty
    // tags in the checks below, and the printed JSON tells what did arrive.
    const QJsonObject tags =
        QJsonDocument::fromJson(
            TestTool::run(QStringLiteral("/usr/bin/ffprobe"), {"-v", "error", "-show_entries", "format_tags", "-of",
                                                               "json", path(QStringLiteral("metadata.wav"))}))
            .object()
            .value(QStringLiteral("format"))
            .toObject()
            .value(QStringLiteral("tags"))
            .toObject();
    // ffmpeg names the broadcast description "comment" and the originator
    // "encoded_by".
    const std::string all = QJsonDocument(tags).toJson().toStdString();
    EXPECT_EQ(tags.value(QStringLiteral("encoded_by")).toString(), QStringLiteral("Field recorder")) << all;
    EXPECT_EQ(tags.value(QStringLiteral("originator_reference")).toString(), QStringLiteral("REF-1")) << all;
    EXPECT_EQ(tags.value(QStringLiteral("time_reference")).toString(), QStringLiteral("96000")) << all;
    EXPECT_EQ(tags.value(QStringLiteral("coding_history")).toString(), history) << all;
    EXPECT_EQ(tags.value(QStringLiteral("title")).toString(), QStringLiteral("Title")) << all;
    // The description and the INFO comment both compete for this one tag in ffprobe, so either
    // text is accepted.
    EXPECT_TRUE(tags.value(QStringLiteral("comment")).toString().contains(QStringLiteral("A take"))
                || tags.value(QStringLiteral("comment")).toString().contains(QStringLiteral("Notes")))
        << all;
}

// Spreads one dictionary over several chunks and checks that each key finds its way back. The
// title contains letters outside ASCII to test the text encoding along the way.
TEST_F(ZEPAudioFileWAVEContentTest, WritesTheID3TagAndIXMLDocumentThatReadBackAndMutagenReads)
{
    auto event = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::event);
    event->setLocation(0.02);
    event->setLength(0.01);
    event->setValueForKey(QStringLiteral("Slate"), ZEPAudioLabel::MetadataKey::name);
    const QVariantMap tags{{"title", "Gr\u00fc\u00dfe"}, {"album", "Sessions"},      {"director", "D. Rector"},
                           {"productionName", "Film"},   {"originator", "Recorder"}, {"timeReference", 1.5}};
    auto written = writeFile(QStringLiteral("tags.wav"), [&](ZEPAudioFileWAVEContent &content) {
        // The whole dictionary is replaced first and the comment added afterwards; the other way
        // round the comment would be lost.
        content.metadata() = tags;
        content.metadata().insert(QStringLiteral("comments"), QStringLiteral("Into INFO"));
        content.labels() = {event};
    });
    // The document took the broadcast keys along with it.
    EXPECT_FALSE(written->metadata().contains(QStringLiteral("originator")));
    EXPECT_FALSE(written->metadata().contains(QStringLiteral("timeReference")));
    const QByteArray bytes = read(QStringLiteral("tags.wav"));
    // indexOf() gives -1 for a chunk that is absent. As the first position must be positive and
    // the rest ascending, one missing chunk is enough to fail the check. "ID3 " with its space is
    // the chunk code; the tag inside starts with "ID3" and a version byte.
    const qsizetype order[] = {bytes.indexOf("bext"), bytes.indexOf("INFO"), bytes.indexOf("ID3 "),
                               bytes.indexOf("iXML"), bytes.indexOf("data")};
    EXPECT_TRUE(order[0] > 0 && std::is_sorted(std::begin(order), std::end(order)))
        << order[0] << ' ' << order[1] << ' ' << order[2] << ' ' << order[3] << ' ' << order[4];

    auto content = parsed(url(QStringLiteral("tags.wav")));
    ASSERT_TRUE(content);
    // Compared as text, because numbers may come back as strings: timeReference goes in as the
    // double 1.5 and has to read as "1.5".
    for (auto entry = tags.begin(); entry != tags.end(); ++entry)
        EXPECT_EQ(content->metadata().value(entry.key()).toString(), entry.value().toString())
            << entry.key().toStdString();
    EXPECT_EQ(content->metadata().value(QStringLiteral("comments")).toString(), QStringLiteral("Into INFO"));
    ASSERT_EQ(content->labels().size(), 1);
    EXPECT_EQ(content->labels()[0]->type(), ZEPAudioLabel::Type::event);
    EXPECT_DOUBLE_EQ(content->labels()[0]->location(), 0.02);
    EXPECT_DOUBLE_EQ(content->labels()[0]->length(), 0.01);

    // mutagen finds the tag in its chunk, and the document parses as XML.
    const QString outside = QString::fromUtf8(pythonInFolder(QStringLiteral(
        "import os, xml.etree.ElementTree as ET\nimport mutagen.wave, mutagen._riff\n"
        "p = os.path.join('%1', 'tags.wav')\nt = mutagen.wave.WAVE(p).tags\n"
        "with open(p, 'rb') as h:\n    r = ET.fromstring(mutagen._riff.RiffFile(h)['iXML'].read().rstrip(b'\\0'))\n"
        "print(t['TIT2'].text[0], t['TALB'].text[0], r.tag, r.find('USER/DIRECTOR').text,"
        " r.find('USER/PRODUCTION_NAME').text, r.find('BEXT/BWF_ORIGINATOR').text,"
        " r.find('BEXT/BWF_TIME_REFERENCE_LOW').text, r.find('SYNC_POINT_LIST/SYNC_POINT/SYNC_POINT_LOW').text,"
        " r.find('SYNC_POINT_LIST/SYNC_POINT/SYNC_POINT_EVENT_DURATION').text, sep='|')\n")));
    // The last three numbers are frames at 48000 Hz: the time reference 1.5 s is 72000, the event
    // at 0.02 s is 960 and its length of 0.01 s is 480.
    EXPECT_EQ(outside.trimmed(),
              QStringLiteral("Gr\u00fc\u00dfe|Sessions|BWFXML|D. Rector|Film|Recorder|72000|960|480"));
    EXPECT_EQ(ffprobeErrors(QStringLiteral("tags.wav")), QByteArray());
    const QString info =
        QString::fromUtf8(TestTool::run(QStringLiteral("/usr/bin/sndfile-info"), {path(QStringLiteral("tags.wav"))}));
    // The 3000 frames are writeFile()'s default, so the additional chunks have not changed what
    // libsndfile takes for audio.
    EXPECT_TRUE(info.contains(QStringLiteral("iXML : ")) && info.contains(QStringLiteral("Frames      : 3000")))
        << info.toStdString();

    // Each chunk only when it has something to carry.
    writeFile(QStringLiteral("plain.wav"), [](ZEPAudioFileWAVEContent &plain) {
        plain.metadata() = {{"title", "Only a name"}};
    });
    const QByteArray plain = read(QStringLiteral("plain.wav"));
    EXPECT_TRUE(plain.contains("ID3 "));
    // A title alone goes into the ID3 tag, so no XML document is written for it.
    EXPECT_FALSE(plain.contains("iXML"));
    writeFile(QStringLiteral("bare.wav"), [](ZEPAudioFileWAVEContent &) {});
    const QByteArray bare = read(QStringLiteral("bare.wav"));
    EXPECT_FALSE(bare.contains("ID3 "));
    EXPECT_FALSE(bare.contains("iXML"));
}

// The ISRC is taken only when the XML around it is complete. A broken document does not spoil the
// file: it still parses, just without the key.
TEST_F(ZEPAudioFileWAVEContentTest, ReadsTheISRCOnlyFromAWholeDocument)
{
    // The outer element is left open, so a case must append "</a>" to make the document whole. The
    // prefixes are not declared anywhere, so a reader that resolves namespaces would reject it.
    // The empty <x/> checks that other elements before the identifier are passed over.
    const QByteArray identifier = "<a><ebucore:coreMetadata><x/><ebucore:identifier><dc:identifier>ISRC:GB1234567890"
                                  "</dc:identifier></ebucore:identifier></ebucore:coreMetadata>";
    struct Case
    {
        const char *name;
        QByteArray document;
        QVariant isrc;
    };
    // In the first case the document ends at the first zero byte and "junk" is ignored. In the
    // last one the text is just the five characters "ISRC:", so no code remains, and the key is
    // left out rather than set to an empty string.
    for (const Case &test : {Case{"whole, zero-terminated", identifier + "</a>" + QByteArray(3, '\0') + "junk",
                                  QStringLiteral("GB1234567890")},
                             Case{"cut short", identifier, QVariant()},
                             Case{"five characters",
                                  "<a><ebucore:coreMetadata><ebucore:identifier><dc:identifier>"
                                  "ISRC:</dc:identifier></ebucore:identifier></ebucore:coreMetadata></a>",
                                  QVariant()}}) {
        SCOPED_TRACE(test.name);
        const auto content = AudioFileFixtures::parsedBytes<ZEPAudioFileWAVEContent>(
            riff({{"fmt ", format(1, 1, 8000, 16)}, {"axml", test.document}, {"data", QByteArray(4, '\0')}}));
        ASSERT_TRUE(content);
        // value() gives an invalid QVariant for a key that is absent, which is what the two
        // failing cases expect.
        EXPECT_EQ(content->metadata().value(QStringLiteral("isrc")), test.isrc);
    }
}

// Reads chunks that another program laid out, which a round trip through our own writer cannot
// replace: an error made alike in writing and reading would go unnoticed there.
TEST_F(ZEPAudioFileWAVEContentTest, ReadsTheBroadcastAndInfoChunksLibsndfileWrites)
{
    writePattern(QStringLiteral("plain.wav"), 2, 100);
    TestTool::run(QStringLiteral("/usr/bin/sndfile-metadata-set"),
                  {"--bext-description", "From libsndfile", "--bext-originator", "Its originator", "--bext-orig-ref",
                   "Ref 7", "--str-title", "Its title", "--str-comment", "Its comment",
                   path(QStringLiteral("plain.wav")), path(QStringLiteral("tagged.wav"))});
    auto content = parsed(url(QStringLiteral("tagged.wav")));
    ASSERT_TRUE(content);
    const QVariantMap &metadata = content->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("description")).toString(), QStringLiteral("From libsndfile"));
    EXPECT_EQ(metadata.value(QStringLiteral("originator")).toString(), QStringLiteral("Its originator"));
    EXPECT_EQ(metadata.value(QStringLiteral("originatorReference")).toString(), QStringLiteral("Ref 7"));
    // No coding history was passed to the tool. libsndfile adds a line of its own, so only its
    // name is looked for and not a fixed text.
    EXPECT_TRUE(metadata.value(QStringLiteral("codingHistory")).toString().contains(QStringLiteral("libsndfile")));
    EXPECT_EQ(metadata.value(QStringLiteral("name")).toString(), QStringLiteral("Its title"));
    EXPECT_EQ(metadata.value(QStringLiteral("comments")).toString(), QStringLiteral("Its comment"));
    // Compared with the untagged original, since adding metadata may move the audio within the
    // file but must not change it.
    EXPECT_EQ(contentSamples(*content), ffmpegSamples(QStringLiteral("plain.wav")));
}

} // namespace

// Declared between the two unnamed namespaces on purpose. Inside one of them the name would have
// internal linkage and could not refer to a function defined in another source file.
int ZEPAudioFileWAVEContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileWAVEContentTest, FuzzInputsParseWithinTheirBytes)
{
    // The script has to run first: it is given the test folder, and the seeds are then read from
    // there by their bare names.
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileWAVEContentFuzz.py"), {path(QString())});
    QList<QByteArray> seeds;
    for (const char *name : {"plain", "labels", "metadata", "extensible-float", "streamed"})
        seeds.append(read(QLatin1String(name)));
    // An empty seed would exercise hardly any of the parser, so the test stops here instead of
    // passing with little tested.
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 4000, 20261217, ZEPAudioFileWAVEContentFuzzOneInput);
}

} // namespace
