// The disk threads with a job a volume holds: the job holds its own lane
// and thread only. Other lanes' jobs run meanwhile, removing its client
// returns at once (a job run in place on the client's own state is still
// waited for), the number of threads stays bounded, and a file playback
// generator's held load outlives the generator's buffers and file, its
// late result counting for nothing and its share let go when it ends.
#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "files/playback/ZEPDiskThread.h"

#include "support/EventLoopWait.h"
#include "support/HeldAudioFileReads.h"
#include "support/PlaybackFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace {

class HeldJobsDiskThread : public ZEPDiskThread
{
public:
    // Its threads run for the process: never destroyed.
    static HeldJobsDiskThread &make() { return *new HeldJobsDiskThread; } // lives as long as the process

private:
    HeldJobsDiskThread() : ZEPDiskThread("test.disk") {}
};

// A job held until released; a hold past the guard goes on and is noted,
// so a wait for it fails the test instead of hanging it.
struct HeldDiskJobGate
{
    void pass()
    {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        if (!changed.wait_for(lock, std::chrono::milliseconds(waitGuardMilliseconds), [this] { return !held; }))
            outlasted = true;
        ++finished;
        changed.notify_all();
    }
    void release()
    {
        std::lock_guard lock(mutex);
        held = false;
        changed.notify_all();
    }
    bool waitUntil(const std::function<bool()> &reached)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(waitGuardMilliseconds), reached);
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool held = true;
    int started = 0;
    int finished = 0;
    bool outlasted = false;
};

// One job slot, run in place or handed out holding the gate.
class HeldDiskJobClient : public ZEPDiskThreadClient
{
public:
    HeldDiskJobClient(ZEPDiskThread &thread, bool handsOut, quint64 volume = 0)
        : thread_(thread), handsOut_(handsOut), volume_(volume)
    {
        thread_.add(this);
    }
    ~HeldDiskJobClient() override { thread_.remove(this); }
    HeldDiskJobClient(const HeldDiskJobClient &) = delete;
    HeldDiskJobClient &operator=(const HeldDiskJobClient &) = delete;

    quint64 numberOfDiskJobSlots() const noexcept override { return 1; }
    quint64 queuedTicketOfDiskJobSlot(quint64) const noexcept override { return ticket_.load(); }
    void runQueuedDiskJobSlot(quint64) override
    {
        gate->pass();
        ticket_ = 0;
    }
    ZEPDiskJob takeQueuedDiskJob(quint64) override
    {
        if (!handsOut_)
            return {};
        ticket_ = 0;
        return {[held = gate] { held->pass(); }, gate};
    }
    const void *diskJobLane(quint64) const noexcept override
    {
        return handsOut_ ? static_cast<const void *>(gate.get()) : this;
    }
    quint64 diskJobVolume(quint64) const noexcept override { return volume_; }

    void queue()
    {
        ticket_ = ZEPDiskThread::nextTicket();
        thread_.wake();
    }
    bool waitUntilStarted(int count)
    {
        return gate->waitUntil([this, count] { return gate->started >= count; });
    }
    bool waitUntilFinished(int count)
    {
        return gate->waitUntil([this, count] { return gate->finished >= count; });
    }

    std::shared_ptr<HeldDiskJobGate> gate = std::make_shared<HeldDiskJobGate>();

private:
    ZEPDiskThread &thread_;
    const bool handsOut_;
    const quint64 volume_;
    std::atomic<quint64> ticket_{0};
};

// Runs `call` on another thread: true when it returned within `limit`.
bool diskCallReturnsWithin(const std::function<void()> &call, std::chrono::milliseconds limit)
{
    auto done = std::async(std::launch::async, call);
    return done.wait_for(limit) == std::future_status::ready;
}

constexpr std::chrono::milliseconds diskJobAtOnce{2000};

} // namespace

TEST(ZEPDiskThreadThreads, AHeldJobHoldsNeitherRemoveNorAnotherLanesJob)
{
    ZEPDiskThread &thread = HeldJobsDiskThread::make();
    auto held = std::make_unique<HeldDiskJobClient>(thread, true);
    held->queue();
    ASSERT_TRUE(held->waitUntilStarted(1));
    const std::shared_ptr<HeldDiskJobGate> heldGate = held->gate;

    // Queued after the held job, on another lane: it runs.
    HeldDiskJobClient other(thread, true);
    other.gate->release();
    other.queue();
    EXPECT_TRUE(other.waitUntilFinished(1)) << "another lane's job waited behind the held one";

    // The held client's next job waits for its lane; removing the client
    // returns with its job still held.
    held->queue();
    EXPECT_TRUE(diskCallReturnsWithin([&held] { held.reset(); }, diskJobAtOnce))
        << "remove waited for a job handed out";
    EXPECT_EQ(heldGate->started, 1) << "the lane ran one job at a time";

    // A client that runs in place is waited for: its job uses its state.
    auto inPlace = std::make_unique<HeldDiskJobClient>(thread, false);
    const std::shared_ptr<HeldDiskJobGate> inPlaceGate = inPlace->gate;
    inPlace->queue();
    ASSERT_TRUE(inPlace->waitUntilStarted(1));
    auto removal = std::async(std::launch::async, [&inPlace] { inPlace.reset(); });
    EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "remove did not wait for a job run in place";
    inPlaceGate->release();
    EXPECT_EQ(removal.wait_for(diskJobAtOnce), std::future_status::ready);

    heldGate->release();
    EXPECT_TRUE(heldGate->waitUntil([&heldGate] { return heldGate->finished == 1; }));
    EXPECT_FALSE(heldGate->outlasted || inPlaceGate->outlasted);
}

// Every thread a volume may take held: past the bound no job of that
// volume starts, a job of another volume still runs at once (and another
// after it), and the jobs waiting run once holds end.
TEST(ZEPDiskThreadThreads, HeldJobsKeepTheThreadsBoundedAndHoldNoOtherVolume)
{
    ZEPDiskThread &thread = HeldJobsDiskThread::make();
    constexpr quint64 heldVolume = 1;
    std::vector<std::unique_ptr<HeldDiskJobClient>> held;
    for (int i = 0; i < ZEPDiskThread::maximumThreadsPerVolume + 2; ++i) {
        held.push_back(std::make_unique<HeldDiskJobClient>(thread, true, heldVolume));
        held.back()->queue();
        if (i < ZEPDiskThread::maximumThreadsPerVolume) {
            ASSERT_TRUE(held.back()->waitUntilStarted(1)) << "held job " << i << " found no thread";
        }
    }
    EXPECT_EQ(thread.numberOfThreads(), ZEPDiskThread::maximumThreadsPerVolume + 1) << "one spare";
    EXPECT_EQ(held.back()->gate->started, 0) << "a job past the volume's bound started";
    for (const quint64 volume : {2, 3}) {
        HeldDiskJobClient other(thread, true, volume);
        other.gate->release();
        other.queue();
        EXPECT_TRUE(other.waitUntilFinished(1)) << "volume " << volume << " waited behind the held volume";
    }
    for (auto &client : held)
        client->gate->release();
    for (auto &client : held)
        EXPECT_TRUE(client->waitUntilFinished(1));
    for (auto &client : held)
        EXPECT_FALSE(client->gate->outlasted);
    EXPECT_TRUE(spinMainLoopUntil([&thread] { return thread.numberOfThreads() <= 3; }))
        << "idle threads beyond the spare ones leave";
}

namespace {

// Holds every read of one file until released.
class HeldDiskFileReads
{
public:
    explicit HeldDiskFileReads(const std::shared_ptr<ZEPAudioFileReader> &file)
        : hold_(file, [gate = gate_](qint64) { gate->pass(); })
    {
    }
    ~HeldDiskFileReads() { gate_->release(); }
    HeldDiskFileReads(const HeldDiskFileReads &) = delete;
    HeldDiskFileReads &operator=(const HeldDiskFileReads &) = delete;

    const std::shared_ptr<HeldDiskJobGate> &gate() const { return gate_; }

private:
    std::shared_ptr<HeldDiskJobGate> gate_ = std::make_shared<HeldDiskJobGate>();
    HeldAudioFileReads hold_;
};

} // namespace

// The song changes while a load of the last one is held: nothing on the
// controlling thread waits, the new file plays, and the held load's file
// and buffer go when it ends, its audio never played.
TEST(ZEPAudioFileAudioGeneratorThreads, AHeldLoadHoldsOnlyItselfAndIsReleasedByTheLastSide)
{
    PlaybackFixture fixture;
    const QUrl stalled = fixture.writeFile("stalled.wav", 300000);
    const QUrl local = fixture.writeFile("local.wav", 300000);
    fixture.play(stalled);
    fixture.generator->prepareForPlaybackFromFrame(0);
    ASSERT_TRUE(fixture.waitForLoads());
    std::weak_ptr<ZEPAudioFileReader> stalledFile = fixture.generator->audioFile();
    HeldDiskFileReads held(fixture.generator->audioFile());
    const std::shared_ptr<HeldDiskJobGate> &gate = held.gate();
    fixture.generator->prepareForPlaybackFromFrame(100000);
    ASSERT_TRUE(gate->waitUntil([&gate] { return gate->started == 1; }));

    EXPECT_TRUE(diskCallReturnsWithin(
        [&] {
            EXPECT_TRUE(fixture.generator->uninitialize());
            fixture.generator->setAudioFile(ZEPAudioFileReader::readerWithURL(local));
            EXPECT_TRUE(fixture.generator->initializeForRender());
            fixture.generator->prepareForPlaybackFromFrame(200000);
        },
        diskJobAtOnce))
        << "the song change waited for the held load";
    EXPECT_FALSE(stalledFile.expired()) << "the held load holds its file";
    EXPECT_TRUE(fixture.waitForLoads()) << "the new file loads beside the held one";
    const ZEPAudioBufferList &block = fixture.render(200000);
    for (quint64 f = 0; f < block.frames(); ++f)
        ASSERT_EQ(block.valueAtFrame(f), PlaybackFixture::expectedSample(200000 + f)) << f;

    gate->release();
    EXPECT_TRUE(spinMainLoopUntil([&stalledFile] { return stalledFile.expired(); })) << "the late load let its file go";
    const ZEPAudioBufferList &after = fixture.render(200512);
    for (quint64 f = 0; f < after.frames(); ++f)
        ASSERT_EQ(after.valueAtFrame(f), PlaybackFixture::expectedSample(200512 + f)) << "the late result played";
    EXPECT_FALSE(gate->outlasted);
}
