// The JACK device's process-callback cost per 512-frame block, with 2 and
// 64 ports, against an empty JACK client with as many ports on the same
// server.
//
// The bench starts its own jackd2 on the dummy driver (48 kHz, 512-frame
// periods, named for the bench's process, killed with it) and times each
// client's process callback inside JACK's cycle: the bench defines
// jack_set_process_callback, so every registration in the process, ours
// inside libZEPCore included, passes through it and gets a timing wrapper
// around the real callback. "Mirovan" runs one started, empty I/O
// procedure, so every port is read into and written out of its blocks;
// the empty client's callback returns at once, so its row is the cost of
// the timing alone. The difference between rows of equal port count is our
// callback's overhead per block.
//
// Run (Debian's jackd2 must be installed):
//   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIROVAN_BENCH=ON
//   cmake --build build --target JACKCallbackBench && build/bench/JACKCallbackBench
// One iteration is one JACK cycle (about 10.7 ms of wall time), timed by hand.

#include "support/PrivateJACKServer.h"

#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPJACKAudioBackend.h"
#include "devices/ZEPJACKClient.h"

#include <benchmark/benchmark.h>

#include <jack/jack.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rounds = 300;

jack_client_t *openClient(const char *name, const std::string &server)
{
    return jack_client_open(name, jack_options_t(JackNoStartServer | JackServerName), nullptr, server.c_str());
}

// A private jackd on the dummy driver for the bench's lifetime; null when
// it does not start.
PrivateJACKServer *sharedServer()
{
    static PrivateJACKServer server("mirovan-bench-" + QByteArray::number(::getpid()));
    static const bool started = server.start(48000);
    return started ? &server : nullptr;
}

// A client of `ports` inputs and outputs whose callback does nothing.
class EmptyClient
{
public:
    EmptyClient(const std::string &server, int ports) : client_(openClient("empty", server))
    {
        if (!client_)
            return;
        for (int port = 1; port <= ports; ++port) {
            jack_port_register(client_, ("in_" + std::to_string(port)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                               JackPortIsInput, 0);
            jack_port_register(client_, ("out_" + std::to_string(port)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                               JackPortIsOutput, 0);
        }
        jack_set_process_callback(
            client_, [](jack_nframes_t, void *) { return 0; }, nullptr);
        jack_activate(client_);
    }
    ~EmptyClient()
    {
        if (client_)
            jack_client_close(client_);
    }
    bool isOpen() const { return client_ != nullptr; }

private:
    jack_client_t *client_;
};

// Mirovan's JACK device with `ports` ports, running an empty procedure.
class MirovanClient
{
public:
    MirovanClient(const std::string &server, int ports)
    {
        ZEPJACKAudioBackend::Settings settings;
        settings.ports = quint32(ports);
        settings.connections = ZEPJACKAudioBackend::InputConnections::None;
        auto backend = std::make_unique<ZEPJACKAudioBackend>(QByteArray::fromStdString(server), settings,
                                                             std::chrono::milliseconds(1000));
        device_ = backend->deviceID();
        std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
        backends.push_back(std::move(backend));
        hardware_ = std::make_unique<ZEPAudioHardware>(std::move(backends));
        const auto idle = [](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *, AudioBufferList *) {
            return kZEPAudioHardwareNoError;
        };
        open_ = hardware_->addIOProc(device_, idle, &proc_) == kZEPAudioHardwareNoError
                && hardware_->startIOProc(device_, proc_) == kZEPAudioHardwareNoError;
    }
    ~MirovanClient()
    {
        // Best effort at the end of a benchmark: the hardware goes with it.
        if (open_)
            (void)hardware_->removeIOProc(device_, proc_);
    }
    bool isOpen() const { return open_; }

private:
    std::unique_ptr<ZEPAudioHardware> hardware_;
    ZEPAudioObjectID device_ = 0;
    ZEPAudioDeviceIOProcID proc_ = 0;
    bool open_ = false;
};

// Every process callback registered in this process, ours inside
// libZEPCore included, is registered through here (the executable's
// definition comes first in symbol lookup) and wrapped in a timer: the
// wrapper times the client's real callback inside JACK's cycle.
struct TimedCallback
{
    std::string client;
    JackProcessCallback callback = nullptr;
    void *argument = nullptr;
    std::atomic<double> lastSeconds{0.0};
    std::atomic<quint64> cycles{0};
};

constexpr int maximumTimedCallbacks = 8;
TimedCallback timedCallbacks[maximumTimedCallbacks];
std::atomic<int> timedCallbackCount{0};

int timedProcess(jack_nframes_t frames, void *argument)
{
    auto *timed = static_cast<TimedCallback *>(argument);
    const Clock::time_point start = Clock::now();
    const int result = timed->callback(frames, timed->argument);
    timed->lastSeconds.store(std::chrono::duration<double>(Clock::now() - start).count());
    timed->cycles.fetch_add(1);
    timed->cycles.notify_one();
    return result;
}

// The timer of the last callback registered by the client of that name.
TimedCallback *timedCallbackOf(const std::string &client)
{
    for (int index = timedCallbackCount.load() - 1; index >= 0; --index)
        if (timedCallbacks[index].client == client)
            return &timedCallbacks[index];
    return nullptr;
}

// Waits for the client's next cycle and gives its callback's duration.
double nextCallbackSeconds(TimedCallback &timed)
{
    const quint64 seen = timed.cycles.load();
    timed.cycles.wait(seen);
    return timed.lastSeconds.load();
}

} // namespace

extern "C" int jack_set_process_callback(jack_client_t *client, JackProcessCallback callback, void *argument)
{
    using Setter = int (*)(jack_client_t *, JackProcessCallback, void *);
    static const auto real = reinterpret_cast<Setter>(::dlsym(RTLD_NEXT, "jack_set_process_callback"));
    const int index = timedCallbackCount.load();
    if (!real || index >= maximumTimedCallbacks)
        return -1;
    TimedCallback &timed = timedCallbacks[index];
    timed.client = jack_get_client_name(client);
    timed.callback = callback;
    timed.argument = argument;
    timedCallbackCount.store(index + 1);
    return real(client, &timedProcess, &timed);
}

namespace {

template <class Measured>
void measureCallback(benchmark::State &state, const char *clientName)
{
    const PrivateJACKServer *server = sharedServer();
    if (!server) {
        state.SkipWithError("jackd (Debian's jackd2) did not start");
        return;
    }
    const Measured measured(server->name().toStdString(), int(state.range(0)));
    TimedCallback *timed = timedCallbackOf(clientName);
    if (!measured.isOpen() || !timed) {
        state.SkipWithError("the client could not be set up on the server");
        return;
    }
    // The first cycles after the client joined are left out.
    for (int cycle = 0; cycle < 8; ++cycle)
        nextCallbackSeconds(*timed);
    for (auto _ : state)
        state.SetIterationTime(nextCallbackSeconds(*timed));
}

void BM_JACKCallbackMirovan(benchmark::State &state)
{
    measureCallback<MirovanClient>(state, ZEPJACKClient::clientName);
}

void BM_JACKCallbackEmptyClient(benchmark::State &state)
{
    measureCallback<EmptyClient>(state, "empty");
}

} // namespace

BENCHMARK(BM_JACKCallbackEmptyClient)
    ->Arg(2)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(rounds)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JACKCallbackMirovan)->Arg(2)->Arg(64)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMicrosecond);
