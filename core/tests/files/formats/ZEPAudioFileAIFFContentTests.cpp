/*
 * Tests an AIFF and AIFF-C reader and writer. Small helpers assemble big-endian fields into chunks
 * and chunks into FORM files, so that a test can state exact bytes, including headers that lie;
 * other tests parse files written by sox, ffmpeg, Python and libsndfile. Write tests set up a
 * content in a callback, check raw offsets in the file, then compare what our reader and the
 * outside tools make of it. The tests share file names in the fixture's folder, and loops remove
 * their file after each round because a rename onto an existing name would fail.
 */
#include "files/bytes/ZEPAudioFileChunk.h"
#include "files/bytes/ZEPFileReader.h"
#include "files/formats/ZEPAudioFileAIFFContent.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Joins integer fields into bytes, most significant byte first, each cut to its given size:
// {0x1234, 2} gives 12 34. Bits above the size are dropped without notice, and a size must not
// exceed 8, since the shift would then reach past the 64-bit value.
QByteArray bigEndian(std::initializer_list<std::pair<quint64, int>> fields)
{
    QByteArray bytes;
    for (const auto &[value, size] : fields)
        for (int byte = size - 1; byte >= 0; --byte)
            bytes += char((value >> (8 * byte)) & 0xFF);
    return bytes;
}

// A FORM file of the form type assembled from chunks (code, data), each
// padded to even.
QByteArray form(const QByteArray &formType, const QList<QPair<QByteArray, QByteArray>> &chunks)
{
    // The body begins with the form type, so the FORM size counts those four bytes and equals the
    // file's length less 8.
    QByteArray body = formType;
    for (const auto &[code, data] : chunks) {
        // The size field gives the data's length without the pad byte: three bytes of data are
        // announced as 3 but take up 4, and the next chunk starts after the pad.
        body += code + bigEndian({{quint64(data.size()), 4}}) + data;
        if (data.size() % 2 != 0)
            body += '\0';
    }
    return "FORM" + bigEndian({{quint64(body.size()), 4}}) + body;
}

// 44100, 8000 and 0 Hz as 80-bit extended numbers.
const QByteArray rate44100("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
// The explicit length is needed because the bytes contain zeros, at which a plain C string would
// end.
const QByteArray rate8000("\x40\x0B\xFA\0\0\0\0\0\0\0", 10);
const QByteArray rateZero(10, '\0');

// A "COMM" chunk's data: channels, frames, bits, rate, then a compression
// type when one is given.
QByteArray common(quint16 channels, quint16 bits, const QByteArray &rate = rate44100,
                  const QByteArray &compression = {})
{
    // The frame count is written as 0 in each chunk made here, yet tests expect real counts, so
    // the reader must work them out from the sound data. The fields take 2 + 4 + 2 + 10 = 18
    // bytes.
    QByteArray data = bigEndian({{channels, 2}, {0, 4}, {bits, 2}}) + rate;
    // The two zero bytes are an empty Pascal string, one for its length and one for padding, which
    // brings the chunk to 24 bytes.
    if (!compression.isEmpty())
        data += compression + QByteArray(2, '\0');
    return data;
}

// Sound data opens with two four-byte fields, offset and block size, both 0 here, so the samples
// begin at byte 8 of the chunk's data.
QByteArray soundData(const QByteArray &samples)
{
    return QByteArray(8, '\0') + samples;
}

// A "MARK" record: ID, position, padded Pascal name.
QByteArray markerRecord(quint16 identifier, quint32 position, const QByteArray &name)
{
    // The name's length is stored in one byte, so a name may have at most 255 bytes.
    QByteArray record = bigEndian({{identifier, 2}, {position, 4}}) + char(name.size()) + name;
    // The padding counts the length byte with the name: "Odd" makes 4 bytes and needs none, while
    // an empty name makes 1 and gets a pad.
    if ((1 + name.size()) % 2 != 0)
        record += '\0';
    return record;
}

class ZEPAudioFileAIFFContentTest : public ::testing::Test, public AudioFileFixtures
{};

// One file written by an outside tool and the properties a parse of it must report.
struct AIFFFixture
{
    const char *name;
    // Must leave its result as fixture.aif, made from the source.wav already in the folder, since
    // the test opens that name for each fixture.
    std::function<void(AudioFileFixtures &)> make;
    // The width of a sample as stored, so mu-law and A-law count as 8 bits though they decode to a
    // wider range.
    quint64 bitDepth;
    bool floatingPoint;
    quint32 encoding;
    qint32 byteOrder;
};

// Files the tools write, in every layout the format reads.
std::vector<AIFFFixture> aiffFixtures()
{
    // The returned function keeps a copy of the pointer, not of the text, which works because the
    // callers pass string literals.
    const auto ffmpegCodec = [](const char *codec) {
        return [=](AudioFileFixtures &files) {
            files.ffmpeg({QStringLiteral("-i"), files.path(QStringLiteral("source.wav")), QStringLiteral("-c:a"),
                          QLatin1String(codec), files.path(QStringLiteral("fixture.aif"))});
        };
    };
    // sox chooses between AIFF and AIFF-C by the file's extension, so the file is written under
    // the extension asked for and then renamed to the common name.
    const auto soxLayout = [](const QStringList &layout, const char *extension = "aiff") {
        return [=](AudioFileFixtures &files) {
            const QString target = files.path(QStringLiteral("fixture.") + QLatin1String(extension));
            files.sox(QStringList{QStringLiteral("-D"), files.path(QStringLiteral("source.wav"))} + layout
                      + QStringList{target});
            // QFile::rename does not replace an existing file, so this relies on the previous
            // fixture.aif having been removed.
            QFile::rename(target, files.path(QStringLiteral("fixture.aif")));
        };
    };
    // The argument is a piece of Python inserted before the samples are written, as the
    // compression must be set before the header goes out. It must end in a line break, or be
    // empty, to leave the next statement on its own line.
    const auto pythonAIFC = [](const char *compression) {
        return [=](AudioFileFixtures &files) {
            TestTool::python(QStringLiteral("import aifc, wave, warnings\n"
                                            "warnings.simplefilter('ignore')\n"
                                            "r = wave.open('%1', 'rb')\n"
                                            "w = aifc.open('%2', 'wb')\n"
                                            "w.setnchannels(r.getnchannels()); w.setsampwidth(2)\n"
                                            "w.setframerate(r.getframerate())\n"
                                            "%3"
                                            "data = r.readframes(r.getnframes())\n"
                                            "w.writeframes(data)\n"
                                            "w.close()\n")
                                 .arg(files.path(QStringLiteral("source.wav")),
                                      files.path(QStringLiteral("fixture.aif")), QLatin1String(compression)));
        };
    };
    const quint32 lpcm = kAudioFormatLinearPCM;
    const qint32 big = ZEPAudioFileChunk::BigEndian;
    // Only "sowt" stores its samples little-endian. The mu-law and A-law files still report
    // big-endian, although byte order makes no difference to one-byte samples.
    return {
        {"sox 16-bit AIFF", soxLayout({}), 16, false, lpcm, big},
        {"sox 8-bit AIFF", soxLayout({"-b", "8"}), 8, false, lpcm, big},
        {"sox 24-bit AIFF", soxLayout({"-b", "24"}), 24, false, lpcm, big},
        {"sox 32-bit AIFF", soxLayout({"-b", "32"}), 32, false, lpcm, big},
        {"sox AIFC fl32", soxLayout({"-b", "32", "-e", "floating-point"}, "aifc"), 32, true, lpcm, big},
        {"ffmpeg AIFC sowt", ffmpegCodec("pcm_s16le"), 16, false, lpcm, ZEPAudioFileChunk::LittleEndian},
        {"ffmpeg 24-bit", ffmpegCodec("pcm_s24be"), 24, false, lpcm, big},
        {"ffmpeg AIFC fl64", ffmpegCodec("pcm_f64be"), 64, true, lpcm, big},
        {"ffmpeg AIFC mu-law", ffmpegCodec("pcm_mulaw"), 8, false, kAudioFormatULaw, big},
        {"ffmpeg AIFC A-law", ffmpegCodec("pcm_alaw"), 8, false, kAudioFormatALaw, big},
        {"Python aifc AIFF", pythonAIFC(""), 16, false, lpcm, big},
        {"Python aifc AIFC NONE", pythonAIFC("w.aifc(); w.setcomptype(b'NONE', b'not compressed')\n"), 16, false, lpcm,
         big},
        {"Python aifc AIFC ulaw", pythonAIFC("w.aifc(); w.setcomptype(b'ULAW', b'')\n"), 8, false, kAudioFormatULaw,
         big},
        {"libsndfile 24-bit",
         [](AudioFileFixtures &files) {
             // This tool also goes by the output's extension, hence the detour through
             // fixture.aiff.
             TestTool::run(QStringLiteral("/usr/bin/sndfile-convert"),
                           {QStringLiteral("-pcm24"), files.path(QStringLiteral("source.wav")),
                            files.path(QStringLiteral("fixture.aiff"))});
             QFile::rename(files.path(QStringLiteral("fixture.aiff")), files.path(QStringLiteral("fixture.aif")));
         },
         24, false, lpcm, big},
    };
}

// Runs each fixture through our reader and through ffmpeg, and demands the same samples bit for
// bit, for the mu-law and A-law files too.
TEST_F(ZEPAudioFileAIFFContentTest, ReadsTheSamplesTheToolsWriteAsFfmpegDecodesThem)
{
    // Written once, before the loop, because each fixture converts this same source.
    writePattern(QStringLiteral("source.wav"), 2, 5000);
    for (const AIFFFixture &fixture : aiffFixtures()) {
        SCOPED_TRACE(fixture.name);
        fixture.make(*this);
        auto content = parsed(url(QStringLiteral("fixture.aif")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->format(), QStringLiteral("AIFF File"));
        EXPECT_EQ(content->bitDepth(), fixture.bitDepth);
        EXPECT_EQ(content->isFloatingPoint(), fixture.floatingPoint);
        EXPECT_EQ(content->encoding(), fixture.encoding);
        EXPECT_EQ(content->audioDataByteOrder(), fixture.byteOrder);
        EXPECT_EQ(content->sampleRate(), 44100.0);
        const std::vector<float> expected = ffmpegSamples(QStringLiteral("fixture.aif"));
        // 5000 frames of two channels make 10000 samples. Checking ffmpeg's side first keeps two
        // empty results from passing as equal.
        ASSERT_EQ(expected.size(), 10000u);
        EXPECT_EQ(contentSamples(*content, 777), expected);
        // The next fixture may rename its output to this name, which fails while the file is still
        // there.
        QFile::remove(path(QStringLiteral("fixture.aif")));
    }
}

// Headers that lie: each parses (or fails with its code) without sizing
// anything from the lie, and without reading outside the file.
TEST_F(ZEPAudioFileAIFFContentTest, ChecksEveryCountAndSizeBeforeUse)
{
    // The 64 bytes after the 8-byte head make 16 frames of two 16-bit channels, the count that
    // most cases below expect.
    const QByteArray samples = soundData(QByteArray(64, '\x10'));
    const QByteArray stereo = common(2, 16);
    // Claims 65535 markers and holds one, so a reader that trusts the count would run off the
    // chunk or make room for records that are not there.
    const QByteArray manyMarkers = bigEndian({{0xFFFF, 2}}) + markerRecord(1, 4, "a");
    const QByteArray manyRegionRecords =
        QByteArray("nvRG") + bigEndian({{0xFFFF, 2}, {1, 2}}) + "\x01r" + bigEndian({{1, 2}, {1, 2}});
    // The count fills eight bytes with 2^63 - 1. Multiplied by any record size above 2 it
    // overflows 64 bits, so it has to be held against the bytes left instead.
    const QByteArray manyRegions = bigEndian({{0x7FFFFFFFFFFFFFFFull, 8}}) + QByteArray(100, '\0');
    const QByteArray manySlices = QByteArray(72, '\0') + bigEndian({{0xFFFFFFFF, 4}}) + QByteArray(30, '\0');
    // The count stands at byte 220, and the 60 bytes after it have room for one whole 50-byte
    // descriptor, which is why the test allows one at most.
    const QByteArray manyDescriptors = QByteArray(220, '\0') + bigEndian({{0xFFFF, 2}}) + QByteArray(60, 'd');
    // One comment whose text claims 65535 bytes, of which the chunk holds five.
    const QByteArray longComment = bigEndian({{1, 2}, {0, 4}, {0, 2}, {0xFFFF, 2}}) + "short";
    // A file, the error code it must fail with, and the frames it must hold if it parses. The
    // defaults describe a file that parses with 16 frames, so most of the harmless lies need only
    // a name and bytes.
    struct Case
    {
        const char *name;
        QByteArray file;
        qint64 code = 0; // 0: parses
        quint64 frames = 16;
    };
    // The mu-law case finds 32 frames because the compression decides the sample size, not the 16
    // bits claimed: 64 bytes / 2 channels of 1 byte. The two size patches rely on fixed offsets:
    // the COMM size stands at 12 + 4 = 16, and the SSND chunk starts at 12 + 8 + 18 = 38 with its
    // size at 42. An oversized common chunk is dropped, so it fails with the same code as a
    // missing one.
    const std::vector<Case> cases{
        {"no common chunk", form("AIFF", {{"SSND", samples}}), 1},
        {"compression 'ima4'", form("AIFC", {{"COMM", common(2, 16, rate44100, "ima4")}, {"SSND", samples}}), 2},
        {"no sound data", form("AIFF", {{"COMM", stereo}}), 3},
        {"no channels", form("AIFF", {{"COMM", common(0, 16)}, {"SSND", samples}}), 5},
        {"negative channels", form("AIFF", {{"COMM", common(0x8000, 16)}, {"SSND", samples}}), 5},
        {"no rate", form("AIFF", {{"COMM", common(2, 16, rateZero)}, {"SSND", samples}}), 5},
        {"no bits", form("AIFF", {{"COMM", common(2, 0)}, {"SSND", samples}}), 5},
        {"40-bit integers", form("AIFF", {{"COMM", common(2, 40)}, {"SSND", samples}}), 5},
        {"a common chunk cut short", form("AIFF", {{"COMM", stereo.left(7)}, {"SSND", samples}}), 5},
        {"12-bit samples in 2 bytes", form("AIFF", {{"COMM", common(2, 12)}, {"SSND", samples}})},
        {"mu-law said to be 16-bit", form("AIFC", {{"COMM", common(2, 16, rate44100, "ulaw")}, {"SSND", samples}}), 0,
         32},
        {"sound data shorter than its offsets", form("AIFF", {{"COMM", stereo}, {"SSND", QByteArray(3, '\0')}}), 0, 0},
        {"a marker count of 65535", form("AIFF", {{"COMM", stereo}, {"MARK", manyMarkers}, {"SSND", samples}})},
        {"a region record count of 65535",
         form("AIFF", {{"COMM", stereo},
                       {"MARK", bigEndian({{2, 2}}) + markerRecord(1, 1, "a") + markerRecord(2, 3, "b")},
                       {"APPL", manyRegionRecords},
                       {"SSND", samples}})},
        {"a region count of 2^63", form("AIFF", {{"COMM", stereo}, {"regn", manyRegions}, {"SSND", samples}})},
        {"a slice count of 2^32", form("AIFF", {{"COMM", stereo}, {"trns", manySlices}, {"SSND", samples}})},
        {"a descriptor count of 65535", form("AIFF", {{"COMM", stereo}, {"cate", manyDescriptors}, {"SSND", samples}})},
        {"a comment longer than its chunk", form("AIFF", {{"COMM", stereo}, {"COMT", longComment}, {"SSND", samples}})},
        // The scan keeps no chunk that runs past the end of the file but the
        // sound data, which is read as far as the file holds it.
        {"a sound data size of 4 GB",
         form("AIFF", {{"COMM", stereo}, {"SSND", samples}}).replace(42, 4, "\xFF\xFF\xFF\xFF")},
        {"a common chunk size of 4 GB",
         form("AIFF", {{"COMM", stereo}, {"SSND", samples}}).replace(16, 4, "\xFF\xFF\xFF\xFF"), 1},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ZEPErrorRef error;
        const auto content = AudioFileFixtures::parsedBytes<ZEPAudioFileAIFFContent>(test.file, &error);
        // Success must match the case exactly. A file expected to fail that parses after all stops
        // the test here, as does the reverse.
        ASSERT_EQ(content != nullptr, test.code == 0);
        if (!content) {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->isKindOf<ZEPAudioFileAIFFContentError>());
            EXPECT_EQ(error->code(), test.code);
            // There is no content to look at after a failure, so the checks below must be skipped.
            continue;
        }
        EXPECT_EQ(content->frames(), test.frames);
        // Small bounds show that no labels were made from the claimed counts, without fixing how
        // many of the cut-short records a reader keeps.
        EXPECT_LE(content->labels().size(), 3);
        EXPECT_LE(content->metadata().value(QStringLiteral("descriptors")).toStringList().size(), 1);
        // Decoding to the end shows that the frame count agrees with the samples that can be read,
        // even where the size field claims 4 GB.
        EXPECT_EQ(AudioFileFixtures::contentSamples(*content).size(), test.frames * content->numberOfChannels());
    }
}

// Parses one file that carries the chunks for labels and metadata together, since labels depend on
// several of them: markers give the positions, while region records and loops name markers by
// their identifiers.
TEST_F(ZEPAudioFileAIFFContentTest, TurnsMarkersRegionRecordsAndLoopsIntoLabels)
{
    // Three markers; a region record names 1 and 2; the instrument's sustain
    // loop names 3 and a missing marker, so 3 stays a marker.
    const QByteArray markers = bigEndian({{3, 2}}) + markerRecord(1, 4410, "Intro") + markerRecord(2, 8820, "")
                               + markerRecord(3, 22050, "Odd");
    // The region's last two numbers name its start and end markers, 1 and 2. Those stand at frames
    // 4410 and 8820, which is 0.1 s and 0.2 s at 44100 Hz.
    const QByteArray regions = QByteArray("nvRG") + bigEndian({{1, 2}, {1, 2}}) + "\x05Verse"
                               + bigEndian({{1, 2}, {2, 2}}) + QByteArray(8, '\0');
    // The length is given because one of the bytes is zero. In the sustain loop, 3 and 9 are
    // marker identifiers, and no marker 9 exists; the release loop is all zeros.
    const QByteArray instrument = QByteArray("\x3C\x9C\x00\x7F\xFF\x64", 6) + bigEndian({{0xFFFA, 2}})
                                  + bigEndian({{1, 2}, {3, 2}, {9, 2}, {0, 2}, {0, 2}, {0, 2}});
    // The fields take 18 bytes, and with 66 zeros the chunk reaches 84, the same size as the one
    // used below for the missing root note.
    const QByteArray loopInfo =
        bigEndian({{1, 4}, {16, 4}, {60, 2}, {2, 2}, {3, 2}, {8, 2}, {2, 2}}) + QByteArray(66, 0);
    // Names sit in fixed 50-byte fields padded with zeros. The descriptor count falls at byte 4 +
    // 3 * 50 + 66 = 220, and the descriptors follow it.
    QByteArray categories = bigEndian({{1, 4}}) + QByteArray("Bass").leftJustified(50, '\0')
                            + QByteArray("Electric").leftJustified(50, '\0')
                            + QByteArray("Rock").leftJustified(50, '\0') + QByteArray(66, '\0') + bigEndian({{2, 2}})
                            + QByteArray("Clean").leftJustified(50, '\0') + QByteArray("Dry").leftJustified(50, '\0');
    // 88200 bytes of 16-bit mono are 44100 frames, one second, so the three marker positions lie
    // inside the sound.
    const auto content = AudioFileFixtures::parsedBytes<ZEPAudioFileAIFFContent>(
        form("AIFF", {{"COMM", common(1, 16)},
                      {"MARK", markers},
                      {"APPL", regions},
                      {"INST", instrument},
                      {"basc", loopInfo},
                      {"cate", categories},
                      {"NAME", "A title"},
                      {"COMT", bigEndian({{1, 2}, {0, 4}, {0, 2}, {4, 2}}) + "Note"},
                      {"SSND", soundData(QByteArray(88200, '\0'))}}));
    ASSERT_TRUE(content);
    // Markers 1 and 2 are used up by the region and must not appear again by themselves, which
    // leaves the marker "Odd" and the region. Markers come first in the list.
    ASSERT_EQ(content->labels().size(), 2);
    const auto &marker = content->labels()[0];
    EXPECT_EQ(marker->type(), ZEPAudioLabel::Type::marker);
    EXPECT_DOUBLE_EQ(marker->location(), 0.5);
    EXPECT_EQ(marker->valueForKey(ZEPAudioLabel::MetadataKey::name), QVariant(QStringLiteral("Odd")));
    const auto &region = content->labels()[1];
    EXPECT_EQ(region->type(), ZEPAudioLabel::Type::region);
    EXPECT_DOUBLE_EQ(region->start(), 0.1);
    EXPECT_DOUBLE_EQ(region->end(), 0.2);
    EXPECT_EQ(region->valueForKey(ZEPAudioLabel::MetadataKey::name), QVariant(QStringLiteral("Verse")));
    const QVariantMap &metadata = content->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("baseNote")).toInt(), 60);
    // The stored byte 0x9C is -100 as a signed number and comes out as -50, so the value is
    // limited rather than passed on. In the next check the byte 0xFF comes out as 0.
    EXPECT_EQ(metadata.value(QStringLiteral("detune")).toInt(), -50);
    EXPECT_EQ(metadata.value(QStringLiteral("lowVelocity")).toInt(), 0);
    // 0xFFFA has to be read as a signed 16-bit number to give -6.
    EXPECT_EQ(metadata.value(QStringLiteral("gain")).toInt(), -6);
    // The root note 60 is a multiple of 12 and so names C.
    EXPECT_EQ(metadata.value(QStringLiteral("musicalKey")).toString(), QStringLiteral("C"));
    EXPECT_EQ(metadata.value(QStringLiteral("musicalScale")).toString(), QStringLiteral("major"));
    EXPECT_EQ(metadata.value(QStringLiteral("playbackType")).toString(), QStringLiteral("oneShot"));
    EXPECT_EQ(metadata.value(QStringLiteral("beats")).toInt(), 16);
    // The first two names of the category chunk are joined into one value with a ">" between them,
    // and the third becomes the genre.
    EXPECT_EQ(metadata.value(QStringLiteral("instrument")).toString(), QStringLiteral("Bass>Electric"));
    EXPECT_EQ(metadata.value(QStringLiteral("genre")).toString(), QStringLiteral("Rock"));
    EXPECT_EQ(metadata.value(QStringLiteral("descriptors")).toStringList(), QStringList({"Clean", "Dry"}));
    EXPECT_EQ(metadata.value(QStringLiteral("name")).toString(), QStringLiteral("A title"));
    EXPECT_EQ(metadata.value(QStringLiteral("comments")).toString(), QStringLiteral("Note"));

    // Root note 0 gives no key.
    const auto noKey = AudioFileFixtures::parsedBytes<ZEPAudioFileAIFFContent>(form(
        "AIFF", {{"COMM", common(1, 16)}, {"basc", QByteArray(84, '\0')}, {"SSND", soundData(QByteArray(4, '\0'))}}));
    ASSERT_TRUE(noKey);
    EXPECT_FALSE(noKey->metadata().contains(QStringLiteral("musicalKey")));
}

TEST_F(ZEPAudioFileAIFFContentTest, WritesFilesSoxFfmpegAndLibsndfileReadAsWeDo)
{
    // The sample layout asked of the writer, and the form type and compression code the file must
    // then have. The compression is empty where a plain AIFF is expected.
    struct Layout
    {
        const char *name;
        quint64 bitDepth;
        bool floatingPoint;
        qint32 byteOrder;
        const char *formType;
        const char *compression;
    };
    const qint32 little = ZEPAudioFileChunk::LittleEndian;
    // The little-endian request is followed for 16-bit samples alone, through "sowt". The other
    // integer depths stay plain AIFF despite it, and floating point takes AIFF-C with its own
    // codes.
    const std::vector<Layout> layouts{{"16-bit", 16, false, ZEPAudioFileChunk::BigEndian, "AIFF", ""},
                                      {"16-bit little-endian", 16, false, little, "AIFC", "sowt"},
                                      {"24-bit asked little-endian", 24, false, little, "AIFF", ""},
                                      {"32-bit", 32, false, little, "AIFF", ""},
                                      {"8-bit", 8, false, little, "AIFF", ""},
                                      {"float", 32, true, little, "AIFC", "fl32"},
                                      {"64-bit float", 64, true, little, "AIFC", "fl64"}};
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QString name = QStringLiteral("written.aif");
        // 8-bit mono with an odd frame count: odd data and a pad byte.
        const quint64 channels = layout.bitDepth == 8 ? 1 : 2;
        // In the 8-bit case 3001 mono frames make 3001 bytes, so the size check on the FORM field
        // fails if the pad byte is left out or not counted.
        writeContent<ZEPAudioFileAIFFContent>(
            name,
            [&](ZEPAudioFileAIFFContent &content) {
                content.setBitDepth(layout.bitDepth);
                content.setFloatingPoint(layout.floatingPoint);
                content.setAudioDataByteOrder(layout.byteOrder);
            },
            3001, channels);
        const QByteArray bytes = read(name);
        EXPECT_EQ(bytes.mid(8, 4), QByteArray(layout.formType));
        EXPECT_EQ(qFromBigEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
        const QByteArray compression(layout.compression);
        // The COMM size stands at 16, after the 12-byte form head and the chunk's code. It is 18
        // for the plain fields, and 24 with four bytes of compression code and an empty padded
        // name.
        EXPECT_EQ(qFromBigEndian<quint32>(bytes.constData() + 16), compression.isEmpty() ? 18u : 24u);
        if (!compression.isEmpty()) {
            // The COMM data starts at 20, and its 18 plain bytes put the compression code at 38.
            EXPECT_EQ(bytes.mid(38, 4), compression);
        }
        expectToolsReadAsWeDo(name, 3001);
        QFile::remove(path(name));
    }
}

TEST_F(ZEPAudioFileAIFFContentTest, WritesLabelsAndMetadataThatReadBackAndLibsndfileSees)
{
    // Builds a label with both ends set. An empty name or phase is left unset, so the test can
    // tell a missing value from one that was written.
    const auto label = [](const QString &type, double start, double end, const QString &name, const QString &phase) {
        auto made = ZEPAudioLabel::labelOfType(type);
        made->setStart(start);
        made->setEnd(end);
        if (!name.isEmpty())
            made->setValueForKey(name, ZEPAudioLabel::MetadataKey::name);
        if (!phase.isEmpty())
            made->setValueForKey(phase, ZEPAudioLabel::MetadataKey::loopPhase);
        return made;
    };
    const QString loop = ZEPAudioLabel::Type::loop;
    writeContent<ZEPAudioFileAIFFContent>(QStringLiteral("labels.aif"), [&](ZEPAudioFileAIFFContent &content) {
        // The third loop is a second sustain loop. The instrument chunk has room for one sustain
        // and one release loop, so this one has nowhere to be kept as a loop. The slices are given
        // latest first to show that they come back in time order.
        content.labels() = {label(loop, 0.01, 0.02, "Sustained", "sustain"),
                            label(loop, 0.03, 0.04, "Released", "release"),
                            label(loop, 0.005, 0.006, "Third", "sustain"),
                            label(ZEPAudioLabel::Type::region, 0.025, 0.045, "Chorus", ""),
                            label(ZEPAudioLabel::Type::marker, 0.05, 0.05, "Drop", ""),
                            label(ZEPAudioLabel::Type::slice, 0.04, 0.04, "", ""),
                            label(ZEPAudioLabel::Type::slice, 0.02, 0.02, "", "")};
        // Changes the release loop, so that the two loops in the instrument chunk carry different
        // play modes.
        content.labels()[1]->setValueForKey(QStringLiteral("forwardBackward"), ZEPAudioLabel::MetadataKey::loopType);
        content.metadata() = {{"baseNote", 64},
                              {"gain", -3},
                              {"musicalKey", "F#"},
                              {"musicalScale", "minor"},
                              {"beats", 4},
                              {"instrument", "Keys>Piano"},
                              {"descriptors", QStringList{"Acoustic"}},
                              {"collection", "Set"},
                              {"title", "Its title"},
                              {"name", "Its name"},
                              {"artist", "Someone"},
                              {"comments", "A note"}};
    });
    const QByteArray bytes = read(QStringLiteral("labels.aif"));
    // MARK: the loops' markers 1-6 first, the region's 7 and 8, the marker 9;
    // INST names the sustain loop's 1, 2 and the release loop's 3, 4.
    const qsizetype marks = bytes.indexOf("MARK");
    // A missing chunk would give -1, and 0 is impossible in a file that begins with FORM, so a
    // position above 0 means it was found.
    ASSERT_GT(marks, 0);
    // The count follows the chunk's code and size, 8 bytes in. Three loops with two markers each,
    // two for the region and one for the marker make 9; the slices take none.
    EXPECT_EQ(qFromBigEndian<quint16>(bytes.constData() + marks + 8), 9);
    const qsizetype instrument = bytes.indexOf("INST");
    ASSERT_GT(instrument, 0);
    // The loops start 8 bytes into the chunk's data, thus 16 after its code. Each is a play mode
    // and two marker identifiers: 1, 1, 2 is the forward sustain loop, and 2, 3, 4 the release
    // loop that runs forward and backward.
    EXPECT_EQ(bytes.mid(instrument + 16, 12), bigEndian({{1, 2}, {1, 2}, {2, 2}, {2, 2}, {3, 2}, {4, 2}}));

    auto content = parsed(url(QStringLiteral("labels.aif")));
    ASSERT_TRUE(content);
    QStringList found;
    // Flattens each label to one line, so a single comparison covers kinds, names, times and
    // order. Missing values leave their separating spaces behind, which is why the expected lines
    // have double or trailing ones.
    for (const auto &read : content->labels())
        found.append(read->type() + QLatin1Char(' ') + read->valueForKey(ZEPAudioLabel::MetadataKey::name).toString()
                     + QLatin1Char(' ') + QString::number(read->start(), 'f', 3) + QLatin1Char('-')
                     + QString::number(read->end(), 'f', 3) + QLatin1Char(' ')
                     + read->valueForKey(ZEPAudioLabel::MetadataKey::loopPhase).toString() + QLatin1Char(' ')
                     + read->valueForKey(ZEPAudioLabel::MetadataKey::loopType).toString());
    // The third loop stays two markers named after it.
    EXPECT_EQ(found,
              QStringList({"marker Third 0.005-0.005  ", "marker Third 0.006-0.006  ", "marker Drop 0.050-0.050  ",
                           "region Chorus 0.025-0.045  ", "loop Sustained 0.010-0.020 sustain forward",
                           "loop Released 0.030-0.040 release forwardBackward", "slice  0.020-0.020  ",
                           "slice  0.040-0.040  "}));
    const QVariantMap &metadata = content->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("baseNote")).toInt(), 64);
    EXPECT_EQ(metadata.value(QStringLiteral("gain")).toInt(), -3);
    EXPECT_EQ(metadata.value(QStringLiteral("musicalKey")).toString(), QStringLiteral("F#"));
    EXPECT_EQ(metadata.value(QStringLiteral("musicalScale")).toString(), QStringLiteral("minor"));
    // The metadata written above has no meter, only 4 beats, and the file reads back with a
    // numerator of 4.
    EXPECT_EQ(metadata.value(QStringLiteral("meterNumerator")).toInt(), 4);
    EXPECT_EQ(metadata.value(QStringLiteral("instrument")).toString(), QStringLiteral("Keys>Piano"));
    EXPECT_EQ(metadata.value(QStringLiteral("descriptors")).toStringList(), QStringList({"Acoustic"}));
    EXPECT_EQ(metadata.value(QStringLiteral("collection")).toString(), QStringLiteral("Set"));
    EXPECT_EQ(metadata.value(QStringLiteral("title")).toString(), QStringLiteral("Its title"));
    EXPECT_EQ(metadata.value(QStringLiteral("artist")).toString(), QStringLiteral("Someone"));
    EXPECT_EQ(metadata.value(QStringLiteral("comments")).toString(), QStringLiteral("A note"));

    // libsndfile sees the markers, the instrument's loops and the texts.
    const QString info =
        QString::fromUtf8(TestTool::run(QStringLiteral("/usr/bin/sndfile-info"), {path(QStringLiteral("labels.aif"))}));
    // This count comes from libsndfile's own parse, so it confirms the 9 read from the raw bytes
    // above.
    EXPECT_TRUE(info.contains(QStringLiteral("Count : 9"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Base Note : 64"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Its name"))) << info.toStdString();
    EXPECT_EQ(ffprobeErrors(QStringLiteral("labels.aif")), QByteArray());

    // A lone release loop reads back as one release loop.
    writeContent<ZEPAudioFileAIFFContent>(QStringLiteral("release.aif"), [&](ZEPAudioFileAIFFContent &written) {
        written.labels() = {label(loop, 0.01, 0.02, "", "release")};
    });
    auto release = parsed(url(QStringLiteral("release.aif")));
    ASSERT_TRUE(release);
    // The sustain loop was not written, so its empty place must not be read as a second loop, nor
    // may the two markers the loop uses show up as labels.
    ASSERT_EQ(release->labels().size(), 1);
    EXPECT_EQ(release->labels()[0]->type(), loop);
    EXPECT_EQ(release->labels()[0]->valueForKey(ZEPAudioLabel::MetadataKey::loopPhase).toString(),
              QStringLiteral("release"));
}

// The text chunks NAME, AUTH, "(c) " and ANNO carry "name", "author",
// "copyright" and "annotation" both ways, as ffmpeg reads and writes them
// (its "title", "author", "copyright" and "comment"); the annotation and
// the COMT comment are two texts, and both are kept.
TEST_F(ZEPAudioFileAIFFContentTest, TextChunksCarryTheirOwnKeysBothWaysAsFfmpegReadsAndWritesThem)
{
    // The accented letter is not ASCII, so the name also checks that the encoding in the NAME
    // chunk is one that ffmpeg reads as we do.
    const QVariantMap texts{
        {"name", "A n\u00e4me"}, {"author", "Someone"}, {"copyright", "2026 Us"}, {"annotation", "Take two"}};
    writeContent<ZEPAudioFileAIFFContent>(QStringLiteral("texts.aif"),
                                          [&](ZEPAudioFileAIFFContent &content) { content.metadata() = texts; });
    const QString probed = QString::fromUtf8(TestTool::run(
        QStringLiteral("/usr/bin/ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QStringLiteral("format_tags"),
         QStringLiteral("-of"), QStringLiteral("default=nw=1"), path(QStringLiteral("texts.aif"))}));
    // Each search includes the "TAG:" in front and the line break behind, so a longer value or
    // another key that ends the same way does not pass. The name comes out as ffmpeg's title, and
    // the annotation as its comment.
    for (const QString &tag : {QStringLiteral("title=A n\u00e4me"), QStringLiteral("author=Someone"),
                               QStringLiteral("copyright=2026 Us"), QStringLiteral("comment=Take two")})
        EXPECT_TRUE(probed.contains(QStringLiteral("TAG:") + tag + QLatin1Char('\n'))) << probed.toStdString();
    auto ours = parsed(url(QStringLiteral("texts.aif")));
    ASSERT_TRUE(ours);
    // Walks the map that was written, so a key added to it is checked on reading without further
    // code.
    for (auto entry = texts.begin(); entry != texts.end(); ++entry)
        EXPECT_EQ(ours->metadata().value(entry.key()), entry.value()) << entry.key().toStdString();

    // The annotation and the comment side by side.
    writeContent<ZEPAudioFileAIFFContent>(QStringLiteral("both.aif"), [](ZEPAudioFileAIFFContent &content) {
        content.metadata() = {{"annotation", "In ANNO"}, {"comments", "In COMT"}};
    });
    auto both = parsed(url(QStringLiteral("both.aif")));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->metadata().value(QStringLiteral("annotation")), QStringLiteral("In ANNO"));
    EXPECT_EQ(both->metadata().value(QStringLiteral("comments")), QStringLiteral("In COMT"));

    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=0.1"),
            QStringLiteral("-metadata"), QStringLiteral("title=Theirs"), QStringLiteral("-metadata"),
            QStringLiteral("author=Them"), QStringLiteral("-metadata"), QStringLiteral("copyright=2025 Them"),
            QStringLiteral("-metadata"), QStringLiteral("comment=Their note"), path(QStringLiteral("theirs.aif"))});
    // The other direction: ffmpeg wrote this file, so keys that our reader and writer had wrong in
    // the same way would be found out here.
    auto theirs = parsed(url(QStringLiteral("theirs.aif")));
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->metadata().value(QStringLiteral("name")), QStringLiteral("Theirs"));
    EXPECT_EQ(theirs->metadata().value(QStringLiteral("author")), QStringLiteral("Them"));
    EXPECT_EQ(theirs->metadata().value(QStringLiteral("copyright")), QStringLiteral("2025 Them"));
    EXPECT_EQ(theirs->metadata().value(QStringLiteral("annotation")), QStringLiteral("Their note"));
}

// Writes metadata that needs two further chunks, an ID3 tag for the title and album and an iXML
// document for the production fields and the sync point, then reads the file with our parser and
// with mutagen.
TEST_F(ZEPAudioFileAIFFContentTest, WritesTheID3TagAndIXMLDocumentThatReadBackAndMutagenReads)
{
    auto sync = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::sync);
    sync->setLocation(0.01);
    sync->setValueForKey(QStringLiteral("Clap"), ZEPAudioLabel::MetadataKey::name);
    // The full title has an ampersand and angle brackets that must be escaped in XML, and the
    // coding history a carriage return and line feed that must survive the trip.
    const QVariantMap tags{{"title", "Gr\u00fc\u00dfe"},        {"album", "Sessions"},
                           {"fullTitle", "Scene 4 & <take 2>"}, {"soundMixerName", "Mixer"},
                           {"description", "On location"},      {"codingHistory", "A=PCM,F=48000\r\nA=PCM,F=44100"}};
    writeContent<ZEPAudioFileAIFFContent>(QStringLiteral("tags.aif"), [&](ZEPAudioFileAIFFContent &content) {
        content.metadata() = tags;
        content.labels() = {sync};
    });
    auto content = parsed(url(QStringLiteral("tags.aif")));
    ASSERT_TRUE(content);
    for (auto entry = tags.begin(); entry != tags.end(); ++entry)
        EXPECT_EQ(content->metadata().value(entry.key()).toString(), entry.value().toString())
            << entry.key().toStdString();
    // The sync point is stored in the iXML document, and must come back as one sync label and not
    // also as a marker.
    ASSERT_EQ(content->labels().size(), 1);
    EXPECT_EQ(content->labels()[0]->type(), ZEPAudioLabel::Type::sync);
    EXPECT_DOUBLE_EQ(content->labels()[0]->location(), 0.01);
    EXPECT_EQ(content->labels()[0]->valueForKey(ZEPAudioLabel::MetadataKey::name).toString(), QStringLiteral("Clap"));

    // mutagen finds the tag in its chunk, and the document parses as XML.
    const QString outside = QString::fromUtf8(pythonInFolder(QStringLiteral(
        "import os, xml.etree.ElementTree as ET\nimport mutagen.aiff\n"
        "p = os.path.join('%1', 'tags.aif')\nt = mutagen.aiff.AIFF(p).tags\n"
        "with open(p, 'rb') as h:\n    r = ET.fromstring(mutagen.aiff.AIFFFile(h)['iXML'].read().rstrip(b'\\0'))\n"
        "print(t.version, t['TIT2'].text[0], t['TALB'].text[0], r.tag, r.find('USER/FULL_TITLE').text,"
        " r.find('USER/SOUND_MIXER_NAME').text, r.find('BEXT/BWF_DESCRIPTION').text,"
        " r.find('SYNC_POINT_LIST/SYNC_POINT/SYNC_POINT_LOW').text, sep='|')\n")));
    // The last field is the sync point as a frame number: 0.01 s at 48000 Hz is frame 480.
    EXPECT_EQ(outside.trimmed(),
              QStringLiteral("(2, 4, 0)|Gr\u00fc\u00dfe|Sessions|BWFXML|Scene 4 & <take 2>|Mixer|On location|480"));
    EXPECT_EQ(ffprobeErrors(QStringLiteral("tags.aif")), QByteArray());
    const QString info =
        QString::fromUtf8(TestTool::run(QStringLiteral("/usr/bin/sndfile-info"), {path(QStringLiteral("tags.aif"))}));
    // No frame count was passed to the writing helper, so 3000 is its default; libsndfile still
    // finds the sound data whole beside the added chunks.
    EXPECT_TRUE(info.contains(QStringLiteral("Frames      : 3000"))) << info.toStdString();

    // Each chunk only when it has something to carry.
    writeContent<ZEPAudioFileAIFFContent>(QStringLiteral("plain.aif"), [](ZEPAudioFileAIFFContent &plain) {
        plain.metadata() = {{"title", "Only a name"}};
    });
    const QByteArray plain = read(QStringLiteral("plain.aif"));
    // A title is carried by the ID3 tag and needs nothing from iXML, so just one of the two chunks
    // may appear.
    EXPECT_TRUE(plain.contains("ID3 "));
    EXPECT_FALSE(plain.contains("iXML"));
    writeContent<ZEPAudioFileAIFFContent>(QStringLiteral("bare.aif"), [](ZEPAudioFileAIFFContent &) {});
    const QByteArray bare = read(QStringLiteral("bare.aif"));
    EXPECT_FALSE(bare.contains("ID3 "));
    EXPECT_FALSE(bare.contains("iXML"));
}

TEST_F(ZEPAudioFileAIFFContentTest, SniffsTheFormCodeAndRefusesWhatItCannotWrite)
{
    // The name says WAVE while the bytes say AIFF, so the class must be chosen by the form code
    // and not by the extension. The sound is one 16-bit mono frame.
    write(QStringLiteral("sound.wav"), form("AIFF", {{"COMM", common(1, 16, rate8000)}, {"SSND", soundData("ab")}}));
    EXPECT_EQ(ZEPAudioFileContent::fileContentClassAtURL(url(QStringLiteral("sound.wav"))),
              QStringLiteral("ZEPAudioFileAIFFContent"));
    auto content = parsed(url(QStringLiteral("sound.wav")));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->sampleRate(), 8000.0);
    EXPECT_EQ(ZEPAudioFileContent::fileContentClassForFormat(QStringLiteral("AIFF File")),
              QStringLiteral("ZEPAudioFileAIFFContent"));
    EXPECT_EQ(ZEPAudioFileContent::extensionOfClass(QStringLiteral("ZEPAudioFileAIFFContent")), QStringLiteral("aif"));

    ZEPAudioFileAIFFContent tooMany;
    // The layout is a valid one, so that the number of labels is what the refusal below is about.
    tooMany.setNumberOfChannels(1);
    tooMany.setSampleRate(8000);
    tooMany.setBitDepth(16);
    // Each region needs two markers, so 40000 regions ask for 80000, more than the 65535 that a
    // 16-bit count can hold, although the number of labels alone would fit.
    for (int i = 0; i < 40000; ++i)
        tooMany.labels().append(ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::region));
    ZEPErrorRef error;
    EXPECT_FALSE(tooMany.beginWrite(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileAIFFContentError::TooManyLabelsError);
}

} // namespace

// It stands outside the unnamed namespaces to keep external linkage, so that the call in the test
// below links to the shared definition.
int ZEPAudioFileAIFFContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileAIFFContentTest, FuzzInputsParseWithinTheirBytes)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileAIFFContentFuzz.py"), {path(QString())});
    QList<QByteArray> seeds;
    // These names must match the files the seed script writes. They cover plain and compressed
    // layouts as well as a file with labels.
    for (const char *name : {"aiff", "aifc-sowt", "aifc-ulaw", "labels"})
        seeds.append(read(QLatin1String(name)));
    // Stops before the run if a seed came back empty, since mutations of nothing would exercise
    // little of the parser.
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 4000, 20261220, ZEPAudioFileAIFFContentFuzzOneInput);
}

} // namespace
