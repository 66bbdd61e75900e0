#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "devices/ZEPAudioDevice.h"
#include "devices/ZEPAudioHardwareTypes.h"
#include "graph/ZEPHeadAudioProcessor.h"

#include <memory>
#include <mutex>

// Why a device head refused; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPOSXHardwareAudioProcessorError, DeviceUnavailable = 1)

/*
    The head on an audio device of the audio-device layer (ALSA, JACK or a
    virtual device, whichever backend holds the device: the class keeps the
    name stored documents and notifications know it by). As input head it
    registers an I/O procedure for the device's input and pushes every
    captured block into the graph; as render head it registers one for the
    output and fills every output block by pulling the graph. Descriptions
    ask for it as "ZEPHardwareAudioProcessor" (or by its own name).

        auto head = ZEPAudioProcessor::make<ZEPOSXHardwareAudioProcessor>();
        head->setDevice(ZEPAudioDevice::deviceWithUID(uid));   // or none: the default

    A head given no device opens the system default device of its direction
    when it initialises, and keeps it. Initialising makes the head's block
    buffer (one channel per device channel of the direction, the device's
    buffer size), registers the I/O procedure and a nominal-rate listener,
    and sets the format of the connection on the graph side.

    When the device's nominal rate changes, the listener hands the restart
    to the main queue, where the models the graph is built from live: the
    whole stream is restarted (stop, uninitialise, initialise, start when
    it ran; each step only after the one before worked) holding the
    stream's control mutex, a failure is shown through the stream's
    `presentError`, and then "ZEPAudioDeviceSampleRateChanged" is posted on
    the main thread with a ZEPAudioDevice for that device as object (valid
    during delivery). Changes that arrive while a restart of the stream
    waits on the main queue join it (the restart reads the rate when it
    runs): several at once, or one heard by both heads of a device, rebuild
    the graph once, and each is still posted. A head or stream that is
    gone by then is left alone; without an application running the main
    queue, neither happens.
    Storing a device posts "ZEPOSXHardwareAudioProcessorAudioDeviceDidChange"
    (no object).

    Threads: configuration on the main thread; `renderAudioToBuffer` and
    `inputWithBuffer` on the device's I/O threads, where they neither
    allocate nor lock.
*/
class ZEPOSXHardwareAudioProcessor : public ZEPHeadAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPOSXHardwareAudioProcessor)

public:
    ZEPOSXHardwareAudioProcessor() = default;
    // Stops the head and closes its device when still open.
    ~ZEPOSXHardwareAudioProcessor() override;

    // The device, or null (the default is taken at initialisation).
    ZEPAudioDeviceRef device() const { return device_; }
    // Stores the device (null allowed) and posts the did-change
    // notification; the same device again does nothing. Fails with
    // ZEPAudioProcessorError 1 while initialised and keeps the old one.
    [[nodiscard]] bool setDevice(const ZEPAudioDeviceRef &device, ZEPErrorRef *error = nullptr);

    // Open the device for output or input (see above). On failure nothing
    // stays registered: the head is as before.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    // Removes the I/O procedure (waiting for a block in progress) and the
    // listener, then frees the buffer. Always succeeds.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;

    // Start or stop the device's I/O procedure; each succeeds at once when
    // already in that state, and fails with the device layer's status (a
    // ZEPAudioDeviceError). A procedure that went with its device (gone,
    // or back as a new device) counts as stopped; after any stop, failed
    // or not, the head is not running (`uninitialize` removes the
    // procedure in any case).
    [[nodiscard]] bool start(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool stop(ZEPErrorRef *error = nullptr) override;

    // One output block (I/O thread): renders the graph into the head's
    // buffer and adds its channels, in order, onto the platform's
    // channels. Renders the platform's frame count up to the buffer's
    // capacity; never writes beyond a platform buffer, and leaves platform
    // channels the head has no channel for untouched.
    void renderAudioToBuffer(AudioBufferList *output, const ZEPAudioTimeStamp &timestamp) noexcept;
    // One input block (I/O thread): copies the platform's channels, in
    // order, into the head's buffer and pushes it into the graph. Reads no
    // more frames or channels than either side has.
    void inputWithBuffer(const AudioBufferList *input, const ZEPAudioTimeStamp &timestamp) noexcept;

    // Restarts the stream when the head is initialised and shows a failed
    // restart (main thread).
    void deviceSampleRateChanged();

    void setStream(ZEPAudioStream *stream) noexcept override;

private:
    struct Direction;

    [[nodiscard]] bool open(const Direction &direction, ZEPErrorRef *error);
    [[nodiscard]] bool chooseDefaultDevice(const Direction &direction, ZEPErrorRef *error);
    [[nodiscard]] bool addSampleRateListener(ZEPErrorRef *error);
    [[nodiscard]] bool restartStream(ZEPAudioStream &owner, ZEPErrorRef *error);
    void close() noexcept;
    // Frames of this block: the platform's, up to the buffer's capacity.
    quint64 blockFrames(const AudioBufferList &platform) const noexcept;
    std::shared_ptr<std::recursive_mutex> streamControlMutex() const;

    ZEPAudioDeviceRef device_;
    // Written only while no procedure is registered, so the I/O thread
    // reads them without a lock.
    std::shared_ptr<ZEPAudioBufferList> buffer_;
    ZEPAudioDeviceIOProcID procID_ = 0;
    ZEPAudioObjectID procDevice_ = kZEPAudioObjectUnknown;
    ZEPAudioPropertyListenerID listenerID_ = 0;

    // The stream's control mutex, copied when the head joins a stream so
    // a restart can wait for it without touching a stream that may be gone.
    mutable std::mutex controlMutexLock_;
    std::shared_ptr<std::recursive_mutex> streamControlMutex_;
};
