#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/data/ZEPDictionaryExtension.h"
#include "foundation/system/ZEPRegularFile.h"
#include "support/HostileFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

constexpr qint64 regularFileTestLimit = 4096;

// Every whole-file reader of the foundation for a path a user or a
// document names, with the limit it holds files to: true when it read the
// file, else the error it gave.
struct WholeFileReader
{
    const char *name;
    qint64 limit;
    std::function<bool(const QString &path, ZEPErrorRef *error)> read;
};

const WholeFileReader wholeFileReaders[] = {
    {"contents", regularFileTestLimit,
     [](const QString &path, ZEPErrorRef *error) {
         return ZEPRegularFile::contents(path, regularFileTestLimit, error).has_value();
     }},
    {"property list", qint64(256) << 20,
     [](const QString &path, ZEPErrorRef *error) { return ZEPPropertyList::readFile(path, error).isValid(); }},
    {"dictionary", ZEPDictionaryExtension::MaximumFileSize,
     [](const QString &path, ZEPErrorRef *error) {
         return ZEPDictionaryExtension::dictionaryWithContentsOfURL(QUrl::fromLocalFile(path), error).has_value();
     }},
};

} // namespace

// A FIFO, a link to /dev/zero and a file one byte over the limit are each
// refused at once, with the error that names what they are; the guard
// ends a reader that would wait or read on instead of letting it hang.
TEST(ZEPRegularFile, EveryReaderRefusesFIFOsDevicesAndOversizedFilesAtOnce)
{
    QTemporaryDir folder;
    for (const WholeFileReader &reader : wholeFileReaders) {
        const HostileFiles hostile(folder.path(), QString::fromLatin1(reader.name).replace(' ', '-'), reader.limit,
                                   QStringLiteral(".plist"));
        ASSERT_TRUE(hostile.made());
        for (const HostileFiles::Case &hostileCase : hostile.cases()) {
            SCOPED_TRACE(std::string(reader.name) + " " + hostileCase.what);
            ZEPErrorRef error;
            bool read = true;
            bool released = false;
            {
                HostileFiles::Guard guard(hostile.fifos());
                read = reader.read(hostileCase.path, &error);
                released = guard.released();
            }
            EXPECT_FALSE(released) << "the reader waited on the FIFO";
            EXPECT_FALSE(read);
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->isKindOf<ZEPFileError>());
            EXPECT_EQ(error->code(), QByteArray(hostileCase.what) == "large" ? ZEPRegularFile::TooLargeError
                                                                             : ZEPRegularFile::NotARegularFileError);
        }
    }
}

// A file of exactly the limit is read, through a link as well; one byte
// more is not; a missing file keeps its own error; a link is refused where
// links are.
TEST(ZEPRegularFile, ReadsRegularFilesUpToTheLimitThroughLinks)
{
    QTemporaryDir folder;
    const QByteArray document =
        ZEPPropertyList::write(QVariantMap{{"key", QString(100, QLatin1Char('x'))}}, ZEPPropertyList::Format::XML);
    ASSERT_FALSE(document.isEmpty());
    const QString path = folder.filePath(QStringLiteral("document.plist"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(document), document.size());
    }
    const QString link = folder.filePath(QStringLiteral("link.plist"));
    ASSERT_TRUE(QFile::link(path, link));
    for (const WholeFileReader &reader : wholeFileReaders) {
        SCOPED_TRACE(reader.name);
        for (const QString &each : {path, link}) {
            ZEPErrorRef error;
            EXPECT_TRUE(reader.read(each, &error)) << (error ? error->description().toStdString() : "");
        }
        ZEPErrorRef error;
        EXPECT_FALSE(reader.read(folder.filePath(QStringLiteral("missing.plist")), &error));
        ASSERT_TRUE(error);
        EXPECT_NE(error->code(), ZEPRegularFile::NotARegularFileError);
    }
    EXPECT_EQ(ZEPRegularFile::contents(path, document.size()), document);
    ZEPErrorRef error;
    EXPECT_FALSE(ZEPRegularFile::contents(path, document.size() - 1, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPRegularFile::TooLargeError);

    EXPECT_LT(ZEPRegularFile::openForReading(link, ZEPRegularFile::Links::Refuse, &error), 0);
    EXPECT_EQ(error->code(), ELOOP);
    EXPECT_LT(ZEPRegularFile::openForReading(folder.path(), ZEPRegularFile::Links::Follow, &error), 0);
    EXPECT_EQ(error->code(), ZEPRegularFile::NotARegularFileError);
}
