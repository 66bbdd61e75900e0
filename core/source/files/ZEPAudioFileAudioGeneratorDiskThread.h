#pragma once

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <vector>

class ZEPPrefetchingAudioGenerator;

/*
    The one thread of the process that loads the prefetching generators'
    buffers, shared by every generator, made on first use and never ended.

    A generator joins while its buffers exist (`add` after initialising,
    `remove` before releasing them). Any thread, the render thread
    included, asks for a load by giving a buffer a ticket
    (`nextTicket`) and waking the thread (`wake`): neither allocates nor
    waits. The thread then loads the waiting buffers of all generators one
    after another in ticket order, so loads run in the order they were
    asked for.
*/
class ZEPAudioFileAudioGeneratorDiskThread
{
public:
    static ZEPAudioFileAudioGeneratorDiskThread &shared();

    // Controlling thread. `remove` waits for a load in progress.
    void add(ZEPPrefetchingAudioGenerator *generator);
    void remove(ZEPPrefetchingAudioGenerator *generator);

    // Any thread; lock-free.
    static quint64 nextTicket() noexcept;
    void wake() noexcept;

private:
    ZEPAudioFileAudioGeneratorDiskThread();
    void run();
    // Loads the buffer with the oldest ticket; false when none waits.
    bool loadOldest();

    std::mutex generatorsLock_;
    std::vector<ZEPPrefetchingAudioGenerator *> generators_;
    std::counting_semaphore<> wakeUps_{0};
};
