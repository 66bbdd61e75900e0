#pragma once

#include "foundation/system/ZEPError.h"
#include "network/ZEPDeque.h"
#include "network/ZEPNetworkMessageReassembler.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QSocketNotifier;
class QTimer;
class ZEPNetworkConnectionBudget;
class ZEPNetworkPipeDelegate;
class ZEPNetworkResetLog;

/*
    Carries whole messages both ways over one connected TCP socket: each
    message goes out as its 4-byte big-endian length and its bytes, queued
    and written as the socket takes data; incoming ones are reassembled
    (`ZEPNetworkMessageReassembler`) and handed to the delegate with the
    progress of each partial read.

        ZEPErrorRef error;
        std::shared_ptr<ZEPNetworkPipe> pipe = ZEPNetworkPipe::pipeWithSocket(connected, &error);
        pipe->setDelegate(this);
        (void)pipe->sendMessage(bytes); // false only for a null or over-long message, or after a disconnect

    The pipe lives on the thread that made it: its socket is watched by
    that thread's event loop, and `sendMessage`, the delegate calls and the
    destruction happen there. Sending never blocks and never writes from
    inside `sendMessage`. The peer decides the lengths it announces, so a
    length above `maximumMessageLength` closes the connection instead of
    allocating it; a message that is not complete within `messageTimeout`
    of its first byte closes it too, so a peer cannot hold a connection by
    sending slowly, and with `firstByteTimeout` and `idleTimeout` set so
    does a peer that sends nothing at all, or nothing more. Pipes an
    acceptor makes share its budget of open connections and of bytes held
    for unfinished messages: a message whose next block does not fit
    closes its connection. A connection that ends closes its socket at
    once, whether or not the pipe is kept, so its descriptor is free again.
    Destruction drops the messages not yet written and closes the socket;
    the delegate is not told.
*/
class ZEPNetworkPipe : public std::enable_shared_from_this<ZEPNetworkPipe>
{
public:
    // Takes a connected stream socket: made non-blocking, Nagle's algorithm
    // off. On failure the socket stays open and the caller's.
    [[nodiscard]] static std::shared_ptr<ZEPNetworkPipe> pipeWithSocket(int socket, ZEPErrorRef *error = nullptr);
    ~ZEPNetworkPipe();

    ZEPNetworkPipe(const ZEPNetworkPipe &) = delete;
    ZEPNetworkPipe &operator=(const ZEPNetworkPipe &) = delete;

    // Queues one message; the bytes are shared, not copied, until written.
    // A null array (not an empty one: that is a message of length 0), one
    // longer than a length can say, or any after a disconnect is refused.
    [[nodiscard]] bool sendMessage(const QByteArray &message);

    // Not owned; null tells no one.
    ZEPNetworkPipeDelegate *delegate() const noexcept { return delegate_; }
    void setDelegate(ZEPNetworkPipeDelegate *delegate) noexcept { delegate_ = delegate; }

    // The longest message accepted from the peer (16 MiB unless set).
    quint32 maximumMessageLength() const noexcept { return reassembler_.maximumMessageLength(); }
    void setMaximumMessageLength(quint32 length) noexcept { reassembler_.setMaximumMessageLength(length); }

    // How long a message may take from its first byte to its last, in
    // milliseconds (two minutes unless set; 0: no limit); applies from the
    // next message.
    static constexpr int defaultMessageTimeout = 120 * 1000;
    int messageTimeout() const noexcept { return messageTimeout_; }
    void setMessageTimeout(int milliseconds) noexcept { messageTimeout_ = milliseconds; }
    // How long the peer may stay silent before its first byte, in
    // milliseconds, counted from this call (0, unless set: no limit); a
    // pipe that has read a byte already is not limited.
    int firstByteTimeout() const noexcept { return firstByteTimeout_; }
    void setFirstByteTimeout(int milliseconds);
    // How long the peer may stay silent between the end of one message and
    // the first byte of the next, in milliseconds (0, unless set: no
    // limit); set while the peer is silent so, counted from this call.
    int idleTimeout() const noexcept { return idleTimeout_; }
    void setIdleTimeout(int milliseconds);

    // Ends the connection from this side: the peer sees the end at once,
    // and the delegate hears `pipeDidDisconnect` as when the peer ends it.
    void closeConnection() { disconnect(); }

    // The budget this pipe counts itself in while its connection is open,
    // and reserves its incoming blocks from; set once, before the pipe
    // reads.
    void setConnectionBudget(std::shared_ptr<ZEPNetworkConnectionBudget> budget);
    // Where a connection reset by the peer is counted instead of logged on
    // its own (an acceptor's pipes share one); null logs each.
    void setResetLog(std::shared_ptr<ZEPNetworkResetLog> resetLog) { resetLog_ = std::move(resetLog); }

    // The connected socket; -1 once the connection has ended.
    int socket() const noexcept { return socket_; }
    bool isConnected() const noexcept { return connected_; }

    // The peer's numeric address without the port, or a sentence saying
    // why it is unknown (as after the connection has ended).
    QString peerAddressString() const { return peerAddressString(socket_); }
    static QString peerAddressString(int socket);

private:
    explicit ZEPNetworkPipe(int socket);

    void readFromSocket();
    void writeToSocket();
    void updateOutbound();
    void deliver(ZEPNetworkMessageReassembler::Step step);
    void timeMessage(ZEPNetworkMessageReassembler::Step step);
    void startWaiting(int milliseconds);
    void messageTimedOut();
    void socketFailed(const char *direction, int errnoValue);
    void disconnect();

    ZEPNetworkPipeDelegate *delegate_ = nullptr;
    int socket_;
    bool connected_ = true;
    // Deleted later: the pipe may end inside one of their signals.
    QSocketNotifier *reader_ = nullptr;
    QSocketNotifier *writer_ = nullptr;
    // What the peer is waited for: times the first byte, then each message
    // and each silence between two.
    enum class Awaiting
    {
        FirstByte,
        RestOfMessage,
        NextMessage
    };
    Awaiting awaiting_ = Awaiting::FirstByte;
    QTimer *messageTimer_ = nullptr;
    int messageTimeout_ = defaultMessageTimeout;
    int firstByteTimeout_ = 0;
    int idleTimeout_ = 0;
    std::shared_ptr<ZEPNetworkResetLog> resetLog_;

    ZEPDeque<QByteArray> outputQueue_;
    QByteArray outputMessage_;
    bool writing_ = false;
    unsigned char outputHeader_[ZEPNetworkMessageReassembler::headerLength] = {};
    std::size_t outputCursor_ = 0;

    // Outlives the reassembler, which gives its bytes back when it goes.
    std::shared_ptr<ZEPNetworkConnectionBudget> budget_;
    ZEPNetworkMessageReassembler reassembler_;
};
