#include "units/ZEPRTPSenderLock.h"

#include <cstring>

#include <netinet/in.h>

namespace {

bool sameSenderAddress(const sockaddr_storage &a, const sockaddr_storage &b) noexcept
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

} // namespace

ZEPRTPSenderLock::Run ZEPRTPSenderLock::runOf(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                                              std::chrono::steady_clock::time_point arrival) noexcept
{
    return {packet.ssrc, from, packet.sequenceNumber, packet.timestamp, packet.payloadLength, arrival};
}

bool ZEPRTPSenderLock::sameSender(const Run &run, const ZEPRTPPacket &packet, const sockaddr_storage &from) noexcept
{
    return run.ssrc == packet.ssrc && sameSenderAddress(run.address, from);
}

bool ZEPRTPSenderLock::inStep(quint16 packets, quint32 frames) const noexcept
{
    return packets > 0 && frames > 0 && quint64(frames) <= quint64(packets) * maximumFrames;
}

void ZEPRTPSenderLock::reset() noexcept
{
    hasLock_ = hasCandidate_ = holding_ = handedBack_ = false;
    candidatePackets_ = 0;
}

ZEPRTPSenderLock::Verdict ZEPRTPSenderLock::follow(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                                                   std::chrono::steady_clock::time_point arrival,
                                                   std::chrono::nanoseconds quiet)
{
    handedBack_ = false;
    heldDropped_ = 0;
    const bool lockedAlive = hasLock_ && arrival - locked_.arrival <= quiet;
    if (hasLock_ && sameSender(locked_, packet, from)) {
        const auto ahead = quint16(packet.sequenceNumber - locked_.sequence);
        const quint32 moved = packet.timestamp - locked_.timestamp;
        if (ahead < maximumDropout && inStep(ahead, moved)) {
            step_ = {ahead, moved, locked_.payloadLength};
            locked_ = runOf(packet, from, arrival);
            dropCandidate(); // the locked run goes on: what began beside it was no restart
            return Verdict::Continues;
        }
        if (lockedAlive && (ahead == 0 || ahead > 65536 - maximumMisorder))
            return Verdict::Refused; // repeated or late
    }
    return probe(packet, from, arrival, lockedAlive);
}

ZEPRTPSenderLock::Verdict ZEPRTPSenderLock::probe(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                                                  std::chrono::steady_clock::time_point arrival, bool lockedAlive)
{
    const quint32 moved = packet.timestamp - candidate_.timestamp;
    const bool continues = hasCandidate_ && sameSender(candidate_, packet, from)
                           && quint16(packet.sequenceNumber - candidate_.sequence) == 1 && inStep(1, moved);
    if (!continues) {
        dropCandidate();
        hasCandidate_ = true;
        candidatePackets_ = 0;
    }
    const Run previous = candidate_;
    candidate_ = runOf(packet, from, arrival);
    ++candidatePackets_;
    if (continues && candidatePackets_ >= minimumSequential && !lockedAlive) {
        step_ = {1, moved, previous.payloadLength};
        handedBack_ = holding_ && held_.sequence == previous.sequence;
        if (holding_ && !handedBack_)
            ++heldDropped_;
        holding_ = false;
        hasCandidate_ = false;
        hasLock_ = true;
        locked_ = candidate_;
        return Verdict::Taken;
    }
    if (lockedAlive) {
        // It cannot be taken while the locked run lives: not worth a copy.
        if (holding_)
            ++heldDropped_;
        holding_ = false;
        return Verdict::Refused;
    }
    hold(packet);
    return Verdict::Held;
}

void ZEPRTPSenderLock::hold(const ZEPRTPPacket &packet)
{
    if (holding_)
        ++heldDropped_;
    held_.sequence = packet.sequenceNumber;
    held_.timestamp = packet.timestamp;
    held_.payloadType = packet.payloadType;
    held_.payload.assign(packet.payload, packet.payload + packet.payloadLength);
    holding_ = true;
}

void ZEPRTPSenderLock::dropCandidate() noexcept
{
    if (holding_)
        ++heldDropped_;
    holding_ = false;
    hasCandidate_ = false;
}
