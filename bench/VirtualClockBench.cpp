// Wake-up jitter of the virtual devices' software clock: how late after
// its deadline each block starts. One iteration is one block of 64 frames
// at 48 kHz (1.33 ms). The default run is short; for a long run pass
// --benchmark_min_time=60 (seconds).

#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPAudioThread.h"
#include "devices/ZEPVirtualAudioBackend.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr quint32 blockFrames = 64;
// At 1.33 ms a block this is room for about 23 minutes; blocks past it are still counted, but
// their lateness is not kept.
constexpr std::size_t maximumBlocks = 1 << 20;

void VirtualClockWakeUpLateness(benchmark::State &state)
{
    std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
    backends.push_back(std::make_unique<ZEPVirtualAudioBackend>());
    ZEPAudioHardware hardware(std::move(backends));
    ZEPAudioObjectID output = 0;
    if (hardware.defaultOutputDevice(output) != kZEPAudioHardwareNoError
        || hardware.setBufferFrameSize(output, kZEPAudioObjectPropertyScopeOutput, blockFrames)
               != kZEPAudioHardwareNoError) {
        state.SkipWithError("no virtual output");
        return;
    }

    // Allocated in full before the start, so the callback only writes into place and never grows
    // the vector.
    std::vector<quint64> lateness(maximumBlocks);
    std::atomic<std::size_t> blocks{0};
    ZEPAudioDeviceIOProcID proc = 0;
    const ZEPAudioStatus added = hardware.addIOProc(
        output,
        [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &now, const AudioBufferList *, AudioBufferList *) {
            const quint64 woke = ZEPAudioHostTimeNow();
            // Relaxed is enough here because this callback is the counter's only writer; the
            // release store below publishes the sample just written to a thread that acquires the
            // new count.
            const std::size_t block = blocks.load(std::memory_order_relaxed);
            if (block < maximumBlocks)
                lateness[block] = woke - now.mHostTime;
            blocks.store(block + 1, std::memory_order_release);
            return kZEPAudioHardwareNoError;
        },
        &proc);
    if (added != kZEPAudioHardwareNoError || hardware.startIOProc(output, proc) != kZEPAudioHardwareNoError) {
        state.SkipWithError("the virtual output did not start");
        return;
    }
    std::size_t seen = blocks.load();
    for (auto _ : state) {
        // Spins until the count moves. If two blocks arrived since the last look, one iteration
        // covers both, so the figures below rest on the block count and not on the iterations.
        while (blocks.load(std::memory_order_acquire) == seen)
            std::this_thread::yield();
        seen = blocks.load(std::memory_order_acquire);
    }
    (void)hardware.removeIOProc(output, proc); // clean-up after the measurement

    // The counter may have run past the room in the vector, so it is clamped before it serves as a
    // length.
    const std::size_t count = std::min(blocks.load(), maximumBlocks);
    if (count == 0)
        return;
    std::vector<quint64> sorted(lateness.begin(), lateness.begin() + std::ptrdiff_t(count));
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (const quint64 value : sorted)
        sum += double(value);
    state.counters["late_mean_us"] = sum / double(count) / 1000.0;
    // With 1000 blocks this takes index 990 of the sorted values, with a single block index 0, so
    // it stays inside the vector.
    state.counters["late_p99_us"] = double(sorted[count * 99 / 100]) / 1000.0;
    state.counters["late_max_us"] = double(sorted.back()) / 1000.0;
    state.counters["blocks"] = double(count);
}

// Real time makes the minimum run time count elapsed seconds, not the waiting thread's CPU time.
BENCHMARK(VirtualClockWakeUpLateness)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
