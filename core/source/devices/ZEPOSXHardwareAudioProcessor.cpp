#include "devices/ZEPOSXHardwareAudioProcessor.h"

#include "devices/ZEPAudioHardware.h"
#include "foundation/dispatch/ZEPMainQueue.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "graph/ZEPAudioBus.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioStream.h"

#include <algorithm>
#include <type_traits>

ZEP_REGISTER_PROCESSOR(ZEPOSXHardwareAudioProcessor)

// Descriptions name the platform's device head generically; the name makes
// the head of this platform, found by its own class name.
namespace {
[[maybe_unused]] const bool zepRegisteredHardwareHead = [] {
    ZEPAudioProcessorRegistry::shared().add(QStringLiteral("ZEPHardwareAudioProcessor"), [] {
        return ZEPAudioProcessorRegistry::shared().create(QStringLiteral("ZEPOSXHardwareAudioProcessor"));
    });
    return true;
}();
} // namespace

struct ZEPOSXHardwareAudioProcessor::Direction
{
    bool output;
    ZEPAudioObjectPropertyScope scope;
    const char *initializeActionKey;
};

namespace {

const QString deviceDidChange = QStringLiteral("ZEPOSXHardwareAudioProcessorAudioDeviceDidChange");
const QString sampleRateChanged = QStringLiteral("ZEPAudioDeviceSampleRateChanged");

ZEPAudioHardware &hardware()
{
    return ZEPAudioHardware::shared();
}

// Calls visit(samples, stride, headChannel, frames) for every channel of
// the platform's (possibly interleaved) buffers, counting head channels
// across the buffers; channels beyond the head's and frames beyond either
// side's are never visited.
template <class List, class Visit>
void forEachPlatformChannel(List &list, quint64 headChannels, quint64 headFrames, Visit visit) noexcept
{
    using Sample = std::conditional_t<std::is_const_v<List>, const float, float>;
    quint64 headChannel = 0;
    for (quint32 index = 0; index < list.mNumberBuffers; ++index) {
        const auto &platform = list.mBuffers[index];
        const quint32 stride = platform.mNumberChannels;
        if (stride == 0)
            continue;
        const quint64 frames = std::min<quint64>(headFrames, platform.mDataByteSize / (sizeof(float) * stride));
        auto *samples = static_cast<Sample *>(platform.mData);
        for (quint32 channel = 0; channel < stride; ++channel, ++headChannel) {
            if (samples && headChannel < headChannels)
                visit(samples + channel, stride, headChannel, frames);
        }
    }
}

void setTime(ZEPAudioStreamRenderInfo &info, const ZEPAudioTimeStamp &timestamp) noexcept
{
    info.setHostTime(timestamp.mHostTime);
    info.setSampleTime(static_cast<qint64>(timestamp.mSampleTime)); // truncates toward zero
}

void sampleRateListener(const std::weak_ptr<ZEPAudioProcessor> &weakHead,
                        const std::shared_ptr<std::atomic<bool>> &restartQueued, ZEPAudioObjectID object,
                        const QList<ZEPAudioObjectPropertySelector> &changed)
{
    if (!changed.contains(kZEPAudioDevicePropertyNominalSampleRate))
        return;
    // A restart of the stream already queued reads the rate when it runs,
    // so it serves this change too (and the other head's, on a device that
    // has both): changes that arrive together rebuild the graph once.
    const bool restart = !restartQueued || !restartQueued->exchange(true);
    // The restart builds the graph, which reads the main thread's models:
    // it runs there, and every change is posted once the graph has the rate.
    ZEPMainQueue::async([weakHead, restartQueued, object, restart] {
        if (restart) {
            // From here on a change needs a restart of its own.
            if (restartQueued)
                restartQueued->store(false);
            if (auto head = std::static_pointer_cast<ZEPOSXHardwareAudioProcessor>(weakHead.lock()))
                head->deviceSampleRateChanged();
        }
        const ZEPAudioDevice device(object);
        ZEPNotificationCenter::defaultCenter().post(sampleRateChanged, &device);
    });
}

} // namespace

ZEPOSXHardwareAudioProcessor::~ZEPOSXHardwareAudioProcessor()
{
    // A head going away has no one to tell of a failed stop, and `close`
    // removes the procedure in any case.
    (void)ZEPOSXHardwareAudioProcessor::stop();
    close();
}

bool ZEPOSXHardwareAudioProcessor::setDevice(const ZEPAudioDeviceRef &device, ZEPErrorRef *error)
{
    const bool same = device && device_ ? *device == *device_ : device == device_;
    if (same)
        return true;
    if (isInitialized())
        return ZEPAudioProcessorError::report(error, ZEPAudioProcessorError::Running,
                                              "ZEPOSXHardwareAudioProcessor_action_setDevice");
    device_ = device;
    ZEPNotificationCenter::defaultCenter().post(deviceDidChange);
    return true;
}

bool ZEPOSXHardwareAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    return open({true, kZEPAudioObjectPropertyScopeOutput, "ZEPAudioProcessor_action_initializeForRender"}, error);
}

bool ZEPOSXHardwareAudioProcessor::initializeForInput(ZEPErrorRef *error)
{
    return open({false, kZEPAudioObjectPropertyScopeInput, "ZEPAudioProcessor_action_initializeForInput"}, error);
}

bool ZEPOSXHardwareAudioProcessor::open(const Direction &direction, ZEPErrorRef *error)
{
    // A second opening (a head on both sides) replaces the first rather
    // than leaving a procedure registered that nothing removes.
    close();
    if (!device_ && !chooseDefaultDevice(direction, error))
        return false;
    if (!device_->isValid())
        return failInitialize<ZEPOSXHardwareAudioProcessorError>(
            error, ZEPOSXHardwareAudioProcessorError::DeviceUnavailable, direction.initializeActionKey);
    // Failed counts are INT64_MAX: never a size.
    const qint64 channels = device_->numberOfChannelsForScope(direction.scope, error);
    if (channels == ZEPAudioDeviceNotFound)
        return false;
    const qint64 frames = device_->bufferFramesForScope(direction.scope, error);
    if (frames == ZEPAudioDeviceNotFound)
        return false;
    buffer_ = ZEPAudioBufferList::create(quint64(channels), quint64(frames), error);
    if (!buffer_)
        return false;

    const bool output = direction.output;
    const ZEPAudioObjectID deviceID = device_->deviceID();
    const ZEPAudioStatus status = hardware().addIOProc(
        deviceID,
        [this, output](ZEPAudioObjectID, const ZEPAudioTimeStamp &now, const AudioBufferList *in,
                       AudioBufferList *out) {
            if (output && out)
                renderAudioToBuffer(out, now);
            else if (!output && in)
                inputWithBuffer(in, now);
            return kZEPAudioHardwareNoError;
        },
        &procID_, output ? kZEPAudioDeviceIOProcUsesOutput : kZEPAudioDeviceIOProcUsesInput);
    if (status != kZEPAudioHardwareNoError) {
        buffer_.reset();
        return ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_assigningCallback");
    }
    procDevice_ = deviceID;
    if (!addSampleRateListener(error)) {
        close();
        return false;
    }

    if (ZEPAudioConnection *connection = output ? inputConnection() : outputConnection()) {
        connection->setSampleRate(device_->sampleRate());
        connection->setNumberOfChannels(quint64(channels));
        connection->setMaxFrames(quint64(frames));
    }
    return true;
}

bool ZEPOSXHardwareAudioProcessor::chooseDefaultDevice(const Direction &direction, ZEPErrorRef *error)
{
    const ZEPAudioDeviceRef device =
        direction.output ? ZEPAudioDevice::defaultOutputDevice(error) : ZEPAudioDevice::defaultInputDevice(error);
    return device && setDevice(device, error);
}

bool ZEPOSXHardwareAudioProcessor::addSampleRateListener(ZEPErrorRef *error)
{
    // The listener holds the head weakly: a head that is gone is not
    // restarted, and one being restarted stays alive until it is done.
    std::weak_ptr<ZEPAudioProcessor> weakHead = weak_from_this();
    const ZEPAudioStream *owner = stream();
    std::shared_ptr<std::atomic<bool>> restartQueued = owner ? owner->restartQueued() : nullptr;
    listenerID_ = hardware().addPropertyListener(
        procDevice_, kZEPAudioDevicePropertyNominalSampleRate,
        [weakHead, restartQueued](ZEPAudioObjectID object, const QList<ZEPAudioObjectPropertySelector> &changed) {
            sampleRateListener(weakHead, restartQueued, object, changed);
        });
    if (listenerID_ == 0)
        return ZEPAudioDeviceError::report(error, kZEPAudioHardwareUnspecifiedError,
                                           "ZEPAudioDevice_action_assigningPropertyListener");
    return true;
}

void ZEPOSXHardwareAudioProcessor::close() noexcept
{
    // The procedure goes first: removing it waits for a block in progress,
    // which may still use the buffer.
    if (procID_ != 0)
        (void)hardware().removeIOProc(procDevice_, procID_); // a device that is gone took its procedure along
    procID_ = 0;
    setRunning(false);
    if (listenerID_ != 0)
        hardware().removePropertyListener(listenerID_);
    listenerID_ = 0;
    procDevice_ = kZEPAudioObjectUnknown;
    buffer_.reset();
}

bool ZEPOSXHardwareAudioProcessor::uninitialize(ZEPErrorRef *)
{
    close();
    return true;
}

bool ZEPOSXHardwareAudioProcessor::reset(ZEPErrorRef *)
{
    return true;
}

bool ZEPOSXHardwareAudioProcessor::start(ZEPErrorRef *error)
{
    if (isRunning())
        return true;
    const ZEPAudioStatus status = hardware().startIOProc(procDevice_, procID_);
    if (status != kZEPAudioHardwareNoError)
        return ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_starting");
    setRunning(true);
    return true;
}

bool ZEPOSXHardwareAudioProcessor::stop(ZEPErrorRef *error)
{
    if (!isRunning())
        return true;
    const ZEPAudioStatus status = hardware().stopIOProc(procDevice_, procID_);
    setRunning(false);
    // The procedure is gone: its device went away ('!dev'), or came back
    // under its identifier as a new device that never had the procedure
    // ('nope'). Nothing runs it any more, which is what stopping asks for;
    // telling of it would stop the rebuild that takes the device back.
    const bool procedureGone =
        status == kZEPAudioHardwareBadDeviceError || status == kZEPAudioHardwareIllegalOperationError;
    if (status != kZEPAudioHardwareNoError && !procedureGone)
        return ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_stopping");
    return true;
}

quint64 ZEPOSXHardwareAudioProcessor::blockFrames(const AudioBufferList &platform) const noexcept
{
    for (quint32 index = 0; index < platform.mNumberBuffers; ++index) {
        const AudioBuffer &buffer = platform.mBuffers[index];
        if (buffer.mNumberChannels > 0)
            return std::min<quint64>(buffer_->frameCapacity(),
                                     buffer.mDataByteSize / (sizeof(float) * buffer.mNumberChannels));
    }
    return 0;
}

void ZEPOSXHardwareAudioProcessor::renderAudioToBuffer(AudioBufferList *output,
                                                       const ZEPAudioTimeStamp &timestamp) noexcept
{
    ZEPAudioBufferList *buffer = buffer_.get();
    if (!buffer || !output)
        return;
    setTime(info(), timestamp);
    (void)buffer->setFrames(blockFrames(*output)); // `blockFrames` is at most the capacity
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(*buffer, info());
    else
        buffer->clear();
    // The platform hands the block over zeroed, so adding writes it.
    forEachPlatformChannel(*output, buffer->numberOfChannels(), buffer->frames(),
                           [buffer](float *samples, quint32 stride, quint64 channel, quint64 frames) {
                               const float *source = buffer->channel(channel);
                               for (quint64 frame = 0; frame < frames; ++frame)
                                   samples[frame * stride] += source[frame];
                           });
}

void ZEPOSXHardwareAudioProcessor::inputWithBuffer(const AudioBufferList *input,
                                                   const ZEPAudioTimeStamp &timestamp) noexcept
{
    ZEPAudioBufferList *buffer = buffer_.get();
    if (!buffer || !input)
        return;
    setTime(info(), timestamp);
    (void)buffer->setFrames(blockFrames(*input)); // `blockFrames` is at most the capacity
    buffer->clear();
    forEachPlatformChannel(*input, buffer->numberOfChannels(), buffer->frames(),
                           [buffer](const float *samples, quint32 stride, quint64 channel, quint64 frames) {
                               float *target = buffer->channel(channel);
                               for (quint64 frame = 0; frame < frames; ++frame)
                                   target[frame] += samples[frame * stride];
                           });
    if (ZEPAudioOutputBus *bus = outputBus())
        bus->input(*buffer, info());
}

void ZEPOSXHardwareAudioProcessor::deviceSampleRateChanged()
{
    const std::shared_ptr<std::recursive_mutex> control = streamControlMutex();
    if (!control)
        return;
    // Serialised with every other control sequence of the stream; the
    // stream may have let the head go before this turn came.
    const std::lock_guard lock(*control);
    ZEPAudioStream *owner = stream();
    if (!owner || owner->controlMutex() != control || !isInitialized())
        return;
    ZEPErrorRef error;
    if (!restartStream(*owner, &error) && error)
        owner->presentError(error);
}

bool ZEPOSXHardwareAudioProcessor::restartStream(ZEPAudioStream &owner, ZEPErrorRef *error)
{
    // Each step only after the one before worked: a stream left half
    // restarted would show meters frozen without a word.
    const bool wasRunning = isRunning();
    if (!owner.stop(error) || !owner.uninitialize(error) || !owner.initialize(error))
        return false;
    return !wasRunning || owner.start(error);
}

void ZEPOSXHardwareAudioProcessor::setStream(ZEPAudioStream *stream) noexcept
{
    ZEPHeadAudioProcessor::setStream(stream);
    const std::lock_guard lock(controlMutexLock_);
    streamControlMutex_ = stream ? stream->controlMutex() : nullptr;
}

std::shared_ptr<std::recursive_mutex> ZEPOSXHardwareAudioProcessor::streamControlMutex() const
{
    const std::lock_guard lock(controlMutexLock_);
    return streamControlMutex_;
}
