#pragma once

#include "units/ZEPAudioComponentInstance.h"
#include "units/ZEPRTPJitterBuffer.h"
#include "units/ZEPRTPMismatch.h"
#include "units/ZEPRTPPacket.h"
#include "units/ZEPRTPSenderLock.h"
#include "units/ZEPUDPReceiveSocket.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <sys/socket.h>

/*
    The network-receive unit ('augn' / 'nrcv' / 'appl'): a generator that
    plays linear PCM received as RTP on a UDP port, from one unicast sender
    or from a multicast group, so ordinary senders (ffmpeg, GStreamer,
    PipeWire's RTP sink, AES67 devices) can feed the graph.

    Payloads: RFC 3551 L16 (static types 10 and 11, 44.1 kHz) and, for the
    dynamic types 96-127, L16 or L24 big-endian as configured (the AES67
    payloads, 1 to 64 channels, any packet time up to 4096 frames). The
    sender's rate must be the unit's output rate (44.1, 48 or 96 kHz as the
    graph runs); there is no resampling. One sender (SSRC and address) is
    locked at a time, with the run of its sequence numbers that keeps
    arriving in sequence; others sending to the same port or group are
    ignored (ZEPRTPSenderLock). The locked sender's packets numbered off
    its run are held until their own next packet confirms them (a restart,
    or packets lost before them); another sender is taken after two
    packets in sequence, and only once the locked one has been silent for
    `senderGone`, a second, longer than a sender pauses while it plays.
    Single packets forged with the sender's SSRC and address, and
    datagrams of any other kind, never take the stream from a sender that
    goes on sending. Every header field, the CSRC count, the extension,
    the padding and the payload length are checked, and a packet that
    fails any check is dropped. Late and duplicate packets are dropped,
    lost ones become silence. Packet channels beyond the output's are
    dropped; missing ones are silent.

    Each packet's frames, as the encoding and channels read it, must be
    what its timestamps step by (RFC 3551: one timestamp per frame): an L16
    stereo stream read as L24 gives 32 frames where the timestamps step by
    48, and is not played, for it would sound as noise. The first packet
    of a run is held until the next one gives the step; a run plays once a
    step agrees, and goes on playing while disagreements do not persist: a
    timestamp that jumps further than the packet's frames (a sender that
    skipped input) is a gap, played as silence, and only `mismatchSteps`
    disagreeing steps in a row are taken for another encoding (a step
    across lost packets agrees when it is their whole number of packets;
    when lost packets of other sizes may explain it, the verdict before
    it stands). A disagreeing stream is told (`mismatch`, `mismatchText`:
    what arrives and which encoding and channels would read it), as are
    the underruns and refused packets (`reception`); ZEPNetworkReceiveLog
    logs them.

    Configuration (the "configuration" of the unit's stored state, and the
    Configuration property as a QVariantMap): "port" (default 5004; 0 picks
    a free port, see BoundPort), "address" (the local address to bind, or
    a multicast group to join: IPv4 224.0.0.0/4, IPv6 ff00::/8; default
    "0.0.0.0"), "source" (for a group: the one sender's address for a
    source-specific membership, empty for any), "interface" (for a group:
    the interface to join it on, empty for the routing table's choice),
    "numberOfChannels" (channels of the incoming stream for dynamic payload
    types, default 2), "jitterDepth" (milliseconds queued beyond the block
    being played, 1..500, default 5: a few AES67 packets of 1 ms),
    "encoding" ("L16" or "L24", default "L24"). See ZEPUDPReceiveSocket.

    The depth in use is the one chosen, or two packets of the run being
    played when they are longer (by their timestamps; the run's largest,
    measured when it is taken and kept while it plays), so a sender whose
    packets outlast the depth chosen (PipeWire's RTP sink: 320 frames,
    6.7 ms) plays whole; the configuration keeps the depth chosen, and
    `jitterDepthInUse` tells the one in use.

    A socket that cannot be opened, bound or joined fails the
    initialisation (or the new configuration) with FailedInitialization;
    ReceiveErrorProperty then says why (a port another program holds:
    EADDRINUSE). A configuration with a value out of range, or of another
    type than the key's, is refused whole (InvalidPropertyValue) and
    changes nothing. The configuration listener hears of every
    configuration taken (also one whose new port could not be bound), so
    a host can keep it and tell a failure.

    Threads: a receive thread per initialised unit reads the socket, a
    batch of datagrams a call, and writes the jitter buffer; render reads
    it (lock-free, no allocation). A datagram that is not a packet of the
    locked run is refused after its header is read, and never reaches the
    jitter buffer. The socket keeps the system's receive buffer
    (net.core.rmem_default, 208 KiB on Debian, a few hundred small
    datagrams): a flood faster than the thread reads fills it, and the
    kernel then drops datagrams, the sender's among them.
    Configuration on the main thread; a new address, port, source or
    interface leaves the old group and binds (and joins) anew.
*/
class ZEPNetworkReceiveAudioUnit : public ZEPAudioComponentInstance
{
public:
    enum : ZEPAudioUnitPropertyID
    {
        ConfigurationProperty = 64001, // QVariantMap
        BoundPortProperty = 64002, // quint32, read only; 0 while not bound
        // qint32, read only: the system's error number of the last start
        // of receiving on the configured address and port, when it failed
        // (EADDRINUSE: another program holds the port); 0 once receiving,
        // when the configuration was at fault (InvalidPropertyValue), and
        // after a new address, port, source or interface until it is
        // tried.
        ReceiveErrorProperty = 64003,
    };
    static constexpr quint16 defaultPort = 5004;
    static constexpr quint32 maximumJitterDepth = 500;
    static constexpr quint32 defaultJitterDepth = 5;
    static constexpr std::size_t maximumFramesPerPacket = ZEPRTPSenderLock::maximumFrames;
    // How long the locked sender may be silent before another is taken.
    // A sender sends every packet time (at most 85 ms, 4096 frames at
    // 48 kHz); what pauses it while it plays (the scheduler, a busy
    // network, a Wi-Fi radio waking) lasts tens to a few hundred
    // milliseconds. A second is longer than any of those and than the
    // longest jitter buffer, and short enough that a new sender, after the
    // old one stopped, is heard at once.
    static constexpr std::chrono::seconds senderGone{1};
    // Steps in a row whose frames disagree with the timestamps before the
    // stream is taken for another encoding; fewer are gaps in the
    // sender's audio.
    static constexpr int mismatchSteps = 4;
    // Packets of the run being played the jitter buffer keeps at least.
    static constexpr quint32 packetsQueued = 2;

    // What arrived and was played or refused, for a view or a log to show
    // (any thread).
    struct Reception
    {
        quint64 accepted = 0; // packets played
        quint64 rejected = 0; // datagrams refused
        quint64 underruns = 0; // times the jitter buffer ran dry while playing
    };
    using Mismatch = ZEPRTPMismatch;

    explicit ZEPNetworkReceiveAudioUnit(const ZEPAudioComponent &component);
    ~ZEPNetworkReceiveAudioUnit() override;

    // Receive thread (public so tests can drive it without a socket): one
    // datagram from `from`, arrived at `arrival`. True when its audio was
    // queued.
    bool receiveDatagram(const quint8 *data, std::size_t length, const sockaddr_storage &from,
                         std::chrono::steady_clock::time_point arrival = std::chrono::steady_clock::now()) noexcept;

    // Called on the main thread after each configuration the unit took,
    // through its property or its stored state; not for one it refused.
    // Empty: none.
    using ConfigurationListener = std::function<void()>;
    void setConfigurationListener(ConfigurationListener listener) { configurationListener_ = std::move(listener); }

    quint64 packetsAccepted() const noexcept { return accepted_.load(std::memory_order_relaxed); }
    quint64 packetsRejected() const noexcept { return rejected_.load(std::memory_order_relaxed); }
    Reception reception() const noexcept;
    // The disagreement of the stream being received, when it disagrees
    // (any thread).
    std::optional<Mismatch> mismatch() const noexcept;
    // Stretches of disagreement begun so far: a new one after the stream
    // agreed, or when it is read another way (any thread).
    quint64 mismatchStretches() const noexcept { return mismatchStretches_.load(std::memory_order_relaxed); }
    // The user's words for it, naming what would read it right; empty
    // when the stream agrees, or when it disagreed under an encoding or
    // channel count that has changed since (main thread).
    QString mismatchText() const;
    quint16 boundPort() const noexcept { return boundPort_.load(std::memory_order_relaxed); }
    // Whether the unit is a member of its multicast group now.
    bool isGroupMember() const noexcept { return socket_.isMember(); }
    const ZEPRTPJitterBuffer &jitterBuffer() const noexcept { return jitter_; }
    // Milliseconds the jitter buffer keeps now: the depth chosen, or more
    // when the packets arriving need it; the depth chosen while not
    // initialised (main thread).
    double jitterDepthInUse() const noexcept;
    using ZEPAudioComponentInstance::sampleRate;

protected:
    bool hasInput() const noexcept override { return false; }
    [[nodiscard]] ZEPAudioUnitStatus willInitialize() override;
    void didUninitialize() override;
    void resetState() noexcept override;
    [[nodiscard]] ZEPAudioUnitStatus renderFrames(ZEPAudioUnitRenderActionFlags *actionFlags,
                                                  const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                  AudioBufferList &data) noexcept override;
    [[nodiscard]] ZEPAudioUnitStatus unitPropertyInfo(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                      quint32 *size, bool *writable) const override;
    [[nodiscard]] ZEPAudioUnitStatus getUnitProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                     void *data) const override;
    [[nodiscard]] ZEPAudioUnitStatus setUnitProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                     const void *data, quint32 size) override;
    QVariantMap configuration() const override;
    [[nodiscard]] ZEPAudioUnitStatus setConfiguration(const QVariantMap &configuration) override;

private:
    // How a payload's bytes make frames.
    struct FrameLayout
    {
        std::size_t bytesPerSample = 0; // 0: a payload type not played
        std::size_t channels = 0;
    };

    [[nodiscard]] ZEPAudioUnitStatus startReceiving();
    void stopReceiving();
    void receiveLoop(int socket, int wake);
    FrameLayout layoutOf(quint8 payloadType) const noexcept;
    struct Played
    {
        int packets = 0; // played
        int refused = 0; // handed over by the lock and not played
        bool thisOne = false; // the packet at hand was played
    };
    // Plays what the lock hands over, while the stream agrees.
    Played playFollowed(ZEPRTPSenderLock::Verdict verdict, const ZEPRTPPacket &packet) noexcept;
    // Whether a run's packet of `layout` agrees with the step to the next.
    void judge(const ZEPRTPSenderLock::Step &step, const FrameLayout &layout) noexcept;
    void publishMismatch(const Mismatch &told) noexcept;
    // Raises the depth in use to what packets of `packetFrames` need.
    void keepPacketsWhole(quint32 packetFrames) noexcept;
    // Silence for the frames a step skips beyond its previous packet.
    void writeGap(const ZEPRTPSenderLock::Step &step, const FrameLayout &layout) noexcept;
    bool queuePayload(const quint8 *payload, std::size_t length, const FrameLayout &layout) noexcept;
    quint32 depthFrames() const noexcept;

    // Configuration (main thread writes; the receive thread reads the
    // atomics).
    ZEPUDPReceiveSocket::Endpoint endpoint_{QStringLiteral("0.0.0.0"), defaultPort, {}, {}};
    std::atomic<quint32> streamChannels_{2};
    std::atomic<quint32> bytesPerSample_{3};
    quint32 jitterDepth_ = defaultJitterDepth;

    ZEPRTPJitterBuffer jitter_;
    std::vector<float> decoded_;
    ZEPRTPSenderLock sender_;
    quint32 runPacketFrames_ = 0; // the largest packet of the run, by its step
    bool agrees_ = false; // the stream plays: its last judged steps agreed
    int disagreeing_ = 0; // steps in a row that did not
    bool inMismatchStretch_ = false; // disagreeing since it last agreed
    quint8 stretchBytesPerSample_ = 0; // as the stretch's stream was read
    quint8 stretchChannels_ = 0;
    std::atomic<quint64> mismatch_{0}; // a Mismatch packed; 0 while it agrees
    std::atomic<quint64> mismatchStretches_{0};
    std::atomic<quint16> boundPort_{0};
    qint32 receiveError_ = 0; // main thread
    ConfigurationListener configurationListener_;
    std::atomic<quint64> accepted_{0};
    std::atomic<quint64> rejected_{0};
    ZEPUDPReceiveSocket socket_;
    int wake_ = -1;
    std::thread thread_;
};
