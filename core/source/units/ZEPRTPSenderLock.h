#pragma once

#include "units/ZEPRTPPacket.h"

#include <QtGlobal>

#include <chrono>
#include <cstddef>
#include <vector>

#include <sys/socket.h>

/*
    Which RTP packets arriving at a port belong to the stream being played:
    one sender (SSRC and address) and one run of its sequence numbers,
    followed after RFC 3550's appendix A.1.

    A run is taken only once `minimumSequential` packets of it came in
    sequence, each timestamp moving forward by at most a packet's frames:
    its first packet is held (copied) until the next one confirms it, then
    handed back with it, so a new stream plays whole from its first packet.
    While the locked run is alive (a packet of it came within `quiet` of
    the packet at hand), nothing else is taken: not another sender, not the
    locked sender's sequence jumping by `maximumDropout` or more, nor its
    timestamp out of step, however many packets in sequence such a run
    sends; and every packet of the locked run starts their probation anew.
    Once the locked run has fallen quiet, the first run to pass probation
    is taken (the same sender restarted, or another one). A packet of the
    locked run up to `maximumMisorder` behind it, or repeated, is refused.
    So neither packets forged with the sender's own SSRC and address, sent
    between its own, nor datagrams of any other kind take the stream from
    a sender that goes on sending.

        switch (lock.follow(packet, from, arrival, quiet)) {
        case Verdict::Taken:     if (lock.held()) play(*lock.held(), lock.step()); [[fallthrough]];
        case Verdict::Continues: play(packet, lock.step()); break;
        case Verdict::Held:      break; // played once confirmed
        case Verdict::Refused:   drop(packet);
        }

    One thread (the receive thread). The held copy allocates only when a
    payload is larger than any before.
*/
class ZEPRTPSenderLock
{
public:
    static constexpr quint16 minimumSequential = 2;
    static constexpr quint16 maximumDropout = 3000;
    static constexpr quint16 maximumMisorder = 100;

    enum class Verdict
    {
        Refused, // not of the locked run, late or repeated; or a run that cannot be taken yet
        Held, // the first of a new run, kept until the next packet confirms it
        Continues, // the locked run's next packet (packets may be lost before it)
        Taken, // confirms a new run, locked from now on: its held packet comes first
    };

    // From the run's previous packet to the packet at hand.
    struct Step
    {
        quint16 packets = 0; // sequence numbers moved on (1: none lost between)
        quint32 frames = 0; // timestamp moved on
        std::size_t previousPayloadLength = 0; // bytes of the previous packet's payload
    };

    // A packet held until its run is confirmed.
    struct Held
    {
        quint16 sequence = 0;
        quint32 timestamp = 0;
        quint8 payloadType = 0;
        std::vector<quint8> payload;
    };

    // The most frames a packet may carry; a timestamp moving on by more
    // per packet is out of step.
    static constexpr quint32 maximumFrames = 4096;

    // One valid packet from `from`, arrived at `arrival`; `quiet` is how
    // long the locked run may be silent and still hold the lock.
    Verdict follow(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                   std::chrono::steady_clock::time_point arrival, std::chrono::nanoseconds quiet);

    // After Continues or Taken: the step that led to the packet.
    const Step &step() const noexcept { return step_; }
    // Right after Taken: the run's packet before the confirming one, when
    // it was held (it is not while another run is alive); else none.
    const Held *held() const noexcept { return handedBack_ ? &held_ : nullptr; }
    // Held packets the last `follow` let go without handing them back
    // (refused after all).
    int heldDropped() const noexcept { return heldDropped_; }
    bool isLocked() const noexcept { return hasLock_; }
    // Forgets every run (a new socket, a new start).
    void reset() noexcept;

private:
    struct Run
    {
        quint32 ssrc = 0;
        sockaddr_storage address{};
        quint16 sequence = 0; // of its newest packet
        quint32 timestamp = 0;
        std::size_t payloadLength = 0;
        std::chrono::steady_clock::time_point arrival;
    };

    static Run runOf(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                     std::chrono::steady_clock::time_point arrival) noexcept;
    static bool sameSender(const Run &run, const ZEPRTPPacket &packet, const sockaddr_storage &from) noexcept;
    bool inStep(quint16 packets, quint32 frames) const noexcept;
    Verdict probe(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                  std::chrono::steady_clock::time_point arrival, bool lockedAlive);
    void hold(const ZEPRTPPacket &packet);
    void dropCandidate() noexcept;

    Run locked_{};
    Run candidate_{};
    bool hasLock_ = false;
    bool hasCandidate_ = false;
    quint16 candidatePackets_ = 0; // in sequence so far
    Step step_;
    Held held_;
    bool holding_ = false;
    bool handedBack_ = false;
    int heldDropped_ = 0;
};
