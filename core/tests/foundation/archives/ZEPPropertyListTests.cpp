#include "foundation/archives/ZEPPropertyList.h"

#include "support/AllocationCounter.h"
#include "support/FuzzInputs.h"
#include "support/TestTool.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

int ZEPPropertyListFuzzOneInput(const std::uint8_t *data, std::size_t size);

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

// Binary and XML go to their own readers; only they may start with their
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

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

namespace {

// A value of every type at the edges of its range, as
// scripts/test/plist_tool.py's "every-type" list holds them; the largest
// unsigned integer as given.
QVariantList everyType(const QVariant &largestUnsigned)
{
    return {
        qint64(0),
        qint64(-1),
        qint64(255),
        qint64(65535),
        qint64(1) << 32,
        std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min(),
        largestUnsigned,
        1.5,
        -0.25,
        std::numeric_limits<double>::infinity(),
        true,
        false,
        QByteArray::fromHex("0001fe"),
        QDateTime(QDate(2020, 5, 17), QTime(12, 30, 45), Qt::UTC),
        "ascii",
        QString::fromUtf8("caf\u00e9 \u266b"),
        QVariantMap{{"key", QVariantList()}, {"nested", QVariantMap{{"deeper", "yes"}}}},
    };
}

} // namespace

// Both formats as plistlib writes them, every type at the edges of its
// range, read by our own readers.
TEST(ZEPPropertyListReaders, ReadEveryTypeAsPythonWritesIt)
{
    const QVariantList expected = everyType(qint64(-1)); // 2^64 - 1 kept in its two's-complement form
    QTemporaryDir directory;
    for (const char *format : {"binary", "xml"}) {
        const QString path = directory.filePath(format);
        TestTool::plistTool({"every-type", path, format});
        ZEPErrorRef error;
        ZEPPropertyList::Format read = ZEPPropertyList::Format::OpenStep;
        const QVariant value = ZEPPropertyList::read(contentsOf(path), &error, &read);
        ASSERT_TRUE(value.isValid()) << format << ": " << error->description().toStdString();
        EXPECT_EQ(read, QByteArray(format) == "xml" ? ZEPPropertyList::Format::XML : ZEPPropertyList::Format::Binary);
        const QVariantList list = value.toList();
        ASSERT_EQ(list.size(), expected.size()) << format;
        for (qsizetype i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i], expected[i]) << format << " value " << i;
    }
}

// Lists that crashed (NUL in an XML string, nesting that overflowed the
// stack), expanded shared references to gigabytes, or took minutes (ten
// million elements; one value past the limit is refused the same way):
// each is refused with a clear error.
TEST(ZEPPropertyListReaders, HostileListsAreRefused)
{
    QTemporaryDir directory;
    TestTool::script("hostile_plist.py", {directory.path()});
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
        ASSERT_FALSE(bytes.isEmpty()) << c.kind;
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPPropertyList::read(bytes, &error).isValid()) << c.kind;
        ASSERT_TRUE(error) << c.kind;
        EXPECT_EQ(error->code(), c.code) << c.kind;
        EXPECT_FALSE(error->description().isEmpty()) << c.kind;
    }
    // One value past the limit as text: the count is what is refused.
    const QByteArray text = "(" + QByteArray("a,").repeated(ZEPPropertyList::MaximumObjectCount) + "a)";
    ZEPErrorRef error;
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
    EXPECT_EQ(list[0].toString(), QString::fromUtf8("\u00e9\0", 3));
    EXPECT_EQ(list[1].toMap(), (QVariantMap{{QString::fromLatin1("a\0b", 3), QString::fromLatin1("x\0", 2)}}));
}

namespace {

// Bytes of a literal, NULs included.
template <size_t N>
QByteArray b(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

// A binary list laid out by hand: the objects (each already encoded)
// with one-byte references and offsets; the first object is the top.
QByteArray binaryList(const QList<QByteArray> &objects, quint8 offsetSize = 1)
{
    QByteArray bytes("bplist00");
    QByteArray table;
    for (const QByteArray &object : objects) {
        for (int shift = 8 * (offsetSize - 1); shift >= 0; shift -= 8)
            table.append(char(bytes.size() >> shift));
        bytes.append(object);
    }
    const qint64 tableOffset = bytes.size();
    bytes.append(table);
    QByteArray trailer(32, '\0');
    trailer[6] = char(offsetSize);
    trailer[7] = 1;
    trailer[15] = char(objects.size());
    for (int i = 0; i < 8; ++i)
        trailer[24 + i] = char(tableOffset >> (8 * (7 - i)));
    return bytes + trailer;
}

} // namespace

// Offsets, counts and references that point outside the data, cycles, and
// markers no writer produces are refused, never read past the end.
TEST(ZEPPropertyListReaders, DamagedBinaryListsAreRefused)
{
    ASSERT_EQ(ZEPPropertyList::read(binaryList({b("\xA1\x01"), b("\x09")})), QVariant(QVariantList{true}));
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
    QVariant value = QVariantList();
    for (int level = 0; level < 22; ++level)
        value = QVariantList{value, value}; // Qt shares the two halves
    for (auto format : {ZEPPropertyList::Format::Binary, ZEPPropertyList::Format::XML}) {
        ZEPErrorRef error;
        EXPECT_TRUE(ZEPPropertyList::write(value, format, &error).isEmpty());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPPropertyList::TooManyObjectsError);
    }
}

namespace {

// Untouched anonymous memory, which reads as zeros and costs nothing until
// it is read (read, it may become resident or not, as the kernel chooses):
// data values far larger than the test could afford to fill.
class UntouchedMemory
{
public:
    explicit UntouchedMemory(qsizetype size)
        : size_(size),
          bytes_(::mmap(nullptr, std::size_t(size), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
    }
    ~UntouchedMemory()
    {
        if (bytes_ != MAP_FAILED)
            ::munmap(bytes_, std::size_t(size_));
    }
    UntouchedMemory(const UntouchedMemory &) = delete;
    UntouchedMemory &operator=(const UntouchedMemory &) = delete;

    bool made() const { return bytes_ != MAP_FAILED; }
    // Whether any of its pages was read: a page read is mapped (to the
    // zero page or a page of its own), an untouched one is not.
    bool read() const
    {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> mapped((std::size_t(size_) + page - 1) / page);
        return ::mincore(bytes_, std::size_t(size_), mapped.data()) != 0
               || std::any_of(mapped.cbegin(), mapped.cend(), [](unsigned char pageMapped) { return pageMapped & 1; });
    }
    // The first `size` bytes, not copied.
    QByteArray data(qsizetype size) const { return QByteArray::fromRawData(static_cast<const char *>(bytes_), size); }

private:
    qsizetype size_;
    void *bytes_;
};

} // namespace

// Equal data is written once, as strings are: a large value shared by
// many references, as the readers share it, takes its bytes once in the
// binary form. A form that would pass what the readers take, in either
// format, is refused as soon as its size is counted, before it is built
// (what the writer allocates is counted: the form would take more than
// the limit), with a reason that says so, and a file written with it
// keeps its old bytes. Two data values whose sizes alone pass the limit
// are refused without their bytes being read.
TEST(ZEPPropertyListWriters, SharedDataIsWrittenOnceAndNoFormPassesTheReadersLimit)
{
    QByteArray blob(1 << 20, '\0');
    for (qsizetype i = 0; i < blob.size(); ++i)
        blob[i] = char(i % 251);
    const QVariantMap shared = {{"Blobs", QVariantList(300, blob)}};
    const QByteArray binary = ZEPPropertyList::write(shared, ZEPPropertyList::Format::Binary);
    EXPECT_GT(binary.size(), blob.size());
    EXPECT_LT(binary.size(), blob.size() + 4096) << "the data once, and 300 references";
    EXPECT_EQ(ZEPPropertyList::read(binary), QVariant(shared));
    // Equal bytes in buffers of their own are one value too.
    const QVariantList copies = {blob, QByteArray(blob.constData(), blob.size())};
    EXPECT_LT(ZEPPropertyList::write(copies, ZEPPropertyList::Format::Binary).size(), blob.size() + 64);

    const qsizetype half = (ZEPPropertyList::MaximumFileSize / 2) + (1 << 20);
    const UntouchedMemory zeros(half + 1);
    ASSERT_TRUE(zeros.made());
    const struct
    {
        const char *what;
        QVariant value;
        ZEPPropertyList::Format format;
    } cases[] = {
        {"two data values of more than half the limit", QVariantList{zeros.data(half), zeros.data(half + 1)},
         ZEPPropertyList::Format::Binary},
        {"1 MiB of data shared 300 times, in XML", shared, ZEPPropertyList::Format::XML},
        // Five bytes in XML for each: its escaped text passes the limit.
        {"70 Mi ampersands in XML", QString(qsizetype(70) << 20, QLatin1Char('&')), ZEPPropertyList::Format::XML},
    };
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("kept.plist"));
    const QByteArray old = ZEPPropertyList::write(QVariantMap{{"kept", true}}, ZEPPropertyList::Format::Binary);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        file.close();
        ZEPErrorRef error;
        const AllocationCounter allocations;
        EXPECT_TRUE(ZEPPropertyList::write(c.value, c.format, &error).isEmpty());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPPropertyList::WriteInvalidError);
        EXPECT_TRUE(error->description().contains(QString::number(ZEPPropertyList::MaximumFileSize)))
            << error->description().toStdString();
        error.reset();
        EXPECT_FALSE(ZEPPropertyList::writeFile(c.value, path, c.format, &error));
        EXPECT_TRUE(error);
        // The form would take more than the limit; the first refusal's
        // message loads the strings tables, a few MiB.
        if (AllocationCounter::available()) {
            EXPECT_LT(allocations.bytes(), std::size_t(ZEPPropertyList::MaximumFileSize / 8))
                << "the form is not built";
        }
        EXPECT_EQ(contentsOf(path), old) << "the old file is left as it was";
    }
    EXPECT_FALSE(zeros.read()) << "the two data values are refused by their sizes alone";
}

namespace {

// A value as scripts/test/plist_tool.py prints what Python's plistlib
// reads, data as {"$data": hex} (the values below hold no dates).
QJsonValue plain(const QVariant &value)
{
    if (ZEPPlist::isDictionary(value)) {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), plain(it.value()));
        return object;
    }
    if (ZEPPlist::isArray(value)) {
        QJsonArray array;
        for (const QVariant &element : value.toList())
            array.append(plain(element));
        return array;
    }
    if (value.typeId() == QMetaType::QByteArray)
        return QJsonObject{{"$data", QString::fromLatin1(value.toByteArray().toHex())}};
    return QJsonValue::fromVariant(value);
}

// What plistlib reads from the file, as JSON text (kept as text: JSON has
// no infinity, Python's printer writes one anyway).
QByteArray pythonReading(const QString &path)
{
    return TestTool::script(QStringLiteral("plist_tool.py"), {QStringLiteral("dump"), path}).trimmed();
}

QByteArray expectedReading(const char *format, const QVariant &value)
{
    const QJsonObject dump{{"format", QString::fromLatin1(format)}, {"value", plain(value)}};
    return QJsonDocument(dump).toJson(QJsonDocument::Compact);
}

QJsonValue parsed(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

const ZEPPropertyList::Format formats[] = {ZEPPropertyList::Format::Binary, ZEPPropertyList::Format::XML};

const char *formatName(ZEPPropertyList::Format format)
{
    return format == ZEPPropertyList::Format::XML ? "xml" : "binary";
}

} // namespace

// Every type at the edges of its range, written by us, reads in Python
// exactly as the same list that plistlib wrote itself.
TEST(ZEPPropertyListWriters, PythonReadsEveryTypeAsItsOwn)
{
    const QVariantList values = everyType(std::numeric_limits<quint64>::max());
    QTemporaryDir directory;
    for (const ZEPPropertyList::Format format : formats) {
        const QString ours = directory.filePath(QStringLiteral("ours"));
        const QString python = directory.filePath(QStringLiteral("python"));
        ZEPErrorRef error;
        ASSERT_TRUE(ZEPPropertyList::writeFile(values, ours, format, &error)) << error->description().toStdString();
        TestTool::plistTool({"every-type", python, formatName(format)});
        const QByteArray reading = pythonReading(ours);
        EXPECT_FALSE(reading.isEmpty()) << formatName(format);
        EXPECT_EQ(reading, pythonReading(python)) << formatName(format);
    }
}

// The binary layout's wider forms: two-byte references, four-byte
// offsets, counts past the marker's nibble, keys stored once.
TEST(ZEPPropertyListWriters, PythonReadsLargeBinaryLists)
{
    QVariantList strings;
    for (int i = 0; i < 300; ++i)
        strings << QStringLiteral("string %1").arg(i);
    QVariantMap keyed;
    for (int i = 0; i < 20; ++i)
        keyed.insert(QStringLiteral("key %1").arg(i), QVariantMap{{"shared", qint64(i)}});
    QByteArray bytes(70000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    const QVariantMap value = {{"strings", strings},
                               {"keyed", keyed},
                               {"bytes", bytes},
                               {"long text", QString::fromUtf8("\u00e9").repeated(40)}};
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("large.plist"));
    ASSERT_TRUE(ZEPPropertyList::writeFile(value, path, ZEPPropertyList::Format::Binary));
    EXPECT_EQ(parsed(pythonReading(path)), parsed(expectedReading("binary", value)));
    EXPECT_EQ(ZEPPropertyList::readFile(path), QVariant(value));
}

// A NUL inside a string or key: the binary form keeps every byte (as
// Python reads it too); the XML form, which cannot hold it, refuses with a
// reason that names the character, and leaves the file as it was.
TEST(ZEPPropertyListWriters, NULIsKeptInBinaryAndRefusedInXML)
{
    const QVariantMap value = {
        {QString::fromLatin1("a\0b", 3), QString::fromLatin1("x\0", 2)},
        {"accented", QString::fromUtf8("\u00e9\0 \u266b", 6)},
        {"list", QVariantList{QString::fromLatin1("\0", 1), QString::fromLatin1("end\0\0", 5)}},
    };
    QTemporaryDir directory;
    const QString binary = directory.filePath(QStringLiteral("nul.plist"));
    ZEPErrorRef error;
    ASSERT_TRUE(ZEPPropertyList::writeFile(value, binary, ZEPPropertyList::Format::Binary, &error))
        << error->description().toStdString();
    EXPECT_EQ(ZEPPropertyList::readFile(binary), QVariant(value));
    EXPECT_EQ(parsed(pythonReading(binary)), parsed(expectedReading("binary", value)));

    const QString xml = directory.filePath(QStringLiteral("nul.xml"));
    const QByteArray earlier = ZEPPropertyList::write(QVariantMap{{"kept", true}}, ZEPPropertyList::Format::XML);
    for (const bool existed : {false, true}) {
        QFile::remove(xml);
        if (existed) {
            QFile file(xml);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
        }
        error.reset();
        EXPECT_FALSE(ZEPPropertyList::writeFile(value, xml, ZEPPropertyList::Format::XML, &error));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isKindOf<ZEPCocoaError>());
        EXPECT_EQ(error->code(), ZEPPropertyList::WriteInvalidError);
        EXPECT_TRUE(error->description().contains("U+0000")) << error->description().toStdString();
        EXPECT_EQ(QFile::exists(xml), existed);
        if (existed) {
            EXPECT_EQ(contentsOf(xml), earlier) << "the old file is left as it was";
        }
    }
}

// What the XML form holds goes through it unchanged; each character it
// cannot hold is refused, wherever it stands.
TEST(ZEPPropertyListWriters, XMLKeepsWhatItCanAndRefusesTheRest)
{
    const QString kept = QString::fromUtf8("tab\t line\n return\r & <tag> \"q\" 'a' \u00e9 \U0001D11E \uFFFD");
    const QVariantMap value = {{kept, kept}, {"list", QVariantList{kept}}};
    EXPECT_EQ(ZEPPropertyList::read(ZEPPropertyList::write(value, ZEPPropertyList::Format::XML)), QVariant(value));

    const struct
    {
        QString text;
        const char *named;
    } refused[] = {
        {QString::fromLatin1("\x01", 1), "U+0001"},
        {QStringLiteral("escape \x1b"), "U+001B"},
        {QString(QChar(0xFFFE)), "U+FFFE"},
        {QString(QChar(0xFFFF)), "U+FFFF"},
        {QStringLiteral("lone ") + QChar(0xD834), "U+D834"},
        {QChar(0xDD1E) + QStringLiteral(" reversed ") + QChar(0xD834), "U+DD1E"},
    };
    for (const auto &c : refused)
        for (const QVariant &holder : {QVariant(c.text), QVariant(QVariantMap{{c.text, qint64(1)}}),
                                       QVariant(QVariantList{qint64(1), QVariantMap{{"deep", c.text}}})}) {
            ZEPErrorRef error;
            EXPECT_TRUE(ZEPPropertyList::write(holder, ZEPPropertyList::Format::XML, &error).isEmpty()) << c.named;
            ASSERT_TRUE(error) << c.named;
            EXPECT_TRUE(error->description().contains(QLatin1String(c.named))) << error->description().toStdString();
            EXPECT_EQ(ZEPPropertyList::read(ZEPPropertyList::write(holder, ZEPPropertyList::Format::Binary)), holder)
                << "binary keeps " << c.named;
        }
}

// Values that have no form in a list, or none our readers would read
// back, are refused in both formats.
TEST(ZEPPropertyListWriters, UnwritableValuesAreRefused)
{
    const QDateTime farFuture = ZEPPropertyList::referenceDate().addSecs(qint64(2e12));
    const struct
    {
        QVariant value;
        const char *why;
    } cases[] = {
        {QVariant(), "no value"},
        {QVariantList{qint64(1), QVariant::fromValue(QPoint(1, 2))}, "a type with no list form"},
        {QVariantMap{{"when", farFuture}}, "a date beyond the readers' range"},
        {QVariantMap{{"when", QDateTime()}}, "an invalid date"},
    };
    for (const auto &c : cases)
        for (const ZEPPropertyList::Format format : formats) {
            ZEPErrorRef error;
            EXPECT_TRUE(ZEPPropertyList::write(c.value, format, &error).isEmpty()) << c.why;
            ASSERT_TRUE(error) << c.why;
            EXPECT_EQ(error->code(), ZEPPropertyList::WriteInvalidError) << c.why;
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
    FuzzInputs::run(seeds, 6000, 20261214, ZEPPropertyListFuzzOneInput);
}

// Settings that hold one value past what a list may hold (2,000,000
// strings, as the binary form and as XML) lose only that value; the
// whole-list reader still refuses them. What is kept writes back.
TEST(ZEPPropertyListReaders, ReadingEntryByEntryLeavesOutOnlyTheValueTooLarge)
{
    QTemporaryDir directory;
    TestTool::script("hostile_plist.py", {directory.path(), "oversized-settings-binary", "oversized-settings-xml"});
    for (const char *kind : {"oversized-settings-binary", "oversized-settings-xml"}) {
        const QByteArray bytes = contentsOf(directory.filePath(QString::fromLatin1(kind) + ".plist"));
        ASSERT_FALSE(bytes.isEmpty()) << kind;
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPPropertyList::read(bytes, &error).isValid()) << kind;
        ASSERT_TRUE(error) << kind;
        EXPECT_EQ(error->code(), ZEPPropertyList::TooManyObjectsError) << kind;

        const std::optional<ZEPPropertyList::Reading> reading = ZEPPropertyList::readKeepingWhatFits(bytes);
        ASSERT_TRUE(reading) << kind;
        EXPECT_EQ(reading->value, (QVariantMap{{"Name", "kept"}, {"Rate", qint64(30)}})) << kind;
        EXPECT_EQ(reading->dropped, QStringList{"Big"}) << kind;
        EXPECT_FALSE(ZEPPropertyList::write(reading->value, ZEPPropertyList::Format::Binary).isEmpty()) << kind;
    }
}

// Entry by entry, values that each fit alone are kept in their order until
// the next would take the whole past the limit: that one is left out, and
// the entries after it that still fit are kept. A dictionary's keys count
// as the writers count them, so what is kept is what they write.
TEST(ZEPPropertyListReaders, EntriesAreKeptWhileTheWholeFits)
{
    const qint64 half = ZEPPropertyList::MaximumObjectCount / 2;
    const auto trues = [](qint64 count) { return "<array>" + QByteArray("<true/>").repeated(count) + "</array>"; };
    const QByteArray xml = "<plist><dict><key>A</key>" + trues(half) + "<key>B</key>" + trues(half)
                           + "<key>C</key><integer>1</integer></dict></plist>";
    const std::optional<ZEPPropertyList::Reading> reading = ZEPPropertyList::readKeepingWhatFits(xml);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->dropped, QStringList{"B"});
    const QVariantMap kept = reading->value.toMap();
    EXPECT_EQ(kept.keys(), (QStringList{"A", "C"}));
    EXPECT_EQ(kept.value("A").toList().size(), half);
    EXPECT_FALSE(ZEPPropertyList::write(kept, ZEPPropertyList::Format::Binary).isEmpty());

    // A list that holds as many values as may be, its keys counted: read
    // whole it writes back; one key more and neither side takes it.
    const qint64 values = ZEPPropertyList::MaximumObjectCount - 3; // the dictionary, "k" and its array
    const QByteArray full = "<plist><dict><key>k</key>" + trues(values) + "</dict></plist>";
    const QVariant read = ZEPPropertyList::read(full);
    ASSERT_TRUE(read.isValid());
    EXPECT_FALSE(ZEPPropertyList::write(read, ZEPPropertyList::Format::Binary).isEmpty());
    const QByteArray over = "<plist><dict><key>j</key><true/><key>k</key>" + trues(values) + "</dict></plist>";
    ZEPErrorRef error;
    EXPECT_FALSE(ZEPPropertyList::read(over, &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPPropertyList::TooManyObjectsError);
}
