#include "foundation/system/ZEPOwnFile.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray ownFileTheirs = "the user's own file\n";

QByteArray ownFileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool ownFilePut(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A folder of the program's (`own`) and one of the user's (`theirs`),
// which a link planted in the program's folder may name.
struct OwnFileFolders
{
    QTemporaryDir root;
    QString own = root.filePath(QStringLiteral("own"));
    QString theirs = root.filePath(QStringLiteral("theirs"));
    QString path = own + QStringLiteral("/cache");

    OwnFileFolders()
    {
        QDir().mkpath(own);
        QDir().mkpath(theirs);
    }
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

const OwnFileStart ownFileStarts[] = {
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

mode_t ownFileMode(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

// A regular file with no other name: the program's own, to append to.
bool ownFileIsOwnRegularFile(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
           && status.st_nlink == 1;
}

// Runs `write` once for each start, in new folders with the user's file
// made and the start planted at the program's path; afterwards the path
// holds a regular file of its own (no other name), nothing is left beside
// it, and the user's file or folder a link named is as it was (no file
// made where a link dangled).
void forEachOwnFileStart(const std::function<void(const OwnFileFolders &)> &write)
{
    for (const OwnFileStart &start : ownFileStarts) {
        SCOPED_TRACE(start.what);
        const OwnFileFolders folders;
        ASSERT_TRUE(ownFilePut(folders.theirFile(), ownFileTheirs));
        ASSERT_TRUE(start.plant(folders));
        write(folders);
        EXPECT_TRUE(ownFileIsOwnRegularFile(folders.path));
        EXPECT_EQ(folders.ownEntries(), QStringList{QStringLiteral("cache")});
        folders.expectTheirsUntouched();
    }
}

// Sets the largest file this process may write, and ignores SIGXFSZ so a
// write beyond it fails with EFBIG; both are put back at the end.
class OwnFileSizeLimit
{
public:
    explicit OwnFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, previous_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~OwnFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    OwnFileSizeLimit(const OwnFileSizeLimit &) = delete;
    OwnFileSizeLimit &operator=(const OwnFileSizeLimit &) = delete;

private:
    rlimit previous_ = {};
    void (*previousSignal_)(int) = nullptr;
};

} // namespace

// Whatever stands at the path, the path holds the new bytes afterwards.
TEST(ZEPOwnFile, WriteReplacesWhatStandsAtThePathNeverWritingThroughALink)
{
    const QByteArray bytes = "the program's cache\n";
    forEachOwnFileStart([&](const OwnFileFolders &folders) {
        ZEPErrorRef error;
        EXPECT_TRUE(ZEPOwnFile::write(folders.path, bytes, &error)) << (error ? qPrintable(error->description()) : "");
        EXPECT_EQ(ownFileContents(folders.path), bytes);
    });
}

// An older file's permissions stay; a new file gets the usual 0666 less
// the umask, not a temporary file's 0600.
TEST(ZEPOwnFile, WriteKeepsTheOlderFilesPermissions)
{
    const OwnFileFolders folders;
    ASSERT_TRUE(ZEPOwnFile::write(folders.path, "new"));
    // Read, not set and put back: other threads may be making files.
    const QByteArray status = ownFileContents(QStringLiteral("/proc/self/status"));
    const qsizetype at = status.indexOf("Umask:\t");
    ASSERT_GE(at, 0);
    const mode_t mask = mode_t(status.mid(at + 7, 4).toUInt(nullptr, 8));
    EXPECT_EQ(ownFileMode(folders.path) & 0777, 0666 & ~mask);
    ASSERT_EQ(::chmod(QFile::encodeName(folders.path).constData(), 0640), 0);
    ASSERT_TRUE(ZEPOwnFile::write(folders.path, "newer"));
    EXPECT_EQ(ownFileMode(folders.path) & 0777, mode_t(0640));
}

// A write that fails (the disk full, a folder in the way, no folder)
// reports the errno of the step that failed and leaves what was at the
// path as it was, with nothing beside it.
TEST(ZEPOwnFile, AFailedWriteLeavesTheOldFileAndNothingElse)
{
    const QByteArray old = "the cache as it was\n";
    const struct
    {
        const char *what;
        const char *name;
        rlim_t sizeLimit; // none when 0
        int code;
    } cases[] = {
        {"the disk full", "cache", 64, EFBIG},
        {"a folder at the path", "folder", 0, EISDIR},
        {"no folder", "none/cache", 0, ENOENT},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        const OwnFileFolders folders;
        ASSERT_TRUE(ownFilePut(folders.path, old));
        ASSERT_TRUE(QDir().mkpath(folders.own + QStringLiteral("/folder")));
        ZEPErrorRef error;
        {
            std::optional<OwnFileSizeLimit> limit;
            if (each.sizeLimit != 0)
                limit.emplace(each.sizeLimit);
            EXPECT_FALSE(ZEPOwnFile::write(folders.own + QLatin1Char('/') + QString::fromLatin1(each.name),
                                           QByteArray(4096, 'x'), &error));
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), each.code);
        EXPECT_EQ(ownFileContents(folders.path), old);
        EXPECT_TRUE(QDir(folders.own + QStringLiteral("/folder")).isEmpty());
        EXPECT_EQ(folders.ownEntries(), (QStringList{QStringLiteral("cache"), QStringLiteral("folder")}));
    }
}

// A log is appended to where it is a regular file of its own; any link,
// symbolic or hard, is replaced by a log of its own (0600) and what it
// named stays as it was.
TEST(ZEPOwnFile, AppendingNeverWritesThroughALink)
{
    const QByteArray line = "an event\n";
    forEachOwnFileStart([&](const OwnFileFolders &folders) {
        const QByteArray before = ownFileIsOwnRegularFile(folders.path) ? ownFileContents(folders.path) : QByteArray();
        const int descriptor = ZEPOwnFile::openForAppending(QFile::encodeName(folders.path).constData());
        ASSERT_GE(descriptor, 0) << std::strerror(errno);
        EXPECT_EQ(::write(descriptor, line.constData(), std::size_t(line.size())), line.size());
        ::close(descriptor);
        EXPECT_EQ(ownFileContents(folders.path), before + line);
        if (before.isEmpty()) {
            EXPECT_EQ(ownFileMode(folders.path) & 0777, mode_t(0600));
        }
    });
}

// A FIFO or a folder at a log's path is refused at once, and stays.
TEST(ZEPOwnFile, AppendingRefusesAFIFOOrFolderAtOnce)
{
    const OwnFileFolders folders;
    const HostileFiles hostile(folders.own, QStringLiteral("log"), 1);
    ASSERT_TRUE(hostile.made());
    for (const QString &path : {hostile.fifo(), folders.theirs}) {
        SCOPED_TRACE(qPrintable(path));
        const mode_t before = ownFileMode(path);
        HostileFiles::Guard guard(hostile.fifos());
        EXPECT_LT(ZEPOwnFile::openForAppending(QFile::encodeName(path).constData()), 0);
        EXPECT_FALSE(guard.released()) << "waited on the FIFO";
        EXPECT_EQ(ownFileMode(path), before);
    }
}
