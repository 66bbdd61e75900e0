#include "units/ZEPNetworkReceiveAudioUnit.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "units/ZEPAudioComponent.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

ZEP_REGISTER_AUDIO_COMPONENT(ZEPNetworkReceiveAudioUnit, "augn", "nrcv", "appl", "Network Receive")

using namespace ZEPAudioUnit;

namespace {

constexpr quint8 stereoL16PayloadType = 10;
constexpr quint8 monoL16PayloadType = 11;
constexpr quint8 firstDynamicPayloadType = 96;
constexpr double staticPayloadRate = 44100;
constexpr std::size_t datagramCapacity = 65536;

bool sameAddress(const sockaddr_storage &a, const sockaddr_storage &b) noexcept
{
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET) {
        const auto &x = reinterpret_cast<const sockaddr_in &>(a);
        const auto &y = reinterpret_cast<const sockaddr_in &>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    const auto &x = reinterpret_cast<const sockaddr_in6 &>(a);
    const auto &y = reinterpret_cast<const sockaddr_in6 &>(b);
    return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
}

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

ZEPNetworkReceiveAudioUnit::~ZEPNetworkReceiveAudioUnit()
{
    stopReceiving();
}

quint32 ZEPNetworkReceiveAudioUnit::depthFrames() const noexcept
{
    return quint32(double(jitterDepth_) * sampleRate() / 1000.0);
}

ZEPAudioUnitStatus ZEPNetworkReceiveAudioUnit::willInitialize()
{
    const quint32 capacity = quint32(2 * double(maximumJitterDepth) * sampleRate() / 1000.0)
                             + 2 * maximumFramesPerSlice() + quint32(maximumFramesPerPacket);
    jitter_.prepare(channels(), capacity);
    jitter_.setDepth(depthFrames());
    decoded_.assign(maximumFramesPerPacket * channels(), 0.0f);
    sender_ = {};
    return startReceiving();
}

void ZEPNetworkReceiveAudioUnit::didUninitialize()
{
    stopReceiving();
    jitter_.release();
    decoded_ = {};
}

void ZEPNetworkReceiveAudioUnit::resetState() noexcept
{
    jitter_.clear();
}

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
    receiveError_ = socket_.systemError();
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
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0) {
        receiveError_ = errno;
        socket_.close();
        return FailedInitialization;
    }
    boundPort_.store(socket_.boundPort());
    thread_ = std::thread([this, s = socket_.descriptor(), wake = wake_] { receiveLoop(s, wake); });
    return NoError;
}

void ZEPNetworkReceiveAudioUnit::stopReceiving()
{
    if (thread_.joinable()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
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
    std::vector<quint8> datagram(datagramCapacity);
    pollfd watched[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents)
            return;
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC gives the datagram's real length, so a datagram larger
        // than the buffer is seen and dropped rather than cut.
        const ssize_t length = ::recvfrom(socket, datagram.data(), datagram.size(), MSG_TRUNC | MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (length < 0)
            continue;
        if (std::size_t(length) > datagram.size()) {
            rejected_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        receiveDatagram(datagram.data(), std::size_t(length), from);
    }
}

bool ZEPNetworkReceiveAudioUnit::receiveDatagram(const quint8 *data, std::size_t length, const sockaddr_storage &from,
                                                 std::chrono::steady_clock::time_point arrival) noexcept
{
    ZEPRTPPacket packet;
    std::size_t bytesPerSample = bytesPerSample_.load(std::memory_order_relaxed);
    std::size_t packetChannels = streamChannels_.load(std::memory_order_relaxed);
    bool accepted = ZEPRTPPacket::parse(data, length, packet) == ZEPRTPPacket::Fault::None;
    if (accepted && packet.payloadType < firstDynamicPayloadType) {
        // The static L16 types fix their own channels and rate.
        accepted = (packet.payloadType == stereoL16PayloadType || packet.payloadType == monoL16PayloadType)
                   && sampleRate() == staticPayloadRate;
        bytesPerSample = 2;
        packetChannels = packet.payloadType == stereoL16PayloadType ? 2 : 1;
    }
    accepted = accepted && acceptSender(packet, from, arrival) && queuePayload(packet, bytesPerSample, packetChannels);
    (accepted ? accepted_ : rejected_).fetch_add(1, std::memory_order_relaxed);
    return accepted;
}

std::chrono::nanoseconds ZEPNetworkReceiveAudioUnit::depthDuration() const noexcept
{
    const double rate = sampleRate();
    return std::chrono::nanoseconds(rate > 0 ? qint64(double(jitter_.depth()) * 1e9 / rate) : 0);
}

bool ZEPNetworkReceiveAudioUnit::acceptSender(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                                              std::chrono::steady_clock::time_point arrival) noexcept
{
    // Silent for longer than the depth, the sender has let the buffer run
    // dry: nothing of it is left to keep in order, so the next packet
    // starts anew, from it or from another sender.
    if (sender_.locked && arrival - sender_.lastPacket > depthDuration())
        sender_.locked = false;
    if (!sender_.locked) {
        sender_ = {};
        sender_.locked = true;
        sender_.ssrc = packet.ssrc;
        sender_.address = from;
    } else if (packet.ssrc != sender_.ssrc || !sameAddress(from, sender_.address)) {
        return false;
    }
    sender_.lastPacket = arrival;
    return true;
}

bool ZEPNetworkReceiveAudioUnit::queuePayload(const ZEPRTPPacket &packet, std::size_t bytesPerSample,
                                              std::size_t packetChannels) noexcept
{
    std::size_t frames = 0;
    if (packet.payloadFrames(bytesPerSample, packetChannels, maximumFramesPerPacket, frames)
        != ZEPRTPPacket::Fault::None)
        return false;
    if (sender_.started) {
        const qint16 ahead = qint16(quint16(packet.sequenceNumber - sender_.nextSequence));
        if (ahead < 0)
            return false; // late or repeated
        const qint32 gap = qint32(packet.timestamp - sender_.nextTimestamp);
        if (ahead > 0 && gap > 0 && quint32(gap) <= jitter_.capacity() / 2)
            jitter_.writeSilence(quint32(gap));
    }
    sender_.started = true;
    sender_.nextSequence = quint16(packet.sequenceNumber + 1);
    sender_.nextTimestamp = packet.timestamp + quint32(frames);

    const std::size_t outputChannels = jitter_.channels();
    if (outputChannels == 0)
        return true;
    for (std::size_t i = 0; i < frames; ++i) {
        const quint8 *frame = packet.payload + i * packetChannels * bytesPerSample;
        for (std::size_t c = 0; c < outputChannels; ++c)
            decoded_[i * outputChannels + c] =
                c < packetChannels ? decodeSample(frame + c * bytesPerSample, bytesPerSample) : 0.0f;
    }
    jitter_.write(decoded_.data(), quint32(frames));
    return true;
}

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
    const qint64 port = number("port", endpoint_.port);
    const qint64 channels = number("numberOfChannels", streamChannels_.load());
    const qint64 depth = number("jitterDepth", jitterDepth_);
    const QString encoding =
        text("encoding", bytesPerSample_.load() == 2 ? QStringLiteral("L16") : QStringLiteral("L24"));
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
        stopReceiving();
        sender_ = {};
        status = startReceiving();
    } else if (newEndpoint) {
        receiveError_ = 0; // tried at the next initialisation
    }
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
    if (property == BoundPortProperty || property == ReceiveErrorProperty)
        return PropertyNotWritable;
    if (property != ConfigurationProperty)
        return InvalidProperty;
    if (!data || size < sizeof(QVariantMap))
        return ParameterError;
    return setConfiguration(*static_cast<const QVariantMap *>(data));
}
