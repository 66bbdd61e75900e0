/*
 * Carries length-prefixed messages both ways over one non-blocking socket, driven by two notifiers
 * and a timer. Incoming bytes go from readFromSocket through the reassembler to timeMessage, which
 * sets the clock, and then to deliver, which calls the delegate. Outgoing messages wait in a
 * queue; updateOutbound loads one at a time and writeToSocket sends it in as many pieces as the
 * socket takes. Peer closure, socket errors, timeouts and refused messages end in disconnect,
 * where the connected_ flag lets the teardown run once. The pipe must be owned by a shared_ptr,
 * since deliver and disconnect call shared_from_this.
 */
#include "network/ZEPNetworkPipe.h"

#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "network/ZEPNetworkConnectionBudget.h"
#include "network/ZEPNetworkError.h"
#include "network/ZEPNetworkPipeDelegate.h"
#include "network/ZEPNetworkResetLog.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>
#include <QtGlobal>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char *networkPipeUnknownPeerReasonKey(int errnoValue)
{
    switch (errnoValue) {
    case EBADF:
        return "ZEPNetworkPipe_unknownPeerName_EBADF";
    case EFAULT:
        return "ZEPNetworkPipe_unknownPeerName_EFAULT";
    case ENOTSOCK:
        return "ZEPNetworkPipe_unknownPeerName_ENOTSOCK";
    case ENOBUFS:
        return "ZEPNetworkPipe_unknownPeerName_ENOBUFS";
    case ENOTCONN:
        return "ZEPNetworkPipe_unknownPeerName_ENOTCONN";
    default:
        return "ZEPNetworkPipe_unknownPeerName_unknownError";
    }
}

bool networkPipeWouldBlock(int errnoValue)
{
    return errnoValue == EAGAIN || errnoValue == EWOULDBLOCK;
}

} // namespace

// On failure the descriptor stays open and remains the caller's; on success the pipe owns it and
// closes it. The comma expressions store the error and then yield a null pointer.
std::shared_ptr<ZEPNetworkPipe> ZEPNetworkPipe::pipeWithSocket(int socket, ZEPErrorRef *error)
{
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0)
        return ZEPNetworkSocketFailure::report(error, errno, "ZEPNetworkPipe_action_getInfo"), nullptr;
    // F_SETFL replaces the status flags as a set, so the present ones are read first and kept.
    if (::fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
        return ZEPNetworkSocketFailure::report(error, errno, "ZEPNetworkPipe_action_setInfo"), nullptr;
    const int on = 1;
    if (::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) < 0)
        return ZEPNetworkSocketFailure::report(error, errno, "ZEPNetworkPipe_action_settingOptions"), nullptr;
    return std::shared_ptr<ZEPNetworkPipe>(new ZEPNetworkPipe(socket));
}

ZEPNetworkPipe::ZEPNetworkPipe(int socket)
    : socket_(socket),
      reader_(new QSocketNotifier(socket, QSocketNotifier::Read)),
      writer_(new QSocketNotifier(socket, QSocketNotifier::Write)),
      messageTimer_(new QTimer)
{
    // A socket with room counts as writable, so a notifier left on with nothing to send would fire
    // again and again.
    writer_->setEnabled(false);
    messageTimer_->setSingleShot(true);
    QObject::connect(reader_, &QSocketNotifier::activated, reader_, [this] { readFromSocket(); });
    QObject::connect(writer_, &QSocketNotifier::activated, writer_, [this] { writeToSocket(); });
    QObject::connect(messageTimer_, &QTimer::timeout, messageTimer_, [this] { messageTimedOut(); });
}

ZEPNetworkPipe::~ZEPNetworkPipe()
{
    for (QSocketNotifier *notifier : {reader_, writer_}) {
        notifier->setEnabled(false);
        QObject::disconnect(notifier, nullptr, nullptr, nullptr);
        // The pipe may be let go inside a signal of one of these objects, so their deletion waits
        // for the event loop.
        notifier->deleteLater();
    }
    messageTimer_->stop();
    QObject::disconnect(messageTimer_, nullptr, nullptr, nullptr);
    messageTimer_->deleteLater();
    // disconnect leaves socket_ at -1 and connected_ false, so a pipe that has already ended does
    // not close a descriptor or leave the budget a second time.
    if (socket_ >= 0)
        ::close(socket_);
    if (budget_ && connected_)
        budget_->connectionClosed(this);
}

void ZEPNetworkPipe::setFirstByteTimeout(int milliseconds)
{
    firstByteTimeout_ = milliseconds;
    // While the first byte is awaited, the new limit counts from now, not from the time of
    // connecting; 0 or less stops the clock.
    if (awaiting_ == Awaiting::FirstByte)
        startWaiting(milliseconds);
}

void ZEPNetworkPipe::setIdleTimeout(int milliseconds)
{
    idleTimeout_ = milliseconds;
    if (awaiting_ == Awaiting::NextMessage)
        startWaiting(milliseconds);
}

void ZEPNetworkPipe::startWaiting(int milliseconds)
{
    if (milliseconds > 0 && connected_)
        messageTimer_->start(milliseconds);
    else
        messageTimer_->stop();
}

void ZEPNetworkPipe::setConnectionBudget(std::shared_ptr<ZEPNetworkConnectionBudget> budget)
{
    // The first budget stays for good: another one would know nothing of the connection and bytes
    // already counted in the first.
    if (budget_ || !budget)
        return;
    budget_ = std::move(budget);
    budget_->connectionOpened(this, peerAddressString());
    reassembler_.setBudget(budget_.get());
}

bool ZEPNetworkPipe::sendMessage(const QByteArray &message)
{
    // A null array is refused, while an empty one goes out as a bare length of 0. The length field
    // has 32 bits, so a longer message could not be announced. True says that the message was
    // queued, not that it has been sent.
    if (message.isNull() || !connected_ || quint64(message.size()) > std::numeric_limits<quint32>::max())
        return false;
    outputQueue_.pushBack(message);
    updateOutbound();
    return true;
}

void ZEPNetworkPipe::updateOutbound()
{
    // The cursor counts header and payload as one run: with 4 header bytes, a 10-byte message is
    // finished at 14. Until then it keeps its place and the queue is left alone.
    if (writing_ && outputCursor_ != std::size_t(outputMessage_.size()) + sizeof outputHeader_) {
        writer_->setEnabled(connected_);
        return;
    }
    std::optional<QByteArray> next = outputQueue_.popFront();
    writing_ = next.has_value();
    outputMessage_ = writing_ ? std::move(*next) : QByteArray();
    qToBigEndian(quint32(outputMessage_.size()), outputHeader_);
    outputCursor_ = 0;
    writer_->setEnabled(writing_ && connected_);
}

void ZEPNetworkPipe::writeToSocket()
{
    if (!writing_) {
        writer_->setEnabled(false);
        return;
    }
    // The first write of a message sends its length and its bytes together.
    iovec parts[2];
    std::size_t partCount = 0;
    // A write may stop anywhere. With 4 header bytes, cursor 2 sends the last 2 of them and the
    // whole payload; cursor 7 sends the payload from offset 3 on.
    if (outputCursor_ < sizeof outputHeader_) {
        parts[partCount++] = {outputHeader_ + outputCursor_, sizeof outputHeader_ - outputCursor_};
        parts[partCount++] = {outputMessage_.data(), std::size_t(outputMessage_.size())};
    } else {
        const std::size_t sent = outputCursor_ - sizeof outputHeader_;
        parts[partCount++] = {outputMessage_.data() + sent, std::size_t(outputMessage_.size()) - sent};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = partCount;
    ssize_t written;
    do {
        // A peer that has gone must not raise SIGPIPE: that would end the process.
        written = ::sendmsg(socket_, &message, MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        if (networkPipeWouldBlock(errno))
            return; // the notifier stays on and fires when the socket takes data again
        socketFailed("writing to", errno);
        return;
    }
    outputCursor_ += std::size_t(written);
    updateOutbound();
}

void ZEPNetworkPipe::readFromSocket()
{
    const ZEPNetworkMessageReassembler::Space space = reassembler_.readSpace();
    ssize_t count;
    do {
        count = ::recv(socket_, space.bytes, space.length, 0);
    } while (count < 0 && errno == EINTR);
    if (count < 0 && networkPipeWouldBlock(errno))
        return;
    if (count < 0) {
        socketFailed("reading from", errno);
        return;
    }
    // On a stream socket 0 means that the peer has ended its side. That reading holds only because
    // readSpace offers at least one byte until a message is refused.
    if (count == 0) {
        disconnect();
        return;
    }
    if (budget_)
        budget_->heardFrom(this);
    const ZEPNetworkMessageReassembler::Step step = reassembler_.didRead(std::size_t(count));
    timeMessage(step);
    // Comes last, because the delegate may let the pipe go and no member may be touched after
    // that.
    deliver(step);
}

void ZEPNetworkPipe::timeMessage(ZEPNetworkMessageReassembler::Step step)
{
    // Every read stays within one message: the one that completes a
    // message starts the clock of the silence after it, the first of the
    // next starts the message's own.
    if (step == ZEPNetworkMessageReassembler::Step::Message) {
        awaiting_ = Awaiting::NextMessage;
        startWaiting(idleTimeout_);
    } else if (awaiting_ != Awaiting::RestOfMessage) {
        // Later reads of the same message do not restart the clock, so the limit covers the whole
        // message however slowly its bytes trickle in.
        awaiting_ = Awaiting::RestOfMessage;
        startWaiting(messageTimeout_);
    }
}

void ZEPNetworkPipe::messageTimedOut()
{
    switch (awaiting_) {
    case Awaiting::FirstByte:
        qWarning("ZEPNetworkPipe: the peer sent nothing within %d ms of connecting; closing", firstByteTimeout_);
        break;
    case Awaiting::RestOfMessage:
        qWarning("ZEPNetworkPipe: a message from the peer was not complete within %d ms; closing", messageTimeout_);
        break;
    case Awaiting::NextMessage:
        qWarning("ZEPNetworkPipe: the peer sent nothing within %d ms of its last message; closing", idleTimeout_);
        break;
    }
    disconnect();
}

void ZEPNetworkPipe::socketFailed(const char *direction, int errnoValue)
{
    // Any peer can reset its connections as fast as it makes them: those
    // are counted where the pipe's owner gathers them.
    if (errnoValue == ECONNRESET && resetLog_)
        resetLog_->connectionReset();
    else
        qWarning("ZEPNetworkPipe: Error %s socket (%ld)", direction, long(errnoValue));
    disconnect();
}

void ZEPNetworkPipe::deliver(ZEPNetworkMessageReassembler::Step step)
{
    // The delegate may let the pipe go; it ends when this call has returned.
    const std::shared_ptr<ZEPNetworkPipe> keep = shared_from_this();
    switch (step) {
    case ZEPNetworkMessageReassembler::Step::Incomplete:
        break;
    case ZEPNetworkMessageReassembler::Step::Progress:
        // The first report for a message is 0, made as soon as its length is complete and before
        // payload bytes are in.
        if (delegate_)
            delegate_->pipeReceiveProgress(this, reassembler_.progress());
        break;
    case ZEPNetworkMessageReassembler::Step::Message: {
        // Taken even without a delegate, so that the reserved bytes return to the budget and the
        // reassembler is ready for the next header.
        const QByteArray message = reassembler_.takeMessage();
        if (delegate_)
            delegate_->pipeDidReceiveMessage(this, message);
        break;
    }
    case ZEPNetworkMessageReassembler::Step::TooLong:
        qWarning("ZEPNetworkPipe: the peer announced a message of %lu bytes, more than the %lu accepted; closing",
                 ulong(reassembler_.announcedLength()), ulong(reassembler_.maximumMessageLength()));
        disconnect();
        break;
    case ZEPNetworkMessageReassembler::Step::OverBudget:
        qWarning("ZEPNetworkPipe: the unfinished messages of all connections would hold more than the %lld bytes "
                 "allowed; closing",
                 budget_ ? static_cast<long long>(budget_->maximumHeldBytes()) : 0LL);
        disconnect();
        break;
    }
}

void ZEPNetworkPipe::disconnect()
{
    if (!connected_)
        return;
    // Cleared before the rest, so that a nested call, for instance from the delegate, returns at
    // once and sendMessage refuses new messages.
    connected_ = false;
    reader_->setEnabled(false);
    writer_->setEnabled(false);
    messageTimer_->stop();
    reassembler_.abandon(); // what it held goes back to the budget
    // The connection's slot is free again, whether or not the delegate
    // lets the pipe go.
    if (budget_)
        budget_->connectionClosed(this);
    // The peer sees the end at once, not when the pipe is let go, and the
    // descriptor is free for another connection (the notifiers are off).
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    socket_ = -1;
    // The delegate is told last, when the socket, the timer and the budget are already settled.
    const std::shared_ptr<ZEPNetworkPipe> keep = shared_from_this();
    if (delegate_)
        delegate_->pipeDidDisconnect(this);
}

// The port is left out, so two connections from one host address give the same text. A failure
// yields a descriptive text instead of an empty string.
QString ZEPNetworkPipe::peerAddressString(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        const QString reason = ZEPLocalizedString(QString::fromLatin1(networkPipeUnknownPeerReasonKey(errno)));
        return ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPNetworkPipe_unknownPeerName")), reason);
    }
    char text[100] = {};
    const void *host = nullptr;
    if (address.ss_family == AF_INET)
        host = &reinterpret_cast<const sockaddr_in *>(&address)->sin_addr;
    else if (address.ss_family == AF_INET6)
        host = &reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_addr;
    // host stays null for a family other than the two above, and inet_ntop is then not called.
    if (!host || !::inet_ntop(address.ss_family, host, text, sizeof text))
        return ZEPStringWithFormat("<unknown peer; unexpected address family %d>", int(address.ss_family));
    return QString::fromLatin1(text);
}
