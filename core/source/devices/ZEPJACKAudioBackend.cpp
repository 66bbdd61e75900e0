#include "devices/ZEPJACKAudioBackend.h"

#include "devices/ZEPJACKClient.h"
#include "foundation/observation/ZEPUserDefaults.h"

#include <QVariantList>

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

} // namespace

ZEPJACKAudioBackend::Settings ZEPJACKAudioBackend::settingsFromUserDefaults()
{
    ZEPUserDefaults &defaults = ZEPUserDefaults::standardUserDefaults();
    Settings settings;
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

ZEPJACKAudioBackend::ZEPJACKAudioBackend()
    : ZEPJACKAudioBackend({}, settingsFromUserDefaults(), std::chrono::seconds(1), saveConnectionsToUserDefaults)
{
}

ZEPJACKAudioBackend::ZEPJACKAudioBackend(const QByteArray &serverName, const Settings &settings,
                                         std::chrono::milliseconds pollInterval,
                                         std::function<void(const QList<QStringList> &)> saveConnections)
    : serverName_(serverName),
      settings_(settings),
      pollInterval_(pollInterval),
      saveConnections_(std::move(saveConnections)),
      uid_(uidFor(serverName)),
      deviceID_(ZEPAudioBackendHashedID(uid_)),
      restored_(settings.restored)
{
}

ZEPJACKAudioBackend::~ZEPJACKAudioBackend()
{
    detach();
}

quint64 ZEPJACKAudioBackend::xrunCount() const
{
    const std::shared_ptr<ZEPJACKClient> current = client();
    return current ? current->xruns() : 0;
}

void ZEPJACKAudioBackend::attach(ZEPAudioHardwareBackendHost *host)
{
    // A server that runs already is there from the start, unannounced.
    connect();
    host_.store(host);
    std::lock_guard lock(wakeMutex_);
    stopPolling_ = false;
    poller_ = std::thread([this] { poll(); });
}

void ZEPJACKAudioBackend::detach()
{
    {
        std::lock_guard lock(wakeMutex_);
        stopPolling_ = true;
    }
    wakeCondition_.notify_all();
    if (poller_.joinable())
        poller_.join();
    host_.store(nullptr);
    releaseClient();
}

void ZEPJACKAudioBackend::wake()
{
    {
        std::lock_guard lock(wakeMutex_);
        woken_ = true;
    }
    wakeCondition_.notify_all();
}

void ZEPJACKAudioBackend::poll()
{
    std::unique_lock lock(wakeMutex_);
    while (!stopPolling_) {
        lock.unlock();
        step();
        lock.lock();
        wakeCondition_.wait_for(lock, pollInterval_, [this] { return stopPolling_ || woken_; });
        woken_ = false;
    }
}

void ZEPJACKAudioBackend::step()
{
    const std::shared_ptr<ZEPJACKClient> current = client();
    if (!current) {
        connect();
        return;
    }
    if (current->isShutDown()) {
        disconnect();
        return;
    }
    if (current->takeFormatChanged())
        followFormat();
    if (current->takeConnectionsChanged()) {
        restored_ = current->inputConnections();
        if (saveConnections_)
            saveConnections_(restored_);
    }
}

void ZEPJACKAudioBackend::connect()
{
    std::unique_ptr<ZEPJACKClient> opened =
        ZEPJACKClient::open(serverName_, settings_.ports, deviceID_, [this] { wake(); });
    if (!opened)
        return;
    if (settings_.connections == InputConnections::SystemCapture)
        opened->connectInputs(opened->systemCapture());
    else if (settings_.connections == InputConnections::Restore)
        opened->connectInputs(restored_);
    opened->takeConnectionsChanged(); // our own connections need no saving

    ZEPAudioDeviceDescription description;
    description.name = nameFor(serverName_);
    description.uid = uid_;
    description.inputChannels = description.outputChannels = opened->ports();
    description.inputChannelNames = opened->portNames(true);
    description.outputChannelNames = opened->portNames(false);
    const double rate = opened->sampleRate();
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

void ZEPJACKAudioBackend::disconnect()
{
    releaseClient();
    announce(deviceID_, {kZEPAudioDevicePropertyDeviceIsAlive});
    announce(kZEPAudioObjectSystemObject, {kZEPAudioHardwarePropertyDevices});
}

void ZEPJACKAudioBackend::releaseClient()
{
    std::shared_ptr<ZEPJACKClient> gone;
    {
        std::lock_guard lock(mutex_);
        gone = std::move(client_);
    }
    ZEPJACKClient::release(std::move(gone)); // outside the lock: a close waits for libjack
}

void ZEPJACKAudioBackend::followFormat()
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

std::shared_ptr<ZEPJACKClient> ZEPJACKAudioBackend::client() const
{
    std::lock_guard lock(mutex_);
    return client_;
}

QList<ZEPAudioObjectID> ZEPJACKAudioBackend::deviceIDs() const
{
    std::lock_guard lock(mutex_);
    return client_ ? QList<ZEPAudioObjectID>{deviceID_} : QList<ZEPAudioObjectID>{};
}

ZEPAudioObjectID ZEPJACKAudioBackend::defaultDevice(ZEPAudioObjectPropertyScope) const
{
    std::lock_guard lock(mutex_);
    return client_ ? deviceID_ : kZEPAudioObjectUnknown;
}

ZEPAudioStatus ZEPJACKAudioBackend::describe(ZEPAudioObjectID device, ZEPAudioDeviceDescription &description) const
{
    std::lock_guard lock(mutex_);
    if (!client_ || device != deviceID_)
        return kZEPAudioHardwareBadDeviceError;
    description = description_;
    return kZEPAudioHardwareNoError;
}

ZEPAudioStatus ZEPJACKAudioBackend::setNominalSampleRate(ZEPAudioObjectID device, double rate)
{
    // The server's rate is the only one.
    std::lock_guard lock(mutex_);
    if (!client_ || device != deviceID_)
        return kZEPAudioHardwareBadDeviceError;
    return rate == description_.nominalSampleRate ? kZEPAudioHardwareNoError : kZEPAudioDeviceUnsupportedFormatError;
}

ZEPAudioStatus ZEPJACKAudioBackend::setBufferFrameSize(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope,
                                                       quint32 frames)
{
    // The server's block size is the only one.
    std::lock_guard lock(mutex_);
    if (!client_ || device != deviceID_)
        return kZEPAudioHardwareBadDeviceError;
    return frames == description_.inputBufferFrames ? kZEPAudioHardwareNoError : kZEPAudioHardwareIllegalOperationError;
}

std::shared_ptr<ZEPAudioIOProcList> ZEPJACKAudioBackend::ioProcs(ZEPAudioObjectID device) const
{
    std::lock_guard lock(mutex_);
    return client_ && device == deviceID_ ? client_->procs() : nullptr;
}

ZEPAudioStatus ZEPJACKAudioBackend::startIO(ZEPAudioObjectID device)
{
    std::lock_guard lock(mutex_);
    if (!client_ || device != deviceID_)
        return kZEPAudioHardwareBadDeviceError;
    client_->startIO();
    return kZEPAudioHardwareNoError;
}

void ZEPJACKAudioBackend::stopIO(ZEPAudioObjectID device)
{
    std::lock_guard lock(mutex_);
    if (client_ && device == deviceID_)
        client_->stopIO();
}

void ZEPJACKAudioBackend::announce(ZEPAudioObjectID object,
                                   const QList<ZEPAudioObjectPropertySelector> &selectors) const
{
    if (ZEPAudioHardwareBackendHost *host = host_.load())
        host->propertiesChanged(object, selectors);
}
