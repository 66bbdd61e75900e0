#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

/*
    What may stand at the path of a file the program keeps as its own
    before it writes there (nothing, an older file, links to a user's file
    or folder, a dangling link, a hard link), and a loop that runs a writer
    over each: afterwards the path must hold a regular file of its own and
    the user's file must be as it was.

        forEachOwnFileStart(QStringLiteral("cache"), [](const OwnFileFolders &folders) {
            return [path = folders.path] { EXPECT_TRUE(ZEPOwnFile::write(path, "bytes")); };
        });
*/

inline const QByteArray ownFileTheirs = "the user's own file\n";

inline QByteArray ownFileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool ownFilePut(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A folder of the program's (`own`) holding the file `fileName` at `path`,
// and one of the user's (`theirs`), which a link planted in the program's
// folder may name.
struct OwnFileFolders
{
    explicit OwnFileFolders(const QString &fileName = QStringLiteral("cache")) : name(fileName)
    {
        QDir().mkpath(own);
        QDir().mkpath(theirs);
    }

    QTemporaryDir root;
    QString name;
    QString own = root.filePath(QStringLiteral("own"));
    QString theirs = root.filePath(QStringLiteral("theirs"));
    QString path = own + QLatin1Char('/') + name;

    QString theirFile() const { return theirs + QStringLiteral("/document"); }
    // What the program's folder holds: the file alone, nothing left beside it.
    QStringList ownEntries() const
    {
        return QDir(own).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // The user's folder as it was made: one document, as it was written.
    void expectTheirsUntouched() const
    {
        EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("document")});
        EXPECT_EQ(ownFileContents(theirFile()), ownFileTheirs);
    }
};

// What stands at the program's path before it writes there.
struct OwnFileStart
{
    const char *what;
    std::function<bool(const OwnFileFolders &)> plant;
};

inline const OwnFileStart ownFileStarts[] = {
    {"nothing", [](const OwnFileFolders &) { return true; }},
    {"an older file", [](const OwnFileFolders &f) { return ownFilePut(f.path, "older bytes, longer than the new"); }},
    {"a link to the user's file", [](const OwnFileFolders &f) { return QFile::link(f.theirFile(), f.path); }},
    {"a link to the user's folder", [](const OwnFileFolders &f) { return QFile::link(f.theirs, f.path); }},
    {"a dangling link",
     [](const OwnFileFolders &f) { return QFile::link(f.theirs + QStringLiteral("/not-yet"), f.path); }},
    {"a hard link to the user's file",
     [](const OwnFileFolders &f) {
         return ::link(QFile::encodeName(f.theirFile()).constData(), QFile::encodeName(f.path).constData()) == 0;
     }},
};

// A regular file with no other name: the program's own.
inline bool ownFileIsOwnRegularFile(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
           && status.st_nlink == 1;
}

// For each start, in new folders with the user's file made: `makeWriter`
// makes the writer of the file `fileName` (before anything stands at its
// path, so a writer that reads its file first reads none), the start is
// planted, and the writer it returned runs. Afterwards the path holds a
// regular file of its own, nothing is left beside it, and the user's file
// or folder a link named is as it was (no file made where a link dangled).
inline void forEachOwnFileStart(const QString &fileName,
                                const std::function<std::function<void()>(const OwnFileFolders &)> &makeWriter)
{
    for (const OwnFileStart &start : ownFileStarts) {
        SCOPED_TRACE(start.what);
        const OwnFileFolders folders(fileName);
        ASSERT_TRUE(ownFilePut(folders.theirFile(), ownFileTheirs));
        const std::function<void()> write = makeWriter(folders);
        ASSERT_TRUE(start.plant(folders));
        write();
        EXPECT_TRUE(ownFileIsOwnRegularFile(folders.path));
        EXPECT_EQ(folders.ownEntries(), QStringList{fileName});
        folders.expectTheirsUntouched();
    }
}
