#pragma once

#include <QtGlobal>

/*
    What the connections of one acceptor hold together: how many are open,
    and the bytes their unfinished incoming messages take. Peers decide how
    much they announce and how slowly they send, so many of them could
    otherwise hold any amount between them, each below the per-message
    maximum.

        budget->connectionOpened();          // a pipe counts itself while its connection is open
        if (!budget->reserve(block))         // before a block of a message is allocated
            ...close that connection...
        budget->release(block);              // when the message is delivered or dropped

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

    int openConnections() const noexcept { return openConnections_; }
    void connectionOpened() noexcept { ++openConnections_; }
    void connectionClosed() noexcept { --openConnections_; }

private:
    qint64 maximumHeldBytes_;
    qint64 heldBytes_ = 0;
    int openConnections_ = 0;
};
