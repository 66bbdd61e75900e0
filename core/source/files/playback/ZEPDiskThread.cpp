/*
 * Runs queued jobs on detached threads that sleep on the semaphore wakeUps_. A woken thread calls
 * runOldest until nothing can run, so one wake may serve many jobs and a spare wake finds none.
 * Each round picks a job under lock_, enters its lane and volume in running_, runs it unlocked,
 * then takes the entry out and looks again, which is how a job held back by its lane or volume
 * gets its turn.
 */
#include "files/playback/ZEPDiskThread.h"

#include "foundation/dispatch/ZEPThread.h"

#include <algorithm>
#include <thread>

namespace {

// Idle threads beyond this many leave.
constexpr int keptIdleThreads = 2;

} // namespace

ZEPDiskThread::ZEPDiskThread(const char *name) : name_(name)
{
    std::lock_guard guard(lock_);
    startThread();
}

void ZEPDiskThread::startThread()
{
    // Needs lock_ held. The thread counts as idle before it has run, so runOldest sees it at once
    // and starts no second one for the same need.
    ++threads_;
    ++idle_;
    std::thread([this] { work(); }).detach();
}

void ZEPDiskThread::add(ZEPDiskThreadClient *client)
{
    std::lock_guard guard(lock_);
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end())
        clients_.push_back(client);
}

void ZEPDiskThread::remove(ZEPDiskThreadClient *client)
{
    std::unique_lock guard(lock_);
    // Taken off the list first, so no thread picks another job of the client during the wait.
    // Called from the client's own in-place job this would wait forever, as the entry goes only
    // after the job returns.
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
    jobEnded_.wait(guard, [this, client] {
        return std::none_of(running_.begin(), running_.end(),
                            [client](const Running &running) { return running.inPlace == client; });
    });
}

quint64 ZEPDiskThread::nextTicket() noexcept
{
    static std::atomic<quint64> tickets{0};
    // The first ticket is 1, since 0 means that no job is queued.
    return tickets.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ZEPDiskThread::wake() noexcept
{
    wakeUps_.release();
}

int ZEPDiskThread::numberOfThreads()
{
    std::lock_guard guard(lock_);
    return threads_;
}

void ZEPDiskThread::work()
{
    ZEPThreadSetCurrentName(name_);
    for (;;) {
        wakeUps_.acquire();
        {
            std::lock_guard guard(lock_);
            --idle_;
        }
        while (runOldest()) {}
        std::lock_guard guard(lock_);
        // This thread is not counted in idle_ here: with two others idle it ends, otherwise it
        // goes back to waiting.
        if (idle_ >= keptIdleThreads) {
            --threads_;
            return;
        }
        ++idle_;
    }
}

ZEPDiskThread::Oldest ZEPDiskThread::oldestRunnable() const
{
    Oldest oldest;
    quint64 oldestTicket = 0;
    for (ZEPDiskThreadClient *client : clients_)
        for (quint64 slot = 0; slot < client->numberOfDiskJobSlots(); ++slot) {
            const quint64 ticket = client->queuedTicketOfDiskJobSlot(slot);
            if (ticket == 0 || (oldestTicket != 0 && ticket >= oldestTicket))
                continue;
            const void *lane = client->diskJobLane(slot);
            const quint64 volume = client->diskJobVolume(slot);
            // With ticket 5 on a running lane and 7 on a free one, 7 is picked and 5 stays queued.
            if (std::any_of(running_.begin(), running_.end(),
                            [lane](const Running &running) { return running.lane == lane; })
                || runningOnVolume(volume) >= maximumThreadsPerVolume)
                continue;
            oldest = {client, slot, lane, volume};
            oldestTicket = ticket;
        }
    return oldest;
}

int ZEPDiskThread::runningOnVolume(quint64 volume) const
{
    return int(std::count_if(running_.begin(), running_.end(),
                             [volume](const Running &running) { return running.volume == volume; }));
}

// Called with the new job already in running_: one volume allows up to 9 threads, two allow 17.
bool ZEPDiskThread::leavesRoomForAnotherThread() const
{
    std::vector<quint64> volumes;
    for (const Running &running : running_)
        if (std::find(volumes.begin(), volumes.end(), running.volume) == volumes.end())
            volumes.push_back(running.volume);
    // Every volume running may take its whole share, and one more volume
    // still finds a thread.
    return threads_ < int(volumes.size()) * maximumThreadsPerVolume + 1;
}

bool ZEPDiskThread::runOldest()
{
    std::unique_lock guard(lock_);
    const Oldest oldest = oldestRunnable();
    if (!oldest.client)
        return false;
    ZEPDiskJob job = oldest.client->takeQueuedDiskJob(oldest.slot);
    const bool inPlace = !job.run;
    // Must come before the second search below: an in-place job may still have its ticket set, and
    // only this entry keeps its lane from being picked again.
    running_.push_back({oldest.lane, oldest.volume, inPlace ? oldest.client : nullptr});
    // A job of another lane waiting finds a thread while this one runs.
    if (idle_ == 0 && leavesRoomForAnotherThread())
        startThread();
    if (oldestRunnable().client)
        wakeUps_.release();
    guard.unlock();

    if (inPlace)
        oldest.client->runQueuedDiskJobSlot(oldest.slot);
    else
        job.run();
    job = {}; // what the job held goes here, not under the lock

    guard.lock();
    running_.erase(std::find_if(running_.begin(), running_.end(),
                                [&oldest](const Running &running) { return running.lane == oldest.lane; }));
    guard.unlock();
    jobEnded_.notify_all();
    return true;
}
