/*
 * Tests the CAF content class in three ways: against sox, ffmpeg and libsndfile, against chunks
 * built byte by byte, and against files whose sizes and counts lie. The small builders nest, with
 * cafBigEndian at the bottom, cafChunk around the data and cafFile or cafMono around the chunks,
 * so a test spells out just the bytes it is about. The first fixture covers uncompressed audio,
 * labels, metadata and speaker layouts. The second covers Apple Lossless and AAC, where packet
 * tables and priming frames decide which decoded samples count. Expected samples come from
 * ffmpeg's decode of the same file or from the sine that was written.
 */
#include "audio/ZEPAudioChannelOrder.h"
#include "files/bytes/ZEPCAFChunkList.h"
#include "files/formats/ZEPAudioFileCAFContent.h"
#include "files/formats/ZEPAudioFileInfo.h"
#include "foundation/data/ZEPFourCharCode.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"
#include "support/HostileChunkFiles.h"
#include "support/HostileFiles.h"

#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

int ZEPAudioFileCAFContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// Each pair is a value and its width in bytes, from 1 to 8, written highest byte first: {50, 4}
// gives 00 00 00 32. Bits above the width are dropped, and a width over 8 would shift by more than
// the value has.
QByteArray cafBigEndian(std::initializer_list<std::pair<quint64, int>> fields)
{
    QByteArray bytes;
    for (const auto &[value, size] : fields)
        for (int byte = size - 1; byte >= 0; --byte)
            bytes += char((value >> (8 * byte)) & 0xFF);
    return bytes;
}

// Copies the bits instead of converting the number, so 8000.0 becomes 40 BF 40 00 00 00 00 00.
// memcpy is the defined way to look at a double as an integer.
QByteArray cafDouble(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, 8);
    return cafBigEndian({{bits, 8}});
}

// The four-byte form, used for the instrument chunk's base note and gain: 59.75 becomes 42 6F 00
// 00.
QByteArray cafFloat(float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, 4);
    return cafBigEndian({{bits, 4}});
}

// The header is 12 bytes, a type that must be exactly four bytes long and an 8-byte size that
// leaves the header out. Odd data gets no pad byte, so the next chunk follows directly.
QByteArray cafChunk(const QByteArray &type, const QByteArray &data)
{
    return type + cafBigEndian({{quint64(data.size()), 8}}) + data;
}

// The size counts the 16 bytes of the UUID as well as the data, so 40 bytes of data are stored
// with a size of 56.
QByteArray cafUUIDChunk(const QUuid &uuid, const QByteArray &data)
{
    return "uuid" + cafBigEndian({{quint64(data.size()) + 16, 8}}) + uuid.toRfc4122() + data;
}

// The data is 32 bytes: rate 8, format 4 and five fields of 4. Frames per packet is fixed at 1,
// which is why the case with two frames a packet builds its chunk by hand.
QByteArray cafDescription(double rate, const QByteArray &format, quint32 flags, quint32 bytesPerPacket,
                          quint32 channels, quint32 bits)
{
    return cafChunk("desc", cafDouble(rate) + format
                                + cafBigEndian({{flags, 4}, {bytesPerPacket, 4}, {1, 4}, {channels, 4}, {bits, 4}}));
}

// A marker is 28 bytes: type 4, position 8 in frames, identifier 4 and 12 more for its time code
// and channel. The offsets in the tests rest on this, with the identifier at byte 12 and the next
// marker 28 further on.
QByteArray cafMarker(const QByteArray &type, double position, quint32 identifier)
{
    return type + cafDouble(position) + cafBigEndian({{identifier, 4}, {0xFFFFFFFF, 4}, {0xFFFFFFFF, 4}, {0, 4}});
}

// A 4-byte count comes first, then each key and value with a zero after it. An empty value still
// gets its zero; without it the next key would be read as the value.
QByteArray cafPairs(const QList<QPair<QByteArray, QByteArray>> &pairs)
{
    QByteArray bytes = cafBigEndian({{quint64(pairs.size()), 4}});
    for (const auto &[key, value] : pairs)
        bytes += key + '\0' + value + '\0';
    return bytes;
}

// The eight bytes before the first chunk are the magic, version 1 and flags of 0.
QByteArray cafFile(const QByteArray &chunks)
{
    return "caff" + cafBigEndian({{1, 2}, {0, 2}}) + chunks;
}

// A mono 16-bit file at 8000 Hz of `frames` frames with further chunks.
QByteArray cafMono(quint64 frames, const QByteArray &more = {})
{
    // The data chunk opens with a 4-byte edit count that is not audio, so 8000 frames make 4 +
    // 16000 bytes.
    return cafFile(cafDescription(8000, "lpcm", 0, 2, 1, 16)
                   + cafChunk("data", QByteArray(4, '\0') + QByteArray(qsizetype(2 * frames), '\x11')) + more);
}

// Each label as "type start-end name loopType loopPhase".
QStringList cafLabelLines(const ZEPAudioFileContent &content)
{
    QStringList lines;
    // Keys a label lacks become empty strings, so a marker without loop values ends in two spaces,
    // as in "marker 0.05-0.05 A  ". The three texts go in by one arg call, so a name with a % in
    // it is not filled in again.
    for (const auto &label : content.labels())
        lines.append(QStringLiteral("%1 %2-%3 %4 %5 %6")
                         .arg(label->type())
                         .arg(label->start())
                         .arg(label->end())
                         .arg(label->valueForKey("name").toString(), label->valueForKey("loopType").toString(),
                              label->valueForKey("loopPhase").toString()));
    return lines;
}

// Fixture for the uncompressed tests, which adds a shortcut for parsing bytes in memory and a view
// of a written file's raw chunks.
class ZEPAudioFileCAFContentTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    static std::shared_ptr<ZEPAudioFileCAFContent> parsedCAF(const QByteArray &bytes, ZEPErrorRef *error = nullptr)
    {
        return parsedBytes<ZEPAudioFileCAFContent>(bytes, error);
    }

    // The chunks of one of our files, by type (a "uuid" chunk by its UUID).
    std::map<QString, QByteArray> chunksOf(const QString &name) const
    {
        auto reader = ZEPFileReader::readerWithData(read(name));
        const ZEPCAFChunkList list(*reader);
        std::map<QString, QByteArray> chunks;
        // A later chunk of the same type replaces an earlier one in the map, and data that cannot
        // be read becomes empty. The numeric type is turned back into its four letters, so callers
        // look up "mark" or "regn".
        for (const auto &chunk : list.list()) {
            const QString key = chunk->type() == ZEPFourCharCode("uuid")
                                    ? chunk->uuid().toString(QUuid::WithoutBraces)
                                    : QString::fromLatin1(cafBigEndian({{chunk->type(), 4}}));
            chunks[key] = chunk->dataAtPosition(0, chunk->dataLength()).value_or(QByteArray());
        }
        return chunks;
    }
};

TEST_F(ZEPAudioFileCAFContentTest, ReadsTheSamplesTheToolsWriteAsFfmpegDecodesThem)
{
    struct CAFFixture
    {
        const char *name;
        QStringList tool;
        quint64 bitDepth;
        quint32 encoding;
    };
    writePattern(QStringLiteral("source.wav"), 2, 3001);
    const QString source = path(QStringLiteral("source.wav"));
    const QString target = path(QStringLiteral("fixture.caf"));
    const QString convert = QStringLiteral("/usr/bin/sndfile-convert");
    // The tools all write to the same target, so -y is needed: without it ffmpeg asks before
    // replacing the last fixture's file.
    const auto ffmpegWith = [&](const char *codec) {
        return QStringList{"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", source, "-c:a", codec, target};
    };
    const std::vector<CAFFixture> fixtures{
        {"ffmpeg 16-bit big-endian", ffmpegWith("pcm_s16be"), 16, kAudioFormatLinearPCM},
        {"ffmpeg 24-bit little-endian", ffmpegWith("pcm_s24le"), 24, kAudioFormatLinearPCM},
        {"ffmpeg 8-bit", ffmpegWith("pcm_s8"), 8, kAudioFormatLinearPCM},
        {"ffmpeg float", ffmpegWith("pcm_f32le"), 32, kAudioFormatLinearPCM},
        {"ffmpeg double", ffmpegWith("pcm_f64be"), 64, kAudioFormatLinearPCM},
        {"ffmpeg mu-law", ffmpegWith("pcm_mulaw"), 8, kAudioFormatULaw},
        {"ffmpeg A-law", ffmpegWith("pcm_alaw"), 8, kAudioFormatALaw},
        {"libsndfile 16-bit", {convert, "-pcm16", source, target}, 16, kAudioFormatLinearPCM},
        {"libsndfile 24-bit", {convert, "-pcm24", source, target}, 24, kAudioFormatLinearPCM},
        {"libsndfile 32-bit", {convert, "-pcm32", source, target}, 32, kAudioFormatLinearPCM},
        {"libsndfile float", {convert, "-float32", source, target}, 32, kAudioFormatLinearPCM},
        {"libsndfile mu-law", {convert, "-ulaw", source, target}, 8, kAudioFormatULaw},
        {"libsndfile A-law", {convert, "-alaw", source, target}, 8, kAudioFormatALaw},
    };
    for (const CAFFixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        TestTool::run(fixture.tool.first(), fixture.tool.mid(1));
        auto content = parsed(url(QStringLiteral("fixture.caf")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->className(), QStringLiteral("ZEPAudioFileCAFContent"));
        EXPECT_EQ(content->frames(), 3001u);
        EXPECT_EQ(content->numberOfChannels(), 2u);
        EXPECT_EQ(content->sampleRate(), 44100.0);
        EXPECT_EQ(content->bitDepth(), fixture.bitDepth);
        EXPECT_EQ(content->encoding(), fixture.encoding);
        // Uncompressed audio has a bit rate that follows from the layout: 24 bits * 2 channels *
        // 44100 is 2116800.
        EXPECT_EQ(content->bitrate(), fixture.bitDepth * 2 * 44100);
        EXPECT_EQ(contentSamples(*content, 1000), ffmpegSamples(QStringLiteral("fixture.caf")));
    }
}

TEST_F(ZEPAudioFileCAFContentTest, WritesFilesTheToolsReadAsWeDo)
{
    // What the writer is told to store, and what the file must say again when it is read back.
    struct WrittenFixture
    {
        const char *name;
        quint32 encoding;
        quint64 bitDepth;
        bool floatingPoint;
        qint32 byteOrder;
    };
    const std::vector<WrittenFixture> fixtures{
        {"16-bit big-endian", kAudioFormatLinearPCM, 16, false, ZEPAudioFileChunk::BigEndian},
        {"24-bit little-endian", kAudioFormatLinearPCM, 24, false, ZEPAudioFileChunk::LittleEndian},
        {"32-bit float", kAudioFormatLinearPCM, 32, true, ZEPAudioFileChunk::BigEndian},
        {"64-bit float little-endian", kAudioFormatLinearPCM, 64, true, ZEPAudioFileChunk::LittleEndian},
        {"mu-law", kAudioFormatULaw, 8, false, ZEPAudioFileChunk::BigEndian},
        {"A-law", kAudioFormatALaw, 8, false, ZEPAudioFileChunk::BigEndian},
    };
    for (const WrittenFixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        // Each fixture gets a file of its own, its name made free of spaces: "24-bit
        // little-endian" becomes ours-24-bit-little-endian.caf.
        const QString name = QStringLiteral("ours-%1.caf").arg(QString::fromLatin1(fixture.name).replace(' ', '-'));
        writeContent<ZEPAudioFileCAFContent>(name, [&](ZEPAudioFileCAFContent &content) {
            content.setEncoding(fixture.encoding);
            content.setBitDepth(fixture.bitDepth);
            content.setFloatingPoint(fixture.floatingPoint);
            content.setAudioDataByteOrder(fixture.byteOrder);
        });
        // sox reads CAF through libsndfile and asks it to scale float
        // files by their peak on the way to integers.
        expectToolsReadAsWeDo(name, 3000, !fixture.floatingPoint);
        auto content = parsed(url(name));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->encoding(), fixture.encoding);
        EXPECT_EQ(content->bitDepth(), fixture.bitDepth);
        // Byte order is only compared for linear PCM. Mu-law and A-law samples are single bytes
        // and have none, so for them the value is compared with itself.
        EXPECT_EQ(content->audioDataByteOrder(),
                  fixture.encoding == kAudioFormatLinearPCM ? fixture.byteOrder : content->audioDataByteOrder());
    }
}

TEST_F(ZEPAudioFileCAFContentTest, LabelsAndMetadataComeBackAsTheyWereWritten)
{
    auto written = writeContent<ZEPAudioFileCAFContent>(
        QStringLiteral("labelled.caf"),
        [](ZEPAudioFileCAFContent &content) {
            // At 8000 Hz the label times fall on whole frames, which the stored positions below
            // rely on: 0.125 s is frame 1000, 0.25 s is 2000 and 0.3 s is 2400.
            content.setSampleRate(8000);
            const auto add = [&](const QString &type, double start, double end, const QVariantMap &values) {
                auto label = ZEPAudioLabel::labelOfType(type);
                label->setStart(start);
                label->setEnd(end);
                for (auto value = values.begin(); value != values.end(); ++value)
                    label->setValueForKey(value.value(), value.key());
                content.labels().append(label);
            };
            add(ZEPAudioLabel::Type::marker, 0.05, 0.05, {{"name", "A"}});
            add(ZEPAudioLabel::Type::marker, 0.1, 0.1, {{"name", "BC"}});
            add(ZEPAudioLabel::Type::region, 0.125, 0.25, {{"name", "verse"}});
            add(ZEPAudioLabel::Type::loop, 0.0, 0.2, {{"loopType", "forwardBackward"}, {"loopPhase", "release"}});
            add(ZEPAudioLabel::Type::slice, 0.1, 0.1, {});
            add(ZEPAudioLabel::Type::slice, 0.3, 0.3, {});
            // The base note and detune are stored as one number, 60 - 25 / 100 = 59.75. Reading
            // rounds it to the nearest note, 60, and gives the rest back as -25.
            content.metadata() = {{"baseNote", 60},
                                  {"detune", -25},
                                  {"lowNote", 12},
                                  {"highNote", 100},
                                  {"lowVelocity", 1},
                                  {"highVelocity", 127},
                                  {"gain", -3.5},
                                  {"title", "Night Song"},
                                  {"artist", "Someone"},
                                  {"meterNumerator", 6},
                                  {"meterDenominator", 8},
                                  {"beats", 12},
                                  {"musicalKey", "D"},
                                  {"musicalScale", "minor"},
                                  {"instrument", "Bass>Electric"},
                                  {"genre", "Jazz"},
                                  {"descriptors", QStringList{"Clean", "Dry"}}};
        },
        4000, 1);
    // The instrument keys (not "detune") leave the metadata once written.
    EXPECT_FALSE(written->metadata().contains("baseNote"));
    EXPECT_TRUE(written->metadata().contains("detune"));
    expectToolsReadAsWeDo(QStringLiteral("labelled.caf"), 4000);

    auto content = parsed(url(QStringLiteral("labelled.caf")));
    ASSERT_TRUE(content);
    const QVariantMap &metadata = content->metadata();
    EXPECT_EQ(metadata.value("baseNote").toLongLong(), 60);
    EXPECT_EQ(metadata.value("detune").toLongLong(), -25);
    EXPECT_EQ(metadata.value("lowNote").toLongLong(), 12);
    EXPECT_EQ(metadata.value("highVelocity").toLongLong(), 127);
    EXPECT_EQ(metadata.value("gain").toDouble(), -3.5);
    EXPECT_EQ(metadata.value("title").toString(), "Night Song");
    EXPECT_EQ(metadata.value("artist").toString(), "Someone");
    EXPECT_EQ(metadata.value("meterNumerator").toLongLong(), 6);
    EXPECT_EQ(metadata.value("meterDenominator").toLongLong(), 8);
    EXPECT_EQ(metadata.value("beats").toLongLong(), 12);
    EXPECT_EQ(metadata.value("musicalKey").toString(), "D");
    EXPECT_EQ(metadata.value("musicalScale").toString(), "minor");
    EXPECT_EQ(metadata.value("instrument").toString(), "Bass>Electric");
    EXPECT_EQ(metadata.value("genre").toString(), "Jazz");
    EXPECT_EQ(metadata.value("descriptors").toStringList(), QStringList({"Clean", "Dry"}));

    const QStringList found = cafLabelLines(*content);
    // Labels come back as markers, then regions and loops, then slices. The loop is stored under
    // slbg and slen markers, so its phase is listed as sustain although it was set to release.
    EXPECT_EQ(found, QStringList({"marker 0.05-0.05 A  ", "marker 0.1-0.1 BC  ", "region 0.125-0.25 verse  ",
                                  "loop 0-0.2  forwardBackward sustain", "slice 0.1-0.1   ", "slice 0.3-0.3   "}))
        << found.join('\n').toStdString();

    // The layouts as stored: IDs 1, 2 for the markers, then 3 (4, 5) for
    // the region and 6 for the loop; the names' offsets count bytes.
    const auto chunks = chunksOf(QStringLiteral("labelled.caf"));
    // chunks.at throws when a chunk was not written, which fails the test with no check for each
    // name.
    EXPECT_EQ(chunks.at("inst").left(4), cafFloat(59.75f));
    EXPECT_EQ(chunks.at("mark").mid(8 + 12, 4), cafBigEndian({{1, 4}}));
    EXPECT_EQ(chunks.at("mark").mid(8 + 28 + 12, 4), cafBigEndian({{2, 4}}));
    // After 8 leading bytes, each region has a 12-byte head of ID, flags and marker count, and
    // then its markers of 28 bytes. So the first region's markers begin at 20 and 48, the second
    // head at 76, and its markers at 88 and 116.
    const QByteArray regions = chunks.at("regn");
    EXPECT_EQ(regions.mid(8, 12), cafBigEndian({{3, 4}, {0, 4}, {2, 4}}));
    EXPECT_EQ(regions.mid(20, 28), cafMarker("rbeg", 1000, 4));
    EXPECT_EQ(regions.mid(48, 28), cafMarker("rend", 2000, 5));
    EXPECT_EQ(regions.mid(76, 12), cafBigEndian({{6, 4}, {7, 4}, {2, 4}}));
    EXPECT_EQ(regions.mid(88, 4), "slbg");
    EXPECT_EQ(regions.mid(116, 4), "slen");
    // The table holds a count and then pairs of ID and 8-byte offset: "A" takes 2 bytes with its
    // zero, so "BC" starts at 2 and "verse" at 5. The length of 11 keeps the zeros inside the
    // literal.
    EXPECT_EQ(chunks.at("strg"), cafBigEndian({{3, 4}, {1, 4}, {0, 8}, {2, 4}, {2, 8}, {3, 4}, {5, 8}})
                                     + QByteArray("A\0BC\0verse\0", 11));
    // Slices go into a uuid chunk: 12 leading bytes, an 8-byte count of 2, then 12 bytes for each
    // slice. The last 8 of those hold its frame, 0.1 * 8000 = 800 and 0.3 * 8000 = 2400.
    EXPECT_EQ(
        chunks.at("0352811b-9d5d-42e1-882d-6af61a6b330c"),
        cafBigEndian(
            {{0, 2}, {0, 2}, {1, 2}, {50, 4}, {16, 2}, {2, 8}, {1, 2}, {0, 2}, {800, 8}, {1, 2}, {0, 2}, {2400, 8}}));
}

TEST_F(ZEPAudioFileCAFContentTest, ReadsHandMadeChunksAsTheirLayoutsSay)
{
    // After the base note come low note, high note, low velocity and high velocity, one byte each.
    // 200 and 128 lie above 127, the highest MIDI value, and are read as 0, while 64 is kept.
    // 60.75 gives note 61 with a detune of -25.
    const QByteArray instrument =
        cafChunk("inst", cafFloat(60.75f) + cafBigEndian({{200, 1}, {64, 1}, {128, 1}, {90, 1}}) + cafFloat(2.5f)
                             + QByteArray(16, '\0'));
    // Only the second marker becomes a label. The first has the type of a region's start, which
    // means nothing by itself in this chunk. Frame 1600 at 8000 Hz is 0.2 s.
    const QByteArray markers = cafChunk("mark", cafBigEndian({{0, 4}, {2, 4}}) + cafMarker("rbeg", 800, 1)
                                                    + cafMarker(QByteArray(4, '\0'), 1600, 2));
    // A region of three markers, then a loop: regions are as long as their
    // markers make them.
    const QByteArray regions = cafChunk(
        "regn", cafBigEndian({{0, 4}, {3, 4}}) + cafBigEndian({{10, 4}, {0, 4}, {3, 4}}) + cafMarker("rbeg", 0, 11)
                    + cafMarker("rend", 4000, 12) + cafMarker(QByteArray(4, '\0'), 100, 13)
                    + cafBigEndian({{20, 4}, {7, 4}, {2, 4}}) + cafMarker("slbg", 800, 21) + cafMarker("slen", 2400, 22)
                    + cafBigEndian({{30, 4}, {1, 4}, {2, 4}}) + cafMarker("rlbg", 80, 31) + cafMarker("rlen", 160, 32));
    // The names are found by identifier, not by order: 2 is the marker and 10 the region, at
    // offsets 0 and 4 of the text. The two loops have no entry and stay unnamed.
    const QByteArray strings =
        cafChunk("strg", cafBigEndian({{2, 4}, {2, 4}, {0, 8}, {10, 4}, {4, 8}}) + QByteArray("two\0ten\0", 8));
    // A time signature of three parts sets no meter at all. The empty subcategory leaves the
    // instrument as "Bass", with no ">" after it.
    const QByteArray loopInformation = cafUUIDChunk(
        ZEPAudioFileCAFContent::loopInformationUUID,
        cafPairs({{"time signature", "6/8/2"}, {"category", "Bass"}, {"subcategory", ""}, {"beat count", "16"}}));
    auto content = parsedCAF(cafMono(8000, instrument + markers + regions + strings + loopInformation));
    ASSERT_TRUE(content);
    const QVariantMap &metadata = content->metadata();
    EXPECT_EQ(metadata.value("baseNote").toLongLong(), 61);
    EXPECT_EQ(metadata.value("detune").toLongLong(), -25);
    EXPECT_EQ(metadata.value("lowNote").toLongLong(), 0);
    EXPECT_EQ(metadata.value("highNote").toLongLong(), 64);
    EXPECT_EQ(metadata.value("lowVelocity").toLongLong(), 0);
    EXPECT_EQ(metadata.value("gain").toDouble(), 2.5);
    EXPECT_FALSE(metadata.contains("meterNumerator"));
    EXPECT_EQ(metadata.value("instrument").toString(), "Bass");
    EXPECT_EQ(metadata.value("beats").toLongLong(), 16);

    const QStringList found = cafLabelLines(*content);
    // The region's third marker, at frame 100, does not move its ends, and the regions after it
    // are still found. Flags of 7 read as forwardBackward and flags of 1 as none; the marker types
    // slbg and rlbg decide between sustain and release.
    EXPECT_EQ(found, QStringList({"marker 0.2-0.2 two  ", "region 0-0.5 ten  ", "loop 0.1-0.3  forwardBackward sustain",
                                  "loop 0.01-0.02  none release"}))
        << found.join('\n').toStdString();

    const auto withInstrument = [](float baseNote) {
        return cafChunk("inst", cafFloat(baseNote) + QByteArray(24, '\0'));
    };
    // The other side of the rounding: 60.25 stays at note 60 and the rest is a detune of +25.
    auto quarter = parsedCAF(cafMono(10, withInstrument(60.25f)));
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->metadata().value("baseNote").toLongLong(), 60);
    EXPECT_EQ(quarter->metadata().value("detune").toLongLong(), 25);
}

// A channel layout chunk names the speakers of a six-channel file: by a
// 5.1 layout tag or channel descriptions one per channel in the file's
// order, by a bitmap as WAVE's mask; a chunk too short for what it
// claims, another count or another layout names none.
TEST_F(ZEPAudioFileCAFContentTest, ReadsTheSpeakersItsChannelLayoutNames)
{
    using S = ZEPAudioChannelOrder::Speaker;
    // Six channels of 16 bits take 12 bytes a frame, so the file has ten frames. The layout chunk
    // follows the audio data, so it is only found if the scan goes on past that.
    const auto sixChannels = [](const QByteArray &layout) {
        return cafFile(cafDescription(8000, "lpcm", 0, 12, 6, 16)
                       + cafChunk("data", QByteArray(4, '\0') + QByteArray(12 * 10, '\x11'))
                       + cafChunk("chan", layout));
    };
    // The count is passed apart from the labels so that a case can claim more than it holds. The
    // head is 12 bytes and each description 20, so six labels make 132 bytes.
    const auto descriptions = [](std::initializer_list<quint32> labels, quint32 count) {
        QByteArray bytes = cafBigEndian({{0, 4}, {0, 4}, {count, 4}});
        for (const quint32 label : labels)
            bytes += cafBigEndian({{label, 4}, {0, 4}}) + QByteArray(12, '\0');
        return bytes;
    };
    // One layout chunk and what it must yield. A bitmap fills the mask and leaves the speakers
    // empty; tags and descriptions fill the speakers and leave the mask 0.
    struct Case
    {
        const char *why;
        // A layout tag has the layout's number in its upper 16 bits and the channel count in the
        // lower 16, so 121 << 16 | 6 fits this file and 121 << 16 | 5 does not.
        QByteArray layout;
        quint32 mask;
        // In the order the file stores its channels. A label that is not known leaves a 0 in its
        // place, so the speakers after it would keep their positions.
        std::vector<quint32> speakers;
    } cases[] = {
        {"MPEG 5.1 A",
         cafBigEndian({{121 << 16 | 6, 4}, {0, 8}}),
         0,
         {S::FrontLeft, S::FrontRight, S::FrontCenter, S::LowFrequency, S::SideLeft, S::SideRight}},
        {"MPEG 5.1 C",
         cafBigEndian({{123 << 16 | 6, 4}, {0, 8}}),
         0,
         {S::FrontLeft, S::FrontCenter, S::FrontRight, S::SideLeft, S::SideRight, S::LowFrequency}},
        {"MPEG 5.1 D",
         cafBigEndian({{124 << 16 | 6, 4}, {0, 8}}),
         0,
         {S::FrontCenter, S::FrontLeft, S::FrontRight, S::SideLeft, S::SideRight, S::LowFrequency}},
        {"a bitmap", cafBigEndian({{1 << 16, 4}, {0x3F, 4}, {0, 4}}), 0x3F, {}},
        {"descriptions",
         descriptions({3, 1, 2, 33, 34, 4}, 6),
         0,
         {S::FrontCenter, S::FrontLeft, S::FrontRight, S::BackLeft, S::BackRight, S::LowFrequency}},
        {"descriptions with an unknown label",
         descriptions({1, 2, 3, 4, 5, 99}, 6),
         0,
         {S::FrontLeft, S::FrontRight, S::FrontCenter, S::LowFrequency, S::SideLeft, 0}},
        {"fewer descriptions than claimed", descriptions({1, 2, 3, 4, 5}, 6), 0, {}},
        {"descriptions of five channels", descriptions({1, 2, 3, 4, 5}, 5), 0, {}},
        {"a huge count", descriptions({1, 2, 3, 4, 5, 6}, 0xFFFFFFFF), 0, {}},
        {"a 5.1 tag of another count", cafBigEndian({{121 << 16 | 5, 4}, {0, 8}}), 0, {}},
        {"a chunk shorter than its header", cafBigEndian({{121 << 16 | 6, 4}, {0, 4}}), 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto content = parsedCAF(sixChannels(c.layout));
        // A layout chunk that names no speakers must not cost the file its audio, so the bad cases
        // have to parse as well.
        ASSERT_TRUE(content);
        EXPECT_EQ(content->numberOfChannels(), 6u);
        EXPECT_EQ(content->channelMask(), c.mask);
        EXPECT_EQ(content->channelSpeakers(), c.speakers);
    }
}

TEST_F(ZEPAudioFileCAFContentTest, ScansChunksWithoutTrustingTheirSizes)
{
    const QByteArray description = cafDescription(8000, "lpcm", 0, 2, 1, 16);
    // 4 bytes of edit count and 200 of audio, which is 100 frames of mono 16-bit. Cases that
    // survive their odd chunk must find exactly these.
    const QByteArray samples = QByteArray(4, '\0') + QByteArray(200, '\x22');
    struct ScanCase
    {
        const char *why;
        QByteArray bytes;
        // The optional keeps "parses with this many frames" apart from "is refused"; a count of 0
        // could mean either.
        std::optional<quint64> frames; // none: the file does not parse
    };
    // The wrapping size is 2^64 - 16. JUNK's data starts at 8 + 44 + 12 = 64, and adding the size
    // in 64 bits lands on 48, inside the desc chunk, so a scan that just added would go backwards.
    // The scan has to stop there instead, and with no data chunk found the file is refused.
    const std::vector<ScanCase> cases{
        {"a free chunk between desc and data",
         cafFile(description + cafChunk("free", QByteArray(7, '\0')) + cafChunk("data", samples)), 100},
        {"a data size of all ones runs to the end", cafFile(description + "data" + QByteArray(8, '\xff') + samples),
         100},
        {"a data size past the end is cut at the end",
         cafFile(description + "data" + cafBigEndian({{0x7000000000000000, 8}}) + samples), 100},
        {"a size that would wrap the scan",
         cafFile(description + "JUNK" + cafBigEndian({{0xFFFFFFFFFFFFFFF0, 8}}) + cafChunk("data", samples)),
         std::nullopt},
        {"a control byte in a type ends the scan before data",
         cafFile(description + cafChunk("ab\x01z", {}) + cafChunk("data", samples)), std::nullopt},
        {"a uuid chunk too short for its UUID ends the scan",
         cafFile(description + "uuid" + cafBigEndian({{4, 8}}) + "abcd" + cafChunk("data", samples)), std::nullopt},
        {"no desc chunk", cafFile(cafChunk("data", samples)), std::nullopt},
        {"a packet of two frames",
         cafFile(cafChunk("desc", cafDouble(8000) + "lpcm" + cafBigEndian({{0, 4}, {4, 4}, {2, 4}, {1, 4}, {16, 4}}))
                 + cafChunk("data", samples)),
         std::nullopt},
        {"no channels", cafFile(cafDescription(8000, "lpcm", 0, 2, 0, 16) + cafChunk("data", samples)), std::nullopt},
        {"more bits than the container", cafFile(cafDescription(8000, "lpcm", 0, 2, 1, 24) + cafChunk("data", samples)),
         std::nullopt},
        {"a rate of NaN", cafFile(cafDescription(std::nan(""), "lpcm", 0, 2, 1, 16) + cafChunk("data", samples)),
         std::nullopt},
        {"marker, region and slice counts far beyond their chunks",
         cafMono(100, cafChunk("mark", cafBigEndian({{0, 4}, {0xFFFFFFFF, 4}}) + cafMarker(QByteArray(4, '\0'), 8, 1))
                          + cafChunk("regn", cafBigEndian({{0, 4}, {0xFFFFFFFF, 4}, {1, 4}, {0, 4}, {0xFFFFFFFF, 4}}))
                          + cafUUIDChunk(ZEPAudioFileCAFContent::slicesUUID,
                                         cafBigEndian({{0, 2}, {0, 2}, {1, 2}, {50, 4}, {16, 2}, {0xFFFFFFFF, 8}}))),
         100},
    };
    for (const ScanCase &fixture : cases) {
        SCOPED_TRACE(fixture.why);
        ZEPErrorRef error;
        auto content = parsedCAF(fixture.bytes, &error);
        ASSERT_EQ(bool(content), fixture.frames.has_value()) << (error ? error->description().toStdString() : "");
        if (content) {
            EXPECT_EQ(content->frames(), *fixture.frames);
            // The last case claims 0xFFFFFFFF markers but holds one, and its regions and slices
            // hold none, so one label is the most that can come out.
            EXPECT_LE(content->labels().size(), 1);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), QStringLiteral("ZEPAudioFileCAFContentErrorDomain"));
        }
    }
}

TEST_F(ZEPAudioFileCAFContentTest, SniffsByExtensionAndMagicCode)
{
    write(QStringLiteral("upper.CAF"), cafMono(10));
    // Here the right magic sits at byte 4 behind "RIFF", so it must be looked for at the start of
    // the file only. The extension counts too, in either case of letters: the same CAF bytes are
    // refused under .wav.
    write(QStringLiteral("riff.caf"), "RIFF" + cafMono(10));
    write(QStringLiteral("other.wav"), cafMono(10));
    EXPECT_TRUE(ZEPAudioFileCAFContent::supportsURL(url(QStringLiteral("upper.CAF"))));
    EXPECT_FALSE(ZEPAudioFileCAFContent::supportsURL(url(QStringLiteral("riff.caf"))));
    EXPECT_FALSE(ZEPAudioFileCAFContent::supportsURL(url(QStringLiteral("other.wav"))));
    EXPECT_EQ(ZEPAudioFileContent::fileContentClassAtURL(url(QStringLiteral("upper.CAF"))),
              QStringLiteral("ZEPAudioFileCAFContent"));
}

TEST_F(ZEPAudioFileCAFContentTest, RefusesToWriteWhatItCannotStore)
{
    // MP3 and IMA4 are encodings this class does not write. Rate and channels are valid here, so
    // the encoding is the only thing left to refuse.
    for (const quint32 encoding : {kAudioFormatMPEGLayer3, kAudioFormatAppleIMA4}) {
        ZEPAudioFileCAFContent content;
        content.setEncoding(encoding);
        content.setNumberOfChannels(2);
        content.setSampleRate(44100);
        content.setWritingDirectory(QUrl::fromLocalFile(path(QString())));
        ZEPErrorRef error;
        EXPECT_FALSE(content.beginWrite(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPAudioFileCAFContentError::UnsupportedFormatError);
    }
    ZEPAudioFileCAFContent content;
    // No channels is an error of layout, with a code of its own, although the rate and depth are
    // fine.
    content.setNumberOfChannels(0);
    content.setSampleRate(44100);
    content.setBitDepth(16);
    ZEPErrorRef error;
    EXPECT_FALSE(content.beginWrite(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileCAFContentError::UnsupportedLayoutError);
}

TEST_F(ZEPAudioFileCAFContentTest, SurvivesMalformedFiles)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileCAFContentFuzz.py"), {path(QString())});
    QList<QByteArray> seeds;
    // The order matters below: the last seed is parsed for its six labels and the one at index 3
    // for its speakers. A name added to the list has to keep those two places.
    for (const char *name : {"pcm16", "float-le", "ulaw-open-size", "five-one", "labelled"})
        seeds.append(read(QString::fromLatin1(name)));
    ASSERT_FALSE(seeds.first().isEmpty());
    auto labelled = parsedCAF(seeds.last());
    ASSERT_TRUE(labelled);
    EXPECT_EQ(labelled->labels().size(), 6);
    auto fiveOne = parsedCAF(seeds[3]);
    ASSERT_TRUE(fiveOne);
    EXPECT_EQ(fiveOne->channelSpeakers().size(), 6u) << "the layout's seed names its speakers";
    FuzzInputs::run(seeds, 4000, 20261215, ZEPAudioFileCAFContentFuzzOneInput);
}

} // namespace

namespace {

// Fixture for Apple Lossless and AAC, with a second reader of the description chunk that shares no
// code with the class under test.
class ZEPAudioFileCAFCompressedTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // The bits per channel of the file's description chunk, as Python reads them.
    quint64 descriptionBitsPerChannel(const QString &name) const
    {
        // The 12 bytes skipped are the chunk's type and size, and the bits field stands 28 bytes
        // into the data. %1 is filled with itself, so it is still there for pythonInFolder to
        // replace with the folder.
        return pythonInFolder(QStringLiteral("import os, struct\n"
                                             "b = open(os.path.join('%1', '%2'), 'rb').read()\n"
                                             "at = b.index(b'desc') + 12\n"
                                             "print(struct.unpack('>I', b[at + 28:at + 32])[0])\n")
                                  .arg(QStringLiteral("%1"), name))
            .trimmed()
            .toULongLong();
    }
};

TEST_F(ZEPAudioFileCAFCompressedTest, DecodesAppleLosslessAsFfmpegDoesForThePacketTablesFrames)
{
    // The frame counts differ by tool for the same 10000-frame source, so they belong to the
    // fixture and not to the test.
    struct LosslessFixture
    {
        const char *name;
        QStringList tool;
        quint64 frames; // what the file's packet table says
    };
    writePattern(QStringLiteral("source.wav"), 2, 10000);
    const QString source = path(QStringLiteral("source.wav"));
    const QString target = path(QStringLiteral("lossless.caf"));
    const std::vector<LosslessFixture> fixtures{
        // ffmpeg counts the last packet's padding as valid frames.
        {"ffmpeg", {"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", source, "-c:a", "alac", target}, 12288},
        {"libsndfile 16-bit", {"/usr/bin/sndfile-convert", "-alac16", source, target}, 10000},
        {"libsndfile 24-bit", {"/usr/bin/sndfile-convert", "-alac24", source, target}, 10000},
    };
    for (const LosslessFixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        TestTool::run(fixture.tool.first(), fixture.tool.mid(1));
        auto content = parsed(url(QStringLiteral("lossless.caf")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->encoding(), ZEPFourCharCode("alac"));
        EXPECT_EQ(content->frames(), fixture.frames);
        // The description's bits per channel, 0 for a compressed format
        // (not the source depth Apple Lossless names in its flags).
        EXPECT_EQ(content->bitDepth(), descriptionBitsPerChannel(QStringLiteral("lossless.caf")));
        EXPECT_EQ(content->bitDepth(), 0u);
        EXPECT_GT(content->bitrate(), 0u);
        // The frames past what the packets decode to stay silent.
        std::vector<float> expected = ffmpegSamples(QStringLiteral("lossless.caf"));
        ASSERT_EQ(expected.size(), 20000u);
        // An Apple Lossless packet holds 4096 frames, so 10000 frames need three, and ffmpeg's
        // table says 3 * 4096 = 12288. Growing the vector appends zeros, which makes silence the
        // expected value of the last 2288 frames.
        expected.resize(2 * fixture.frames);
        EXPECT_EQ(contentSamples(*content, 1000), expected);
        // Reads that jump back and forth give the same samples.
        auto block = ZEPAudioBufferList::create(2, 700);
        // 4096 and then 4095 step back over the edge between the first two packets. 9999 leaves a
        // single frame to read in the 10000-frame files.
        for (const quint64 frame : {quint64(9000), quint64(5), quint64(4096), quint64(4095), quint64(9999)}) {
            // The length is set again before each read because a read near the end shortens the
            // block, and the next one would ask for too little.
            ASSERT_TRUE(block->setFrames(700));
            ASSERT_TRUE(content->getAudio(*block, frame));
            for (quint64 f = 0; f < block->frames(); ++f)
                ASSERT_EQ(block->valueAtFrame(f, 1), expected[2 * (frame + f) + 1]) << frame << "+" << f;
        }
    }
    // The fuzz entry goes through the compressed road too.
    FuzzInputs::run({read(QStringLiteral("lossless.caf"))}, 600, 20261216, ZEPAudioFileCAFContentFuzzOneInput);
}

// Packet tables no real file holds (sparse files): 80,000,000 packets in
// 80 MiB, more than the audio data has bytes or than the table holds
// entries for; and 64 Mi packets of a byte in 128 MiB and 4 KiB, which the
// file does hold, but whose index would take FFmpeg's demuxer 1.5 GiB (a
// real Apple Lossless file of 128 MiB lists fewer than 100,000). Both the
// reader and the file info refuse them from the header alone, before the
// demuxer sizes an index from them; the guard ends the program should
// either take more than a few MiB.
TEST_F(ZEPAudioFileCAFCompressedTest, RefusesAPacketTableTheFileCannotHoldOrNoRealFileNeeds)
{
    using Layout = HostileChunkFiles::PacketTableLayout;
    // One lying table: where the writer puts it, how many packets it claims, and the file size
    // that claim is to be judged against.
    struct TableCase
    {
        const char *what;
        Layout layout;
        quint64 packets;
        qint64 fileSize;
    };
    // 80 MiB is 83,886,080 bytes, so 80,000,000 packets fit the size of the whole file and can
    // only be refused by looking at what the table and the audio each have left. The last case is
    // 67,108,864 packets.
    const TableCase cases[] = {
        {"more packets than bytes of audio", Layout::tableFillsTheFile, 80000000, qint64(80) << 20},
        {"more packets than entries in the table", Layout::tablePastItsChunk, 80000000, qint64(80) << 20},
        {"a byte a packet", Layout::tableAndDataShareTheFile, quint64(64) << 20, (qint64(128) << 20) + 4096},
    };
    // Loading FFmpeg's libraries, which the file info's probe of the
    // others does, takes some MiB of its own.
    const HostileFiles::Guard guard({}, std::chrono::seconds(20), qint64(64) << 20);
    for (const TableCase &table : cases) {
        SCOPED_TRACE(table.what);
        const QString name = QStringLiteral("packets.caf");
        ASSERT_TRUE(HostileChunkFiles::writePacketTableCAF(path(name), table.packets, table.fileSize, table.layout));
        // Confirms that the file has the size the case is about, since a smaller one would be
        // refused for another reason.
        ASSERT_EQ(QFileInfo(path(name)).size(), table.fileSize);
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPAudioFileReader::readerWithURL(url(name), &error));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isKindOf<ZEPAudioFileCAFContentError>()) << error->description().toStdString();
        EXPECT_EQ(error->code(), ZEPAudioFileCAFContentError::PacketTableError);
        // The file info refuses the same file with its own general error instead of passing on the
        // reader's, so the two codes differ.
        EXPECT_FALSE(ZEPAudioFileInfo::infoWithURL(url(name), &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPAudioFileInfoError::UndescribableFileError);
    }
}

TEST_F(ZEPAudioFileCAFCompressedTest, WritesAppleLosslessTheToolsDecodeToWhatWasWritten)
{
    // Lossless is checked at both depths because each rounds the sine to a step of its own.
    for (const quint64 depth : {quint64(16), quint64(24)}) {
        SCOPED_TRACE(depth);
        const QString name = QStringLiteral("ours-alac-%1.caf").arg(depth);
        writeContent<ZEPAudioFileCAFContent>(name, [&](ZEPAudioFileCAFContent &content) {
            content.setEncoding(ZEPFourCharCode("alac"));
            content.setBitDepth(depth);
            // A label goes along to show that labels are also written beside compressed audio.
            content.labels().append(ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker));
        });
        // sox opens no Apple Lossless CAF, not even libsndfile's own.
        expectToolsReadAsWeDo(name, 3000, false);
        auto content = parsed(url(name));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->bitDepth(), descriptionBitsPerChannel(name));
        EXPECT_EQ(content->bitDepth(), 0u);
        EXPECT_EQ(content->labels().size(), 1);
        // Lossless: the written sine at the stored depth, sample for sample.
        const std::vector<float> samples = contentSamples(*content);
        ASSERT_EQ(samples.size(), 6000u);
        // Full scale is 32768 at 16 bits and 8388608 at 24. Frame 1 on the left is 0.9 *
        // sin(0.01), about 0.0089999; times 32768 that is 294.9, which is stored as 295 and read
        // as about 0.0090027.
        const double scale = std::ldexp(1.0, int(depth) - 1);
        for (quint64 frame = 0; frame < 3000; ++frame)
            for (quint64 channel = 0; channel < 2; ++channel) {
                // Narrowed to float before it is rounded to the depth, since the audio is handed
                // over as floats. Rounding the double directly could pick the neighbouring step.
                const float written = float(0.9 * std::sin(double(frame) * (0.01 + 0.003 * double(channel))));
                ASSERT_EQ(samples[2 * frame + channel], float(std::round(double(written) * scale) / scale)) << frame;
            }
    }
}

// From the first frame on, an AAC take reads as ffmpeg decodes it once the
// packet table's priming frames are passed over (ffmpeg's own reader of
// CAF keeps them), sequentially and from any frame.
TEST_F(ZEPAudioFileCAFCompressedTest, ReadsAACFromItsFirstFrameAsFfmpegDecodesItPastThePriming)
{
    writeContent<ZEPAudioFileCAFContent>(
        QStringLiteral("take.caf"),
        [](ZEPAudioFileCAFContent &content) {
            content.setEncoding(kAudioFormatMPEG4AAC);
            content.setBitrate(128000);
        },
        20000);
    // Reads the priming count from the packet table itself: past the chunk's 12-byte header come 8
    // bytes of packet count and 8 of valid frames, then this field at 16.
    const quint64 priming = pythonInFolder(QStringLiteral("import os, struct\n"
                                                          "b = open(os.path.join('%1', 'take.caf'), 'rb').read()\n"
                                                          "at = b.index(b'pakt') + 12\n"
                                                          "print(struct.unpack('>i', b[at + 16:at + 20])[0])\n"))
                                .trimmed()
                                .toULongLong();
    EXPECT_GT(priming, 0u);
    const std::vector<float> decoded = ffmpegSamples(QStringLiteral("take.caf"));
    ASSERT_GE(decoded.size(), 2 * (priming + 20000));
    // Offsets count interleaved samples, two a frame. With a priming of 1024 frames the range
    // would run from 2048 to 42048. The size check above keeps both ends inside the vector.
    const std::vector<float> expected(decoded.begin() + std::ptrdiff_t(2 * priming),
                                      decoded.begin() + std::ptrdiff_t(2 * (priming + 20000)));
    auto content = parsed(url(QStringLiteral("take.caf")));
    ASSERT_TRUE(content);
    ASSERT_EQ(content->frames(), 20000u);
    const std::vector<float> ours = contentSamples(*content, 700);
    ASSERT_EQ(ours.size(), expected.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_NEAR(ours[i], expected[i], 1e-6f) << "frame " << i / 2;
    // Back to the frames of the first packet after a jump away: decoded
    // again from the start, they read as the first pass did. (Further in, a decode
    // that starts afresh a packet ahead differs by the decoder's noise
    // substitution, whose random state runs on from frame to frame.)
    auto block = ZEPAudioBufferList::create(2, 600);
    for (const quint64 frame :
         {quint64(9000), quint64(0), quint64(300), quint64(1024), quint64(1), quint64(9000), quint64(400)}) {
        ASSERT_TRUE(block->setFrames(600));
        ASSERT_TRUE(content->getAudio(*block, frame));
        // The reads that start below 1024 end by 400 + 600 = 1000, so they stay within the first
        // 1024 frames and must match closely. The reads at 1024 and 9000 get the wider tolerance.
        const float tolerance = frame < 1024 ? 1e-6f : 2e-2f;
        for (quint64 f = 0; f < block->frames(); ++f)
            ASSERT_NEAR(block->valueAtFrame(f, 0), expected[2 * (frame + f)], tolerance) << frame << "+" << f;
    }
}

TEST_F(ZEPAudioFileCAFCompressedTest, WritesAACThatDecodesInPlaceWithItsPrimingSkipped)
{
    // A rate asked for and the rate the content must report once it is written.
    struct AACCase
    {
        const char *why;
        quint64 bitrate;
        bool variable;
        quint64 storedBitrate;
    };
    // A rate that is too high is lowered to 512000 and not refused. A variable rate has no single
    // figure and is reported as 0.
    const std::vector<AACCase> cases{
        {"at a bit rate", 128000, false, 128000},
        {"above the highest rate", 5000000, false, 512000},
        {"at a variable rate", 0, true, 0},
    };
    int number = 0;
    for (const AACCase &fixture : cases) {
        SCOPED_TRACE(fixture.why);
        const QString name = QStringLiteral("ours-%1.caf").arg(number++);
        const auto written = writeContent<ZEPAudioFileCAFContent>(
            name,
            [&](ZEPAudioFileCAFContent &content) {
                content.setEncoding(kAudioFormatMPEG4AAC);
                content.setBitrate(fixture.bitrate);
                content.setUseVariableBitrate(fixture.variable);
                content.setQuality(0.5f);
            },
            48000);
        EXPECT_EQ(written->bitrate(), fixture.storedBitrate);
        EXPECT_EQ(ffprobeErrors(name), QByteArray());
        // At least, not exactly: ffmpeg's CAF reader keeps the priming frames and so gives more
        // than the 96000 samples written.
        EXPECT_GE(ffmpegSamples(name).size(), 2u * 48000u);
        auto content = parsed(url(name));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->encoding(), kAudioFormatMPEG4AAC);
        EXPECT_EQ(content->frames(), 48000u);
        // The decode lines up with what was written: the priming frames
        // counted wrong would put the sines out of phase (below 0 dB),
        // while the coding itself stays above 20 dB at these rates.
        const std::vector<float> samples = contentSamples(*content);
        ASSERT_EQ(samples.size(), 96000u);
        double signal = 0.0;
        double noise = 0.0;
        // The first 2048 frames and the last 2000 are left out, so that the codec's start and end
        // do not weigh on the measure.
        for (quint64 frame = 2048; frame < 46000; ++frame)
            for (quint64 channel = 0; channel < 2; ++channel) {
                const double expected = 0.9 * std::sin(double(frame) * (0.01 + 0.003 * double(channel)));
                signal += expected * expected;
                noise += std::pow(double(samples[2 * frame + channel]) - expected, 2.0);
            }
        // More than 20 dB means that the squared error adds up to less than a hundredth of the
        // squared signal.
        EXPECT_GT(10.0 * std::log10(signal / noise), 20.0);
    }
}

} // namespace
