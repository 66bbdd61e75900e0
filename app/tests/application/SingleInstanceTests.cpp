/*
 * Checks how a second start of the program hands its documents to the copy already running. The
 * message tests take the byte format by itself: a big-endian length of the body, then for each
 * path its own length and bytes. The fixture tests use a real socket in a temporary runtime
 * folder, where the first instance listens and later starts connect to it. The event loop has to
 * keep turning while a second start runs, since the first instance receives in the same thread.
 */
#include "application/SingleInstance.h"
#include "support/EventLoopWait.h"
#include "support/SecondStart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <random>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

int SingleInstanceMessageFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// The four bytes of a length, highest first: 8 becomes 00 00 00 08.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A message with these records, each a length and its bytes.
QByteArray framed(const QList<QByteArray> &records)
{
    // For the one record "/a.2.set" the body is 4 + 8 = 12 bytes, and the message, with its own
    // length of 12 in front, is 16.
    QByteArray body;
    for (const QByteArray &record : records)
        body += bigEndian(quint32(record.size())) + record;
    return bigEndian(quint32(body.size())) + body;
}

// Runs with its own runtime folder.
class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variable belongs to the whole process, so the old value is kept for TearDown to put
        // back.
        previous_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous_); }

    // A new folder for each test, so no socket is left over from the test before.
    QTemporaryDir runtime;

private:
    QByteArray previous_;
};

} // namespace

TEST(SingleInstanceMessage, CarriesAbsolutePathsAndRefusesWhatFailsACheck)
{
    const QStringList documents{"/home/ann/Sets/Mix.2.set", "/tmp/caf\u00e9 \u266b.1.set"};
    EXPECT_EQ(SingleInstance::documentsInMessage(SingleInstance::message(documents)), documents);
    EXPECT_EQ(SingleInstance::documentsInMessage(SingleInstance::message({})), QStringList())
        << "no documents: the running copy only comes to the front";

    // The refused messages below are mostly small changes to this one, so that each fails for the
    // reason it names.
    const QByteArray good = framed({"/a.2.set"});
    const struct
    {
        // Printed when a message is accepted after all, to tell which entry it was.
        const char *what;
        QByteArray message;
    } refused[] = {
        {"shorter than its length", good.chopped(1)},
        {"longer than its length", good + 'x'},
        {"no length", QByteArray("\0\0", 2)},
        {"a length beyond the limit", bigEndian(quint32(SingleInstance::maximumMessageSize + 1))},
        {"a path longer than the message", bigEndian(8) + bigEndian(5) + "/abc"},
        {"an empty path", framed({""})},
        {"a relative path", framed({"Mix.2.set"})},
        {"no UTF-8", framed({"/a\xff.2.set"})},
        {"a NUL inside", framed({QByteArray("/a\0b", 4)})},
        {"a byte-order mark first", framed({"\xef\xbb\xbf/a.2.set"})},
    };
    // A refusal is an empty optional, unlike the empty list that a message without documents
    // gives.
    for (const auto &entry : refused)
        EXPECT_FALSE(SingleInstance::documentsInMessage(entry.message)) << entry.what;
}

TEST_F(SingleInstanceTest, SecondStartHandsOverItsDocumentsMadeAbsolute)
{
    SingleInstance first;
    // False means that no running copy took the documents and this one is to go on as the first.
    ASSERT_FALSE(first.handOverOrListen({}));
    ASSERT_TRUE(first.isListening());
    const QString socket = SingleInstance::serverPath(runtime.path());
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "only the user may connect";

    QList<QStringList> received;
    QObject::connect(&first, &SingleInstance::documentsReceived,
                     [&](const QStringList &documents) { received.append(documents); });
    // The second start runs beside this thread. Waiting in get() at once would stop the loop that
    // first needs to take the message.
    auto second = secondStart({QStringLiteral("relative.2.set")});
    ASSERT_TRUE(spinMainLoopUntil([&] { return hasEnded(second); }));
    EXPECT_TRUE(second.get());
    // A second start ends once the running copy has taken its documents.
    ASSERT_EQ(received.size(), 1);
    // The path is completed with the sender's working folder, because the running copy may have
    // been started in another one.
    EXPECT_EQ(received.value(0), QStringList{QDir::current().absoluteFilePath(QStringLiteral("relative.2.set"))});
    // A start without documents still reaches the running copy, as an empty list.
    auto third = secondStart({});
    ASSERT_TRUE(spinMainLoopUntil([&] { return hasEnded(third); }));
    EXPECT_TRUE(third.get());
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received.value(1), QStringList());
}

TEST_F(SingleInstanceTest, SocketLeftByACopyThatEndedIsTakenOver)
{
    // A bound socket whose program is gone: the file stays, nobody answers.
    const QByteArray path = QFile::encodeName(SingleInstance::serverPath(runtime.path()));
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that a zero byte remains after the path in the zeroed address.
    ASSERT_LT(std::size_t(path.size()), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));

    // The leftover file must not pass for a running copy: the start has to listen in its place.
    SingleInstance first;
    EXPECT_FALSE(first.handOverOrListen({}));
    EXPECT_TRUE(first.isListening());
    QStringList received;
    QObject::connect(&first, &SingleInstance::documentsReceived,
                     [&](const QStringList &documents) { received = documents; });
    auto second = secondStart({QStringLiteral("/sets/a.2.set")});
    ASSERT_TRUE(spinMainLoopUntil([&] { return hasEnded(second); }));
    EXPECT_TRUE(second.get());
    EXPECT_EQ(received, QStringList{"/sets/a.2.set"});
}

TEST_F(SingleInstanceTest, RuntimeFolderOpenToOthersIsNotUsed)
{
    EXPECT_EQ(SingleInstance::runtimeFolder(), runtime.path());
    // Mode 0755 lets other users read and enter the folder, which is enough for it to be passed
    // over.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    const QString fallback = SingleInstance::runtimeFolder();
    EXPECT_EQ(fallback, QStringLiteral("/tmp/mirovan-%1").arg(::getuid()));
    struct stat info = {};
    // lstat looks at the entry itself, so a link at this path would show its own mode, not that of
    // the folder it names.
    ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
}

TEST(SingleInstanceMessage, FuzzTargetSurvivesDeterministicRandomInput)
{
    std::mt19937 random(20261214);
    // Odd rounds build framed records, even rounds send up to 39 bytes with no structure.
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        if (round % 2) {
            // Framed records, so that the checks inside run.
            QList<QByteArray> records;
            for (int record = int(random() % 4); record > 0; --record) {
                QByteArray text(int(random() % 12), '\0');
                // Two bytes in three are printable ASCII, 0x20 to 0x7e; the third may be anything,
                // broken UTF-8 and NUL included.
                for (char &byte : text)
                    byte = char(random() % 3 ? 0x20 + random() % 0x5f : random());
                // Three records in four start with a slash, so that many get past the check for
                // absolute paths.
                records.append((random() % 4 ? "/" : "") + text);
            }
            bytes = framed(records);
            // In about one framed message in three a single byte is overwritten, which may hit a
            // length as well as a path.
            if (random() % 3 == 0 && !bytes.isEmpty())
                bytes[int(random() % bytes.size())] = char(random());
        } else {
            bytes.resize(int(random() % 40));
            for (char &byte : bytes)
                byte = char(random());
        }
        SingleInstanceMessageFuzzOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                          std::size_t(bytes.size()));
    }
}
