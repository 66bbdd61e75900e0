#pragma once

#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

class ZEPNetworkPipe;

/*
    What the connections of one acceptor hold together: which are open,
    from which peer addresses and in which order they were last heard from
    (a connection counts as heard from at its first read, not when it is
    made: those not yet heard from come first), and the bytes their
    unfinished incoming messages take. Peers decide how
    much they announce, how slowly they send and how many connections they
    open, so many of them could otherwise hold any amount between them,
    each below the per-message maximum.

        budget->connectionOpened(pipe, address); // a pipe counts itself while its connection is open
        budget->heardFrom(pipe);                 // after each read from its peer
        if (!budget->reserve(block))             // before a block of a message is allocated
            ...close that connection...
        budget->release(block);                  // when the message is delivered or dropped

    Not thread-safe: an acceptor's pipes live on its thread.
*/
class ZEPNetworkConnectionBudget
{
public:
    explicit ZEPNetworkConnectionBudget(qint64 maximumHeldBytes) noexcept : maximumHeldBytes_(maximumHeldBytes) {}

    // The most bytes all unfinished messages may hold; applies to the next
    // reservation.
    qint64 maximumHeldBytes() const noexcept { return maximumHeldBytes_; }
    void setMaximumHeldBytes(qint64 bytes) noexcept { maximumHeldBytes_ = bytes; }
    qint64 heldBytes() const noexcept { return heldBytes_; }

    // Takes `bytes` from what is left; false, taking nothing, when they do
    // not fit.
    [[nodiscard]] bool reserve(qint64 bytes) noexcept
    {
        if (bytes > maximumHeldBytes_ - heldBytes_)
            return false;
        heldBytes_ += bytes;
        return true;
    }
    void release(qint64 bytes) noexcept { heldBytes_ -= bytes; }

    int openConnections() const noexcept { return int(open_.size()); }
    // The pipe's connection from `peerAddress` is open, not yet heard from;
    // closed, it counts no more.
    void connectionOpened(ZEPNetworkPipe *pipe, const QString &peerAddress);
    void connectionClosed(ZEPNetworkPipe *pipe);
    void heardFrom(ZEPNetworkPipe *pipe);
    int connectionsFrom(const QString &peerAddress) const;
    // The connection to close to make room, or null when none is open: of
    // the address holding the most, the one heard from longest ago. Peers
    // that reconnect over and over then close their own connections, not
    // the one of a peer at an address of its own that speaks now and then.
    ZEPNetworkPipe *nextToClose() const;
    // The connection to close so that a new one from `newcomerAddress` takes
    // its slot: nextToClose(), but only while its address holds more than
    // the newcomer's would with the new one; else null, and the newcomer
    // is refused. Each such closing evens the addresses out, so peers that
    // reconnect whenever closed cannot close one another's connections in
    // turn without end.
    ZEPNetworkPipe *nextToCloseFor(const QString &newcomerAddress) const;

private:
    // The connection nextToClose() names and how many its address holds.
    std::pair<ZEPNetworkPipe *, int> fullestAddressOldest() const;

    struct OpenConnection
    {
        ZEPNetworkPipe *pipe;
        QString peerAddress;
        bool heard = false;
    };

    qint64 maximumHeldBytes_;
    qint64 heldBytes_ = 0;
    // Those never heard from first, in the order they came, then the one
    // heard from longest ago. A slot's worth each: a linear walk is cheaper
    // than keeping an index up to date.
    std::vector<OpenConnection> open_;
};
