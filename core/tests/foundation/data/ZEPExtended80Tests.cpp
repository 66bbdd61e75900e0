/*
 * Checks the conversion between double and the 10-byte big-endian extended format, in both
 * directions. Sample rates are compared with the headers of AIFF files that sox writes; special
 * values and edge patterns are compared with bytes written out by hand. A last test sends doubles
 * through both conversions and expects them back exactly.
 */
#include "foundation/data/ZEPExtended80.h"

#include "support/TestTool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using Extended = std::array<unsigned char, 10>;

Extended extendedFor(double value)
{
    Extended bytes;
    // The filler makes a byte that the conversion leaves unwritten show up in the comparison.
    bytes.fill(0xEE);
    ZEPGetExtended80ForDouble(bytes.data(), value);
    return bytes;
}

// The text must decode to at most 10 bytes, because the copy has no bound of its own; shorter text
// leaves zeros at the end.
Extended extendedFromHex(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    Extended result{};
    std::copy(bytes.cbegin(), bytes.cend(), result.begin());
    return result;
}

// The sample-rate bytes of the COMM chunk of an AIFF file sox writes.
QByteArray soxSampleRateBytes(int rate, const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("r%1.aiff").arg(rate));
    TestTool::run(QStringLiteral("/usr/bin/sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                   QStringLiteral("1"), path, QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("0.01")});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray aiff = file.readAll();
    const qsizetype comm = aiff.indexOf("COMM");
    // Skips the chunk's name and size (4 + 4 bytes), then channel count, frame count and sample
    // size (2 + 4 + 2), to reach the 10 bytes of the rate.
    return comm < 0 ? QByteArray() : aiff.mid(comm + 8 + 8, 10);
}

} // namespace

TEST(ZEPExtended80, SampleRatesMatchSoxAIFFHeaders)
{
    // 44100 is 0xAC44 and lies between 2^15 and 2^16. The exponent is 16383 + 15 = 0x400E, and the
    // mantissa starts at its highest bit, which this format stores explicitly.
    EXPECT_EQ(extendedFor(44100), extendedFromHex("400EAC44000000000000"));

    QTemporaryDir folder;
    for (int rate :
         {8000, 11025, 22050, 32000, 44056, 44100, 47952, 48000, 88200, 96000, 176400, 192000, 352800, 384000}) {
        const QByteArray sox = soxSampleRateBytes(rate, folder.path());
        // An empty result means that the file could not be opened or has no COMM chunk.
        ASSERT_EQ(sox.size(), 10) << rate;
        const Extended ours = extendedFor(rate);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(ours.data()), 10).toHex(), sox.toHex()) << rate;
        EXPECT_EQ(ZEPDoubleFromExtended80(reinterpret_cast<const unsigned char *>(sox.constData())), rate);
    }
}

TEST(ZEPExtended80, SpecialValuesAreWrittenByTheRules)
{
    // For -2.5 = -1.25 * 2 the sign bit and exponent 16384 give C000, and 1.25 is binary 1.01,
    // giving A0. The smallest denormal, 2^-1074, gets exponent 16383 - 1074 = 0x3BCD.
    struct Case
    {
        double value;
        const char *bytes;
    } cases[] = {
        {0.0, "00000000000000000000"},
        {-0.0, "00000000000000000000"}, // the sign of zero is dropped
        {1.0, "3FFF8000000000000000"},
        {-2.5, "C000A000000000000000"},
        {HUGE_VAL, "7FFF0000000000000000"},
        {-HUGE_VAL, "FFFF0000000000000000"},
        {std::nan(""), "7FFF0000000000000000"},
        {DBL_TRUE_MIN, "3BCD8000000000000000"}, // a double denormal is a normal extended
    };
    for (const Case &c : cases)
        EXPECT_EQ(extendedFor(c.value), extendedFromHex(c.bytes)) << c.value;
}

TEST(ZEPExtended80, ReadingHandlesEveryBitPattern)
{
    // Exponent 43FE means 2^1023, the last power of two a double holds; 43FF is one step beyond.
    // In the last row bit 11 of the 64-bit mantissa is worth 2^(11-63) = 2^-52.
    struct Case
    {
        const char *bytes;
        double value;
    } cases[] = {
        {"00000000000000000000", 0.0},       {"7FFF0000000000000000", HUGE_VAL},
        {"FFFFC000000000000001", -HUGE_VAL}, // a not-a-number pattern reads as infinity
        {"00008000000000000000", 0.0}, // extended denormal far below double range
        {"00000000000000000001", 0.0},       {"43FE8000000000000000", std::ldexp(1.0, 1023)},
        {"43FF8000000000000000", HUGE_VAL}, // beyond double range
        {"3FFFC000000000000000", 1.5},       {"3FFF8000000000000800", 1.0 + std::ldexp(1.0, -52)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZEPDoubleFromExtended80(extendedFromHex(c.bytes).data()), c.value) << c.bytes;
    // Negative zero compares equal to zero, so the sign needs its own check. Reading keeps it,
    // although writing drops it.
    EXPECT_TRUE(std::signbit(ZEPDoubleFromExtended80(extendedFromHex("80000000000000000000").data())));
}

TEST(ZEPExtended80, DoublesRoundTrip)
{
    // A double's 53 significant bits and its exponent range both fit in the extended format, so
    // exact equality can be demanded.
    for (double value : {DBL_TRUE_MIN, DBL_MIN, DBL_MAX, -DBL_MAX, 1.0 / 3.0, -12345.678, 29.97, 1e-300}) {
        const Extended bytes = extendedFor(value);
        EXPECT_EQ(ZEPDoubleFromExtended80(bytes.data()), value) << value;
    }
}
