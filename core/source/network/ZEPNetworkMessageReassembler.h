#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>

class ZEPNetworkConnectionBudget;

/*
    Reassembles length-prefixed messages from the pieces a stream socket
    delivers. On the wire every message is a 4-byte big-endian payload
    length, then the payload; messages follow one another with nothing
    between them.

        ZEPNetworkMessageReassembler::Space space = reassembler.readSpace();
        const ssize_t count = ::recv(socket, space.bytes, space.length, 0);
        switch (reassembler.didRead(std::size_t(count))) {
        case ZEPNetworkMessageReassembler::Step::Message:
            deliver(reassembler.takeMessage());
            ...

    A read goes into `readSpace`, which never reaches from the length bytes
    into the payload, nor from one message into the next. The length comes
    from the peer, so it is checked against a maximum before anything is
    allocated: a longer one ends the reassembly for good (`TooLong`), and
    the connection should be closed. Below the maximum the payload's block
    grows as its bytes arrive (doubling from 64 KiB), so a peer that
    announces much and sends little makes us hold only what it sent.
    With a budget shared by several connections, each block is reserved
    from it before it is allocated: a block that does not fit ends the
    reassembly for good (`OverBudget`) and the connection should be closed.

    Not thread-safe: the thread that reads the socket uses it.
*/
class ZEPNetworkMessageReassembler
{
public:
    static constexpr std::size_t headerLength = 4;
    static constexpr quint32 defaultMaximumMessageLength = 16u * 1024u * 1024u;
    static constexpr std::size_t firstBlockLength = 64u * 1024u;

    // What one read made of the stream.
    enum class Step
    {
        Incomplete, // length bytes still missing
        Progress, // payload partly in: see `progress`
        Message, // a whole message is in: take it with `takeMessage`
        TooLong, // the announced length is above the maximum; nothing more is read
        OverBudget, // the message's next block does not fit the budget; nothing more is read
    };

    // Where the next read goes; `length` is 0 only after `TooLong` or `OverBudget`.
    struct Space
    {
        char *bytes = nullptr;
        std::size_t length = 0;
    };

    explicit ZEPNetworkMessageReassembler(quint32 maximumMessageLength = defaultMaximumMessageLength) noexcept
        : maximumMessageLength_(maximumMessageLength)
    {
    }
    ~ZEPNetworkMessageReassembler() { releaseHeld(); }
    ZEPNetworkMessageReassembler(const ZEPNetworkMessageReassembler &) = delete;
    ZEPNetworkMessageReassembler &operator=(const ZEPNetworkMessageReassembler &) = delete;

    // The budget the payload blocks are reserved from (not owned; null:
    // none); set before the first read.
    void setBudget(ZEPNetworkConnectionBudget *budget) noexcept { budget_ = budget; }
    // The bytes the unfinished message holds.
    qint64 heldBytes() const noexcept { return held_; }

    // The longest payload accepted; applies from the next length read.
    quint32 maximumMessageLength() const noexcept { return maximumMessageLength_; }
    void setMaximumMessageLength(quint32 length) noexcept { maximumMessageLength_ = length; }

    Space readSpace() noexcept;
    // Takes `count` bytes (1 up to the space's length) that a read put into
    // `readSpace`.
    Step didRead(std::size_t count);

    // The fraction of the payload received, from 0 up to but not including 1.
    float progress() const noexcept;
    // The payload length the peer announced (0 while the length bytes are
    // still arriving).
    quint32 announcedLength() const noexcept { return announcedLength_; }
    // The message completed by the last read; the next message starts.
    QByteArray takeMessage() noexcept;
    // Drops an unfinished message and gives its bytes back to the budget.
    void abandon() noexcept;

private:
    Step lengthRead();
    // Grows the payload's block to `length` bytes when the budget takes them.
    [[nodiscard]] bool holdPayload(std::size_t length);
    void releaseHeld() noexcept;

    quint32 maximumMessageLength_;
    unsigned char header_[headerLength] = {};
    std::size_t headerReceived_ = 0;
    quint32 announcedLength_ = 0;
    QByteArray payload_;
    std::size_t payloadReceived_ = 0;
    bool tooLong_ = false;
    bool overBudget_ = false;
    ZEPNetworkConnectionBudget *budget_ = nullptr;
    qint64 held_ = 0;
};
