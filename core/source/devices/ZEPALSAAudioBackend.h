#pragma once

#include "devices/ZEPAudioHardwareBackend.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

/*
    The system's sound cards through alsa-lib. Every PCM device of every
    card is one device: its PCM is "hw:CARD=<id>,DEV=<n>", its UID
    "alsa:<card id>:<n>", its name "<card name>: <PCM name>". PCMs named in
    MIROVAN_ALSA_PCMS (comma-separated) come first, with UID
    "alsa:pcm:<name>".

    Between them and the cards come the PCMs that alsa-lib's name hints
    offer for audio work, the way a desktop reaches its sound server:
    "default", "pipewire", "pulse", "sysdefault" and the cards' "dsnoop",
    "dmix" and "plughw" forms (see isAudioWorkPCM). Each is listed once,
    with UID "alsa:pcm:<name>" and the first line of its hint description
    as its name (a PCM of both directions described by one, "Output" or
    "Input", is a "Device" instead; followed by the PCM name in parentheses
    when an earlier device already has that title). "default" is the default device of
    both directions when it is listed. A PCM that cannot be opened is left
    out and reported once on stderr.

    Identifiers are a hash of the UID (FNV-1a, at or above
    kZEPAudioBackendHashedIDBase), so they stay the same across runs;
    a rare clash moves the later UID (in sorted order) to the next free
    value.

    Properties come from the PCM's hardware parameters, read when the
    device is found: channels (the maximum when it is at most 32, else 2
    as plugins offer thousands), the rate range (clamped to 8000-384000 Hz;
    48000 Hz is chosen when offered), the period range as the block-size
    range (clamped to 16-8192; 512 frames by default). A device opened
    elsewhere keeps 2 channels at 48000 Hz until it can be read. The ring of
    a card (and of dmix or plug over one) holds `periods` blocks. A sound
    server's PCM (an I/O plugin: PipeWire's, PulseAudio's, JACK's) moves a
    whole cycle of its graph at once, so its ring holds the longest cycle
    PipeWire runs by default (8192 frames at 48 kHz, as a time) and a block,
    and its playback wakes the writer a quarter of that cycle at a time
    (PipeWire's plugin hands over no more at each of the few pulls of a
    cycle). The output safety offset is the frames queued ahead of the
    block being written (the ring less one block); input blocks are handed
    on as soon as they are captured (safety offset 0).

    A running device has one I/O thread per direction its running
    procedures use (a direction no procedure uses is not opened): blocking
    snd_pcm_writei/readi of one period, in 32-bit float when the device
    takes it, else 32- or 16-bit integers converted to and from float
    (output clipped to the integer range); under- and overruns are
    recovered with snd_pcm_recover. Output starts after its ring less
    one block of silence.

    A device goes as a JACK server that ends does (out of `deviceIDs`,
    kZEPAudioDevicePropertyDeviceIsAlive on it and
    kZEPAudioHardwarePropertyDevices on the system object, a line in the
    log) when its I/O fails for good: recovering fails, or a transfer
    fails again right after each of `failingRecoveries` recoveries made
    `recoveryPause` apart (a lost sound server's PCM, whose recovery
    "works" while every transfer fails at once). Its threads end; its
    procedures are forgotten. Idle devices that no longer open go with
    it (the other PCMs of the same server), and so do idle devices found
    unopenable by a later `rescan`. The backend's thread tries the gone
    devices every `returnInterval` without the lock; one that opens again
    comes back the same way, with no procedures.

    Cards coming and going are noticed by watching /dev and /dev/snd with
    inotify; `rescan` (also a test hook) re-reads the list and announces a
    change of kZEPAudioHardwarePropertyDevices.

    Thread-safe like every backend.
*/
class ZEPALSAAudioBackend : public ZEPAudioHardwareBackend
{
public:
    static constexpr quint32 periods = 2;
    // A device that fails again right after this many recoveries in a
    // row, each tried after the pause, is gone: a quarter to half a
    // second of retries, long enough for a device that only runs late,
    // short enough that meters are not held by a device that went.
    static constexpr int failingRecoveries = 4;
    static constexpr std::chrono::milliseconds recoveryPause{100};
    // How often gone devices are tried.
    static constexpr std::chrono::milliseconds returnInterval{500};

    // The PCMs of MIROVAN_ALSA_PCMS, the hinted PCMs and the cards.
    ZEPALSAAudioBackend();
    // The given PCMs only, plus the cards when `withCards` and the hinted
    // PCMs when `withHints` (tests).
    ZEPALSAAudioBackend(const QStringList &pcmNames, bool withCards, bool withHints = false);
    ~ZEPALSAAudioBackend() override;

    // The PCM names of MIROVAN_ALSA_PCMS (empty entries dropped).
    static QStringList pcmNamesFromEnvironment();
    // Whether a hinted PCM name is one listed for audio work.
    static bool isAudioWorkPCM(const QString &name);
    // The stable identifier of a UID.
    static ZEPAudioObjectID hashedID(const QString &uid) noexcept;

    // Reads the device list again and announces a change.
    void rescan();
    // The recoveries (snd_pcm_recover) the devices' I/O made so far (tests).
    quint64 recoveries() const noexcept;

    // ZEPAudioHardwareBackend
    void attach(ZEPAudioHardwareBackendHost *host) override;
    void detach() override;
    QList<ZEPAudioObjectID> deviceIDs() const override;
    ZEPAudioObjectID defaultDevice(ZEPAudioObjectPropertyScope scope) const override;
    [[nodiscard]] ZEPAudioStatus describe(ZEPAudioObjectID device,
                                          ZEPAudioDeviceDescription &description) const override;
    [[nodiscard]] ZEPAudioStatus setNominalSampleRate(ZEPAudioObjectID device, double rate) override;
    [[nodiscard]] ZEPAudioStatus setBufferFrameSize(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                    quint32 frames) override;
    std::shared_ptr<ZEPAudioIOProcList> ioProcs(ZEPAudioObjectID device) const override;
    [[nodiscard]] ZEPAudioStatus startIO(ZEPAudioObjectID device) override;
    void stopIO(ZEPAudioObjectID device) override;
    [[nodiscard]] ZEPAudioStatus followIOUse(ZEPAudioObjectID device) override;

private:
    struct Found;
    class Device;
    class Stream;
    // A device to try without the lock, and alsa-lib's error when it
    // did not open or failed.
    struct Candidate
    {
        ZEPAudioObjectID id = kZEPAudioObjectUnknown;
        QByteArray pcmName;
        QString name;
        bool input = false;
        bool output = false;
        int error = 0;
    };

    QList<Found> enumerate() const;
    void appendHinted(QList<Found> &found) const;
    void appendCards(QList<Found> &found) const;
    void reportUnopenable(const Found &entry, int error);
    // A device in the list (not gone); under the lock.
    Device *listed(ZEPAudioObjectID device) const;
    ZEPAudioStatus start(Device &device);
    void announce(ZEPAudioObjectID object, ZEPAudioObjectPropertySelector selector) const;

    // The backend's thread: hotplug, failed devices, gone ones' return.
    void watch();
    void wakeWatcher() const noexcept;
    void followHotplug(int hotplug, int &sndWatch);
    void followFailures();
    // Idle devices that no longer open go, but those just probed; the
    // devices that went, for the caller to tell.
    QList<Candidate> retireUnopenable(const QList<ZEPAudioObjectID> &justProbed);
    void lookForReturns();
    // The idle devices gone or not, but those left out.
    QList<Candidate> candidates(bool gone, const QList<ZEPAudioObjectID> &left) const;
    // Whether every direction of the device opens; `error` says why not.
    static bool opens(Candidate &candidate);
    void tellCameOrWent(const QList<Candidate> &devices) const;

    QStringList pcmNames_;
    bool withCards_;
    bool withHints_;
    QStringList reported_; // PCMs already reported as unopenable; under mutex_

    mutable std::mutex mutex_;
    std::map<ZEPAudioObjectID, std::shared_ptr<Device>> devices_;
    QList<ZEPAudioObjectID> order_;
    std::atomic<ZEPAudioHardwareBackendHost *> host_{nullptr};

    const std::shared_ptr<std::atomic<quint64>> recoveries_ = std::make_shared<std::atomic<quint64>>(0);

    std::thread watcher_;
    std::atomic<bool> stopWatching_{false};
    const int wake_; // an eventfd that wakes the watcher
};
