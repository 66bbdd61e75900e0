/*
 * Checks keyed archives: property lists whose objects lie in one flat "$objects" list and refer to
 * each other by index. Archives written by a Python tool are read here, and archives written here
 * are resolved by that tool, so both directions are compared with an independent implementation.
 * Other archives are laid out by hand to hold bad references, cycles, deep chains or heavy
 * sharing, and must end in an error or be decoded without expanding what is shared. The errors
 * come from two layers, the archive and the property list beneath it, and the tests check which
 * one speaks.
 */
#include "foundation/archives/ZEPKeyedArchive.h"

#include "support/FuzzInputs.h"
#include "support/TestTool.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdint>

int ZEPKeyedArchiveFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// A reference is an index into "$objects", wrapped in a type of its own so that it cannot be
// mistaken for a plain integer.
QVariant uid(quint64 index)
{
    return QVariant::fromValue(ZEPPropertyListUID{index});
}

// The chain runs from the class itself to its root, so the name comes first and NSObject last.
QVariantMap classDescription(const QString &name)
{
    return {{"$classname", name}, {"$classes", QStringList{name, "NSObject"}}};
}

// A keyed archive laid out by hand, with `objects` after the "$null" entry.
QVariantMap archiveWith(const QVariantList &objects, const QVariantMap &top = {{"root", uid(1)}})
{
    // "$null" takes index 0, so the first of the given objects is uid(1), which is where the
    // default root points. The references in the tests below count from there.
    return {{"$archiver", "NSKeyedArchiver"},
            {"$version", qint64(100000)},
            {"$objects", QVariantList{"$null"} + objects},
            {"$top", top}};
}

// `levels` arrays, each holding the next one twice, down to `leaf`: the
// objects of an archive whose root expands to 2^levels leaves.
QVariantList sharedLevels(int levels, const QString &leaf)
{
    // The array of level n sits at uid n + 1 and refers twice to uid n + 2; the leaf follows the
    // arrays and the shared class comes last. With two levels, the arrays are 1 and 2, the leaf is
    // 3 and the class is 4: array 1 holds 2 twice, and array 2 holds 3 twice.
    QVariantList objects;
    for (int level = 0; level < levels; ++level) {
        const QVariant next = uid(quint64(level + 2));
        objects.append(QVariantMap{{"NS.objects", QVariantList{next, next}}, {"$class", uid(quint64(levels + 2))}});
    }
    objects.append(leaf);
    objects.append(classDescription("NSArray"));
    return objects;
}

// Gives each test a temporary directory of its own, which is removed with the fixture, so that
// files exchanged with the Python tool cannot leak from one test into another.
class ZEPKeyedArchiveTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return directory_.filePath(name); }

    QByteArray readFile(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A failed ASSERT leaves only this helper, and the test goes on. The file is closed when the
    // helper returns, so the bytes are on disk before the tool is started.
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private:
    QTemporaryDir directory_;
};

} // namespace

// plistlib writes an archive in the platform's layout (mutable classes,
// shared objects, a set, a relative URL, a class of our own); we read it.
TEST_F(ZEPKeyedArchiveTest, ReadsArchiveWrittenByPython)
{
    for (const char *format : {"binary", "xml"}) {
        // The same file is written again for each format, so the tool must run before anything is
        // read in that turn.
        TestTool::plistTool({"make-archive", path("python.plist"), format});
        ZEPErrorRef error;
        const std::optional<QVariantMap> top = ZEPKeyedArchive::unarchiveTopObjects(readFile("python.plist"), &error);
        ASSERT_TRUE(top) << format << ": " << error->description().toStdString();
        EXPECT_EQ(top->value("second"), QVariant("Take 1"));

        const QVariantMap root = top->value("root").toMap();
        const QUrl url("file:///music/take%201.wav");
        // References are resolved by now: "url" and "again" are equal, and "missing" is an invalid
        // QVariant. The object of an unknown class becomes a dictionary of its fields with the
        // class name under "$class". The date lies 600,000,000.25 seconds after the reference
        // date, given here in milliseconds, which shows that the fraction is kept.
        const QVariantMap expected = {
            {"name", "Take 1"},
            {"mutable", QString::fromUtf8("caf\u00e9 \u266b")},
            {"count", qint64(42)},
            {"ratio", 0.5},
            {"flag", true},
            {"bytes", QByteArray::fromHex("0001fe")},
            {"mdata", QByteArray::fromHex("0fbd7788")},
            {"list", QVariantList{qint64(42), "Take 1", QVariantList{0.5}}},
            {"date", ZEPPropertyList::referenceDate().addMSecs(600000000250)},
            {"url", url},
            {"again", url},
            {"custom", QVariantMap{{"$class", "ZEPMIDIMessage"},
                                   {"timestamp", 1.5},
                                   {"channel", qint64(3)},
                                   {"data", QByteArray::fromHex("0001fe")},
                                   {"name", "Take 1"},
                                   {"missing", QVariant()}}},
        };
        EXPECT_EQ(root, expected) << format;
        // unarchive gives the value under "root" alone, where unarchiveTopObjects gives the whole
        // top dictionary.
        EXPECT_EQ(ZEPKeyedArchive::unarchive(readFile("python.plist")), QVariant(expected)) << format;
    }
}

// Our archive, read back by plistlib and resolved there, holds the values
// in the platform's layout: root at 1, each string stored once, class
// chains for our own classes.
TEST_F(ZEPKeyedArchiveTest, PythonResolvesOurArchive)
{
    // The strings repeat on purpose: "tone" is a value in several places, and "key" is both a
    // dictionary key and a list element, so storing each string once has to work across keys and
    // values. The class is given in two ways: the message lists its whole chain, and the
    // descriptor only a name, to which the archiver must add NSObject.
    const QVariantMap record = {{"key", "tone"}, {"sampleRate", 48000.0}, {"isFloatingPoint", true}};
    const QVariantMap root = {
        {"records", QVariantList{record, QVariantMap{{"key", "noise"}}, QVariantMap()}},
        {"names", QStringList{"tone", "tone", "key"}},
        {"blob", QByteArray("\x00\xff", 2)},
        {"none", QVariant()},
        {"big", qint64(1) << 40},
        {"negative", qint64(-7)},
        {"when", ZEPPropertyList::referenceDate().addSecs(86400)},
        {"where", QUrl("file:///tmp/a%20b.wav")},
        {"message", QVariantMap{{"$class", QStringList{"ZEPMIDINoteMessage", "ZEPMIDIMessage", "NSObject"}},
                                {"timestamp", 2.5},
                                {"data", QByteArray("\x90\x3c\x7f", 3)},
                                {"name", "tone"}}},
        {"descriptor", QVariantMap{{"$class", "ZEPMIDIEndpointDescriptor"}, {"uniqueID", -12}}},
    };
    for (auto format : {ZEPPropertyList::Format::Binary, ZEPPropertyList::Format::XML}) {
        ZEPErrorRef error;
        const QByteArray bytes = ZEPKeyedArchive::archive(root, &error, format);
        ASSERT_FALSE(bytes.isEmpty()) << error->description().toStdString();
        EXPECT_EQ(bytes.startsWith("bplist00"), format == ZEPPropertyList::Format::Binary);
        writeFile("ours.plist", bytes);

        // The tool follows the references itself, so a mistake that our writer and our reader
        // share would still show here.
        const QJsonObject resolved = TestTool::plistTool({"resolve-archive", path("ours.plist")}).object();
        EXPECT_EQ(resolved["rootIndex"].toInt(), 1);
        EXPECT_EQ(resolved["duplicateStrings"].toArray(), QJsonArray());
        // JSON has no form for some of the types, so the tool marks them: data as hexadecimal
        // digits, a date as seconds after the reference date (86400 is one day), and a URL with
        // its base, which is null for an absolute one.
        const QJsonObject expected = QJsonDocument::fromJson(R"({
            "records": [{"key": "tone", "sampleRate": 48000.0, "isFloatingPoint": true}, {"key": "noise"}, {}],
            "names": ["tone", "tone", "key"],
            "blob": {"$data": "00ff"},
            "none": null,
            "big": 1099511627776,
            "negative": -7,
            "when": {"$time": 86400.0},
            "where": {"$url": "file:///tmp/a%20b.wav", "$base": null},
            "message": {"$class": ["ZEPMIDINoteMessage", "ZEPMIDIMessage", "NSObject"],
                        "timestamp": 2.5, "data": {"$data": "903c7f"}, "name": "tone"},
            "descriptor": {"$class": ["ZEPMIDIEndpointDescriptor", "NSObject"], "uniqueID": -12}
        })")
                                         .object();
        // Compared as text so that a failure prints both documents. QJsonObject keeps its keys
        // sorted, so the order in which the tool wrote them does not matter.
        EXPECT_EQ(QJsonDocument(resolved["top"].toObject()["root"].toObject()).toJson().toStdString(),
                  QJsonDocument(expected).toJson().toStdString());

        // And we read our own archive back to the same values.
        QVariantMap back = root;
        // Three values come back in another form: a list of strings as a general list, a class
        // chain as its first name alone, and an int as a qint64. Archiving the result again would
        // therefore no longer carry the name ZEPMIDIMessage in the message's chain.
        back["names"] = QVariantList{"tone", "tone", "key"};
        back["message"] = QVariantMap{{"$class", "ZEPMIDINoteMessage"},
                                      {"timestamp", 2.5},
                                      {"data", QByteArray("\x90\x3c\x7f", 3)},
                                      {"name", "tone"}};
        back["descriptor"] = QVariantMap{{"$class", "ZEPMIDIEndpointDescriptor"}, {"uniqueID", qint64(-12)}};
        EXPECT_EQ(ZEPKeyedArchive::unarchive(bytes), QVariant(back));
    }
}

TEST_F(ZEPKeyedArchiveTest, TopObjectsUnderTheirOwnKeys)
{
    const QByteArray bytes = ZEPKeyedArchive::archiveTopObjects({{"first", "one"}, {"second", qint64(2)}});
    EXPECT_EQ(ZEPKeyedArchive::unarchiveTopObjects(bytes), (QVariantMap{{"first", "one"}, {"second", qint64(2)}}));

    // The archive is sound and merely has no "root" entry, so the error is ValueNotFoundError and
    // not the one for damaged data.
    ZEPErrorRef error;
    EXPECT_FALSE(ZEPKeyedArchive::unarchive(bytes, &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPKeyedArchive::ValueNotFoundError);
}

// Objects referenced many times are decoded once: 64 levels of arrays
// that each hold the next level twice would be 2^64 visits otherwise.
TEST_F(ZEPKeyedArchiveTest, SharedObjectsAreDecodedOnce)
{
    const int levels = 64;
    // Passes the property list as a value, without a trip through bytes. It holds 67 entries:
    // "$null", 64 arrays, the leaf and the class.
    const auto top = ZEPKeyedArchive::unarchiveTopObjects(QVariant(archiveWith(sharedLevels(levels, "leaf"))));
    ASSERT_TRUE(top);
    QVariant value = top->value("root");
    // Follows a single path, the second element at each level. Comparing or printing the whole
    // value would visit its 2^64 leaves.
    for (int level = 0; level < levels; ++level)
        value = value.toList().value(1);
    EXPECT_EQ(value, QVariant("leaf"));
}

// Archives come from files and the pasteboard: every reference and field
// is checked, and a damaged archive is an error, never a crash or a hang.
TEST_F(ZEPKeyedArchiveTest, DamagedArchivesAreRefused)
{
    const QVariantMap arrayClass = classDescription("NSArray");
    const QVariantMap dictionaryClass = classDescription("NSDictionary");
    // These three archives would be accepted but for the one entry that is changed or removed, so
    // the refusal can be pinned on that entry.
    QVariantMap wrongArchiver = archiveWith({"x"});
    wrongArchiver["$archiver"] = "NSArchiver";
    QVariantMap wrongVersion = archiveWith({"x"});
    wrongVersion["$version"] = "100000";
    QVariantMap noObjects = archiveWith({"x"});
    noObjects.remove("$objects");

    // The nesting exists only through references: as a property list this is a flat list of small
    // dictionaries, so the property list's own depth limit does not see it and the unarchiver has
    // to count for itself.
    QVariantList deepChain;
    for (int level = 0; level < ZEPPropertyList::MaximumNestingDepth + 10; ++level)
        deepChain.append(QVariantMap{{"NS.objects", QVariantList{uid(quint64(level + 2))}}, {"$class", uid(1000)}});
    deepChain.append("bottom");
    // Filler brings the list to 999 entries, so that the class appended next lands at uid 1000,
    // the one the arrays name; "$null" accounts for the shift by one. This holds only while the
    // chain, MaximumNestingDepth plus 11 entries, is no longer than 999.
    while (deepChain.size() < 999)
        deepChain.append("filler");
    deepChain.append(arrayClass);

    // The references count from "$null" at 0. With the single object "x" the valid indexes are 0
    // and 1, so uid(2) is the first one past the end. In "array holding itself" the array is
    // object 1 and its element is uid(1). NaN and 1e300 are both valid doubles and fail only when
    // a date is made of them.
    struct Case
    {
        QVariant archive;
        const char *why;
    } cases[] = {
        {QVariant(QVariantList{"x"}), "not a dictionary"},
        {wrongArchiver, "another archiver"},
        {wrongVersion, "version of the wrong type"},
        {noObjects, "no objects"},
        {archiveWith({"x"}, {{"root", uid(2)}}), "top reference past the end"},
        {archiveWith({QVariantMap{{"NS.objects", QVariantList{uid(7)}}, {"$class", uid(2)}}, arrayClass}),
         "element reference past the end"},
        {archiveWith({QVariantMap{{"NS.objects", QVariantList{uid(1)}}, {"$class", uid(2)}}, arrayClass}),
         "array holding itself"},
        {archiveWith({QVariantMap{{"NS.objects", QVariantList{uid(2)}}, {"$class", uid(3)}},
                      QVariantMap{{"NS.objects", QVariantList{uid(1)}}, {"$class", uid(3)}}, arrayClass}),
         "two arrays holding each other"},
        {archiveWith({QVariantMap{{"NS.objects", QVariantList()}, {"$class", uid(99)}}}), "class past the end"},
        {archiveWith({QVariantMap{{"NS.objects", QVariantList()}, {"$class", uid(2)}}, "NSArray"}),
         "class that is not a description"},
        {archiveWith({QVariantMap{{"NS.objects", QVariantList()}}}), "object without a class"},
        {archiveWith({QVariantMap{{"NS.objects", "x"}, {"$class", uid(2)}}, arrayClass}), "elements not a list"},
        {archiveWith(
             {QVariantMap{{"NS.keys", QVariantList{uid(3)}}, {"NS.objects", QVariantList()}, {"$class", uid(2)}},
              dictionaryClass, "k"}),
         "more keys than values"},
        {archiveWith(
             {QVariantMap{{"NS.keys", QVariantList{uid(3)}}, {"NS.objects", QVariantList{uid(3)}}, {"$class", uid(2)}},
              dictionaryClass, qint64(5)}),
         "a key that is not a string"},
        {archiveWith({QVariantMap{{"NS.string", qint64(5)}, {"$class", uid(2)}}, classDescription("NSString")}),
         "string object without a string"},
        {archiveWith({QVariantMap{{"NS.time", qQNaN()}, {"$class", uid(2)}}, classDescription("NSDate")}),
         "date that is not a number"},
        {archiveWith({QVariantMap{{"NS.time", 1e300}, {"$class", uid(2)}}, classDescription("NSDate")}),
         "date out of range"},
        {archiveWith({QVariantMap{{"NS.base", uid(3)}, {"NS.relative", uid(3)}, {"$class", uid(2)}},
                      classDescription("NSURL"), "a"}),
         "URL base that is not a URL"},
        {archiveWith({QVariant(QVariantList{"x"})}), "a bare list among the objects"},
        {archiveWith(deepChain), "nesting deeper than the limit"},
    };
    for (const Case &c : cases) {
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPKeyedArchive::unarchiveTopObjects(c.archive, &error)) << c.why;
        ASSERT_TRUE(error) << c.why;
        // The class of the error matters as well as its code, because the property list has a
        // ReadCorruptError of its own.
        EXPECT_TRUE(error->isKindOf<ZEPKeyedArchiveError>()) << c.why;
        EXPECT_EQ(error->code(), ZEPKeyedArchive::ReadCorruptError) << c.why;

        // The same through the bytes of a binary property list.
        const QByteArray bytes = ZEPPropertyList::write(c.archive, ZEPPropertyList::Format::Binary);
        EXPECT_FALSE(ZEPKeyedArchive::unarchive(bytes).isValid()) << c.why;
    }

    ZEPErrorRef error;
    // These bytes fail before there is an archive to look at, so the code expected is that of the
    // property list and not that of the archive.
    EXPECT_FALSE(ZEPKeyedArchive::unarchive("not a property list {", &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPPropertyList::ReadCorruptError);
}

TEST_F(ZEPKeyedArchiveTest, ValuesWithoutArchivedFormAreRefused)
{
    // Goes past the same limit that bounds reading, so the archiver cannot produce nesting that
    // the reader would refuse.
    QVariant deep = "bottom";
    for (int level = 0; level < ZEPPropertyList::MaximumNestingDepth + 10; ++level)
        deep = QVariantList{deep};
    // The second case hides the bad value inside a list inside a dictionary: one value without an
    // archived form must refuse the whole archive, not just be left out of it.
    struct Case
    {
        QVariant value;
        const char *why;
    } cases[] = {
        {QPoint(1, 2), "a type with no archived form"},
        {QVariantMap{{"inner", QVariantList{QPoint(1, 2)}}}, "deep inside a collection"},
        {QVariantMap{{"$class", qint64(3)}}, "class that is not a name"},
        {QVariantMap{{"$class", QVariantList{"A", qint64(1)}}}, "class chain with a non-name"},
        {deep, "nesting deeper than the limit"},
    };
    for (const Case &c : cases) {
        ZEPErrorRef error;
        EXPECT_TRUE(ZEPKeyedArchive::archive(c.value, &error).isEmpty()) << c.why;
        ASSERT_TRUE(error) << c.why;
        EXPECT_EQ(error->code(), ZEPKeyedArchive::InvalidValueError) << c.why;
    }
}

// 22 levels of an array holding the next one twice: unarchived once per
// object (the halves share their data), but archiving it again would
// expand every use, and is refused.
TEST_F(ZEPKeyedArchiveTest, SharedObjectsAreNotExpandedWhenArchivedAgain)
{
    constexpr int levels = 22;
    const QByteArray bytes =
        ZEPPropertyList::write(archiveWith(sharedLevels(levels, "bottom")), ZEPPropertyList::Format::Binary);
    // Shows that the sharing is still there in the bytes: 22 arrays that refer to each other by
    // index stay small, while writing out 2^22, or 4,194,304, leaves would take megabytes.
    ASSERT_LT(bytes.size(), 2000);

    ZEPErrorRef error;
    QVariant value = ZEPKeyedArchive::unarchive(bytes, &error);
    ASSERT_TRUE(value.isValid()) << error->description().toStdString();
    for (int level = 0; level < levels; ++level)
        value = value.toList().value(1);
    EXPECT_EQ(value, QVariant("bottom"));

    // The unarchived value no longer has references, only lists that share their data, so the
    // archiver meets each use as a value of its own. The refusal carries the property list's
    // TooManyObjectsError, not InvalidValueError, since each value in it could be archived.
    EXPECT_TRUE(ZEPKeyedArchive::archive(ZEPKeyedArchive::unarchive(bytes), &error).isEmpty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPPropertyList::TooManyObjectsError);
}

TEST_F(ZEPKeyedArchiveTest, FuzzTargetSurvivesDeterministicInput)
{
    const QVariantMap root = {
        {"name", "Take 1"},
        {"list", QVariantList{qint64(42), "Take 1", QVariantList{0.5}}},
        {"when", ZEPPropertyList::referenceDate().addSecs(60)},
        {"where", QUrl("file:///music/take%201.wav")},
        {"custom", QVariantMap{{"$class", "ZEPMIDIMessage"}, {"channel", qint64(3)}, {"data", QByteArray("\x01")}}},
    };
    // One seed for each format, so that changed copies exercise the archive behind the binary
    // reader as well as behind the XML reader. The root mixes a list, a date, a URL and an object
    // with its own class to reach the different decoders.
    const QList<QByteArray> seeds = {
        ZEPKeyedArchive::archive(root),
        ZEPKeyedArchive::archive(root, nullptr, ZEPPropertyList::Format::XML),
    };
    FuzzInputs::run(seeds, 4000, 20261215, ZEPKeyedArchiveFuzzOneInput);
}
