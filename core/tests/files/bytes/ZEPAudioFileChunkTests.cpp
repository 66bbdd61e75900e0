/*
 * Checks how chunks of audio files are read, built, scanned and written, mostly on byte strings
 * held in memory. Single chunks are tested first, for bounds, field layouts and reset, then the
 * WAVE, AIFF, Wave64 and CAF lists that a scan builds from a reader. The hostile cases claim
 * sizes, positions or chunk counts that the bytes don't support, and the expectations fix what is
 * kept. The last test writes two chunks through one object, relying on which settings survive a
 * reset.
 */
#include "files/bytes/ZEPAIFFChunkList.h"
#include "files/bytes/ZEPAudioFileChunk.h"
#include "files/bytes/ZEPAudioFileChunkList.h"
#include "files/bytes/ZEPCAFChunkList.h"
#include "files/bytes/ZEPFileReader.h"
#include "files/bytes/ZEPFileWriter.h"
#include "files/bytes/ZEPWAV64ChunkList.h"
#include "files/bytes/ZEPWAVEChunkList.h"
#include "foundation/data/ZEPFourCharCode.h"
#include "support/AudioFileFixtures.h"
#include "support/HostileChunkFiles.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Builds a chunk from held bytes with no file behind it, so a read beyond them has nowhere else to
// go. The byte order affects how numbers are read later, not the bytes stored here.
ZEPAudioFileChunk chunkOf(const QByteArray &bytes, qint64 byteOrder = ZEPAudioFileChunk::BigEndian)
{
    ZEPAudioFileChunk chunk;
    chunk.setByteOrder(byteOrder);
    chunk.appendData(bytes);
    return chunk;
}

// Runs one append on a new chunk and returns the bytes it produced, so each layout is compared
// whole, padding included.
QByteArray appended(const std::function<void(ZEPAudioFileChunk &)> &append)
{
    ZEPAudioFileChunk chunk;
    append(chunk);
    return chunk.data();
}

// Numbers that don't fit read as 0, while data and strings come back as no value, so a caller can
// tell missing data from empty data but can't tell a missing number from a stored 0.
TEST(ZEPAudioFileChunkTest, ReadsNothingOutsideItsData)
{
    const ZEPAudioFileChunk chunk = chunkOf(QByteArray("\x12\x34\x56\x78\x00", 5), ZEPAudioFileChunk::LittleEndian);
    EXPECT_EQ(chunk.intValueAtPosition(0), 0x78563412);
    EXPECT_EQ(chunk.shortValueAtPosition(4), 0); // the last byte alone
    // The position plus 4 bytes would wrap round to 3, which lies inside the 5 bytes, so a bounds
    // check that simply adds the two would let this through.
    EXPECT_EQ(chunk.intValueAtPosition(0xFFFFFFFFFFFFFFFFull), 0);
    // A four-character code keeps its file order even in a little-endian chunk; the integer read
    // above from the same bytes is reversed.
    EXPECT_EQ(chunk.fourCharCodeAtPosition(0), 0x12345678u);
    // A range that is only partly inside, here 2 + 4 = 6 of 5 bytes, gives nothing and is not
    // shortened.
    EXPECT_FALSE(chunk.dataAtPosition(2, 4));
    // Another sum that wraps: 3 plus this length is 2.
    EXPECT_FALSE(chunk.dataAtPosition(3, 0xFFFFFFFFFFFFFFFFull));
    EXPECT_EQ(*chunk.dataAtPosition(1, 2), QByteArray("\x34\x56"));

    const ZEPAudioFileChunk texts = chunkOf(QByteArray(300, 'x'));
    // Without a length the read stops at 256 bytes; with one it stops at the end of the data, here
    // 300 - 10 = 290.
    EXPECT_EQ(texts.cStringAtPosition(0)->size(), 256);
    EXPECT_EQ(texts.cStringAtPosition(10, 1000)->size(), 290);
    EXPECT_FALSE(texts.cStringAtPosition(300));
    // The length byte claims 5 characters and 3 follow. The literal is split because the letters
    // a, b and c are hex digits and would otherwise join the escape.
    EXPECT_FALSE(chunkOf("\x05"
                         "abc")
                     .pascalStringAtPosition(0));
    EXPECT_EQ(chunkOf("\x03"
                      "abc")
                  .pascalStringAtPosition(0),
              QStringLiteral("abc"));
    EXPECT_EQ(chunkOf(QByteArray("ab\0cd", 5)).stringAtPosition(0, 5), QStringLiteral("ab"));
    // The units are read low byte first although this chunk is big-endian, and the text ends at
    // the zero unit.
    EXPECT_EQ(chunkOf(QByteArray("h\0i\0\0\0", 6)).unicharStringAtPosition(0, 6), QStringLiteral("hi"));
    // The exponent 0x400E less the bias 16383 is 15, and the leading mantissa bits 0xAC44 are
    // 44100 / 32768, so the value is 44100 / 32768 * 2^15 = 44100.
    EXPECT_DOUBLE_EQ(chunkOf(QByteArray::fromHex("400EAC44000000000000")).float80ValueAtPosition(0), 44100.0);

    // A length with neither bytes nor a file behind it reads nothing.
    ZEPAudioFileChunk unbound;
    unbound.setDataLength(8);
    EXPECT_EQ(unbound.longLongValueAtPosition(0), 0);
    EXPECT_FALSE(unbound.dataAtPosition(0, 8));
}

// A list's items: at most the count, padded or not, and no item reaches
// past the data, whatever size it claims.
TEST(ZEPAudioFileChunkTest, WalksListItemsWithinItsData)
{
    // The size is passed apart from the bytes so that a case can claim more than it supplies.
    const auto item = [](const char *identifier, quint32 size, const QByteArray &bytes) {
        char sizeBytes[4];
        qToLittleEndian(size, sizeBytes);
        return QByteArray(identifier, 4) + QByteArray(sizeBytes, 4) + bytes;
    };
    const QByteArray header("INFO", 4);
    // Positions count from the start of the data: 4 bytes of "INFO" and an 8-byte item header put
    // the first item's bytes at 12. After 3 bytes the next header starts at 15, or at 16 with
    // padding, so the second item's bytes are at 23 or 24.
    struct Case
    {
        const char *what;
        QByteArray data;
        quint64 count;
        bool padded;
        QStringList expected; // identifier, position and size of each item
    } cases[] = {
        {"padded after an odd size",
         header + item("INAM", 3, QByteArray("abc\0", 4)) + item("ICMT", 2, "xy"),
         9,
         true,
         {"INAM 12 3", "ICMT 24 2"}},
        {"unpadded", header + item("INAM", 3, "abc") + item("ICMT", 2, "xy"), 9, false, {"INAM 12 3", "ICMT 23 2"}},
        {"the count ends the walk", header + item("INAM", 1, "a") + item("ICMT", 1, "b"), 1, false, {"INAM 12 1"}},
        {"a size past the data is held to it", header + item("INAM", 0xFFFFFFF0u, "abcd"), 9, true, {"INAM 12 4"}},
        {"a header cut short is no item", header + QByteArray("INAM\x01", 5), 9, true, {}},
        {"a start past the data", QByteArray(2, 0), 9, true, {}},
    };
    for (const Case &c : cases) {
        const ZEPAudioFileChunk chunk = chunkOf(c.data, ZEPAudioFileChunk::LittleEndian);
        QStringList walked;
        // The walk starts at 4 to step over "INFO"; the case with only 2 bytes of data therefore
        // starts past its end and visits nothing.
        chunk.forEachListItem(4, c.count, c.padded, [&](quint32 identifier, quint64 position, quint64 size) {
            char code[4];
            // The identifier holds its first letter in the highest byte, so big-endian order turns
            // it back into readable text.
            qToBigEndian(identifier, code);
            walked.append(QString::fromLatin1(QByteArray(code, 4)) + QStringLiteral(" %1 %2").arg(position).arg(size));
        });
        EXPECT_EQ(walked, c.expected) << c.what;
    }
}

TEST(ZEPAudioFileChunkTest, AppendsFieldsOfTheirExactSizes)
{
    // The field always ends in a zero byte: of 8 letters only 3 fit in 4 bytes.
    EXPECT_EQ(appended([](auto &chunk) { chunk.appendAsCStringField(QStringLiteral("ABCDEFGH"), 4); }),
              QByteArray("ABC\0", 4));
    EXPECT_EQ(appended([](auto &chunk) { chunk.appendAsCStringField(QStringLiteral("AB"), 4); }),
              QByteArray("AB\0\0", 4));
    // Padding counts the length byte too: 1 + 2 = 3 bytes get one zero, while the 1 + 3 = 4 bytes
    // of the next case get none.
    EXPECT_EQ(appended([](auto &chunk) { chunk.appendAsPascalString(QStringLiteral("AB"), true); }), QByteArray("\x02"
                                                                                                                "AB\0",
                                                                                                                4));
    EXPECT_EQ(appended([](auto &chunk) { chunk.appendAsPascalString(QStringLiteral("ABC"), true); }), QByteArray("\x03"
                                                                                                                 "ABC",
                                                                                                                 4));
    // One length byte can count no more than 255, so 300 letters are cut to 255 and the total is
    // 256.
    EXPECT_EQ(appended([](auto &chunk) { chunk.appendAsPascalString(QString(300, QLatin1Char('a')), false); }).size(),
              256);
    // A letter outside ASCII becomes a question mark. The 6 letters and their zero byte make 7,
    // padded to 8.
    EXPECT_EQ(appended([](auto &chunk) { chunk.appendAsCString(QStringLiteral("Zürich"), true); }),
              QByteArray("Z?rich\0\0", 8));
    // This field is UTF-8, unlike the C string above: the letter takes 2 bytes and zeros fill the
    // rest.
    EXPECT_EQ(appended([](auto &chunk) { chunk.appendStringField(QStringLiteral("é"), 4); }),
              QByteArray("\xC3\xA9\0\0", 4));
    EXPECT_EQ(appended([](auto &chunk) { chunk.appendAsFloat80(44100.0); }),
              QByteArray::fromHex("400EAC44000000000000"));
    // The byte order swaps the short but leaves the four-character code as spelled.
    EXPECT_EQ(appended([](auto &chunk) {
                  chunk.setByteOrder(ZEPAudioFileChunk::LittleEndian);
                  chunk.appendShort(0x0102);
                  chunk.appendFourCharCode(ZEPFourCharCode("data"));
              }),
              QByteArray("\x02\x01"
                         "data"));
}

// Replacing overwrites held bytes only; a reset clears what names one chunk
// (data, type, GUID, chunk ID, name) and keeps what holds for every chunk of
// the file (byte order, size rules, byte-count multiple).
TEST(ZEPAudioFileChunkTest, ReplacesInsideItsDataAndResetsPerChunkFieldsOnly)
{
    ZEPAudioFileChunk chunk = chunkOf(QByteArray("abcdef"));
    chunk.replaceBytesInRange(2, QByteArray("XY"));
    // 5 + 2 passes the 6 bytes held, so the whole replacement is dropped and the last letter
    // stays; it is neither written in part nor allowed to grow the data.
    chunk.replaceBytesInRange(5, QByteArray("ZZ"));
    chunk.replaceBytesInRange(7, QByteArray("Z"));
    EXPECT_EQ(chunk.data(), QByteArray("abXYef"));
    // A range that ends exactly at the end, 4 + 2 = 6, and an empty one at position 6 leave the
    // same six bytes.
    chunk.replaceBytesInRange(4, QByteArray("ef"));
    chunk.replaceBytesInRange(6, QByteArray());
    EXPECT_EQ(chunk.data(), QByteArray("abXYef"));

    // Each field gets a value that differs from its cleared state, so the checks after the reset
    // can tell cleared from kept.
    chunk.setType(ZEPFourCharCode("LIST"));
    chunk.setGUID(QByteArray(12, '\x01'));
    chunk.setChunkID(-7);
    chunk.setName(QStringLiteral("list"));
    chunk.setUsesLongLongSizes(true);
    chunk.setSizeIncludesNameAndSize(true);
    chunk.setByteCountMultiple(4);
    EXPECT_TRUE(chunk.usesGUID());
    EXPECT_EQ(chunk.chunkID(), -7);
    chunk.reset();
    EXPECT_TRUE(chunk.data().isEmpty());
    EXPECT_EQ(chunk.type(), 0u);
    EXPECT_FALSE(chunk.usesGUID());
    EXPECT_TRUE(chunk.guid().isEmpty());
    EXPECT_EQ(chunk.chunkID(), 0);
    EXPECT_TRUE(chunk.name().isEmpty());
    EXPECT_EQ(chunk.byteOrder(), ZEPAudioFileChunk::BigEndian);
    EXPECT_TRUE(chunk.usesLongLongSizes());
    EXPECT_TRUE(chunk.sizeIncludesNameAndSize());
    EXPECT_EQ(chunk.byteCountMultiple(), 4u);
}

TEST(ZEPAudioFileChunkTest, ScansPaddedChunksAndStopsAtTheFirstThatDoesNotFit)
{
    const auto riff = [](const QByteArray &body) {
        // The RIFF size counts the 4 bytes of "WAVE" as well as the body.
        QByteArray size(4, '\0');
        qToLittleEndian<quint32>(quint32(body.size() + 4), size.data());
        return "RIFF" + size + "WAVE" + body;
    };
    // An odd chunk correctly padded, JUNK, an empty chunk, a 3-byte LIST,
    // then a chunk whose size runs past the end.
    const QByteArray body = QByteArray("odd1\x03\0\0\0abc\0", 12) + QByteArray("JUNK\x02\0\0\0xy", 10)
                            + QByteArray("nul0\0\0\0\0", 8) + QByteArray("LIST\x03\0\0\0abc\0", 12)
                            + QByteArray("keep\x01\0\0\0k\0", 10) + QByteArray("long\xFF\0\0\0", 8);
    auto reader = ZEPFileReader::readerWithData(riff(body));
    const ZEPWAVEChunkList chunks(*reader);
    // The JUNK chunk, the empty one and the 3-byte LIST are passed over, and the last claims 255
    // bytes with none left. Finding "keep" shows that the scan steps over the pad bytes of the odd
    // chunks before it.
    ASSERT_EQ(chunks.list().size(), 2u);
    EXPECT_EQ(chunks.list()[0]->type(), ZEPFourCharCode("odd1"));
    EXPECT_EQ(chunks.list()[0]->dataLength(), 3u);
    EXPECT_EQ(chunks.list()[1]->type(), ZEPFourCharCode("keep"));
    EXPECT_EQ(chunks.list()[1]->charValueAtPosition(0), 'k');
    EXPECT_FALSE(chunks.chunkOfType(ZEPFourCharCode("JUNK")));

    // A type containing a control character is not taken as a chunk, even though its size fits.
    auto unprintable = ZEPFileReader::readerWithData(riff(QByteArray("\x01odd\x02\0\0\0ab", 10)));
    EXPECT_FALSE(ZEPWAVEChunkList(*unprintable).hasChunks());

    // IFF keeps empty chunks, and APPL (region records live there).
    QByteArray form = QByteArray("FORM\0\0\0\x20"
                                 "AIFF",
                                 12)
                      + QByteArray("nul0\0\0\0\0", 8)
                      + QByteArray("APPL\0\0\0\x02"
                                   "ab",
                                   10)
                      + QByteArray("COMM\0\0\0\x01"
                                   "c\0",
                                   10);
    auto iff = ZEPFileReader::readerWithData(form);
    const ZEPAIFFChunkList aiff(*iff);
    ASSERT_EQ(aiff.list().size(), 3u);
    EXPECT_EQ(aiff.list()[0]->dataLength(), 0u);
    EXPECT_EQ(aiff.list()[1]->type(), ZEPFourCharCode("APPL"));
    EXPECT_EQ(aiff.list()[2]->type(), ZEPFourCharCode("COMM"));

    // An empty chunk in the file's last 8 bytes is a chunk too.
    form = QByteArray("FORM\0\0\0\x16"
                      "AIFF",
                      12)
           + QByteArray("COMM\0\0\0\x01"
                        "c\0",
                        10)
           + QByteArray("end0\0\0\0\0", 8);
    auto ending = ZEPFileReader::readerWithData(form);
    const ZEPAIFFChunkList ended(*ending);
    ASSERT_EQ(ended.list().size(), 2u);
    EXPECT_EQ(ended.list()[1]->type(), ZEPFourCharCode("end0"));
    // The data location equals the file size, 8 + 22 = 30: the header fits whole and nothing
    // follows it.
    EXPECT_EQ(ended.list()[1]->dataLocation(), quint64(form.size()));
    EXPECT_EQ(ended.list()[1]->dataLength(), 0u);
}

// A file of more chunks than any real one holds (millions of empty ones
// cost a chunk object each in an IFF list): the scan reads the most chunk
// headers it may and keeps what it found up to there, the chunk after them
// unread; ZEPAudioFileInfo's walks end at the same count.
TEST(ZEPAudioFileChunkTest, ScansNoMoreThanTheMostChunks)
{
    QByteArray body = "AIFF";
    // The empty chunks use up the limit exactly, so "last" is the first header beyond it.
    for (quint64 chunk = 0; chunk < ZEPAudioFileChunkList::maximumChunks; ++chunk)
        body += QByteArray("nul0\0\0\0\0", 8);
    body += QByteArray("last\0\0\0\0", 8);
    QByteArray size(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), size.data());
    auto reader = ZEPFileReader::readerWithData("FORM" + size + body);
    const ZEPAIFFChunkList chunks(*reader);
    EXPECT_EQ(chunks.list().size(), ZEPAudioFileChunkList::maximumChunks);
    EXPECT_FALSE(chunks.chunkOfType(ZEPFourCharCode("last")));
}

// Wave64 and CAF lists made with their reader's look-ups keep the first
// chunk of each type (and UUID) looked up and nothing else, however many
// chunks the file holds, and read no more than the most chunk headers: a
// chunk looked up after that many is not found.
TEST(ZEPAudioFileChunkTest, KeepsOnlyTheChunksItsReaderLooksUp)
{
    const QUuid wanted = QUuid::fromRfc4122(QByteArray(16, '\x11'));
    const QUuid other = QUuid::fromRfc4122(QByteArray(16, '\x22'));
    // A CAF size is 64 bits, big-endian, and counts the body without the 12 header bytes.
    const auto caf = [](const char *type, const QByteArray &body) {
        QByteArray size(8, '\0');
        qToBigEndian(quint64(body.size()), size.data());
        return QByteArray(type, 4) + size + body;
    };
    const QByteArray cafHead = QByteArray("caff\0\x01\0\0", 8);
    // The size field between the two identifiers is left zero, and the lists are still expected to
    // find their chunks. Only the first 16 bytes of the made "wave" chunk are taken, its
    // identifier without a size.
    const QByteArray wave64Head = QByteArray::fromHex("726966662e91cf11a5d628db04c10000") + QByteArray(8, '\0')
                                  + HostileChunkFiles::wave64Chunk("wave", {}).left(16);
    const quint64 many = 1000;
    // One chunk stands before the empty ones, so the limit is already passed when the scan would
    // reach "data".
    const quint64 tooMany = ZEPAudioFileChunkList::maximumChunks;
    struct ListCase
    {
        const char *why;
        bool wave64;
        QByteArray bytes;
        // Comparing the data and not just the types shows which of two equal types was kept:
        // "first" and not "again".
        std::vector<QByteArray> kept; // each kept chunk's data, in order
    };
    const std::vector<ListCase> cases{
        {"Wave64: duplicates and unread chunks among the read ones",
         true,
         wave64Head + HostileChunkFiles::wave64Chunk("fmt ", "first") + HostileChunkFiles::emptyWave64Chunks(many)
             + HostileChunkFiles::wave64Chunk("fmt ", "again") + HostileChunkFiles::wave64Chunk("LIST", "unread")
             + HostileChunkFiles::wave64Chunk("data", "samples"),
         {"first", "samples"}},
        {"Wave64: a chunk after the most headers",
         true,
         wave64Head + HostileChunkFiles::wave64Chunk("fmt ", "first") + HostileChunkFiles::emptyWave64Chunks(tooMany)
             + HostileChunkFiles::wave64Chunk("data", "late"),
         {"first"}},
        {"CAF: duplicates, unread chunks and UUIDs among the read ones",
         false,
         cafHead + caf("desc", "first") + HostileChunkFiles::emptyCAFChunks(many) + caf("desc", "again")
             + caf("uuid", other.toRfc4122() + "unread") + caf("uuid", wanted.toRfc4122() + "uuid")
             + caf("uuid", wanted.toRfc4122() + "again") + caf("kuki", "unread") + caf("data", "samples"),
         {"first", "uuid", "samples"}},
        {"CAF: a chunk after the most headers",
         false,
         cafHead + caf("desc", "first") + HostileChunkFiles::emptyCAFChunks(tooMany) + caf("data", "late"),
         {"first"}},
        {"CAF: a negative size other than all ones on the audio data ends the scan",
         false,
         cafHead + caf("desc", "first") + QByteArray("kuki\xff\xff\xff\xff\xff\xff\xff\xfe", 12)
             + caf("data", "unreached"),
         {"first"}},
        {"CAF: all ones on another chunk than the audio data ends the scan",
         false,
         cafHead + caf("desc", "first") + QByteArray("uuid\xff\xff\xff\xff\xff\xff\xff\xff", 12) + wanted.toRfc4122()
             + caf("data", "unreached"),
         {"first"}},
    };
    // One set serves both formats. In CAF a "uuid" chunk must also carry the wanted UUID, and
    // "LIST" and "kuki" are left out so that they count as unread.
    const ZEPAudioFileChunkList::Lookups lookups{
        {ZEPFourCharCode("fmt "), ZEPFourCharCode("desc"), ZEPFourCharCode("data"), ZEPFourCharCode("uuid")}, {wanted}};
    for (const ListCase &test : cases) {
        SCOPED_TRACE(test.why);
        // Declared before the list, so the reader is destroyed after it and outlives the chunks
        // taken from it.
        auto reader = ZEPFileReader::readerWithData(test.bytes);
        std::unique_ptr<ZEPAudioFileChunkList> list;
        if (test.wave64)
            list = std::make_unique<ZEPWAV64ChunkList>(*reader, lookups);
        else
            list = std::make_unique<ZEPCAFChunkList>(*reader, lookups);
        std::vector<QByteArray> kept;
        // A chunk whose data can't be read shows up as "?" in the comparison and does not throw.
        for (const auto &chunk : list->list())
            kept.push_back(chunk->dataAtPosition(0, chunk->dataLength()).value_or("?"));
        EXPECT_EQ(kept, test.kept);
    }
}

TEST(ZEPAudioFileChunkTest, WritesHeaderDataAndPad)
{
    AudioFileFixtures files;
    // The writer opens existing files only, so the file is made first; its 4 bytes must still
    // stand before the appended chunks.
    files.write(QStringLiteral("chunks"), "head");
    auto writer = ZEPFileWriter::writerWithURL(files.url(QStringLiteral("chunks")));
    ZEPAudioFileChunk chunk;
    chunk.setByteOrder(ZEPAudioFileChunk::LittleEndian);
    // The 7 bytes of the first chunk get one pad byte, yet its size field stays 7.
    chunk.setByteCountMultiple(2);
    chunk.setFile(writer.get());
    chunk.setType(ZEPFourCharCode("inst"));
    chunk.appendData("1234567");
    ASSERT_TRUE(chunk.appendToFile());
    // The reset keeps the file and the byte-count multiple, so the second chunk is written and
    // padded without setting them again. Byte order and size width would be kept too and are
    // changed on purpose.
    chunk.reset();
    chunk.setByteOrder(ZEPAudioFileChunk::BigEndian);
    chunk.setUsesLongLongSizes(true);
    chunk.setType(ZEPFourCharCode("uuid"));
    // The UUID is written before the data and counted in the size: 16 + 1 = 17, or 0x11, followed
    // by one pad byte.
    chunk.setUUID(QUuid::fromRfc4122(QByteArray(16, '\x11')));
    chunk.appendByte(9);
    ASSERT_TRUE(chunk.appendToFile());
    // Destroys the writer so that its file is closed before it is read back. The chunk still holds
    // the plain pointer and must not append after this.
    writer.reset();
    EXPECT_EQ(files.read(QStringLiteral("chunks")), QByteArray("headinst\x07\0\0\0"
                                                               "1234567\0",
                                                               20)
                                                        + QByteArray("uuid\0\0\0\0\0\0\0\x11", 12)
                                                        + QByteArray(16, '\x11') + QByteArray("\x09\0", 2));
}

} // namespace
