/*
 * Checks a Sound Designer II reader whose file has two parts: raw samples, and a resource fork
 * that tells how to read them. One test takes a real file from sndfile-convert and compares its
 * samples with ffmpeg's. Another builds resources by hand and passes them with filler samples
 * through parseWith, so broken records can be tried without a file on disk. The last test joins a
 * real fork and its data in one buffer for the fuzz entry declared near the end.
 */
#include "files/formats/ZEPAudioFileSDIIContent.h"
#include "foundation/data/ZEPFourCharCode.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Writes each value in as many bytes as its pair asks for, highest byte first: {4410, 4} becomes
// 00 00 11 3A. Bits above the given size are dropped, and a size may be at most 8, since a larger
// one would shift by the full width of quint64.
QByteArray sdiiBigEndian(std::initializer_list<std::pair<quint64, int>> fields)
{
    QByteArray bytes;
    for (const auto &[value, size] : fields)
        for (int byte = size - 1; byte >= 0; --byte)
            bytes += char((value >> (8 * byte)) & 0xFF);
    return bytes;
}

ZEPFileResource sdiiString(quint64 identifier, const QByteArray &text)
{
    // A length byte goes before the text, so "44100.000000" is stored as 0x0C and its 12
    // characters. The text has to be short enough for its length to fit that byte.
    return {ZEPFourCharCode("STR "), identifier, std::nullopt, char(text.size()) + text};
}

// The array reference takes exactly four characters and the terminator, so a type code of another
// length does not compile.
ZEPFileResource sdiiResource(const char (&type)[5], const QByteArray &data)
{
    return {ZEPFourCharCode(type), 1000, std::nullopt, data};
}

class ZEPAudioFileSDIIContentTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    std::shared_ptr<ZEPAudioFileSDIIContent> parseWith(const QList<ZEPFileResource> &resources, quint64 dataBytes,
                                                       ZEPErrorRef *error = nullptr) const
    {
        auto content = std::make_shared<ZEPAudioFileSDIIContent>();
        if (!content->parseWithResources(ZEPFileReader::readerWithData(QByteArray(qsizetype(dataBytes), '\x20')),
                                         resources, error))
            return nullptr;
        return content;
    }
};

TEST_F(ZEPAudioFileSDIIContentTest, ReadsWhatLibsndfileWritesWithItsSidecarFork)
{
    writePattern(QStringLiteral("source.wav"), 2, 5000);
    TestTool::run(QStringLiteral("/usr/bin/sndfile-convert"),
                  {path(QStringLiteral("source.wav")), path(QStringLiteral("sound.sd2"))});
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("._sound.sd2"))));
    auto content = parsed(url(QStringLiteral("sound.sd2")));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->className(), QStringLiteral("ZEPAudioFileSDIIContent"));
    EXPECT_EQ(content->frames(), 5000u);
    EXPECT_EQ(content->bitDepth(), 16u);
    EXPECT_EQ(content->sampleRate(), 44100.0);
    // 44100 frames x 2 channels x 16 bits = 1411200 bits per second.
    EXPECT_EQ(content->bitrate(), 1411200u);
    // The data part has no header of its own, so ffmpeg must be told sample format, rate and
    // channel count.
    const std::vector<float> expected = floats(TestTool::run(
        QStringLiteral("/usr/bin/ffmpeg"), {"-v", "error", "-f", "s16be", "-ar", "44100", "-ac", "2", "-i",
                                            path(QStringLiteral("sound.sd2")), "-f", "f32le", "-"}));
    EXPECT_EQ(contentSamples(*content, 777), expected);
    // Ties the raw decode back to the source: a wrong byte order or channel count in the ffmpeg
    // call would show here.
    EXPECT_EQ(expected, ffmpegSamples(QStringLiteral("source.wav")));
    // Without its sidecar the file is no Sound Designer II file.
    QFile::remove(path(QStringLiteral("._sound.sd2")));
    EXPECT_FALSE(ZEPAudioFileSDIIContent::supportsURL(url(QStringLiteral("sound.sd2"))));
}

// Resources as the format describes them, and resources that lie: each
// parses (or fails) without reading outside its data.
TEST_F(ZEPAudioFileSDIIContentTest, ReadsItsResourcesAndChecksEveryRecordBeforeUse)
{
    // The three strings give bytes per sample, rate and channel count, here 16-bit mono at 44100
    // Hz.
    const QList<ZEPFileResource> layout{sdiiString(1000, "2"), sdiiString(1001, "44100.000000"), sdiiString(1002, "1")};
    // The position sits at byte 4 and the name length at byte 16, with the text after it. That is
    // why the oversized name below keeps marker.left(16) and puts its own length behind it.
    const QByteArray marker = sdiiBigEndian({{0, 4}, {22050, 4}, {0, 8}, {4, 4}}) + "Half";
    // One record is 56 bytes: 12 of numbers, 12 zeros, then a 32-byte name field with a length
    // byte in front. The cut case keeps 40 of them, so the name is still whole but the record is
    // not.
    const QByteArray region =
        sdiiBigEndian({{0, 4}, {4410, 4}, {8820, 4}}) + QByteArray(12, '\0') + "\x05Verse" + QByteArray(26, '\0');
    // An 8-byte head ending in the count, then records of 14 bytes each. loops.mid(8, 14) below is
    // therefore exactly the first record.
    const QByteArray loops = QByteArray(6, '\0') + sdiiBigEndian({{2, 2}})
                             + sdiiBigEndian({{0, 4}, {441, 4}, {0, 2}, {117, 2}, {0, 2}})
                             + sdiiBigEndian({{441, 4}, {882, 4}, {0, 2}, {119, 2}, {0, 2}});
    struct Case
    {
        const char *name;
        QList<ZEPFileResource> resources;
        bool parses;
        qsizetype labels = 0;
    };
    // Sample size, rate and channel count must each be there and usable, or the parse fails. A bad
    // label record costs only labels: a count of 32767 with one record behind it still yields one
    // label, and a name longer than the data yields none.
    const std::vector<Case> cases{
        {"no rate", {sdiiString(1000, "2"), sdiiString(1002, "1")}, false},
        {"no channels", {sdiiString(1000, "2"), sdiiString(1001, "8000")}, false},
        {"a sample size of 5 bytes", {sdiiString(1000, "5"), sdiiString(1001, "8000"), sdiiString(1002, "1")}, false},
        {"4 billion channels",
         {sdiiString(1000, "2"), sdiiString(1001, "8000"), sdiiString(1002, "4000000000")},
         false},
        {"a rate that is no number", {sdiiString(1000, "2"), sdiiString(1001, "fast"), sdiiString(1002, "1")}, false},
        {"one marker", layout + QList{sdiiResource("sdML", QByteArray(6, '\0') + sdiiBigEndian({{1, 2}}) + marker)},
         true, 1},
        {"a marker count of 32767",
         layout + QList{sdiiResource("sdML", QByteArray(6, '\0') + sdiiBigEndian({{0x7FFF, 2}}) + marker)}, true, 1},
        {"a marker name of 4 GB",
         layout
             + QList{sdiiResource("sdML", QByteArray(6, '\0') + sdiiBigEndian({{1, 2}}) + marker.left(16)
                                              + sdiiBigEndian({{0xFFFFFFFF, 4}}) + "Half")},
         true, 0},
        {"a regions resource of 18 bytes", layout + QList{sdiiResource("ddRL", QByteArray(18, '\0'))}, true, 0},
        {"one region", layout + QList{sdiiResource("ddRL", QByteArray(18, '\0') + region)}, true, 1},
        {"a region cut short", layout + QList{sdiiResource("ddRL", QByteArray(18, '\0') + region.left(40))}, true, 0},
        {"two loops", layout + QList{sdiiResource("sdLL", loops)}, true, 2},
        {"a loop count of 32767",
         layout + QList{sdiiResource("sdLL", QByteArray(6, '\0') + sdiiBigEndian({{0x7FFF, 2}}) + loops.mid(8, 14))},
         true, 1},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ZEPErrorRef error;
        const auto content = parseWith(test.resources, 88200, &error);
        // Fatal on purpose, as the lines after it read either the error or the content.
        ASSERT_EQ(content != nullptr, test.parses);
        if (!content) {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->isKindOf<ZEPAudioFileSDIIContentError>());
            EXPECT_EQ(error->code(), ZEPAudioFileSDIIContentError::UnsupportedLayoutError);
            continue;
        }
        EXPECT_EQ(content->frames(), 44100u);
        EXPECT_EQ(content->labels().size(), test.labels);
    }

    // All three label resources together, to pin the order of the labels: the marker, the region,
    // then the two loops.
    const auto content =
        parseWith(layout
                      + QList{sdiiResource("sdML", QByteArray(6, '\0') + sdiiBigEndian({{1, 2}}) + marker),
                              sdiiResource("ddRL", QByteArray(18, '\0') + region), sdiiResource("sdLL", loops)},
                  88200);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->labels().size(), 4);
    EXPECT_DOUBLE_EQ(content->labels()[0]->location(), 0.5);
    EXPECT_EQ(content->labels()[0]->valueForKey(ZEPAudioLabel::MetadataKey::name).toString(), QStringLiteral("Half"));
    EXPECT_EQ(content->labels()[1]->type(), ZEPAudioLabel::Type::region);
    // From 4410 to 8820 is 4410 frames, which at 44100 Hz lasts 0.1 seconds.
    EXPECT_DOUBLE_EQ(content->labels()[1]->length(), 0.1);
    EXPECT_EQ(content->labels()[1]->valueForKey(ZEPAudioLabel::MetadataKey::name).toString(), QStringLiteral("Verse"));
    EXPECT_EQ(content->labels()[2]->valueForKey(ZEPAudioLabel::MetadataKey::loopType).toString(),
              QStringLiteral("forward"));
    // The second loop carries 119 where the first has 117. It is kept as a label but gets no loop
    // type.
    EXPECT_FALSE(content->labels()[3]->valueForKey(ZEPAudioLabel::MetadataKey::loopType).isValid());
}

} // namespace

// Declared between two unnamed namespaces because inside one it would have internal linkage and
// could not refer to a definition in another source file.
int ZEPAudioFileSDIIContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileSDIIContentTest, FuzzInputsParseWithinTheirBytes)
{
    writePattern(QStringLiteral("source.wav"), 1, 40, 8000);
    TestTool::run(QStringLiteral("/usr/bin/sndfile-convert"),
                  {path(QStringLiteral("source.wav")), path(QStringLiteral("seed.sd2"))});
    const QByteArray fork = read(QStringLiteral("._seed.sd2"));
    const QByteArray data = read(QStringLiteral("seed.sd2"));
    // With an empty fork the seed would hold no resources to mutate.
    ASSERT_FALSE(fork.isEmpty());
    // The entry's input: the fork's length (4 bytes, big-endian), the fork, the data part.
    FuzzInputs::run({sdiiBigEndian({{quint64(fork.size()), 4}}) + fork + data}, 3000, 20261224,
                    ZEPAudioFileSDIIContentFuzzOneInput);
}

} // namespace
