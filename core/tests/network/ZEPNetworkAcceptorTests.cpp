#include "network/ZEPInProcessServiceDiscovery.h"
#include "network/ZEPNetworkAcceptor.h"
#include "network/ZEPNetworkAcceptorDelegate.h"
#include "network/ZEPNetworkError.h"
#include "network/ZEPNetworkPipe.h"
#include "network/ZEPNetworkPipeDelegate.h"

#include "support/EventLoopWait.h"
#include "support/PipePeer.h"

#include <QJsonArray>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

const ZEPNetService acceptorTestService{QString(), QStringLiteral("_zeptest._tcp"), QStringLiteral("Test Pipe")};

// What an acceptor told its delegate; keeps the pipes unless told not to,
// and the messages they bring.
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
    void pipeDidReceiveMessage(ZEPNetworkPipe *, const QByteArray &message) override { messages.push_back(message); }

    bool keepPipes = true;
    int startups = 0;
    int shutdowns = 0;
    int accepted = 0;
    std::vector<ZEPErrorRef> publishFailures;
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
