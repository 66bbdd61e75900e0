#pragma once

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <vector>

/*
    A thread that does the disk work of real-time processors (loading what
    a player plays next, writing what a recorder took), made on first use
    and never ended. Each kind of processor has its one shared thread (a
    subclass with a `shared()` instance), so a slow write never holds up a
    load.

    A client joins while its job slots exist (`add` after making them,
    `remove` before releasing them). Any thread, the render thread
    included, queues a job by giving a slot a ticket (`nextTicket`) and
    waking the thread (`wake`): neither allocates nor waits. The thread
    then runs the queued slots of all its clients one after another in
    ticket order, so jobs run in the order they were queued.
*/
class ZEPDiskThreadClient
{
public:
    virtual ~ZEPDiskThreadClient() = default;
    virtual quint64 numberOfDiskJobSlots() const noexcept = 0;
    // The ticket of the slot's queued job; 0 when none is queued.
    virtual quint64 queuedTicketOfDiskJobSlot(quint64 slot) const noexcept = 0;
    // Runs the slot's job on the disk thread and clears its ticket.
    virtual void runQueuedDiskJobSlot(quint64 slot) = 0;
};

class ZEPDiskThread
{
public:
    ZEPDiskThread(const ZEPDiskThread &) = delete;
    ZEPDiskThread &operator=(const ZEPDiskThread &) = delete;

    // Controlling thread. `remove` waits for a job in progress.
    void add(ZEPDiskThreadClient *client);
    void remove(ZEPDiskThreadClient *client);

    // Any thread; lock-free.
    static quint64 nextTicket() noexcept;
    void wake() noexcept;

protected:
    // Starts the thread, named `name` for debuggers and profilers.
    explicit ZEPDiskThread(const char *name);
    ~ZEPDiskThread() = default;

private:
    void run(const char *name);
    // Runs the job with the oldest ticket; false when none is queued.
    bool runOldest();

    std::mutex clientsLock_;
    std::vector<ZEPDiskThreadClient *> clients_;
    std::counting_semaphore<> wakeUps_{0};
};
