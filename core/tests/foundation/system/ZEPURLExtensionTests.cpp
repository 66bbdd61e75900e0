/*
 * Exercises the file operations on URLs against a real file system: naming, existence tests,
 * creating, renaming, moving, copying, deleting, listing, measuring and finding the standard
 * folders. Tests on the fixture work in a temporary folder of their own and follow one path: lay
 * out files by relative name, run the operation, then read the disk back. Failing calls fill a
 * ZEPErrorRef, which is checked for its class and code, and in places for the text shown to the
 * user. A few tests also depend on the machine, through /dev/shm, /sys or environment variables.
 */
#include "foundation/system/ZEPURLExtension.h"

#include "support/TestTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace ZEPURLExtension;

class ZEPURLExtensionTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return folder_.filePath(name); }
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(path(name)); }

    // Parent folders are made first, so a test can name "src/sub/b.txt" straight away. The data is
    // flushed when the local QFile is destroyed, so the file is complete once this returns. The
    // ASSERT leaves only this helper, not the calling test.
    void write(const QString &name, const QByteArray &contents) const
    {
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // A file that cannot be opened yields the marker "<missing>" and not empty bytes; otherwise
    // the check that createFile made an empty file would pass with no file there.
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Codes may be errno values or ZEPFileError constants, depending on the operation, so the
    // caller passes the exact number it expects. The class name is compared too, because a number
    // alone would not tell which kind of error it belongs to.
    static void expectFileError(const ZEPErrorRef &error, qint64 code)
    {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className(), QStringLiteral("ZEPFileError"));
        EXPECT_EQ(error->code(), code) << error->description().toStdString();
    }

    // GoogleTest builds a new fixture object for each test, so every one starts with an empty
    // folder; QTemporaryDir removes it with its contents on destruction.
    QTemporaryDir folder_;
};

// Messages name an item with its extension: "trunc.aiff" and "trunc.w64"
// failing together are two files.
TEST(ZEPURLExtension, FilenameDropsOnlyTheLastExtensionAndMessagesKeepIt)
{
    // Only the text after the last dot is dropped: "mix.final.aif" becomes "mix.final". A trailing
    // slash does not make the name empty, so "/music/folder/" still gives "folder".
    const struct
    {
        const char *path;
        const char *filename;
        const char *inMessages;
    } cases[] = {
        {"/music/Take 1.wav", "Take 1", "Take 1.wav"}, {"/music/mix.final.aif", "mix.final", "mix.final.aif"},
        {"/music/.hidden", ".hidden", ".hidden"}, // a leading dot is no extension
        {"/music/folder/", "folder", "folder"},        {"/music/noext", "noext", "noext"},
    };
    for (const auto &c : cases) {
        const QUrl url = QUrl::fromLocalFile(QString::fromUtf8(c.path));
        EXPECT_EQ(filename(url), QString::fromUtf8(c.filename)) << c.path;
        EXPECT_EQ(nameInMessages(url), QString::fromUtf8(c.inMessages)) << c.path;
    }
    // A URL that is no local file is named by the last component of its path in the same way.
    EXPECT_EQ(nameInMessages(QUrl(QStringLiteral("https://example.org/takes/trunc.w64"))), QStringLiteral("trunc.w64"));
}

TEST_F(ZEPURLExtensionTest, ExistenceTestsFollowLinks)
{
    write(QStringLiteral("file"), "x");
    QDir().mkpath(path(QStringLiteral("folder")));
    QFile::link(path(QStringLiteral("folder")), path(QStringLiteral("linkToFolder")));
    // The target "gone" is never created. The link itself is on disk, yet all three tests must
    // answer false for it, since they report on what a link leads to.
    QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("brokenLink")));

    const struct
    {
        const char *name;
        bool exists, directory, file;
    } cases[] = {
        {"file", true, false, true},         {"folder", true, true, false},    {"linkToFolder", true, true, false},
        {"brokenLink", false, false, false}, {"missing", false, false, false},
    };
    for (const auto &c : cases) {
        const QUrl item = url(QString::fromLatin1(c.name));
        EXPECT_EQ(exists(item), c.exists) << c.name;
        EXPECT_EQ(existsAsDirectory(item), c.directory) << c.name;
        EXPECT_EQ(existsAsFile(item), c.file) << c.name;
    }
}

TEST_F(ZEPURLExtensionTest, CreateFileMakesAnEmptyFileAndKeepsAnExistingOne)
{
    write(QStringLiteral("kept.txt"), "contents");
    // An existing file counts as success and must not be truncated, which is why its contents are
    // read back and not just its existence tested.
    EXPECT_TRUE(createFile(url(QStringLiteral("kept.txt"))));
    EXPECT_EQ(read(QStringLiteral("kept.txt")), "contents");

    EXPECT_TRUE(createFile(url(QStringLiteral("new.txt"))));
    EXPECT_EQ(read(QStringLiteral("new.txt")), "");
}

TEST_F(ZEPURLExtensionTest, CreateFileReportsErrno)
{
    write(QStringLiteral("file"), "x");
    // These codes are plain errno values. "file/new.txt" gives ENOTDIR because a regular file
    // stands where a path component must be a folder, while the temporary folder itself gives
    // EISDIR.
    const struct
    {
        const char *why;
        QString path;
        qint64 code;
    } cases[] = {
        {"missing folder", path(QStringLiteral("missing/new.txt")), ENOENT},
        {"a file where a folder is expected", path(QStringLiteral("file/new.txt")), ENOTDIR},
        {"a folder in the way", folder_.path(), EISDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ZEPErrorRef error;
        EXPECT_FALSE(createFile(QUrl::fromLocalFile(c.path), &error));
        expectFileError(error, c.code);
        EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Creating the file failed because")));
    }
}

TEST_F(ZEPURLExtensionTest, CreateDirectoryMakesParentsAndAcceptsAnExistingFolder)
{
    EXPECT_TRUE(createDirectory(url(QStringLiteral("a/b/c"))));
    EXPECT_TRUE(existsAsDirectory(url(QStringLiteral("a/b/c"))));
    // Asking again for a folder that is already there succeeds, so callers need not test for it
    // first.
    EXPECT_TRUE(createDirectory(url(QStringLiteral("a/b/c"))));

    write(QStringLiteral("file"), "x");
    ZEPErrorRef error;
    // A file at the requested path itself is reported as a name clash. A file in the place of a
    // parent is a different failure and gets the general write error.
    EXPECT_FALSE(createDirectory(url(QStringLiteral("file")), &error));
    expectFileError(error, ZEPFileError::WriteFileExistsError);
    EXPECT_FALSE(createDirectory(url(QStringLiteral("file/sub")), &error));
    expectFileError(error, ZEPFileError::WriteUnknownError); // ENOTDIR: unknown write error
}

TEST_F(ZEPURLExtensionTest, RenameKeepsTheExtensionUnlessTheNewNameHasOne)
{
    // The old extension is added only when the new name brings none: "b" becomes "b.wav", but
    // "b.aif" stays as it is. The cases share one folder, so each needs a result name that no
    // earlier case has left behind; moves do not replace existing items.
    const struct
    {
        const char *from, *newName, *to;
    } cases[] = {
        {"a.wav", "b", "b.wav"},
        {"a.wav", "b.aif", "b.aif"},
        {"plain", "other", "other"},
        {"c.wav", "Take 2", "Take 2.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        // The file's contents are its own old name, so reading the target afterwards proves that
        // this very file arrived there.
        write(QString::fromLatin1(c.from), c.from);
        ZEPErrorRef error;
        ASSERT_TRUE(renameTo(url(QString::fromLatin1(c.from)), QString::fromLatin1(c.newName), &error));
        EXPECT_FALSE(exists(url(QString::fromLatin1(c.from))));
        EXPECT_EQ(read(QString::fromLatin1(c.to)), c.from);
    }
}

TEST_F(ZEPURLExtensionTest, RenameRefusesNamesThatLeaveTheFolder)
{
    // The source sits one level down so that a rename to "../escaped" would land in the temporary
    // folder, where the listing at the end of the test would show it.
    write(QStringLiteral("inner/a.wav"), "audio");
    // Separators, the two dot names, an empty name and an embedded zero byte must all be refused.
    // The last string is built with an explicit length of 3, because fromUtf8 would otherwise stop
    // at the zero and give the valid name "b".
    const QString names[] = {
        QStringLiteral("../escaped"), QStringLiteral("sub/b"), QStringLiteral("/tmp/b"),
        QStringLiteral("."),          QStringLiteral(".."),    QString(),
        QString::fromUtf8("b\0c", 3),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ZEPErrorRef error;
        EXPECT_FALSE(renameTo(url(QStringLiteral("inner/a.wav")), name, &error));
        expectFileError(error, ZEPFileError::WriteInvalidFileNameError);
        EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Moving “a.wav” failed")));
        EXPECT_EQ(read(QStringLiteral("inner/a.wav")), "audio");
    }
    // Hidden entries are listed too, so a stray item with a leading dot would also be noticed.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("inner")});
}

TEST_F(ZEPURLExtensionTest, MoveAndCopyOntoItselfTouchNothing)
{
    write(QStringLiteral("a.wav"), "audio");
    const QUrl item = url(QStringLiteral("a.wav"));
    // The extra "/./" spells the same file differently. Comparing the two URLs as text would miss
    // that, so this case shows that the operations recognize the file itself.
    const QUrl samePath = QUrl::fromLocalFile(folder_.path() + QStringLiteral("/./a.wav"));
    // Both operations report success here, unlike for a destination that is another existing item.
    // The contents are checked after each round because a copy that opened its destination for
    // writing first would empty its own source.
    for (const QUrl &destination : {item, samePath}) {
        EXPECT_TRUE(moveTo(item, destination));
        EXPECT_TRUE(copyTo(item, destination));
        EXPECT_EQ(read(QStringLiteral("a.wav")), "audio");
    }
}

TEST_F(ZEPURLExtensionTest, MoveAndCopyNeverReplaceAnExistingItem)
{
    write(QStringLiteral("a.wav"), "a");
    write(QStringLiteral("b.wav"), "b");
    // One error variable serves both calls, so the message check after the copy also shows that
    // the second failure replaced the first one's error.
    ZEPErrorRef error;
    EXPECT_FALSE(moveTo(url(QStringLiteral("a.wav")), url(QStringLiteral("b.wav")), &error));
    expectFileError(error, ZEPFileError::WriteFileExistsError);
    EXPECT_FALSE(copyTo(url(QStringLiteral("a.wav")), url(QStringLiteral("b.wav")), &error));
    expectFileError(error, ZEPFileError::WriteFileExistsError);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Copying “a.wav” failed")));
    // Both files are read back, as a refused move must neither lose its source nor change its
    // destination.
    EXPECT_EQ(read(QStringLiteral("a.wav")), "a");
    EXPECT_EQ(read(QStringLiteral("b.wav")), "b");
}

TEST_F(ZEPURLExtensionTest, MovingAMissingFileNamesIt)
{
    // Neither file exists, but only the source matters: the message has to name the item that was
    // to be moved.
    ZEPErrorRef error;
    EXPECT_FALSE(moveTo(url(QStringLiteral("Take 7.wav")), url(QStringLiteral("b.wav")), &error));
    expectFileError(error, ZEPFileError::NoSuchFileError);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("Take 7"))) << error->description().toStdString();
}

TEST_F(ZEPURLExtensionTest, CopyingAFolderCopiesItsTreeAndLinks)
{
    write(QStringLiteral("src/a.txt"), "a");
    write(QStringLiteral("src/sub/b.txt"), "b");
    // The link stores the relative text "a.txt". Copied as a link, it resolves inside the copy;
    // had it been turned into an absolute path, it would still lead back into src.
    QFile::link(QStringLiteral("a.txt"), path(QStringLiteral("src/link")));
    ASSERT_TRUE(copyTo(url(QStringLiteral("src")), url(QStringLiteral("copy"))));
    EXPECT_EQ(read(QStringLiteral("copy/a.txt")), "a");
    EXPECT_EQ(read(QStringLiteral("copy/sub/b.txt")), "b");
    // symLinkTarget gives an absolute path, resolved from the folder the link is in, hence the
    // comparison with copy/a.txt.
    EXPECT_EQ(QFileInfo(path(QStringLiteral("copy/link"))).symLinkTarget(), path(QStringLiteral("copy/a.txt")));
    EXPECT_EQ(read(QStringLiteral("src/a.txt")), "a");
}

TEST_F(ZEPURLExtensionTest, CopyingAFolderIntoItselfFailsAndLeavesNoCopy)
{
    write(QStringLiteral("src/a.txt"), "a");
    ZEPErrorRef error;
    // The destination lies inside the tree being copied, so a plain recursive copy would meet its
    // own output. The call must fail and also leave no partly filled src/inner behind.
    EXPECT_FALSE(copyTo(url(QStringLiteral("src")), url(QStringLiteral("src/inner")), &error));
    expectFileError(error, ZEPFileError::WriteUnknownError);
    EXPECT_FALSE(exists(url(QStringLiteral("src/inner"))));
}

// /dev/shm is a tmpfs on Debian: rename(2) cannot cross to it.
TEST_F(ZEPURLExtensionTest, MoveWorksAcrossFileSystems)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/zep-move-XXXXXX"));
    // Equal st_dev values mean that both folders are on one file system, where a plain rename
    // would do and the test would prove nothing. It is therefore skipped then, as it is when
    // /dev/shm cannot be used.
    struct stat here, there;
    if (!other.isValid() || ::stat(folder_.path().toUtf8().constData(), &here) != 0
        || ::stat(other.path().toUtf8().constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system";

    write(QStringLiteral("src/a.txt"), "a");
    write(QStringLiteral("src/sub/b.txt"), "b");
    // The target is a new name inside the other folder, not that folder itself, because a move
    // onto an existing item is refused.
    const QUrl target = QUrl::fromLocalFile(other.filePath(QStringLiteral("moved")));
    ZEPErrorRef error;
    ASSERT_TRUE(moveTo(url(QStringLiteral("src")), target, &error)) << error->description().toStdString();
    // Across file systems the tree has to be copied and its source removed. Checking both ends
    // catches a move that stops after the copy.
    EXPECT_FALSE(exists(url(QStringLiteral("src"))));
    QFile moved(other.filePath(QStringLiteral("moved/sub/b.txt")));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "b");

    // The way back covers the opposite direction, with the tmpfs as the source.
    ASSERT_TRUE(moveTo(target, url(QStringLiteral("back")), &error));
    EXPECT_EQ(read(QStringLiteral("back/a.txt")), "a");
}

TEST_F(ZEPURLExtensionTest, DeleteRemovesFoldersButNeverFollowsLinks)
{
    // Two links lead to this folder: one deep inside the tree to be deleted, and one that is
    // itself the item to delete. In both cases only the link may go.
    write(QStringLiteral("outside/precious.txt"), "keep");
    write(QStringLiteral("doomed/sub/a.txt"), "a");
    QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("doomed/sub/linkOut")));
    QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("topLink")));

    EXPECT_TRUE(deleteItem(url(QStringLiteral("doomed"))));
    EXPECT_FALSE(exists(url(QStringLiteral("doomed"))));
    EXPECT_TRUE(deleteItem(url(QStringLiteral("topLink"))));
    // isSymLink looks at the link itself. exists() follows links, so it would also answer false
    // for a link left behind after its target had been deleted.
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("topLink"))).isSymLink());
    EXPECT_EQ(read(QStringLiteral("outside/precious.txt")), "keep");

    // Unlike creating a folder, deleting is not repeatable: a second call on the same item fails
    // because nothing is there any more.
    ZEPErrorRef error;
    EXPECT_FALSE(deleteItem(url(QStringLiteral("doomed")), &error));
    expectFileError(error, ZEPFileError::NoSuchFileError);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Deleting “doomed” failed")));
}

TEST_F(ZEPURLExtensionTest, ContentsIncludeHiddenItemsAndEmptyingKeepsTheFolder)
{
    write(QStringLiteral("box/b.txt"), "b");
    write(QStringLiteral("box/.hidden"), "h");
    write(QStringLiteral("box/sub/c.txt"), "c");
    const auto contents = contentsOfDirectory(url(QStringLiteral("box")));
    ASSERT_TRUE(contents);
    // The lists are compared in order, so the result has to come sorted as here: .hidden, b.txt,
    // sub. Only direct children are listed; sub/c.txt does not appear.
    EXPECT_EQ(*contents, (QList<QUrl>{url(QStringLiteral("box/.hidden")), url(QStringLiteral("box/b.txt")),
                                      url(QStringLiteral("box/sub"))}));

    EXPECT_TRUE(emptyDirectory(url(QStringLiteral("box"))));
    EXPECT_TRUE(existsAsDirectory(url(QStringLiteral("box"))));
    // An empty folder gives an empty list, which differs from the empty optional that stands for
    // failure.
    EXPECT_EQ(contentsOfDirectory(url(QStringLiteral("box"))), QList<QUrl>{});
    // Emptying a folder with nothing in it is a success as well.
    EXPECT_TRUE(emptyDirectory(url(QStringLiteral("box"))));

    ZEPErrorRef error;
    write(QStringLiteral("plain.txt"), "x");
    EXPECT_FALSE(contentsOfDirectory(url(QStringLiteral("plain.txt")), &error));
    expectFileError(error, ZEPFileError::ReadUnknownError); // ENOTDIR: unknown read error
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("“plain.txt”")));
    EXPECT_FALSE(emptyDirectory(url(QStringLiteral("missing")), &error));
    expectFileError(error, ZEPFileError::NoSuchFileError);
}

TEST_F(ZEPURLExtensionTest, CopyItemsLeavesExistingNamesUnchanged)
{
    write(QStringLiteral("src/a.txt"), "new a");
    write(QStringLiteral("src/b.txt"), "new b");
    write(QStringLiteral("src/sub/c.txt"), "c");
    // This file shares its name with one in the source but has other contents, so reading it later
    // tells which of the two survived.
    write(QStringLiteral("dst/b.txt"), "old b");

    // The call returns true although b.txt was skipped. Here a taken name is no error, in contrast
    // to copyTo, which fails with WriteFileExistsError.
    EXPECT_TRUE(copyItemsInDirectoryToDirectory(url(QStringLiteral("src")), url(QStringLiteral("dst"))));
    EXPECT_EQ(read(QStringLiteral("dst/a.txt")), "new a");
    EXPECT_EQ(read(QStringLiteral("dst/b.txt")), "old b");
    EXPECT_EQ(read(QStringLiteral("dst/sub/c.txt")), "c");

    // A missing destination is created with its parents.
    EXPECT_TRUE(copyItemsInDirectoryToDirectory(url(QStringLiteral("src")), url(QStringLiteral("x/y"))));
    EXPECT_EQ(read(QStringLiteral("x/y/b.txt")), "new b");
}

TEST_F(ZEPURLExtensionTest, SizesCountFilesBelowTheFolderButNotLinkedFolders)
{
    // The start value 99 is one that the empty folder cannot yield, so the 0 read afterwards must
    // have been written by the call.
    quint64 size = 99;
    QDir().mkpath(path(QStringLiteral("empty")));
    EXPECT_TRUE(getSizeOfDirectory(url(QStringLiteral("empty")), size));
    EXPECT_EQ(size, 0u);

    // These 100000 bytes are reachable from the tree only through linkOut; a walk that followed
    // links would exceed the expected sum by at least that much.
    write(QStringLiteral("outside/big.bin"), QByteArray(100000, 'x'));
    write(QStringLiteral("tree/a.bin"), QByteArray(300, 'a'));
    write(QStringLiteral("tree/deep/er/b.bin"), QByteArray(4000, 'b'));
    QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("tree/linkOut")));
    ASSERT_TRUE(getSizeOfDirectory(url(QStringLiteral("tree")), size));
    // A link counts its own length, as lstat gives it.
    EXPECT_EQ(size, 300u + 4000u + static_cast<quint64>(path(QStringLiteral("outside")).toUtf8().size()));

    EXPECT_TRUE(getSizeOfFile(url(QStringLiteral("tree/a.bin")), size));
    EXPECT_EQ(size, 300u);

    ZEPErrorRef error;
    // Set to 99 again because a failing call must reset the result to 0 and not leave the old
    // number standing.
    size = 99;
    EXPECT_FALSE(getSizeOfDirectory(url(QStringLiteral("missing")), size, &error));
    EXPECT_EQ(size, 0u);
    expectFileError(error, ZEPFileError::NoSuchFileError);
    EXPECT_FALSE(getSizeOfFile(url(QStringLiteral("missing")), size, &error));
    expectFileError(error, ZEPFileError::NoSuchFileError);
}

TEST_F(ZEPURLExtensionTest, DatesAndVolumeSpaceAgreeWithTheSystemTools)
{
    write(QStringLiteral("dated.wav"), "x");
    // The expected date includes the 789 milliseconds, so a reading cut down to whole seconds
    // would fail.
    TestTool::run(
        QStringLiteral("/usr/bin/touch"),
        {QStringLiteral("-d"), QStringLiteral("2001-02-03 04:05:06.789 UTC"), path(QStringLiteral("dated.wav"))});
    EXPECT_EQ(modificationDate(url(QStringLiteral("dated.wav"))),
              QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 789), Qt::UTC));

    const quint64 available = availableBytesOnVolume(url(QStringLiteral("dated.wav")));
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. The space
    // reserved for root is therefore left out on both sides of the comparison.
    const QByteArray reported = TestTool::run(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import os,sys; s=os.statvfs(sys.argv[1]); print(s.f_bavail*s.f_frsize)"),
         folder_.path()});
    // Other programs may write meanwhile; a few megabytes of slack.
    EXPECT_NEAR(static_cast<double>(available), reported.trimmed().toDouble(), 64.0 * 1024 * 1024);

    ZEPErrorRef error;
    EXPECT_FALSE(modificationDate(url(QStringLiteral("missing")), &error).isValid());
    expectFileError(error, ZEPFileError::NoSuchFileError);
    // A full volume could also report 0 bytes, so it is the error that marks this 0 as a failure.
    EXPECT_EQ(availableBytesOnVolume(url(QStringLiteral("missing")), &error), 0u);
    expectFileError(error, ZEPFileError::NoSuchFileError);
}

// Root ignores file modes, but sysfs refuses new files even to root.
TEST_F(ZEPURLExtensionTest, PermissionErrorsMapToNoPermission)
{
    const QString forbidden = QStringLiteral("/sys/zep-test-forbidden");
    ZEPErrorRef error;
    // The order of the tests matters: error is checked for null before its code is read. Any
    // outcome but EACCES, such as a read-only /sys, skips the test, as the system then does not
    // produce the refusal needed here.
    if (createFile(QUrl::fromLocalFile(forbidden), &error) || !error || error->code() != EACCES)
        GTEST_SKIP() << "this system lets us create files in /sys";
    expectFileError(error, EACCES);
    // The same refusal is reported in two ways: createFile passes on the errno value, while
    // createDirectory maps it to a ZEPFileError code.
    EXPECT_FALSE(createDirectory(QUrl::fromLocalFile(forbidden), &error));
    expectFileError(error, ZEPFileError::WriteNoPermissionError);
}

TEST_F(ZEPURLExtensionTest, TemporaryDirectoryFollowsTMPDIR)
{
    // The environment belongs to the whole process, so TMPDIR must be put back for later tests.
    // Whether it was set is kept apart from its value, because writing back the value of an unset
    // variable would leave it set but empty.
    const QByteArray saved = qgetenv("TMPDIR");
    const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", folder_.path().toUtf8());
    EXPECT_EQ(temporaryDirectory(), QUrl::fromLocalFile(folder_.path()));

    write(QStringLiteral("notAFolder"), "x");
    // With TMPDIR naming a regular file, the call must fail with an empty URL and not fall back to
    // another folder without a word.
    qputenv("TMPDIR", path(QStringLiteral("notAFolder")).toUtf8());
    ZEPErrorRef error;
    EXPECT_TRUE(temporaryDirectory(&error).isEmpty());
    expectFileError(error, ZEPFileError::ReadUnknownError);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Finding the temporary folder failed")));

    if (wasSet)
        qputenv("TMPDIR", saved);
    else
        qunsetenv("TMPDIR");
}

// test_main gives the process a private HOME and XDG_DATA_HOME.
TEST(ZEPURLExtension, StandardFoldersLiveInTheUsersFolders)
{
    const QString home = qEnvironmentVariable("HOME");
    EXPECT_EQ(publicDirectory(), QUrl::fromLocalFile(home + QStringLiteral("/Documents")));

    ZEPErrorRef error;
    const QUrl privateFolder = privateDirectory(&error);
    EXPECT_EQ(privateFolder, QUrl::fromLocalFile(home + QStringLiteral("/Documents/.private")));
    EXPECT_TRUE(existsAsDirectory(privateFolder));
    // By now the folder exists, so this second call covers the path where nothing has to be
    // created; it must return the same URL.
    EXPECT_EQ(privateDirectory(), privateFolder);

    const QUrl supportFolder = supportDirectory(&error);
    // The application's name is the last path component, which keeps its data apart from that of
    // other programs under XDG_DATA_HOME.
    EXPECT_EQ(supportFolder, QUrl::fromLocalFile(qEnvironmentVariable("XDG_DATA_HOME") + QLatin1Char('/')
                                                 + QCoreApplication::applicationName()));
    EXPECT_TRUE(existsAsDirectory(supportFolder));
    EXPECT_EQ(supportDirectory(), supportFolder);
}

} // namespace
