/*
 * Drives a network initiator on the main event loop against loopback sockets and checks what it
 * reports to its delegate. A service is put into an in-process discovery or left out, a recorder
 * is set as delegate, and connectToNetService starts the attempt. The tests then turn the loop
 * until the recorder holds a message or an outcome, because results arrive through callbacks and
 * not as return values.
 */
#include "network/ZEPInProcessServiceDiscovery.h"
#include "network/ZEPNetworkAcceptor.h"
#include "network/ZEPNetworkAcceptorDelegate.h"
#include "network/ZEPNetworkError.h"
#include "network/ZEPNetworkInitiator.h"
#include "network/ZEPNetworkInitiatorDelegate.h"
#include "network/ZEPNetworkPipe.h"
#include "network/ZEPNetworkPipeDelegate.h"

#include "support/EventLoopWait.h"
#include "support/PipePeer.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

const ZEPNetService initiatorTestService{QString(), QStringLiteral("_zeptest._tcp"), QStringLiteral("Far Pipe")};

// Serves as delegate of both the initiator and the pipe it hands over, so one object sees an
// attempt from its outcome to its messages.
class InitiatorRecorder : public ZEPNetworkInitiatorDelegate, public ZEPNetworkPipeDelegate
{
public:
    void networkInitiatorResolveFailed(ZEPNetworkInitiator *, const ZEPErrorRef &error) override
    {
        resolveFailures.push_back(error);
    }
    void networkInitiatorDidInitiateConnection(ZEPNetworkInitiator *,
                                               const std::shared_ptr<ZEPNetworkPipe> &connected) override
    {
        // The recorder shares ownership of the pipe and becomes its delegate inside the callback,
        // before the loop turns again, so that messages read later are recorded.
        pipe = connected;
        pipe->setDelegate(this);
        ++connections;
    }
    void networkInitiatorConnectionFailed(ZEPNetworkInitiator *, const ZEPErrorRef &error) override
    {
        connectionFailures.push_back(error);
    }
    void pipeDidReceiveMessage(ZEPNetworkPipe *, const QByteArray &message) override { messages.push_back(message); }

    // Counts outcomes, not messages: a finished attempt must bring this to exactly 1, so a second
    // callback of any of the three kinds shows as 2.
    int reports() const { return int(resolveFailures.size() + connectionFailures.size()) + connections; }

    std::vector<ZEPErrorRef> resolveFailures;
    std::vector<ZEPErrorRef> connectionFailures;
    std::shared_ptr<ZEPNetworkPipe> pipe;
    int connections = 0;
    std::vector<QByteArray> messages;
};

// A loopback port that nothing listens on.
quint16 initiatorClosedPort()
{
    // Binding gives the socket a port number, but listen is never called, so a connection to that
    // port is refused. If bind or getsockname fails the result is 0, which the caller must check
    // for.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = PipePeer::loopbackAddress();
    socklen_t length = sizeof address;
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                       && ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(socket);
    return bound ? ntohs(address.sin_port) : 0;
}

// Counts the entries of /proc/self/fd, which ties this to Linux. QDir::System is needed because
// sockets and pipes are not regular files. The number includes whatever the process already had
// open, so only the difference between two calls means something.
int initiatorOpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

TEST(ZEPNetworkInitiator, ConnectsToAPythonListenerFoundByName)
{
    const auto listener = PipePeer::listening({"send", "6f6b", ""});
    const quint16 port = listener->listeningPort();
    ASSERT_NE(port, 0);
    ZEPInProcessServiceDiscovery discovery;
    // The service stands at an IPv6 address first: the first IPv4 one is taken.
    const auto entry =
        discovery.advertise(initiatorTestService, {ZEPServiceDiscovery::Address::fromText("::1", port),
                                                   ZEPServiceDiscovery::Address::fromText("127.0.0.1", port)});
    ZEPNetworkInitiator initiator(&discovery);
    InitiatorRecorder recorder;
    initiator.setDelegate(&recorder);
    initiator.connectToNetService(initiatorTestService, 5);
    EXPECT_TRUE(initiator.isResolving());
    initiator.connectToNetService(initiatorTestService, 5); // ignored while the first runs
    ASSERT_TRUE(spinMainLoopUntil([&] { return !recorder.messages.empty(); }));
    EXPECT_EQ(recorder.messages.front(), "ok");
    EXPECT_EQ(recorder.pipe->peerAddressString(), "127.0.0.1");
    // Events still queued get their turn first, so a second outcome from the repeated call would
    // be counted below.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(recorder.reports(), 1);
    EXPECT_FALSE(initiator.isResolving() || initiator.isConnecting());
}

TEST(ZEPNetworkInitiator, ReachesAnAcceptorThroughTheSameDiscovery)
{
    class Keeper : public ZEPNetworkAcceptorDelegate
    {
    public:
        void networkAcceptorDidAcceptConnection(ZEPNetworkAcceptor *,
                                                const std::shared_ptr<ZEPNetworkPipe> &pipe) override
        {
            (void)pipe->sendMessage("from the acceptor");
            // This copy keeps the acceptor's end of the connection alive after the callback
            // returns.
            kept = pipe;
        }
        std::shared_ptr<ZEPNetworkPipe> kept;
    };
    ZEPInProcessServiceDiscovery discovery;
    ZEPNetworkAcceptor acceptor(&discovery);
    Keeper keeper;
    acceptor.setDelegate(&keeper);
    // Nothing is advertised by hand here: startup has to publish the type and name itself for the
    // initiator, which is given no address or port, to find the acceptor.
    ASSERT_TRUE(acceptor.startup({}, initiatorTestService.type, initiatorTestService.name, 0, 0));
    ZEPNetworkInitiator initiator(&discovery);
    InitiatorRecorder recorder;
    initiator.setDelegate(&recorder);
    initiator.connectToNetService(initiatorTestService, 5);
    ASSERT_TRUE(spinMainLoopUntil([&] { return !recorder.messages.empty(); }));
    EXPECT_EQ(recorder.messages.front(), "from the acceptor");
}

TEST(ZEPNetworkInitiator, ReportsEachWayOfFailing)
{
    const quint16 closedPort = initiatorClosedPort();
    ASSERT_NE(closedPort, 0);
    struct Row
    {
        const char *why;
        std::vector<QString> hosts; // the service's addresses; none: not advertised
        // Selects the callback that must be used. A service with IPv6 addresses only counts as a
        // connection failure, although its description still names the resolving action.
        bool resolveFails;
        // Either a ZEPNetworkError value or a plain errno such as ECONNREFUSED; both arrive in the
        // same field.
        qint64 code;
        const char *action;
    };
    const Row rows[] = {
        {"no such service",
         {},
         true,
         ZEPNetworkError::ResolvingTimedOut,
         "ZEPNetworkInitiator_action_resolvingService"},
        {"IPv6 addresses only",
         {"::1", "fe80::1"},
         false,
         ZEPNetworkError::NoIPv4Address,
         "ZEPNetworkInitiator_action_resolvingService"},
        {"nothing listens there", {"127.0.0.1"}, false, ECONNREFUSED, "ZEPNetworkInitiator_action_connectingSocket"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        ZEPInProcessServiceDiscovery discovery;
        std::vector<ZEPServiceDiscovery::Address> addresses;
        for (const QString &host : row.hosts)
            addresses.push_back(ZEPServiceDiscovery::Address::fromText(host, closedPort));
        const auto entry = row.hosts.empty() ? nullptr : discovery.advertise(initiatorTestService, addresses);
        // Taken after the service is advertised and before the initiator exists, so that a later
        // difference comes from the attempt itself.
        const int descriptors = initiatorOpenDescriptors();
        ZEPNetworkInitiator initiator(&discovery);
        InitiatorRecorder recorder;
        initiator.setDelegate(&recorder);
        initiator.connectToNetService(initiatorTestService, 0.2);
        ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.reports() > 0; }));
        // An outcome through the wrong callback leaves this list empty and stops at the size
        // check, before front() is used.
        const std::vector<ZEPErrorRef> &failures =
            row.resolveFails ? recorder.resolveFailures : recorder.connectionFailures;
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures.front()->code(), row.code);
        EXPECT_TRUE(failures.front()->description().startsWith(ZEPLocalizedString(row.action)))
            << failures.front()->description().toStdString();
        ASSERT_TRUE(waitForPostedEvents());
        EXPECT_EQ(recorder.reports(), 1);
        EXPECT_EQ(initiatorOpenDescriptors(), descriptors) << "nothing left open";
    }
}

TEST(ZEPNetworkInitiator, GivesUpOnAConnectionThatIsNeverAnsweredWithoutBlocking)
{
    // A listener with a full accept queue leaves further connections
    // unanswered; the initiator's time runs out while the loop turns.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = PipePeer::loopbackAddress();
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    std::vector<int> fillers;
    // With a backlog of 0 and no accept call, four attempts are more than the queue takes. They
    // are non-blocking because a blocking connect would hang here once the queue is full, and
    // their results do not matter. The sockets stay open until the outcome is in, so that the
    // queue stays full.
    for (int count = 0; count < 4; ++count) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        (void)::connect(fillers.back(), reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    ZEPInProcessServiceDiscovery discovery;
    const auto entry = discovery.advertise(
        initiatorTestService, {ZEPServiceDiscovery::Address::fromText("127.0.0.1", ntohs(address.sin_port))});
    ZEPNetworkInitiator initiator(&discovery);
    InitiatorRecorder recorder;
    initiator.setDelegate(&recorder);
    initiator.connectToNetService(initiatorTestService, 0.3);
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.reports() > 0; }));
    ASSERT_EQ(recorder.connectionFailures.size(), 1u);
    // The name did resolve, so the limit of 0.3 runs out while connecting and must be reported as
    // that, not as ResolvingTimedOut.
    EXPECT_EQ(recorder.connectionFailures.front()->code(), ZEPNetworkError::ConnectingTimedOut);
    for (const int filler : fillers)
        ::close(filler);
    ::close(listener);
}
