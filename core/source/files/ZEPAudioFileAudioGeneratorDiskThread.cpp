/*
 * Runs one thread that sleeps on a semaphore and, once woken, loads waiting buffers until no
 * generator in its list has a ticket. Whoever wants a load sets the ticket first and wakes the
 * thread second. One lock guards the list and is held during a load as well, so a generator that
 * has been removed is no longer in use.
 */
#include "files/ZEPAudioFileAudioGeneratorDiskThread.h"

#include "files/ZEPPrefetchingAudioGenerator.h"
#include "foundation/ZEPThread.h"

#include <algorithm>
#include <thread>

ZEPAudioFileAudioGeneratorDiskThread &ZEPAudioFileAudioGeneratorDiskThread::shared()
{
    // Never destroyed: the thread runs until the process ends and must not
    // find its state gone while static objects are destroyed at exit.
    static auto *thread =
        new ZEPAudioFileAudioGeneratorDiskThread; // NOLINT(cppcoreguidelines-owning-memory): lives as long as the process
    return *thread;
}

ZEPAudioFileAudioGeneratorDiskThread::ZEPAudioFileAudioGeneratorDiskThread()
{
    std::thread([this] { run(); }).detach();
}

void ZEPAudioFileAudioGeneratorDiskThread::add(ZEPPrefetchingAudioGenerator *generator)
{
    std::lock_guard guard(generatorsLock_);
    // A generator added twice is listed once.
    if (std::find(generators_.begin(), generators_.end(), generator) == generators_.end())
        generators_.push_back(generator);
}

void ZEPAudioFileAudioGeneratorDiskThread::remove(ZEPPrefetchingAudioGenerator *generator)
{
    // Must not be called from within a load: that thread already holds this lock.
    std::lock_guard guard(generatorsLock_);
    generators_.erase(std::remove(generators_.begin(), generators_.end(), generator), generators_.end());
}

quint64 ZEPAudioFileAudioGeneratorDiskThread::nextTicket() noexcept
{
    static std::atomic<quint64> tickets{0};
    // Starts at 1, because 0 means that nothing waits.
    return tickets.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ZEPAudioFileAudioGeneratorDiskThread::wake() noexcept
{
    wakeUps_.release();
}

void ZEPAudioFileAudioGeneratorDiskThread::run()
{
    ZEPThreadSetCurrentName("zep.filedisk");
    for (;;) {
        wakeUps_.acquire();
        // One pass may serve several wake-ups; the surplus ones find nothing and go back to sleep.
        while (loadOldest()) {}
    }
}

bool ZEPAudioFileAudioGeneratorDiskThread::loadOldest()
{
    std::lock_guard guard(generatorsLock_);
    ZEPPrefetchingAudioGenerator *oldestGenerator = nullptr;
    quint64 oldestIndex = 0;
    quint64 oldestTicket = 0;
    for (ZEPPrefetchingAudioGenerator *generator : generators_)
        for (quint64 index = 0; index < ZEPPrefetchingAudioGenerator::numberOfPlaybackBuffers; ++index) {
            const quint64 ticket = generator->queuedTicketOfPlaybackBuffer(index);
            // Of tickets 7, 0 and 5, 5 is loaded first. The next call searches afresh, so newer
            // requests are seen.
            if (ticket != 0 && (oldestTicket == 0 || ticket < oldestTicket)) {
                oldestGenerator = generator;
                oldestIndex = index;
                oldestTicket = ticket;
            }
        }
    if (!oldestGenerator)
        return false;
    oldestGenerator->loadQueuedPlaybackBuffer(oldestIndex);
    return true;
}
