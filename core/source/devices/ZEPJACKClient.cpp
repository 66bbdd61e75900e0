#include "devices/ZEPJACKClient.h"

#include "devices/ZEPAudioIOProcList.h"
#include "devices/ZEPAudioThread.h"

#include <jack/jack.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Ports named by libjack, freed with jack_free.
QStringList takeNames(const char **names)
{
    QStringList list;
    for (const char **name = names; name && *name; ++name)
        list.append(QString::fromUtf8(*name));
    if (names)
        jack_free(names);
    return list;
}

// libjack runs its callbacks with asynchronous cancellation and ends its
// threads with pthread_cancel as a client closes (after a server went away,
// while it may still be in a callback). A cancellation landing in a noexcept
// frame terminates the process; one inside a lock leaves the lock held. So
// every callback runs with cancellation held off, and one that came
// meanwhile is acted on as it is allowed again here, in a frame that may
// unwind. Setting the state is a flag of the thread: real-time safe.
template <typename Callback>
void withCancellationHeldOff(Callback &&callback)
{
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    callback();
    pthread_setcancelstate(previous, nullptr);
}

// libjack reports every failed look for a server on stderr; a look that
// finds none is the normal case here, so only other errors are shown.
std::atomic<int> looking{0};

void reportError(const char *message)
{
    if (looking.load() == 0)
        withCancellationHeldOff([message] { std::fprintf(stderr, "JACK: %s\n", message); });
}

} // namespace

std::unique_ptr<ZEPJACKClient> ZEPJACKClient::open(const QByteArray &serverName, quint32 ports, ZEPAudioObjectID device,
                                                   std::function<void()> wake)
{
    // Mirovan never starts a server: it meters the one the user runs.
    int options = JackNoStartServer;
    if (!serverName.isEmpty())
        options |= JackServerName;
    static const bool quiet = (jack_set_error_function(reportError), true);
    Q_UNUSED(quiet);
    jack_status_t status{};
    looking.fetch_add(1);
    jack_client_t *client =
        serverName.isEmpty() ? jack_client_open(clientName, jack_options_t(options), &status)
                             : jack_client_open(clientName, jack_options_t(options), &status, serverName.constData());
    looking.fetch_sub(1);
    if (!client)
        return nullptr;
    std::unique_ptr<ZEPJACKClient> result(new ZEPJACKClient(client, device, std::move(wake)));
    if (!result->makePorts(ports) || !result->prepareBlocks())
        return nullptr;
    result->setCallbacks();
    if (jack_activate(client) != 0)
        return nullptr;
    return result;
}

ZEPJACKClient::ZEPJACKClient(_jack_client *client, ZEPAudioObjectID device, std::function<void()> wake)
    : client_(client), device_(device), wake_(std::move(wake)), procs_(std::make_shared<ZEPAudioIOProcList>())
{
    rate_.store(double(jack_get_sample_rate(client_)));
    frames_.store(jack_get_buffer_size(client_));
}

ZEPJACKClient::~ZEPJACKClient()
{
    // Closing ends every callback.
    jack_client_close(client_);
}

void ZEPJACKClient::release(std::shared_ptr<ZEPJACKClient> client)
{
    if (client && client->isShutDown())
        abandon(std::move(client));
}

void ZEPJACKClient::abandon(std::shared_ptr<ZEPJACKClient> client)
{
    if (!client)
        return;
    client->stopIO();
    client->abandoned_.store(true, std::memory_order_release);
    // Kept, never freed: one per server that went away while Mirovan ran.
    static std::mutex keptLock;
    static auto *kept = new std::vector<std::shared_ptr<ZEPJACKClient>>;
    std::lock_guard lock(keptLock);
    kept->push_back(std::move(client));
}

bool ZEPJACKClient::makePorts(quint32 ports)
{
    for (quint32 index = 1; index <= ports; ++index) {
        const QByteArray number = QByteArray::number(index);
        jack_port_t *input = jack_port_register(client_, QByteArray("in_" + number).constData(),
                                                JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_port_t *output = jack_port_register(client_, QByteArray("out_" + number).constData(),
                                                 JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!input || !output)
            return false;
        inputs_.push_back(input);
        outputs_.push_back(output);
    }
    inputBuffers_.assign(ports, nullptr);
    outputBuffers_.assign(ports, nullptr);
    return true;
}

bool ZEPJACKClient::prepareBlocks()
{
    const quint32 frames = std::max<quint32>(frames_.load(), 1);
    return inputBlock_.prepare(ports(), frames) && outputBlock_.prepare(ports(), frames);
}

void ZEPJACKClient::setCallbacks()
{
    jack_set_process_callback(
        client_,
        [](jack_nframes_t frames, void *self) {
            withCancellationHeldOff([&] { static_cast<ZEPJACKClient *>(self)->process(frames); });
            return 0;
        },
        this);
    jack_on_shutdown(
        client_,
        [](void *self) {
            auto *client = static_cast<ZEPJACKClient *>(self);
            withCancellationHeldOff([client] { client->changed(client->shutDown_); });
        },
        this);
    jack_set_sample_rate_callback(
        client_,
        [](jack_nframes_t rate, void *self) {
            auto *client = static_cast<ZEPJACKClient *>(self);
            withCancellationHeldOff([client, rate] {
                client->rate_.store(double(rate));
                client->changed(client->formatChanged_);
            });
            return 0;
        },
        this);
    jack_set_buffer_size_callback(
        client_,
        [](jack_nframes_t frames, void *self) {
            auto *client = static_cast<ZEPJACKClient *>(self);
            withCancellationHeldOff([client, frames] {
                client->frames_.store(frames);
                client->changed(client->formatChanged_);
            });
            return 0;
        },
        this);
    jack_set_port_connect_callback(
        client_,
        [](jack_port_id_t, jack_port_id_t, int, void *self) {
            auto *client = static_cast<ZEPJACKClient *>(self);
            withCancellationHeldOff([client] { client->changed(client->connectionsChanged_); });
        },
        this);
    jack_set_xrun_callback(
        client_,
        [](void *self) {
            static_cast<ZEPJACKClient *>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
            return 0;
        },
        this);
}

void ZEPJACKClient::changed(std::atomic<bool> &flag) noexcept
{
    flag.store(true, std::memory_order_release);
    if (wake_ && !abandoned_.load(std::memory_order_acquire))
        wake_();
}

QStringList ZEPJACKClient::portNames(bool input) const
{
    QStringList names;
    for (jack_port_t *port : input ? inputs_ : outputs_)
        names.append(QString::fromUtf8(jack_port_short_name(port)));
    return names;
}

void ZEPJACKClient::startIO() noexcept
{
    chunkFrames_.store(std::clamp<quint32>(frames_.load(), 1, inputBlock_.maxFrames()), std::memory_order_relaxed);
    running_.store(true, std::memory_order_release);
}

void ZEPJACKClient::stopIO() noexcept
{
    running_.store(false, std::memory_order_release);
}

void ZEPJACKClient::forgetProcedures()
{
    procs_->removeAll();
}

void ZEPJACKClient::process(quint32 frames) noexcept
{
    cycles_.fetch_add(1, std::memory_order_relaxed);
    followServerTime(frames);
    const bool running = running_.load(std::memory_order_acquire) && !takeMissedCycle();
    for (std::size_t port = 0; port < outputs_.size(); ++port) {
        inputBuffers_[port] = static_cast<float *>(jack_port_get_buffer(inputs_[port], frames));
        outputBuffers_[port] = static_cast<float *>(jack_port_get_buffer(outputs_[port], frames));
        if (!running)
            std::memset(outputBuffers_[port], 0, frames * sizeof(float));
    }
    if (!running)
        return;
    // A server block larger than the one the procedures were told of is
    // handed on in pieces they can take.
    const quint32 chunk = chunkFrames_.load(std::memory_order_relaxed);
    for (quint32 offset = 0; offset < frames; offset += chunk)
        runChunk(offset, std::min(chunk, frames - offset));
}

void ZEPJACKClient::followServerTime(quint32 frames) noexcept
{
    // The server's frame count, not the cycles this client ran: a cycle
    // that passed without it is a gap in time, as on the server, and does
    // not put the input behind for good.
    const jack_nframes_t frameTime = jack_last_frame_time(client_);
    if (timed_) {
        const auto step = quint32(frameTime - lastFrameTime_); // through the count's wrap
        // A count that went back (never on a running server) does not take
        // the time back: the time goes on by the block.
        sampleTime_ += double(step < 0x80000000u ? step : frames);
    }
    timed_ = true;
    lastFrameTime_ = frameTime;
}

bool ZEPJACKClient::takeMissedCycle() noexcept
{
    quint32 missing = missing_.load(std::memory_order_relaxed);
    while (missing > 0 && !missing_.compare_exchange_weak(missing, missing - 1, std::memory_order_relaxed)) {}
    return missing > 0;
}

void ZEPJACKClient::runChunk(quint32 offset, quint32 frames) noexcept
{
    const ZEPAudioTimeStamp now = ZEPAudioTimeStampAt(sampleTime_ + double(offset), ZEPAudioHostTimeNow());
    inputBlock_.setFrames(frames);
    outputBlock_.setFrames(frames);
    for (quint32 port = 0; port < ports(); ++port) {
        std::memcpy(inputBlock_.channel(port), inputBuffers_[port] + offset, frames * sizeof(float));
        std::memset(outputBlock_.channel(port), 0, frames * sizeof(float));
    }
    procs_->run(ZEPAudioIOProcList::Input, device_, now, inputBlock_.list(), nullptr);
    procs_->run(ZEPAudioIOProcList::Output, device_, now, nullptr, outputBlock_.list());
    for (quint32 port = 0; port < ports(); ++port)
        std::memcpy(outputBuffers_[port] + offset, outputBlock_.channel(port), frames * sizeof(float));
}

void ZEPJACKClient::connectPorts(bool input, const QList<QStringList> &peers)
{
    const std::vector<jack_port_t *> &ours = input ? inputs_ : outputs_;
    for (quint32 port = 0; port < ports() && port < quint32(peers.size()); ++port) {
        const QByteArray own = jack_port_name(ours[port]);
        for (const QString &peer : peers.at(port)) {
            const QByteArray name = peer.toUtf8();
            if (!jack_port_by_name(client_, name.constData()))
                continue;
            // A connection runs from an output to an input.
            if (input)
                jack_connect(client_, name.constData(), own.constData());
            else
                jack_connect(client_, own.constData(), name.constData());
        }
    }
}

QList<QStringList> ZEPJACKClient::systemCapture() const
{
    const QStringList capture =
        takeNames(jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput));
    QList<QStringList> peers;
    for (const QString &port : capture)
        peers.append(QStringList{port});
    return peers;
}

QList<QStringList> ZEPJACKClient::connections(bool input) const
{
    QList<QStringList> connections;
    for (jack_port_t *port : input ? inputs_ : outputs_)
        connections.append(takeNames(jack_port_get_connections(port)));
    return connections;
}
