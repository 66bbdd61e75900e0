/*
 * Runs one connection attempt as a chain of callbacks: a discovery request yields addresses, the
 * first IPv4 one gets a non-blocking connect, and a write notifier or a timer, whichever fires
 * first, ends it. The request and the socket descriptor double as the attempt's state, so they are
 * cleared before the delegate hears of the outcome and it can start another attempt from inside
 * its callback.
 */
#include "network/ZEPNetworkInitiator.h"

#include "network/ZEPNetworkError.h"
#include "network/ZEPNetworkInitiatorDelegate.h"
#include "network/ZEPNetworkPipe.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ZEPNetworkInitiator::ZEPNetworkInitiator(ZEPServiceDiscovery *discovery)
    : discovery_(discovery ? discovery : &ZEPServiceDiscovery::shared())
{
}

ZEPNetworkInitiator::~ZEPNetworkInitiator()
{
    resolution_.reset();
    endConnecting();
}

void ZEPNetworkInitiator::connectToNetService(const ZEPNetService &service, double timeout)
{
    if (isResolving() || isConnecting())
        return;
    timeout_ = timeout;
    // The callback holds a bare this, which is why the destructor resets the request before
    // anything else.
    resolution_ = discovery_->resolve(service, timeout,
                                      [this](qint64 failure, const auto &addresses) { resolved(failure, addresses); });
    if (!resolution_ && delegate_)
        delegate_->networkInitiatorResolveFailed(
            this, ZEPNetworkError::errorWithCode(ZEPNetworkError::ServiceNotCreated,
                                                 ZEPLocalizedString("ZEPNetworkInitiator_action_resolvingService")));
}

void ZEPNetworkInitiator::resolved(qint64 failure, const std::vector<ZEPServiceDiscovery::Address> &addresses)
{
    resolution_.reset(); // the addresses outlive it (ZEPServiceDiscovery's promise)
    if (failure != 0) {
        if (delegate_)
            delegate_->networkInitiatorResolveFailed(
                this, ZEPNetworkError::errorWithCode(
                          failure, ZEPLocalizedString("ZEPNetworkInitiator_action_resolvingService")));
        return;
    }
    const auto ipv4 = std::find_if(addresses.begin(), addresses.end(), [](const ZEPServiceDiscovery::Address &address) {
        return address.family() == AF_INET;
    });
    ZEPErrorRef error;
    if (ipv4 == addresses.end())
        (void)ZEPNetworkError::report(&error, ZEPNetworkError::NoIPv4Address,
                                      "ZEPNetworkInitiator_action_resolvingService");
    else if (beginConnecting(*ipv4, &error))
        return;
    fail(error);
}

bool ZEPNetworkInitiator::beginConnecting(const ZEPServiceDiscovery::Address &address, ZEPErrorRef *error)
{
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket_ < 0)
        return ZEPNetworkSocketFailure::report(error, errno, "ZEPNetworkInitiator_action_creatingSocket");
    if (::connect(socket_, reinterpret_cast<const sockaddr *>(&address.storage), address.length) != 0
        && errno != EINPROGRESS) {
        // Saved first, because the close inside endConnecting may overwrite errno.
        const int failure = errno;
        endConnecting();
        return ZEPNetworkSocketFailure::report(error, failure, "ZEPNetworkInitiator_action_connectingSocket");
    }
    // Connected, refused or still under way: the socket turns writable
    // when it is decided.
    connected_ = new QSocketNotifier(socket_, QSocketNotifier::Write);
    QObject::connect(connected_, &QSocketNotifier::activated, &context_, [this] { connectingEnded(false); });
    connectTimer_ = new QTimer;
    connectTimer_->setSingleShot(true);
    QObject::connect(connectTimer_, &QTimer::timeout, &context_, [this] { connectingEnded(true); });
    // The connect gets the full timeout again, however long resolving took.
    connectTimer_->start(ZEPServiceDiscovery::timeLimit(timeout_));
    return true;
}

void ZEPNetworkInitiator::connectingEnded(bool timedOut)
{
    // A writable socket only says that the connect has been decided; SO_ERROR says how, with 0 for
    // success. After a timeout the socket is not asked.
    int failure = 0;
    socklen_t length = sizeof failure;
    if (!timedOut && ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &failure, &length) != 0)
        failure = errno;
    ZEPErrorRef error;
    std::shared_ptr<ZEPNetworkPipe> pipe;
    if (timedOut)
        (void)ZEPNetworkError::report(&error, ZEPNetworkError::ConnectingTimedOut,
                                      "ZEPNetworkInitiator_action_connectingSocket");
    else if (failure != 0)
        (void)ZEPNetworkSocketFailure::report(&error, failure, "ZEPNetworkInitiator_action_connectingSocket");
    else
        pipe = ZEPNetworkPipe::pipeWithSocket(socket_, &error);
    // Clearing socket_ hands the descriptor over, since endConnecting would otherwise close the
    // one the pipe now uses. When no pipe could be made, socket_ keeps the descriptor and
    // endConnecting closes it.
    if (pipe)
        socket_ = -1; // the pipe's now
    endConnecting();
    if (!pipe) {
        fail(error);
        return;
    }
    if (delegate_)
        delegate_->networkInitiatorDidInitiateConnection(this, pipe);
}

void ZEPNetworkInitiator::endConnecting()
{
    // Also runs when nothing was begun, as from the destructor: null watchers are skipped and a
    // descriptor of -1 is not closed.
    for (QObject *watcher : {static_cast<QObject *>(connected_), static_cast<QObject *>(connectTimer_)}) {
        if (!watcher)
            continue;
        // Keeps the other watcher's signal from reaching connectingEnded a second time before the
        // event loop deletes it.
        QObject::disconnect(watcher, nullptr, nullptr, nullptr);
        watcher->deleteLater(); // this may run inside its signal
    }
    // Switched off before the descriptor is closed: the notifier lives on until the event loop
    // deletes it, and by then the number may belong to another socket.
    if (connected_)
        connected_->setEnabled(false);
    if (connectTimer_)
        connectTimer_->stop();
    connected_ = nullptr;
    connectTimer_ = nullptr;
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

void ZEPNetworkInitiator::fail(const ZEPErrorRef &error)
{
    if (delegate_)
        delegate_->networkInitiatorConnectionFailed(this, error);
}
