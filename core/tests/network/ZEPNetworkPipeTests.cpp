/*
 * Drives ZEPNetworkPipe over real sockets and checks framing, closing, idle limits, ownership and
 * error texts. A typical test starts a PipePeer with a command such as send, read, raw or close,
 * wraps the accepted socket through pipeToPeer, then waits on the main loop until the PipeRecorder
 * has seen enough, or in peer.result() until the peer reports. On the wire a message is a
 * four-byte length, highest byte first, followed by that many bytes; the hex strings handed to the
 * peer depend on this.
 */
#include "network/ZEPNetworkPipe.h"
#include "network/ZEPNetworkPipeDelegate.h"

#include "support/EventLoopWait.h"
#include "support/PipePeer.h"
#include "support/WarningLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// What a pipe told its delegate, in order.
class PipeRecorder : public ZEPNetworkPipeDelegate
{
public:
    void pipeDidReceiveMessage(ZEPNetworkPipe *, const QByteArray &message) override { messages.push_back(message); }
    void pipeReceiveProgress(ZEPNetworkPipe *, float progress) override { progressReports.push_back(progress); }
    void pipeDidDisconnect(ZEPNetworkPipe *) override { ++disconnects; }

    std::vector<QByteArray> messages;
    std::vector<float> progressReports;
    int disconnects = 0;
};

// A pipe over the peer's connection, reporting to `recorder`.
std::shared_ptr<ZEPNetworkPipe> pipeToPeer(PipePeer &peer, PipeRecorder &recorder)
{
    const int socket = peer.acceptSocket();
    if (socket < 0)
        return nullptr;
    ZEPErrorRef error;
    // A refused socket still belongs to the caller, which is why the failure branch below closes
    // it; after success the pipe owns the descriptor.
    std::shared_ptr<ZEPNetworkPipe> pipe = ZEPNetworkPipe::pipeWithSocket(socket, &error);
    EXPECT_TRUE(pipe) << (error ? error->description().toStdString() : "");
    if (pipe)
        pipe->setDelegate(&recorder);
    else
        ::close(socket);
    return pipe;
}

QByteArray pipeTestPayload(qsizetype length, int seed)
{
    QByteArray payload(length, Qt::Uninitialized);
    // The low byte of index * 31 repeats every 256 bytes, so index >> 9 is mixed in to make
    // misplaced blocks show up. With seed 1, byte 0 is 1 while byte 512 is 0 (15873 ^ 1 = 15872,
    // low byte 0). The whole pattern repeats only after 128 KiB.
    for (qsizetype index = 0; index < length; ++index)
        payload[index] = char((index * 31 + seed) ^ (index >> 9));
    return payload;
}

// What a descriptor of this process is open on ("socket:[inode]" for a
// socket): names the socket itself, whatever number it has.
QString openFileOf(const QString &descriptorLink)
{
    char target[256];
    const ssize_t length = ::readlink(descriptorLink.toLocal8Bit().constData(), target, sizeof target);
    // readlink adds no terminating zero, so the returned length bounds the string. A descriptor
    // that has gone meanwhile gives -1 and thus an empty string, which matches no socket name.
    return length > 0 ? QString::fromLocal8Bit(target, qsizetype(length)) : QString();
}

// Whether some descriptor of this process is still open on `file`. Other
// threads of the test program open and close descriptors of their own at
// any time, so counting them says nothing about one socket.
bool anyDescriptorOpenOn(const QString &file)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because QDir::Files alone leaves out sockets, pipes and devices.
    for (const QString &name : descriptors.entryList(QDir::Files | QDir::System))
        if (openFileOf(descriptors.filePath(name)) == file)
            return true;
    return false;
}

} // namespace

TEST(ZEPNetworkPipe, ReassemblesMessagesFromAPeerThatSendsThemInPieces)
{
    struct Row
    {
        const char *why;
        QStringList messages; // hex ("" is an empty message), within a command line's longest argument
        QString pieces;
    };
    // Pieces cut across the frames, not along them. In the second row the frames take 5 + 6 bytes,
    // so the sixth single byte is the first length byte of "cdef". In the third, the piece of 2
    // joins the last length byte of the first empty message to the first one of "01". In the last,
    // 60000 bytes become 120000 hex digits, below Linux's limit of 131072 bytes for one argument.
    const Row rows[] = {
        {"a 10-byte payload as 4 + 3 + 7 bytes", {"30313233343536373839"}, "4,3,7"},
        {"length bytes one at a time", {"ab", "cdef"}, "1,1,1,1,1,1"},
        {"empty messages between others", {"", "01", "", ""}, "3,2,2"},
        {"a large message behind a small one", {"ff", pipeTestPayload(60000, 1).toHex()}, "5,100,65536"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        PipePeer peer({"send", row.messages.join(QLatin1Char(',')), row.pieces});
        PipeRecorder recorder;
        const std::shared_ptr<ZEPNetworkPipe> pipe = pipeToPeer(peer, recorder);
        ASSERT_TRUE(pipe);
        // Asserted, not just expected, because the loop below indexes recorder.messages by the
        // row's count.
        ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.messages.size() == std::size_t(row.messages.size()); }));
        for (qsizetype index = 0; index < row.messages.size(); ++index)
            EXPECT_EQ(recorder.messages[std::size_t(index)].toHex(), row.messages[index].toLatin1()) << index;
        // However the pieces arrive, progress runs from 0 and never reaches 1.
        for (const float progress : recorder.progressReports) {
            EXPECT_GE(progress, 0.0f);
            EXPECT_LT(progress, 1.0f);
        }
        EXPECT_EQ(recorder.disconnects, 0);
        pipe->setDelegate(nullptr);
    }
}

TEST(ZEPNetworkPipe, FramesMessagesInTheOrderTheyWereSent)
{
    PipePeer peer({"read", "4"});
    PipeRecorder recorder;
    const std::shared_ptr<ZEPNetworkPipe> pipe = pipeToPeer(peer, recorder);
    ASSERT_TRUE(pipe);
    // QByteArray("") is empty but not null, so it must go out as a frame of length 0, whereas the
    // null array below is refused. The single zero byte would get lost if a payload were handled
    // as a C string.
    const QByteArray messages[] = {QByteArray("hello"), QByteArray(""), pipeTestPayload(1 << 20, 2),
                                   QByteArray(1, '\0')};
    EXPECT_FALSE(pipe->sendMessage(QByteArray())) << "a null array is no message";
    for (const QByteArray &message : messages)
        ASSERT_TRUE(pipe->sendMessage(message));
    const QJsonArray read = peer.result().value("messages").toArray();
    ASSERT_EQ(read.size(), 4);
    for (int index = 0; index < 4; ++index) {
        // A missing "length" would read as 0 and match the empty message; the hash comparison
        // still fails in that case, since a missing string is not a SHA-256.
        EXPECT_EQ(read[index]["length"].toInt(), messages[index].size()) << index;
        EXPECT_EQ(read[index]["sha256"].toString().toLatin1(),
                  QCryptographicHash::hash(messages[index], QCryptographicHash::Sha256).toHex())
            << index;
    }
}

TEST(ZEPNetworkPipe, KeepsWritingToASlowReaderWithoutFurtherSends)
{
    // The peer reads nothing for a second with a small receive buffer, so
    // the writes meet a full socket and must go on when it drains.
    PipePeer peer({"read", "3", "1.0"});
    PipeRecorder recorder;
    const std::shared_ptr<ZEPNetworkPipe> pipe = pipeToPeer(peer, recorder);
    ASSERT_TRUE(pipe);
    // The 3 MiB message fills the socket, so the two after it have to queue behind its unsent
    // rest. Comparing hashes by index shows that neither overtakes it or lands in its middle.
    const QByteArray messages[] = {pipeTestPayload(3 << 20, 3), QByteArray("tail"), pipeTestPayload(70000, 4)};
    for (const QByteArray &message : messages)
        ASSERT_TRUE(pipe->sendMessage(message));
    // No send follows the loop above, so the pipe has to write what is left by itself before the
    // peer can report three messages.
    const QJsonArray read = peer.result().value("messages").toArray();
    ASSERT_EQ(read.size(), 3);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(read[index]["sha256"].toString().toLatin1(),
                  QCryptographicHash::hash(messages[index], QCryptographicHash::Sha256).toHex())
            << index;
}

TEST(ZEPNetworkPipe, ClosesTheConnectionOnALengthAboveTheMaximum)
{
    struct Row
    {
        const char *why;
        QString bytes;
        quint32 maximum;
    };
    // Both rows must fail on the length alone. The first sends no payload at all; the second
    // announces 0x401 = 1025 bytes against a maximum of 1024 and delivers only 10, so waiting for
    // the full message would never end.
    const Row rows[] = {
        {"the largest length there is", "ffffffff", ZEPNetworkMessageReassembler::defaultMaximumMessageLength},
        {"one byte over a maximum the client set", "00000401" + QString(20, QLatin1Char('a')), 1024},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        PipePeer peer({"raw", row.bytes});
        PipeRecorder recorder;
        const std::shared_ptr<ZEPNetworkPipe> pipe = pipeToPeer(peer, recorder);
        ASSERT_TRUE(pipe);
        pipe->setMaximumMessageLength(row.maximum);
        // Created before the wait, because the warning is expected while the loop runs.
        WarningLog log;
        ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.disconnects > 0; }));
        EXPECT_TRUE(peer.result().value("closed").toBool()) << "the peer sees the connection end";
        // The delegate hears of a close that the pipe itself decided on, and hears of it once.
        EXPECT_EQ(recorder.disconnects, 1);
        EXPECT_TRUE(recorder.messages.empty());
        EXPECT_TRUE(log.contains("more than the")) << log.text().toStdString();
        EXPECT_FALSE(pipe->isConnected());
        EXPECT_FALSE(pipe->sendMessage("late"));
    }
}

// An idle limit closes the connection of a peer that said nothing more
// after its last message; set while the peer is silent, it counts from then.
TEST(ZEPNetworkPipe, ClosesWhenThePeerIsSilentLongerThanTheIdleLimit)
{
    PipePeer peer({"send", "6869", ""});
    PipeRecorder recorder;
    const auto pipe = pipeToPeer(peer, recorder);
    ASSERT_TRUE(pipe);
    // The message has to be in before the limit is set, so that the 50 ms measure silence after a
    // message and not the time the peer takes to start.
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.messages.size() == 1; }));
    WarningLog log;
    pipe->setIdleTimeout(50);
    // The limit runs out while this call waits for the peer's report, so the state of the pipe can
    // be checked directly afterwards.
    EXPECT_TRUE(peer.result().value("closed").toBool());
    EXPECT_FALSE(pipe->isConnected());
    EXPECT_EQ(recorder.disconnects, 1);
    EXPECT_TRUE(log.contains("the peer sent nothing within 50 ms of its last message; closing"))
        << log.text().toStdString();
}

TEST(ZEPNetworkPipe, APeerClosingHalfWayThroughAMessageDeliversNothing)
{
    // The length announces 10 bytes but only 5 follow, which leaves an incomplete message when the
    // connection ends.
    PipePeer peer({"close", "0000000a0102030405"});
    PipeRecorder recorder;
    const std::shared_ptr<ZEPNetworkPipe> pipe = pipeToPeer(peer, recorder);
    ASSERT_TRUE(pipe);
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.disconnects > 0; }));
    (void)peer.result();
    // Lets events that are still queued run, so that a second disconnect or a late message would
    // be counted below.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(recorder.disconnects, 1);
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(ZEPNetworkPipe, SurvivesWritingToAPeerThatHasGone)
{
    // Writing to a closed connection raises SIGPIPE unless told not to,
    // and that would end the test program.
    PipePeer peer({"close", "-"});
    PipeRecorder recorder;
    const std::shared_ptr<ZEPNetworkPipe> pipe = pipeToPeer(peer, recorder);
    ASSERT_TRUE(pipe);
    (void)peer.result();
    // The first write after the peer has closed can still succeed, as TCP reports the broken
    // connection only once the peer's reset has come back. Several large sends make sure that
    // later writes meet the error; which of them is refused depends on timing, so the results are
    // ignored.
    for (int count = 0; count < 4; ++count)
        (void)pipe->sendMessage(pipeTestPayload(4 << 20, count)); // refused once the pipe knows
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.disconnects > 0; }));
    EXPECT_EQ(recorder.disconnects, 1);
}

TEST(ZEPNetworkPipe, ADelegateMayLetThePipeGoInsideItsCalls)
{
    class Dropper : public PipeRecorder
    {
    public:
        // Records first and then drops the test's reference, so the pipe may be destroyed while it
        // is still inside its own call to the delegate. The pipe argument must not be used after
        // the reset.
        void pipeDidReceiveMessage(ZEPNetworkPipe *pipe, const QByteArray &message) override
        {
            PipeRecorder::pipeDidReceiveMessage(pipe, message);
            kept.reset();
        }
        std::shared_ptr<ZEPNetworkPipe> kept;
    };
    QString socket;
    {
        PipePeer peer({"send", "0102,0304", ""});
        Dropper dropper;
        dropper.kept = pipeToPeer(peer, dropper);
        ASSERT_TRUE(dropper.kept);
        // The socket's name is taken while the pipe is alive, and kept outside the block, because
        // the descriptor number may be reused once it is closed.
        socket = openFileOf(QStringLiteral("/proc/self/fd/%1").arg(dropper.kept->socket()));
        ASSERT_TRUE(socket.contains(QStringLiteral("socket:"))) << socket.toStdString();
        ASSERT_TRUE(spinMainLoopUntil([&] { return !dropper.kept; }));
        EXPECT_TRUE(peer.result().value("closed").toBool()) << "the connection ended with the pipe";
        // The peer sent two messages, but the second must not be delivered after the pipe was let
        // go in the call for the first.
        EXPECT_EQ(dropper.messages.size(), 1u);
    }
    // Gives a close that is still waiting in the event queue the chance to run before the
    // descriptors are searched.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_FALSE(anyDescriptorOpenOn(socket)) << "the pipe's socket is closed";
}

TEST(ZEPNetworkPipe, RefusesASocketItCannotSetUpAndLeavesItOpen)
{
    // A Unix-domain stream socket is connected and has a peer, so it fails only at the TCP option.
    // The start of the description tells which step failed: setting options here, getting
    // information for the closed descriptor below.
    int unixPair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, unixPair), 0);
    ZEPErrorRef error;
    EXPECT_FALSE(ZEPNetworkPipe::pipeWithSocket(unixPair[0], &error)) << "not TCP: no Nagle switch";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EOPNOTSUPP);
    EXPECT_TRUE(error->description().startsWith(ZEPLocalizedString("ZEPNetworkPipe_action_settingOptions")));
    EXPECT_GE(::fcntl(unixPair[0], F_GETFD), 0) << "still open, and the caller's";
    ::close(unixPair[0]);
    ::close(unixPair[1]);

    // Cleared so that the checks below cannot pass on the error left by the first refusal.
    error.reset();
    EXPECT_FALSE(ZEPNetworkPipe::pipeWithSocket(unixPair[0], &error)) << "a closed descriptor";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EBADF);
    EXPECT_TRUE(error->description().startsWith(ZEPLocalizedString("ZEPNetworkPipe_action_getInfo")));
}

TEST(ZEPNetworkPipe, NamesItsPeerOrSaysWhyItCannot)
{
    const auto [ours, theirs] = PipePeer::loopbackPair();
    ASSERT_GE(ours, 0);
    const std::shared_ptr<ZEPNetworkPipe> pipe = ZEPNetworkPipe::pipeWithSocket(ours);
    ASSERT_TRUE(pipe);
    EXPECT_EQ(pipe->peerAddressString(), "127.0.0.1");
    ::close(theirs);

    // The same number serves for both failures: while open it is a descriptor but no socket
    // (ENOTSOCK), once closed it is no descriptor at all (EBADF).
    int descriptors[2];
    ASSERT_EQ(::pipe2(descriptors, O_CLOEXEC), 0);
    const QString notASocket = ZEPNetworkPipe::peerAddressString(descriptors[0]);
    ::close(descriptors[0]);
    ::close(descriptors[1]);
    const QString closed = ZEPNetworkPipe::peerAddressString(descriptors[0]);
    EXPECT_TRUE(notASocket.contains(ZEPLocalizedString("ZEPNetworkPipe_unknownPeerName_ENOTSOCK")))
        << notASocket.toStdString();
    EXPECT_TRUE(closed.contains(ZEPLocalizedString("ZEPNetworkPipe_unknownPeerName_EBADF"))) << closed.toStdString();
}
