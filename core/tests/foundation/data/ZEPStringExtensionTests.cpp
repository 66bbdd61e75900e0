/*
 * Checks the string helpers: four-character codes, Base64 decoding, tag removal and XML escapes,
 * lossy ASCII as C and Pascal strings, and file names. Tables of cases fix the edge rules, while
 * Python supplies the reference for Mac Roman and for bulk Base64 data. Base64 is tested at two
 * levels: decodeBase64 takes text, and baseDecode takes raw bytes with a length, optionally
 * writing into a caller's buffer.
 */
#include "foundation/data/ZEPStringExtension.h"

#include "support/TestTool.h"

#include <gtest/gtest.h>

using namespace ZEPStringExtension;

TEST(ZEPStringExtension, FourCharCodes)
{
    EXPECT_EQ(stringWithFourCharCode(0x6C70636D), QStringLiteral("lpcm"));
    // One unprintable byte, here a zero and on the next line a tab, turns the whole code into four
    // spaces instead of blanking just that character.
    EXPECT_EQ(stringWithFourCharCode(0x6C70636D & 0xFFFFFF00), QStringLiteral("    "));
    EXPECT_EQ(stringWithFourCharCode(0x6C706309), QStringLiteral("    "));
    EXPECT_EQ(stringWithFourCharCode(0xA9415254), QStringLiteral("\u00A9ART"));

    // Short text is aligned to the low end, so "ab" gives 0x00006162, and only the first four
    // bytes of long text count. Bytes are UTF-8 here but Mac Roman in the other direction, so
    // codes outside ASCII need not survive a round trip.
    struct Case
    {
        QString text;
        quint32 code;
    } cases[] = {
        {QStringLiteral("lpcm"), 0x6C70636D},
        {QStringLiteral("ab"), 0x00006162},
        {QStringLiteral("abc"), 0x00616263},
        {QStringLiteral("abcde"), 0x61626364},
        {QString(), 0},
        {QStringLiteral("\u00E9t\u00E9"), 0xC3A974C3}, // UTF-8 bytes, cut after four
    };
    for (const Case &c : cases)
        EXPECT_EQ(fourCharCode(c.text), c.code) << c.text.toStdString();
}

// The upper half of Mac Roman, compared with python's codec.
TEST(ZEPStringExtension, FourCharCodesReadMacRoman)
{
    const QString expected = QString::fromUtf8(TestTool::python(
        QStringLiteral("import sys\n"
                       "sys.stdout.buffer.write(bytes(range(128, 256)).decode('mac_roman').encode('utf-8'))\n")));
    // One UTF-16 unit for each byte is what lets the loop index by byte - 0x80.
    ASSERT_EQ(expected.size(), 128);
    // The other three bytes are two spaces and an "A", all printable, so only the byte under test
    // can affect the result.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        EXPECT_EQ(stringWithFourCharCode(quint32(byte) << 24 | 0x202041).at(0), expected.at(byte - 0x80)) << byte;
}

TEST(ZEPStringExtension, Base64DecodingFollowsTheStrictRules)
{
    // In "ZA==" the two letters carry 12 bits, of which 8 form "d" and 4 are unused. "B" sets the
    // lowest of those, so "ZB==" is refused; "ZGV=" likewise sets one of its 2 unused bits, where
    // "ZGU=" leaves them clear.
    struct Case
    {
        const char *text;
        const char *decoded; // null: the decoding fails
    } cases[] = {
        {"YWJjZA==", "abcd"},
        {"YW Jj ZA==", "abcd"},
        {"YWJjZA= \n=  ", "abcd"}, // white space between and after the padding
        {"YWJjZGU=", "abcde"},
        {"YWJjZGVm", "abcdef"},
        {"\tYWJj\r\nZGVm\n", "abcdef"},
        {"YWJjZA=x", nullptr},
        {"YWJjZB==", nullptr}, // unused bits set
        {"YWJjZGV=", nullptr}, // unused bits set
        {"YWJ", nullptr}, // incomplete group
        {"YWJjZA=", nullptr}, // missing second "="
        {"YWJjZA==YQ==", nullptr}, // data after padding
        {"Y===", nullptr},
        {"====", nullptr},
        {"YW-j", nullptr},
        {"", nullptr},
        {"  \n", nullptr}, // no data character
    };
    for (const Case &c : cases) {
        // Failure is a missing value, not an empty array, and text without any data character
        // counts as failure.
        const auto decoded = decodeBase64(QString::fromLatin1(c.text));
        if (c.decoded)
            EXPECT_EQ(decoded, QByteArray(c.decoded)) << c.text;
        else
            EXPECT_FALSE(decoded) << c.text;
    }
    // non-ASCII text fails, though bytes 160 and 255 are white space to the decoder
    EXPECT_FALSE(decodeBase64(QStringLiteral("YWJj\u00A0ZA==")));
    // The length of 10 takes in both odd bytes: 4 letters, 0xA0, 4 more characters and 0xFF.
    EXPECT_EQ(baseDecode("YWJj\xA0ZA==\xFF", 10), QByteArray("abcd"));
    // a zero byte ends the input
    EXPECT_EQ(baseDecode("YWJj\0garbage", 12), QByteArray("abc"));
}

TEST(ZEPStringExtension, Base64DecodingAgreesWithPython)
{
    // Lengths are n * 3 + n % 3, so all three padding forms occur, and the fixed seed repeats the
    // same data.
    const QList<QByteArray> lines =
        TestTool::python(QStringLiteral("import base64, random\n"
                                        "random.seed(7)\n"
                                        "for n in range(1, 41):\n"
                                        "    data = bytes(random.randrange(256) for _ in range(n * 3 + n % 3))\n"
                                        "    text = base64.b64encode(data).decode()\n"
                                        "    assert base64.b64decode(text, validate=True) == data\n"
                                        "    print(text, data.hex())\n"))
            .trimmed()
            .split('\n');
    ASSERT_EQ(lines.size(), 40);
    for (const QByteArray &line : lines) {
        // Base64 text holds no space, so the split separates it cleanly from the hex digits.
        const QList<QByteArray> fields = line.split(' ');
        const QByteArray expected = QByteArray::fromHex(fields.value(1));
        EXPECT_EQ(decodeBase64(QString::fromLatin1(fields[0])), expected) << line.toStdString();
    }
}

TEST(ZEPStringExtension, Base64DecoderNeverWritesPastItsDestination)
{
    // Eight letters decode to six bytes. With room for five the call must return 0 and leave the
    // sixth byte alone; with room for six the 0x55 marker behind them must survive.
    char destination[8] = {0, 0, 0, 0, 0, 0, 0x55, 0x55};
    EXPECT_EQ(baseDecode("YWJjZGVm", 8, destination, 5), 0u);
    EXPECT_EQ(destination[5], 0);
    EXPECT_EQ(baseDecode("YWJjZGVm", 8, destination, 6), 6u);
    EXPECT_EQ(QByteArray(destination, 6), QByteArray("abcdef"));
    EXPECT_EQ(destination[6], 0x55);
    EXPECT_EQ(baseDecode(nullptr, 8, destination, 6), 0u);
    EXPECT_EQ(baseDecode("YWJjZGVm", 8, nullptr, 6), 0u);
}

TEST(ZEPStringExtension, TagsAndEscapes)
{
    // Each tag between two pieces of text becomes one space, so words that only a tag separated do
    // not run together.
    EXPECT_EQ(stringByDeletingHTMLTags(QStringLiteral("a<b>bold</b>word")), QStringLiteral("a bold word"));
    // leading white space of each piece goes, trailing white space stays
    EXPECT_EQ(stringByDeletingHTMLTags(QStringLiteral("  one \n<br>\n  two  <p>")), QStringLiteral("one \n two  "));
    // A tag that never closes swallows the rest of the text.
    EXPECT_EQ(stringByDeletingHTMLTags(QStringLiteral("x <unclosed tag")), QStringLiteral("x "));
    // Tags with no text around them leave no spaces behind.
    EXPECT_EQ(stringByDeletingHTMLTags(QStringLiteral("<p></p>")), QString());

    EXPECT_EQ(stringByAddingXMLEscapes(QStringLiteral("a&b\"c'd>e<f")),
              QStringLiteral("a&amp;b&quot;c&#x27;d&gt;e&lt;f"));
    // Text that already looks escaped is escaped again, so the function must be applied exactly
    // once.
    EXPECT_EQ(stringByAddingXMLEscapes(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
}

TEST(ZEPStringExtension, LossyASCII)
{
    struct Case
    {
        QString text;
        const char *ascii;
    } cases[] = {
        {QStringLiteral("Caf\u00E9 na\u0069\u0308ve"), "Cafe naive"}, // precomposed and combining marks
        {QStringLiteral("\uFB01le \u00B2"), "file 2"}, // compatibility forms
        {QStringLiteral("\u65E5\u672C \u00DF"), "?? ?"},
        {QStringLiteral("a\U0001F600b"), "a?b"}, // one "?" per character
    };
    for (const Case &c : cases)
        EXPECT_EQ(stringAsLossyASCIIString(c.text), QString::fromLatin1(c.ascii)) << c.ascii;

    // The length of 3 includes the terminating zero, which is part of the returned bytes.
    EXPECT_EQ(lossyASCIICString(QStringLiteral("\u00C5b")), QByteArray("Ab", 3));
    EXPECT_EQ(lossyASCIICString(QString()), QByteArray(1, '\0'));
}

TEST(ZEPStringExtension, PascalStringsHoldAtMost255Bytes)
{
    // The first byte holds the length, so 255 characters fill 256 bytes, and one more could not be
    // counted in that byte.
    const auto longest = lossyASCIIPascalString(QString(255, u'x'));
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->size(), 256);
    // The cast is needed where char is signed, since 0xFF would then read as -1.
    EXPECT_EQ(uchar(longest->at(0)), 0xFF);
    EXPECT_FALSE(lossyASCIIPascalString(QString(256, u'x')));
    // the limit counts converted bytes: 255 accented letters still fit
    EXPECT_TRUE(lossyASCIIPascalString(QString(255, u'\u00E9')));
    EXPECT_EQ(lossyASCIIPascalString(QString()), QByteArray(1, '\0'));
}

TEST(ZEPStringExtension, RangeAndFilename)
{
    // Lengths count UTF-16 units: one for the letter and two for the emoji.
    EXPECT_EQ(range(QStringLiteral("a\U0001F600")), (StringRange{0, 3}));
    // Only the last extension goes, a trailing slash is ignored, and a leading dot does not start
    // an extension.
    struct Case
    {
        const char *path;
        const char *name;
    } cases[] = {
        {"/tmp/scratch.tiff", "scratch"}, {"/tmp/archive.tar.gz", "archive.tar"}, {"/tmp/folder/", "folder"},
        {"noextension", "noextension"},   {"/home/.hidden", ".hidden"},           {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filename(QString::fromLatin1(c.path)), QString::fromLatin1(c.name)) << c.path;
}
