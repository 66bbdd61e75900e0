/*
 * Plays uncompressed 16- or 24-bit RTP audio that arrives over UDP. startReceiving opens the
 * socket and starts a thread in receiveLoop, which passes datagrams to receiveDatagram; the sender
 * lock decides whether a packet is followed, judge compares timestamps with the assumed encoding,
 * and queuePayload decodes into the jitter buffer that renderFrames reads. The lock and the
 * verdict belong to that thread while it runs, so they are reset from outside only when it is
 * stopped. The encoding, channel count, counters and mismatch cross threads as atomics.
 */
#include "units/ZEPNetworkReceiveAudioUnit.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "units/ZEPAudioComponent.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

ZEP_REGISTER_AUDIO_COMPONENT(ZEPNetworkReceiveAudioUnit, "augn", "nrcv", "appl", "Network Receive")

using namespace ZEPAudioUnit;

namespace {

constexpr quint8 stereoL16PayloadType = 10;
constexpr quint8 monoL16PayloadType = 11;
constexpr quint8 firstDynamicPayloadType = 96;
constexpr double staticPayloadRate = 44100;
// The UDP length field has 16 bits, so an ordinary datagram fits whole. A batch of 16 such buffers
// takes 1 MiB.
constexpr std::size_t datagramCapacity = 65536;
constexpr std::size_t datagramBatch = 16;

// A Mismatch in one word, so the receive thread publishes it whole: 0 for
// none.
constexpr quint64 mismatchPresent = quint64(1) << 63;
constexpr quint64 mismatchConfigured = quint64(1) << 62;

// Bits 0-19 hold the step, 20-39 the payload length, 40-47 the sample size and 48-55 the channels.
// Bit 63 is set in all cases, so no mismatch packs to 0. The masks keep a larger number from
// spilling into the next field. A step of 240 with 1440 bytes of 3-byte stereo packs as 240, 1440
// << 20, 3 << 40 and 2 << 48, plus the flags.
quint64 packMismatch(const ZEPNetworkReceiveAudioUnit::Mismatch &told) noexcept
{
    return mismatchPresent | (told.configured ? mismatchConfigured : 0) | quint64(told.channels) << 48
           | quint64(told.bytesPerSample) << 40 | quint64(told.payloadLength & 0xFFFFF) << 20
           | quint64(told.stepFrames & 0xFFFFF);
}

ZEPNetworkReceiveAudioUnit::Mismatch unpackMismatch(quint64 word) noexcept
{
    ZEPNetworkReceiveAudioUnit::Mismatch told;
    told.stepFrames = quint32(word & 0xFFFFF);
    told.payloadLength = quint32(word >> 20 & 0xFFFFF);
    // The casts to 8 bits cut off the fields above, so no mask is needed here.
    told.bytesPerSample = quint8(word >> 40);
    told.channels = quint8(word >> 48);
    told.configured = word & mismatchConfigured;
    return told;
}

// Samples arrive big-endian. Two bytes 80 00 become -32768 and so -1.0. Three bytes are placed at
// the top of a 32-bit word and shifted back down by 8, which extends the sign: FF FF FF becomes
// -1, not 16777215. A size other than 2 is read as three bytes.
float decodeSample(const quint8 *p, std::size_t bytesPerSample) noexcept
{
    if (bytesPerSample == 2)
        return float(qint16(quint16(p[0] << 8 | p[1]))) / 32768.0f;
    const qint32 value = qint32(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8) >> 8;
    return float(value) / 8388608.0f;
}

} // namespace

ZEPNetworkReceiveAudioUnit::ZEPNetworkReceiveAudioUnit(const ZEPAudioComponent &component)
    : ZEPAudioComponentInstance(component)
{
}

// The thread uses this object's members, and destroying a std::thread that is still joinable ends
// the program.
ZEPNetworkReceiveAudioUnit::~ZEPNetworkReceiveAudioUnit()
{
    stopReceiving();
}

// Milliseconds to frames, rounded down: 5 ms at 44100 Hz is 220.5, so 220.
quint32 ZEPNetworkReceiveAudioUnit::depthFrames() const noexcept
{
    return quint32(double(jitterDepth_) * sampleRate() / 1000.0);
}

ZEPAudioUnitStatus ZEPNetworkReceiveAudioUnit::willInitialize()
{
    // Room beyond the most the reader lets pile up (three depths and two
    // blocks) for a packet, so a pile at the longest depth is seen.
    const quint32 capacity = quint32(3 * double(maximumJitterDepth) * sampleRate() / 1000.0)
                             + 3 * maximumFramesPerSlice() + quint32(maximumFramesPerPacket);
    jitter_.prepare(channels(), capacity);
    jitter_.setDepth(depthFrames());
    jitter_.setQuietFrames(quint64(sampleRate())); // a second
    // Sized for the largest packet queuePayload accepts, so decoding on the receive thread needs
    // no allocation.
    decoded_.assign(maximumFramesPerPacket * channels(), 0.0f);
    sender_ = {};
    runPacketFrames_ = 0;
    agrees_ = false;
    disagreeing_ = 0;
    mismatch_.store(0);
    // Comes last: the new thread uses the buffers and the verdict set up above without a lock.
    return startReceiving();
}

void ZEPNetworkReceiveAudioUnit::didUninitialize()
{
    // The thread writes to the jitter buffer and decoded_, so it must have ended before they are
    // released.
    stopReceiving();
    jitter_.release();
    decoded_ = {};
}

// Drops the queued audio alone; the socket, the sender lock and the verdict on the encoding carry
// on.
void ZEPNetworkReceiveAudioUnit::resetState() noexcept
{
    jitter_.clear();
}

// Pulls no upstream: the audio comes from what the receive thread has queued, and the status is
// NoError whatever the buffer held.
ZEPAudioUnitStatus ZEPNetworkReceiveAudioUnit::renderFrames(ZEPAudioUnitRenderActionFlags *, const ZEPAudioTimeStamp &,
                                                            quint32 frames, AudioBufferList &data) noexcept
{
    jitter_.read(data, frames);
    return NoError;
}

ZEPAudioUnitStatus ZEPNetworkReceiveAudioUnit::startReceiving()
{
    using Failure = ZEPUDPReceiveSocket::Failure;
    const Failure failure = socket_.open(endpoint_);
    // Stored on success too, so that ReceiveErrorProperty describes the latest attempt and not an
    // older one.
    receiveError_ = socket_.systemError();
    // Failures that the settings cause are told apart from those the system reports, so a caller
    // knows whether changing the configuration can help.
    switch (failure) {
    case Failure::None:
        break;
    case Failure::BadAddress:
    case Failure::BadSource:
    case Failure::BadInterface:
    case Failure::NoSuchInterface:
        return InvalidPropertyValue;
    case Failure::CannotOpen:
    case Failure::PortInUse:
    case Failure::CannotBind:
    case Failure::CannotJoin:
        return FailedInitialization;
    }
    // The receive thread sleeps in poll without a time limit; this descriptor is what
    // stopReceiving writes to in order to wake it.
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0) {
        receiveError_ = errno;
        // A failed start leaves no socket open and no thread running.
        socket_.close();
        return FailedInitialization;
    }
    // With a configured port of 0 the system picks one, so the number is read back from the
    // socket.
    boundPort_.store(socket_.boundPort());
    // The descriptors are passed by value, so the loop does not read socket_ or wake_ while
    // another thread works on them.
    thread_ = std::thread([this, s = socket_.descriptor(), wake = wake_] { receiveLoop(s, wake); });
    return NoError;
}

// A repeated call, such as the destructor's after didUninitialize, finds no joinable thread and a
// wake_ of -1, and skips the write, the join and the close of wake_.
void ZEPNetworkReceiveAudioUnit::stopReceiving()
{
    if (thread_.joinable()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        // The join comes before the descriptors are closed: the system may hand a closed number to
        // another file, which the loop would then poll or read.
        thread_.join();
    }
    socket_.close(); // leaves the group
    if (wake_ >= 0)
        ::close(wake_);
    wake_ = -1;
    boundPort_.store(0);
}

void ZEPNetworkReceiveAudioUnit::receiveLoop(int socket, int wake)
{
    // A batch of datagrams a call: a flood of small ones costs two calls a
    // batch rather than two a datagram, so the socket's buffer drains
    // faster than it fills and fewer of the sender's packets are lost.
    std::vector<quint8> buffers(datagramBatch * datagramCapacity);
    std::array<iovec, datagramBatch> parts{};
    std::array<mmsghdr, datagramBatch> messages{};
    std::array<sockaddr_storage, datagramBatch> senders{};
    pollfd watched[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        // A signal may interrupt the wait; it is simply started again.
        if (::poll(watched, 2, -1) < 0)
            continue;
        // Looked at before the socket, so a steady flow of datagrams cannot put off the stop.
        if (watched[1].revents)
            return;
        // recvmmsg writes the address length, flags and message length back into these headers, so
        // they are set up afresh for each call.
        for (std::size_t i = 0; i < datagramBatch; ++i) {
            parts[i] = {buffers.data() + i * datagramCapacity, datagramCapacity};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        // Takes what is queued, up to 16 datagrams, and returns. Waiting for a full batch would
        // delay the audio and leave the wake descriptor unwatched. On failure the count is -1 and
        // the loop below does nothing.
        const int count = ::recvmmsg(socket, messages.data(), datagramBatch, MSG_DONTWAIT, nullptr);
        // One time serves the whole batch, so its datagrams count as having arrived together.
        const auto arrival = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            // A datagram larger than the buffer is dropped rather than cut.
            if (messages[std::size_t(i)].msg_hdr.msg_flags & MSG_TRUNC) {
                rejected_.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            receiveDatagram(buffers.data() + std::size_t(i) * datagramCapacity, messages[std::size_t(i)].msg_len,
                            senders[std::size_t(i)], arrival);
        }
    }
}

// Returns whether this very datagram was queued. One that the sender lock holds back gives false
// here, although a later call may play it.
bool ZEPNetworkReceiveAudioUnit::receiveDatagram(const quint8 *data, std::size_t length, const sockaddr_storage &from,
                                                 std::chrono::steady_clock::time_point arrival) noexcept
{
    // Whatever is not a packet this unit plays is refused before it can
    // touch the lock or the jitter buffer.
    ZEPRTPPacket packet;
    // A sample size of 0 marks a payload type that cannot be played. Refusing it here also keeps
    // the frame size that writeGap and judge divide by from being 0.
    if (ZEPRTPPacket::parse(data, length, packet) != ZEPRTPPacket::Fault::None
        || layoutOf(packet.payloadType).bytesPerSample == 0) {
        rejected_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const ZEPRTPSenderLock::Verdict verdict = sender_.follow(packet, from, arrival, senderGone);
    const Played played = playFollowed(verdict, packet);
    // Counts packets, not calls: one call may release a held packet along with its own, and the
    // lock may have dropped held ones.
    accepted_.fetch_add(quint64(played.packets), std::memory_order_relaxed);
    rejected_.fetch_add(quint64(played.refused + sender_.heldDropped()), std::memory_order_relaxed);
    return played.thisOne;
}

// A dynamic type does not tell its format, so the configured one applies. Types 10 and 11 have a
// fixed format and need the unit to run at 44100 Hz, since nothing here converts rates: type 10
// gives 2 bytes and 2 channels at 44100, and an empty layout at 48000.
ZEPNetworkReceiveAudioUnit::FrameLayout ZEPNetworkReceiveAudioUnit::layoutOf(quint8 payloadType) const noexcept
{
    if (payloadType >= firstDynamicPayloadType)
        return {bytesPerSample_.load(std::memory_order_relaxed), streamChannels_.load(std::memory_order_relaxed)};
    // The static L16 types fix their own channels and rate.
    if ((payloadType == stereoL16PayloadType || payloadType == monoL16PayloadType) && sampleRate() == staticPayloadRate)
        return {2, payloadType == stereoL16PayloadType ? 2u : 1u};
    return {};
}

// Judges the steps between packets first and queues second, so that audio in a disagreeing
// encoding never reaches the buffer. Sound is then written in stream order: the gap before the
// held packet, the held packet, the gap after the previous one, this packet.
ZEPNetworkReceiveAudioUnit::Played ZEPNetworkReceiveAudioUnit::playFollowed(ZEPRTPSenderLock::Verdict verdict,
                                                                            const ZEPRTPPacket &packet) noexcept
{
    using Verdict = ZEPRTPSenderLock::Verdict;
    // Neither accepted nor refused yet; the packet is counted once the lock releases or drops it.
    if (verdict == Verdict::Held)
        return {};
    if (verdict == Verdict::Refused)
        return {0, 1, false};
    const ZEPRTPSenderLock::Held *held = sender_.held();
    const ZEPRTPSenderLock::Step *across = sender_.across();
    const FrameLayout layout = layoutOf(packet.payloadType);
    // The held packet may have another payload type, and so another layout, than the one that
    // released it.
    const FrameLayout heldLayout = held ? layoutOf(held->payloadType) : layout;
    // A new run plays once it agrees; one that goes on from the locked run
    // across lost packets keeps its verdict.
    if (verdict == Verdict::Taken && !across) {
        agrees_ = false;
        runPacketFrames_ = 0; // measured anew before it plays
    }
    if (across)
        judge(*across, layout);
    // Judged last, so the newest step has the final word on agrees_. The step is measured by the
    // payload of the packet before this one, hence the held packet's layout.
    judge(sender_.step(), heldLayout);
    const int handed = held ? 2 : 1;
    // Samples read with the wrong size or channel count would sound as noise, so both packets are
    // refused instead.
    if (!agrees_)
        return {0, handed, false};
    Played played;
    if (across)
        writeGap(*across, layout);
    if (held)
        played.packets += queuePayload(held->payload.data(), held->payload.size(), heldLayout);
    if (verdict == Verdict::Continues)
        writeGap(sender_.step(), layout);
    played.thisOne = queuePayload(packet.payload, packet.payloadLength, layout);
    played.packets += played.thisOne;
    // queuePayload may still turn a packet down: with two handed over and one queued, one counts
    // as accepted and one as refused.
    played.refused = handed - played.packets;
    return played;
}

void ZEPNetworkReceiveAudioUnit::writeGap(const ZEPRTPSenderLock::Step &step, const FrameLayout &layout) noexcept
{
    // The timestamps moved on by more than the previous packet's frames:
    // lost packets, or audio the sender skipped. Silence, unless they
    // jumped further than the buffer holds.
    const std::size_t frameBytes = layout.bytesPerSample * layout.channels;
    // A previous payload of 960 bytes in 16-bit stereo is 240 frames. If the timestamp moved on by
    // 720, 480 frames of silence are written, the room of two lost packets.
    const auto previousFrames = quint32(step.previousPayloadLength / frameBytes);
    // The first test also keeps the unsigned subtraction from wrapping when the step is shorter
    // than the packet.
    if (step.frames > previousFrames && step.frames - previousFrames <= jitter_.capacity() / 2)
        jitter_.writeSilence(step.frames - previousFrames);
}

// The timestamp counts frames, so the step should equal the frames in the previous payload. With
// 1440 bytes and a step of 240, 24-bit stereo agrees (1440 / 6), while 16-bit stereo makes 360 and
// disagrees. One agreeing step is enough to play and wipes out earlier disagreement.
void ZEPNetworkReceiveAudioUnit::judge(const ZEPRTPSenderLock::Step &step, const FrameLayout &layout) noexcept
{
    const std::size_t frameBytes = layout.bytesPerSample * layout.channels;
    const bool whole = step.previousPayloadLength % frameBytes == 0;
    const quint64 frames = step.previousPayloadLength / frameBytes;
    if (whole && frames * step.packets == step.frames) {
        // The least depth is set before playFollowed queues the packet just judged.
        keepPacketsWhole(quint32(frames));
        agrees_ = true;
        disagreeing_ = 0;
        inMismatchStretch_ = false;
        mismatch_.store(0, std::memory_order_relaxed);
        return;
    }
    // Across lost packets, packets of other sizes may make up the step.
    if (whole && step.packets > 1)
        return;
    // One step alone is a gap in the sender's audio (its timestamps may
    // jump, RFC 3550 5.1); only one that persists is the encoding's.
    disagreeing_ = std::min(disagreeing_ + 1, mismatchSteps);
    // Until the limit is reached the verdict stands: a run that agreed plays on, and one that
    // never agreed stays silent.
    if (disagreeing_ < mismatchSteps)
        return;
    agrees_ = false;
    // An average that is not a whole number of frames describes no packet size, so playing stops
    // but no figures are published.
    if (step.frames % step.packets != 0)
        return;
    Mismatch told;
    told.stepFrames = step.frames / step.packets;
    told.payloadLength = quint32(step.previousPayloadLength);
    told.bytesPerSample = quint8(layout.bytesPerSample);
    told.channels = quint8(layout.channels);
    // Notes whether the layout judged equals the current settings, so mismatchText can tell when a
    // change of settings has made the message stale.
    told.configured = layout.bytesPerSample == bytesPerSample_.load(std::memory_order_relaxed)
                      && layout.channels == streamChannels_.load(std::memory_order_relaxed);
    publishMismatch(told);
}

void ZEPNetworkReceiveAudioUnit::keepPacketsWhole(quint32 packetFrames) noexcept
{
    // A packet lands whole while the block before it is read: one packet
    // keeps the reader from running dry in between, a second keeps the
    // packet that lands on top of the depth from being taken for a fast
    // clock's pile. The run's largest packet, so a sender whose packets
    // vary in size (213 and 214 frames) keeps one depth.
    if (packetFrames <= runPacketFrames_)
        return;
    // Grows within a run. playFollowed sets it back to 0 for a new run, so a new sender with
    // smaller packets can lower the least depth again.
    runPacketFrames_ = packetFrames;
    jitter_.setLeastDepth(packetsQueued * packetFrames);
}

// May exceed the configured depth, since large packets raise the least depth. 960 frames at 48000
// Hz give 20 ms. Without a running buffer or a rate to divide by, the configured value is
// returned.
double ZEPNetworkReceiveAudioUnit::jitterDepthInUse() const noexcept
{
    if (!isInitialized() || sampleRate() <= 0)
        return double(jitterDepth_);
    return double(jitter_.depth()) * 1000.0 / sampleRate();
}

void ZEPNetworkReceiveAudioUnit::publishMismatch(const Mismatch &told) noexcept
{
    // A stretch begins when the stream disagrees after it agreed, or read
    // another way (the settings changed); not with every size of packet.
    const bool readAnotherWay = told.bytesPerSample != stretchBytesPerSample_ || told.channels != stretchChannels_;
    // Packets that go from 960 to 1440 bytes within a stretch update the figures but do not raise
    // the count; a changed sample size or channel count does.
    if (!inMismatchStretch_ || readAnotherWay)
        mismatchStretches_.fetch_add(1, std::memory_order_relaxed);
    inMismatchStretch_ = true;
    stretchBytesPerSample_ = told.bytesPerSample;
    stretchChannels_ = told.channels;
    // All the figures travel in one atomic word, so a reader cannot see half of an update.
    mismatch_.store(packMismatch(told), std::memory_order_relaxed);
}

bool ZEPNetworkReceiveAudioUnit::queuePayload(const quint8 *payload, std::size_t length,
                                              const FrameLayout &layout) noexcept
{
    // A held payload is bare bytes without its packet, so one is built around it to share the same
    // length check.
    ZEPRTPPacket packet;
    packet.payload = payload;
    packet.payloadLength = length;
    std::size_t frames = 0;
    // The frame limit is the size decoded_ was allocated for; without it the loop below could
    // write past the end.
    if (packet.payloadFrames(layout.bytesPerSample, layout.channels, maximumFramesPerPacket, frames)
        != ZEPRTPPacket::Fault::None)
        return false;
    const std::size_t outputChannels = jitter_.channels();
    // With no output channels there is nothing to write, yet the packet still counts as played.
    if (outputChannels == 0)
        return true;
    const std::size_t bytesPerSample = layout.bytesPerSample;
    // Channels are matched by index: surplus stream channels are dropped and missing ones filled
    // with silence, so mono into a stereo unit sounds on the first channel alone. For 24-bit
    // stereo, frame 5 starts at byte 30 and lands in decoded_ at 10 and 11.
    for (std::size_t i = 0; i < frames; ++i) {
        const quint8 *frame = payload + i * layout.channels * bytesPerSample;
        for (std::size_t c = 0; c < outputChannels; ++c)
            decoded_[i * outputChannels + c] =
                c < layout.channels ? decodeSample(frame + c * bytesPerSample, bytesPerSample) : 0.0f;
    }
    jitter_.write(decoded_.data(), quint32(frames));
    return true;
}

// The three counters are read one after another, so they need not belong to the same instant.
ZEPNetworkReceiveAudioUnit::Reception ZEPNetworkReceiveAudioUnit::reception() const noexcept
{
    return {packetsAccepted(), packetsRejected(), jitter_.underruns()};
}

std::optional<ZEPNetworkReceiveAudioUnit::Mismatch> ZEPNetworkReceiveAudioUnit::mismatch() const noexcept
{
    // Loaded once, so the test for 0 and the unpacking see the same word.
    const quint64 word = mismatch_.load(std::memory_order_relaxed);
    if (word == 0)
        return std::nullopt;
    return unpackMismatch(word);
}

QString ZEPNetworkReceiveAudioUnit::mismatchText() const
{
    const std::optional<Mismatch> told = mismatch();
    if (!told)
        return {};
    // Judged under settings the user has changed since: the next packets tell.
    if (told->configured
        && (told->bytesPerSample != bytesPerSample_.load() || told->channels != streamChannels_.load()))
        return {};
    return told->text();
}

// Uses the keys that setConfiguration reads, so the map can be stored and handed back as it is.
QVariantMap ZEPNetworkReceiveAudioUnit::configuration() const
{
    return {{QStringLiteral("port"), qint64(endpoint_.port)},
            {QStringLiteral("address"), endpoint_.address},
            {QStringLiteral("source"), endpoint_.source},
            {QStringLiteral("interface"), endpoint_.interfaceName},
            {QStringLiteral("numberOfChannels"), qint64(streamChannels_.load())},
            {QStringLiteral("jitterDepth"), qint64(jitterDepth_)},
            {QStringLiteral("encoding"), bytesPerSample_.load() == 2 ? QStringLiteral("L16") : QStringLiteral("L24")}};
}

ZEPAudioUnitStatus ZEPNetworkReceiveAudioUnit::setConfiguration(const QVariantMap &configuration)
{
    // Everything is checked before anything changes; a key that is there
    // must hold its own type.
    bool typed = true;
    // A missing key keeps the current value. A key of the wrong type also yields the current value
    // but clears typed, which no later key can set again.
    auto text = [&](const char *key, const QString &current) {
        const QLatin1String name(key);
        const auto value = ZEPPlist::string(configuration, {name});
        typed = typed && (value || !configuration.contains(name));
        return value.value_or(current);
    };
    auto number = [&](const char *key, qint64 current) {
        const QLatin1String name(key);
        const auto value = ZEPPlist::integer(configuration, {name});
        typed = typed && (value || !configuration.contains(name));
        return value.value_or(current);
    };
    // Kept in 64 bits until the range check: narrowed to 16 bits first, 65537 would pass as port
    // 1.
    const qint64 port = number("port", endpoint_.port);
    const qint64 channels = number("numberOfChannels", streamChannels_.load());
    const qint64 depth = number("jitterDepth", jitterDepth_);
    const QString encoding =
        text("encoding", bytesPerSample_.load() == 2 ? QStringLiteral("L16") : QStringLiteral("L24"));
    // Built before the check below because its text() calls can still clear typed.
    const ZEPUDPReceiveSocket::Endpoint endpoint{text("address", endpoint_.address), quint16(port),
                                                 text("source", endpoint_.source),
                                                 text("interface", endpoint_.interfaceName)};
    if (!typed || port < 0 || port > 65535 || channels < 1 || channels > 64 || depth < 1 || depth > maximumJitterDepth
        || (encoding != QLatin1String("L16") && encoding != QLatin1String("L24"))
        || ZEPUDPReceiveSocket::check(endpoint) != ZEPUDPReceiveSocket::Failure::None) {
        // No start of receiving was tried: an earlier error would name
        // another attempt's cause.
        receiveError_ = 0;
        return InvalidPropertyValue;
    }

    // Compared before endpoint_ is overwritten. Only a new endpoint needs a new socket; encoding
    // and channel count are read from the atomics for packets that follow.
    const bool newEndpoint = endpoint.port != endpoint_.port || endpoint.address != endpoint_.address
                             || endpoint.source != endpoint_.source
                             || endpoint.interfaceName != endpoint_.interfaceName;
    endpoint_ = endpoint;
    streamChannels_.store(quint32(channels));
    bytesPerSample_.store(encoding == QLatin1String("L16") ? 2 : 3);
    jitterDepth_ = quint32(depth);
    if (isInitialized())
        jitter_.setDepth(depthFrames());
    ZEPAudioUnitStatus status = NoError;
    if (newEndpoint && isInitialized()) {
        // The receive thread uses sender_, so it has to end before the lock is cleared for the new
        // endpoint.
        stopReceiving();
        sender_ = {};
        status = startReceiving();
    } else if (newEndpoint) {
        receiveError_ = 0; // tried at the next initialisation
    }
    // Called even when the restart failed, because the new settings have been stored by then; the
    // returned status tells of the failure.
    if (configurationListener_)
        configurationListener_();
    return status;
}

ZEPAudioUnitStatus ZEPNetworkReceiveAudioUnit::unitPropertyInfo(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope,
                                                                quint32 *size, bool *writable) const
{
    quint32 bytes = 0;
    bool canWrite = true;
    switch (property) {
    case ConfigurationProperty:
        // The size of the map object itself, whatever the number of entries.
        bytes = sizeof(QVariantMap);
        break;
    case BoundPortProperty:
        bytes = sizeof(quint32);
        canWrite = false;
        break;
    case ReceiveErrorProperty:
        bytes = sizeof(qint32);
        canWrite = false;
        break;
    default:
        return InvalidProperty;
    }
    if (size)
        *size = bytes;
    if (writable)
        *writable = canWrite;
    return NoError;
}

ZEPAudioUnitStatus ZEPNetworkReceiveAudioUnit::getUnitProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope,
                                                               void *data) const
{
    switch (property) {
    // Assigns to the caller's map, which must already be constructed.
    case ConfigurationProperty:
        *static_cast<QVariantMap *>(data) = configuration();
        return NoError;
    case BoundPortProperty:
        *static_cast<quint32 *>(data) = boundPort();
        return NoError;
    case ReceiveErrorProperty:
        *static_cast<qint32 *>(data) = receiveError_;
        return NoError;
    default:
        return InvalidProperty;
    }
}

ZEPAudioUnitStatus ZEPNetworkReceiveAudioUnit::setUnitProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope,
                                                               const void *data, quint32 size)
{
    // The read-only properties get their own status, so a caller can tell them from unknown ones.
    if (property == BoundPortProperty || property == ReceiveErrorProperty)
        return PropertyNotWritable;
    if (property != ConfigurationProperty)
        return InvalidProperty;
    // Rejects a missing or short value before it is read as a map; setConfiguration then checks
    // the contents.
    if (!data || size < sizeof(QVariantMap))
        return ParameterError;
    return setConfiguration(*static_cast<const QVariantMap *>(data));
}
