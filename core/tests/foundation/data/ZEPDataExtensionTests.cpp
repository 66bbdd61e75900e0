/*
 * Checks Base64 encoding, MD5 and SHA-1 digests, and big-endian reads at a byte position. Encoded
 * text is compared with Python's base64 module and digests with the md5sum and sha1sum tools, on
 * seeded pseudo-random buffers, so a failure can be repeated with the same bytes. The reads are
 * compared with values worked out by hand, and must give no value once part of it would lie
 * outside the data.
 */
#include "foundation/data/ZEPDataExtension.h"

#include "support/TestTool.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

using namespace ZEPDataExtension;

namespace {

QByteArray randomBytes(qsizetype length, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(length, '\0');
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

} // namespace

TEST(ZEPDataExtension, Base64MatchesPython)
{
    EXPECT_EQ(encodeBase64("abcd"), QStringLiteral("YWJjZA=="));
    EXPECT_EQ(encodeBase64(QByteArray()), QString());

    QList<QByteArray> buffers;
    QByteArray input;
    for (int length = 0; length < 12; ++length) {
        // Lengths run 0, 7, 14 up to 77, whose remainders by 3 cycle through 0, 1 and 2, so every
        // padding form occurs.
        buffers.append(randomBytes(length * 7, quint32(length)));
        // The empty buffer becomes an empty line, which the script keeps: it drops only the piece
        // after the last newline.
        input += buffers.last().toHex() + "\n";
    }
    const QList<QByteArray> expected =
        TestTool::python(QStringLiteral("import sys, base64\n"
                                        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                        "    print(base64.b64encode(bytes.fromhex(line)).decode())\n"),
                         input)
            .split('\n');
    // A final newline would leave one extra empty piece, so a lower bound is enough to keep the
    // indexing below inside the list.
    ASSERT_GE(expected.size(), buffers.size());
    for (qsizetype i = 0; i < buffers.size(); ++i)
        EXPECT_EQ(encodeBase64(buffers[i]), QString::fromLatin1(expected[i])) << i;
}

TEST(ZEPDataExtension, DigestsMatchMd5sumAndSha1sum)
{
    EXPECT_EQ(md5String(QByteArray()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("random.bin"));
    const QByteArray bytes = randomBytes(100003, 42);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes buffered bytes, which the external tools must find in the file.
    file.close();

    // The tool prints the digest before the file name; 16 bytes make 32 hex digits, and SHA-1's 20
    // bytes make 40.
    const QByteArray md5 = TestTool::run(QStringLiteral("/usr/bin/md5sum"), {path}).left(32);
    const QByteArray sha1 = TestTool::run(QStringLiteral("/usr/bin/sha1sum"), {path}).left(40);
    EXPECT_EQ(md5String(bytes), QString::fromLatin1(md5));
    EXPECT_EQ(md5Digest(bytes).toHex(), md5);
    EXPECT_EQ(sha1Digest(bytes).toHex(), sha1);
    EXPECT_EQ(sha1Digest(bytes).size(), 20);
}

// Reads near the end of short data: a value only when every byte is there.
TEST(ZEPDataExtension, BigEndianReadsStayInsideTheData)
{
    const QByteArray data = QByteArray::fromHex("80FF7F0102");
    EXPECT_EQ(byteValueAtPosition(data, 0), qint8(-128));
    EXPECT_EQ(byteValueAtPosition(data, 2), qint8(127));
    EXPECT_EQ(bigShortValueAtPosition(data, 0), qint16(-32513)); // 0x80FF
    EXPECT_EQ(bigShortValueAtPosition(data, 3), qint16(0x0102));
    EXPECT_EQ(bigIntValueAtPosition(data, 0), qint32(0x80FF7F01));
    EXPECT_EQ(bigIntValueAtPosition(data, 1), qint32(-8453886)); // 0xFF7F0102

    // Adding the size to these positions wraps around: huge - 1 plus 2 gives 0, which a bounds
    // check on the sum would accept.
    const quint64 huge = std::numeric_limits<quint64>::max();
    struct Case
    {
        int size;
        quint64 position;
    } outside[] = {{1, 5}, {2, 4}, {4, 2}, {1, huge}, {2, huge - 1}, {4, huge - 2}};
    for (const Case &c : outside) {
        const bool hasValue = c.size == 1   ? byteValueAtPosition(data, c.position).has_value()
                              : c.size == 2 ? bigShortValueAtPosition(data, c.position).has_value()
                                            : bigIntValueAtPosition(data, c.position).has_value();
        EXPECT_FALSE(hasValue) << c.size << " bytes at " << c.position;
    }
    EXPECT_FALSE(byteValueAtPosition(QByteArray(), 0));
}
