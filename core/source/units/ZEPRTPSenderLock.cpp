#include "units/ZEPRTPSenderLock.h"

#include <algorithm>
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

bool ZEPRTPSenderLock::inStep(quint16 packets, quint32 frames) noexcept
{
    return packets > 0 && frames > 0 && quint64(frames) <= quint64(packets) * maximumFrames;
}

bool ZEPRTPSenderLock::continues(const Candidate &candidate, const ZEPRTPPacket &packet,
                                 const sockaddr_storage &from) noexcept
{
    return candidate.packets > 0 && sameSender(candidate.run, packet, from)
           && quint16(packet.sequenceNumber - candidate.run.sequence) == 1
           && inStep(1, packet.timestamp - candidate.run.timestamp);
}

bool ZEPRTPSenderLock::near(const Run &run, const ZEPRTPPacket &packet) noexcept
{
    return quint16(packet.sequenceNumber - run.sequence) < maximumDropout
           || quint16(run.sequence - packet.sequenceNumber) < maximumDropout;
}

void ZEPRTPSenderLock::reset() noexcept
{
    hasLock_ = hasLeft_ = holding_ = handedBack_ = hasAcross_ = false;
    forgetCandidates();
}

ZEPRTPSenderLock::Verdict ZEPRTPSenderLock::follow(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                                                   std::chrono::steady_clock::time_point arrival,
                                                   std::chrono::nanoseconds quiet)
{
    handedBack_ = hasAcross_ = false;
    heldDropped_ = 0;
    const bool lockedAlive = hasLock_ && arrival - locked_.arrival <= quiet;
    if (!hasLock_ || !sameSender(locked_, packet, from))
        return probe(packet, from, arrival, lockedAlive);
    const auto ahead = quint16(packet.sequenceNumber - locked_.sequence);
    const quint32 moved = packet.timestamp - locked_.timestamp;
    if (ahead == 1 && inStep(1, moved)) {
        step_ = {1, moved, locked_.payloadLength};
        locked_ = runOf(packet, from, arrival);
        // The locked run goes on: what began beside it was no run of its own.
        dropHeld();
        forgetCandidates();
        return Verdict::Continues;
    }
    if (lockedAlive && ahead == 0)
        return Verdict::Refused; // repeated
    // A run begun beside the locked one that goes on is followed.
    if (const Candidate *jump = continued(jumps_, packet, from))
        return take(jump->run, packet, from, arrival);
    // Within the dropout either way of the locked run (lost packets, a late
    // one, a sender restarted a little lower), or of the run it left (the
    // sender's own, after two forged packets took the lock), a run begins;
    // further away it is a restart, taken as another sender is.
    if (near(locked_, packet) || (hasLeft_ && near(left_, packet)))
        return beginJump(packet, from, arrival);
    return probe(packet, from, arrival, lockedAlive);
}

ZEPRTPSenderLock::Candidate *ZEPRTPSenderLock::continued(Candidates &runs, const ZEPRTPPacket &packet,
                                                         const sockaddr_storage &from) noexcept
{
    for (Candidate &run : runs)
        if (continues(run, packet, from))
            return &run;
    return nullptr;
}

void ZEPRTPSenderLock::begin(Candidates &runs, const ZEPRTPPacket &packet, const sockaddr_storage &from,
                             std::chrono::steady_clock::time_point arrival) noexcept
{
    // In place of the run begun longest ago.
    Candidate &oldest = *std::min_element(runs.begin(), runs.end(), [](const Candidate &a, const Candidate &b) {
        return (a.packets == 0 ? 0 : a.begun) < (b.packets == 0 ? 0 : b.begun);
    });
    oldest = {runOf(packet, from, arrival), 1, ++runsBegun_};
}

ZEPRTPSenderLock::Verdict ZEPRTPSenderLock::beginJump(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                                                      std::chrono::steady_clock::time_point arrival)
{
    begin(jumps_, packet, from, arrival);
    hold(packet, from);
    return Verdict::Held;
}

ZEPRTPSenderLock::Verdict ZEPRTPSenderLock::probe(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                                                  std::chrono::steady_clock::time_point arrival, bool lockedAlive)
{
    // Several runs at once: packets of others between a run's own do not
    // keep it from being taken.
    if (Candidate *run = continued(others_, packet, from)) {
        const Run previous = run->run;
        run->run = runOf(packet, from, arrival);
        ++run->packets;
        if (run->packets >= minimumSequential && !lockedAlive)
            return take(previous, packet, from, arrival);
    } else {
        begin(others_, packet, from, arrival);
    }
    // It cannot be taken while the locked sender lives: not worth a copy.
    if (lockedAlive)
        return Verdict::Refused;
    hold(packet, from);
    return Verdict::Held;
}

ZEPRTPSenderLock::Verdict ZEPRTPSenderLock::take(const Run &previous, const ZEPRTPPacket &packet,
                                                 const sockaddr_storage &from,
                                                 std::chrono::steady_clock::time_point arrival)
{
    step_ = {1, packet.timestamp - previous.timestamp, previous.payloadLength};
    handedBack_ = holding_ && heldFrom_.ssrc == previous.ssrc && heldFrom_.sequence == previous.sequence
                  && sameSenderAddress(heldFrom_.address, previous.address);
    if (holding_ && !handedBack_)
        ++heldDropped_;
    holding_ = false;
    // Past lost packets of the locked run: from its newest packet to the
    // first one handed over.
    const quint16 first = handedBack_ ? previous.sequence : packet.sequenceNumber;
    const quint32 firstTimestamp = handedBack_ ? previous.timestamp : packet.timestamp;
    const auto ahead = quint16(first - locked_.sequence);
    const quint32 moved = firstTimestamp - locked_.timestamp;
    if (hasLock_ && sameSender(locked_, packet, from) && ahead < maximumDropout && inStep(ahead, moved)) {
        across_ = {ahead, moved, locked_.payloadLength};
        hasAcross_ = true;
    }
    hasLeft_ = hasLock_ && sameSender(locked_, packet, from);
    left_ = locked_;
    hasLock_ = true;
    locked_ = runOf(packet, from, arrival);
    forgetCandidates();
    return Verdict::Taken;
}

void ZEPRTPSenderLock::hold(const ZEPRTPPacket &packet, const sockaddr_storage &from)
{
    dropHeld();
    held_.sequence = packet.sequenceNumber;
    held_.timestamp = packet.timestamp;
    held_.payloadType = packet.payloadType;
    held_.payload.assign(packet.payload, packet.payload + packet.payloadLength);
    heldFrom_ = runOf(packet, from, {});
    holding_ = true;
}

void ZEPRTPSenderLock::dropHeld() noexcept
{
    if (holding_)
        ++heldDropped_;
    holding_ = false;
}

void ZEPRTPSenderLock::forgetCandidates() noexcept
{
    for (Candidates *runs : {&jumps_, &others_})
        for (Candidate &run : *runs)
            run.packets = 0;
}
