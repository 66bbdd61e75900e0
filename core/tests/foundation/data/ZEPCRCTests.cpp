#include "foundation/data/ZEPCRC.h"

#include "support/TestTool.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {
const QByteArray kCheckInput = QByteArrayLiteral("123456789");
}

TEST(ZEPCRC, PresetsGiveTheirCheckValues)
{
    ZEPCRC crc32 = ZEPCRC::crc();
    ZEPCRC gsm = ZEPCRC::crcForCCITT16();
    EXPECT_EQ(crc32.crcForData(kCheckInput), 0xCBF43926u);
    EXPECT_EQ(gsm.crcForData(kCheckInput), 0xCE3Cu);
    EXPECT_EQ(crc32.crcForString(QStringLiteral("abc")), 0x352441C2u);
    // empty input: the initial value through reflection and final XOR
    EXPECT_EQ(crc32.crcForBuffer(nullptr, 0), 0u);
    EXPECT_EQ(gsm.crcForData(QByteArray()), 0xFFFFu);
    // a text counts only up to its first zero character
    EXPECT_EQ(crc32.crcForString(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")), 0x352441C2u);
}

// Random buffers against python's zlib.crc32 and binascii.crc_hqx (which is
// CRC-16/XMODEM; the GSM variant is its inverse).
TEST(ZEPCRC, RandomBuffersMatchPython)
{
    QRandomGenerator random(1234);
    QList<QByteArray> buffers;
    QByteArray input;
    for (int length : {1, 2, 7, 64, 255, 1000, 4099}) {
        QByteArray buffer(length, '\0');
        for (char &byte : buffer)
            byte = char(random.bounded(256));
        buffers.append(buffer);
        input += buffer.toHex() + '\n';
    }
    const QList<QByteArray> lines =
        TestTool::python(QStringLiteral("import sys, zlib, binascii\n"
                                        "for line in sys.stdin.read().split():\n"
                                        "    d = bytes.fromhex(line)\n"
                                        "    print(zlib.crc32(d), binascii.crc_hqx(d, 0) ^ 0xFFFF)\n"),
                         input)
            .trimmed()
            .split('\n');
    ASSERT_EQ(lines.size(), buffers.size());
    ZEPCRC crc32;
    ZEPCRC gsm = ZEPCRC::crcForCCITT16();
    for (qsizetype i = 0; i < buffers.size(); ++i) {
        const QList<QByteArray> expected = lines[i].split(' ');
        EXPECT_EQ(crc32.crcForData(buffers[i]), expected[0].toUInt()) << "buffer " << i;
        EXPECT_EQ(gsm.crcForData(buffers[i]), expected[1].toUInt()) << "buffer " << i;
    }
}

// Other members of the published catalogue, configured through the
// setters: both reflection paths, mixed reflection, and widths below a byte.
TEST(ZEPCRC, ConfiguredParameterSetsGiveCatalogueCheckValues)
{
    struct Case
    {
        const char *name;
        bool fromCRC32; // output reflected (the CRC-32 preset) or not (CCITT16)
        quint32 order, polynomial, initialValue, xorValue;
        bool reflectInput;
        quint32 check;
    } cases[] = {
        {"CRC-16/ARC", true, 16, 0x8005, 0, 0, true, 0xBB3D},
        {"CRC-8/SMBUS", false, 8, 0x07, 0, 0, false, 0xF4},
        {"CRC-12/UMTS", true, 12, 0x80F, 0, 0, false, 0xDAF},
        {"CRC-5/USB", true, 5, 0x05, 0x1F, 0x1F, true, 0x19},
        {"CRC-3/GSM", false, 3, 0x3, 0, 0x7, false, 0x4},
        {"CRC-32/BZIP2", false, 32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, false, 0xFC891918},
    };
    for (const Case &c : cases) {
        ZEPCRC crc = c.fromCRC32 ? ZEPCRC() : ZEPCRC::crcForCCITT16();
        crc.setOrder(c.order);
        crc.setPolynomial(c.polynomial);
        crc.setInitialValue(c.initialValue);
        crc.setXorValue(c.xorValue);
        crc.setReflectInput(c.reflectInput);
        EXPECT_EQ(crc.crcForData(kCheckInput), c.check) << c.name;
    }
}

TEST(ZEPCRC, SettersIgnoreValuesOutsideTheOrder)
{
    ZEPCRC gsm = ZEPCRC::crcForCCITT16();
    gsm.setOrder(0);
    gsm.setOrder(33);
    gsm.setPolynomial(0x11021); // a bit above the 16th
    gsm.setInitialValue(0x10000);
    gsm.setXorValue(0x1FFFF);
    EXPECT_EQ(gsm.crcForData(kCheckInput), 0xCE3Cu);

    // a change after a computation rebuilds the table
    ZEPCRC crc;
    EXPECT_EQ(crc.crcForData(kCheckInput), 0xCBF43926u);
    crc.setReflectInput(false);
    EXPECT_EQ(crc.crcForData(kCheckInput), 0x1898913Fu); // reflected output only
    crc.setReflectInput(true);
    EXPECT_EQ(crc.crcForData(kCheckInput), 0xCBF43926u);
}

TEST(ZEPCRC, ReflectReversesTheLowBits)
{
    struct Case
    {
        quint32 value, bits, expected;
    } cases[] = {
        {0x1, 8, 0x80},        {0xF0F, 8, 0xF0}, // bits above the count are dropped
        {0x1234, 0, 0x1234}, // no bits: unchanged
        {0x1, 32, 0x80000000}, {0x80000000, 32, 0x1}, {0x3, 40, 0}, // destinations beyond 32 bits fall away
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZEPCRC::reflect(c.value, c.bits), c.expected) << std::hex << c.value << " " << c.bits;
}
