#pragma once

#include "foundation/system/ZEPError.h"
#include "network/ZEPServiceDiscovery.h"

#include <QObject>

#include <memory>

class QSocketNotifier;
class QTimer;
class ZEPNetworkInitiatorDelegate;

/*
    Resolves a network service, connects to its first IPv4 address and
    makes a `ZEPNetworkPipe` of the connection.

        initiator.setDelegate(this);
        initiator.connectToNetService({{}, "_example._tcp", "Studio"}, 5.0);
        // later: networkInitiatorDidInitiateConnection, or one of the failures

    The connection is made without blocking the thread: it must be made
    within the same time as the resolution (`timeout`), else it fails with
    `ConnectingTimedOut`. One attempt at a time: a call while one runs is
    ignored.

    Lives on the thread that made it; the delegate is called there.
    Destruction ends an attempt without telling the delegate.
*/
class ZEPNetworkInitiator
{
public:
    // Null: the program's discovery backend.
    explicit ZEPNetworkInitiator(ZEPServiceDiscovery *discovery = nullptr);
    ~ZEPNetworkInitiator();
    ZEPNetworkInitiator(const ZEPNetworkInitiator &) = delete;
    ZEPNetworkInitiator &operator=(const ZEPNetworkInitiator &) = delete;

    void connectToNetService(const ZEPNetService &service, double timeout);

    ZEPNetworkInitiatorDelegate *delegate() const noexcept { return delegate_; }
    void setDelegate(ZEPNetworkInitiatorDelegate *delegate) noexcept { delegate_ = delegate; }

    bool isResolving() const noexcept { return resolution_ != nullptr; }
    bool isConnecting() const noexcept { return socket_ >= 0; }

private:
    void resolved(qint64 failure, const std::vector<ZEPServiceDiscovery::Address> &addresses);
    [[nodiscard]] bool beginConnecting(const ZEPServiceDiscovery::Address &address, ZEPErrorRef *error);
    void connectingEnded(bool timedOut);
    void endConnecting();
    void fail(const ZEPErrorRef &error);

    ZEPServiceDiscovery *discovery_;
    ZEPNetworkInitiatorDelegate *delegate_ = nullptr;
    std::unique_ptr<ZEPServiceDiscovery::Request> resolution_;
    double timeout_ = 0.0;
    int socket_ = -1;
    QSocketNotifier *connected_ = nullptr;
    QTimer *connectTimer_ = nullptr;
    // Queued calls to the initiator die with it.
    QObject context_;
};
