/*
 * Checks reading and writing of a format with a fixed 1336-byte big-endian header followed by mono
 * samples. SFILHeader builds such headers field by field, so the reading test can spoil one field
 * at a time and look at the frames, labels or error code that result. The writing test goes the
 * other way: it inspects the written bytes at the same offsets, reads them back, and lets ffmpeg
 * decode the samples behind the header. The fuzz test starts from a valid header with markers and
 * a loop.
 */
#include "files/formats/ZEPAudioFileSFILContent.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A header laid out by hand: rate, sample size, data size, the marker
// entries (used flag, byte position, name) and the two loops.
struct SFILHeader
{
    qint32 rate = 8000;
    qint16 bits = 8;
    qint32 dataSize = 8000;
    // A flag of 0 means the entry is in use and 1 means it is free. Entries beyond the tenth are
    // not written.
    QList<std::tuple<quint8, qint32, QByteArray>> markers;
    // Start and end of the first loop, then of the second, as byte positions. A pair of -1 stands
    // for no loop.
    qint32 loops[4] = {-1, -1, -1, -1};
    quint8 loopTypes[2] = {1, 1};

    QByteArray bytes() const
    {
        QByteArray header(1336, '\0');
        const auto put32 = [&](int position, qint32 value) { qToBigEndian(value, header.data() + position); };
        // The explicit qint16 keeps this to two bytes; the plain literal would be written as a
        // four-byte int.
        qToBigEndian<qint16>(1336, header.data());
        qToBigEndian<qint16>(32, header.data() + 2);
        put32(184, dataSize);
        for (int index = 0; index < 10; ++index) {
            // Ten entries of 40 bytes fill 348 to 747, just short of the first loop at 752. The
            // second entry starts at 388.
            const int entry = 348 + 40 * index;
            if (index >= markers.size()) {
                // The buffer starts as zeros, and a zero flag would make the empty entry count as
                // a used marker at position 0.
                header[entry] = 1;
                continue;
            }
            const auto &[used, position, name] = markers[index];
            header[entry] = char(used);
            put32(entry + 2, position);
            header[entry + 6] = char(name.size());
            // Replaces as many bytes as it inserts, so the header keeps its size. A 40-character
            // name runs 7 bytes into the next entry, over its flag, position and name length. The
            // next pass sets at least that entry's flag again, so entries must be written in
            // rising order.
            header.replace(entry + 7, name.size(), name);
        }
        put32(752, loops[0]);
        put32(756, loops[1]);
        put32(1020, rate);
        qToBigEndian<qint16>(bits, header.data() + 1028);
        put32(1324, loops[2]);
        put32(1328, loops[3]);
        header[1332] = char(loopTypes[0]);
        header[1333] = char(loopTypes[1]);
        return header;
    }
};

class ZEPAudioFileSFILContentTest : public ::testing::Test, public AudioFileFixtures
{};

TEST_F(ZEPAudioFileSFILContentTest, ReadsItsHeaderAndChecksEveryFieldBeforeUse)
{
    // Positions are in bytes, and at 8 bits and 8000 Hz each byte is one frame: 8000 is 1.0
    // second, and the loop from 0 to 800 ends at 0.1.
    SFILHeader labelled;
    labelled.markers = {{0, 8000, "One second"}, {1, 4000, "Unused"}, {0, 0, QByteArray(40, 'x')}};
    labelled.loops[2] = 0;
    labelled.loops[3] = 800;
    labelled.loopTypes[1] = 2;
    // Twice the bytes at twice the sample size, so the frame count stays 8000.
    SFILHeader wide = labelled;
    wide.bits = 16;
    wide.dataSize = 16000;
    // Takes the header by value, so a change for one case does not leak into labelled or the cases
    // after it.
    const auto with = [](SFILHeader header, const std::function<void(SFILHeader &)> &change) {
        change(header);
        return header.bytes();
    };
    struct Case
    {
        const char *name;
        QByteArray file;
        qint64 code = 0; // 0: parses
        quint64 frames = 0;
    };
    const QByteArray samples(8000, '\x40');
    // A data size beyond the file is cut to the 8000 bytes there, and a negative one gives a valid
    // sound of 0 frames. Unusable sample sizes and rates fail with code 1, while a header of 1000
    // bytes fails with the reader's end-of-file error.
    const std::vector<Case> cases{
        {"8-bit, 8000 bytes", labelled.bytes() + samples, 0, 8000},
        {"16-bit, 16000 bytes", wide.bytes() + samples + samples, 0, 8000},
        {"a data size past the end", with(labelled, [](SFILHeader &h) { h.dataSize = INT32_MAX; }) + samples, 0, 8000},
        {"a negative data size", with(labelled, [](SFILHeader &h) { h.dataSize = -5; }) + samples, 0, 0},
        {"4-bit samples", with(labelled, [](SFILHeader &h) { h.bits = 4; }) + samples, 1},
        {"12-bit samples", with(labelled, [](SFILHeader &h) { h.bits = 12; }) + samples, 1},
        {"no rate", with(labelled, [](SFILHeader &h) { h.rate = 0; }) + samples, 1},
        {"a negative rate", with(labelled, [](SFILHeader &h) { h.rate = -8000; }) + samples, 1},
        {"a header cut short", labelled.bytes().left(1000), ZEPFileReader::EndOfFileError},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ZEPErrorRef error;
        const auto content = parsedBytes<ZEPAudioFileSFILContent>(test.file, &error);
        ASSERT_EQ(content != nullptr, test.code == 0);
        if (!content) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), test.code);
            continue;
        }
        EXPECT_EQ(content->frames(), test.frames);
        EXPECT_EQ(contentSamples(*content).size(), test.frames);
    }

    const auto content = parsedBytes<ZEPAudioFileSFILContent>(labelled.bytes() + samples);
    ASSERT_TRUE(content);
    // 8000 frames x 8 bits x 1 channel = 64000 bits per second.
    EXPECT_EQ(content->bitrate(), 64000u);
    EXPECT_EQ(content->numberOfChannels(), 1u);
    // The unused entry is skipped; a name stops at 33 characters; the
    // first loop is absent, the second runs 0-800 bytes back and forth.
    ASSERT_EQ(content->labels().size(), 3);
    EXPECT_DOUBLE_EQ(content->labels()[0]->location(), 1.0);
    EXPECT_EQ(content->labels()[0]->valueForKey(ZEPAudioLabel::MetadataKey::name).toString(),
              QStringLiteral("One second"));
    EXPECT_EQ(content->labels()[1]->valueForKey(ZEPAudioLabel::MetadataKey::name).toString(), QString(33, 'x'));
    EXPECT_EQ(content->labels()[2]->type(), ZEPAudioLabel::Type::loop);
    EXPECT_DOUBLE_EQ(content->labels()[2]->end(), 0.1);
    EXPECT_EQ(content->labels()[2]->valueForKey(ZEPAudioLabel::MetadataKey::loopType).toString(),
              QStringLiteral("forwardBackward"));
}

TEST_F(ZEPAudioFileSFILContentTest, WritesAHeaderItReadsBackAndSamplesFfmpegDecodes)
{
    writeContent<ZEPAudioFileSFILContent>(
        QStringLiteral("written.sd"),
        [](ZEPAudioFileSFILContent &content) {
            content.setSampleRate(44100);
            content.setNumberOfChannels(2); // always written mono
            // Twelve markers for ten entries: the last two do not reach the file, and the count
            // after reading back is 10.
            for (int index = 0; index < 12; ++index) {
                auto marker = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker);
                marker->setLocation(0.001 * index);
                marker->setValueForKey(index == 0 ? QString(40, 'n') : QStringLiteral("M%1").arg(index),
                                       ZEPAudioLabel::MetadataKey::name);
                content.labels().append(marker);
            }
            auto loop = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::loop);
            loop->setStart(0.01);
            loop->setEnd(0.02);
            loop->setValueForKey(QStringLiteral("forwardBackward"), ZEPAudioLabel::MetadataKey::loopType);
            content.labels().append(loop);
        },
        3001, 1);
    const QByteArray bytes = read(QStringLiteral("written.sd"));
    // 3001 mono frames of 2 bytes make 6002 bytes behind the header.
    ASSERT_EQ(bytes.size(), 1336 + 6002);
    EXPECT_EQ(qFromBigEndian<qint16>(bytes.constData() + 2), 32);
    EXPECT_EQ(qFromBigEndian<qint32>(bytes.constData() + 184), 6002);
    EXPECT_EQ(qFromBigEndian<qint32>(bytes.constData() + 1024), 22);
    // Only one loop was set, so the second pair is marked absent. The type byte of the first loop
    // is 2 for forwardBackward, and the byte of the missing one is 1.
    EXPECT_EQ(qFromBigEndian<qint32>(bytes.constData() + 1324), -1);
    EXPECT_EQ(bytes.at(1332), 2);
    EXPECT_EQ(bytes.at(1333), 1);
    // The first entry's name is cut to 33 characters; the next entry starts 40 bytes on.
    EXPECT_EQ(bytes.at(348 + 6), 33);
    EXPECT_EQ(bytes.mid(388 + 6, 3), QByteArray("\x02M1", 3));

    auto content = parsed(url(QStringLiteral("written.sd")));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->frames(), 3001u);
    // Counts markers alone, since the loop is a label too.
    EXPECT_EQ(std::count_if(content->labels().begin(), content->labels().end(),
                            [](const auto &label) { return label->type() == ZEPAudioLabel::Type::marker; }),
              10);
    // ffmpeg does not parse this header here; it skips the 1336 bytes and takes the rest as raw
    // big-endian mono.
    const std::vector<float> expected =
        floats(TestTool::run(QStringLiteral("/usr/bin/ffmpeg"),
                             {"-v", "error", "-f", "s16be", "-ar", "44100", "-ac", "1", "-skip_initial_bytes", "1336",
                              "-i", path(QStringLiteral("written.sd")), "-f", "f32le", "-"}));
    EXPECT_EQ(contentSamples(*content), expected);

    // A stereo block is refused, not mixed down.
    ZEPAudioFileSFILContent stereo;
    stereo.setSampleRate(8000);
    stereo.setBitDepth(16);
    stereo.setWritingDirectory(url(QString()));
    ASSERT_TRUE(stereo.beginWrite());
    auto block = ZEPAudioBufferList::create(2, 8);
    ZEPErrorRef error;
    EXPECT_FALSE(stereo.writeAudio(*block, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileContentError::ChannelCountMismatchError);
    // The refused block does not spoil the writer: it can still be closed. That leaves a file in
    // the test folder, which is removed by the content's own URL.
    EXPECT_TRUE(stereo.endWrite());
    QFile::remove(stereo.URL().toLocalFile());
}

} // namespace

// Kept out of the unnamed namespaces for external linkage.
int ZEPAudioFileSFILContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileSFILContentTest, FuzzInputsParseWithinTheirBytes)
{
    // The markers at 4 and 9 and the loop from 2 to 20 lie within the 64 data bytes, so mutations
    // start from labels that fit the sound.
    SFILHeader labelled;
    labelled.markers = {{0, 4, "a"}, {0, 9, "bc"}};
    labelled.loops[0] = 2;
    labelled.loops[1] = 20;
    labelled.dataSize = 64;
    FuzzInputs::run({labelled.bytes() + QByteArray(64, '\x31')}, 3000, 20261223, ZEPAudioFileSFILContentFuzzOneInput);
}

} // namespace
