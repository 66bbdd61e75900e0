#include "network/ZEPNetworkConnectionBudget.h"

#include <algorithm>

void ZEPNetworkConnectionBudget::connectionOpened(ZEPNetworkPipe *pipe, const QString &peerAddress)
{
    open_.push_back({pipe, peerAddress});
}

void ZEPNetworkConnectionBudget::connectionClosed(ZEPNetworkPipe *pipe)
{
    std::erase_if(open_, [pipe](const OpenConnection &open) { return open.pipe == pipe; });
}

void ZEPNetworkConnectionBudget::heardFrom(ZEPNetworkPipe *pipe)
{
    const auto found =
        std::find_if(open_.begin(), open_.end(), [pipe](const OpenConnection &open) { return open.pipe == pipe; });
    if (found != open_.end())
        std::rotate(found, found + 1, open_.end());
}

int ZEPNetworkConnectionBudget::connectionsFrom(const QString &peerAddress) const
{
    return int(std::count_if(open_.begin(), open_.end(),
                             [&peerAddress](const OpenConnection &open) { return open.peerAddress == peerAddress; }));
}
