/*
 * Writes dictionaries as property lists, reads them back, and checks both directions against an
 * external plist tool as well as against each other. Failures are checked by error class and code,
 * which separate file trouble from content that is no dictionary or cannot be stored. Write tests
 * mostly run both atomically and in place, since both ways must leave the same file contents. The
 * fixture gives each test its own temporary folder.
 */
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/data/ZEPDictionaryExtension.h"
#include "foundation/system/ZEPRegularFile.h"

#include "support/TestTool.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ZEPDictionaryExtensionTest : public ::testing::Test
{
protected:
    // Only builds the address; nothing is created, so tests also use it for files that must be
    // missing.
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(folder_.filePath(name)); }

    QTemporaryDir folder_;
};

TEST_F(ZEPDictionaryExtensionTest, WritesBinaryPropertyListsThatPlistlibReads)
{
    // One entry for each kind of value, including a nested list and map. The byte array is given
    // its length because its first byte is zero, which would otherwise end it at once.
    const QVariantMap dictionary{
        {QStringLiteral("text"), QStringLiteral("Grüße")},
        {QStringLiteral("number"), qint64{-42}},
        {QStringLiteral("real"), 1.5},
        {QStringLiteral("flag"), true},
        {QStringLiteral("data"), QByteArray("\x00\xff", 2)},
        {QStringLiteral("date"), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC)},
        {QStringLiteral("array"), QVariantList{qint64{1}, QStringLiteral("two")}},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}},
    };
    // JSON has no type for bytes or dates, so the tool's dump wraps them: the bytes 00 FF appear
    // as {"$data": "00ff"}.
    const QJsonObject expected = QJsonDocument::fromJson(R"({"text": "Grüße", "number": -42, "real": 1.5, "flag": true,
        "data": {"$data": "00ff"}, "date": {"$date": "2001-02-03T04:05:06"},
        "array": [1, "two"], "nested": {"k": "v"}})")
                                     .object();

    // The second pass writes in place over the file that the first pass left behind.
    for (bool atomically : {true, false}) {
        SCOPED_TRACE(atomically ? "atomically" : "in place");
        const QUrl file = url(QStringLiteral("out.plist"));
        ZEPErrorRef error;
        ASSERT_TRUE(ZEPDictionaryExtension::writeToURL(dictionary, file, atomically, &error));
        QFile written(file.toLocalFile());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // This is the signature of the binary format; an XML property list would also satisfy the
        // readers below.
        EXPECT_TRUE(written.readAll().startsWith("bplist00"));
        // An independent reader catches a mistake that the writer and the reader here might share,
        // which the round trip below could not show.
        const QJsonDocument dumped = TestTool::plistTool({QStringLiteral("dump"), file.toLocalFile()});
        EXPECT_EQ(dumped["value"].toObject(), expected);

        const auto readBack = ZEPDictionaryExtension::dictionaryWithContentsOfURL(file, &error);
        ASSERT_TRUE(readBack);
        EXPECT_EQ(*readBack, dictionary);
    }
}

TEST_F(ZEPDictionaryExtensionTest, WritingOverALongerFileLeavesNoTail)
{
    const QUrl file = url(QStringLiteral("out.plist"));
    QVariantMap big{{QStringLiteral("text"), QString(5000, QLatin1Char('x'))}};
    const QVariantMap small{{QStringLiteral("n"), qint64{1}}};
    // Each pass replaces a text of 5000 characters with a tiny dictionary. A binary property list
    // is read from the trailer at its end, so bytes left over from the longer file would put the
    // old trailer where the new one belongs.
    for (bool atomically : {true, false}) {
        ASSERT_TRUE(ZEPDictionaryExtension::writeToURL(big, file, atomically));
        ASSERT_TRUE(ZEPDictionaryExtension::writeToURL(small, file, atomically));
        EXPECT_EQ(ZEPDictionaryExtension::dictionaryWithContentsOfURL(file), small);
    }
}

TEST_F(ZEPDictionaryExtensionTest, ReadsAnXMLPropertyListWrittenByPlistlib)
{
    const QUrl file = url(QStringLiteral("in.plist"));
    // The tool turns this JSON into an XML file at the given path, so reading is tested on a file
    // that our own writer did not produce.
    TestTool::plistTool({QStringLiteral("xml"), file.toLocalFile()},
                        R"({"name": "Take 1", "channels": 2, "gain": -6.5, "muted": false,
                            "peaks": [0.25, 1], "blob": {"$data": "0102"}})");
    ZEPErrorRef error;
    const auto dictionary = ZEPDictionaryExtension::dictionaryWithContentsOfURL(file, &error);
    // The message is evaluated only when the assertion fails, so the error is not dereferenced
    // after a successful read.
    ASSERT_TRUE(dictionary) << error->description().toStdString();
    const QVariantMap expected{
        {QStringLiteral("name"), QStringLiteral("Take 1")},
        {QStringLiteral("channels"), qint64{2}},
        {QStringLiteral("gain"), -6.5},
        {QStringLiteral("muted"), false},
        {QStringLiteral("peaks"), QVariantList{0.25, qint64{1}}},
        {QStringLiteral("blob"), QByteArray("\x01\x02", 2)},
    };
    EXPECT_EQ(*dictionary, expected);
}

TEST_F(ZEPDictionaryExtensionTest, ReadingFailsWithAnError)
{
    // A well-formed property list with the wrong root must fail with the same code as bytes that
    // cannot be parsed at all.
    const QUrl array = url(QStringLiteral("array.plist"));
    TestTool::plistTool({QStringLiteral("xml"), array.toLocalFile()}, R"(["not", "a", "dictionary"])");
    const QUrl garbage = url(QStringLiteral("garbage.plist"));
    QFile file(garbage.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("neither plist nor anything");
    file.close();

    // The class tells which stage failed: ZEPFileError when the contents could not be fetched,
    // ZEPCocoaError when they were fetched but gave no dictionary. Local files and built-in
    // resources must report alike, so a missing one has code 4 in both.
    struct Case
    {
        const char *why;
        QUrl url;
        const char *errorClass;
        qint64 code;
    } cases[] = {
        {"the root is an array", array, "ZEPCocoaError", ZEPPropertyList::ReadCorruptError},
        {"the bytes are no property list", garbage, "ZEPCocoaError", ZEPPropertyList::ReadCorruptError},
        {"the file is missing", url(QStringLiteral("missing.plist")), "ZEPFileError", 4},
        {"a folder cannot be read as a file", QUrl::fromLocalFile(folder_.path()), "ZEPFileError",
         ZEPRegularFile::NotARegularFileError},
        {"a built-in resource that is not there", QUrl(QStringLiteral("qrc:/core/missing.plist")), "ZEPFileError", 4},
        {"a built-in resource whose root is an array", QUrl(QStringLiteral("qrc:/core/ZEPAudioMetadata.plist")),
         "ZEPCocoaError", ZEPPropertyList::ReadCorruptError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh error for each case, so that one left by an earlier case cannot satisfy the
        // checks.
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPDictionaryExtension::dictionaryWithContentsOfURL(c.url, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className(), QString::fromLatin1(c.errorClass));
        EXPECT_EQ(error->code(), c.code);
    }
}

TEST_F(ZEPDictionaryExtensionTest, WritingFailsWithAnErrorAndKeepsTheOldFile)
{
    const QUrl file = url(QStringLiteral("old.plist"));
    const QVariantMap old{{QStringLiteral("kept"), true}};
    ASSERT_TRUE(ZEPDictionaryExtension::writeToURL(old, file, true));

    ZEPErrorRef error;
    // A QPoint has no counterpart among property list types, so the dictionary cannot be
    // converted.
    const QVariantMap unstorable{{QStringLiteral("point"), QPoint(1, 2)}};
    EXPECT_FALSE(ZEPDictionaryExtension::writeToURL(unstorable, file, true, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className(), QStringLiteral("ZEPCocoaError"));
    EXPECT_EQ(error->code(), ZEPPropertyList::WriteInvalidError);
    // The failed conversion must not have touched the destination: the earlier dictionary is still
    // there in full.
    EXPECT_EQ(ZEPDictionaryExtension::dictionaryWithContentsOfURL(file), old);

    // Here the dictionary is storable and only the destination is wrong. The second case uses the
    // regular file old.plist as if it were a folder.
    struct Case
    {
        const char *why;
        QUrl url;
        qint64 code;
    } cases[] = {
        {"the folder is missing", url(QStringLiteral("missing/out.plist")), 4},
        {"a file stands where a folder should", url(QStringLiteral("old.plist/out.plist")),
         ZEPFileError::WriteUnknownError},
    };
    for (const Case &c : cases) {
        for (bool atomically : {true, false}) {
            SCOPED_TRACE(c.why);
            // The error is shared by all passes, so it is cleared to prove that this call set it.
            error.reset();
            EXPECT_FALSE(ZEPDictionaryExtension::writeToURL(old, c.url, atomically, &error));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->className(), QStringLiteral("ZEPFileError"));
            EXPECT_EQ(error->code(), c.code);
        }
    }
}

} // namespace
