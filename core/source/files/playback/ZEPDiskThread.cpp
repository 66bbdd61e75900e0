#include "files/playback/ZEPDiskThread.h"

#include "foundation/dispatch/ZEPThread.h"

#include <algorithm>
#include <thread>

ZEPDiskThread::ZEPDiskThread(const char *name)
{
    std::thread([this, name] { run(name); }).detach();
}

void ZEPDiskThread::add(ZEPDiskThreadClient *client)
{
    std::lock_guard guard(clientsLock_);
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end())
        clients_.push_back(client);
}

void ZEPDiskThread::remove(ZEPDiskThreadClient *client)
{
    std::lock_guard guard(clientsLock_);
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

quint64 ZEPDiskThread::nextTicket() noexcept
{
    static std::atomic<quint64> tickets{0};
    return tickets.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ZEPDiskThread::wake() noexcept
{
    wakeUps_.release();
}

void ZEPDiskThread::run(const char *name)
{
    ZEPThreadSetCurrentName(name);
    for (;;) {
        wakeUps_.acquire();
        while (runOldest()) {}
    }
}

bool ZEPDiskThread::runOldest()
{
    std::lock_guard guard(clientsLock_);
    ZEPDiskThreadClient *oldestClient = nullptr;
    quint64 oldestSlot = 0;
    quint64 oldestTicket = 0;
    for (ZEPDiskThreadClient *client : clients_)
        for (quint64 slot = 0; slot < client->numberOfDiskJobSlots(); ++slot) {
            const quint64 ticket = client->queuedTicketOfDiskJobSlot(slot);
            if (ticket != 0 && (oldestTicket == 0 || ticket < oldestTicket)) {
                oldestClient = client;
                oldestSlot = slot;
                oldestTicket = ticket;
            }
        }
    if (!oldestClient)
        return false;
    oldestClient->runQueuedDiskJobSlot(oldestSlot);
    return true;
}
