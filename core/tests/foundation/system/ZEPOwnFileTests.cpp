#include "foundation/system/ZEPOwnFile.h"
#include "support/HostileFiles.h"
#include "support/OwnFileStarts.h"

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

mode_t ownFileMode(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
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
    forEachOwnFileStart(QStringLiteral("cache"), [&](const OwnFileFolders &folders) {
        return [&] {
            ZEPErrorRef error;
            EXPECT_TRUE(ZEPOwnFile::write(folders.path, bytes, &error))
                << (error ? qPrintable(error->description()) : "");
            EXPECT_EQ(ownFileContents(folders.path), bytes);
        };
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
    forEachOwnFileStart(QStringLiteral("cache"), [&](const OwnFileFolders &folders) {
        return [&] {
            const QByteArray before =
                ownFileIsOwnRegularFile(folders.path) ? ownFileContents(folders.path) : QByteArray();
            const int descriptor = ZEPOwnFile::openForAppending(QFile::encodeName(folders.path).constData());
            ASSERT_GE(descriptor, 0) << std::strerror(errno);
            EXPECT_EQ(::write(descriptor, line.constData(), std::size_t(line.size())), line.size());
            ::close(descriptor);
            EXPECT_EQ(ownFileContents(folders.path), before + line);
            if (before.isEmpty()) {
                EXPECT_EQ(ownFileMode(folders.path) & 0777, mode_t(0600));
            }
        };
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
