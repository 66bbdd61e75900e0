#include "platform/ZEPNetworkReceiveAudioUnit.h"

#include "platform/ZEPAudioComponent.h"
#include "platform/ZEPNetworkReceiveView.h"
#include "platform/ZEPPropertyList.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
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
constexpr int receiveBufferBytes = 1 << 20;
constexpr std::size_t datagramCapacity = 65536;

// The socket address of a text address and a port; false for a text that
// is not a numeric IPv4 or IPv6 address.
bool socketAddress(const QString &text, quint16 port, sockaddr_storage &address, socklen_t &length)
{
    std::memset(&address, 0, sizeof address);
    const QByteArray bytes = text.toLatin1();
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
    if (inet_pton(AF_INET, bytes.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        return true;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
    if (inet_pton(AF_INET6, bytes.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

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
    sockaddr_storage address;
    socklen_t length = 0;
    if (!socketAddress(address_, port_, address, length))
        return InvalidPropertyValue;
    const int s = ::socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return FailedInitialization;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    if (::bind(s, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        ::close(s);
        return FailedInitialization;
    }
    sockaddr_storage bound;
    socklen_t boundLength = sizeof bound;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&bound), &boundLength);
    boundPort_.store(ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in &>(bound).sin_port
                                                      : reinterpret_cast<sockaddr_in6 &>(bound).sin6_port));
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        ::close(s);
        boundPort_.store(0);
        return FailedInitialization;
    }
    socket_ = s;
    wake_ = wake;
    thread_ = std::thread([this, s, wake] { receiveLoop(s, wake); });
    return NoError;
}

void ZEPNetworkReceiveAudioUnit::stopReceiving()
{
    if (thread_.joinable()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    for (int *fd : {&socket_, &wake_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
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

bool ZEPNetworkReceiveAudioUnit::receiveDatagram(const quint8 *data, std::size_t length,
                                                 const sockaddr_storage &from) noexcept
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
    accepted = accepted && acceptSender(packet, from) && queuePayload(packet, bytesPerSample, packetChannels);
    (accepted ? accepted_ : rejected_).fetch_add(1, std::memory_order_relaxed);
    return accepted;
}

bool ZEPNetworkReceiveAudioUnit::acceptSender(const ZEPRTPPacket &packet, const sockaddr_storage &from) noexcept
{
    const auto now = std::chrono::steady_clock::now();
    if (sender_.locked && now - sender_.lastPacket > senderTimeout)
        sender_.locked = false;
    if (!sender_.locked) {
        sender_ = {};
        sender_.locked = true;
        sender_.ssrc = packet.ssrc;
        sender_.address = from;
    } else if (packet.ssrc != sender_.ssrc || !sameAddress(from, sender_.address)) {
        return false;
    }
    sender_.lastPacket = now;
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
            decoded_[i * outputChannels + c] = c < packetChannels ? decodeSample(frame + c * bytesPerSample, bytesPerSample)
                                                                  : 0.0f;
    }
    jitter_.write(decoded_.data(), quint32(frames));
    return true;
}

QVariantMap ZEPNetworkReceiveAudioUnit::configuration() const
{
    return {{QStringLiteral("port"), qint64(port_)},
            {QStringLiteral("address"), address_},
            {QStringLiteral("numberOfChannels"), qint64(streamChannels_.load())},
            {QStringLiteral("jitterDepth"), qint64(jitterDepth_)},
            {QStringLiteral("encoding"), bytesPerSample_.load() == 2 ? QStringLiteral("L16") : QStringLiteral("L24")}};
}

ZEPAudioUnitStatus ZEPNetworkReceiveAudioUnit::setConfiguration(const QVariantMap &configuration)
{
    // Everything is checked before anything changes.
    const qint64 port = ZEPPlist::integer(configuration, {QStringLiteral("port")}).value_or(port_);
    const QString address = ZEPPlist::string(configuration, {QStringLiteral("address")}).value_or(address_);
    const qint64 channels = ZEPPlist::integer(configuration, {QStringLiteral("numberOfChannels")})
                                .value_or(streamChannels_.load());
    const qint64 depth = ZEPPlist::integer(configuration, {QStringLiteral("jitterDepth")}).value_or(jitterDepth_);
    const QString encoding = ZEPPlist::string(configuration, {QStringLiteral("encoding")})
                                 .value_or(bytesPerSample_.load() == 2 ? QStringLiteral("L16") : QStringLiteral("L24"));
    sockaddr_storage probe;
    socklen_t probeLength = 0;
    if (port < 0 || port > 65535 || channels < 1 || channels > 64 || depth < 1 || depth > maximumJitterDepth
        || (encoding != QLatin1String("L16") && encoding != QLatin1String("L24"))
        || !socketAddress(address, 0, probe, probeLength))
        return InvalidPropertyValue;

    const bool rebind = isInitialized() && (quint16(port) != port_ || address != address_);
    port_ = quint16(port);
    address_ = address;
    streamChannels_.store(quint32(channels));
    bytesPerSample_.store(encoding == QLatin1String("L16") ? 2 : 3);
    jitterDepth_ = quint32(depth);
    if (isInitialized())
        jitter_.setDepth(depthFrames());
    if (rebind) {
        stopReceiving();
        sender_ = {};
        return startReceiving();
    }
    return NoError;
}

ZEPAudioUnitStatus ZEPNetworkReceiveAudioUnit::unitPropertyInfo(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope,
                                                                 quint32 *size, bool *writable) const
{
    quint32 bytes = 0;
    bool canWrite = true;
    switch (property) {
    case ConfigurationProperty: bytes = sizeof(QVariantMap); break;
    case BoundPortProperty: bytes = sizeof(quint32); canWrite = false; break;
    case ConfigurationViewProperty: bytes = sizeof(ZEPAudioUnitViewFactory); canWrite = false; break;
    default: return InvalidProperty;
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
    case ConfigurationProperty: *static_cast<QVariantMap *>(data) = configuration(); return NoError;
    case BoundPortProperty: *static_cast<quint32 *>(data) = boundPort(); return NoError;
    case ConfigurationViewProperty:
        static_cast<ZEPAudioUnitViewFactory *>(data)->makeView = &ZEPNetworkReceiveView::make;
        return NoError;
    default: return InvalidProperty;
    }
}

ZEPAudioUnitStatus ZEPNetworkReceiveAudioUnit::setUnitProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope,
                                                                const void *data, quint32 size)
{
    if (property == BoundPortProperty || property == ConfigurationViewProperty)
        return PropertyNotWritable;
    if (property != ConfigurationProperty)
        return InvalidProperty;
    if (!data || size < sizeof(QVariantMap))
        return ParameterError;
    return setConfiguration(*static_cast<const QVariantMap *>(data));
}
