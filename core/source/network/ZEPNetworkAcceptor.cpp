/*
 * Accepts TCP connections on a listening socket and hands them to the delegate as pipes, while a
 * discovery request publishes the socket's port. Starting opens the socket, then publishes; the
 * answer arrives later through the event loop. An accepted connection must pass the limit per
 * address and the total limit before a pipe is made. The budget shared with the pipes supplies the
 * counts and picks which open connection to close for a newcomer. Flags remember an ongoing
 * episode, so that its warning is logged once.
 */
#include "network/ZEPNetworkAcceptor.h"

#include "network/ZEPNetworkAcceptorDelegate.h"
#include "network/ZEPNetworkConnectionBudget.h"
#include "network/ZEPNetworkError.h"
#include "network/ZEPNetworkPipe.h"
#include "network/ZEPNetworkResetLog.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int networkAcceptorBacklog = 16;

// Failures of accept that last until descriptors or memory come back; the
// pending connection stays, so the listener would fire again at once.
bool acceptOutOfResources(int failure)
{
    return failure == EMFILE || failure == ENFILE || failure == ENOBUFS || failure == ENOMEM;
}

// Closing one of our own connections helps only with these two; lack of buffers or memory goes
// straight to the pause.
bool acceptOutOfDescriptors(int failure)
{
    return failure == EMFILE || failure == ENFILE;
}

int acceptConnection(int socket)
{
    return ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
}

} // namespace

ZEPNetworkAcceptor::ZEPNetworkAcceptor(ZEPServiceDiscovery *discovery)
    : discovery_(discovery ? discovery : &ZEPServiceDiscovery::shared()),
      budget_(std::make_shared<ZEPNetworkConnectionBudget>(defaultMaximumHeldBytes)),
      resetLog_(std::make_shared<ZEPNetworkResetLog>()),
      messageTimeout_(ZEPNetworkPipe::defaultMessageTimeout)
{
}

ZEPNetworkAcceptor::~ZEPNetworkAcceptor()
{
    publication_.reset();
    destroySocket();
}

// Running is set last, so publish must not call its handler before it returns: a failure answered
// inside would be overwritten here. Only the low 16 bits of the port count, so 65616 listens on
// 80.
bool ZEPNetworkAcceptor::startup(const QString &domain, const QString &type, const QString &name, int port,
                                 double timeout, ZEPErrorRef *error)
{
    (void)timeout; // publishing has no time limit
    if (running_)
        return ZEPNetworkError::report(error, ZEPNetworkError::AlreadyRunning, "ZEPNetworkAcceptor_action_starting");
    service_ = {domain, type, name};
    // createSocket leaves a half-made socket behind when a step fails; it is closed here, after
    // the step's errno was reported.
    if (!createSocket(quint16(port), error)) {
        destroySocket();
        clear();
        return false;
    }
    publication_ =
        discovery_->publish(service_, quint16(port_), [this](qint64 failure) { publicationAnswered(failure); });
    if (!publication_) {
        destroySocket();
        clear();
        return ZEPNetworkError::report(error, ZEPNetworkError::ServiceNotCreated, "ZEPNetworkAcceptor_action_starting");
    }
    running_ = true;
    return true;
}

bool ZEPNetworkAcceptor::createSocket(quint16 port, ZEPErrorRef *error)
{
    // Non-blocking, so that a pending connection which vanished before accept gives EAGAIN instead
    // of stalling the event loop.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket_ < 0)
        return ZEPNetworkSocketFailure::report(error, errno, "ZEPNetworkAcceptor_action_creatingSocket");
    const int on = 1;
    // Lets a restart bind the port while connections of the previous run still linger in
    // TIME_WAIT.
    if (::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return ZEPNetworkSocketFailure::report(error, errno, "ZEPNetworkAcceptor_action_settingOptions");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (::bind(socket_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return ZEPNetworkSocketFailure::report(error, errno, "ZEPNetworkAcceptor_action_binding");
    if (::listen(socket_, networkAcceptorBacklog) != 0)
        return ZEPNetworkSocketFailure::report(error, errno, "ZEPNetworkAcceptor_action_beginListening");
    // Port 0 took a free port: that one is published.
    socklen_t length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return ZEPNetworkSocketFailure::report(error, errno, "ZEPNetworkAcceptor_action_binding");
    port_ = ntohs(address.sin_port);
    listener_ = new QSocketNotifier(socket_, QSocketNotifier::Read);
    QObject::connect(listener_, &QSocketNotifier::activated, &context_, [this] { connectionRequested(); });
    return true;
}

// The notifier is switched off before the descriptor closes, since its number may be reused at
// once. Both members are reset, so a second call does nothing.
void ZEPNetworkAcceptor::destroySocket()
{
    if (listener_) {
        listener_->setEnabled(false);
        QObject::disconnect(listener_, nullptr, nullptr, nullptr);
        listener_->deleteLater(); // the acceptor may go inside its signal
        listener_ = nullptr;
    }
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

void ZEPNetworkAcceptor::clear()
{
    port_ = -1;
    service_ = {};
}

// Running stays true until the queued stopped call, so a startup made right after this one fails
// with AlreadyRunning, although the port already reads -1.
void ZEPNetworkAcceptor::shutdown()
{
    if (!running_)
        return;
    destroySocket();
    clear();
    publication_.reset();
    // Withdrawing is immediate here; the delegate hears of it as of a stop
    // that the service reported.
    QTimer::singleShot(0, &context_, [this] { stopped(); });
}

void ZEPNetworkAcceptor::stopped()
{
    // Cleared before the delegate is told, which may therefore call startup again from inside the
    // callback.
    running_ = false;
    if (delegate_)
        delegate_->networkAcceptorDidShutdown(this);
}

// A failure undoes everything startup did before the delegate hears of it, so the delegate finds
// the acceptor stopped and may start it again.
void ZEPNetworkAcceptor::publicationAnswered(qint64 failure)
{
    if (failure == 0) {
        if (delegate_)
            delegate_->networkAcceptorDidStartup(this);
        return;
    }
    // Answers come through the event loop, never inside the publication's
    // own calls, so it may go here.
    publication_.reset();
    destroySocket();
    clear();
    running_ = false;
    if (delegate_)
        delegate_->networkAcceptorPublishFailed(
            this, ZEPNetworkError::errorWithCode(
                      failure, ZEPLocalizedString(QStringLiteral("ZEPNetworkAcceptor_action_publishingFailed"))));
}

qint64 ZEPNetworkAcceptor::maximumHeldBytes() const noexcept
{
    return budget_->maximumHeldBytes();
}

void ZEPNetworkAcceptor::setMaximumHeldBytes(qint64 bytes) noexcept
{
    budget_->setMaximumHeldBytes(bytes);
}

int ZEPNetworkAcceptor::resetReportInterval() const noexcept
{
    return resetLog_->interval();
}

void ZEPNetworkAcceptor::setResetReportInterval(int milliseconds)
{
    resetLog_->setInterval(milliseconds);
}

int ZEPNetworkAcceptor::openConnections() const noexcept
{
    return budget_->openConnections();
}

void ZEPNetworkAcceptor::connectionRequested()
{
    int connection = acceptConnection(socket_);
    int failure = connection < 0 ? errno : 0;
    // Out of descriptors: a connection of ours makes room, as when every
    // slot is taken, and the new one is accepted in its place.
    if (acceptOutOfDescriptors(failure) && closedForADescriptor(failure)) {
        // Tried only once more: if the freed descriptor was taken elsewhere, the failure falls
        // through to the pause below.
        connection = acceptConnection(socket_);
        failure = connection < 0 ? errno : 0;
    } else if (connection >= 0) {
        // An accept that worked at the first try ends the episode; one that worked only after a
        // closing does not, so the warning is not repeated for each newcomer.
        closingForDescriptors_ = false;
    }
    if (connection < 0) {
        if (acceptOutOfResources(failure))
            pauseAccepting(failure);
        else if (failure != EAGAIN && failure != EWOULDBLOCK && failure != EINTR)
            qWarning("ZEPNetworkAcceptor: accepting a connection failed (%d)", failure);
        return;
    }
    // Cleared here and not in resumeAccepting: retries that fail again belong to the same episode
    // and log no second warning.
    if (acceptingPaused_) {
        acceptingPaused_ = false;
        qInfo("ZEPNetworkAcceptor: accepting connections again");
    }
    if (refusedOverLimit(connection))
        return;
    ZEPErrorRef error;
    std::shared_ptr<ZEPNetworkPipe> pipe = ZEPNetworkPipe::pipeWithSocket(connection, &error);
    if (!pipe) {
        ::close(connection); // no one else would ever close it
        if (delegate_)
            delegate_->networkAcceptorDidRefuseConnection(this, error);
        return;
    }
    pipe->setConnectionBudget(budget_);
    pipe->setMessageTimeout(messageTimeout_);
    pipe->setFirstByteTimeout(firstByteTimeout_);
    pipe->setIdleTimeout(idleTimeout_);
    pipe->setResetLog(resetLog_);
    if (delegate_)
        delegate_->networkAcceptorDidAcceptConnection(this, pipe);
}

bool ZEPNetworkAcceptor::closedForADescriptor(int failure)
{
    // The newcomer could not be accepted, so its address is unknown and, unlike in makeRoom, plays
    // no part in the choice.
    ZEPNetworkPipe *next = budget_->nextToClose();
    if (!next)
        return false;
    if (!closingForDescriptors_)
        qWarning("ZEPNetworkAcceptor: accepting a connection failed (%d): out of descriptors; closing the connection "
                 "heard from longest ago, of the address holding the most, for each new one",
                 failure);
    closingForDescriptors_ = true;
    next->closeConnection(); // its descriptor is free at once
    return true;
}

void ZEPNetworkAcceptor::pauseAccepting(int failure)
{
    if (!acceptingPaused_)
        qWarning("ZEPNetworkAcceptor: accepting a connection failed (%d); pausing until resources come back", failure);
    acceptingPaused_ = true;
    // The waiting connection keeps the socket readable, so only a disabled notifier stays quiet.
    // At the default delay of 250 ms accepting is tried about four times a second.
    listener_->setEnabled(false);
    QTimer::singleShot(acceptRetryDelay_, &context_, [this] { resumeAccepting(); });
}

void ZEPNetworkAcceptor::resumeAccepting()
{
    // Stopped meanwhile (or stopped and started again: then it listens anyway).
    if (listener_)
        listener_->setEnabled(true);
}

// The limit per address comes first, so an address at its limit never causes another's connection
// to be closed. With the default of 16, the seventeenth connection from one address is refused.
// The total is checked again after makeRoom, which may have found nothing to close.
bool ZEPNetworkAcceptor::refusedOverLimit(int connection)
{
    const QString address = ZEPNetworkPipe::peerAddressString(connection);
    if (budget_->connectionsFrom(address) >= maximumConnectionsPerAddress_) {
        if (!refusingOverLimit_)
            qWarning("ZEPNetworkAcceptor: %s has %d connections open, as many as one address may; refusing new ones",
                     qPrintable(address), budget_->connectionsFrom(address));
        refuse(connection, ZEPNetworkError::TooManyConnectionsFromAddress);
        return true;
    }
    makeRoom(address);
    if (budget_->openConnections() >= maximumConnections_) {
        if (!refusingOverLimit_)
            qWarning("ZEPNetworkAcceptor: %d connections are open, as many as allowed; refusing new ones",
                     budget_->openConnections());
        refuse(connection, ZEPNetworkError::TooManyConnections);
        return true;
    }
    refusingOverLimit_ = false;
    return false;
}

void ZEPNetworkAcceptor::makeRoom(const QString &newcomerAddress)
{
    // Every slot taken: a new peer is served rather than the one that said
    // nothing for longest (it may be gone, or only waiting) of the address
    // that holds the most, as long as that address holds more than the
    // newcomer's would. A limit of none has no slot to free.
    const bool full = maximumConnections_ > 0 && budget_->openConnections() >= maximumConnections_;
    if (full && !makingRoom_)
        qWarning("ZEPNetworkAcceptor: all %d connections are taken; closing the one heard from longest ago, of the "
                 "address holding the most, for each new one from an address holding fewer",
                 budget_->openConnections());
    makingRoom_ = full;
    // Closes more than one after the limit was lowered: with 64 open and a new limit of 10, it
    // goes on until 9 are left, unless the budget names no further candidate. The loop ends
    // because each closing lowers the count.
    while (full && budget_->openConnections() >= maximumConnections_) {
        ZEPNetworkPipe *next = budget_->nextToCloseFor(newcomerAddress);
        if (!next)
            return;
        next->closeConnection(); // leaves the budget
    }
}

// Takes over the descriptor and closes it before the delegate is told. The flag is set after the
// caller's check, so the first refusal of an episode logs and later ones do not.
void ZEPNetworkAcceptor::refuse(int connection, qint64 code)
{
    ::close(connection);
    refusingOverLimit_ = true;
    if (delegate_)
        delegate_->networkAcceptorDidRefuseConnection(
            this, ZEPNetworkError::errorWithCode(
                      code, ZEPLocalizedString(QStringLiteral("ZEPNetworkAcceptor_action_accepting"))));
}
