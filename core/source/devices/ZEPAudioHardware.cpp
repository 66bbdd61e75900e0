/*
 * Answers device queries by finding the backend that lists the device and copying fields out of
 * its description, so values are read anew on each call. Rate, buffer size and IO requests go to
 * that same backend, while exclusive use is recorded in this object. Backends announce changes
 * through propertiesChanged, which queues a block that calls the registered listeners, until stop
 * takes the queue away. IO procs live in a list per device, and the backend's IO runs from the
 * first started proc to the last stopped one.
 */
#include "devices/ZEPAudioHardware.h"

#include "devices/ZEPALSAAudioBackend.h"
#include "devices/ZEPAudioIOProcList.h"
#include "devices/ZEPJACKAudioBackend.h"
#include "devices/ZEPVirtualAudioBackend.h"
#include "foundation/dispatch/ZEPDispatchQueue.h"

#include <unistd.h>

#include <atomic>

namespace {

// The order counts twice: devices() lists the devices in it, while defaultDevice() walks it
// backwards, asking ALSA first, then JACK and the virtual backend last.
std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> systemBackends()
{
    std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
    backends.push_back(std::make_unique<ZEPVirtualAudioBackend>());
    // Before ALSA, so the sound server's "default" stays the default.
    backends.push_back(std::make_unique<ZEPJACKAudioBackend>());
    backends.push_back(std::make_unique<ZEPALSAAudioBackend>());
    return backends;
}

// Callers test the scope before they look up the device, so a wrong scope on an absent device
// reports kZEPAudioHardwareUnknownPropertyError, not a bad device.
bool isDirection(ZEPAudioObjectPropertyScope scope) noexcept
{
    return scope == kZEPAudioObjectPropertyScopeInput || scope == kZEPAudioObjectPropertyScopeOutput;
}

} // namespace

namespace {

// Lets shutdown() reach the instance without creating it; calling shared() there would build the
// backends just to stop them.
std::atomic<ZEPAudioHardware *> sharedHardware{nullptr};

} // namespace

// The instance is built on the first call, and C++ makes concurrent first callers wait for it.
// Later calls store the same address again.
ZEPAudioHardware &ZEPAudioHardware::shared()
{
    static ZEPAudioHardware hardware(systemBackends());
    sharedHardware.store(&hardware);
    return hardware;
}

// Does nothing when shared() was never called. The instance stays alive afterwards, so queries can
// still reach it, but its announcements are dropped.
void ZEPAudioHardware::shutdown()
{
    if (ZEPAudioHardware *hardware = sharedHardware.load())
        hardware->stop();
}

// The queue exists before the loop attaches the backends, so a change announced during attach can
// already be queued. virtualBackend_ and alsaBackend_ point to the first backend of their type;
// backends_ owns them, and they stay null when the list has none.
ZEPAudioHardware::ZEPAudioHardware(std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends)
    : backends_(std::move(backends)),
      listenerQueue_(std::make_shared<ZEPDispatchQueue>(QStringLiteral("audio-listener")))
{
    for (const auto &backend : backends_) {
        if (!virtualBackend_)
            virtualBackend_ = dynamic_cast<ZEPVirtualAudioBackend *>(backend.get());
        if (!alsaBackend_)
            alsaBackend_ = dynamic_cast<ZEPALSAAudioBackend *>(backend.get());
        backend->attach(this);
    }
}

ZEPAudioHardware::~ZEPAudioHardware()
{
    stop();
}

// Can run twice, from shutdown() and then from the destructor. The second run calls detach() on
// each backend again, which backends must bear, and finds a null queue, so its reset does nothing.
void ZEPAudioHardware::stop()
{
    // Backends are detached while the queue is still in place, so a change announced up to then is
    // still delivered.
    for (const auto &backend : backends_)
        backend->detach();
    // Delivers what was announced, then ends the listener thread; what is
    // announced later is dropped.
    std::shared_ptr<ZEPDispatchQueue> queue;
    {
        std::lock_guard lock(listenerQueueMutex_);
        // The queue is taken out under the lock but released after it. A listener still running
        // may call propertiesChanged(), which needs this mutex; holding it while the queue drains
        // would leave both waiting forever.
        queue = std::move(listenerQueue_);
    }
    queue.reset();
}

// The shared reference keeps the queue alive for a caller that overlaps with stop(). Null once
// stop() has taken the queue, so callers must test it.
std::shared_ptr<ZEPDispatchQueue> ZEPAudioHardware::listenerQueue() const
{
    std::lock_guard lock(listenerQueueMutex_);
    return listenerQueue_;
}

// Asks the backends for their present device lists on each call, so a device that went away gives
// null and callers report kZEPAudioHardwareBadDeviceError. The pointer stays owned by backends_.
ZEPAudioHardwareBackend *ZEPAudioHardware::backendFor(ZEPAudioObjectID device) const
{
    if (device == kZEPAudioObjectUnknown || device == kZEPAudioObjectSystemObject)
        return nullptr;
    for (const auto &backend : backends_) {
        if (backend->deviceIDs().contains(device))
            return backend.get();
    }
    return nullptr;
}

// When no backend lists the device, `description` is left as the caller passed it.
ZEPAudioStatus ZEPAudioHardware::describe(ZEPAudioObjectID device, ZEPAudioDeviceDescription &description) const
{
    ZEPAudioHardwareBackend *backend = backendFor(device);
    return backend ? backend->describe(device, description) : kZEPAudioHardwareBadDeviceError;
}

ZEPAudioStatus ZEPAudioHardware::unreachableDevices(QStringList &names) const
{
    names.clear();
    for (const auto &backend : backends_)
        names += backend->unreachableDevices();
    return kZEPAudioHardwareNoError;
}

// Takes the UID straight to the backends instead of looking up a device, so a backend can name one
// that is not present. The first non-empty name wins; without one, `name` is unchanged.
ZEPAudioStatus ZEPAudioHardware::nameOfUID(const QString &uid, QString &name) const
{
    for (const auto &backend : backends_) {
        QString found = backend->nameOfUID(uid);
        if (!found.isEmpty()) {
            name = std::move(found);
            return kZEPAudioHardwareNoError;
        }
    }
    return kZEPAudioHardwareBadDeviceError;
}

// Having no devices is a success with an empty list, so callers must test the list and not just
// the status.
ZEPAudioStatus ZEPAudioHardware::devices(QList<ZEPAudioObjectID> &devices) const
{
    devices.clear();
    for (const auto &backend : backends_)
        devices += backend->deviceIDs();
    return kZEPAudioHardwareNoError;
}

// The last backend with a default wins: if ALSA has none and JACK offers device 7, the result is 7
// and the virtual backend is not asked. `device` is written only on success.
ZEPAudioStatus ZEPAudioHardware::defaultDevice(ZEPAudioObjectPropertyScope scope, ZEPAudioObjectID &device) const
{
    for (auto backend = backends_.rbegin(); backend != backends_.rend(); ++backend) {
        const ZEPAudioObjectID candidate = (*backend)->defaultDevice(scope);
        if (candidate != kZEPAudioObjectUnknown) {
            device = candidate;
            return kZEPAudioHardwareNoError;
        }
    }
    return kZEPAudioHardwareBadDeviceError;
}

ZEPAudioStatus ZEPAudioHardware::defaultInputDevice(ZEPAudioObjectID &device) const
{
    return defaultDevice(kZEPAudioObjectPropertyScopeInput, device);
}

ZEPAudioStatus ZEPAudioHardware::defaultOutputDevice(ZEPAudioObjectID &device) const
{
    return defaultDevice(kZEPAudioObjectPropertyScopeOutput, device);
}

// There is no separate device for system sounds: the answer is the one defaultOutputDevice()
// gives.
ZEPAudioStatus ZEPAudioHardware::defaultSystemOutputDevice(ZEPAudioObjectID &device) const
{
    return defaultDevice(kZEPAudioObjectPropertyScopeOutput, device);
}

ZEPAudioStatus ZEPAudioHardware::name(ZEPAudioObjectID device, QString &name) const
{
    return readDescription(device, [&](const ZEPAudioDeviceDescription &description) { name = description.name; });
}

ZEPAudioStatus ZEPAudioHardware::uid(ZEPAudioObjectID device, QString &uid) const
{
    return readDescription(device, [&](const ZEPAudioDeviceDescription &description) { uid = description.uid; });
}

// Derived from the buffer list: a direction with 0 channels has no buffers and so no streams. On
// failure `hasStreams` keeps the caller's value.
ZEPAudioStatus ZEPAudioHardware::hasStreams(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                            bool &hasStreams) const
{
    QList<quint32> buffers;
    const ZEPAudioStatus status = streamConfiguration(device, scope, buffers);
    if (status == kZEPAudioHardwareNoError)
        hasStreams = !buffers.isEmpty();
    return status;
}

ZEPAudioStatus ZEPAudioHardware::streamConfiguration(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                     QList<quint32> &channelsPerBuffer) const
{
    if (!isDirection(scope))
        return kZEPAudioHardwareUnknownPropertyError;
    return readDescription(device, [&](const ZEPAudioDeviceDescription &description) {
        const quint32 channels =
            scope == kZEPAudioObjectPropertyScopeInput ? description.inputChannels : description.outputChannels;
        // One buffer of one channel for each channel: 2 inputs give {1, 1}, whose sum is the
        // channel count, and 0 inputs give an empty list.
        channelsPerBuffer = QList<quint32>(channels, 1u);
    });
}

ZEPAudioStatus ZEPAudioHardware::channelName(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                             quint32 element, QString &name) const
{
    if (!isDirection(scope))
        return kZEPAudioHardwareUnknownPropertyError;
    ZEPAudioDeviceDescription description;
    const ZEPAudioStatus status = describe(device, description);
    if (status != kZEPAudioHardwareNoError)
        return status;
    const QStringList &names =
        scope == kZEPAudioObjectPropertyScopeInput ? description.inputChannelNames : description.outputChannelNames;
    // Elements count from 1: with two names, element 2 reads index 1, while 0 and 3 are refused.
    // The test for 0 also keeps `element - 1` from wrapping around.
    if (element == 0 || element > quint32(names.size()))
        return kZEPAudioHardwareUnknownPropertyError;
    name = names.at(element - 1);
    return kZEPAudioHardwareNoError;
}

ZEPAudioStatus ZEPAudioHardware::availableNominalSampleRates(ZEPAudioObjectID device,
                                                             QList<ZEPAudioValueRange> &ranges) const
{
    return readDescription(device,
                           [&](const ZEPAudioDeviceDescription &description) { ranges = description.sampleRates; });
}

ZEPAudioStatus ZEPAudioHardware::nominalSampleRate(ZEPAudioObjectID device, double &rate) const
{
    return readDescription(device,
                           [&](const ZEPAudioDeviceDescription &description) { rate = description.nominalSampleRate; });
}

// The rate is passed on unchecked; accepting or refusing it is the backend's decision, returned as
// its status.
ZEPAudioStatus ZEPAudioHardware::setNominalSampleRate(ZEPAudioObjectID device, double rate)
{
    ZEPAudioHardwareBackend *backend = backendFor(device);
    return backend ? backend->setNominalSampleRate(device, rate) : kZEPAudioHardwareBadDeviceError;
}

ZEPAudioStatus ZEPAudioHardware::bufferFrameSize(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                 quint32 &frames) const
{
    if (!isDirection(scope))
        return kZEPAudioHardwareUnknownPropertyError;
    return readDescription(device, [&](const ZEPAudioDeviceDescription &description) {
        frames =
            scope == kZEPAudioObjectPropertyScopeInput ? description.inputBufferFrames : description.outputBufferFrames;
    });
}

ZEPAudioStatus ZEPAudioHardware::setBufferFrameSize(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                    quint32 frames)
{
    if (!isDirection(scope))
        return kZEPAudioHardwareUnknownPropertyError;
    ZEPAudioHardwareBackend *backend = backendFor(device);
    return backend ? backend->setBufferFrameSize(device, scope, frames) : kZEPAudioHardwareBadDeviceError;
}

// One range serves both directions; the scope is checked but does not change the result.
ZEPAudioStatus ZEPAudioHardware::bufferFrameSizeRange(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                      ZEPAudioValueRange &range) const
{
    if (!isDirection(scope))
        return kZEPAudioHardwareUnknownPropertyError;
    return readDescription(device,
                           [&](const ZEPAudioDeviceDescription &description) { range = description.bufferFrameRange; });
}

ZEPAudioStatus ZEPAudioHardware::safetyOffset(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                              quint32 &frames) const
{
    if (!isDirection(scope))
        return kZEPAudioHardwareUnknownPropertyError;
    return readDescription(device, [&](const ZEPAudioDeviceDescription &description) {
        frames =
            scope == kZEPAudioObjectPropertyScopeInput ? description.inputSafetyOffset : description.outputSafetyOffset;
    });
}

// No backend is asked for sources. A present device has an empty list in either scope, reported as
// success, so callers see "no sources" and not a failure.
ZEPAudioStatus ZEPAudioHardware::dataSources(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope,
                                             QList<quint32> &sources) const
{
    if (!backendFor(device))
        return kZEPAudioHardwareBadDeviceError;
    sources.clear();
    return kZEPAudioHardwareNoError;
}

// Since no sources are listed, there is no name to give; the status only tells a present device
// from an absent one, and the name argument is not written.
ZEPAudioStatus ZEPAudioHardware::dataSourceName(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope, quint32,
                                                QString &) const
{
    return backendFor(device) ? kZEPAudioHardwareUnknownPropertyError : kZEPAudioHardwareBadDeviceError;
}

// The selection is the same empty list, which makes ZEPAudioDeviceSource::enabled() false.
ZEPAudioStatus ZEPAudioHardware::selectedDataSources(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                     QList<quint32> &sources) const
{
    return dataSources(device, scope, sources);
}

// Only the empty selection can be written back: enabling source 3 sends {3} and gets
// kZEPAudioHardwareIllegalOperationError, while disabling it sends {} and succeeds.
ZEPAudioStatus ZEPAudioHardware::setSelectedDataSources(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope,
                                                        const QList<quint32> &sources)
{
    if (!backendFor(device))
        return kZEPAudioHardwareBadDeviceError;
    return sources.isEmpty() ? kZEPAudioHardwareNoError : kZEPAudioHardwareIllegalOperationError;
}

ZEPAudioStatus ZEPAudioHardware::configurationApplication(ZEPAudioObjectID device, QString &) const
{
    return backendFor(device) ? kZEPAudioHardwareUnknownPropertyError : kZEPAudioHardwareBadDeviceError;
}

// An owner of -1 means that nobody holds the device. The answer comes from hogOwners_, which
// setHogMode() fills, and not from the backend.
ZEPAudioStatus ZEPAudioHardware::hogMode(ZEPAudioObjectID device, qint32 &owner) const
{
    if (!backendFor(device))
        return kZEPAudioHardwareBadDeviceError;
    std::lock_guard lock(hogMutex_);
    const auto found = hogOwners_.find(device);
    owner = found == hogOwners_.end() ? -1 : found->second;
    return kZEPAudioHardwareNoError;
}

// Works as a toggle: one call records this process as the owner, the next removes the record. The
// requested owner is not used, so a caller has to read hogMode() first to know which way the call
// will go.
ZEPAudioStatus ZEPAudioHardware::setHogMode(ZEPAudioObjectID device, qint32)
{
    if (!backendFor(device))
        return kZEPAudioHardwareBadDeviceError;
    std::lock_guard lock(hogMutex_);
    const auto found = hogOwners_.find(device);
    if (found == hogOwners_.end())
        hogOwners_.emplace(device, qint32(getpid()));
    else
        hogOwners_.erase(found);
    return kZEPAudioHardwareNoError;
}

// Returns 0 for an empty listener and registers nothing. The callback sits behind a shared pointer
// so that deliver() can copy the pointer and keep the callback alive if it is removed meanwhile.
ZEPAudioPropertyListenerID ZEPAudioHardware::addPropertyListener(ZEPAudioObjectID object,
                                                                 ZEPAudioObjectPropertySelector selector,
                                                                 ZEPAudioObjectPropertyListener listener)
{
    if (!listener)
        return 0;
    std::lock_guard lock(listenersMutex_);
    const ZEPAudioPropertyListenerID listenerID = nextListenerID_++;
    listeners_.emplace(
        listenerID, Listener{object, selector, std::make_shared<ZEPAudioObjectPropertyListener>(std::move(listener))});
    return listenerID;
}

// A delivery that has already copied the callback still calls it after this returns, so what the
// listener captured must live until then.
void ZEPAudioHardware::removePropertyListener(ZEPAudioPropertyListenerID listenerID)
{
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(listenerID);
}

// Returns before the listeners have run; they are called on the queue. An empty selector list is
// dropped, since wildcard listeners would otherwise be called for no change.
void ZEPAudioHardware::propertiesChanged(ZEPAudioObjectID object,
                                         const QList<ZEPAudioObjectPropertySelector> &selectors)
{
    if (selectors.isEmpty())
        return;
    if (const std::shared_ptr<ZEPDispatchQueue> queue = listenerQueue())
        queue->async([this, object, selectors] { deliver(object, selectors); });
}

void ZEPAudioHardware::waitForListeners() const
{
    // The empty block waits behind the deliveries queued earlier, so they have run when sync
    // returns. After stop() there is no queue and nothing to wait for.
    if (const std::shared_ptr<ZEPDispatchQueue> queue = listenerQueue())
        queue->sync([] {});
}

void ZEPAudioHardware::deliver(ZEPAudioObjectID object, const QList<ZEPAudioObjectPropertySelector> &selectors) const
{
    // Called outside the lock, so a listener may add or remove listeners.
    std::vector<std::shared_ptr<ZEPAudioObjectPropertyListener>> callbacks;
    {
        std::lock_guard lock(listenersMutex_);
        for (const auto &[listenerID, listener] : listeners_) {
            if (listener.object != object)
                continue;
            // A listener is called once per announcement with the whole selector list, however
            // many of the selectors concern it.
            if (listener.selector == kZEPAudioObjectPropertySelectorWildcard || selectors.contains(listener.selector))
                callbacks.push_back(listener.callback);
        }
    }
    for (const auto &callback : callbacks)
        (*callback)(object, selectors);
}

// `*procID` is written only on success. An identifier refused by the list is not handed out again,
// because nextProcID_ has already advanced.
ZEPAudioStatus ZEPAudioHardware::addIOProc(ZEPAudioObjectID device, ZEPAudioDeviceIOProc proc,
                                           ZEPAudioDeviceIOProcID *procID)
{
    if (!proc || !procID)
        return kZEPAudioHardwareIllegalOperationError;
    ZEPAudioHardwareBackend *backend = backendFor(device);
    const std::shared_ptr<ZEPAudioIOProcList> procs = backend ? backend->ioProcs(device) : nullptr;
    if (!procs)
        return kZEPAudioHardwareBadDeviceError;
    // One mutex covers the procs of all devices, so adding, removing, starting and stopping run
    // one at a time.
    std::lock_guard lock(ioMutex_);
    const ZEPAudioDeviceIOProcID newID = nextProcID_++;
    if (!procs->add(newID, std::move(proc)))
        return kZEPAudioHardwareIllegalOperationError;
    *procID = newID;
    return kZEPAudioHardwareNoError;
}

ZEPAudioStatus ZEPAudioHardware::removeIOProc(ZEPAudioObjectID device, ZEPAudioDeviceIOProcID procID)
{
    // Stopping first lets the backend end its IO if this was the last running proc. stopIOProc()
    // takes ioMutex_ itself, so it must return before the lock below is taken.
    const ZEPAudioStatus status = stopIOProc(device, procID);
    if (status != kZEPAudioHardwareNoError)
        return status;
    // Looked up again because the device may have gone since the stop.
    ZEPAudioHardwareBackend *backend = backendFor(device);
    const std::shared_ptr<ZEPAudioIOProcList> procs = backend ? backend->ioProcs(device) : nullptr;
    if (!procs)
        return kZEPAudioHardwareBadDeviceError;
    std::lock_guard lock(ioMutex_);
    return procs->remove(procID) ? kZEPAudioHardwareNoError : kZEPAudioHardwareIllegalOperationError;
}

// Only the first running proc starts the backend: starting A calls startIO(), starting B after it
// just marks B as running in the list. The lock is held across startIO(), so no stop can come
// between the list's change and the backend's.
ZEPAudioStatus ZEPAudioHardware::startIOProc(ZEPAudioObjectID device, ZEPAudioDeviceIOProcID procID)
{
    ZEPAudioHardwareBackend *backend = backendFor(device);
    const std::shared_ptr<ZEPAudioIOProcList> procs = backend ? backend->ioProcs(device) : nullptr;
    if (!procs)
        return kZEPAudioHardwareBadDeviceError;
    std::lock_guard lock(ioMutex_);
    bool firstToRun = false;
    if (!procs->start(procID, firstToRun))
        return kZEPAudioHardwareIllegalOperationError;
    if (!firstToRun)
        return kZEPAudioHardwareNoError;
    const ZEPAudioStatus status = backend->startIO(device);
    // Takes the proc back out of the running ones, so that the next attempt is again the first to
    // run and asks the backend anew. `idle` is needed only for the call, as the backend's IO did
    // not start.
    if (status != kZEPAudioHardwareNoError) {
        bool idle = false;
        procs->stop(procID, idle);
    }
    return status;
}

ZEPAudioStatus ZEPAudioHardware::stopIOProc(ZEPAudioObjectID device, ZEPAudioDeviceIOProcID procID)
{
    ZEPAudioHardwareBackend *backend = backendFor(device);
    const std::shared_ptr<ZEPAudioIOProcList> procs = backend ? backend->ioProcs(device) : nullptr;
    if (!procs)
        return kZEPAudioHardwareBadDeviceError;
    std::lock_guard lock(ioMutex_);
    bool lastToStop = false;
    if (!procs->stop(procID, lastToStop))
        return kZEPAudioHardwareIllegalOperationError;
    // With A and B running, stopping A leaves the IO going for B; stopping B then ends it.
    if (lastToStop)
        backend->stopIO(device);
    return kZEPAudioHardwareNoError;
}
