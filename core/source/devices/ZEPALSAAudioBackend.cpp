#include "devices/ZEPALSAAudioBackend.h"

#include "devices/ZEPAudioIOBlock.h"
#include "devices/ZEPAudioIOProcList.h"
#include "devices/ZEPAudioThread.h"

#include <alsa/asoundlib.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr double minimumRate = 8000.0;
constexpr double maximumRate = 384000.0;
constexpr quint32 minimumFrames = 16;
constexpr quint32 maximumFrames = 8192;
constexpr quint32 defaultFrames = 512;
constexpr quint32 pluginChannels = 2;
constexpr quint32 maximumExactChannels = 32;
constexpr int hotplugPollMilliseconds = 250;
// How long stopping waits for an I/O thread, which ends within a period
// unless its server stopped answering.
constexpr std::chrono::milliseconds longestStop{500};
constexpr uint32_t hotplugEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;
// The longest cycle PipeWire's graph runs with its default settings (its
// quantum limit, 8192 frames of its 48 kHz clock), in seconds.
constexpr double longestServerCycleSeconds = 8192.0 / 48000.0;
// The pieces a sound server may take a playback cycle in (see pullFrames).
constexpr snd_pcm_uframes_t serverPullsPerCycle = 4;

ZEPAudioStatus statusFromALSA(int error) noexcept
{
    switch (-error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return kZEPAudioHardwareBadDeviceError;
    case EBUSY:
        return kZEPAudioDeviceBusyError;
    case EINVAL:
        return kZEPAudioDeviceUnsupportedFormatError;
    case EPERM:
    case EACCES:
        return kZEPAudioDevicePermissionsError;
    default:
        return kZEPAudioHardwareUnspecifiedError;
    }
}

snd_pcm_stream_t alsaStream(int direction) noexcept
{
    return direction == ZEPAudioIOProcList::Input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
}

// Whether a sound server serves the PCM: PipeWire's, PulseAudio's and
// JACK's ALSA plugins are I/O plugins. A card, and dmix or plug over one,
// is not.
bool servedBySoundServer(snd_pcm_t *pcm) noexcept
{
    return snd_pcm_type(pcm) == SND_PCM_TYPE_IOPLUG;
}

// `frames` rounded up to whole blocks.
snd_pcm_uframes_t wholeBlocks(snd_pcm_uframes_t frames, snd_pcm_uframes_t block) noexcept
{
    return (frames + block - 1) / block * block;
}

snd_pcm_uframes_t longestServerCycle(double rate) noexcept
{
    return snd_pcm_uframes_t(std::ceil(rate * longestServerCycleSeconds));
}

// The ring to ask for, in frames, for blocks of `block` frames.
//
// A card drains its ring steadily: `periods` blocks keep it fed, and a
// longer ring would only delay what is heard and metered. A sound server
// moves a whole cycle of its graph at once, and takes from a playback ring
// (or puts into a capture ring) only what the ring holds (or has room
// for): a ring shorter than its cycle runs the device at a fraction of its
// rate. Such a ring holds the longest cycle and the block being written,
// in whole blocks.
//
// The meters read the render side, which the output device paces: on a
// starved ring it is asked for half the frames (or fewer), meters half the
// input and loses the rest. The frames the longer ring queues ahead only
// put the render side that much further behind the input (the safety
// offset tells the playthrough), and a card keeps its short ring.
snd_pcm_uframes_t ringFrames(snd_pcm_uframes_t block, double rate, bool soundServer) noexcept
{
    const snd_pcm_uframes_t steady = block * ZEPALSAAudioBackend::periods;
    if (!soundServer || block == 0)
        return steady;
    return std::max(steady, wholeBlocks(longestServerCycle(rate), block) + block);
}

// The frames a playback ring of a sound server must have room for before
// the writer wakes. PipeWire's plugin hands its server at most that many
// frames each time the server pulls, and the server pulls a few times a
// cycle (eight at most): at the block size, a long cycle gets a fraction
// of its frames. A quarter of the longest cycle lets it take a cycle in
// four pulls; the render side then runs a quarter cycle at a time, as it
// does anyway when the server runs cycles that long.
snd_pcm_uframes_t pullFrames(snd_pcm_uframes_t block, double rate) noexcept
{
    return std::max(block, wholeBlocks(longestServerCycle(rate) / serverPullsPerCycle, block));
}

// The safety offsets of a ring of blocks of the description's size: output
// is written a ring less one block ahead; input blocks are handed on as
// soon as they are captured.
void describeRing(ZEPAudioDeviceDescription &description, bool soundServer) noexcept
{
    const quint32 block = description.outputBufferFrames;
    description.outputSafetyOffset = quint32(ringFrames(block, description.nominalSampleRate, soundServer) - block);
    description.inputSafetyOffset = 0;
}

// What one direction of a PCM offers.
struct Capabilities
{
    bool present = false;
    int openError = 0; // alsa-lib's error when the PCM did not open
    quint32 channels = 0;
    ZEPAudioValueRange rates;
    ZEPAudioValueRange frames;
    bool soundServer = false;
};

Capabilities probe(const QByteArray &pcmName, snd_pcm_stream_t stream)
{
    Capabilities capabilities;
    snd_pcm_t *pcm = nullptr;
    const int opened = snd_pcm_open(&pcm, pcmName.constData(), stream, SND_PCM_NONBLOCK);
    if (opened == -EBUSY) {
        // In use elsewhere: there, but unreadable; assume the common case.
        capabilities = {true, 0, pluginChannels, {48000.0, 48000.0}, {double(defaultFrames), double(defaultFrames)}};
        return capabilities;
    }
    if (opened < 0) {
        capabilities.openError = opened;
        return capabilities;
    }
    capabilities.soundServer = servedBySoundServer(pcm);
    snd_pcm_hw_params_t *params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    if (snd_pcm_hw_params_any(pcm, params) >= 0) {
        unsigned int channelsMin = 0, channelsMax = 0, rateMin = 0, rateMax = 0;
        snd_pcm_uframes_t periodMin = 0, periodMax = 0;
        int dir = 0;
        snd_pcm_hw_params_get_channels_min(params, &channelsMin);
        snd_pcm_hw_params_get_channels_max(params, &channelsMax);
        snd_pcm_hw_params_get_rate_min(params, &rateMin, &dir);
        snd_pcm_hw_params_get_rate_max(params, &rateMax, &dir);
        snd_pcm_hw_params_get_period_size_min(params, &periodMin, &dir);
        snd_pcm_hw_params_get_period_size_max(params, &periodMax, &dir);
        capabilities.present = channelsMax > 0;
        capabilities.channels =
            channelsMax <= maximumExactChannels ? channelsMax : std::max<quint32>(channelsMin, pluginChannels);
        capabilities.rates = {std::clamp(double(rateMin), minimumRate, maximumRate),
                              std::clamp(double(rateMax), minimumRate, maximumRate)};
        capabilities.frames = {std::clamp(double(periodMin), double(minimumFrames), double(maximumFrames)),
                               std::clamp(double(periodMax), double(minimumFrames), double(maximumFrames))};
    }
    snd_pcm_close(pcm);
    return capabilities;
}

double preferredRate(const ZEPAudioValueRange &rates) noexcept
{
    for (const double rate : {48000.0, 44100.0}) {
        if (rate >= rates.mMinimum && rate <= rates.mMaximum)
            return rate;
    }
    return rates.mMinimum;
}

ZEPAudioDeviceDescription describeFrom(const QString &name, const QString &uid, const Capabilities &input,
                                       const Capabilities &output)
{
    ZEPAudioDeviceDescription description;
    description.name = name;
    description.uid = uid;
    description.inputChannels = input.present ? input.channels : 0;
    description.outputChannels = output.present ? output.channels : 0;
    // One rate and block size serve both directions: offer what both take.
    ZEPAudioValueRange rates = output.present ? output.rates : input.rates;
    ZEPAudioValueRange frames = output.present ? output.frames : input.frames;
    if (input.present && output.present) {
        const ZEPAudioValueRange common{std::max(input.rates.mMinimum, output.rates.mMinimum),
                                        std::min(input.rates.mMaximum, output.rates.mMaximum)};
        if (common.mMinimum <= common.mMaximum)
            rates = common;
        const ZEPAudioValueRange commonFrames{std::max(input.frames.mMinimum, output.frames.mMinimum),
                                              std::min(input.frames.mMaximum, output.frames.mMaximum)};
        if (commonFrames.mMinimum <= commonFrames.mMaximum)
            frames = commonFrames;
    }
    description.sampleRates = {rates};
    description.nominalSampleRate = preferredRate(rates);
    description.bufferFrameRange = frames;
    const auto blockFrames = quint32(std::clamp(double(defaultFrames), frames.mMinimum, frames.mMaximum));
    description.inputBufferFrames = description.outputBufferFrames = blockFrames;
    describeRing(description, input.soundServer || output.soundServer);
    return description;
}

// Interleaved samples in the device's format to and from float.
void toFloat(snd_pcm_format_t format, const char *bytes, ZEPAudioIOBlock &block) noexcept
{
    const quint32 channels = block.channels();
    for (quint32 frame = 0; frame < block.frames(); ++frame) {
        for (quint32 channel = 0; channel < channels; ++channel) {
            const std::size_t index = std::size_t(frame) * channels + channel;
            float value = 0.0f;
            if (format == SND_PCM_FORMAT_FLOAT_LE) {
                std::memcpy(&value, bytes + index * 4, 4);
            } else if (format == SND_PCM_FORMAT_S32_LE) {
                qint32 sample = 0;
                std::memcpy(&sample, bytes + index * 4, 4);
                value = float(double(sample) / 2147483648.0);
            } else {
                qint16 sample = 0;
                std::memcpy(&sample, bytes + index * 2, 2);
                value = float(sample) / 32768.0f;
            }
            block.channel(channel)[frame] = value;
        }
    }
}

void fromFloat(snd_pcm_format_t format, ZEPAudioIOBlock &block, char *bytes) noexcept
{
    const quint32 channels = block.channels();
    for (quint32 frame = 0; frame < block.frames(); ++frame) {
        for (quint32 channel = 0; channel < channels; ++channel) {
            const std::size_t index = std::size_t(frame) * channels + channel;
            const float value = block.channel(channel)[frame];
            if (format == SND_PCM_FORMAT_FLOAT_LE) {
                std::memcpy(bytes + index * 4, &value, 4);
            } else if (format == SND_PCM_FORMAT_S32_LE) {
                const auto sample =
                    qint32(std::clamp(std::lrint(double(value) * 2147483648.0), -2147483648L, 2147483647L));
                std::memcpy(bytes + index * 4, &sample, 4);
            } else {
                const auto sample = qint16(std::clamp(std::lrint(double(value) * 32768.0), -32768L, 32767L));
                std::memcpy(bytes + index * 2, &sample, 2);
            }
        }
    }
}

// "a,b, c" -> {"a", "b", "c"}.
QStringList splitNames(const QString &text)
{
    QStringList names;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

// A name hint's field ("NAME", "DESC", "IOID"); empty when absent.
QString hintField(const void *hint, const char *field)
{
    char *value = snd_device_name_get_hint(hint, field);
    QString text = QString::fromUtf8(value);
    free(value);
    return text;
}

// The title of a device that records and plays. A configuration may
// describe such a PCM by one direction (pipewire-alsa's "default" is
// "Default ALSA Output (currently PipeWire Media Server)"), which would
// list an output among the inputs: the one direction's word gives way to
// "Device". A title naming both directions, or neither, stays.
QString titleForBothDirections(const QString &title)
{
    static const QRegularExpression output(QStringLiteral("\\bOutput\\b"));
    static const QRegularExpression input(QStringLiteral("\\bInput\\b"));
    const bool namesOutput = title.contains(output);
    if (namesOutput == title.contains(input))
        return title;
    QString neutral = title;
    return neutral.replace(namesOutput ? output : input, QStringLiteral("Device"));
}

} // namespace

// One device found by a scan, and the directions worth probing.
struct ZEPALSAAudioBackend::Found
{
    QString uid;
    QByteArray pcmName;
    QString name;
    bool input = true;
    bool output = true;
};

// One direction of a running device: its PCM and I/O thread.
class ZEPALSAAudioBackend::Stream : public std::enable_shared_from_this<Stream>
{
public:
    Stream(int direction, ZEPAudioObjectID device, std::shared_ptr<ZEPAudioIOProcList> procs,
           std::shared_ptr<std::atomic<quint64>> recoveries)
        : direction_(direction), device_(device), procs_(std::move(procs)), recoveries_(std::move(recoveries))
    {
    }

    ~Stream() { stop(); }

    // Opens and configures the PCM, then starts the thread. `frames` may
    // come back changed to what the device granted.
    ZEPAudioStatus start(const QByteArray &pcmName, quint32 channels, double rate, quint32 &frames,
                         std::function<void()> failed)
    {
        int result = snd_pcm_open(&pcm_, pcmName.constData(), alsaStream(direction_), 0);
        if (result < 0) {
            pcm_ = nullptr;
            return statusFromALSA(result);
        }
        const ZEPAudioStatus status = configure(channels, rate, frames);
        if (status != kZEPAudioHardwareNoError) {
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
            return status;
        }
        if (!block_.prepare(channels, quint32(period_))) {
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
            return kZEPAudioHardwareUnspecifiedError;
        }
        bytes_.assign(std::size_t(period_) * channels * snd_pcm_format_physical_width(format_) / 8, 0);
        frames = quint32(period_);
        failed_ = std::move(failed);
        stopRequested_.store(false);
        hasFailed_.store(false);
        // The thread keeps its stream alive, so a procedure may stop its
        // own device: the thread then ends on its own.
        ended_ = std::promise<void>();
        threadEnded_ = ended_.get_future();
        thread_ = std::thread([self = shared_from_this()] {
            self->direction_ == ZEPAudioIOProcList::Input ? self->runInput() : self->runOutput();
            self->ended_.set_value();
        });
        return kZEPAudioHardwareNoError;
    }

    // Whether its thread ended because the device failed for good, and
    // alsa-lib's last error.
    bool hasFailed() const noexcept { return hasFailed_.load(std::memory_order_acquire); }
    int error() const noexcept { return error_.load(std::memory_order_relaxed); }

    void stop()
    {
        stopRequested_.store(true, std::memory_order_release);
        if (thread_.joinable()) {
            // A thread held in a transfer by a server that stopped
            // answering (a frozen sound server) is let go rather than
            // waited for; it closes the PCM when its call returns, since
            // it holds the last reference then.
            if (thread_.get_id() == std::this_thread::get_id()
                || threadEnded_.wait_for(longestStop) != std::future_status::ready) {
                thread_.detach();
                return;
            }
            thread_.join();
        }
        if (pcm_) {
            snd_pcm_drop(pcm_);
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
        }
    }

    // The frames written ahead of the block being written: the ring the
    // device granted, less that block.
    quint32 framesQueuedAhead() const noexcept { return quint32(buffer_ > period_ ? buffer_ - period_ : 0); }

private:
    ZEPAudioStatus configure(quint32 channels, double rate, quint32 frames)
    {
        snd_pcm_hw_params_t *params = nullptr;
        snd_pcm_hw_params_alloca(&params);
        int result = snd_pcm_hw_params_any(pcm_, params);
        if (result >= 0)
            result = snd_pcm_hw_params_set_access(pcm_, params, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (result < 0)
            return statusFromALSA(result);
        format_ = SND_PCM_FORMAT_UNKNOWN;
        for (const snd_pcm_format_t format : {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE}) {
            if (snd_pcm_hw_params_test_format(pcm_, params, format) == 0) {
                format_ = format;
                break;
            }
        }
        if (format_ == SND_PCM_FORMAT_UNKNOWN || snd_pcm_hw_params_set_format(pcm_, params, format_) < 0
            || snd_pcm_hw_params_set_channels(pcm_, params, channels) < 0
            || snd_pcm_hw_params_set_rate(pcm_, params, static_cast<unsigned int>(rate), 0) < 0)
            return kZEPAudioDeviceUnsupportedFormatError;
        snd_pcm_uframes_t period = frames;
        int dir = 0;
        snd_pcm_hw_params_set_period_size_near(pcm_, params, &period, &dir);
        const bool soundServer = servedBySoundServer(pcm_);
        snd_pcm_uframes_t buffer = ringFrames(period, rate, soundServer);
        snd_pcm_hw_params_set_buffer_size_near(pcm_, params, &buffer);
        result = snd_pcm_hw_params(pcm_, params);
        if (result < 0)
            return statusFromALSA(result);
        snd_pcm_hw_params_get_period_size(params, &period_, &dir);
        snd_pcm_hw_params_get_buffer_size(params, &buffer_);
        if (period_ == 0 || period_ > maximumFrames)
            return kZEPAudioDeviceUnsupportedFormatError;
        if (direction_ == ZEPAudioIOProcList::Output) {
            snd_pcm_sw_params_t *software = nullptr;
            snd_pcm_sw_params_alloca(&software);
            snd_pcm_sw_params_current(pcm_, software);
            snd_pcm_sw_params_set_start_threshold(pcm_, software, buffer_);
            if (soundServer)
                snd_pcm_sw_params_set_avail_min(
                    pcm_, software,
                    std::max(period_, std::min(pullFrames(period_, rate), snd_pcm_uframes_t(framesQueuedAhead()))));
            snd_pcm_sw_params(pcm_, software);
        }
        return kZEPAudioHardwareNoError;
    }

    // Moves `frames` frames through the PCM, recovering from xruns; false
    // when the device failed for good or stopping was asked. A device
    // that fails again right after it was recovered is failing, not
    // running late: on a lost server connection recovering keeps
    // "working" while every transfer fails at once. It gets
    // `failingRecoveries` more tries, `recoveryPause` apart.
    bool transfer(char *bytes, snd_pcm_uframes_t frames) noexcept
    {
        const std::size_t frameBytes = std::size_t(block_.channels()) * snd_pcm_format_physical_width(format_) / 8;
        int failedRecoveries = 0;
        bool recovered = false; // and no frame moved since
        while (frames > 0) {
            if (stopRequested_.load(std::memory_order_acquire))
                return false;
            snd_pcm_sframes_t done = direction_ == ZEPAudioIOProcList::Input ? snd_pcm_readi(pcm_, bytes, frames)
                                                                             : snd_pcm_writei(pcm_, bytes, frames);
            if (done == -EAGAIN)
                continue;
            if (done < 0) {
                error_.store(int(done), std::memory_order_relaxed);
                if (recovered && (++failedRecoveries > failingRecoveries || !pauseAfterFailedRecovery()))
                    return false;
                recoveries_->fetch_add(1, std::memory_order_relaxed);
                if (snd_pcm_recover(pcm_, int(done), 1) < 0)
                    return false;
                recovered = true;
                continue;
            }
            recovered = false;
            failedRecoveries = 0;
            bytes += std::size_t(done) * frameBytes;
            frames -= snd_pcm_uframes_t(done);
        }
        return true;
    }

    // Waits `recoveryPause`, in slices so a stop is not held up; false
    // when stopping was asked.
    bool pauseAfterFailedRecovery() const noexcept
    {
        constexpr auto slice = std::chrono::milliseconds(10);
        for (auto waited = std::chrono::milliseconds(0); waited < recoveryPause; waited += slice) {
            if (stopRequested_.load(std::memory_order_acquire))
                return false;
            std::this_thread::sleep_for(slice);
        }
        return !stopRequested_.load(std::memory_order_acquire);
    }

    void runOutput() noexcept
    {
        ZEPAudioThreadBecomeIOThread("alsa-output");
        // Silence ahead, so the first blocks have room before the device
        // starts (its start threshold is the whole ring).
        bool alive = true;
        for (snd_pcm_uframes_t queued = period_; alive && queued < buffer_; queued += period_)
            alive = transfer(bytes_.data(), period_);
        double sampleTime = 0.0;
        while (alive && !stopRequested_.load(std::memory_order_acquire)) {
            block_.clear();
            procs_->run(ZEPAudioIOProcList::Output, device_, ZEPAudioTimeStampAt(sampleTime, ZEPAudioHostTimeNow()),
                        nullptr, block_.list());
            fromFloat(format_, block_, bytes_.data());
            alive = transfer(bytes_.data(), period_);
            sampleTime += double(period_);
        }
        finish(alive);
    }

    void runInput() noexcept
    {
        ZEPAudioThreadBecomeIOThread("alsa-input");
        double sampleTime = 0.0;
        bool alive = true;
        while (alive && !stopRequested_.load(std::memory_order_acquire)) {
            alive = transfer(bytes_.data(), period_);
            if (!alive)
                break;
            toFloat(format_, bytes_.data(), block_);
            procs_->run(ZEPAudioIOProcList::Input, device_, ZEPAudioTimeStampAt(sampleTime, ZEPAudioHostTimeNow()),
                        block_.list(), nullptr);
            sampleTime += double(period_);
        }
        finish(alive);
    }

    void finish(bool alive)
    {
        if (alive || stopRequested_.load(std::memory_order_acquire))
            return;
        hasFailed_.store(true, std::memory_order_release);
        if (failed_)
            failed_();
    }

    const int direction_;
    const ZEPAudioObjectID device_;
    const std::shared_ptr<ZEPAudioIOProcList> procs_;
    snd_pcm_t *pcm_ = nullptr;
    snd_pcm_format_t format_ = SND_PCM_FORMAT_UNKNOWN;
    snd_pcm_uframes_t period_ = 0;
    snd_pcm_uframes_t buffer_ = 0;
    ZEPAudioIOBlock block_;
    std::vector<char> bytes_;
    const std::shared_ptr<std::atomic<quint64>> recoveries_;
    std::function<void()> failed_;
    std::thread thread_;
    std::promise<void> ended_;
    std::future<void> threadEnded_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> hasFailed_{false};
    std::atomic<int> error_{0};
};

class ZEPALSAAudioBackend::Device
{
public:
    Device(ZEPAudioObjectID objectID, const Found &found, const ZEPAudioDeviceDescription &initialDescription,
           std::shared_ptr<std::atomic<quint64>> recoveryCount, bool servedBySoundServer)
        : id(objectID),
          pcmName(found.pcmName),
          soundServer(servedBySoundServer),
          description(initialDescription),
          recoveries(std::move(recoveryCount))
    {
    }

    const ZEPAudioObjectID id;
    const QByteArray pcmName;
    const bool soundServer;
    // Guarded by the backend's lock from here on.
    ZEPAudioDeviceDescription description;
    // Procedures of a device that went are forgotten: it comes back with none.
    std::shared_ptr<ZEPAudioIOProcList> procs = std::make_shared<ZEPAudioIOProcList>();
    std::shared_ptr<Stream> streams[2];
    bool gone = false; // failed, or no longer opens: out of the list until it opens again
    // A failure of threads stopped before the watcher took it, until it
    // does or the device starts again.
    int keptFailure = 0;
    const std::shared_ptr<std::atomic<quint64>> recoveries;

    bool running() const noexcept { return streams[0] || streams[1]; }
    // alsa-lib's error that ended a direction's I/O for good; 0 while none did.
    int failure() const noexcept
    {
        for (const std::shared_ptr<Stream> &stream : streams) {
            if (stream && stream->hasFailed())
                return failureOf(*stream);
        }
        return keptFailure;
    }
    static int failureOf(const Stream &stream) noexcept { return stream.error() < 0 ? stream.error() : -EIO; }

    // Runs the directions the running procedures use and no other: a
    // device chosen only to record opens no playback (a sound server
    // would show a second stream playing silence). Called again when
    // their use changes, it opens and closes directions to match.
    ZEPAudioStatus start(const std::function<void()> &failed)
    {
        const bool wasRunning = running();
        for (const auto direction : {ZEPAudioIOProcList::Input, ZEPAudioIOProcList::Output}) {
            const quint32 channels =
                direction == ZEPAudioIOProcList::Input ? description.inputChannels : description.outputChannels;
            if (channels == 0 || !procs->runningUses(direction)) {
                stop(direction);
                continue;
            }
            if (streams[direction])
                continue;
            auto stream = std::make_shared<Stream>(direction, id, procs, recoveries);
            quint32 frames = description.outputBufferFrames;
            const ZEPAudioStatus status =
                stream->start(pcmName, channels, description.nominalSampleRate, frames, failed);
            if (status != kZEPAudioHardwareNoError) {
                if (!wasRunning)
                    stop();
                return status;
            }
            if (direction == ZEPAudioIOProcList::Output)
                description.outputSafetyOffset = stream->framesQueuedAhead();
            streams[direction] = std::move(stream);
        }
        return kZEPAudioHardwareNoError;
    }

    void stop()
    {
        for (const auto direction : {ZEPAudioIOProcList::Input, ZEPAudioIOProcList::Output})
            stop(direction);
    }

    // A direction that failed before it stopped keeps its failure for the
    // watcher.
    void stop(ZEPAudioIOProcList::Direction direction)
    {
        if (const std::shared_ptr<Stream> &stream = streams[direction]) {
            if (stream->hasFailed())
                keptFailure = failureOf(*stream);
            stream->stop();
        }
        streams[direction].reset();
    }
};

ZEPALSAAudioBackend::ZEPALSAAudioBackend() : ZEPALSAAudioBackend(pcmNamesFromEnvironment(), true, true) {}

ZEPALSAAudioBackend::ZEPALSAAudioBackend(const QStringList &pcmNames, bool withCards, bool withHints)
    : pcmNames_(pcmNames), withCards_(withCards), withHints_(withHints), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

ZEPALSAAudioBackend::~ZEPALSAAudioBackend()
{
    detach();
    if (wake_ >= 0)
        close(wake_);
}

QStringList ZEPALSAAudioBackend::pcmNamesFromEnvironment()
{
    return splitNames(qEnvironmentVariable("MIROVAN_ALSA_PCMS"));
}

ZEPAudioObjectID ZEPALSAAudioBackend::hashedID(const QString &uid) noexcept
{
    return ZEPAudioBackendHashedID(uid);
}

bool ZEPALSAAudioBackend::isAudioWorkPCM(const QString &name)
{
    static const QStringList exact{QStringLiteral("default"), QStringLiteral("pipewire"), QStringLiteral("pulse"),
                                   QStringLiteral("sysdefault")};
    static const QStringList prefixes{QStringLiteral("sysdefault:"), QStringLiteral("dsnoop:"), QStringLiteral("dmix:"),
                                      QStringLiteral("plughw:")};
    if (exact.contains(name))
        return true;
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const QString &prefix) { return name.startsWith(prefix); });
}

QList<ZEPALSAAudioBackend::Found> ZEPALSAAudioBackend::enumerate() const
{
    QList<Found> found;
    for (const QString &name : pcmNames_)
        found.append({QStringLiteral("alsa:pcm:") + name, name.toUtf8(), name});
    if (withHints_)
        appendHinted(found);
    if (withCards_)
        appendCards(found);
    return found;
}

void ZEPALSAAudioBackend::appendHinted(QList<Found> &found) const
{
    void **hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return;
    QStringList titles;
    for (const Found &entry : found)
        titles.append(entry.name);
    for (void **hint = hints; *hint; ++hint) {
        const QString name = hintField(*hint, "NAME");
        const QString uid = QStringLiteral("alsa:pcm:") + name;
        if (!isAudioWorkPCM(name))
            continue;
        // No IOID: both directions.
        const QString direction = hintField(*hint, "IOID");
        // The first line names the device; later lines explain the plugin.
        QString title = hintField(*hint, "DESC").section(QLatin1Char('\n'), 0, 0).trimmed();
        if (direction.isEmpty())
            title = titleForBothDirections(title);
        if (title.isEmpty())
            title = name;
        else if (titles.contains(title))
            title += QStringLiteral(" (%1)").arg(name);
        const auto listed =
            std::find_if(found.begin(), found.end(), [&](const Found &entry) { return entry.uid == uid; });
        if (listed != found.end()) {
            // Named in the environment too: listed there, titled here.
            if (listed->name == name)
                listed->name = title;
            continue;
        }
        titles.append(title);
        found.append(
            {uid, name.toUtf8(), title, direction != QLatin1String("Output"), direction != QLatin1String("Input")});
    }
    snd_device_name_free_hint(hints);
}

void ZEPALSAAudioBackend::appendCards(QList<Found> &found) const
{
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t *control = nullptr;
        if (snd_ctl_open(&control, QByteArray("hw:" + QByteArray::number(card)).constData(), 0) < 0)
            continue;
        snd_ctl_card_info_t *cardInfo = nullptr;
        snd_ctl_card_info_alloca(&cardInfo);
        if (snd_ctl_card_info(control, cardInfo) < 0) {
            snd_ctl_close(control);
            continue;
        }
        const QString cardID = QString::fromUtf8(snd_ctl_card_info_get_id(cardInfo));
        const QString cardName = QString::fromUtf8(snd_ctl_card_info_get_name(cardInfo));
        int device = -1;
        while (snd_ctl_pcm_next_device(control, &device) == 0 && device >= 0) {
            snd_pcm_info_t *pcmInfo = nullptr;
            snd_pcm_info_alloca(&pcmInfo);
            snd_pcm_info_set_device(pcmInfo, unsigned(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            QString pcmName;
            for (const snd_pcm_stream_t stream : {SND_PCM_STREAM_PLAYBACK, SND_PCM_STREAM_CAPTURE}) {
                snd_pcm_info_set_stream(pcmInfo, stream);
                if (pcmName.isEmpty() && snd_ctl_pcm_info(control, pcmInfo) == 0)
                    pcmName = QString::fromUtf8(snd_pcm_info_get_name(pcmInfo));
            }
            const QString number = QString::number(device);
            found.append({QStringLiteral("alsa:%1:%2").arg(cardID, number),
                          QStringLiteral("hw:CARD=%1,DEV=%2").arg(cardID, number).toUtf8(),
                          pcmName.isEmpty() ? cardName : cardName + QStringLiteral(": ") + pcmName});
        }
        snd_ctl_close(control);
    }
}

void ZEPALSAAudioBackend::reportUnopenable(const Found &entry, int error)
{
    // Once per PCM: the scan runs again on every hotplug event.
    if (reported_.contains(entry.uid))
        return;
    reported_.append(entry.uid);
    std::fprintf(stderr, "Mirovan: ALSA PCM \"%s\" left out: %s\n", entry.pcmName.constData(),
                 error < 0 ? snd_strerror(error) : "no channels");
}

void ZEPALSAAudioBackend::rescan()
{
    const QList<Found> found = enumerate();
    QList<ZEPAudioObjectID> gone;
    QList<ZEPAudioObjectID> probed;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        std::map<QString, ZEPAudioObjectID> known;
        for (const auto &[id, device] : devices_)
            known.emplace(device->description.uid, id);
        // Sorted, so a clash resolves the same way every run.
        QList<Found> sorted = found;
        std::sort(sorted.begin(), sorted.end(), [](const Found &a, const Found &b) { return a.uid < b.uid; });
        std::map<QString, ZEPAudioObjectID> ids;
        std::map<ZEPAudioObjectID, std::shared_ptr<Device>> devices;
        for (const Found &entry : sorted) {
            if (const auto existing = known.find(entry.uid); existing != known.end()) {
                ids[entry.uid] = existing->second;
                devices[existing->second] = devices_.at(existing->second);
                continue;
            }
            ZEPAudioObjectID id = hashedID(entry.uid);
            while (devices.count(id) || (devices_.count(id) && devices_.at(id)->description.uid != entry.uid))
                id = id == 0xFFFFFFFFu ? kZEPAudioBackendHashedIDBase : id + 1;
            const Capabilities input = entry.input ? probe(entry.pcmName, SND_PCM_STREAM_CAPTURE) : Capabilities{};
            const Capabilities output = entry.output ? probe(entry.pcmName, SND_PCM_STREAM_PLAYBACK) : Capabilities{};
            const ZEPAudioDeviceDescription description = describeFrom(entry.name, entry.uid, input, output);
            if (description.inputChannels == 0 && description.outputChannels == 0) {
                reportUnopenable(entry, input.openError ? input.openError : output.openError);
                continue;
            }
            ids[entry.uid] = id;
            devices[id] =
                std::make_shared<Device>(id, entry, description, recoveries_, input.soundServer || output.soundServer);
            probed.append(id);
            changed = true;
        }
        for (auto &[id, device] : devices_) {
            if (!devices.count(id)) {
                device->stop();
                gone.append(id);
                changed = true;
            }
        }
        devices_ = std::move(devices);
        order_.clear();
        for (const Found &entry : found) {
            if (ids.count(entry.uid))
                order_.append(ids.at(entry.uid));
        }
    }
    for (const ZEPAudioObjectID id : gone)
        announce(id, kZEPAudioDevicePropertyDeviceIsAlive);
    if (changed)
        announce(kZEPAudioObjectSystemObject, kZEPAudioHardwarePropertyDevices);
    tellCameOrWent(retireUnopenable(probed));
}

QList<ZEPALSAAudioBackend::Candidate> ZEPALSAAudioBackend::candidates(bool gone,
                                                                      const QList<ZEPAudioObjectID> &left) const
{
    std::lock_guard lock(mutex_);
    QList<Candidate> found;
    for (const auto &[id, device] : devices_) {
        if (device->gone == gone && !device->running() && !left.contains(id))
            found.append({id, device->pcmName, device->description.name, device->description.inputChannels > 0,
                          device->description.outputChannels > 0});
    }
    return found;
}

bool ZEPALSAAudioBackend::opens(Candidate &candidate)
{
    for (const auto &[wanted, stream] :
         {std::pair(candidate.input, SND_PCM_STREAM_CAPTURE), std::pair(candidate.output, SND_PCM_STREAM_PLAYBACK)}) {
        if (!wanted)
            continue;
        const Capabilities capabilities = probe(candidate.pcmName, stream);
        if (!capabilities.present) {
            candidate.error = capabilities.openError;
            return false;
        }
    }
    return true;
}

void ZEPALSAAudioBackend::followFailures()
{
    QList<Candidate> failed;
    {
        std::lock_guard lock(mutex_);
        for (const auto &[id, device] : devices_) {
            const int failure = device->gone ? 0 : device->failure();
            if (failure == 0)
                continue;
            // Its threads ended, or end at their next try.
            device->stop();
            device->keptFailure = 0;
            device->gone = true;
            failed.append({id, device->pcmName, device->description.name, false, false, failure});
        }
    }
    if (failed.isEmpty())
        return;
    for (const Candidate &device : failed)
        qWarning().noquote() << QStringLiteral("ALSA: “%1” fails (%2) and recovering does not help; it counts as gone "
                                               "until it opens again")
                                    .arg(device.name, QString::fromUtf8(snd_strerror(device.error)));
    // A sound server that went took its other PCMs along: they go in the
    // same announcement, so the default device that stands in is one
    // that opens.
    tellCameOrWent(failed + retireUnopenable({}));
}

QList<ZEPALSAAudioBackend::Candidate> ZEPALSAAudioBackend::retireUnopenable(const QList<ZEPAudioObjectID> &justProbed)
{
    // Probed without the lock: opening a PCM may take a while.
    QList<Candidate> unopenable;
    for (Candidate &candidate : candidates(false, justProbed)) {
        if (!opens(candidate))
            unopenable.append(candidate);
    }
    {
        std::lock_guard lock(mutex_);
        unopenable.removeIf([this](const Candidate &candidate) {
            const auto found = devices_.find(candidate.id);
            if (found == devices_.end() || found->second->gone || found->second->running())
                return true;
            found->second->gone = true;
            return false;
        });
    }
    for (const Candidate &device : unopenable)
        qWarning().noquote() << QStringLiteral("ALSA: “%1” no longer opens (%2); it counts as gone until it opens "
                                               "again")
                                    .arg(device.name, QString::fromUtf8(snd_strerror(device.error)));
    return unopenable;
}

void ZEPALSAAudioBackend::lookForReturns()
{
    // Another pass after one that found a device back: a sound server
    // that starts takes its first client a moment before the next, and
    // its PCMs come back together.
    QList<Candidate> back;
    QList<ZEPAudioObjectID> returned;
    for (qsizetype before = -1; before != back.size();) {
        before = back.size();
        for (Candidate &candidate : candidates(true, returned)) {
            if (opens(candidate)) {
                back.append(candidate);
                returned.append(candidate.id);
            }
        }
    }
    {
        std::lock_guard lock(mutex_);
        back.removeIf([this](const Candidate &candidate) {
            const auto found = devices_.find(candidate.id);
            if (found == devices_.end() || !found->second->gone)
                return true;
            found->second->gone = false;
            found->second->procs = std::make_shared<ZEPAudioIOProcList>();
            return false;
        });
    }
    for (const Candidate &device : back)
        qWarning().noquote() << QStringLiteral("ALSA: “%1” opens again").arg(device.name);
    tellCameOrWent(back);
}

void ZEPALSAAudioBackend::tellCameOrWent(const QList<Candidate> &devices) const
{
    if (devices.isEmpty())
        return;
    QList<ZEPAudioObjectID> ids;
    for (const Candidate &device : devices)
        ids.append(device.id);
    if (ZEPAudioHardwareBackendHost *host = host_.load())
        host->devicesCameOrWent(ids);
}

quint64 ZEPALSAAudioBackend::recoveries() const noexcept
{
    return recoveries_->load(std::memory_order_relaxed);
}

void ZEPALSAAudioBackend::attach(ZEPAudioHardwareBackendHost *host)
{
    host_.store(nullptr);
    rescan();
    host_.store(host);
    stopWatching_.store(false);
    watcher_ = std::thread([this] { watch(); });
}

void ZEPALSAAudioBackend::detach()
{
    stopWatching_.store(true);
    wakeWatcher();
    if (watcher_.joinable())
        watcher_.join();
    std::lock_guard lock(mutex_);
    for (auto &[id, device] : devices_)
        device->stop();
    host_.store(nullptr);
}

void ZEPALSAAudioBackend::wakeWatcher() const noexcept
{
    const std::uint64_t one = 1;
    // Nothing to do when the counter is full: the watcher is woken already.
    (void)!write(wake_, &one, sizeof one);
}

void ZEPALSAAudioBackend::watch()
{
    const int hotplug = withCards_ ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
    int sndWatch = -1;
    if (hotplug >= 0) {
        inotify_add_watch(hotplug, "/dev", hotplugEvents);
        sndWatch = inotify_add_watch(hotplug, "/dev/snd", hotplugEvents);
    }
    auto nextLook = std::chrono::steady_clock::now() + returnInterval;
    while (!stopWatching_.load()) {
        pollfd descriptors[2] = {{wake_, POLLIN, 0}, {hotplug, POLLIN, 0}};
        poll(descriptors, 2, hotplugPollMilliseconds);
        std::uint64_t wakes = 0;
        if (descriptors[0].revents & POLLIN)
            (void)!read(wake_, &wakes, sizeof wakes);
        if (stopWatching_.load())
            break;
        followFailures();
        if (descriptors[1].revents & POLLIN)
            followHotplug(hotplug, sndWatch);
        if (std::chrono::steady_clock::now() >= nextLook) {
            lookForReturns();
            nextLook = std::chrono::steady_clock::now() + returnInterval;
        }
    }
    if (hotplug >= 0)
        close(hotplug);
}

void ZEPALSAAudioBackend::followHotplug(int hotplug, int &sndWatch)
{
    alignas(inotify_event) char buffer[4096];
    bool relevant = false;
    ssize_t length = 0;
    while ((length = read(hotplug, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
            relevant = relevant || event->wd == sndWatch || name == "snd";
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (!relevant)
        return;
    if (sndWatch < 0)
        sndWatch = inotify_add_watch(hotplug, "/dev/snd", hotplugEvents);
    // Let the new card's nodes all appear before reading them.
    usleep(hotplugPollMilliseconds * 1000);
    snd_config_update_free_global();
    rescan();
}

QList<ZEPAudioObjectID> ZEPALSAAudioBackend::deviceIDs() const
{
    std::lock_guard lock(mutex_);
    QList<ZEPAudioObjectID> ids;
    for (const ZEPAudioObjectID id : order_) {
        if (listed(id))
            ids.append(id);
    }
    return ids;
}

ZEPAudioObjectID ZEPALSAAudioBackend::defaultDevice(ZEPAudioObjectPropertyScope scope) const
{
    std::lock_guard lock(mutex_);
    const auto serves = [&](ZEPAudioObjectID id) {
        const Device *device = listed(id);
        return device
               && (scope == kZEPAudioObjectPropertyScopeInput ? device->description.inputChannels
                                                              : device->description.outputChannels)
                      > 0;
    };
    // The sound server's "default" wins: it is where the desktop's audio goes.
    for (const ZEPAudioObjectID id : order_) {
        if (devices_.at(id)->pcmName == "default" && serves(id))
            return id;
    }
    for (const ZEPAudioObjectID id : order_) {
        if (serves(id))
            return id;
    }
    return kZEPAudioObjectUnknown;
}

ZEPAudioStatus ZEPALSAAudioBackend::describe(ZEPAudioObjectID id, ZEPAudioDeviceDescription &description) const
{
    std::lock_guard lock(mutex_);
    const Device *device = listed(id);
    if (!device)
        return kZEPAudioHardwareBadDeviceError;
    description = device->description;
    return kZEPAudioHardwareNoError;
}

ZEPAudioStatus ZEPALSAAudioBackend::setNominalSampleRate(ZEPAudioObjectID id, double rate)
{
    {
        std::lock_guard lock(mutex_);
        Device *found = listed(id);
        if (!found)
            return kZEPAudioHardwareBadDeviceError;
        Device &device = *found;
        const ZEPAudioValueRange range = device.description.sampleRates.value(0);
        if (!(rate >= range.mMinimum && rate <= range.mMaximum))
            return kZEPAudioDeviceUnsupportedFormatError;
        if (device.description.nominalSampleRate == rate)
            return kZEPAudioHardwareNoError;
        // A running device is reopened at the new rate.
        const bool wasRunning = device.running();
        device.stop();
        const double oldRate = device.description.nominalSampleRate;
        device.description.nominalSampleRate = rate;
        describeRing(device.description, device.soundServer);
        if (wasRunning) {
            const ZEPAudioStatus status = start(device);
            if (status != kZEPAudioHardwareNoError) {
                device.description.nominalSampleRate = oldRate;
                describeRing(device.description, device.soundServer);
                (void)start(device);
                return status;
            }
        }
    }
    announce(id, kZEPAudioDevicePropertyNominalSampleRate);
    return kZEPAudioHardwareNoError;
}

ZEPAudioStatus ZEPALSAAudioBackend::setBufferFrameSize(ZEPAudioObjectID id, ZEPAudioObjectPropertyScope, quint32 frames)
{
    std::lock_guard lock(mutex_);
    Device *found = listed(id);
    if (!found)
        return kZEPAudioHardwareBadDeviceError;
    Device &device = *found;
    const ZEPAudioValueRange range = device.description.bufferFrameRange;
    if (frames < range.mMinimum || frames > range.mMaximum)
        return kZEPAudioHardwareIllegalOperationError;
    if (device.running())
        return kZEPAudioHardwareIllegalOperationError;
    device.description.inputBufferFrames = device.description.outputBufferFrames = frames;
    describeRing(device.description, device.soundServer);
    return kZEPAudioHardwareNoError;
}

std::shared_ptr<ZEPAudioIOProcList> ZEPALSAAudioBackend::ioProcs(ZEPAudioObjectID id) const
{
    std::lock_guard lock(mutex_);
    const Device *device = listed(id);
    return device ? device->procs : nullptr;
}

ZEPAudioStatus ZEPALSAAudioBackend::startIO(ZEPAudioObjectID id)
{
    std::lock_guard lock(mutex_);
    Device *device = listed(id);
    if (!device)
        return kZEPAudioHardwareBadDeviceError;
    // Starting again opens and closes directions to match the procedures.
    return start(*device);
}

ZEPAudioStatus ZEPALSAAudioBackend::followIOUse(ZEPAudioObjectID id)
{
    return startIO(id);
}

void ZEPALSAAudioBackend::stopIO(ZEPAudioObjectID id)
{
    std::lock_guard lock(mutex_);
    if (Device *device = listed(id))
        device->stop();
}

ZEPAudioStatus ZEPALSAAudioBackend::start(Device &device)
{
    // The failing thread only wakes the watcher, which tells of it.
    const ZEPAudioStatus status = device.start([this] { wakeWatcher(); });
    if (status == kZEPAudioHardwareNoError)
        device.keptFailure = 0;
    return status;
}

ZEPALSAAudioBackend::Device *ZEPALSAAudioBackend::listed(ZEPAudioObjectID id) const
{
    const auto found = devices_.find(id);
    return found == devices_.end() || found->second->gone ? nullptr : found->second.get();
}

void ZEPALSAAudioBackend::announce(ZEPAudioObjectID object, ZEPAudioObjectPropertySelector selector) const
{
    // Made outside the lock, like every announcement of the backend.
    if (ZEPAudioHardwareBackendHost *host = host_.load())
        host->propertiesChanged(object, {selector});
}
