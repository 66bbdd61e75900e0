#include "devices/ZEPJACKAudioBackend.h"

#include "devices/ZEPJACKClient.h"
#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "foundation/observation/ZEPUserDefaults.h"

#include <QVariantList>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QString portsKey = QStringLiteral("JACK Ports");
const QString connectionsKey = QStringLiteral("JACK Input Connections");
const QString restoredKey = QStringLiteral("JACK Connections");

QString uidFor(const QByteArray &serverName)
{
    return QStringLiteral("jack:") + (serverName.isEmpty() ? QStringLiteral("default") : QString::fromUtf8(serverName));
}

QString nameFor(const QByteArray &serverName)
{
    return serverName.isEmpty() ? QStringLiteral("JACK")
                                : QStringLiteral("JACK (%1)").arg(QString::fromUtf8(serverName));
}

ZEPJACKAudioBackend::InputConnections connectionsFrom(const QString &text)
{
    if (text == QLatin1String("None"))
        return ZEPJACKAudioBackend::InputConnections::None;
    if (text == QLatin1String("Restore"))
        return ZEPJACKAudioBackend::InputConnections::Restore;
    return ZEPJACKAudioBackend::InputConnections::SystemCapture;
}

// Per port, the peers of `wanted` that `have` lacks.
QList<QStringList> missingFrom(const QList<QStringList> &wanted, const QList<QStringList> &have)
{
    QList<QStringList> missing;
    for (qsizetype port = 0; port < wanted.size(); ++port) {
        QStringList peers;
        for (const QString &peer : wanted.at(port))
            if (!have.value(port).contains(peer))
                peers.append(peer);
        missing.append(peers);
    }
    return missing;
}

// Per port, the peers of `have` and then those of `more` it lacks.
QList<QStringList> joined(QList<QStringList> have, const QList<QStringList> &more)
{
    const QList<QStringList> lacking = missingFrom(more, have);
    while (have.size() < lacking.size())
        have.append(QStringList());
    for (qsizetype port = 0; port < lacking.size(); ++port)
        have[port] += lacking.at(port);
    return have;
}

bool isEmpty(const QList<QStringList> &connections)
{
    return std::all_of(connections.begin(), connections.end(),
                       [](const QStringList &peers) { return peers.isEmpty(); });
}

} // namespace

ZEPJACKAudioBackend::Settings ZEPJACKAudioBackend::settingsFromUserDefaults()
{
    ZEPUserDefaults &defaults = ZEPUserDefaults::standardUserDefaults();
    Settings settings;
    // A stored value of another kind is taken out and told, once.
    defaults.registerDefaults({{portsKey, qint64(settings.ports)}, {connectionsKey, QStringLiteral("System Capture")}});
    defaults.declareKinds({{restoredKey, QVariantList()}});
    const qint64 ports = defaults.integerForKey(portsKey);
    if (ports >= 1 && ports <= qint64(maximumPorts))
        settings.ports = quint32(ports);
    settings.connections = connectionsFrom(defaults.stringForKey(connectionsKey).value_or(QString()));
    for (const QVariant &port : defaults.arrayForKey(restoredKey).value_or(QVariantList())) {
        if (settings.restored.size() == qsizetype(maximumPorts))
            break;
        settings.restored.append(port.toStringList());
    }
    return settings;
}

void ZEPJACKAudioBackend::saveConnectionsToUserDefaults(const QList<QStringList> &connections)
{
    QVariantList ports;
    for (const QStringList &peers : connections)
        ports.append(peers);
    ZEPErrorRef error;
    if (!ZEPUserDefaults::standardUserDefaults().setObject(ports, restoredKey, &error) && error)
        error->log(); // the connections are only not restored next time
}

class ZEPJACKAudioBackend::Engine : public std::enable_shared_from_this<Engine>
{
public:
    Engine(const QByteArray &serverName, const Settings &settings, std::chrono::milliseconds pollInterval,
           std::function<void(const QList<QStringList> &)> saveConnections, ClientOpener open, Limits limits,
           ZEPAudioObjectID deviceID);
    ~Engine();

    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    void start(ZEPAudioHardwareBackendHost *host);
    void stop();

    std::shared_ptr<ZEPJACKClient> client() const;
    // Calls `use` with the open client under the lock (no reference leaves
    // it, so only the backend's thread ever closes a client); false when
    // none is open.
    template <class Use>
    bool withClient(Use &&use) const
    {
        std::lock_guard lock(mutex_);
        if (!client_)
            return false;
        use(*client_);
        return true;
    }
    bool isUnreachable() const;
    const QString &name() const noexcept { return name_; }
    const QString &uid() const noexcept { return uid_; }
    // The description of the device while a client is open.
    bool describe(ZEPAudioDeviceDescription &description) const;

private:
    void run();
    void step();
    void connect();
    // Connects the new client's ports as the settings say on the first
    // connection, and as they were when the server went on a return.
    void connectPorts(ZEPJACKClient &client, bool returning);
    // Makes the connections of before that wait for their peers (a
    // client that comes back after the server).
    void connectAwaited(ZEPJACKClient &client);
    // Notes what the ports are connected to now, with those still awaited.
    void rememberConnections(const ZEPJACKClient &client);
    void disconnect();
    // A server that runs no cycles: the device goes while it stops, and
    // comes back with the client when it runs again.
    bool hasStopped(const ZEPJACKClient &client);
    void setAside();
    void followStopped();
    // Lets go of the client (ZEPJACKClient::release), and of one left
    // while libjack did not answer.
    void releaseClients();
    void followFormat();
    void wake();
    // `always`: also before `start` returns (what the first look finds
    // is there from the start, but a call that does not answer is news).
    void announce(ZEPAudioObjectID object, const QList<ZEPAudioObjectPropertySelector> &selectors,
                  bool always = false) const;
    // The device went or came back (ZEPAudioHardwareBackendHost::devicesCameOrWent).
    void announceCameOrWent() const;

    // Runs a call into libjack, watched: one that has not returned after
    // the answer limit makes the server unreachable until it returns.
    template <class Call>
    auto watched(Call &&call);
    void unanswered(quint64 call);
    void answeredAgain();

    const QByteArray serverName_;
    const Settings settings_;
    const std::chrono::milliseconds pollInterval_;
    const std::function<void(const QList<QStringList> &)> saveConnections_;
    const ClientOpener open_;
    const Limits limits_;
    const QString uid_;
    const QString name_;
    const ZEPAudioObjectID deviceID_;

    mutable std::mutex mutex_;
    std::shared_ptr<ZEPJACKClient> client_; // null while no server runs or while libjack does not answer
    std::shared_ptr<ZEPJACKClient> unanswered_; // the client taken away while libjack did not answer
    bool unreachable_ = false;
    ZEPAudioDeviceDescription description_;
    double lastRate_ = 0.0; // the poll thread's
    // The poll thread's: the cycles counted at the last look and when they
    // last moved; the client of a server that stopped running cycles.
    quint64 lastCycles_ = 0;
    std::chrono::steady_clock::time_point cyclesMoved_;
    std::shared_ptr<ZEPJACKClient> stopped_;
    // The poll thread's: what the input and the output ports were last
    // connected to (the inputs' are saved for the next run), whether a
    // client was connected before (the next is a return), and the
    // connections of before a return that wait for their peers to come.
    QList<QStringList> restored_;
    QList<QStringList> outputsRestored_;
    bool connectedBefore_ = false;
    QList<QStringList> awaitedInputs_;
    QList<QStringList> awaitedOutputs_;

    // Announcements are dropped until `start` returns: a server that runs
    // already is there from the start, unannounced.
    mutable std::mutex hostMutex_;
    ZEPAudioHardwareBackendHost *host_ = nullptr;
    bool quiet_ = true;

    // The call into libjack in progress (0: none), by number.
    std::atomic<quint64> callInProgress_{0};
    quint64 lastCall_ = 0; // the poll thread's
    std::unique_ptr<ZEPDispatchQueue> watch_;

    std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    bool woken_ = false;
    bool stopPolling_ = false;
    bool looked_ = false; // the first look is over
    bool finished_ = false; // the thread let go of its client and ends
    std::thread poller_;
};

ZEPJACKAudioBackend::Engine::Engine(const QByteArray &serverName, const Settings &settings,
                                    std::chrono::milliseconds pollInterval,
                                    std::function<void(const QList<QStringList> &)> saveConnections, ClientOpener open,
                                    Limits limits, ZEPAudioObjectID deviceID)
    : serverName_(serverName),
      settings_(settings),
      pollInterval_(pollInterval),
      saveConnections_(std::move(saveConnections)),
      open_(open ? std::move(open) : ClientOpener(&ZEPJACKClient::open)),
      limits_(limits),
      uid_(uidFor(serverName)),
      name_(nameFor(serverName)),
      deviceID_(deviceID),
      restored_(settings.restored),
      watch_(std::make_unique<ZEPDispatchQueue>(QStringLiteral("jack-watch")))
{
}

ZEPJACKAudioBackend::Engine::~Engine()
{
    // Never joined here: the thread was joined, left behind (and then
    // holds this engine), or is this very thread letting go of it last.
    if (poller_.joinable())
        poller_.detach();
}

void ZEPJACKAudioBackend::Engine::start(ZEPAudioHardwareBackendHost *host)
{
    {
        std::lock_guard lock(hostMutex_);
        host_ = host;
        quiet_ = true;
    }
    std::unique_lock lock(wakeMutex_);
    poller_ = std::thread([self = shared_from_this()] { self->run(); });
    wakeCondition_.wait_for(lock, limits_.wait, [this] { return looked_; });
    lock.unlock();
    std::lock_guard hostLock(hostMutex_);
    quiet_ = false;
}

void ZEPJACKAudioBackend::Engine::stop()
{
    std::unique_lock lock(wakeMutex_);
    stopPolling_ = true;
    wakeCondition_.notify_all();
    if (poller_.joinable()) {
        // The thread closes its client on its way out; one held inside
        // libjack is left there with what it uses (it owns this engine too).
        if (wakeCondition_.wait_for(lock, limits_.wait, [this] { return finished_; })) {
            lock.unlock();
            poller_.join();
        } else {
            qWarning().noquote() << QStringLiteral("JACK: the client library does not answer; quitting without it");
            poller_.detach();
        }
    }
    std::lock_guard hostLock(hostMutex_);
    host_ = nullptr;
}

void ZEPJACKAudioBackend::Engine::wake()
{
    {
        std::lock_guard lock(wakeMutex_);
        woken_ = true;
    }
    wakeCondition_.notify_all();
}

void ZEPJACKAudioBackend::Engine::run()
{
    std::unique_lock lock(wakeMutex_);
    while (!stopPolling_) {
        lock.unlock();
        step();
        lock.lock();
        looked_ = true;
        wakeCondition_.notify_all();
        wakeCondition_.wait_for(lock, pollInterval_, [this] { return stopPolling_ || woken_; });
        woken_ = false;
    }
    lock.unlock();
    releaseClients();
    lock.lock();
    finished_ = true;
    wakeCondition_.notify_all();
}

template <class Call>
auto ZEPJACKAudioBackend::Engine::watched(Call &&call)
{
    const quint64 number = ++lastCall_;
    callInProgress_.store(number);
    const double seconds = std::chrono::duration<double>(limits_.answer).count();
    watch_->asyncAfter(seconds, [weak = weak_from_this(), number] {
        if (const std::shared_ptr<Engine> engine = weak.lock())
            engine->unanswered(number);
    });
    struct Returned
    {
        Engine &engine;
        ~Returned()
        {
            engine.callInProgress_.store(0);
            engine.answeredAgain();
        }
    } returned{*this};
    return call();
}

void ZEPJACKAudioBackend::Engine::unanswered(quint64 call)
{
    std::shared_ptr<ZEPJACKClient> taken;
    {
        std::lock_guard lock(mutex_);
        if (callInProgress_.load() != call || unreachable_)
            return;
        unreachable_ = true;
        // The device goes until libjack answers: its procedures stop, and
        // the client is closed once the call returns.
        taken = std::move(client_);
        if (taken) {
            taken->stopIO();
            unanswered_ = taken;
        }
    }
    qWarning().noquote() << QStringLiteral("JACK: the client library has not answered for %1 ms; “%2” is left out "
                                           "until it does")
                                .arg(limits_.answer.count())
                                .arg(name_);
    if (taken)
        announce(deviceID_, {kZEPAudioDevicePropertyDeviceIsAlive});
    announce(kZEPAudioObjectSystemObject,
             taken ? QList{kZEPAudioHardwarePropertyUnreachableDevices, kZEPAudioHardwarePropertyDevices}
                   : QList{kZEPAudioHardwarePropertyUnreachableDevices},
             true);
}

void ZEPJACKAudioBackend::Engine::answeredAgain()
{
    {
        std::lock_guard lock(mutex_);
        if (!unreachable_)
            return;
        unreachable_ = false;
    }
    qWarning().noquote() << QStringLiteral("JACK: the client library answers again");
    announce(kZEPAudioObjectSystemObject, {kZEPAudioHardwarePropertyUnreachableDevices}, true);
    wake(); // the device comes back at the next look
}

bool ZEPJACKAudioBackend::Engine::isUnreachable() const
{
    std::lock_guard lock(mutex_);
    return unreachable_;
}

void ZEPJACKAudioBackend::Engine::step()
{
    if (stopped_) {
        followStopped();
        return;
    }
    const std::shared_ptr<ZEPJACKClient> current = client();
    if (!current) {
        releaseClients(); // one taken away while libjack did not answer
        connect();
        return;
    }
    if (current->isShutDown()) {
        disconnect();
        return;
    }
    if (hasStopped(*current)) {
        setAside();
        return;
    }
    if (current->takeFormatChanged())
        followFormat();
    // A peer's port may come any time, and can be connected only once its
    // client is active, which nothing tells: look at every step.
    if (!isEmpty(awaitedInputs_) || !isEmpty(awaitedOutputs_))
        connectAwaited(*current);
    if (current->takeConnectionsChanged()) {
        rememberConnections(*current);
        if (saveConnections_)
            saveConnections_(restored_);
    }
}

void ZEPJACKAudioBackend::Engine::connectPorts(ZEPJACKClient &client, bool returning)
{
    if (returning) {
        awaitedInputs_ = restored_;
        awaitedOutputs_ = outputsRestored_;
        connectAwaited(client);
    } else if (settings_.connections == InputConnections::SystemCapture) {
        watched([&] { client.connectPorts(true, client.systemCapture()); });
    } else if (settings_.connections == InputConnections::Restore) {
        watched([&] { client.connectPorts(true, restored_); });
    }
    rememberConnections(client);
}

void ZEPJACKAudioBackend::Engine::connectAwaited(ZEPJACKClient &client)
{
    watched([&] {
        client.connectPorts(true, awaitedInputs_);
        client.connectPorts(false, awaitedOutputs_);
        awaitedInputs_ = missingFrom(awaitedInputs_, client.connections(true));
        awaitedOutputs_ = missingFrom(awaitedOutputs_, client.connections(false));
    });
}

void ZEPJACKAudioBackend::Engine::rememberConnections(const ZEPJACKClient &client)
{
    watched([&] {
        restored_ = joined(client.connections(true), awaitedInputs_);
        outputsRestored_ = joined(client.connections(false), awaitedOutputs_);
    });
}

void ZEPJACKAudioBackend::Engine::connect()
{
    std::unique_ptr<ZEPJACKClient> opened =
        watched([this] { return open_(serverName_, settings_.ports, deviceID_, [this] { wake(); }); });
    if (!opened)
        return;
    connectPorts(*opened, connectedBefore_);
    connectedBefore_ = true;
    opened->takeConnectionsChanged(); // our own connections need no saving

    ZEPAudioDeviceDescription description;
    description.name = name_;
    description.uid = uid_;
    description.inputChannels = description.outputChannels = opened->ports();
    description.inputChannelNames = opened->portNames(true);
    description.outputChannelNames = opened->portNames(false);
    const double rate = opened->sampleRate();
    lastCycles_ = opened->cycles();
    cyclesMoved_ = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        client_ = std::move(opened);
        description_ = description;
    }
    followFormat();
    QList<ZEPAudioObjectPropertySelector> selectors{kZEPAudioDevicePropertyDeviceIsAlive};
    if (lastRate_ != 0.0 && lastRate_ != rate)
        selectors.append(kZEPAudioDevicePropertyNominalSampleRate);
    lastRate_ = rate;
    announce(deviceID_, selectors);
    announce(kZEPAudioObjectSystemObject, {kZEPAudioHardwarePropertyDevices});
}

void ZEPJACKAudioBackend::Engine::disconnect()
{
    releaseClients();
    announceCameOrWent();
}

bool ZEPJACKAudioBackend::Engine::hasStopped(const ZEPJACKClient &client)
{
    const auto now = std::chrono::steady_clock::now();
    const quint64 cycles = client.cycles();
    if (cycles != lastCycles_) {
        lastCycles_ = cycles;
        cyclesMoved_ = now;
        return false;
    }
    const double rate = client.sampleRate();
    const auto blocks = std::chrono::duration<double>(rate > 0.0 ? 4.0 * client.bufferFrames() / rate : 0.0);
    return now - cyclesMoved_ >= std::max<std::chrono::duration<double>>(limits_.silence, blocks);
}

void ZEPJACKAudioBackend::Engine::setAside()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = std::move(client_);
    }
    stopped_->stopIO();
    qWarning().noquote() << QStringLiteral("JACK: “%1” has run no cycle for %2 ms; it counts as gone until it runs "
                                           "again")
                                .arg(name_)
                                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - cyclesMoved_)
                                         .count());
    announceCameOrWent();
}

void ZEPJACKAudioBackend::Engine::followStopped()
{
    if (stopped_->isShutDown()) {
        // It ended while stopped: the device went already; look for the next.
        ZEPJACKClient::release(std::move(stopped_));
        connect();
        return;
    }
    if (stopped_->cycles() == lastCycles_)
        return;
    // Runs again. No procedure of before runs: the layer's owners were told
    // that the device went.
    stopped_->forgetProcedures();
    lastCycles_ = stopped_->cycles();
    cyclesMoved_ = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        client_ = std::move(stopped_);
    }
    qWarning().noquote() << QStringLiteral("JACK: “%1” runs again").arg(name_);
    followFormat();
    announceCameOrWent();
}

void ZEPJACKAudioBackend::Engine::releaseClients()
{
    std::shared_ptr<ZEPJACKClient> gone;
    std::shared_ptr<ZEPJACKClient> unanswered;
    {
        std::lock_guard lock(mutex_);
        gone = std::move(client_);
        unanswered = std::move(unanswered_);
    }
    // Outside the lock: a close waits for libjack.
    for (std::shared_ptr<ZEPJACKClient> *client : {&gone, &unanswered})
        if (*client)
            watched([client] { ZEPJACKClient::release(std::move(*client)); });
    // Never closed: the close would wait for the stopped server.
    ZEPJACKClient::abandon(std::move(stopped_));
}

void ZEPJACKAudioBackend::Engine::followFormat()
{
    QList<ZEPAudioObjectPropertySelector> changed;
    double rate = 0.0;
    {
        std::lock_guard lock(mutex_);
        if (!client_)
            return;
        rate = client_->sampleRate();
        const quint32 frames = client_->bufferFrames();
        ZEPAudioDeviceDescription &description = description_;
        if (description.nominalSampleRate != 0.0 && description.nominalSampleRate != rate)
            changed.append(kZEPAudioDevicePropertyNominalSampleRate);
        if (description.inputBufferFrames != 0 && description.inputBufferFrames != frames)
            changed.append(kZEPAudioDevicePropertyBufferFrameSize);
        description.sampleRates = {{rate, rate}};
        description.nominalSampleRate = rate;
        description.inputBufferFrames = description.outputBufferFrames = frames;
        description.bufferFrameRange = {double(frames), double(frames)};
    }
    if (!changed.isEmpty()) {
        lastRate_ = rate;
        announce(deviceID_, changed);
    }
}

std::shared_ptr<ZEPJACKClient> ZEPJACKAudioBackend::Engine::client() const
{
    std::lock_guard lock(mutex_);
    return client_;
}

bool ZEPJACKAudioBackend::Engine::describe(ZEPAudioDeviceDescription &description) const
{
    std::lock_guard lock(mutex_);
    if (!client_)
        return false;
    description = description_;
    return true;
}

void ZEPJACKAudioBackend::Engine::announceCameOrWent() const
{
    std::lock_guard lock(hostMutex_);
    if (host_ && !quiet_)
        host_->devicesCameOrWent({deviceID_});
}

void ZEPJACKAudioBackend::Engine::announce(ZEPAudioObjectID object,
                                           const QList<ZEPAudioObjectPropertySelector> &selectors, bool always) const
{
    std::lock_guard lock(hostMutex_);
    if (host_ && (always || !quiet_))
        host_->propertiesChanged(object, selectors);
}

ZEPJACKAudioBackend::ZEPJACKAudioBackend()
    : ZEPJACKAudioBackend({}, settingsFromUserDefaults(), std::chrono::seconds(1), saveConnectionsToUserDefaults)
{
}

ZEPJACKAudioBackend::ZEPJACKAudioBackend(const QByteArray &serverName, const Settings &settings,
                                         std::chrono::milliseconds pollInterval,
                                         std::function<void(const QList<QStringList> &)> saveConnections)
    : ZEPJACKAudioBackend(serverName, settings, pollInterval, std::move(saveConnections), {}, defaultLimits())
{
}

ZEPJACKAudioBackend::ZEPJACKAudioBackend(const QByteArray &serverName, const Settings &settings,
                                         std::chrono::milliseconds pollInterval,
                                         std::function<void(const QList<QStringList> &)> saveConnections,
                                         ClientOpener open, Limits limits)
    : deviceID_(ZEPAudioBackendHashedID(uidFor(serverName))),
      engine_(std::make_shared<Engine>(serverName, settings, pollInterval, std::move(saveConnections), std::move(open),
                                       limits, deviceID_))
{
}

ZEPJACKAudioBackend::~ZEPJACKAudioBackend()
{
    detach();
}

quint64 ZEPJACKAudioBackend::xrunCount() const
{
    quint64 xruns = 0;
    engine_->withClient([&](const ZEPJACKClient &client) { xruns = client.xruns(); });
    return xruns;
}

void ZEPJACKAudioBackend::missCycles(quint32 cycles)
{
    engine_->withClient([cycles](ZEPJACKClient &client) { client.missCycles(cycles); });
}

void ZEPJACKAudioBackend::attach(ZEPAudioHardwareBackendHost *host)
{
    engine_->start(host);
}

void ZEPJACKAudioBackend::detach()
{
    engine_->stop();
}

QList<ZEPAudioObjectID> ZEPJACKAudioBackend::deviceIDs() const
{
    return engine_->withClient([](const ZEPJACKClient &) {}) ? QList<ZEPAudioObjectID>{deviceID_}
                                                             : QList<ZEPAudioObjectID>{};
}

QStringList ZEPJACKAudioBackend::unreachableDevices() const
{
    return engine_->isUnreachable() ? QStringList{engine_->name()} : QStringList{};
}

QString ZEPJACKAudioBackend::nameOfUID(const QString &uid) const
{
    return uid == engine_->uid() ? engine_->name() : QString();
}

ZEPAudioObjectID ZEPJACKAudioBackend::defaultDevice(ZEPAudioObjectPropertyScope) const
{
    return engine_->withClient([](const ZEPJACKClient &) {}) ? deviceID_ : kZEPAudioObjectUnknown;
}

ZEPAudioStatus ZEPJACKAudioBackend::describe(ZEPAudioObjectID device, ZEPAudioDeviceDescription &description) const
{
    if (device != deviceID_ || !engine_->describe(description))
        return kZEPAudioHardwareBadDeviceError;
    return kZEPAudioHardwareNoError;
}

ZEPAudioStatus ZEPJACKAudioBackend::setNominalSampleRate(ZEPAudioObjectID device, double rate)
{
    // The server's rate is the only one.
    ZEPAudioDeviceDescription description;
    if (device != deviceID_ || !engine_->describe(description))
        return kZEPAudioHardwareBadDeviceError;
    return rate == description.nominalSampleRate ? kZEPAudioHardwareNoError : kZEPAudioDeviceUnsupportedFormatError;
}

ZEPAudioStatus ZEPJACKAudioBackend::setBufferFrameSize(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope,
                                                       quint32 frames)
{
    // The server's block size is the only one.
    ZEPAudioDeviceDescription description;
    if (device != deviceID_ || !engine_->describe(description))
        return kZEPAudioHardwareBadDeviceError;
    return frames == description.inputBufferFrames ? kZEPAudioHardwareNoError : kZEPAudioHardwareIllegalOperationError;
}

std::shared_ptr<ZEPAudioIOProcList> ZEPJACKAudioBackend::ioProcs(ZEPAudioObjectID device) const
{
    std::shared_ptr<ZEPAudioIOProcList> procs;
    if (device == deviceID_)
        engine_->withClient([&](const ZEPJACKClient &client) { procs = client.procs(); });
    return procs;
}

ZEPAudioStatus ZEPJACKAudioBackend::startIO(ZEPAudioObjectID device)
{
    // Under the engine's lock: a client taken away meanwhile stays stopped.
    const bool started = device == deviceID_ && engine_->withClient([](ZEPJACKClient &client) { client.startIO(); });
    return started ? kZEPAudioHardwareNoError : kZEPAudioHardwareBadDeviceError;
}

void ZEPJACKAudioBackend::stopIO(ZEPAudioObjectID device)
{
    if (device == deviceID_)
        engine_->withClient([](ZEPJACKClient &client) { client.stopIO(); });
}
