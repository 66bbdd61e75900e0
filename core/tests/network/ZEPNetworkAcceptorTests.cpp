#include "network/ZEPInProcessServiceDiscovery.h"
#include "network/ZEPNetworkAcceptor.h"
#include "network/ZEPNetworkAcceptorDelegate.h"
#include "network/ZEPNetworkError.h"
#include "network/ZEPNetworkPipe.h"
#include "network/ZEPNetworkPipeDelegate.h"

#include "support/EventLoopWait.h"
#include "support/PipePeer.h"
#include "support/WarningLog.h"

#include <QJsonArray>

#include <QElapsedTimer>

#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const ZEPNetService acceptorTestService{QString(), QStringLiteral("_zeptest._tcp"), QStringLiteral("Test Pipe")};

// What an acceptor told its delegate; keeps the pipes unless told not to
// (or, when told, until they disconnect), and the messages they bring.
class AcceptorRecorder : public ZEPNetworkAcceptorDelegate, public ZEPNetworkPipeDelegate
{
public:
    void networkAcceptorDidStartup(ZEPNetworkAcceptor *) override { ++startups; }
    void networkAcceptorPublishFailed(ZEPNetworkAcceptor *, const ZEPErrorRef &error) override
    {
        publishFailures.push_back(error);
    }
    void networkAcceptorDidShutdown(ZEPNetworkAcceptor *) override { ++shutdowns; }
    void networkAcceptorDidAcceptConnection(ZEPNetworkAcceptor *, const std::shared_ptr<ZEPNetworkPipe> &pipe) override
    {
        ++accepted;
        if (!keepPipes)
            return;
        pipe->setDelegate(this);
        pipes.push_back(pipe);
    }
    void networkAcceptorDidRefuseConnection(ZEPNetworkAcceptor *, const ZEPErrorRef &error) override
    {
        refusals.push_back(error);
    }
    void pipeDidReceiveMessage(ZEPNetworkPipe *, const QByteArray &message) override { messages.push_back(message); }
    void pipeReceiveProgress(ZEPNetworkPipe *, float progress) override { lastProgress = progress; }
    void pipeDidDisconnect(ZEPNetworkPipe *pipe) override
    {
        ++disconnects;
        if (dropOnDisconnect)
            std::erase_if(pipes, [pipe](const auto &kept) { return kept.get() == pipe; });
    }

    bool keepPipes = true;
    bool dropOnDisconnect = false;
    int startups = 0;
    int shutdowns = 0;
    int accepted = 0;
    int disconnects = 0;
    float lastProgress = 0.0f;
    std::vector<ZEPErrorRef> publishFailures;
    std::vector<ZEPErrorRef> refusals;
    std::vector<std::shared_ptr<ZEPNetworkPipe>> pipes;
    std::vector<QByteArray> messages;
};

// Connects a plain socket to 127.0.0.1 at `port` and says whether it
// was taken.
bool acceptorTestConnects(int port)
{
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = PipePeer::loopbackAddress(quint16(port));
    const bool connected = ::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

// A plain socket connected to 127.0.0.1 at `port` (ours to close), or -1.
int acceptorTestClient(quint16 port)
{
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = PipePeer::loopbackAddress(port);
    if (::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return client;
    ::close(client);
    return -1;
}

// Connects to `port` and resets the connection: closed with a linger time
// of 0, the socket sends a reset instead of an orderly end.
bool acceptorTestConnectsAndResets(quint16 port)
{
    const int client = acceptorTestClient(port);
    const linger abort{1, 0};
    const bool set = client >= 0 && ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort) == 0;
    if (client >= 0)
        ::close(client);
    return set;
}

// Plain sockets connected from loopback addresses of their own choice
// (127.0.0.x), so that peers at several addresses can be shown; closed
// when it goes.
class AcceptorTestClients
{
public:
    AcceptorTestClients() = default;
    AcceptorTestClients(const AcceptorTestClients &) = delete;
    AcceptorTestClients &operator=(const AcceptorTestClients &) = delete;
    ~AcceptorTestClients()
    {
        for (const int client : clients_)
            ::close(client);
    }

    // A socket connected from `source` to 127.0.0.1 at `port`, or -1.
    int connectFrom(const char *source, quint16 port)
    {
        const int client = boundTo(source);
        return client >= 0 && connects(client, port) ? client : -1;
    }

    // A socket bound to `source`, not yet connected (its descriptor taken
    // now), or -1.
    int boundTo(const char *source)
    {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0)
            return -1;
        clients_.push_back(client);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        const bool bound = ::inet_pton(AF_INET, source, &from.sin_addr) == 1
                           && ::bind(client, reinterpret_cast<const sockaddr *>(&from), sizeof from) == 0;
        return bound ? client : -1;
    }

    static bool connects(int client, quint16 port)
    {
        const sockaddr_in to = PipePeer::loopbackAddress(port);
        return ::connect(client, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
    }

    // Ends the client's side of its connection now.
    void close(int client)
    {
        std::erase(clients_, client);
        ::close(client);
    }

    // Sends `payload` as one message, framed here.
    static bool sends(int client, const QByteArray &payload)
    {
        QByteArray framed(4, '\0');
        qToBigEndian(quint32(payload.size()), framed.data());
        framed += payload;
        return ::send(client, framed.constData(), std::size_t(framed.size()), MSG_NOSIGNAL) == framed.size();
    }

    // Whether the connection is open and nothing waits in it (the other
    // side has not ended it).
    static bool isOpenAndQuiet(int client)
    {
        char byte = 0;
        return ::recv(client, &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    // Whether the other side ends the connection (the wait runs the loop).
    static bool seesTheEnd(int client)
    {
        return spinMainLoopUntil([client] {
            char byte = 0;
            const ssize_t read = ::recv(client, &byte, 1, MSG_DONTWAIT);
            return read == 0 || (read < 0 && errno == ECONNRESET);
        });
    }

private:
    std::vector<int> clients_;
};

} // namespace

TEST(ZEPNetworkAcceptor, PublishesTheRealPortAndHandsEveryConnectionAPipe)
{
    ZEPInProcessServiceDiscovery discovery;
    ZEPNetworkAcceptor acceptor(&discovery);
    AcceptorRecorder recorder;
    acceptor.setDelegate(&recorder);
    ZEPErrorRef error;
    ASSERT_TRUE(
        acceptor.startup(acceptorTestService.domain, acceptorTestService.type, acceptorTestService.name, 0, 5, &error));
    EXPECT_TRUE(acceptor.isRunning());
    EXPECT_EQ(acceptor.name(), acceptorTestService.name);
    ASSERT_GT(acceptor.port(), 0) << "port 0 took a free port";
    // A client may come before the publication is confirmed.
    ASSERT_TRUE(acceptorTestConnects(acceptor.port()));
    EXPECT_EQ(recorder.startups, 0);

    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.startups == 1; }));
    const auto published = discovery.addressesOf(acceptorTestService);
    ASSERT_TRUE(published && published->size() == 1);
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in *>(&published->front().storage)->sin_port), acceptor.port())
        << "the port taken is the one published";

    const auto first = PipePeer::connectingTo(quint16(acceptor.port()), {"send", "6869", ""});
    const auto second = PipePeer::connectingTo(quint16(acceptor.port()), {"read", "1"});
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.accepted == 3 && !recorder.messages.empty(); }));
    EXPECT_EQ(recorder.messages.front(), "hi");
    for (const auto &pipe : recorder.pipes)
        (void)pipe->sendMessage("welcome"); // the reader takes its one message and goes
    EXPECT_EQ(second->result().value("messages").toArray().size(), 1);
}

TEST(ZEPNetworkAcceptor, ASecondStartupFailsAndLeavesTheFirstListening)
{
    ZEPInProcessServiceDiscovery discovery;
    ZEPNetworkAcceptor acceptor(&discovery);
    ASSERT_TRUE(acceptor.startup({}, "_zeptest._tcp", "First", 0, 0));
    const int port = acceptor.port();
    ZEPErrorRef error;
    EXPECT_FALSE(acceptor.startup({}, "_zeptest._tcp", "Second", 0, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPNetworkError::AlreadyRunning);
    EXPECT_TRUE(error->isKindOf<ZEPNetworkError>());
    EXPECT_EQ(acceptor.port(), port);
    EXPECT_EQ(acceptor.name(), "First");
    EXPECT_TRUE(acceptorTestConnects(port));

    // Another acceptor on the port taken: the address is in use.
    ZEPNetworkAcceptor other(&discovery);
    error.reset();
    EXPECT_FALSE(other.startup({}, "_zeptest._tcp", "Other", port, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EADDRINUSE);
    EXPECT_TRUE(error->description().startsWith(ZEPLocalizedString("ZEPNetworkAcceptor_action_binding")));
    EXPECT_FALSE(other.isRunning());
    EXPECT_EQ(other.port(), -1);
    EXPECT_FALSE(discovery.addressesOf({{}, "_zeptest._tcp", "Other"})) << "nothing published";
}

TEST(ZEPNetworkAcceptor, ATakenNameStopsItWithAPublishFailure)
{
    ZEPInProcessServiceDiscovery discovery;
    const auto holder =
        discovery.advertise(acceptorTestService, {ZEPServiceDiscovery::Address::fromText("127.0.0.1", 9)});
    ZEPNetworkAcceptor acceptor(&discovery);
    AcceptorRecorder recorder;
    acceptor.setDelegate(&recorder);
    ASSERT_TRUE(acceptor.startup({}, acceptorTestService.type, acceptorTestService.name, 0, 0));
    const int port = acceptor.port();
    ASSERT_TRUE(spinMainLoopUntil([&] { return !recorder.publishFailures.empty(); }));
    EXPECT_EQ(recorder.publishFailures.front()->code(), ZEPNetworkError::NameCollision);
    EXPECT_TRUE(recorder.publishFailures.front()->description().startsWith(
        ZEPLocalizedString("ZEPNetworkAcceptor_action_publishingFailed")));
    EXPECT_FALSE(acceptor.isRunning());
    EXPECT_EQ(acceptor.port(), -1);
    EXPECT_FALSE(acceptorTestConnects(port)) << "the socket is closed";
    EXPECT_EQ(recorder.startups, 0);
}

TEST(ZEPNetworkAcceptor, AConnectionWhosePipeIsNotKeptCloses)
{
    ZEPInProcessServiceDiscovery discovery;
    ZEPNetworkAcceptor acceptor(&discovery);
    AcceptorRecorder recorder;
    recorder.keepPipes = false;
    acceptor.setDelegate(&recorder);
    ASSERT_TRUE(acceptor.startup({}, "_zeptest._tcp", "Closer", 0, 0));
    const auto peer = PipePeer::connectingTo(quint16(acceptor.port()), {"raw", "00"});
    EXPECT_TRUE(peer->result().value("closed").toBool());
    EXPECT_EQ(recorder.accepted, 1);
}

TEST(ZEPNetworkAcceptor, ShutdownWithdrawsTheServiceAndTellsTheDelegateAfter)
{
    ZEPInProcessServiceDiscovery discovery;
    ZEPNetworkAcceptor acceptor(&discovery);
    AcceptorRecorder recorder;
    acceptor.setDelegate(&recorder);
    acceptor.shutdown(); // stopped: nothing happens
    ASSERT_TRUE(acceptor.startup({}, acceptorTestService.type, acceptorTestService.name, 0, 0));
    const int port = acceptor.port();
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.startups == 1; }));
    acceptor.shutdown();
    EXPECT_TRUE(acceptor.isRunning()) << "until the service has stopped";
    EXPECT_FALSE(acceptorTestConnects(port));
    EXPECT_FALSE(discovery.addressesOf(acceptorTestService));
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.shutdowns == 1; }));
    EXPECT_FALSE(acceptor.isRunning());
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(recorder.shutdowns, 1);

    // And it starts again.
    ASSERT_TRUE(acceptor.startup({}, acceptorTestService.type, acceptorTestService.name, 0, 0));
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.startups == 2; }));
}

// Peers that reset their connections are logged together: one line with
// their count when the interval ends, and one with what is left when the
// acceptor goes, instead of a line each.
TEST(ZEPNetworkAcceptor, PeersThatResetAreLoggedOncePerIntervalWithTheirCount)
{
    ZEPInProcessServiceDiscovery discovery;
    AcceptorRecorder recorder;
    recorder.dropOnDisconnect = true;
    WarningLog log;
    {
        ZEPNetworkAcceptor acceptor(&discovery);
        acceptor.setDelegate(&recorder);
        acceptor.setResetReportInterval(60 * 60 * 1000);
        ASSERT_TRUE(acceptor.startup({}, "_zeptest._tcp", "Resets", 0, 0));
        const quint16 port = quint16(acceptor.port());
        // A few at a time, within the listener's backlog.
        const auto reset = [&](int connections) {
            for (int made = 0; made < connections; made += 8) {
                const int batch = std::min(8, connections - made);
                const int before = recorder.disconnects;
                for (int connection = 0; connection < batch; ++connection)
                    if (!acceptorTestConnectsAndResets(port))
                        return false;
                if (!spinMainLoopUntil([&] { return recorder.disconnects == before + batch; }))
                    return false;
            }
            return true;
        };
        ASSERT_TRUE(reset(1000));
        EXPECT_EQ(recorder.accepted, 1000);
        EXPECT_TRUE(log.lines().isEmpty()) << log.text().left(2000).toStdString();
        acceptor.setResetReportInterval(1); // the interval under way ends now
        ASSERT_TRUE(spinMainLoopUntil([&] { return !log.lines().isEmpty(); }));
        EXPECT_EQ(log.text().toStdString(), "ZEPNetworkAcceptor: 1000 connections reset by their peers");

        acceptor.setResetReportInterval(60 * 60 * 1000);
        ASSERT_TRUE(reset(3));
        EXPECT_EQ(log.lines().size(), 1) << log.text().left(2000).toStdString();
        EXPECT_TRUE(recorder.pipes.empty());
    }
    ASSERT_EQ(log.lines().size(), 2) << log.text().left(2000).toStdString();
    EXPECT_EQ(log.lines().back(), "ZEPNetworkAcceptor: 3 connections reset by their peers");
}

namespace {

// An acceptor with a limit set, recording what it tells.
class ZEPNetworkAcceptorLimitTest : public ::testing::Test
{
protected:
    void SetUp() override { acceptor.setDelegate(&recorder); }

    // Starts listening; the port taken, or 0.
    quint16 start()
    {
        const bool started = acceptor.startup({}, "_zeptest._tcp", "Limited", 0, 0);
        EXPECT_TRUE(started);
        return started ? quint16(acceptor.port()) : 0;
    }

    // Whether a new peer's message comes through: there is room again.
    bool takesANewMessage(quint16 port)
    {
        const std::size_t before = recorder.messages.size();
        const auto peer = PipePeer::connectingTo(port, {"send", "6869", ""});
        return spinMainLoopUntil([&] { return recorder.messages.size() > before; }) && recorder.messages.back() == "hi";
    }

    // A client from `source` that has said one message, or -1.
    int speakingClient(const char *source, quint16 port)
    {
        const std::size_t before = recorder.messages.size();
        const int client = clients.connectFrom(source, port);
        if (client < 0 || !clients.sends(client, "hi")
            || !spinMainLoopUntil([&] { return recorder.messages.size() > before; }))
            return -1;
        return client;
    }

    AcceptorTestClients clients;
    ZEPInProcessServiceDiscovery discovery;
    ZEPNetworkAcceptor acceptor{&discovery};
    AcceptorRecorder recorder;
};

} // namespace

// Past the limit of one peer address a new connection from it is closed
// at once and reported as refused, while the connections it holds stay
// and another address is served; one closing makes room again.
TEST_F(ZEPNetworkAcceptorLimitTest, RefusesConnectionsPastTheLimitOfOneAddress)
{
    acceptor.setMaximumConnections(3);
    acceptor.setMaximumConnectionsPerAddress(2);
    const quint16 port = start();
    ASSERT_GE(speakingClient("127.0.0.2", port), 0);
    ASSERT_GE(speakingClient("127.0.0.2", port), 0);
    EXPECT_EQ(acceptor.openConnections(), 2);

    WarningLog log;
    for (int refused = 1; refused <= 2; ++refused) {
        const int over = clients.connectFrom("127.0.0.2", port);
        ASSERT_GE(over, 0);
        EXPECT_TRUE(clients.seesTheEnd(over));
        ASSERT_EQ(int(recorder.refusals.size()), refused);
        EXPECT_EQ(recorder.refusals.back()->code(), ZEPNetworkError::TooManyConnectionsFromAddress);
    }
    EXPECT_EQ(recorder.accepted, 2);
    EXPECT_EQ(log.text().count("127.0.0.2 has 2 connections open, as many as one address may; refusing new ones"), 1)
        << "one line for the episode: " << log.text().toStdString();

    ASSERT_GE(speakingClient("127.0.0.3", port), 0) << "another address takes the last slot";
    EXPECT_EQ(acceptor.openConnections(), 3);
    ASSERT_EQ(recorder.pipes.size(), 3u);
    EXPECT_TRUE(recorder.pipes[0]->isConnected() && recorder.pipes[1]->isConnected()) << "none closed to make room";

    recorder.pipes.erase(recorder.pipes.begin());
    EXPECT_EQ(acceptor.openConnections(), 2);
    EXPECT_GE(speakingClient("127.0.0.2", port), 0);
}

// With every slot taken, a new connection is served and the one heard
// from longest ago of the address holding the most is closed to make room:
// peers that keep polling cannot lock a new one out, and the most recent
// speakers stay. A newcomer whose address would then hold as many as the
// fullest is refused instead, and nothing is closed.
TEST_F(ZEPNetworkAcceptorLimitTest, ClosesTheConnectionHeardFromLongestAgoToMakeRoom)
{
    acceptor.setMaximumConnections(3);
    const quint16 port = start();
    const int first = speakingClient("127.0.0.2", port);
    const int second = speakingClient("127.0.0.2", port);
    const int third = speakingClient("127.0.0.3", port);
    ASSERT_TRUE(first >= 0 && second >= 0 && third >= 0);
    // The first polls again: the second is now silent longest.
    ASSERT_TRUE(clients.sends(first, "again"));
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.messages.size() == 4; }));

    WarningLog log;
    EXPECT_GE(speakingClient("127.0.0.5", port), 0) << "the new client is served";
    EXPECT_TRUE(recorder.refusals.empty());
    EXPECT_TRUE(clients.seesTheEnd(second));
    ASSERT_EQ(recorder.pipes.size(), 4u);
    EXPECT_TRUE(recorder.pipes[0]->isConnected());
    EXPECT_FALSE(recorder.pipes[1]->isConnected());
    EXPECT_TRUE(recorder.pipes[2]->isConnected());
    EXPECT_EQ(acceptor.openConnections(), 3);
    EXPECT_TRUE(log.contains("all 3 connections are taken; closing the one heard from longest ago"))
        << log.text().toStdString();

    // Every address holds one now: the next newcomer is refused.
    const int refused = clients.connectFrom("127.0.0.6", port);
    ASSERT_GE(refused, 0);
    EXPECT_TRUE(clients.seesTheEnd(refused));
    ASSERT_EQ(recorder.refusals.size(), 1u);
    EXPECT_EQ(recorder.refusals.back()->code(), ZEPNetworkError::TooManyConnections);
    EXPECT_EQ(recorder.accepted, 4);
    EXPECT_TRUE(recorder.pipes[0]->isConnected() && recorder.pipes[2]->isConnected()
                && recorder.pipes[3]->isConnected());
    EXPECT_EQ(log.text().count("connections are taken"), 1) << "one line for the episode";
}

// A client that polls now and then from an address of its own keeps its
// connection while other addresses reconnect over and over, whether they
// keep their connections and speak (room is made from the address that
// holds the most, or the newcomer is refused) or close and come back
// saying nothing (a connection not yet heard from goes before one that
// was).
TEST(ZEPNetworkAcceptorChurn, AClientPollingFromItsOwnAddressKeepsItsConnection)
{
    const struct
    {
        const char *what;
        int connections;
        bool speaks;
        bool closesItsLast;
    } churns[] = {
        {"addresses that reconnect and speak, keeping every connection", 6, true, false},
        {"addresses that close and reconnect, saying nothing", 4, false, true},
    };
    const char *churners[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    constexpr int rounds = 48;
    constexpr int roundsBetweenPolls = 12;
    for (const auto &churn : churns) {
        SCOPED_TRACE(churn.what);
        ZEPInProcessServiceDiscovery discovery;
        ZEPNetworkAcceptor acceptor(&discovery);
        AcceptorRecorder recorder;
        acceptor.setDelegate(&recorder);
        acceptor.setMaximumConnections(churn.connections);
        ASSERT_TRUE(acceptor.startup({}, "_zeptest._tcp", "Churn", 0, 0));
        const quint16 port = quint16(acceptor.port());
        AcceptorTestClients clients;
        const auto heard = [&](std::size_t messages) {
            return spinMainLoopUntil([&] { return recorder.messages.size() == messages; });
        };
        const int poller = clients.connectFrom("127.0.0.10", port);
        ASSERT_TRUE(poller >= 0 && clients.sends(poller, "poll") && heard(1));
        const std::shared_ptr<ZEPNetworkPipe> polling = recorder.pipes.front();
        std::size_t messages = 1;
        struct Last
        {
            int client = -1;
            std::shared_ptr<ZEPNetworkPipe> pipe;
        } last[std::size(churners)];
        for (int round = 1; round <= rounds; ++round) {
            Last &previous = last[round % std::size(churners)];
            if (churn.closesItsLast && previous.pipe) {
                clients.close(previous.client);
                ASSERT_TRUE(spinMainLoopUntil([&] { return !previous.pipe->isConnected(); }));
            }
            const int accepted = recorder.accepted;
            const std::size_t refused = recorder.refusals.size();
            const int client = clients.connectFrom(churners[round % std::size(churners)], port);
            ASSERT_GE(client, 0);
            ASSERT_TRUE(spinMainLoopUntil(
                [&] { return recorder.accepted == accepted + 1 || recorder.refusals.size() == refused + 1; }));
            previous = {};
            if (recorder.accepted > accepted) {
                previous = {client, recorder.pipes.back()};
                if (churn.speaks) {
                    ASSERT_TRUE(clients.sends(client, "churn") && heard(++messages));
                }
            }
            if (round % roundsBetweenPolls == 0) {
                ASSERT_TRUE(clients.sends(poller, "poll") && heard(++messages));
            }
            ASSERT_TRUE(polling->isConnected()) << "closed after " << round << " reconnections";
        }
        EXPECT_TRUE(clients.isOpenAndQuiet(poller));
        EXPECT_EQ(std::count(recorder.messages.begin(), recorder.messages.end(), QByteArray("poll")),
                  1 + rounds / roundsBetweenPolls);
        EXPECT_EQ(acceptor.openConnections(), churn.connections) << "every slot taken all along";
    }
}

// Peers at four addresses that hold sixteen busy connections each (as
// many as one address may) and reconnect whenever one is closed, and one
// more client polling from an address of its own: the poller's arrival
// closes one busy connection, and from then on a busy peer coming back
// would hold as many as the fullest address, so it is refused rather than
// served by closing another's, which would come back in turn, without
// end. Over a fixed number of reconnect rounds the acceptor closes no more
// connections; the poller is kept, and a fresh client is still served.
TEST(ZEPNetworkAcceptorChurn, PeersThatReconnectWhenClosedDoNotCloseOneAnothersInTurn)
{
    const char *busyAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    constexpr int rounds = 100;
    ZEPInProcessServiceDiscovery discovery;
    ZEPNetworkAcceptor acceptor(&discovery);
    AcceptorRecorder recorder;
    recorder.dropOnDisconnect = true;
    acceptor.setDelegate(&recorder);
    ASSERT_TRUE(acceptor.startup({}, "_zeptest._tcp", "Busy", 0, 0));
    const quint16 port = quint16(acceptor.port());
    AcceptorTestClients clients;
    std::size_t messages = 0;
    const auto heard = [&] { return spinMainLoopUntil([&] { return recorder.messages.size() == messages; }); };
    struct Busy
    {
        const char *address;
        int client;
    };
    std::vector<Busy> busy;
    for (const char *address : busyAddresses)
        for (int each = 0; each < acceptor.maximumConnectionsPerAddress(); ++each) {
            busy.push_back({address, clients.connectFrom(address, port)});
            ASSERT_TRUE(busy.back().client >= 0 && clients.sends(busy.back().client, "busy"));
            ++messages;
            ASSERT_TRUE(heard());
        }
    ASSERT_EQ(acceptor.openConnections(), acceptor.maximumConnections());
    const int poller = clients.connectFrom("127.0.0.10", port);
    ASSERT_TRUE(poller >= 0 && clients.sends(poller, "poll"));
    ++messages;
    ASSERT_TRUE(heard());
    const std::shared_ptr<ZEPNetworkPipe> polling = recorder.pipes.back();

    const auto anEnded = [&] {
        return std::any_of(busy.begin(), busy.end(),
                           [](const Busy &peer) { return !AcceptorTestClients::isOpenAndQuiet(peer.client); });
    };
    for (int round = 0; round < rounds; ++round) {
        // A busy peer whose connection was ended (or refused) comes back.
        ASSERT_TRUE(spinMainLoopUntil(anEnded));
        const int handled = recorder.accepted + int(recorder.refusals.size());
        int reconnected = 0;
        for (Busy &peer : busy) {
            if (clients.isOpenAndQuiet(peer.client))
                continue;
            clients.close(peer.client);
            peer.client = clients.connectFrom(peer.address, port);
            ASSERT_GE(peer.client, 0);
            ++reconnected;
        }
        ASSERT_TRUE(spinMainLoopUntil(
            [&] { return recorder.accepted + int(recorder.refusals.size()) == handled + reconnected; }));
    }
    EXPECT_EQ(recorder.accepted - acceptor.openConnections(), 1) << "closed to make room";
    EXPECT_TRUE(polling->isConnected());
    ASSERT_TRUE(clients.sends(poller, "poll"));
    ++messages;
    EXPECT_TRUE(heard());
    const int fresh = clients.connectFrom("127.0.0.20", port);
    ASSERT_TRUE(fresh >= 0 && clients.sends(fresh, "fresh"));
    ++messages;
    EXPECT_TRUE(heard()) << "a fresh client is served";
    EXPECT_TRUE(polling->isConnected());
}

// A peer that says nothing more after a message is closed when the time
// between messages is up, however little it sent: peers that connect, say
// one empty message and stay cannot hold the slots.
TEST_F(ZEPNetworkAcceptorLimitTest, ClosesConnectionsSilentBetweenMessages)
{
    acceptor.setFirstByteTimeout(0); // the idle limit alone
    acceptor.setIdleTimeout(100);
    acceptor.setMaximumConnections(3); // all of them held
    const quint16 port = start();
    WarningLog log;
    std::vector<int> silent;
    for (const char *source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        silent.push_back(clients.connectFrom(source, port));
        ASSERT_TRUE(clients.sends(silent.back(), QByteArray("")));
    }
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.messages.size() == 3; }));
    for (const int client : silent)
        EXPECT_TRUE(clients.seesTheEnd(client));
    EXPECT_EQ(acceptor.openConnections(), 0);
    EXPECT_EQ(recorder.disconnects, 3);
    EXPECT_EQ(log.text().count("the peer sent nothing within 100 ms of its last message; closing"), 3)
        << log.text().toStdString();
    EXPECT_TRUE(takesANewMessage(port));
}

// The unfinished messages of all connections share a budget: the
// connection whose message would exceed it is closed, the others go on,
// and what a connection held comes back when it goes.
TEST_F(ZEPNetworkAcceptorLimitTest, ClosesTheConnectionThatWouldExceedTheBytesHeld)
{
    acceptor.setMaximumHeldBytes(256 * 1024);
    const quint16 port = start();
    // 200000 bytes of an announced MiB: its block grows to 256 KiB, the whole budget.
    const auto holder = PipePeer::connectingTo(port, {"partial", "1048576", "200000"});
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.lastProgress >= 200000.0f / 1048576.0f; }));

    WarningLog log;
    const auto over = PipePeer::connectingTo(port, {"partial", "100000", "10"});
    EXPECT_TRUE(over->result().value("closed").toBool());
    EXPECT_TRUE(log.contains("more than the 262144 bytes allowed; closing"));
    ASSERT_EQ(recorder.pipes.size(), 2u);
    EXPECT_TRUE(recorder.pipes[0]->isConnected());
    EXPECT_FALSE(recorder.pipes[1]->isConnected());
    EXPECT_EQ(recorder.disconnects, 1);

    recorder.pipes.clear();
    EXPECT_TRUE(holder->result().value("closed").toBool());
    EXPECT_TRUE(takesANewMessage(port));
}

// A message that is not complete within the timeout closes its connection,
// however steadily its bytes trickle in.
TEST_F(ZEPNetworkAcceptorLimitTest, ClosesAConnectionWhoseMessageTakesTooLong)
{
    acceptor.setMessageTimeout(150);
    const quint16 port = start();
    WarningLog log;
    // 200 bytes 20 ms apart would take 4 s.
    const auto slow = PipePeer::connectingTo(port, {"trickle", "200", "0.02"});
    const QJsonObject result = slow->result();
    EXPECT_TRUE(result.value("closed").toBool());
    EXPECT_LT(result.value("sent").toInt(), 200);
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(recorder.disconnects, 1);
    EXPECT_TRUE(log.contains("was not complete within 150 ms; closing"));
}

// A peer that sends nothing is closed when the time for its first byte
// is up, and its slot is free again though the delegate keeps its pipe; a
// peer that spoke in time stays.
TEST_F(ZEPNetworkAcceptorLimitTest, ClosesAConnectionThatSendsNothing)
{
    acceptor.setFirstByteTimeout(200);
    acceptor.setMaximumConnections(2);
    const quint16 port = start();
    WarningLog log;
    // Its message waits in the socket before the connection is accepted.
    const int talker = acceptorTestClient(port);
    ASSERT_GE(talker, 0);
    const char message[] = {0, 0, 0, 2, 'h', 'i'};
    ASSERT_EQ(::send(talker, message, sizeof message, MSG_NOSIGNAL), ssize_t(sizeof message));
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.messages.size() == 1; }));
    const int silent = acceptorTestClient(port);
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.accepted == 2; }));
    EXPECT_EQ(acceptor.openConnections(), 2);

    ASSERT_TRUE(spinMainLoopUntil([&] { return acceptor.openConnections() == 1; }));
    ASSERT_EQ(recorder.pipes.size(), 2u);
    EXPECT_TRUE(recorder.pipes[0]->isConnected()) << "its own time for a first byte is up too";
    EXPECT_FALSE(recorder.pipes[1]->isConnected());
    char byte = 0;
    EXPECT_EQ(::recv(silent, &byte, 1, 0), 0) << "the silent peer sees the end";
    EXPECT_TRUE(log.contains("the peer sent nothing within 200 ms of connecting; closing")) << log.text().toStdString();
    EXPECT_TRUE(takesANewMessage(port)) << "the slot is free";
    ::close(talker);
    ::close(silent);
}

namespace {

// Lowers the process's descriptor limit and takes every descriptor left
// under it, so that the next one asked for fails with EMFILE; `release`
// gives them back and puts the limit back.
class AcceptorTestDescriptorShortage
{
public:
    AcceptorTestDescriptorShortage()
    {
        ::getrlimit(RLIMIT_NOFILE, &limit_);
        rlimit lowered = limit_;
        lowered.rlim_cur = std::min<rlim_t>(limit_.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int descriptor = ::dup(STDERR_FILENO); descriptor >= 0; descriptor = ::dup(STDERR_FILENO))
            taken_.push_back(descriptor);
    }
    ~AcceptorTestDescriptorShortage() { release(); }
    AcceptorTestDescriptorShortage(const AcceptorTestDescriptorShortage &) = delete;
    AcceptorTestDescriptorShortage &operator=(const AcceptorTestDescriptorShortage &) = delete;

    int taken() const { return int(taken_.size()); }
    void release()
    {
        for (const int descriptor : taken_)
            ::close(descriptor);
        taken_.clear();
        ::setrlimit(RLIMIT_NOFILE, &limit_);
    }

private:
    rlimit limit_{};
    std::vector<int> taken_;
};

// Runs in a process of its own, whose descriptors it uses up: a client
// waits in the listener's queue while none is left and the acceptor holds
// no connection it could close, then they come back.
// Says what went wrong on standard error; the exit code is 0 when nothing did.
int acceptorOutOfDescriptorsRun()
{
    ZEPInProcessServiceDiscovery discovery;
    ZEPNetworkAcceptor acceptor(&discovery);
    AcceptorRecorder recorder;
    recorder.keepPipes = false; // no connection of its own to close
    acceptor.setDelegate(&recorder);
    acceptor.setAcceptRetryDelay(5);
    if (!acceptor.startup({}, "_zeptest._tcp", "Full", 0, 0))
        return std::fputs("no start-up\n", stderr), 1;
    const sockaddr_in address = PipePeer::loopbackAddress(quint16(acceptor.port()));
    const int clients[2] = {::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0),
                            ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    // One accepted as usual first: the undefined-behaviour sanitizer checks
    // an object's type once, and needs descriptors to do it.
    if (::connect(clients[0], reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || !spinMainLoopUntil([&] { return recorder.accepted == 1; }))
        return std::fputs("no first connection\n", stderr), 1;
    const int client = clients[1];
    if (::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return std::fputs("no connection\n", stderr), 1;

    AcceptorTestDescriptorShortage shortage;
    const int taken = shortage.taken();
    WarningLog log;
    // Long enough for many turns of the loop and many retries.
    QElapsedTimer elapsed;
    elapsed.start();
    spinMainLoopUntil([&] { return elapsed.elapsed() >= 300; });
    const int acceptedWhileFull = recorder.accepted - 1;
    shortage.release();
    const bool recovered = spinMainLoopUntil([&] { return recorder.accepted == 2; });
    for (const int descriptor : clients)
        ::close(descriptor);

    const QString text = log.text();
    std::fprintf(stderr, "%d lines logged:\n%s\n", int(log.lines().size()), qPrintable(text.left(2000)));
    const bool once = log.lines().size() == 2 && text.count("pausing until resources come back") == 1
                      && text.count("accepting connections again") == 1;
    return taken == 0 || acceptedWhileFull != 0 || !recovered || !once ? 1 : 0;
}

} // namespace

// When descriptors run out, the acceptor pauses and tries again later,
// logging once, instead of the listener firing again at once; it accepts
// the waiting client when descriptors come back.
TEST(ZEPNetworkAcceptorDeathTest, PausesAcceptingWhileDescriptorsRunOut)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(acceptorOutOfDescriptorsRun()), ::testing::ExitedWithCode(0), "");
}

namespace {

// Runs in a process of its own: eight peers at four addresses hold busy
// connections and the process has no descriptor left, as when its limit
// leaves room for eight; a fresh client is served all the same, in the
// place of the connection heard from longest ago, and so is the next.
// Says what went wrong on standard error; the exit code is 0 when nothing did.
int acceptorServesWhenDescriptorsRunOutRun()
{
    ZEPInProcessServiceDiscovery discovery;
    ZEPNetworkAcceptor acceptor(&discovery);
    AcceptorRecorder recorder;
    acceptor.setDelegate(&recorder);
    if (!acceptor.startup({}, "_zeptest._tcp", "Busy", 0, 0))
        return std::fputs("no start-up\n", stderr), 1;
    const quint16 port = quint16(acceptor.port());
    AcceptorTestClients clients;
    std::vector<int> busy;
    for (const char *source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (int each = 0; each < 2; ++each)
            busy.push_back(clients.connectFrom(source, port));
    const auto heard = [&](std::size_t messages) {
        return spinMainLoopUntil([&] { return recorder.messages.size() == messages; });
    };
    std::size_t messages = 0;
    for (const int client : busy)
        if (client < 0 || !clients.sends(client, "busy") || !heard(++messages))
            return std::fputs("a busy client was not heard\n", stderr), 1;
    // The first speaks again: the second is now heard from longest ago.
    if (!clients.sends(busy[0], "busy") || !heard(++messages))
        return std::fputs("the first client was not heard again\n", stderr), 1;
    const int fresh[2] = {clients.boundTo("127.0.0.6"), clients.boundTo("127.0.0.7")};
    if (fresh[0] < 0 || fresh[1] < 0)
        return std::fputs("no fresh client\n", stderr), 1;

    WarningLog log;
    AcceptorTestDescriptorShortage shortage;
    const int taken = shortage.taken();
    bool served = true;
    for (const int client : fresh)
        served = served && clients.connects(client, port) && clients.sends(client, "fresh") && heard(++messages);
    shortage.release();

    const bool closedTheQuietest = recorder.pipes.size() == 10 && !recorder.pipes[1]->isConnected()
                                   && !recorder.pipes[2]->isConnected()
                                   && std::count_if(recorder.pipes.begin(), recorder.pipes.end(), [](const auto &pipe) {
                                          return pipe->isConnected();
                                      }) == 8;
    const QString text = log.text();
    std::fprintf(stderr, "%d descriptors taken, %d accepted, %d lines logged:\n%s\n", taken, recorder.accepted,
                 int(log.lines().size()), qPrintable(text.left(2000)));
    const bool once = log.lines().size() == 1 && text.contains("out of descriptors; closing the connection heard from");
    return taken == 0 || !served || !closedTheQuietest || !once ? 1 : 0;
}

} // namespace

// When descriptors run out with connections of its own open, the acceptor
// closes the one heard from longest ago and serves the new client, as when
// every slot is taken, instead of pausing until a peer leaves.
TEST(ZEPNetworkAcceptorDeathTest, ServesAFreshClientWhenDescriptorsRunOut)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(acceptorServesWhenDescriptorsRunOutRun()), ::testing::ExitedWithCode(0), "");
}
