/*
 * Checks ZEPStringWithFormat against a table of formats and arguments. The rows are formatted
 * while the array is built, so the loop only compares finished strings. They cover integer widths,
 * padding, numbered and starred arguments, and what is left when an argument is missing or a
 * conversion is unknown.
 */
#include "foundation/text/ZEPFormat.h"

#include <gtest/gtest.h>

// Each row: the format as the strings tables write it, and what C's printf
// (or, for %@, the value's own text) gives.
TEST(ZEPFormat, ConversionsAsTheStringsTablesUseThem)
{
    const QString name = QStringLiteral("Take 1");
    // 0x100000005 is 2^32 + 5, so %d, which takes the low 32 bits, gives 5, while %qi keeps the
    // whole 4294967301.
    struct Case
    {
        QString got;
        // UTF-8, decoded in the loop, because the %C row expects a character outside ASCII.
        const char *expected;
    } cases[] = {
        {ZEPStringWithFormat("%@ %@ %@.", "Copying", "failed because", "no room"), "Copying failed because no room."},
        {ZEPStringWithFormat("%@ x", ""), " x"},
        {ZEPStringWithFormat("%d|%ld|%lu|%zd|%qi", -3, qint64(-4), quint64(5), qint64(6), qint64(-7)), "-3|-4|5|6|-7"},
        {ZEPStringWithFormat("%08x", 0x1234567890ULL), "34567890"}, // no 64-bit modifier: low word
        {ZEPStringWithFormat("%d", qint64(0x100000005)), "5"},
        {ZEPStringWithFormat("%qi", qint64(0x100000005)), "4294967301"},
        {ZEPStringWithFormat("%04X|%06X", 0xAB, 0xABCDEF), "00AB|ABCDEF"},
        {ZEPStringWithFormat("%+.1f dB", -0.04), "-0.0 dB"},
        {ZEPStringWithFormat("%02qi:%03qi", qint64(7), qint64(42)), "07:042"},
        {ZEPStringWithFormat("%c%c%c%c", 'l', 'p', 'c', 'm'), "lpcm"},
        {ZEPStringWithFormat("%C", QChar(0x00B5)), "\u00B5"},
        {ZEPStringWithFormat("100%%"), "100%"},
        {ZEPStringWithFormat("%2$@ %1$@", "b", "a"), "a b"},
        {ZEPStringWithFormat("%-6@|%6@", "ab", "cd"), "ab    |    cd"},
        {ZEPStringWithFormat("%*d", 4, 7), "   7"},
        {ZEPStringWithFormat("%@ and %@", name), "Take 1 and "}, // missing argument
        {ZEPStringWithFormat("%@", 0.5), "0.5"},
        {ZEPStringWithFormat("%@", qint64(48000)), "48000"},
        {ZEPStringWithFormat("%y stays"), "%y stays"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
}
