/*
 * Runs the Avahi-backed discovery against real Avahi tools: one test has no daemon to talk to, and
 * the others start a private one and skip themselves if it cannot run. An acceptor publishes or an
 * initiator resolves through the discovery, while avahi-browse or avahi-publish-service plays the
 * other program. Results arrive later through delegate calls, so each test sets its recorder
 * first, starts the operation, then spins the main loop until the recorder shows success or
 * failure. The daemon is declared before the objects that use it, so it is destroyed after them.
 */
#include "network/ZEPAvahiServiceDiscovery.h"
#include "network/ZEPNetworkAcceptor.h"
#include "network/ZEPNetworkAcceptorDelegate.h"
#include "network/ZEPNetworkError.h"
#include "network/ZEPNetworkInitiator.h"
#include "network/ZEPNetworkInitiatorDelegate.h"
#include "network/ZEPNetworkPipe.h"
#include "network/ZEPNetworkPipeDelegate.h"

#include "support/EventLoopWait.h"
#include "support/PipePeer.h"
#include "support/PrivateAvahiDaemon.h"
#include "support/TestTool.h"
#include "support/WarningLog.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace {

class AvahiAcceptorRecorder : public ZEPNetworkAcceptorDelegate
{
public:
    void networkAcceptorDidStartup(ZEPNetworkAcceptor *) override { ++startups; }
    void networkAcceptorPublishFailed(ZEPNetworkAcceptor *, const ZEPErrorRef &error) override { failure = error; }

    int startups = 0;
    ZEPErrorRef failure;
};

// Serves as delegate of both the initiator and the pipe it yields, so one object follows a
// connection from resolving to its messages. Resolve and connection failures share one field;
// tests tell them apart by the error code.
class AvahiInitiatorRecorder : public ZEPNetworkInitiatorDelegate, public ZEPNetworkPipeDelegate
{
public:
    void networkInitiatorResolveFailed(ZEPNetworkInitiator *, const ZEPErrorRef &error) override { failure = error; }
    void networkInitiatorConnectionFailed(ZEPNetworkInitiator *, const ZEPErrorRef &error) override { failure = error; }
    void networkInitiatorDidInitiateConnection(ZEPNetworkInitiator *,
                                               const std::shared_ptr<ZEPNetworkPipe> &connected) override
    {
        // Holding the shared pointer keeps the pipe alive after this callback returns, and taking
        // over as its delegate here routes its messages to this recorder.
        pipe = connected;
        pipe->setDelegate(this);
    }
    void pipeDidReceiveMessage(ZEPNetworkPipe *, const QByteArray &message) override { messages.push_back(message); }

    ZEPErrorRef failure;
    std::shared_ptr<ZEPNetworkPipe> pipe;
    std::vector<QByteArray> messages;
};

// avahi-publish-service holding a service until it is destroyed.
class AvahiPublishService
{
public:
    AvahiPublishService(const QString &name, quint16 port)
    {
        TestTool::start(process_, QStringLiteral("/usr/bin/avahi-publish-service"),
                        {"-s", name, "_zeptest._tcp", QString::number(port)});
    }
    ~AvahiPublishService()
    {
        // The service lasts as long as the tool's process, so ending the process withdraws it. The
        // wait, at most 5 seconds, lets it exit before the QProcess member is destroyed.
        process_.terminate();
        process_.waitForFinished(5000);
    }
    AvahiPublishService(const AvahiPublishService &) = delete;
    AvahiPublishService &operator=(const AvahiPublishService &) = delete;

    bool waitUntilEstablished()
    {
        // Output is accumulated because the word may arrive split over two reads, and both streams
        // are gathered so that it does not matter which one carries it. A tool that exits early
        // ends the wait at once; the second check then returns false unless the word was seen.
        return spinMainLoopUntil([this] {
                   output_ += process_.readAllStandardOutput() + process_.readAllStandardError();
                   return output_.contains("Established") || process_.state() == QProcess::NotRunning;
               })
               && output_.contains("Established");
    }

private:
    QProcess process_;
    QByteArray output_;
};

} // namespace

TEST(ZEPAvahiServiceDiscovery, FailsCleanlyWithoutADaemon)
{
    // The private bus's path, with no bus there now.
    (void)PrivateAvahiDaemon::usePrivateBus();
    {
        WarningLog log;
        ZEPAvahiServiceDiscovery discovery;
        ZEPNetworkAcceptor acceptor(&discovery);
        AvahiAcceptorRecorder recorder;
        acceptor.setDelegate(&recorder);
        // Startup succeeds even with no daemon, because it only begins the publication; the
        // failure comes later through the delegate.
        ASSERT_TRUE(acceptor.startup({}, "_zeptest._tcp", "Nowhere", 0, 0));
        ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.failure != nullptr; }));
        EXPECT_EQ(recorder.failure->code(), ZEPNetworkError::DiscoveryUnavailable);
        EXPECT_FALSE(acceptor.isRunning());

        ZEPNetworkInitiator initiator(&discovery);
        AvahiInitiatorRecorder initiatorRecorder;
        initiator.setDelegate(&initiatorRecorder);
        initiator.connectToNetService({{}, "_zeptest._tcp", "Nowhere"}, 5);
        ASSERT_TRUE(spinMainLoopUntil([&] { return initiatorRecorder.failure != nullptr; }));
        EXPECT_EQ(initiatorRecorder.failure->code(), ZEPNetworkError::DiscoveryUnavailable);
        EXPECT_TRUE(log.contains("no Avahi daemon"));
    }
}

TEST(ZEPAvahiServiceDiscovery, AvahiBrowseSeesWhatTheAcceptorPublishes)
{
    PrivateAvahiDaemon daemon;
    if (!daemon.running())
        GTEST_SKIP() << daemon.whyNot().toStdString();
    ZEPAvahiServiceDiscovery discovery;
    ZEPNetworkAcceptor acceptor(&discovery);
    AvahiAcceptorRecorder recorder;
    acceptor.setDelegate(&recorder);
    ASSERT_TRUE(acceptor.startup({}, "_zeptest._tcp", "Test Pipe", 0, 0));
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.startups == 1 || recorder.failure; }));
    // The message is built only if the assertion fails, and the wait above has then ended because
    // a failure was set, so the pointer is not null.
    ASSERT_EQ(recorder.startups, 1) << recorder.failure->description().toStdString();
    // The options resolve each service, print parsable lines and exit after the current list;
    // without the last, the browser would keep watching and not return.
    const QString browsed = QString::fromUtf8(TestTool::run("/usr/bin/avahi-browse", {"-rpt", "_zeptest._tcp"}));
    // "=;lo;IPv4;Test\032Pipe;_zeptest._tcp;local;<host>.local;127.0.0.1;<port>;"
    EXPECT_TRUE(browsed.contains(QStringLiteral("=;lo;IPv4;Test\\032Pipe;_zeptest._tcp;local;")))
        << browsed.toStdString();
    // Startup was given port 0, so the port actually taken is compared. The closing semicolon
    // keeps 4000 from matching 40001.
    EXPECT_TRUE(browsed.contains(QStringLiteral(";127.0.0.1;%1;").arg(acceptor.port()))) << browsed.toStdString();

    // Withdrawn at shutdown (the withdrawal reaches the daemon as the
    // loop turns, so the browser is asked again until it is gone).
    acceptor.shutdown();
    EXPECT_TRUE(spinMainLoopUntil([&] {
        // The browser is run only once the acceptor has stopped, since the first operand
        // short-circuits.
        return !acceptor.isRunning()
               && !TestTool::run("/usr/bin/avahi-browse", {"-rpt", "_zeptest._tcp"}).contains("=;lo;IPv4;Test");
    }));
}

TEST(ZEPAvahiServiceDiscovery, TheInitiatorFindsAServiceAnotherProgramPublished)
{
    PrivateAvahiDaemon daemon;
    if (!daemon.running())
        GTEST_SKIP() << daemon.whyNot().toStdString();
    // The peer sends the hex bytes 6f 6b, which are the "ok" expected below. It must be listening
    // first, as its port goes into the published service.
    const auto listener = PipePeer::listening({"send", "6f6b", ""});
    const quint16 port = listener->listeningPort();
    ASSERT_NE(port, 0);
    AvahiPublishService published("Py Pipe", port);
    ASSERT_TRUE(published.waitUntilEstablished());

    ZEPAvahiServiceDiscovery discovery;
    ZEPNetworkInitiator initiator(&discovery);
    AvahiInitiatorRecorder recorder;
    initiator.setDelegate(&recorder);
    initiator.connectToNetService({{}, "_zeptest._tcp", "Py Pipe"}, 10);
    ASSERT_TRUE(spinMainLoopUntil([&] { return !recorder.messages.empty() || recorder.failure; }));
    ASSERT_FALSE(recorder.failure) << recorder.failure->description().toStdString();
    EXPECT_EQ(recorder.messages.front(), "ok");

    // A name nobody published: the daemon gives up within the time given.
    ZEPNetworkInitiator second(&discovery);
    AvahiInitiatorRecorder secondRecorder;
    second.setDelegate(&secondRecorder);
    second.connectToNetService({{}, "_zeptest._tcp", "Nobody"}, 1);
    ASSERT_TRUE(spinMainLoopUntil([&] { return secondRecorder.failure != nullptr; }));
    // Either code is right: the limit of 1 may run out, or the service may be reported missing
    // before that.
    EXPECT_TRUE(secondRecorder.failure->code() == ZEPNetworkError::ResolvingTimedOut
                || secondRecorder.failure->code() == ZEPNetworkError::ServiceNotFound)
        << secondRecorder.failure->code();
}

TEST(ZEPAvahiServiceDiscovery, ANameAnotherProgramHoldsIsACollision)
{
    PrivateAvahiDaemon daemon;
    if (!daemon.running())
        GTEST_SKIP() << daemon.whyNot().toStdString();
    // Nothing connects to port 9; it is only advertised. The holder must be established before the
    // acceptor starts, so that the acceptor is the one to meet the collision.
    AvahiPublishService holder("Held Pipe", 9);
    ASSERT_TRUE(holder.waitUntilEstablished());
    ZEPAvahiServiceDiscovery discovery;
    ZEPNetworkAcceptor acceptor(&discovery);
    AvahiAcceptorRecorder recorder;
    acceptor.setDelegate(&recorder);
    ASSERT_TRUE(acceptor.startup({}, "_zeptest._tcp", "Held Pipe", 0, 0));
    // A startup also ends the wait, so a wrongly accepted name fails at the next assertion instead
    // of running into the wait's time limit.
    ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.failure || recorder.startups > 0; }));
    ASSERT_TRUE(recorder.failure);
    EXPECT_EQ(recorder.failure->code(), ZEPNetworkError::NameCollision);
    EXPECT_FALSE(acceptor.isRunning());
}
