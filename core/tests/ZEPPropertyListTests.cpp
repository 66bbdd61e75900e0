#include "platform/ZEPPropertyList.h"

#include <gtest/gtest.h>

namespace {

QVariant readText(const QByteArray &text, ZEPErrorRef *error = nullptr, ZEPPropertyList::Format *format = nullptr)
{
    return ZEPPropertyList::read(text, error, format);
}

} // namespace

TEST(ZEPPropertyListOpenStep, NestedDocumentWithCommentsAndEscapes)
{
    const QByteArray text = R"(// a settings file
        {
            name = "Take \"1\"\n\tend\\";   /* a block
                                               comment */
            bare = file.wav-2_$+/:x;
            data = <0fbd 7788
                    00FF>;
            empty = <>;
            list = ( a, "b c", ( ), { k = v; }, );
            nested = { inner = { deepest = ( 1, 2 ) ; } ; } ;
            unicode = "\U00e9\U266B\Ud834\UDD1E";
            octal = "\101\0\351x";
            other = "\q\'//not a comment";
            'single' = 'say "hi"';
            "caf\U00e9" = "\u00e9";
        }
        // trailing comment)";
    ZEPErrorRef error;
    ZEPPropertyList::Format format = ZEPPropertyList::Format::XML;
    const QVariant got = readText(text, &error, &format);
    ASSERT_FALSE(error) << error->description().toStdString();
    EXPECT_EQ(format, ZEPPropertyList::Format::OpenStep);

    const QVariantMap expected = {
        {"name", "Take \"1\"\n\tend\\"},
        {"bare", "file.wav-2_$+/:x"},
        {"data", QByteArray::fromHex("0fbd778800ff")},
        {"empty", QByteArray()},
        {"list", QVariantList{"a", "b c", QVariantList(), QVariantMap{{"k", "v"}}}},
        {"nested", QVariantMap{{"inner", QVariantMap{{"deepest", QVariantList{"1", "2"}}}}}},
        {"unicode", QString::fromUtf8("\u00e9\u266b\U0001D11E")}, // a surrogate pair makes one character
        {"octal", QStringLiteral("A") + QChar(0) + QChar(0xE9) + QStringLiteral("x")},
        {"other", "q'//not a comment"},
        {"single", "say \"hi\""},
        {QString::fromUtf8("caf\u00e9"), "u00e9"}, // only the capital \U is an escape
    };
    EXPECT_EQ(got, QVariant(expected));
}

TEST(ZEPPropertyListOpenStep, StringsFileForm)
{
    struct Case {
        QByteArray text;
        QVariant expected;
        const char *why;
    } cases[] = {
        {"/* Menu titles */\n\"Open\" = \"\\U00d6ffnen\";\n// next\n\"Quit\" = \"Beenden\";\n",
         QVariantMap{{"Open", QString::fromUtf8("\u00d6ffnen")}, {"Quit", "Beenden"}}, "entries without braces"},
        {"key = value;", QVariantMap{{"key", "value"}}, "bare key and value"},
        {"\"a\" = (x, y);", QVariantMap{{"a", QVariantList{"x", "y"}}}, "any value in an entry"},
        {"  // nothing but a comment\n", QVariantMap(), "an empty strings file"},
        {"\"lone\"", "lone", "one string is a string, not an entry"},
        {"<0fbd 7788>", QByteArray::fromHex("0fbd7788"), "top-level data is not XML"},
    };
    for (const Case &c : cases) {
        ZEPErrorRef error;
        EXPECT_EQ(readText(c.text, &error), c.expected) << c.why;
        EXPECT_FALSE(error) << c.why;
    }
}

TEST(ZEPPropertyListOpenStep, TextEncodings)
{
    const QString text = QString::fromUtf8("\"Title\" = \"Pr\u00e4sentation \u266b\";");
    const QVariant expected = QVariantMap{{"Title", QString::fromUtf8("Pr\u00e4sentation \u266b")}};

    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    for (QChar c : text) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    EXPECT_EQ(readText(utf16le), expected);
    EXPECT_EQ(readText(utf16be), expected);
    EXPECT_EQ(readText("\xEF\xBB\xBF" + text.toUtf8()), expected);
}

TEST(ZEPPropertyListOpenStep, MalformedTextIsRefused)
{
    struct Case {
        QByteArray text;
        const char *why;
    } cases[] = {
        {"{ a = b }", "entry without ';'"},
        {"{ a = b;", "dictionary not closed"},
        {"{ a b; }", "entry without '='"},
        {"{ = b; }", "entry without a key"},
        {"{ (x) = b; }", "a key that is not a string"},
        {"( a b )", "array without ','"},
        {"( a, ", "array not closed"},
        {"(,)", "comma with no element"},
        {"\"open", "string not closed"},
        {"\"bad \\U\"", "\\U without digits"},
        {"\"bad \\777\"", "octal escape above 377"},
        {"<0fb>", "half a byte"},
        {"<0fxz>", "not hexadecimal"},
        {"<0f", "data not closed"},
        {"/* never closed", "comment not closed"},
        {"a = b; junk", "strings file entry not finished"},
        {"(a) = b;", "strings file entry with a non-string key"},
        {"a b", "junk after the value"},
        {"{ a = b; } }", "junk after the dictionary"},
        {"{ a = #; }", "character outside the bare-string set"},
        {"\"\xC3\x28\"", "invalid UTF-8"},
        {QByteArray(600, '(') + QByteArray(600, ')'), "nesting deeper than the limit"},
        {QByteArray("{ a = ") + QByteArray(600, '{'), "deep and unterminated"},
    };
    for (const Case &c : cases) {
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPPropertyList::readOpenStep(c.text, &error).isValid()) << c.why;
        ASSERT_TRUE(error) << c.why;
        EXPECT_TRUE(error->isKindOf<ZEPCocoaError>()) << c.why;
        EXPECT_EQ(error->code(), ZEPPropertyList::ReadCorruptError) << c.why;
    }
}

TEST(ZEPPropertyListOpenStep, NestingUpToTheLimitReads)
{
    const int depth = ZEPPropertyList::MaximumNestingDepth;
    const QByteArray text = QByteArray(depth, '(') + "x" + QByteArray(depth, ')');
    QVariant value = readText(text);
    for (int level = 0; level < depth; ++level) {
        ASSERT_TRUE(ZEPPlist::isArray(value)) << level;
        value = value.toList().value(0);
    }
    EXPECT_EQ(value, QVariant("x"));
}

// Binary and XML keep going to libplist; only they may start with their
// own signatures.
TEST(ZEPPropertyListOpenStep, FormatDetection)
{
    const QVariantMap value = {{"a", qint64(1)}};
    for (ZEPPropertyList::Format written : {ZEPPropertyList::Format::XML, ZEPPropertyList::Format::Binary}) {
        ZEPPropertyList::Format detected = ZEPPropertyList::Format::OpenStep;
        EXPECT_EQ(readText(ZEPPropertyList::write(value, written), nullptr, &detected), QVariant(value));
        EXPECT_EQ(detected, written);
    }
    ZEPPropertyList::Format detected = ZEPPropertyList::Format::OpenStep;
    const QByteArray xml =
        "\n <?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><string>x</string></plist>";
    EXPECT_EQ(readText(xml, nullptr, &detected), QVariant("x"));
    EXPECT_EQ(detected, ZEPPropertyList::Format::XML);
    EXPECT_EQ(readText("\xEF\xBB\xBF" + xml), QVariant("x")); // with a byte-order mark
}

// The scalar predicates the formatter, the archiver and the form encoder
// share: booleans are no numbers, one-byte integers are integers and bytes.
TEST(ZEPPlistPredicates, ScalarKinds)
{
    struct Case {
        QVariant value;
        bool isSigned, isUnsigned, isByte, isReal, isBoolean;
    } cases[] = {
        {QVariant::fromValue(short(-1)), true, false, false, false, false},
        {QVariant(-1), true, false, false, false, false},
        {QVariant::fromValue(-1L), true, false, false, false, false},
        {QVariant(qint64(-1)), true, false, false, false, false},
        {QVariant::fromValue(qint8(-1)), true, false, true, false, false},
        {QVariant::fromValue(ushort(1)), false, true, false, false, false},
        {QVariant(1u), false, true, false, false, false},
        {QVariant::fromValue(1UL), false, true, false, false, false},
        {QVariant(quint64(1)), false, true, false, false, false},
        {QVariant::fromValue(quint8(1)), false, true, true, false, false},
        {QVariant(1.5), false, false, false, true, false},
        {QVariant(1.5f), false, false, false, true, false},
        {QVariant(true), false, false, false, false, true},
        {QVariant(QStringLiteral("1")), false, false, false, false, false},
        {QVariant(), false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.typeName() ? c.value.typeName() : "invalid");
        EXPECT_EQ(ZEPPlist::isSignedInteger(c.value), c.isSigned);
        EXPECT_EQ(ZEPPlist::isUnsignedInteger(c.value), c.isUnsigned);
        EXPECT_EQ(ZEPPlist::isInteger(c.value), c.isSigned || c.isUnsigned);
        EXPECT_EQ(ZEPPlist::isByte(c.value), c.isByte);
        EXPECT_EQ(ZEPPlist::isReal(c.value), c.isReal);
        EXPECT_EQ(ZEPPlist::isNumber(c.value), c.isSigned || c.isUnsigned || c.isReal);
        EXPECT_EQ(ZEPPlist::isBoolean(c.value), c.isBoolean);
    }
}
