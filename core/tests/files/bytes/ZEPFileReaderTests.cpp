#include "files/bytes/ZEPFileReader.h"
#include "files/bytes/ZEPFileWriter.h"
#include "files/bytes/ZEPResourceFork.h"
#include "foundation/system/ZEPRegularFile.h"
#include "support/AllocationCounter.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"
#include "support/HostileFiles.h"
#include "support/WarningLog.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

namespace {

class ZEPFileReaderTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // The reader of each mode over the same bytes.
    std::vector<std::pair<const char *, std::unique_ptr<ZEPFileReader>>> readersOf(const QByteArray &bytes)
    {
        write(QStringLiteral("bytes"), bytes);
        std::vector<std::pair<const char *, std::unique_ptr<ZEPFileReader>>> readers;
        readers.emplace_back("file", ZEPFileReader::readerWithURL(url(QStringLiteral("bytes"))));
        auto loaded = ZEPFileReader::readerWithURL(url(QStringLiteral("bytes")));
        EXPECT_TRUE(loaded->loadIntoMemory());
        readers.emplace_back("loaded", std::move(loaded));
        readers.emplace_back("bytes", ZEPFileReader::readerWithData(bytes));
        return readers;
    }
};

TEST_F(ZEPFileReaderTest, ReadsValuesAndMeetsTheEndAlikeInEveryMode)
{
    for (auto &[mode, reader] : readersOf("FORM\x01\x02\x03\x04\x05\x06\x07")) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->length(), 11u);
        quint32 code = 0;
        ASSERT_TRUE(reader->getFourCharCode(code));
        EXPECT_EQ(code, 0x464F524Du);
        qint32 value = 0;
        ASSERT_TRUE(reader->getIntValue(value));
        EXPECT_EQ(value, qFromLittleEndian<qint32>("\x01\x02\x03\x04"));
        // 8 asked, 3 left: the 3 arrive, the count says so, code 999.
        char buffer[8] = {};
        quint64 length = sizeof buffer;
        ZEPErrorRef error;
        EXPECT_FALSE(reader->getBuffer(buffer, length, &error));
        EXPECT_EQ(length, 3u);
        EXPECT_EQ(QByteArray(buffer, 3), QByteArray("\x05\x06\x07"));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isKindOf<ZEPFileError>());
        EXPECT_EQ(error->code(), ZEPFileReader::EndOfFileError);
        EXPECT_TRUE(reader->isPositionAtEnd());
        quint64 position = 0;
        ASSERT_TRUE(reader->getPosition(position));
        EXPECT_EQ(position, 11u);
        // A length from a file beyond what is left is refused, not allocated.
        ASSERT_TRUE(reader->setPosition(4));
        QByteArray data;
        EXPECT_FALSE(reader->getData(data, 0xFFFFFFFFFFull, &error));
        EXPECT_EQ(error->code(), ZEPFileReader::EndOfFileError);
        ASSERT_TRUE(reader->getData(data, 7));
        EXPECT_EQ(data, QByteArray("\x01\x02\x03\x04\x05\x06\x07"));
    }
}

// Every width reads little-endian, a UUID in its RFC 4122 byte order; a
// byte read can be pushed back, and the beginning found again.
TEST_F(ZEPFileReaderTest, ReadsEveryWidthAndPushesBackAlikeInEveryMode)
{
    const QUuid uuid(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
    const QByteArray bytes = QByteArray::fromHex("feff") + QByteArray::fromHex("0100000000000080")
                             + QByteArray::fromHex("ffffffffffffffff") + uuid.toRfc4122();
    for (auto &[mode, reader] : readersOf(bytes)) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(reader);
        qint16 shortValue = 0;
        qint64 longLongValue = 0;
        quint64 unsignedLongLongValue = 0;
        QUuid read;
        ASSERT_TRUE(reader->getShortValue(shortValue));
        ASSERT_TRUE(reader->getLongLongValue(longLongValue));
        ASSERT_TRUE(reader->getUnsignedLongLongValue(unsignedLongLongValue));
        ASSERT_TRUE(reader->getUUID(read));
        EXPECT_EQ(shortValue, -2);
        EXPECT_EQ(longLongValue, std::numeric_limits<qint64>::min() + 1);
        EXPECT_EQ(unsignedLongLongValue, std::numeric_limits<quint64>::max());
        EXPECT_EQ(read, uuid);
        ZEPErrorRef error;
        EXPECT_FALSE(reader->getUUID(read, &error));

        ASSERT_TRUE(reader->setPositionToBeginning());
        qint8 first = 0, again = 0;
        ASSERT_TRUE(reader->getCharValue(first));
        ASSERT_TRUE(reader->ungetCharValue(first));
        ASSERT_TRUE(reader->getCharValue(again));
        EXPECT_EQ(again, qint8(0xfe));
    }
}

TEST_F(ZEPFileReaderTest, PositionedReadsLeaveThePositionAndMeetTheEndAlikeInEveryMode)
{
    for (auto &[mode, reader] : readersOf("FORM\x01\x02\x03\x04\x05\x06\x07")) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(reader);
        quint32 code = 0;
        ASSERT_TRUE(reader->getFourCharCode(code));
        char buffer[8] = {};
        quint64 length = 3;
        ASSERT_TRUE(reader->getBufferAtPosition(6, buffer, length));
        EXPECT_EQ(QByteArray(buffer, 3), QByteArray("\x03\x04\x05"));
        // The stream reads on from where it was.
        qint8 byte = 0;
        ASSERT_TRUE(reader->getCharValue(byte));
        EXPECT_EQ(byte, 1);
        // 8 asked, 3 left: the 3 arrive, the count says so, code 999.
        length = sizeof buffer;
        ZEPErrorRef error;
        EXPECT_FALSE(reader->getBufferAtPosition(8, buffer, length, &error));
        EXPECT_EQ(length, 3u);
        EXPECT_EQ(QByteArray(buffer, 3), QByteArray("\x05\x06\x07"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPFileReader::EndOfFileError);
        length = 1;
        EXPECT_FALSE(reader->getBufferAtPosition(1000, buffer, length, &error));
        EXPECT_EQ(length, 0u);
        quint64 position = 0;
        ASSERT_TRUE(reader->getPosition(position));
        EXPECT_EQ(position, 5u);
    }
}

TEST_F(ZEPFileReaderTest, KnowsTheEndAsEachModeDoes)
{
    write(QStringLiteral("two"), "ab");
    auto reader = ZEPFileReader::readerWithURL(url(QStringLiteral("two")));
    char buffer[2];
    quint64 length = 2;
    ASSERT_TRUE(reader->getBuffer(buffer, length));
    // A stream only knows its end after a read tried to pass it.
    EXPECT_FALSE(reader->isPositionAtEnd());
    qint8 byte = 0;
    EXPECT_FALSE(reader->getCharValue(byte));
    EXPECT_TRUE(reader->isPositionAtEnd());
    ASSERT_TRUE(reader->loadIntoMemory());
    EXPECT_FALSE(reader->cached());
    reader->setCached(true);
    EXPECT_FALSE(reader->cached());
    ASSERT_TRUE(reader->setPosition(0));
    ASSERT_TRUE(reader->getBuffer(buffer, length));
    EXPECT_TRUE(reader->isPositionAtEnd());
}

TEST_F(ZEPFileReaderTest, OpeningFailsWithTheSystemsReasonAndWritersWriteAsInMemory)
{
    EXPECT_EQ(ZEPFileReader::readerWithURL(QUrl()), nullptr);
    EXPECT_EQ(ZEPFileWriter::writerWithURL(QUrl()), nullptr);
    ZEPErrorRef error;
    EXPECT_EQ(ZEPFileReader::readerWithURL(url(QStringLiteral("missing")), &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<ZEPFileError>());
    EXPECT_EQ(error->code(), ENOENT);
    error.reset();
    // The writer opens existing files only.
    EXPECT_EQ(ZEPFileWriter::writerWithURL(url(QStringLiteral("missing")), &error), nullptr);
    EXPECT_EQ(error->code(), ENOENT);

    write(QStringLiteral("out"), "xxxxxxxx");
    {
        auto writer = ZEPFileWriter::writerWithURL(url(QStringLiteral("out")));
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->writeIntValue(1));
        ASSERT_TRUE(writer->setPositionToEnd());
        ASSERT_TRUE(writer->writeData("yz"));
        ASSERT_TRUE(writer->setPositionToBeginning());
        ASSERT_TRUE(writer->writeData("w"));
        ASSERT_TRUE(writer->flush());
    }
    EXPECT_EQ(read(QStringLiteral("out")), QByteArray("w\x00\x00\x00xxxxyz", 10));
}

// A fork with one type of two resources, the second named.
QByteArray forkBytes()
{
    const QByteArray data = QByteArray::fromHex("00000003414243"
                                                "00000001"
                                                "5a");
    QByteArray map(28, '\0');
    // type list at map + 28: count - 1 = 0, one type 'STR ' with 2 - 1
    // resources, references at 10 from the type list.
    QByteArray types = QByteArray::fromHex("0000"
                                           "53545220"
                                           "0001"
                                           "000a");
    QByteArray references = QByteArray::fromHex("03e8"
                                                "ffff"
                                                "00"
                                                "000000"
                                                "00000000")
                            + QByteArray::fromHex("03e9"
                                                  "0000"
                                                  "00"
                                                  "000007"
                                                  "00000000");
    QByteArray names = QByteArray::fromHex("046e616d65"); // "name"
    qToBigEndian<qint16>(28, map.data() + 24);
    qToBigEndian<qint16>(qint16(28 + types.size() + references.size()), map.data() + 26);
    map += types + references + names;
    QByteArray header(256, '\0');
    qToBigEndian<qint32>(256, header.data());
    qToBigEndian<qint32>(qint32(256 + data.size()), header.data() + 4);
    qToBigEndian<qint32>(qint32(data.size()), header.data() + 8);
    qToBigEndian<qint32>(qint32(map.size()), header.data() + 12);
    return header + data + map;
}

// An audio file is opened without waiting: a FIFO or a device in its place
// is refused at once, a link to a regular file followed (by the reader for
// files inside a folder we keep, refused).
TEST_F(ZEPFileReaderTest, OpensOnlyRegularFilesAndNeverWaits)
{
    const HostileFiles hostile(path(QString()), QStringLiteral("song"), 0, QStringLiteral(".wav"));
    ASSERT_TRUE(hostile.made());
    for (const QString &each : {hostile.fifo(), hostile.zero()}) {
        ZEPErrorRef error;
        HostileFiles::Guard guard(hostile.fifos());
        EXPECT_EQ(ZEPFileReader::readerWithURL(QUrl::fromLocalFile(each), &error), nullptr);
        EXPECT_FALSE(guard.released());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPRegularFile::NotARegularFileError);
    }
    write(QStringLiteral("song.wav"), "bytes");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("song.wav")), path(QStringLiteral("link.wav"))));
    auto reader = ZEPFileReader::readerWithURL(url(QStringLiteral("link.wav")));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->length(), 5u);
    ZEPErrorRef error;
    EXPECT_EQ(ZEPFileReader::regularFileReaderWithURL(url(QStringLiteral("link.wav")), &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ELOOP);
}

TEST_F(ZEPFileReaderTest, ReadsTheResourceForkFromItsSidecar)
{
    const auto resources = ZEPResourceFork::parse(forkBytes());
    ASSERT_TRUE(resources);
    ASSERT_EQ(resources->size(), 2);
    EXPECT_EQ((*resources)[0].type, 0x53545220u);
    EXPECT_EQ((*resources)[0].ID, 1000u);
    EXPECT_FALSE((*resources)[0].name);
    EXPECT_EQ((*resources)[0].data, QByteArray("ABC"));
    EXPECT_EQ((*resources)[1].name, QStringLiteral("name"));
    EXPECT_EQ((*resources)[1].data, QByteArray("Z"));

    EXPECT_TRUE(ZEPResourceFork::parse(QByteArray())->isEmpty());
    QByteArray inconsistent = forkBytes();
    inconsistent[15] = char(inconsistent[15] + 1); // map length no longer adds up
    EXPECT_FALSE(ZEPResourceFork::parse(inconsistent));
    QByteArray farData = forkBytes();
    farData[256 + 12 + 28 + 10 + 12 + 7] = '\x70'; // the second resource's data past the fork
    EXPECT_FALSE(ZEPResourceFork::parse(farData));

    // Bare in "._name", and wrapped in an AppleDouble header.
    write(QStringLiteral("sound.sd2"), "audio");
    write(QStringLiteral("._sound.sd2"), forkBytes());
    auto reader = ZEPFileReader::readerWithURL(url(QStringLiteral("sound.sd2")));
    ASSERT_TRUE(reader->resources());
    EXPECT_EQ(reader->resources()->size(), 2);
    QByteArray appleDouble = QByteArray::fromHex("00051607"
                                                 "00020000")
                             + QByteArray(16, '\0')
                             + QByteArray::fromHex("0001"
                                                   "00000002"
                                                   "00000026");
    appleDouble += QByteArray(4, '\0');
    qToBigEndian<quint32>(quint32(forkBytes().size()), appleDouble.data() + 34);
    write(QStringLiteral("._sound.sd2"), appleDouble + forkBytes());
    EXPECT_EQ(ZEPResourceFork::forkOfFile(url(QStringLiteral("sound.sd2"))), forkBytes());
    write(QStringLiteral("plain.wav"), "audio");
    EXPECT_TRUE(ZEPFileReader::readerWithURL(url(QStringLiteral("plain.wav")))->resources()->isEmpty());
}

// A fork of `types` types of `references` resources each, all of empty
// data and naming the same entry of the name list; the types share one
// reference list. The map is padded with zeros to `mapSize` bytes.
QByteArray forkSharingOneName(int references, const QByteArray &name, int types = 1, qsizetype mapSize = 0)
{
    const QByteArray data(4, '\0');
    QByteArray typeList(2 + 8 * types, '\0');
    const QByteArray names = char(name.size()) + name;
    qToBigEndian<quint16>(quint16(types - 1), typeList.data());
    for (int type = 0; type < types; ++type) {
        char *entry = typeList.data() + 2 + 8 * type;
        qToBigEndian<quint32>(0x53545220u + quint32(type), entry); // 'STR ', 'STR!', ...
        qToBigEndian<quint16>(quint16(references - 1), entry + 4);
        qToBigEndian<qint16>(qint16(typeList.size() + names.size()), entry + 6);
    }
    QByteArray list(12 * qsizetype(references), '\0');
    for (int reference = 0; reference < references; ++reference)
        qToBigEndian<quint16>(quint16(128 + reference), list.data() + 12 * reference);
    QByteArray map(28, '\0');
    qToBigEndian<qint16>(28, map.data() + 24);
    qToBigEndian<qint16>(qint16(28 + typeList.size()), map.data() + 26);
    map += typeList + names + list;
    if (map.size() < mapSize)
        map.append(mapSize - map.size(), '\0');
    QByteArray header(16, '\0');
    qToBigEndian<qint32>(16, header.data());
    qToBigEndian<qint32>(qint32(16 + data.size()), header.data() + 4);
    qToBigEndian<qint32>(qint32(data.size()), header.data() + 8);
    qToBigEndian<qint32>(qint32(map.size()), header.data() + 12);
    return header + data + map;
}

TEST_F(ZEPFileReaderTest, NamesSharedByReferencesHoldNoMoreThanTheFork)
{
    // A shared short name still reads, for each resource naming it.
    const auto shared = ZEPResourceFork::parse(forkSharingOneName(2, "take"));
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->size(), 2);
    EXPECT_EQ((*shared)[0].name, QStringLiteral("take"));
    EXPECT_EQ((*shared)[1].name, QStringLiteral("take"));

    // Hundreds of references to one long name would decode it hundreds of
    // times: more name than the fork holds is a malformed map.
    const QByteArray hostile = forkSharingOneName(400, QByteArray(255, 'n'));
    ASSERT_LT(hostile.size(), 6000);
    EXPECT_FALSE(ZEPResourceFork::parse(hostile));
    // So the sidecar beside an audio file is refused whole.
    write(QStringLiteral("take.wav"), "audio");
    write(QStringLiteral("._take.wav"), hostile);
    EXPECT_FALSE(ZEPFileReader::readerWithURL(url(QStringLiteral("take.wav")))->resources());
}

// Every resource read takes a record of its own, so a map is held to the
// count a real fork could hold: one declaring more is refused, with a
// warning, before any record is made.
TEST_F(ZEPFileReaderTest, AForkDeclaringMoreResourcesThanARealOneIsRefusedBeforeReading)
{
    const auto most = ZEPResourceFork::parse(forkSharingOneName(int(ZEPResourceFork::MaximumResources), "take"));
    ASSERT_TRUE(most);
    EXPECT_EQ(most->size(), ZEPResourceFork::MaximumResources);
    EXPECT_EQ(most->back().name, QStringLiteral("take"));

    WarningLog log;
    EXPECT_FALSE(ZEPResourceFork::parse(forkSharingOneName(int(ZEPResourceFork::MaximumResources) + 1, "")));
    EXPECT_TRUE(log.contains("declares 4097 resources, more than the 4096 read")) << log.text().toStdString();

    // 16 MiB of map, every 12 bytes of it a reference to an empty name.
    const QByteArray flood = forkSharingOneName(65535, "", 21, qsizetype(16) << 20);
    ASSERT_LE(flood.size(), ZEPResourceFork::MaximumForkSize);
    std::size_t bytes = 0;
    {
        AllocationCounter counter;
        EXPECT_FALSE(ZEPResourceFork::parse(flood));
        bytes = counter.bytes();
    }
    if (AllocationCounter::available()) {
        EXPECT_LT(bytes, std::size_t(1) << 20) << "bytes allocated while reading a 16 MiB fork";
    }
    EXPECT_TRUE(log.contains("declares 1376235 resources")) << log.text().toStdString();
    // Beside an audio file, it leaves the file without resources.
    write(QStringLiteral("song.sd2"), "audio");
    write(QStringLiteral("._song.sd2"), flood);
    EXPECT_FALSE(ZEPFileReader::readerWithURL(url(QStringLiteral("song.sd2")))->resources());
}

} // namespace

int ZEPResourceForkFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPFileReaderTest, FuzzedForksStayWithinTheirBytes)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPResourceForkFuzz.py"), {path(QString())});
    const QList<QByteArray> seeds{read(QStringLiteral("bare")), read(QStringLiteral("appledouble")), forkBytes()};
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 4000, 20261218, ZEPResourceForkFuzzOneInput);
}

} // namespace
