/*
 * Feeds APE tags to the parser as plain bytes and compares the metadata map it fills. The helpers
 * nest: littleEndian32 makes the number fields, item puts two of them before a key and value, and
 * tag closes the items with a footer, so a test can spoil one field and keep the others valid.
 * Other input comes from a Python script, which has to run before its output is read.
 */
#include "files/bytes/ZEPFileReader.h"
#include "files/metadata/ZEPAPETag.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

class ZEPAPETagTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    QVariantMap parsedBytes(const QByteArray &bytes)
    {
        QVariantMap metadata;
        ZEPAPETag::parseAPETag(*ZEPFileReader::readerWithData(bytes), metadata);
        return metadata;
    }
};

QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    // Four bytes are written through the pointer, so the array needs its size beforehand; 1000
    // becomes E8 03 00 00.
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray item(const QByteArray &key, const QByteArray &value, quint32 flags = 0)
{
    // The size field counts the value alone: Title with "a" stores 1 but takes 8 + 5 + 1 + 1 = 15
    // bytes.
    return littleEndian32(quint32(value.size())) + littleEndian32(flags) + key + '\0' + value;
}

QByteArray tag(const QByteArray &items, quint32 count)
{
    // The footer is 8 + 4 + 4 + 4 + 12 = 32 bytes, which the size field adds to the items.
    return items + "APETAGEX" + littleEndian32(2000) + littleEndian32(quint32(items.size()) + 32)
           + littleEndian32(count) + QByteArray(12, '\0');
}

TEST_F(ZEPAPETagTest, ReadsTheItemsMutagenWritesInLowerCase)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAPETagFuzz.py"), {path(QString())});
    const QVariantMap metadata = parsedBytes(read(QStringLiteral("binary")));
    EXPECT_EQ(metadata.value(QStringLiteral("title")), QStringLiteral("Titel ä"));
    EXPECT_EQ(metadata.value(QStringLiteral("artist")), QStringLiteral("Artist"));
    EXPECT_EQ(metadata.value(QStringLiteral("trackNumber")), 3.0);
}

TEST_F(ZEPAPETagTest, TellsBinaryFromTextItemsAndStopsAtDamage)
{
    // The last item's key begins within 256 bytes of the end.
    const QByteArray items = item("Title", "a") + item("COMMENT", "\x01\x02", 2) + item("Album", "b");
    // The ten bytes in front show that the tag is found from the end of the data. Flag value 2
    // makes the comment a QByteArray, where the others are strings.
    EXPECT_EQ(parsedBytes(QByteArray(10, 'x') + tag(items, 3)),
              (QVariantMap{{QStringLiteral("title"), QStringLiteral("a")},
                           {QStringLiteral("comments"), QByteArray("\x01\x02", 2)},
                           {QStringLiteral("album"), QStringLiteral("b")}}));
    // A value size beyond the tag ends the read after the items before it.
    const QByteArray damaged = item("Title", "a") + littleEndian32(1000) + littleEndian32(0) + "Album" + '\0' + "b";
    EXPECT_EQ(parsedBytes(tag(damaged, 2)), (QVariantMap{{QStringLiteral("title"), QStringLiteral("a")}}));
    // A key without its zero byte within 256 bytes, a count beyond the
    // items, a tag larger than the file, no footer.
    EXPECT_TRUE(
        parsedBytes(tag(littleEndian32(1) + littleEndian32(0) + QByteArray(300, 'k') + '\0' + "v", 1)).isEmpty());
    EXPECT_EQ(parsedBytes(tag(item("Title", "a"), 50)).size(), 1);
    QByteArray tooLarge = tag(item("Title", "a"), 1);
    // The size field starts 12 bytes into the 32-byte footer, so 20 bytes before the end.
    tooLarge.replace(tooLarge.size() - 20, 4, littleEndian32(100000));
    EXPECT_TRUE(parsedBytes(tooLarge).isEmpty());
    EXPECT_TRUE(parsedBytes(item("Title", "a")).isEmpty());
}

} // namespace

// Declared between the two unnamed namespaces, since inside one it would name a different
// function, local to this file.
int ZEPAPETagFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAPETagTest, FuzzInputsReadWithinTheirBytes)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAPETagFuzz.py"), {path(QString())});
    QList<QByteArray> seeds{read(QStringLiteral("text")), read(QStringLiteral("binary")),
                            read(QStringLiteral("not-utf8"))};
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 3000, 20261221, ZEPAPETagFuzzOneInput);
}

} // namespace
