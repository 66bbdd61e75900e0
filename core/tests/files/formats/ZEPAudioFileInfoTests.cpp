/*
 * Checks that a file's description, taken from its headers, agrees with what sox, ffmpeg,
 * libsndfile and the other encoders wrote, and that files nothing can describe fail with a stated
 * error code. Real files come from running the tools on a pattern file in the fixture's folder;
 * others are assembled by the byte builders at the top, little-endian for WAVE and Wave64 and
 * big-endian for CAF. The chunk-walk tests also open the file with the full reader and require the
 * same frame count, so both have to stop at the same place.
 */
#include "audio/ZEPAudioStreamDescription.h"
#include "files/bytes/ZEPAudioFileChunkList.h"
#include "files/formats/ZEPAudioFileCAFContent.h"
#include "files/formats/ZEPAudioFileContent.h"
#include "files/formats/ZEPAudioFileInfo.h"
#include "foundation/data/ZEPFourCharCode.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"
#include "support/HostileChunkFiles.h"

#include <QtEndian>

#include <gtest/gtest.h>

// Stands outside the unnamed namespace because it has to refer to the fuzz entry with external
// linkage; declared inside, it would be another function without a definition.
int ZEPAudioFileInfoFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// Takes pairs of a value and its size in bytes and writes them without gaps, lowest byte first:
// {44100, 4} is 0xAC44 and gives 44 AC 00 00. Bits beyond the size are dropped silently, so the
// caller has to choose it large enough.
QByteArray infoLittleEndian(std::initializer_list<std::pair<quint64, int>> fields)
{
    QByteArray bytes;
    for (const auto &[value, size] : fields)
        for (int byte = 0; byte < size; ++byte)
            bytes += char((value >> (8 * byte)) & 0xFF);
    return bytes;
}

// `value` in `size` big-endian bytes.
QByteArray infoBigEndian(quint64 value, int size)
{
    // Starts at the highest byte of the field, so 3 in four bytes gives 00 00 00 03. It writes a
    // single field; longer structures are joined from several calls.
    QByteArray bytes;
    for (int byte = size - 1; byte >= 0; --byte)
        bytes += char((value >> (8 * byte)) & 0xFF);
    return bytes;
}

// A CAF chunk: type, 64-bit size, body.
QByteArray infoCAFChunk(const char *type, const QByteArray &body)
{
    // The size counts the body and not the 12 bytes of type and size before it. CAF has no padding
    // between chunks, so bodies of odd length are joined as they are.
    return QByteArray(type, 4) + infoBigEndian(quint64(body.size()), 8) + body;
}

// A WAVE file of the chunks given as they are.
QByteArray infoWave(const QList<QPair<QByteArray, QByteArray>> &chunks)
{
    // The chunk size is that of the data alone, while the pad byte after odd data is counted in
    // the RIFF size, as the format asks. Chunks keep the order given, which lets a case put the
    // audio before its format.
    QByteArray body = "WAVE";
    for (const auto &[type, data] : chunks)
        body += type + infoLittleEndian({{quint64(data.size()), 4}}) + data + QByteArray(data.size() % 2, '\0');
    return "RIFF" + infoLittleEndian({{quint64(body.size()), 4}}) + body;
}

QByteArray infoWaveFormat(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    // The block size comes from the bits without rounding up to whole bytes: 16-bit stereo gives
    // 4, but 12-bit stereo gives 3 and 4-bit mono 0. The cases of odd sample sizes below therefore
    // also carry a block size that does not fit the data.
    const quint16 block = quint16(channels * bits / 8);
    return infoLittleEndian({{tag, 2}, {channels, 2}, {rate, 4}, {quint64(rate) * block, 4}, {block, 2}, {bits, 2}});
}

// Adds two views of the same file to the fixture: the description under test, and ffprobe's answer
// to check it against where the expected number depends on an encoder.
class ZEPAudioFileInfoTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // Gives a null pointer when the file cannot be described; callers then look at `error`, if
    // they passed one.
    std::unique_ptr<ZEPAudioFileInfo> info(const QString &name, ZEPErrorRef *error = nullptr) const
    {
        return ZEPAudioFileInfo::infoWithURL(url(name), error);
    }

    // The file's first audio stream as ffprobe reports it.
    QString ffprobeEntry(const QString &name, const QString &entry) const
    {
        // The output options drop section wrappers and key names, so the bare value is printed,
        // and trimming takes off the line end before a caller converts it to a number.
        return QString::fromUtf8(TestTool::run(QStringLiteral("/usr/bin/ffprobe"),
                                               {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                "stream=" + entry, "-of", "default=nw=1:nk=1", path(name)}))
            .trimmed();
    }
};

TEST_F(ZEPAudioFileInfoTest, DescribesWhatTheToolsWriteFromTheHeaderAlone)
{
    // `tool` is a whole command with the program as its first item, `formatKey` the end of the key
    // under which the format's name is translated, and `encoding` is 0 where the description gives
    // none. A bit depth of 0 likewise means that the description states no depth.
    struct InfoFixture
    {
        const char *name;
        QString file;
        QStringList tool;
        QString formatKey;
        quint32 encoding;
        quint64 channels;
        quint64 bitDepth;
        bool floatingPoint;
    };
    // Half a second at 44100 Hz is 22050 frames. The lossless fixtures are compared with exactly
    // this number, so the two have to be changed together.
    writePattern(QStringLiteral("source.wav"), 2, 22050, 44100);
    const QString source = path(QStringLiteral("source.wav"));
    const QString sox = QStringLiteral("/usr/bin/sox");
    const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
    // Puts the program first in the list, because the loop below splits each command into its
    // first item and the rest.
    const auto ffmpegTo = [&](const QString &file, const QStringList &options) {
        return QStringList{ffmpeg, "-v", "error", "-y", "-i", source} + options + QStringList{path(file)};
    };
    // The same container appears with several encodings, so a description cannot be right from the
    // container alone: integer, float and mu-law WAVE, linear and A-law AU, linear and ALAC CAF.
    // The 24-bit files show that the depth comes from the file and not from the 16-bit source.
    // FLAC states a depth but no encoding, Vorbis neither.
    const std::vector<InfoFixture> fixtures{
        {"WAVE by sox", "a.wav", {sox, source, "-b", "24", path("a.wav")}, "wave", kAudioFormatLinearPCM, 2, 24, false},
        {"float WAVE by ffmpeg (extensible)", "b.wav", ffmpegTo("b.wav", {"-c:a", "pcm_f32le"}), "wave",
         kAudioFormatLinearPCM, 2, 32, true},
        {"mu-law WAVE by ffmpeg", "c.wav", ffmpegTo("c.wav", {"-c:a", "pcm_mulaw"}), "wave", kAudioFormatULaw, 2, 8,
         false},
        {"Wave64 by libsndfile",
         "d.w64",
         {"/usr/bin/sndfile-convert", source, path("d.w64")},
         "wav64",
         kAudioFormatLinearPCM,
         2,
         16,
         false},
        {"AIFF by sox", "e.aiff", {sox, source, path("e.aiff")}, "aiff", kAudioFormatLinearPCM, 2, 16, false},
        {"AIFC fl32 by ffmpeg", "f.aifc", ffmpegTo("f.aifc", {"-c:a", "pcm_f32be", "-f", "aiff"}), "aiff",
         kAudioFormatLinearPCM, 2, 32, true},
        {"AU by sox", "g.au", {sox, source, path("g.au")}, "AU", kAudioFormatLinearPCM, 2, 16, false},
        {"A-law AU by sox", "h.au", {sox, source, "-e", "a-law", path("h.au")}, "AU", kAudioFormatALaw, 2, 8, false},
        {"FLAC", "i.flac", {"/usr/bin/flac", "-s", "-f", "-o", path("i.flac"), source}, "flac", 0, 2, 16, false},
        {"Ogg Vorbis", "j.ogg", {"/usr/bin/oggenc", "-Q", "-o", path("j.ogg"), source}, "vorbis", 0, 2, 0, false},
        {"CAF by ffmpeg", "k.caf", ffmpegTo("k.caf", {"-c:a", "pcm_s24be"}), "caf", kAudioFormatLinearPCM, 2, 24,
         false},
        {"ALAC CAF by ffmpeg", "l.caf", ffmpegTo("l.caf", {"-c:a", "alac", "-sample_fmt", "s16p"}), "caf",
         ZEPFourCharCode("alac"), 2, 0, false},
        {"AAC M4A by ffmpeg", "m.m4a", ffmpegTo("m.m4a", {"-c:a", "aac"}), "m4a", kAudioFormatMPEG4AAC, 2, 0, false},
        {"MP3 by lame",
         "n.mp3",
         {"/usr/bin/lame", "--quiet", source, path("n.mp3")},
         "mp3",
         kAudioFormatMPEGLayer3,
         2,
         0,
         false},
        {"AC-3 by ffmpeg", "o.ac3", ffmpegTo("o.ac3", {"-c:a", "ac3"}), "ac3", kAudioFormatAC3, 2, 0, false},
    };
    for (const InfoFixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        TestTool::run(fixture.tool.first(), fixture.tool.mid(1));
        ZEPErrorRef error;
        const auto described = info(fixture.file, &error);
        ASSERT_TRUE(described) << (error ? error->description().toStdString() : "");
        EXPECT_EQ(described->format(), ZEPLocalizedString("ZEPAudioFileInfo_format_" + fixture.formatKey));
        EXPECT_EQ(described->displayName(), fixture.file);
        EXPECT_EQ(described->fileSize(), quint64(QFileInfo(path(fixture.file)).size()));
        // The description gives the date in UTC, so the file system's local time is converted
        // before the two are compared.
        EXPECT_EQ(described->modificationDate(), QFileInfo(path(fixture.file)).lastModified().toUTC());
        EXPECT_EQ(described->encoding(), fixture.encoding);
        EXPECT_EQ(described->numberOfChannels(), fixture.channels);
        EXPECT_EQ(described->sampleRate(), 44100.0);
        EXPECT_EQ(described->bitDepth(), fixture.bitDepth);
        EXPECT_EQ(described->isFloatingPoint(), fixture.floatingPoint);
        // For CAF the depth is checked a second time against the full reader, which parses the
        // file independently. This matters for ALAC, where both have to give 0.
        if (fixture.formatKey == "caf") {
            // The reader of the format says the same.
            const auto content = ZEPAudioFileContent::contentOfClass(QStringLiteral("ZEPAudioFileCAFContent"));
            ASSERT_TRUE(content);
            content->setURL(url(fixture.file));
            ASSERT_TRUE(content->parse());
            EXPECT_EQ(content->bitDepth(), described->bitDepth());
        }
        // The lossless containers hold exactly the source's frames; the
        // lossy ones as many as ffprobe counts from the same header.
        const bool lossy = fixture.formatKey == "m4a" || fixture.formatKey == "mp3" || fixture.formatKey == "ac3"
                           || fixture.encoding == ZEPFourCharCode("alac");
        // ffprobe reports seconds, so a duration of 0.5 becomes 22050 frames after rounding.
        // `lossy` also holds the ALAC file, picked by its encoding because its format key is the
        // same as that of the linear CAF.
        const quint64 expectedFrames =
            lossy ? quint64(std::llround(ffprobeEntry(fixture.file, "duration").toDouble() * 44100.0)) : 22050u;
        // The margin of 1200 frames, some 27 ms, allows for what an encoder adds at the ends. For
        // the others it is 0, so a single frame too many fails.
        EXPECT_NEAR(double(described->frames()), double(expectedFrames), lossy ? 1200.0 : 0.0);
        EXPECT_DOUBLE_EQ(described->length(), double(described->frames()) / 44100.0);
        if (lossy) {
            EXPECT_GT(described->bitrate(), 0u);
        }
    }
}

TEST_F(ZEPAudioFileInfoTest, ReadsSoundDesignerIIFromItsSidecarFork)
{
    // sndfile-convert writes the audio to sound.sd2 and its resource fork to the sidecar
    // "._sound.sd2". The description needs both, as the second half of the test shows by changing
    // the sidecar alone.
    writePattern(QStringLiteral("source.wav"), 2, 5000);
    TestTool::run(QStringLiteral("/usr/bin/sndfile-convert"),
                  {path(QStringLiteral("source.wav")), path(QStringLiteral("sound.sd2"))});
    const auto described = info(QStringLiteral("sound.sd2"));
    ASSERT_TRUE(described);
    EXPECT_EQ(described->format(), QStringLiteral("Sound Designer II File"));
    EXPECT_EQ(described->frames(), 5000u);
    EXPECT_EQ(described->bitDepth(), 16u);
    // Follows from the other values: 44100 frames a second × 2 channels × 16 bits = 1411200.
    EXPECT_EQ(described->bitrate(), 1411200u);

    // Without the rate string nothing describes the file.
    QByteArray fork = read(QStringLiteral("._sound.sd2"));
    // The rate stands in the fork as text. It is replaced by as many digits, so no offset within
    // the fork moves and the rate of zero is the only thing wrong. The assertion catches a search
    // that failed, which gives -1.
    const qsizetype rate = fork.indexOf("44100");
    ASSERT_GT(rate, 0);
    fork.replace(rate, 5, "00000");
    write(QStringLiteral("._sound.sd2"), fork);
    ZEPErrorRef error;
    EXPECT_FALSE(info(QStringLiteral("sound.sd2"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileInfoError::UndescribableFileError);
}

TEST_F(ZEPAudioFileInfoTest, RecognisesVOXByItsExactExtensionOnly)
{
    // VOX has no header, so channels, depth and rate are fixed by the format: at one byte a frame,
    // 1234 bytes are 1234 frames. With nothing in the bytes to recognise, the extension decides.
    write(QStringLiteral("speech.vox"), QByteArray(1234, '\x7f'));
    const auto described = info(QStringLiteral("speech.vox"));
    ASSERT_TRUE(described);
    EXPECT_EQ(described->encoding(), kAudioFormatULaw);
    EXPECT_EQ(described->numberOfChannels(), 1u);
    EXPECT_EQ(described->bitDepth(), 8u);
    EXPECT_EQ(described->sampleRate(), 8000.0);
    EXPECT_EQ(described->frames(), 1234u);

    // The same bytes under an upper-case extension are refused, so the comparison respects case.
    // Relaxing it would change which headerless files are taken for audio.
    write(QStringLiteral("speech.VOX"), QByteArray(1234, '\x7f'));
    ZEPErrorRef error;
    EXPECT_FALSE(info(QStringLiteral("speech.VOX"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileInfoError::UndescribableFileError);
}

TEST_F(ZEPAudioFileInfoTest, FailsWithTheCauseWhenNothingDescribesTheFile)
{
    const QByteArray pcm(400, '\x01');
    struct Undescribable
    {
        const char *why;
        QByteArray bytes;
        qint64 code;
    };
    // Apart from the three bytes, which are too few to look at, the cases reach the header checks
    // and fail there. The zero channels and the 4-bit samples both give a block size of 0 in the
    // header (0 × 16 / 8, and 4 / 8 rounded down), so a reader that divided by it would crash
    // instead of refusing.
    const std::vector<Undescribable> cases{
        {"three bytes", "abc", ZEPAudioFileInfoError::FileTooSmallError},
        {"a WAVE format tag the parser does not take",
         infoWave({{"fmt ", infoWaveFormat(2, 2, 44100, 16)}, {"data", pcm}}),
         ZEPAudioFileInfoError::UndescribableFileError},
        {"a WAVE file of no channels", infoWave({{"fmt ", infoWaveFormat(1, 0, 44100, 16)}, {"data", pcm}}),
         ZEPAudioFileInfoError::UndescribableFileError},
        {"a WAVE file of 4-bit samples", infoWave({{"fmt ", infoWaveFormat(1, 1, 44100, 4)}, {"data", pcm}}),
         ZEPAudioFileInfoError::UndescribableFileError},
        {"an AU file of no channels", QByteArray::fromHex("2e736e64000000180000000000000003000056220000000000000000"),
         ZEPAudioFileInfoError::UndescribableFileError},
        {"an AU file whose data offset lies past its end",
         QByteArray::fromHex("2e736e640000ffff0000000000000003000056220000000100000000"),
         ZEPAudioFileInfoError::UndescribableFileError},
        {"random bytes", QByteArray(64, '\x42'), ZEPAudioFileInfoError::UndescribableFileError},
    };
    // The files share a name whose extension says nothing about audio, so they are judged by
    // content. Each write replaces the bytes of the case before.
    for (const Undescribable &fixture : cases) {
        SCOPED_TRACE(fixture.why);
        write(QStringLiteral("file.bin"), fixture.bytes);
        ZEPErrorRef error;
        EXPECT_FALSE(info(QStringLiteral("file.bin"), &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), QStringLiteral("ZEPAudioFileInfoErrorDomain"));
        EXPECT_EQ(error->code(), fixture.code);
    }

    ZEPErrorRef error;
    // A file that is not there gives the file error unchanged, in its own domain, so a caller can
    // tell "cannot be read" from "cannot be described".
    EXPECT_FALSE(info(QStringLiteral("missing.wav"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("ZEPFileErrorDomain"));
}

TEST_F(ZEPAudioFileInfoTest, FLACBehindAnID3TagGoesToTheProbeWhichRefusesIt)
{
    writePattern(QStringLiteral("source.wav"), 1, 1000);
    TestTool::run(QStringLiteral("/usr/bin/flac"),
                  {"-s", "-f", "-o", path(QStringLiteral("plain.flac")), path(QStringLiteral("source.wav"))});
    // The empty tag is ten bytes long and moves the FLAC marker from byte 0 to byte 10. The FLAC
    // data behind it is whole, so the refusal is due to the tag alone.
    write(QStringLiteral("tagged.flac"),
          QByteArray::fromHex("49443304000000000000") + read(QStringLiteral("plain.flac")));
    ZEPErrorRef error;
    EXPECT_FALSE(info(QStringLiteral("tagged.flac"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileInfoError::UndescribableFileError);
}

TEST_F(ZEPAudioFileInfoTest, CountsFramesOnlyFromWhatTheHeadersSay)
{
    struct FrameCase
    {
        const char *why;
        QByteArray bytes;
        quint64 frames;
    };
    const QByteArray pcm(4000, '\x01');
    const QByteArray w64Tail = QByteArray::fromHex("f3acd3118cd100c04f8edb8a");
    // A Wave64 chunk is named by 16 bytes, the four of `code` and a common tail, and its size
    // includes this name and the size field itself: 24 + 4000 = 4024 for the audio. The size is
    // passed separately so that a case can state a wrong one. Data is filled up to a multiple of 8
    // bytes, which the size leaves out.
    const auto w64Chunk = [&](const QByteArray &code, const QByteArray &data, quint64 size) {
        return code + w64Tail + infoLittleEndian({{size, 8}}) + data + QByteArray((8 - data.size() % 8) % 8, '\0');
    };
    // The file's own size counts its header as well: 16 bytes of name, 8 of size and 16 of the
    // WAVE name make the 40 added to the body.
    const auto w64 = [&](const QByteArray &body) {
        return QByteArray::fromHex("726966662e91cf11a5d628db04c10000")
               + infoLittleEndian({{quint64(body.size()) + 40, 8}}) + "wave" + w64Tail + body;
    };
    const QByteArray w64Format = infoWaveFormat(1, 2, 44100, 16);
    // The 4000 bytes are 1000 stereo 16-bit frames wherever the walk finds them after a format. A
    // result of 0 is still a description: the walk ended early or met the audio before its format.
    // In the oversized case byte 40 is the data size, after 12 bytes of RIFF header, 24 of format
    // chunk and the name. The 12-bit case must count 2 bytes a sample, as the header's block of 3
    // would give 1333 frames. In the last case byte 47 is the pad behind "abc".
    const std::vector<FrameCase> cases{
        {"a Wave64 file of 1000 stereo 16-bit frames",
         w64(w64Chunk("fmt ", w64Format, 40) + w64Chunk("data", pcm, 4024)), 1000},
        {"a Wave64 chunk of size 0 ends the walk",
         w64(w64Chunk("fmt ", w64Format, 40) + w64Chunk("JUNK", {}, 0) + w64Chunk("data", pcm, 4024)), 0},
        {"a WAVE data chunk before its format chunk",
         infoWave({{"data", pcm}, {"fmt ", infoWaveFormat(1, 2, 44100, 16)}}), 0},
        {"a WAVE data size past the end counts what the file holds",
         infoWave({{"fmt ", infoWaveFormat(1, 2, 44100, 16)}, {"data", pcm}}).replace(40, 4, "\xff\xff\xff\xff"), 1000},
        {"12-bit WAVE samples in 2-byte containers",
         infoWave({{"fmt ", infoWaveFormat(1, 2, 44100, 12)}, {"data", pcm}}), 1000},
        {"a WAVE chunk of odd size without its pad byte, found where the program's reader finds it",
         infoWave({{"fmt ", infoWaveFormat(1, 2, 44100, 16)}, {"odd ", "abc"}, {"data", pcm}}).remove(47, 1), 1000},
    };
    // Starts with a check that a description exists, as even the cases that count 0 frames must be
    // described and not refused.
    for (const FrameCase &fixture : cases) {
        SCOPED_TRACE(fixture.why);
        write(QStringLiteral("file.bin"), fixture.bytes);
        ZEPErrorRef error;
        const auto described = info(QStringLiteral("file.bin"), &error);
        ASSERT_TRUE(described) << (error ? error->description().toStdString() : "");
        EXPECT_EQ(described->frames(), fixture.frames);
    }
}

// A recorder that stopped mid-file leaves zeros where its chunks would go
// on (here 64 MiB of them, a sparse file), and a hostile file may hold
// millions of empty chunks: the walk ends at the first code that is not
// four printable characters and after ZEPAudioFileChunkList::maximumChunks
// chunks, where the program's chunk lists end, so the audio chunk placed
// past either (its 2 frames would count) is never reached and sox's file
// before it is described as the program's reader reads it. The container
// size is made to cover the whole file, as a recorder that sized it ahead
// leaves it.
TEST_F(ZEPAudioFileInfoTest, EndsTheChunkWalkAtZerosAndAfterTheMostChunks)
{
    writePattern(QStringLiteral("source.wav"), 2, 1000);
    sox({path(QStringLiteral("source.wav")), "-b", "24", path(QStringLiteral("s.wav"))});
    sox({path(QStringLiteral("source.wav")), "-b", "24", path(QStringLiteral("s.aiff"))});
    // Twelve bytes are two frames of two channels at 3 bytes a sample, matching the 24-bit files
    // sox writes above. If the walk reached them, the count would no longer be 1000.
    const QByteArray twoFrames(12, '\x11');
    const auto bigEndian32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    struct Layout
    {
        const char *file;
        bool littleEndian;
        QByteArray lateChunk;
    };
    // The late chunks are well formed in their own format, so their place is the only reason to
    // miss them. In AIFF the sound chunk opens with 8 bytes of offset and block size, which its
    // size includes: 8 + 12 = 20.
    const Layout layouts[] = {
        {"s.wav", true, "data" + infoLittleEndian({{quint64(twoFrames.size()), 4}}) + twoFrames},
        {"s.aiff", false, "SSND" + bigEndian32(quint32(8 + twoFrames.size())) + QByteArray(8, '\0') + twoFrames},
    };
    QByteArray emptyChunks;
    // The loop runs up to and including the maximum, which makes one chunk more than a walk may
    // take. A size of zero reads the same in both byte orders, so the same bytes serve WAVE and
    // AIFF.
    for (quint64 chunk = 0; chunk <= ZEPAudioFileChunkList::maximumChunks; ++chunk)
        emptyChunks += QByteArray("pad ") + QByteArray(4, '\0');
    for (const Layout &layout : layouts) {
        for (const bool zeros : {true, false}) {
            SCOPED_TRACE(std::string(layout.file) + (zeros ? " and 64 MiB of zeros" : " and empty chunks"));
            // The extension is kept, because the file is also opened with the reader below. Both
            // tails of a format use the same name, and opening with truncation clears the one
            // before.
            const QString name = QStringLiteral("tail.") + QFileInfo(QString::fromLatin1(layout.file)).suffix();
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(file.write(read(QString::fromLatin1(layout.file))) > 0);
            if (zeros)
                ASSERT_TRUE(file.resize(file.size() + (qint64(64) << 20)) && file.seek(file.size()));
            else
                ASSERT_EQ(file.write(emptyChunks), emptyChunks.size());
            ASSERT_EQ(file.write(layout.lateChunk), layout.lateChunk.size());
            // Taken after the last chunk is written, so it covers the tail too; the 8 bytes left
            // out are the container's name and this size. With the size sox wrote, the walk could
            // end at the container's edge and the test would not reach the limits it is about. The
            // field is at byte 4 and follows the format's byte order.
            const quint32 containerSize = quint32(file.size() - 8);
            ASSERT_TRUE(file.seek(4));
            ASSERT_EQ(
                file.write(layout.littleEndian ? infoLittleEndian({{containerSize, 4}}) : bigEndian32(containerSize)),
                4);
            // Closing writes out what is still buffered, including the new container size, before
            // the file is opened again by name.
            file.close();

            ZEPErrorRef error;
            const auto described = info(name, &error);
            ASSERT_TRUE(described) << (error ? error->description().toStdString() : "");
            EXPECT_EQ(described->numberOfChannels(), 2u);
            EXPECT_EQ(described->bitDepth(), 24u);
            EXPECT_EQ(described->sampleRate(), 44100.0);
            EXPECT_EQ(described->frames(), 1000u);
            // The reader has its own way through the chunks and must come to the same count, or a
            // file would be listed with one length and played with another.
            const auto reader = ZEPAudioFileReader::readerWithURL(url(name), &error);
            ASSERT_TRUE(reader) << (error ? error->description().toStdString() : "");
            EXPECT_EQ(reader->frames(), described->frames());
        }
    }
}

// A Wave64 or CAF file whose audio is followed by more empty chunks than
// any file holds (of a type nobody reads) or by 64 MiB of zeros (a sparse
// file, as a recorder that stopped mid-file leaves it): the walks read no
// further than the most chunk headers or the first header no file of the
// format holds, so what is placed after them (two more frames of audio and
// a marker) is never reached, and ffmpeg's file is described and opened as
// ffmpeg wrote it. Audio placed only after the empty chunks is not found:
// such a file is refused by both.
TEST_F(ZEPAudioFileInfoTest, EndsWave64AndCAFChunkWalksAtZerosAndAfterTheMostChunks)
{
    writePattern(QStringLiteral("source.wav"), 2, 1000);
    // Two stereo frames at 24 bits, the sample format that both encodings below ask ffmpeg for.
    const QByteArray twoFrames(12, '\x11');
    // One marker at frame 10 in each format's marker chunk.
    const QByteArray wave64Late = HostileChunkFiles::wave64Chunk("data", twoFrames)
                                  + HostileChunkFiles::wave64Chunk(
                                      QByteArray::fromHex("5662f7ab"),
                                      infoLittleEndian({{1, 4}, {1, 4}, {0, 4}, {10, 8}, {~0ull, 8}, {0, 4}, {0, 4}}));
    // CAF stores a marker's position as a floating-point number: 0x4024000000000000 has the
    // exponent 3 and the fraction 0.25, so it is 1.25 × 8 = 10. The audio chunk starts with a
    // 4-byte edit count, which is not audio and has to stand before the two frames.
    const QByteArray cafLate = infoCAFChunk("mark", infoBigEndian(0, 4) + infoBigEndian(1, 4) + infoBigEndian(0, 4)
                                                        + infoBigEndian(0x4024000000000000, 8) + infoBigEndian(1, 4)
                                                        + infoBigEndian(~0ull, 8) + infoBigEndian(0, 4))
                               + infoCAFChunk("data", QByteArray(4, '\0') + twoFrames);
    // One chunk more than the maximum, so that the late chunks lie just past the point where a
    // walk has to stop.
    const QByteArray tooManyWave64 =
        HostileChunkFiles::emptyWave64Chunks(ZEPAudioFileChunkList::maximumChunks + 1) + wave64Late;
    const QByteArray tooManyCAF = HostileChunkFiles::emptyCAFChunks(ZEPAudioFileChunkList::maximumChunks + 1) + cafLate;
    const QStringList wave64 = {"-c:a", "pcm_s24le", "-f", "w64"};
    const QStringList caf = {"-c:a", "pcm_s24be", "-f", "caf"};
    struct TailCase
    {
        const char *why;
        QString name;
        QStringList encoding;
        QByteArray tail;
        bool zeros = false;
    };
    const std::vector<TailCase> cases{
        {"Wave64, more empty chunks than any file holds", "s.w64", wave64, tooManyWave64},
        {"Wave64, 64 MiB of zeros", "s.w64", wave64, wave64Late, true},
        {"CAF, more empty chunks than any file holds", "s.caf", caf, tooManyCAF},
        {"CAF, 64 MiB of zeros", "s.caf", caf, cafLate, true},
    };
    for (const TailCase &test : cases) {
        SCOPED_TRACE(test.why);
        const QString &name = test.name;
        // Encodes again for each case, since the two cases of a format share a name and the file
        // still has the tail of the one before.
        ffmpeg(QStringList{"-i", path(QStringLiteral("source.wav"))} + test.encoding + QStringList{path(name)});
        // The zeros come from growing the file, which takes no disk space for them, and this must
        // happen before the tail is appended, or the tail would lie in front of the zeros.
        if (test.zeros) {
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(file.size() + (qint64(64) << 20)));
        }
        ASSERT_TRUE(HostileChunkFiles::append(path(name), test.tail));

        ZEPErrorRef error;
        const auto described = info(name, &error);
        ASSERT_TRUE(described) << (error ? error->description().toStdString() : "");
        EXPECT_EQ(described->numberOfChannels(), 2u);
        EXPECT_EQ(described->bitDepth(), 24u);
        EXPECT_EQ(described->frames(), 1000u);
        const auto reader = ZEPAudioFileReader::readerWithURL(url(name), &error);
        ASSERT_TRUE(reader) << (error ? error->description().toStdString() : "");
        EXPECT_EQ(reader->frames(), 1000u);
        // An empty list shows that the marker at frame 10 was not reached either. The frame count
        // alone could miss a walk that went on but kept the first audio chunk it had found.
        EXPECT_TRUE(reader->fileContent()->labels().isEmpty());
    }

    // The description, empty chunks, and only then the audio.
    QByteArray description = read(QStringLiteral("s.caf"));
    // What is left of s.caf from the last case is cut at its first "data", ffmpeg's own audio
    // chunk. This keeps the header and the chunks before it and removes the audio, the zeros and
    // the late chunks together.
    description.truncate(description.indexOf("data"));
    write(QStringLiteral("late.caf"), description + tooManyCAF);
    ZEPErrorRef error;
    // Both refuse the file, each in its own terms: the description says that it has nothing to
    // describe, the reader that it found no audio chunk. The second call replaces the error of the
    // first, so the checks have to follow their own call.
    EXPECT_FALSE(info(QStringLiteral("late.caf"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileInfoError::UndescribableFileError);
    EXPECT_FALSE(ZEPAudioFileReader::readerWithURL(url(QStringLiteral("late.caf")), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<ZEPAudioFileCAFContentError>());
    EXPECT_EQ(error->code(), ZEPAudioFileCAFContentError::NoDataChunkError);
}

// A coded CAF is described from its own header: frames from packets of a
// constant size, or from the packet table's valid frames within what its
// packets hold; a count that would wrap (2^33 one-byte packets of 2^32 - 1
// frames, in a sparse file) is no description.
TEST_F(ZEPAudioFileInfoTest, CountsCodedCAFFramesFromItsPackets)
{
    // Builds the 32 bytes of a CAF description: the rate as a floating-point number, the format,
    // flags, bytes and frames per packet, then one channel and 0 bits, as coded audio has no
    // sample size. A value of 0 bytes per packet says that packets differ in size and need a
    // table.
    const auto description = [&](const char *format, quint64 bytesPerPacket, quint64 framesPerPacket) {
        QByteArray rate(8, '\0');
        qToBigEndian(8000.0, rate.data());
        return infoCAFChunk("desc", rate + QByteArray(format, 4) + infoBigEndian(0, 4)
                                        + infoBigEndian(bytesPerPacket, 4) + infoBigEndian(framesPerPacket, 4)
                                        + infoBigEndian(1, 4) + infoBigEndian(0, 4));
    };
    // The length of 8 is given because the literal contains zero bytes; without it the array would
    // end after "caff".
    const QByteArray head = QByteArray("caff\0\x01\0\0", 8);
    struct CodedCase
    {
        const char *why;
        QByteArray bytes;
        qint64 sparseDataBytes; // 0: the data as given
        std::optional<quint64> frames;
    };
    // First case: 340 bytes behind the 4-byte edit count are 10 packets of 34, and 10 × 64 = 640
    // frames. Second: three packets of 7, 8 and 9 bytes fill the 24 bytes of data and can hold 3 ×
    // 4096 = 12288 frames, so the table's 10000 stands. Third: the data size of all ones means "to
    // the end of the file", and about 2^33 packets × (2^32 - 1) frames come close to 2^65, more
    // than 64 bits hold.
    const std::vector<CodedCase> cases{
        {"packets of 34 bytes and 64 frames",
         head + description("ima4", 34, 64) + infoCAFChunk("data", QByteArray(4 + 340, 'x')), 0, 640},
        {"a table of three packets, valid frames within them",
         head + description("alac", 0, 4096)
             + infoCAFChunk("pakt",
                            infoBigEndian(3, 8) + infoBigEndian(10000, 8) + infoBigEndian(0, 8) + "\x07\x08\x09")
             + infoCAFChunk("data", QByteArray(4 + 24, 'x')),
         0, 10000},
        {"a frame count past 2^64", head + description("ima4", 1, 0xFFFFFFFF) + "data" + infoBigEndian(~0ull, 8),
         qint64(1) << 33, std::nullopt},
    };
    for (const CodedCase &test : cases) {
        SCOPED_TRACE(test.why);
        write(QStringLiteral("coded.caf"), test.bytes);
        // Growing the file gives the data its 8 GiB without writing them, so the overflow is
        // tested with a size that the file really has.
        if (test.sparseDataBytes != 0) {
            QFile file(path(QStringLiteral("coded.caf")));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(file.size() + test.sparseDataBytes));
        }
        const auto described = info(QStringLiteral("coded.caf"));
        // The presence of a description is compared first, so a wrapped count fails as a
        // description that should not exist instead of as a wrong number.
        ASSERT_EQ(bool(described), test.frames.has_value());
        if (described) {
            EXPECT_EQ(described->format(), ZEPLocalizedString("ZEPAudioFileInfo_format_caf"));
            EXPECT_EQ(described->frames(), *test.frames);
            EXPECT_GT(described->bitrate(), 0u);
        }
    }
}

TEST_F(ZEPAudioFileInfoTest, SurvivesMalformedHeaders)
{
    writePattern(QStringLiteral("source.wav"), 2, 300);
    // Short files of 300 frames are enough, as the headers are what the description reads, and
    // small seeds keep the many runs quick.
    sox({path(QStringLiteral("source.wav")), path(QStringLiteral("s.aiff"))});
    sox({path(QStringLiteral("source.wav")), path(QStringLiteral("s.au"))});
    TestTool::run(QStringLiteral("/usr/bin/sndfile-convert"),
                  {path(QStringLiteral("source.wav")), path(QStringLiteral("s.w64"))});
    TestTool::run(QStringLiteral("/usr/bin/flac"),
                  {"-s", "-f", "-o", path(QStringLiteral("s.flac")), path(QStringLiteral("source.wav"))});
    TestTool::run(QStringLiteral("/usr/bin/oggenc"),
                  {"-Q", "-o", path(QStringLiteral("s.ogg")), path(QStringLiteral("source.wav"))});
    // The script gets the fixture's folder and leaves its seeds there; "sd1" and "w64" in the list
    // below are made by none of the tools above.
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileInfoFuzz.py"), {path(QString())});
    QList<QByteArray> seeds;
    for (const char *name : {"source.wav", "s.aiff", "s.au", "s.w64", "s.flac", "s.ogg", "sd1", "w64"})
        seeds.append(read(QString::fromLatin1(name)));
    // The last seed is one of the script's, so this notices when the script left nothing and the
    // run would otherwise go on with an empty seed.
    ASSERT_FALSE(seeds.last().isEmpty());
    FuzzInputs::run(seeds, 3000, 20261215, ZEPAudioFileInfoFuzzOneInput);
}

} // namespace
