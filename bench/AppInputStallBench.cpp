// Input lost when the device threads stall, and how long the meters take to
// read right again once they run. The application's stream runs on a
// virtual input (its 1 kHz sine at -20 dBFS) and a virtual output, each on
// its own clock thread as a sound card's threads would run, with a level
// meter whose trace keeps, for every block it analyses, when it came and
// how many frames of the sine it lacks (from the block's energy). A block
// reads right when its RMS is within 0.2 dB of the sine's.
//
// The stalls: one device thread held for a while (the input's, the
// output's, both by different lengths, as a loaded machine descheduled
// them), the whole program stopped and continued (SIGSTOP and SIGCONT sent
// by a child shell), and starvation (two busy threads for every core in
// this process for three seconds), with the device threads on real-time
// scheduling as the framework asks for them, and without it, as they run
// for a user who may not have it. Each case reports:
//   framesLost          frames of the sine the meters did not get from the
//                       stall's start to the end of the watch (the stall's
//                       own included): blocks wrong or never rendered;
//   framesLostAfter     of those, the frames missing after the threads
//                       ran again;
//   secondsToReadRight  from the stall's end to the first block from which
//                       every block read right to the end of the watch
//                       (the watch's length when they never did).
// A loaded machine adds stalls of its own: each case runs five times, read
// the median.
//
// Run: build/bench/AppInputStallBench --benchmark_filter=InputStall

#include "meters/level/bars/LevelMeter.h"
#include "stream/Stream.h"

#include "audio/ZEPAudioBufferList.h"
#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPAudioThread.h"
#include "support/AppStreamOnVirtualDevices.h"
#include "support/CoreApplication.h"
#include "support/VirtualDevices.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr double stallBenchRate = 48000;
constexpr quint32 stallBenchBlock = 512;
// The sine's mean square: -20 dBFS peak is an amplitude of 0.1.
constexpr double sineMeanSquare = 0.1 * 0.1 / 2;
// A block reads right within 0.2 dB of the sine's RMS.
const double rightLow = sineMeanSquare * std::pow(10.0, -0.4 / 20.0);
const double rightHigh = sineMeanSquare * std::pow(10.0, 0.4 / 20.0);
constexpr auto stallBenchWatch = std::chrono::milliseconds(3000);

// Every analysed block: when it came, its mean square per channel 0.
class BlockRecordTrace : public MeterTrace
{
public:
    struct Record
    {
        quint64 hostTime;
        double meanSquare;
        quint32 frames;
    };
    static constexpr std::size_t capacity = 1 << 18;

    BlockRecordTrace() : records_(capacity) {}

    void analyze(const ZEPAudioBufferList &block) noexcept override
    {
        const std::size_t index = count_.load(std::memory_order_relaxed);
        if (index >= capacity || block.numberOfChannels() == 0 || block.frames() == 0)
            return;
        const float *samples = block.channel(0);
        double sum = 0;
        for (quint64 frame = 0; frame < block.frames(); ++frame)
            sum += double(samples[frame]) * double(samples[frame]);
        records_[index] = {ZEPAudioHostTimeNow(), sum / double(block.frames()), quint32(block.frames())};
        count_.store(index + 1, std::memory_order_release);
    }

    std::size_t count() const noexcept { return count_.load(std::memory_order_acquire); }
    const Record &record(std::size_t index) const noexcept { return records_[index]; }

private:
    std::vector<Record> records_;
    std::atomic<std::size_t> count_{0};
};

// Holds a device's thread once for the time asked, from one of its own
// I/O procedures, and tells when it let go.
class DeviceThreadStall
{
public:
    explicit DeviceThreadStall(ZEPAudioObjectID device) : device_(device)
    {
        ZEPAudioHardware &hardware = ZEPAudioHardware::shared();
        ok_ = hardware.addIOProc(
                  device_,
                  [this](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *, AudioBufferList *) {
                      const qint64 nanos = stallNanos_.exchange(0);
                      if (nanos > 0) {
                          std::this_thread::sleep_for(std::chrono::nanoseconds(nanos));
                          released_.store(ZEPAudioHostTimeNow());
                      }
                      return kZEPAudioHardwareNoError;
                  },
                  &proc_)
                  == kZEPAudioHardwareNoError
              && hardware.startIOProc(device_, proc_) == kZEPAudioHardwareNoError;
    }
    ~DeviceThreadStall() { (void)ZEPAudioHardware::shared().removeIOProc(device_, proc_); } // clean-up

    bool ok() const noexcept { return ok_; }
    void ask(std::chrono::milliseconds stall)
    {
        released_.store(0);
        stallNanos_.store(std::chrono::nanoseconds(stall).count());
    }
    // The host time the thread ran again, 0 while it has not.
    quint64 released() const noexcept { return released_.load(); }

private:
    ZEPAudioObjectID device_;
    ZEPAudioDeviceIOProcID proc_ = 0;
    bool ok_ = false;
    std::atomic<qint64> stallNanos_{0};
    std::atomic<quint64> released_{0};
};

// Stops this process for `stall` and continues it, from a child shell.
bool stopAndContinueThisProcess(std::chrono::milliseconds stall)
{
    const std::string script = "kill -STOP " + std::to_string(getpid()) + "; sleep "
                               + std::to_string(double(stall.count()) / 1000.0) + "; kill -CONT "
                               + std::to_string(getpid());
    char shell[] = "/bin/sh", dashC[] = "-c";
    std::vector<char> text(script.begin(), script.end());
    text.push_back('\0');
    char *argv[] = {shell, dashC, text.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, shell, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Two busy threads for every core, for `load`.
void starveEveryCore(std::chrono::milliseconds load)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    const unsigned threads = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned n = 0; n < threads; ++n)
        busy.emplace_back([&stop] {
            volatile quint64 spin = 0;
            while (!stop.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    std::this_thread::sleep_for(load);
    stop.store(true);
    for (std::thread &thread : busy)
        thread.join();
}

enum class StallKind
{
    InputThread,
    OutputThread,
    BothThreadsUnequally,
    WholeProcess,
    Starvation,
    StarvationWithoutRealtime
};

// The application's stream on a 48 kHz virtual input and output with the
// default devices' 512-frame blocks.
struct StallBench : appstream::BenchStream
{
    explicit StallBench(benchmark::State &state) : BenchStream(state, configuration(2, 0), configuration(0, 2)) {}

    static ZEPVirtualAudioBackend::Configuration configuration(quint32 inputs, quint32 outputs)
    {
        auto configuration = virtualDeviceConfiguration(inputs ? "bench:stallInput" : "bench:stallOutput", inputs,
                                                        outputs, stallBenchBlock);
        configuration.sampleRate = stallBenchRate;
        return configuration;
    }
};

struct StallFigures
{
    double framesLost = 0;
    double framesLostAfter = 0;
    double secondsToReadRight = 0;
};

// The figures of the blocks from `first` on, for a stall from `stallStart`
// to `stallEnd` and a watch to `watchEnd` (host times). A block gives the
// frames of the sine it carries (all of a right block, the share of its
// energy otherwise); what the time from the stall's start (or end) to the
// watch's end should have brought and did not is lost, blocks that never
// came (a render side that skipped them) included.
StallFigures figuresOf(const BlockRecordTrace &trace, std::size_t first, quint64 stallStart, quint64 stallEnd,
                       quint64 watchEnd)
{
    StallFigures figures;
    const std::size_t count = trace.count();
    double delivered = 0, deliveredAfter = 0;
    quint64 lastWrongTime = stallEnd;
    for (std::size_t index = first; index < count; ++index) {
        const BlockRecordTrace::Record &record = trace.record(index);
        if (record.hostTime < stallStart || record.hostTime > watchEnd)
            continue;
        const bool right = record.meanSquare >= rightLow && record.meanSquare <= rightHigh;
        const double carried =
            right ? double(record.frames) : double(record.frames) * std::min(1.0, record.meanSquare / sineMeanSquare);
        delivered += carried;
        if (record.hostTime > stallEnd) {
            deliveredAfter += carried;
            if (!right)
                lastWrongTime = record.hostTime;
        }
    }
    const auto framesBetween = [](quint64 from, quint64 to) { return double(to - from) * stallBenchRate / 1e9; };
    // A block's worth either way where the watch cuts blocks.
    figures.framesLost = std::max(0.0, framesBetween(stallStart, watchEnd) - delivered - stallBenchBlock);
    figures.framesLostAfter = std::max(0.0, framesBetween(stallEnd, watchEnd) - deliveredAfter - stallBenchBlock);
    figures.secondsToReadRight = double(lastWrongTime - stallEnd) / 1e9;
    return figures;
}

// Takes the virtual clocks' threads off real-time scheduling, as they run
// for a user who may not ask for it: then the busy threads compete with
// them on equal terms.
bool clockThreadsWithoutRealtime()
{
    bool any = false;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("virtual-clock"))
            continue;
        sched_param parameter{};
        any = sched_setscheduler(pid_t(task.toInt()), SCHED_OTHER, &parameter) == 0 || any;
    }
    return any;
}

void InputStall(benchmark::State &state, StallKind kind)
{
    coreapplication::application("AppInputStallBench");
    StallBench bench(state);
    if (!bench.stream)
        return;
    auto meter = Meter::make<LevelMeter>();
    const auto trace = MeterTrace::trace<BlockRecordTrace>();
    meter->insertObject(trace, 0);
    bench.delegate.insertObject(meter, 0);
    DeviceThreadStall inputStall(bench.input.id());
    DeviceThreadStall outputStall(bench.output.id());
    if (!inputStall.ok() || !outputStall.ok()) {
        state.SkipWithError("the stall procedures could not be added");
        return;
    }
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
    settle();
    if (kind == StallKind::StarvationWithoutRealtime && !clockThreadsWithoutRealtime()) {
        state.SkipWithError("the clock threads could not be found");
        return;
    }
    StallFigures sum;
    int runs = 0;
    for (auto _ : state) {
        const std::size_t first = trace->count();
        const quint64 stallStart = ZEPAudioHostTimeNow();
        quint64 stallEnd = stallStart;
        const auto waitFor = [](const DeviceThreadStall &stall) {
            while (stall.released() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return stall.released();
        };
        switch (kind) {
        case StallKind::InputThread:
            inputStall.ask(std::chrono::milliseconds(150));
            stallEnd = waitFor(inputStall);
            break;
        case StallKind::OutputThread:
            outputStall.ask(std::chrono::milliseconds(150));
            stallEnd = waitFor(outputStall);
            break;
        case StallKind::BothThreadsUnequally:
            // The input held 50 ms longer than the output: the two clocks
            // come back having counted different numbers of frames.
            inputStall.ask(std::chrono::milliseconds(180));
            outputStall.ask(std::chrono::milliseconds(130));
            stallEnd = std::max(waitFor(inputStall), waitFor(outputStall));
            break;
        case StallKind::WholeProcess:
            if (!stopAndContinueThisProcess(std::chrono::milliseconds(300))) {
                state.SkipWithError("the process could not be stopped and continued");
                return;
            }
            stallEnd = ZEPAudioHostTimeNow();
            break;
        case StallKind::Starvation:
        case StallKind::StarvationWithoutRealtime:
            starveEveryCore(std::chrono::milliseconds(3000));
            stallEnd = ZEPAudioHostTimeNow();
            break;
        }
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + stallBenchWatch);
        const StallFigures figures = figuresOf(*trace, first, stallStart, stallEnd, ZEPAudioHostTimeNow());
        sum.framesLost += figures.framesLost;
        sum.framesLostAfter += figures.framesLostAfter;
        sum.secondsToReadRight += figures.secondsToReadRight;
        ++runs;
    }
    if (trace->count() >= BlockRecordTrace::capacity)
        state.SkipWithError("more blocks than the record holds");
    state.counters["framesLost"] = runs ? sum.framesLost / runs : 0.0;
    state.counters["framesLostAfter"] = runs ? sum.framesLostAfter / runs : 0.0;
    state.counters["secondsToReadRight"] = runs ? sum.secondsToReadRight / runs : 0.0;
    bench.delegate.removeObjectFromMetersAtIndex(0);
}

void fiveRunsOfOneStall(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(InputStall, inputThread, StallKind::InputThread)->Apply(fiveRunsOfOneStall);
BENCHMARK_CAPTURE(InputStall, outputThread, StallKind::OutputThread)->Apply(fiveRunsOfOneStall);
BENCHMARK_CAPTURE(InputStall, bothThreadsUnequally, StallKind::BothThreadsUnequally)->Apply(fiveRunsOfOneStall);
BENCHMARK_CAPTURE(InputStall, wholeProcess, StallKind::WholeProcess)->Apply(fiveRunsOfOneStall);
BENCHMARK_CAPTURE(InputStall, starvation, StallKind::Starvation)->Apply(fiveRunsOfOneStall);
BENCHMARK_CAPTURE(InputStall, starvationWithoutRealtime, StallKind::StarvationWithoutRealtime)
    ->Apply(fiveRunsOfOneStall);
