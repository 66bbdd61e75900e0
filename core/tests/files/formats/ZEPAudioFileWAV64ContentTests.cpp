/*
 * Checks the Wave64 reader and writer, whose files are chains of chunks that begin with a 16-byte
 * GUID and a 64-bit size. Files come from three sources: libsndfile and ffmpeg, the w64 helper,
 * which can put a false size in a chosen chunk, and the writer itself. Samples are compared with
 * ffmpeg's decode, while labels, texts and the iXML document are written and read back, with other
 * programs reading some of them too. Hand-built files cover false counts and sizes, and the
 * precedence between two chunks that hold the same text.
 */
#include "files/formats/ZEPAudioFileWAV64Content.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Lowest byte first, the reverse of a big-endian layout: {24, 8} becomes 18 followed by seven zero
// bytes. A size may be at most 8, as the shift has to stay below 64.
QByteArray w64LittleEndian(std::initializer_list<std::pair<quint64, int>> fields)
{
    QByteArray bytes;
    for (const auto &[value, size] : fields)
        for (int byte = 0; byte < size; ++byte)
            bytes += char((value >> (8 * byte)) & 0xFF);
    return bytes;
}

// The 12 bytes that follow a four-letter code to make a full chunk GUID. It must stand above the
// constants built from it, because objects in one source file are initialised from top to bottom.
const QByteArray w64Tail = QByteArray::fromHex("f3acd3118cd100c04f8edb8a");

// A Wave64 file from chunks (GUID, body), each padded to 8; `sizes` gives
// a chunk's size field instead of the true one.
QByteArray w64(const QList<QPair<QByteArray, QByteArray>> &chunks, const QMap<int, quint64> &sizes = {})
{
    QByteArray body;
    for (qsizetype index = 0; index < chunks.size(); ++index) {
        const auto &[guid, data] = chunks[index];
        // The size field counts the 24 bytes of GUID and size as well as the data, but not the
        // padding. A body of 64 bytes is therefore recorded as 88, unless sizes holds another
        // value for this index.
        body += guid + w64LittleEndian({{sizes.value(int(index), quint64(data.size()) + 24), 8}}) + data;
        // The outer remainder matters when the data already ends on a multiple of 8: 64 bytes
        // would otherwise get 8 zeros too many. A body of 602 bytes gets 6.
        body += QByteArray((8 - data.size() % 8) % 8, '\0');
    }
    // The 40 added bytes are the file GUID, this size field and the wave GUID (16 + 8 + 16), so
    // the field gives the length of the whole file.
    return QByteArray::fromHex("726966662e91cf11a5d628db04c10000") + w64LittleEndian({{quint64(body.size()) + 40, 8}})
           + "wave" + w64Tail + body;
}

// Builds the 16-byte format body and derives the two dependent fields: 2 channels of 16 bits make
// blocks of 4 bytes, and at 44100 Hz 176400 bytes per second. The product is formed in 64 bits, so
// an absurd rate does not overflow there; only its low 4 bytes are stored. Zero channels or zero
// bits give a block of 0.
QByteArray w64Format(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 block = quint16(channels * bits / 8);
    return w64LittleEndian({{tag, 2}, {channels, 2}, {rate, 4}, {quint64(rate) * block, 4}, {block, 2}, {bits, 2}});
}

const QByteArray fmtGUID = "fmt " + w64Tail;
const QByteArray dataGUID = "data" + w64Tail;
// The marker and summary GUIDs do not end in the shared tail, so they are spelled out in full.
const QByteArray markerGUID = QByteArray::fromHex("5662f7ab2d39d21186c700c04f8edb8a");
const QByteArray summaryGUID = QByteArray::fromHex("bc945f925a52d21186dc00c04f8edb8a");

class ZEPAudioFileWAV64ContentTest : public ::testing::Test, public AudioFileFixtures
{};

TEST_F(ZEPAudioFileWAV64ContentTest, ReadsTheSamplesTheToolsWriteAsFfmpegDecodesThem)
{
    struct W64Fixture
    {
        const char *name;
        // The program comes first and its arguments follow, which is how first() and mid(1) take
        // the list apart below.
        QStringList tool;
        quint64 bitDepth;
        bool floatingPoint;
        quint32 encoding;
    };
    const QString source = path(QStringLiteral("source.wav"));
    const QString target = path(QStringLiteral("fixture.w64"));
    const QString convert = QStringLiteral("/usr/bin/sndfile-convert");
    const QString ffmpegTool = QStringLiteral("/usr/bin/ffmpeg");
    const std::vector<W64Fixture> fixtures{
        {"libsndfile 16-bit", {convert, "-pcm16", source, target}, 16, false, kAudioFormatLinearPCM},
        {"libsndfile 24-bit", {convert, "-pcm24", source, target}, 24, false, kAudioFormatLinearPCM},
        {"libsndfile 32-bit", {convert, "-pcm32", source, target}, 32, false, kAudioFormatLinearPCM},
        {"libsndfile float", {convert, "-float32", source, target}, 32, true, kAudioFormatLinearPCM},
        {"libsndfile unsigned 8-bit", {convert, "-pcmu8", source, target}, 8, false, kAudioFormatLinearPCM},
        {"libsndfile mu-law", {convert, "-ulaw", source, target}, 8, false, kAudioFormatULaw},
        {"ffmpeg 16-bit",
         {ffmpegTool, "-v", "error", "-i", source, "-f", "w64", target},
         16,
         false,
         kAudioFormatLinearPCM},
        {"ffmpeg float",
         {ffmpegTool, "-v", "error", "-i", source, "-c:a", "pcm_f32le", "-f", "w64", target},
         32,
         true,
         kAudioFormatLinearPCM},
    };
    // The two paths above are only names until here; the source has to exist before the first tool
    // runs.
    writePattern(QStringLiteral("source.wav"), 2, 5000);
    for (const W64Fixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        TestTool::run(fixture.tool.first(), fixture.tool.mid(1));
        auto content = parsed(url(QStringLiteral("fixture.w64")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->className(), QStringLiteral("ZEPAudioFileWAV64Content"));
        EXPECT_EQ(content->format(), QStringLiteral("Wave64 File"));
        EXPECT_EQ(content->bitDepth(), fixture.bitDepth);
        EXPECT_EQ(content->isFloatingPoint(), fixture.floatingPoint);
        EXPECT_EQ(content->encoding(), fixture.encoding);
        const std::vector<float> expected = ffmpegSamples(QStringLiteral("fixture.w64"));
        // 5000 stereo frames make 10000 samples. Without this check, an empty decode from ffmpeg
        // could match an equally empty one from the reader.
        ASSERT_EQ(expected.size(), 10000u);
        EXPECT_EQ(contentSamples(*content, 777), expected);
        // All fixtures share one target. Removing it keeps a tool that fails from leaving the
        // previous fixture to be parsed in its place, and spares ffmpeg from finding an existing
        // output file.
        QFile::remove(target);
    }
}

// Headers that lie: each parses (or fails with its code) without sizing
// anything from the lie, and every scan ends.
TEST_F(ZEPAudioFileWAV64ContentTest, ChecksEveryCountAndSizeBeforeUse)
{
    // Frames of 4 bytes, so the 64 sample bytes below are 16 frames, the number a case expects
    // unless it says otherwise.
    const QByteArray pcm = w64Format(1, 2, 44100, 16);
    const QByteArray samples(64, '\x10');
    // The count claims 4294967295 markers, but one record follows: 32 bytes of fields, then a
    // 6-byte name in two-byte characters. The explicit length passed to QByteArray keeps the zero
    // bytes inside the name, which a plain literal would end at.
    const QByteArray manyMarkers =
        w64LittleEndian({{0xFFFFFFFF, 4}, {1, 4}, {0, 4}, {3, 8}, {~0ull, 8}, {6, 4}, {0, 4}})
        + QByteArray("a\0b\0\0\0", 6);
    // The record itself is sound, but its name claims 0xFFFFFFF0 bytes where 4 are left.
    const QByteArray hugeName = w64LittleEndian({{1, 4}, {1, 4}, {0, 4}, {3, 8}, {~0ull, 8}, {0xFFFFFFF0, 4}, {0, 4}})
                                + QByteArray("a\0b\0", 4);
    // Both the number of items and the length of the only item go far beyond the 4 bytes of text.
    const QByteArray manyItems =
        w64LittleEndian({{0xFFFFFFFF, 4}}) + "MANI" + w64LittleEndian({{0xFFFFFFF0, 4}}) + QByteArray("n\0a\0", 4);
    struct Case
    {
        const char *name;
        QByteArray file;
        qint64 code = 0; // 0: parses
        quint64 frames = 16;
    };
    // Code 1 means no usable format chunk was found, 2 an encoding that is not read, 3 no data
    // chunk, and 5 format values that cannot be used. A size below 24 cannot even cover the
    // chunk's own head, so the scan ends there: at the first chunk that loses the format, at the
    // second the data. The marker and summary chunks are optional, so their false counts do not
    // stop the file from parsing.
    const std::vector<Case> cases{
        {"no format", w64({{dataGUID, samples}}), 1},
        {"A-law", w64({{fmtGUID, w64Format(6, 1, 8000, 8)}, {dataGUID, samples}}), 2},
        {"no data", w64({{fmtGUID, pcm}}), 3},
        {"no channels", w64({{fmtGUID, w64Format(1, 0, 44100, 16)}, {dataGUID, samples}}), 5},
        {"no bits", w64({{fmtGUID, w64Format(1, 2, 44100, 0)}, {dataGUID, samples}}), 5},
        {"a rate of 4 GHz", w64({{fmtGUID, w64Format(1, 2, 0xFFFFFFFF, 16)}, {dataGUID, samples}}), 5},
        {"a chunk size of 0", w64({{fmtGUID, pcm}, {dataGUID, samples}}, {{0, 0}}), 1},
        {"a chunk size of 23", w64({{fmtGUID, pcm}, {dataGUID, samples}}, {{1, 23}}), 3},
        {"a chunk size past the end", w64({{fmtGUID, pcm}, {dataGUID, samples}}, {{0, ~0ull}}), 1},
        // The audio data alone is read as far as the file holds it.
        {"a data size past the end", w64({{fmtGUID, pcm}, {dataGUID, samples}}, {{1, ~0ull}})},
        {"a marker count of 2^32", w64({{fmtGUID, pcm}, {markerGUID, manyMarkers}, {dataGUID, samples}})},
        {"a marker name of 4 GB", w64({{fmtGUID, pcm}, {markerGUID, hugeName}, {dataGUID, samples}})},
        {"a summary count of 2^32", w64({{fmtGUID, pcm}, {summaryGUID, manyItems}, {dataGUID, samples}})},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ZEPErrorRef error;
        const auto content = parsedBytes<ZEPAudioFileWAV64Content>(test.file, &error);
        ASSERT_EQ(content != nullptr, test.code == 0);
        if (!content) {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->isKindOf<ZEPAudioFileWAV64ContentError>());
            EXPECT_EQ(error->code(), test.code);
            continue;
        }
        EXPECT_EQ(content->frames(), test.frames);
        // The marker chunks hold one record at most, so more labels could only come from believing
        // the count.
        EXPECT_LE(content->labels().size(), 1);
        // Two channels, so 16 frames have to deliver 32 samples.
        EXPECT_EQ(contentSamples(*content).size(), test.frames * 2);
    }
}

TEST_F(ZEPAudioFileWAV64ContentTest, WritesFilesFfmpegSoxAndLibsndfileReadAsWeDo)
{
    struct Layout
    {
        const char *name;
        quint64 bitDepth;
        bool floatingPoint;
        quint32 encoding;
        // sox 14.4 misreads float Wave64 files (libsndfile's own too).
        bool soxReadsIt = true;
    };
    // Together these cover each sample size, both number types and mu-law. Float has its sox check
    // switched off.
    const std::vector<Layout> layouts{
        {"16-bit", 16, false, kAudioFormatLinearPCM},      {"24-bit", 24, false, kAudioFormatLinearPCM},
        {"32-bit", 32, false, kAudioFormatLinearPCM},      {"unsigned 8-bit", 8, false, kAudioFormatLinearPCM},
        {"float", 32, true, kAudioFormatLinearPCM, false}, {"mu-law", 8, false, kAudioFormatULaw}};
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QString name = QStringLiteral("written.w64");
        // The name in the metadata puts text into the file next to the samples. The 8-bit layouts
        // are written in mono, where 3001 frames take 3001 bytes, which is not a multiple of 8.
        writeContent<ZEPAudioFileWAV64Content>(
            name,
            [&](ZEPAudioFileWAV64Content &content) {
                content.setBitDepth(layout.bitDepth);
                content.setFloatingPoint(layout.floatingPoint);
                content.setEncoding(layout.encoding);
                content.metadata().insert(QStringLiteral("name"), QStringLiteral("Its title"));
            },
            3001, layout.bitDepth == 8 ? 1 : 2);
        const QByteArray bytes = read(name);
        // The size field at offset 16 can only be right once everything has been written, so it is
        // compared with the real length of the file.
        EXPECT_EQ(qFromLittleEndian<quint64>(bytes.constData() + 16), quint64(bytes.size()));
        expectToolsReadAsWeDo(name, 3001, layout.soxReadsIt);
        QFile::remove(path(name));
    }

    // 24-bit stereo, 1000 frames: a data size of 6024, and the file ends
    // there; 3 frames of 16-bit mono with a slice after them: size 30, then
    // 2 zero bytes before the next chunk. Samples that end the file are not
    // padded (sox and libsndfile would read the padding as frames).
    struct Sizes
    {
        quint64 channels, frames, bits, size;
        qsizetype padding;
    };
    for (const Sizes &sizes : std::vector<Sizes>{{2, 1000, 24, 6024, 0}, {1, 3, 16, 30, 2}}) {
        const quint64 size = sizes.size;
        const qsizetype padding = sizes.padding;
        writeContent<ZEPAudioFileWAV64Content>(
            QStringLiteral("sizes.w64"),
            [&](ZEPAudioFileWAV64Content &written) {
                written.setBitDepth(sizes.bits);
                // The slice exists to bring a chunk after the samples; padding is needed only when
                // something follows them.
                if (sizes.padding != 0)
                    written.labels() = {ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::slice)};
            },
            sizes.frames, sizes.channels);
        const QByteArray bytes = read(QStringLiteral("sizes.w64"));
        const qsizetype data = bytes.indexOf(dataGUID);
        ASSERT_GT(data, 0);
        // The size stands right behind the 16-byte GUID. It includes the 24-byte head: 1000 x 6 +
        // 24 = 6024, and 3 x 2 + 24 = 30.
        EXPECT_EQ(qFromLittleEndian<quint64>(bytes.constData() + data + 16), size);
        // As the size already covers the chunk's head, adding it to the chunk's start leads to the
        // end of the samples: from 30 the padding of 2 goes on to 32, the next multiple of 8.
        const qsizetype next = data + qsizetype(size) + padding;
        EXPECT_EQ(bytes.mid(data + qsizetype(size), padding), QByteArray(padding, '\0'));
        // Holds in both directions: the file ends here without padding, and goes on when there is
        // some.
        EXPECT_EQ(bytes.size() == next, padding == 0);
        if (padding != 0) {
            EXPECT_EQ(bytes.mid(next, 4), QByteArray::fromHex("5287535c")); // tempo, for the slices
        }
        EXPECT_EQ(qFromLittleEndian<quint64>(bytes.constData() + 16), quint64(bytes.size()));
        QFile::remove(path(QStringLiteral("sizes.w64")));
    }
}

TEST_F(ZEPAudioFileWAV64ContentTest, WritesLabelsAndTextsThatReadBack)
{
    writeContent<ZEPAudioFileWAV64Content>(QStringLiteral("labels.w64"), [](ZEPAudioFileWAV64Content &content) {
        // Start and end are both set, so a label for a single point passes the same time twice.
        const auto make = [](const QString &type, double start, double end, const QString &name) {
            auto label = ZEPAudioLabel::labelOfType(type);
            label->setStart(start);
            label->setEnd(end);
            label->setValueForKey(name, ZEPAudioLabel::MetadataKey::name);
            return label;
        };
        // The order is mixed on purpose, with the later slice first, because reading back returns
        // the labels grouped by type and the slices by time. One marker has no name, to show that
        // it still survives with its own number.
        content.labels() = {make(ZEPAudioLabel::Type::region, 0.01, 0.02, QStringLiteral("Chorus")),
                            make(ZEPAudioLabel::Type::loop, 0.005, 0.01, QStringLiteral("Loop")),
                            make(ZEPAudioLabel::Type::marker, 0.03, 0.03, QStringLiteral("Vers\u00e9")),
                            make(ZEPAudioLabel::Type::marker, 0.04, 0.04, QString()),
                            make(ZEPAudioLabel::Type::slice, 0.05, 0.05, QString()),
                            make(ZEPAudioLabel::Type::slice, 0.025, 0.025, QString())};
        content.metadata() = {{"name", "Its title"},
                              {"comments", "A note"},
                              {"musicalKey", "F#"},
                              {"tempo", 120.0},
                              {"description", "Take 1"}};
    });
    auto content = parsed(url(QStringLiteral("labels.w64")));
    ASSERT_TRUE(content);
    QStringList found;
    // Each label becomes one line of type, name, id, start and end. A missing name or id leaves
    // its space behind, which explains the gaps in the expected texts: the loop comes back without
    // the name it was given.
    for (const auto &label : content->labels())
        found.append(label->type() + QLatin1Char(' ') + label->valueForKey(ZEPAudioLabel::MetadataKey::name).toString()
                     + QLatin1Char(' ') + label->valueForKey(ZEPAudioLabel::MetadataKey::id).toString()
                     + QLatin1Char(' ') + QString::number(label->start(), 'f', 3) + QLatin1Char('-')
                     + QString::number(label->end(), 'f', 3));
    // The loop is 1, the markers 2 and 3, the region 4; slices in order.
    EXPECT_EQ(found,
              QStringList({"marker Vers\u00e9 2 0.030-0.030", "marker  3 0.040-0.040", "region Chorus 4 0.010-0.020",
                           "loop   0.005-0.010", "slice   0.025-0.025", "slice   0.050-0.050"}));
    const QVariantMap &metadata = content->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("name")).toString(), QStringLiteral("Its title"));
    EXPECT_EQ(metadata.value(QStringLiteral("comments")).toString(), QStringLiteral("A note"));
    EXPECT_EQ(metadata.value(QStringLiteral("musicalKey")).toString(), QStringLiteral("F#"));
    EXPECT_EQ(metadata.value(QStringLiteral("tempo")).toDouble(), 120.0);
    // No meter was set, only a tempo, yet a numerator of 4 is read back with it.
    EXPECT_EQ(metadata.value(QStringLiteral("meterNumerator")).toInt(), 4);
    EXPECT_EQ(metadata.value(QStringLiteral("description")).toString(), QStringLiteral("Take 1"));
    // ffmpeg reads the summary list's title.
    const QByteArray tags =
        TestTool::run(QStringLiteral("/usr/bin/ffprobe"), {"-v", "error", "-show_entries", "format_tags=title", "-of",
                                                           "csv=p=0", path(QStringLiteral("labels.w64"))});
    // ffprobe ends its output with a line break, hence the trimming.
    EXPECT_EQ(tags.trimmed(), QByteArray("Its title"));
}

TEST_F(ZEPAudioFileWAV64ContentTest, WritesAndReadsTheIXMLDocument)
{
    auto sync = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::sync);
    sync->setLocation(0.01);
    sync->setValueForKey(QStringLiteral("Clap"), ZEPAudioLabel::MetadataKey::name);
    // The title holds an ampersand and angle brackets, which break an XML document unless they are
    // escaped on writing and restored on reading.
    const QVariantMap tags{{"fullTitle", "Scene 4 & <take 2>"}, {"soundMixerName", "Mixer"}, {"description", "Take 1"}};
    auto written =
        writeContent<ZEPAudioFileWAV64Content>(QStringLiteral("tags.w64"), [&](ZEPAudioFileWAV64Content &content) {
            content.metadata() = tags;
            content.labels() = {sync};
        });
    // The object returned by writeContent holds no description, although the tags set one. The
    // file does carry it, as the loop below finds it there again.
    EXPECT_FALSE(written->metadata().contains(QStringLiteral("description")));
    auto content = parsed(url(QStringLiteral("tags.w64")));
    ASSERT_TRUE(content);
    for (auto entry = tags.begin(); entry != tags.end(); ++entry)
        EXPECT_EQ(content->metadata().value(entry.key()).toString(), entry.value().toString())
            << entry.key().toStdString();
    ASSERT_EQ(content->labels().size(), 1);
    EXPECT_EQ(content->labels()[0]->type(), ZEPAudioLabel::Type::sync);
    EXPECT_DOUBLE_EQ(content->labels()[0]->location(), 0.01);

    // The chunk under its GUID holds a document Python's XML parser reads.
    const QString outside = QString::fromUtf8(pythonInFolder(
        QStringLiteral("import os, struct, uuid, xml.etree.ElementTree as ET\n"
                       "d = open(os.path.join('%1', 'tags.w64'), 'rb').read()\n"
                       "guid = uuid.UUID('4c4d5869-acf3-11d3-8cd1-00c04f8edb8a').bytes_le\no = 40\n"
                       "while o + 24 <= len(d):\n    size = struct.unpack_from('<Q', d, o + 16)[0]\n"
                       "    if d[o:o + 16] == guid:\n        r = ET.fromstring(d[o + 24:o + size].rstrip(b'\\0'))\n"
                       "        print(r.find('USER/FULL_TITLE').text, r.find('BEXT/BWF_DESCRIPTION').text,"
                       " r.find('SYNC_POINT_LIST/SYNC_POINT/SYNC_POINT_LOW').text, sep='|')\n"
                       "    o += (size + 7) // 8 * 8\n")));
    // The sync point at 0.01 seconds comes out as 480 samples, which corresponds to a rate of
    // 48000 Hz.
    EXPECT_EQ(outside.trimmed(), QStringLiteral("Scene 4 & <take 2>|Take 1|480"));
    EXPECT_EQ(ffprobeErrors(QStringLiteral("tags.w64")), QByteArray());
    const QString info =
        QString::fromUtf8(TestTool::run(QStringLiteral("/usr/bin/sndfile-info"), {path(QStringLiteral("tags.w64"))}));
    // libsndfile still finds the 3000 frames, so the added chunk does not disturb its search for
    // the samples.
    EXPECT_TRUE(info.contains(QStringLiteral("Frames      : 3000"))) << info.toStdString();

    // A document beside a broadcast chunk: the chunk's values win.
    const QByteArray document("<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><IXML_VERSION>2.0</IXML_VERSION>"
                              "<SCENE>12A</SCENE><USER><FULL_TITLE>Scene 12A</FULL_TITLE></USER><BEXT>"
                              "<BWF_DESCRIPTION>From the document</BWF_DESCRIPTION>"
                              "<BWF_ORIGINATOR>Recorder</BWF_ORIGINATOR></BEXT></BWFXML>");
    // Zeros fill the chunk up to 602 bytes, so every field after the description is empty.
    const QByteArray broadcast = QByteArray("From the chunk").leftJustified(602, '\0');
    write(QStringLiteral("outside.w64"), w64({{fmtGUID, w64Format(1, 1, 8000, 16)},
                                              {"iXML" + w64Tail, document},
                                              {"bext" + w64Tail, broadcast},
                                              {dataGUID, QByteArray(16, '\0')}}));
    auto outsideContent = parsed(url(QStringLiteral("outside.w64")));
    ASSERT_TRUE(outsideContent);
    const QVariantMap &metadata = outsideContent->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("scene")).toString(), QStringLiteral("12A"));
    EXPECT_EQ(metadata.value(QStringLiteral("fullTitle")).toString(), QStringLiteral("Scene 12A"));
    // The originator is empty in the broadcast chunk, and the document's value is kept: precedence
    // applies to a field that has content, not to the chunk as a whole.
    EXPECT_EQ(metadata.value(QStringLiteral("originator")).toString(), QStringLiteral("Recorder"));
    EXPECT_EQ(metadata.value(QStringLiteral("description")).toString(), QStringLiteral("From the chunk"));
}

TEST_F(ZEPAudioFileWAV64ContentTest, SniffsTheExtensionAndTheFileGUID)
{
    // One valid file serves all the cases, so a refusal can only come from the changed name or the
    // changed first bytes. Both have to fit: the right content under .raw is refused, and so is
    // .w64 with another start. The upper-case extension is accepted.
    const QByteArray file = w64({{fmtGUID, w64Format(1, 1, 8000, 16)}, {dataGUID, QByteArray(8, '\0')}});
    write(QStringLiteral("upper.W64"), file);
    EXPECT_EQ(ZEPAudioFileContent::fileContentClassAtURL(url(QStringLiteral("upper.W64"))),
              QStringLiteral("ZEPAudioFileWAV64Content"));
    write(QStringLiteral("other.raw"), file);
    EXPECT_FALSE(ZEPAudioFileWAV64Content::supportsURL(url(QStringLiteral("other.raw"))));
    // Only the first 4 of the 16 GUID bytes are replaced; the other 12 still match.
    write(QStringLiteral("riff.w64"), "RIFF" + file.mid(4));
    EXPECT_FALSE(ZEPAudioFileWAV64Content::supportsURL(url(QStringLiteral("riff.w64"))));
    EXPECT_EQ(ZEPAudioFileContent::fileContentClassForFormat(QStringLiteral("Wave64 File")),
              QStringLiteral("ZEPAudioFileWAV64Content"));
}

} // namespace

// Stands outside the unnamed namespaces, where it would be local to this source file.
int ZEPAudioFileWAV64ContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileWAV64ContentTest, FuzzInputsParseWithinTheirBytes)
{
    // The script leaves its files in the test folder, where the loop below picks them up under the
    // names plain and labels.
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileWAV64ContentFuzz.py"), {path(QString())});
    QList<QByteArray> seeds;
    for (const char *name : {"plain", "labels"})
        seeds.append(read(QLatin1String(name)));
    // Stops before the run if a seed came back empty, since the mutations would then start without
    // any chunk structure.
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 4000, 20261221, ZEPAudioFileWAV64ContentFuzzOneInput);
}

} // namespace
