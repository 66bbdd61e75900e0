#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

/*
    The threads that do the disk work of real-time processors (loading
    what a player plays next, writing what a recorder took), made on first
    use and never ended. Each kind of processor has its one shared set (a
    subclass with a `shared()` instance), so a slow write never holds up a
    load.

    A client joins while its job slots exist (`add` after making them,
    `remove` before releasing them). Any thread, the render thread
    included, queues a job by giving a slot a ticket (`nextTicket`) and
    waking the threads (`wake`): neither allocates nor waits. The jobs of
    one lane (the slot's `diskJobLane`: the client unless it names
    another) run one after another in ticket order; jobs of other lanes
    run meanwhile on other threads, so a read that a volume holds holds
    only its own lane and thread. The jobs of one volume (the slot's
    `diskJobVolume`) run on at most `maximumThreadsPerVolume` threads at
    once, so reads one volume holds never take the threads another
    volume's jobs need. Up to two threads wait for work; a job that takes
    the last of them starts another while the volumes running leave room
    for it, and a thread leaves once two others wait.

    A job runs in place (`runQueuedDiskJobSlot`, on the client's own
    state): `remove` waits for it. Or the client hands it out
    (`takeQueuedDiskJob`) holding its own share of all it uses: it then
    runs without the client, and `remove` never waits for it. No lock of
    the threads is held while a job runs.
*/
struct ZEPDiskJob
{
    // Runs on a disk thread; empty: nothing to run.
    std::function<void()> run;
    // What the job's lane names, kept alive while the job runs.
    std::shared_ptr<const void> lane;
};

class ZEPDiskThreadClient
{
public:
    virtual ~ZEPDiskThreadClient() = default;
    virtual quint64 numberOfDiskJobSlots() const noexcept = 0;
    // The ticket of the slot's queued job; 0 when none is queued.
    virtual quint64 queuedTicketOfDiskJobSlot(quint64 slot) const noexcept = 0;
    // The lane of the slot's job: jobs of one lane run one at a time.
    virtual const void *diskJobLane(quint64) const noexcept { return this; }
    // The volume the slot's job reads or writes (a device number; 0 when
    // not known: such jobs count as one volume).
    virtual quint64 diskJobVolume(quint64) const noexcept { return 0; }
    // Runs the slot's job in place and clears its ticket.
    virtual void runQueuedDiskJobSlot(quint64 slot) = 0;
    // Takes the slot's job, clearing its ticket, as a job that holds its
    // own share of all it uses (its lane that of `diskJobLane`); empty
    // (here) runs it in place. Called under the threads' lock: waits for
    // nothing.
    virtual ZEPDiskJob takeQueuedDiskJob(quint64) { return {}; }
};

class ZEPDiskThread
{
public:
    static constexpr int maximumThreadsPerVolume = 8;

    ZEPDiskThread(const ZEPDiskThread &) = delete;
    ZEPDiskThread &operator=(const ZEPDiskThread &) = delete;

    // Controlling thread. `remove` waits for the client's job running in
    // place, never for one it handed out.
    void add(ZEPDiskThreadClient *client);
    void remove(ZEPDiskThreadClient *client);

    // Any thread; lock-free.
    static quint64 nextTicket() noexcept;
    void wake() noexcept;

    // How many threads there are now; for tests.
    int numberOfThreads();

protected:
    // Starts the first thread; each is named `name` for debuggers and
    // profilers.
    explicit ZEPDiskThread(const char *name);
    ~ZEPDiskThread() = default;

private:
    struct Running
    {
        const void *lane;
        quint64 volume;
        // The client whose job runs in place; null for one handed out.
        const ZEPDiskThreadClient *inPlace;
    };
    struct Oldest
    {
        ZEPDiskThreadClient *client = nullptr;
        quint64 slot = 0;
        const void *lane = nullptr;
        quint64 volume = 0;
    };

    void startThread();
    void work();
    // Runs the job with the oldest ticket among the lanes not running;
    // false when there is none.
    bool runOldest();
    Oldest oldestRunnable() const;
    int runningOnVolume(quint64 volume) const;
    // A spare thread for a job of a volume none runs yet.
    bool leavesRoomForAnotherThread() const;

    const char *name_;
    std::mutex lock_;
    std::condition_variable jobEnded_;
    std::vector<ZEPDiskThreadClient *> clients_;
    std::vector<Running> running_;
    int threads_ = 0;
    int idle_ = 0;
    std::counting_semaphore<> wakeUps_{0};
};
