#pragma once

#include "foundation/system/ZEPError.h"
#include "network/ZEPServiceDiscovery.h"

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;
class ZEPNetworkAcceptorDelegate;
class ZEPNetworkConnectionBudget;
class ZEPNetworkResetLog;

/*
    Listens on a TCP port of every IPv4 address of the machine, publishes
    the listener as a network service (domain, type and name are the
    caller's) and makes a `ZEPNetworkPipe` of every connection it accepts.

        acceptor.setDelegate(this);
        if (!acceptor.startup({}, "_example._tcp", "Studio", 0, 0, &error))
            ...
        // later: networkAcceptorDidStartup, networkAcceptorDidAcceptConnection ...

    Port 0 listens on a free port, and the service is published with the
    port actually taken (`port`). Connections are accepted from the moment
    the socket listens, before the publication is confirmed.

    Peers are not trusted to be few or quick. The pipes made share a budget
    (`ZEPNetworkConnectionBudget`). A new connection from a peer address
    that holds `maximumConnectionsPerAddress` open pipes is closed at once
    and reported as refused, so one address cannot take every slot; when
    all `maximumConnections` slots are taken, the connection heard from
    longest ago (a connection is heard from at its first read, not when it
    is made) of the address holding the most is closed to make room for
    the new one, so peers that connect and stay quiet, or reconnect over
    and over, cannot lock others out; but only while that address holds
    more than the newcomer's would with it, else the newcomer is refused,
    so peers that reconnect whenever closed do not close one another's
    connections in turn. Past `maximumHeldBytes`
    held for unfinished messages the pipe that would exceed it closes. Each
    pipe also gets `messageTimeout`, and a pipe whose peer sends nothing
    within `firstByteTimeout` of connecting, or within `idleTimeout` of its
    last message, closes. Peers that reset their connections are logged
    together, a line with their count each `resetReportInterval`
    (`ZEPNetworkResetLog`). When the process
    runs out of descriptors, a connection of its own is closed as when
    every slot is taken and the new one accepted in its place (one log
    line per episode); with none open, accepting pauses for
    `acceptRetryDelay` and is tried again, with one log line per episode,
    instead of the listener firing again at once for as long as it lasts.

    Lives on the thread that made it: the listener is watched by that
    thread's event loop, the delegate is called there, and `shutdown` and
    the destruction happen there. Destruction stops listening, withdraws
    the service and tells the delegate nothing.
*/
class ZEPNetworkAcceptor
{
public:
    // Null: the program's discovery backend.
    explicit ZEPNetworkAcceptor(ZEPServiceDiscovery *discovery = nullptr);
    ~ZEPNetworkAcceptor();
    ZEPNetworkAcceptor(const ZEPNetworkAcceptor &) = delete;
    ZEPNetworkAcceptor &operator=(const ZEPNetworkAcceptor &) = delete;

    // Listens on `port` (its low 16 bits; 0 for any free one) and asks for
    // the service to be published; the result comes to the delegate.
    // `timeout` is not used. Fails while running (`AlreadyRunning`), when a
    // socket step fails (a `ZEPError` with the errno value) or when the
    // service cannot be published (`ServiceNotCreated`); it is then stopped.
    [[nodiscard]] bool startup(const QString &domain, const QString &type, const QString &name, int port,
                               double timeout, ZEPErrorRef *error = nullptr);
    // Stops listening and withdraws the service; `networkAcceptorDidShutdown`
    // follows. Nothing while stopped.
    void shutdown();

    ZEPNetworkAcceptorDelegate *delegate() const noexcept { return delegate_; }
    void setDelegate(ZEPNetworkAcceptorDelegate *delegate) noexcept { delegate_ = delegate; }

    // From `startup` until the service stopped or failed to publish.
    bool isRunning() const noexcept { return running_; }
    const QString &name() const noexcept { return service_.name; }
    // The port listened on; -1 while not listening.
    int port() const noexcept { return port_; }

    // Limits for the connections accepted, beyond what legitimate peers
    // need. The connection counts and the bytes apply at once, the timeouts
    // (milliseconds, see ZEPNetworkPipe; 0: none) to pipes made from then
    // on. A peer speaks at once when it connects; one stalled mid-message
    // is given longer. One address may hold a quarter of the slots, so at
    // least four hosts are always served, and more connections than one
    // host's clients need.
    static constexpr int defaultMaximumConnections = 64;
    static constexpr int defaultMaximumConnectionsPerAddress = 16;
    static constexpr qint64 defaultMaximumHeldBytes = qint64(256) << 20;
    int maximumConnections() const noexcept { return maximumConnections_; }
    void setMaximumConnections(int connections) noexcept { maximumConnections_ = connections; }
    int maximumConnectionsPerAddress() const noexcept { return maximumConnectionsPerAddress_; }
    void setMaximumConnectionsPerAddress(int connections) noexcept { maximumConnectionsPerAddress_ = connections; }
    qint64 maximumHeldBytes() const noexcept;
    void setMaximumHeldBytes(qint64 bytes) noexcept;
    int messageTimeout() const noexcept { return messageTimeout_; }
    void setMessageTimeout(int milliseconds) noexcept { messageTimeout_ = milliseconds; }
    static constexpr int defaultFirstByteTimeout = 30 * 1000;
    int firstByteTimeout() const noexcept { return firstByteTimeout_; }
    void setFirstByteTimeout(int milliseconds) noexcept { firstByteTimeout_ = milliseconds; }
    // A peer that keeps its connection says something at least this often:
    // one that polls once a minute meets two minutes with a poll to spare,
    // and a dead peer's slot comes free within them.
    static constexpr int defaultIdleTimeout = 120 * 1000;
    int idleTimeout() const noexcept { return idleTimeout_; }
    void setIdleTimeout(int milliseconds) noexcept { idleTimeout_ = milliseconds; }
    // How often the count of connections reset by their peers is logged, in
    // milliseconds; what is counted when the acceptor and its pipes are
    // gone is logged then.
    int resetReportInterval() const noexcept;
    void setResetReportInterval(int milliseconds);
    // How long accepting pauses when descriptors ran out, in milliseconds.
    static constexpr int defaultAcceptRetryDelay = 250;
    int acceptRetryDelay() const noexcept { return acceptRetryDelay_; }
    void setAcceptRetryDelay(int milliseconds) noexcept { acceptRetryDelay_ = milliseconds; }
    // The pipes made whose connections are still open.
    int openConnections() const noexcept;

private:
    [[nodiscard]] bool createSocket(quint16 port, ZEPErrorRef *error);
    void destroySocket();
    void clear();
    void connectionRequested();
    [[nodiscard]] bool closedForADescriptor(int failure);
    void pauseAccepting(int failure);
    void resumeAccepting();
    [[nodiscard]] bool refusedOverLimit(int connection);
    void makeRoom(const QString &newcomerAddress);
    void refuse(int connection, qint64 code);
    void publicationAnswered(qint64 failure);
    void stopped();

    ZEPServiceDiscovery *discovery_;
    ZEPNetworkAcceptorDelegate *delegate_ = nullptr;
    bool running_ = false;
    ZEPNetService service_;
    int port_ = -1;
    int socket_ = -1;
    QSocketNotifier *listener_ = nullptr;
    std::shared_ptr<ZEPNetworkConnectionBudget> budget_;
    std::shared_ptr<ZEPNetworkResetLog> resetLog_;
    int maximumConnections_ = defaultMaximumConnections;
    int maximumConnectionsPerAddress_ = defaultMaximumConnectionsPerAddress;
    int messageTimeout_;
    int firstByteTimeout_ = defaultFirstByteTimeout;
    int idleTimeout_ = defaultIdleTimeout;
    int acceptRetryDelay_ = defaultAcceptRetryDelay;
    // Within an episode of paused accepting, of refusals over a limit, or
    // of connections closed to make room.
    bool acceptingPaused_ = false;
    bool refusingOverLimit_ = false;
    bool makingRoom_ = false;
    bool closingForDescriptors_ = false;
    std::unique_ptr<ZEPServiceDiscovery::Request> publication_;
    // Queued calls to the acceptor die with it.
    QObject context_;
};
