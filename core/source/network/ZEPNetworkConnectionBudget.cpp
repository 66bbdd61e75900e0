/*
 * Keeps the open connections in one vector whose order is the closing order: a new one goes in
 * behind the others not yet heard from, and a read moves its connection to the back. Both choosers
 * share one walk that counts connections per address and then takes the first entry of a fullest
 * address.
 */
#include "network/ZEPNetworkConnectionBudget.h"

#include <QHash>

#include <algorithm>

void ZEPNetworkConnectionBudget::connectionOpened(ZEPNetworkPipe *pipe, const QString &peerAddress)
{
    const auto firstHeard =
        std::find_if(open_.begin(), open_.end(), [](const OpenConnection &open) { return open.heard; });
    open_.insert(firstHeard, {pipe, peerAddress});
}

void ZEPNetworkConnectionBudget::connectionClosed(ZEPNetworkPipe *pipe)
{
    std::erase_if(open_, [pipe](const OpenConnection &open) { return open.pipe == pipe; });
}

void ZEPNetworkConnectionBudget::heardFrom(ZEPNetworkPipe *pipe)
{
    const auto found =
        std::find_if(open_.begin(), open_.end(), [pipe](const OpenConnection &open) { return open.pipe == pipe; });
    if (found == open_.end())
        return;
    found->heard = true;
    std::rotate(found, found + 1, open_.end());
}

int ZEPNetworkConnectionBudget::connectionsFrom(const QString &peerAddress) const
{
    return int(std::count_if(open_.begin(), open_.end(),
                             [&peerAddress](const OpenConnection &open) { return open.peerAddress == peerAddress; }));
}

ZEPNetworkPipe *ZEPNetworkConnectionBudget::nextToClose() const
{
    return fullestAddressOldest().first;
}

ZEPNetworkPipe *ZEPNetworkConnectionBudget::nextToCloseFor(const QString &newcomerAddress) const
{
    // With 3 held by the fullest address, a newcomer whose address has 1 gives 2 < 3 and gets the
    // pipe; one whose address has 2 gives 3 < 3 and gets null.
    const auto [pipe, held] = fullestAddressOldest();
    return connectionsFrom(newcomerAddress) + 1 < held ? pipe : nullptr;
}

std::pair<ZEPNetworkPipe *, int> ZEPNetworkConnectionBudget::fullestAddressOldest() const
{
    QHash<QString, int> held;
    int most = 0;
    for (const OpenConnection &open : open_)
        most = std::max(most, ++held[open.peerAddress]);
    // When addresses tie, the one whose connection stands earliest is chosen.
    const auto found = std::find_if(open_.begin(), open_.end(),
                                    [&](const OpenConnection &open) { return held.value(open.peerAddress) == most; });
    return {found == open_.end() ? nullptr : found->pipe, most};
}
