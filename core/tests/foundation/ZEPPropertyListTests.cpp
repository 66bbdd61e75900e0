/*
 * Checks reading and writing of property lists in three forms: OpenStep text, XML and binary.
 * Input comes from literals, from Python scripts that write files into a temporary directory, and
 * from binary lists laid out byte by byte, and goes mostly through ZEPPropertyList::read, which
 * picks the reader and reports the format it found. A refused input must give an invalid QVariant
 * together with an error, whose code separates damaged data from data that stands for too many
 * objects. The last test feeds valid samples of each form to the fuzz target.
 */
#include "foundation/ZEPPropertyList.h"

#include "support/FuzzInputs.h"
#include "support/TestTool.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

// Declared by hand, so the parameter types must match the definition or the test will not link.
int ZEPPropertyListFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

QVariant readText(const QByteArray &text, ZEPErrorRef *error = nullptr, ZEPPropertyList::Format *format = nullptr)
{
    return ZEPPropertyList::read(text, error, format);
}

} // namespace

TEST(ZEPPropertyListOpenStep, NestedDocumentWithCommentsAndEscapes)
{
    // In a raw literal the backslashes reach the parser untouched, so it is the reader and not the
    // compiler that resolves the escapes below.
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
    // Starts as a format the text is not in, so that the check below proves read has set it.
    ZEPPropertyList::Format format = ZEPPropertyList::Format::XML;
    const QVariant got = readText(text, &error, &format);
    ASSERT_FALSE(error) << error->description().toStdString();
    EXPECT_EQ(format, ZEPPropertyList::Format::OpenStep);

    // This form has no number type, so ( 1, 2 ) comes back as the strings "1" and "2". The comma
    // that ends the list adds no element. An octal escape gives the character with that value:
    // \101 is 65, the letter A, and \351 is 233, or 0xE9. An escape with no meaning of its own
    // just loses its backslash, which is how \q becomes q.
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
    // Entries without braces make a dictionary, a lone string stays a string, and text with
    // nothing but a comment is an empty dictionary. In the first case \U00d6 is followed by
    // "ffnen", whose first two letters are hexadecimal digits too: the escape has to stop after
    // four digits, or it would swallow them.
    struct Case
    {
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

    // The lengths are given with the marks, and each character is then split into its two bytes by
    // hand. U+266B is appended as 6B 26 for little endian and as 26 6B for big endian; no
    // character of the text needs a surrogate pair. The reader has only the mark to tell the two
    // orders apart by.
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
    // Each text breaks one rule. Octal 777 is 511, while 377, or 255, is the highest value one
    // byte can hold. The byte C3 opens a two-byte UTF-8 sequence, and 28 cannot continue it. The
    // 600 balanced parentheses are malformed only by their depth: with MaximumNestingDepth at 600
    // or more they would be a valid list and this case would fail.
    struct Case
    {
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
        // Calls the text reader directly, so that format detection has no say in what happens to
        // the inputs that start with '<'.
        EXPECT_FALSE(ZEPPropertyList::readOpenStep(c.text, &error).isValid()) << c.why;
        ASSERT_TRUE(error) << c.why;
        EXPECT_TRUE(error->isKindOf<ZEPCocoaError>()) << c.why;
        EXPECT_EQ(error->code(), ZEPPropertyList::ReadCorruptError) << c.why;
    }
}

TEST(ZEPPropertyListOpenStep, NestingUpToTheLimitReads)
{
    // The limit is inclusive and counts the arrays, not the string inside them: exactly this many
    // parentheses around x must still read. Together with the 600 levels refused above, this pins
    // the limit from both sides.
    const int depth = ZEPPropertyList::MaximumNestingDepth;
    const QByteArray text = QByteArray(depth, '(') + "x" + QByteArray(depth, ')');
    QVariant value = readText(text);
    for (int level = 0; level < depth; ++level) {
        ASSERT_TRUE(ZEPPlist::isArray(value)) << level;
        // Takes off one array per turn. An empty list gives an invalid QVariant here, which the
        // ASSERT of the next turn or the final comparison catches.
        value = value.toList().value(0);
    }
    EXPECT_EQ(value, QVariant("x"));
}

// Binary and XML go to their own readers; only they may start with their
// own signatures.
TEST(ZEPPropertyListOpenStep, FormatDetection)
{
    const QVariantMap value = {{"a", qint64(1)}};
    for (ZEPPropertyList::Format written : {ZEPPropertyList::Format::XML, ZEPPropertyList::Format::Binary}) {
        // Neither of the two formats written here, so a reader that leaves it alone is noticed.
        ZEPPropertyList::Format detected = ZEPPropertyList::Format::OpenStep;
        EXPECT_EQ(readText(ZEPPropertyList::write(value, written), nullptr, &detected), QVariant(value));
        EXPECT_EQ(detected, written);
    }
    ZEPPropertyList::Format detected = ZEPPropertyList::Format::OpenStep;
    // XML allows nothing ahead of its declaration, so the leading newline and space have to be got
    // past both when the format is detected and when the text is parsed.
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
    // The table has no columns for isInteger and isNumber, because the loop derives them: an
    // integer is signed or unsigned, and a number is an integer or a real. The string "1" could be
    // converted to a number and still is none of these kinds, so the predicates must go by the
    // stored type and not by what it converts to.
    struct Case
    {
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
        // An invalid QVariant has no type name, and a null pointer must not reach the trace
        // message.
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

namespace {

// A file that cannot be opened gives empty bytes, just like an empty file. A test that expects a
// refusal must therefore check for bytes first, as HostileListsAreRefused does, or a missing file
// would pass for a refused one.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Both formats as plistlib writes them, every type at the edges of its
// range, read by our own readers.
TEST(ZEPPropertyListReaders, ReadEveryTypeAsPythonWritesIt)
{
    const QDateTime date(QDate(2020, 5, 17), QTime(12, 30, 45), Qt::UTC);
    // Compared by position, so the order must follow what the every-type command of the tool
    // writes. The integers sit at the edges of their stored widths: 255 and 65535 are the largest
    // unsigned values of one and two bytes, and 2^32 is the first that no longer fits in four.
    const QVariantList expected = {
        qint64(0),
        qint64(-1),
        qint64(255),
        qint64(65535),
        qint64(1) << 32,
        std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min(),
        qint64(-1), // 2^64 - 1 kept in its two's-complement form
        1.5,
        -0.25,
        std::numeric_limits<double>::infinity(),
        true,
        false,
        QByteArray::fromHex("0001fe"),
        date,
        "ascii",
        QString::fromUtf8("caf\u00e9 \u266b"),
        QVariantMap{{"key", QVariantList()}, {"nested", QVariantMap{{"deeper", "yes"}}}},
    };
    QTemporaryDir directory;
    for (const char *format : {"binary", "xml"}) {
        const QString path = directory.filePath(format);
        TestTool::plistTool({"every-type", path, format});
        ZEPErrorRef error;
        ZEPPropertyList::Format read = ZEPPropertyList::Format::OpenStep;
        const QVariant value = ZEPPropertyList::read(contentsOf(path), &error, &read);
        // The message is built only when the assertion fails, so the error is not dereferenced
        // after a successful read.
        ASSERT_TRUE(value.isValid()) << format << ": " << error->description().toStdString();
        EXPECT_EQ(read, QByteArray(format) == "xml" ? ZEPPropertyList::Format::XML : ZEPPropertyList::Format::Binary);
        const QVariantList list = value.toList();
        // Must hold before the loop, which uses one index for both lists.
        ASSERT_EQ(list.size(), expected.size()) << format;
        for (qsizetype i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i], expected[i]) << format << " value " << i;
    }
}

// Lists that crashed (NUL in an XML string, nesting that overflowed the
// stack), expanded shared references to gigabytes, or took minutes (ten
// million elements): each is refused with a clear error.
TEST(ZEPPropertyListReaders, HostileListsAreRefused)
{
    QTemporaryDir directory;
    TestTool::script("hostile_plist.py", {directory.path()});
    // The code tells two kinds of refusal apart: ReadCorruptError for a list whose form or depth
    // is not accepted, and TooManyObjectsError for one that stands for too many values, whether
    // they are written out one by one or reached through shared references.
    const struct Case
    {
        const char *kind;
        qint64 code;
    } cases[] = {
        {"nul-xml", ZEPPropertyList::ReadCorruptError},          {"deep-binary", ZEPPropertyList::ReadCorruptError},
        {"shared-binary", ZEPPropertyList::TooManyObjectsError}, {"wide-binary", ZEPPropertyList::TooManyObjectsError},
        {"wide-xml", ZEPPropertyList::TooManyObjectsError},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = contentsOf(directory.filePath(QString::fromLatin1(c.kind) + ".plist"));
        // Without this check a script that wrote nothing would look like a list that was refused.
        ASSERT_FALSE(bytes.isEmpty()) << c.kind;
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPPropertyList::read(bytes, &error).isValid()) << c.kind;
        ASSERT_TRUE(error) << c.kind;
        EXPECT_EQ(error->code(), c.code) << c.kind;
        EXPECT_FALSE(error->description().isEmpty()) << c.kind;
    }
    // The same ten million values as text: the count is what is refused.
    const QByteArray text = "(" + QByteArray("a,").repeated(10'000'000) + "a)";
    ZEPErrorRef error;
    // The text is a flat and well-formed array of 10,000,001 strings in about 20 MB, so neither
    // syntax nor depth can be the cause of the refusal.
    EXPECT_FALSE(ZEPPropertyList::read(text, &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPPropertyList::TooManyObjectsError);
}

// A NUL inside a binary string or key is kept, in both string encodings.
TEST(ZEPPropertyListReaders, BinaryStringsKeepTheirNUL)
{
    QTemporaryDir directory;
    TestTool::script("hostile_plist.py", {directory.path(), "nul-binary"});
    ZEPErrorRef error;
    const QVariant value = ZEPPropertyList::read(contentsOf(directory.filePath("nul-binary.plist")), &error);
    ASSERT_TRUE(value.isValid()) << error->description().toStdString();
    const QVariantList list = value.toList();
    ASSERT_EQ(list.size(), 2);
    // The lengths are explicit because a C string would end at its NUL. Here 3 counts UTF-8 bytes,
    // two for the accented letter and one for the NUL, so the string has two characters. That
    // letter is outside ASCII and makes the list store the string as UTF-16, while the strings of
    // the dictionary below fit the ASCII form.
    EXPECT_EQ(list[0].toString(), QString::fromUtf8("\u00e9\0", 3));
    EXPECT_EQ(list[1].toMap(), (QVariantMap{{QString::fromLatin1("a\0b", 3), QString::fromLatin1("x\0", 2)}}));
}

namespace {

// Bytes of a literal, NULs included.
template <size_t N>
QByteArray b(const char (&text)[N])
{
    // N counts the NUL that the compiler adds at the end of the literal; only that one is dropped.
    return QByteArray(text, qsizetype(N - 1));
}

// A binary list laid out by hand: the objects (each already encoded)
// with one-byte references and offsets; the first object is the top.
QByteArray binaryList(const QList<QByteArray> &objects, quint8 offsetSize = 1)
{
    // The parts follow in order: signature, objects, offset table and a trailer of 32 bytes. For
    // the objects A1 01 and 09 the offsets are 8 and 10, because the signature takes 8 bytes, and
    // the table starts at 11. With offsetSize 1, an object must start no later than byte 255 for
    // its offset to fit.
    QByteArray bytes("bplist00");
    QByteArray table;
    for (const QByteArray &object : objects) {
        // Writes the offset with its highest byte first. A size of 1 gives a single turn with
        // shift 0; a size of 0 starts at -8 and writes nothing, which leaves the table empty for
        // the case "offsets of no size".
        for (int shift = 8 * (offsetSize - 1); shift >= 0; shift -= 8)
            table.append(char(bytes.size() >> shift));
        bytes.append(object);
    }
    const qint64 tableOffset = bytes.size();
    bytes.append(table);
    // Starts as zeros, and the bytes left alone matter: the index of the top object stays 0, which
    // makes the first object the top. Only the lowest byte of the object count is filled in, so a
    // list can have at most 255 objects.
    QByteArray trailer(32, '\0');
    trailer[6] = char(offsetSize);
    trailer[7] = 1;
    trailer[15] = char(objects.size());
    // Puts the 64-bit table offset into the last eight bytes, highest byte first: shift 56 goes to
    // byte 24 and shift 0 to byte 31. The offset is a qint64 so that a shift by 56 is defined on
    // every platform.
    for (int i = 0; i < 8; ++i)
        trailer[24 + i] = char(tableOffset >> (8 * (7 - i)));
    return bytes + trailer;
}

} // namespace

// Offsets, counts and references that point outside the data, cycles, and
// markers no writer produces are refused, never read past the end.
TEST(ZEPPropertyListReaders, DamagedBinaryListsAreRefused)
{
    // The undamaged list must read first; otherwise the refusals below could come from the layout
    // itself and not from the damage.
    ASSERT_EQ(ZEPPropertyList::read(binaryList({b("\xA1\x01"), b("\x09")})), QVariant(QVariantList{true}));
    // A marker holds the type in its high half and a count in its low half, where F means that an
    // integer with the real count follows. A2 01 promises two references but has one, so the
    // second is taken from the next object's byte, 09, and there is no object 9. 5F 10 FF promises
    // 255 characters and brings three. Its literal is split before "abc" because a, b and c are
    // hexadecimal digits and would be read as part of the \xff escape.
    const struct Case
    {
        QByteArray bytes;
        const char *why;
    } cases[] = {
        {binaryList({b("\xA1\x05"), b("\x09")}), "reference past the objects"},
        {binaryList({b("\xA1\x00")}), "array holding itself"},
        {binaryList({b("\xA1\x01"), b("\xA1\x00")}), "cycle of two"},
        {binaryList({b("\xAF\x13\x7f\xff\xff\xff\xff\xff\xff\xff\x01"), b("\x09")}), "count far past the data"},
        {binaryList({b("\xA2\x01"), b("\x09")}), "count one past the data"},
        {binaryList({b("\x5F\x10\xff"
                       "abc")}),
         "string longer than the data"},
        {binaryList({b("\xD1\x01\x01"), b("\x09")}), "dictionary key that is no string"},
        {binaryList({b("\x00")}), "null marker"},
        {binaryList({b("\x17\x00")}), "integer of 128 bytes"},
        {binaryList({b("\x33\x7f\xf0\0\0\0\0\0\0")}), "date at infinity"},
        {binaryList({b("\x09")}, 0), "offsets of no size"},
        {binaryList({b("\x09")}).replace(0, 8, "bplist0x"), "foreign signature"},
        {binaryList({b("\x09")}).chopped(1), "truncated trailer"},
        {QByteArray("bplist00"), "signature alone"},
    };
    for (const Case &c : cases) {
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPPropertyList::read(c.bytes, &error).isValid()) << c.why;
        ASSERT_TRUE(error) << c.why;
        EXPECT_EQ(error->code(), ZEPPropertyList::ReadCorruptError) << c.why;
    }
}

// Writing expands shared values too: a value that stands for more than the
// limit is refused rather than written out.
TEST(ZEPPropertyListReaders, WritingBoundsSharedValues)
{
    // Each turn doubles what the value stands for and adds only one list in memory. After 22
    // turns, 23 lists stand for 2^22, or 4,194,304, empty lists at the bottom and 8,388,607 lists
    // in all, which a writer that follows each use would have to put out.
    QVariant value = QVariantList();
    for (int level = 0; level < 22; ++level)
        value = QVariantList{value, value}; // Qt shares the two halves
    for (auto format : {ZEPPropertyList::Format::Binary, ZEPPropertyList::Format::XML}) {
        ZEPErrorRef error;
        // A refused write gives no bytes at all, not the part written before the limit was met.
        EXPECT_TRUE(ZEPPropertyList::write(value, format, &error).isEmpty());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPPropertyList::TooManyObjectsError);
    }
}

TEST(ZEPPropertyListReaders, FuzzTargetSurvivesDeterministicInput)
{
    const QVariantMap value = {
        {"name", QString::fromUtf8("caf\u00e9")},
        {"list", QVariantList{qint64(-3), 2.5, true, QByteArray("\x01\x02", 2)}},
        {"nested", QVariantMap{{"when", ZEPPropertyList::referenceDate().addSecs(86400)}}},
        {"uid", QVariant::fromValue(ZEPPropertyListUID{7})},
    };
    // The seeds are valid, so that changed copies of them get past the signature and deep into
    // each reader. The last one holds forms that are less common: a string of three characters
    // with its length in a separate integer, and a UTF-16 string of three units with a NUL in the
    // middle.
    const QList<QByteArray> seeds = {
        ZEPPropertyList::write(value, ZEPPropertyList::Format::Binary),
        ZEPPropertyList::write(value, ZEPPropertyList::Format::XML),
        "{ name = \"caf\\U00e9\"; list = (a, <0fbd>, \"b\"); /* note */ nested = { x = y; }; }",
        "\"key\" = \"value\";\n",
        binaryList({b("\xA2\x01\x02"),
                    b("\x5F\x10\x03"
                      "abc"),
                    b("\x63\x00\xe9\x00\x00\x00\x41")}),
    };
    // Nothing is expected of the results here; the test passes when the target comes through all
    // its inputs without a crash or a failure of its own.
    FuzzInputs::run(seeds, 6000, 20261214, ZEPPropertyListFuzzOneInput);
}
