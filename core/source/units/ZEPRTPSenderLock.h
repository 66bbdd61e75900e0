#pragma once

#include "units/ZEPRTPPacket.h"

#include <QtGlobal>

#include <array>
#include <chrono>
#include <cstddef>
#include <vector>

#include <sys/socket.h>

/*
    Which RTP packets arriving at a port belong to the stream being played:
    one sender (SSRC and address) and the run of its sequence numbers that
    keeps arriving in sequence, after RFC 3550's appendix A.1.

    The locked run goes on with the packet numbered next after its newest
    (its timestamp moving forward by at most `maximumFrames` a packet). A
    packet of the locked sender numbered otherwise, within
    `maximumDropout` either way (packets lost before it, a late one, a
    sender restarted a little lower), begins a run of its own: it is held
    (copied), and the lock moves to that run only when the run's own next
    packet comes before the locked run's. The held packet is then handed
    back first, so the run plays whole, and a run that goes on past lost
    packets of the locked one says so (`across`), so they become silence.
    A jump not followed by its own next packet moves nothing: the locked
    run's next packet forgets it. `followedRuns` such runs are followed at
    once, so packets forged between the sender's own after a loss do not
    keep its run from being followed again; and the run the lock left
    counts as near too, so the sender's own run takes the stream back from
    two forged packets that took it. A repeat of the newest packet is
    refused.

    Another sender, or the locked one numbered further away (a restart),
    is taken only once the locked run has been silent for `quiet` and two
    packets of the new run came in sequence: while the sender sends, even
    with pauses shorter than `quiet`, nothing else is taken, however many
    packets in sequence it sends. Here too several runs are followed at
    once, so packets forged between a new sender's own do not keep it from
    being taken.

    Without authentication no receiver refuses every forgery. A packet
    forged with the sender's SSRC and address and the very number it sends
    next, arriving first, is its packet to any receiver (the real one is
    then a repeat); two forged in sequence within the dropout take the
    stream until the sender's next two take it back. Single forged
    packets, however far ahead, and datagrams of any other kind never move
    it.

        switch (lock.follow(packet, from, arrival, quiet)) {
        case Verdict::Taken:     if (lock.across()) silence(*lock.across());
                                 if (lock.held()) play(*lock.held(), lock.step()); [[fallthrough]];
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
    // Runs begun beside the locked one followed at once: of its sender,
    // and as many of others.
    static constexpr std::size_t followedRuns = 4;

    enum class Verdict
    {
        Refused, // a repeat, or a run that cannot be taken yet (another sender's, a restart)
        Held, // the first of a new run, kept until its next packet confirms it
        Continues, // the locked run's next packet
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
    // long the locked sender may be silent and still keep others out.
    Verdict follow(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                   std::chrono::steady_clock::time_point arrival, std::chrono::nanoseconds quiet);

    // After Continues or Taken: the step that led to the packet.
    const Step &step() const noexcept { return step_; }
    // Right after Taken: the run's packet before the confirming one, when
    // it was held (it is not while another run is alive); else none.
    const Held *held() const noexcept { return handedBack_ ? &held_ : nullptr; }
    // Right after Taken: when the run taken goes on from the locked one
    // past lost packets, the step from the locked run's newest packet to
    // the first packet handed over; else none.
    const Step *across() const noexcept { return hasAcross_ ? &across_ : nullptr; }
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
    struct Candidate
    {
        Run run;
        quint16 packets = 0; // in sequence so far; 0: none
        quint64 begun = 0; // when, by count: the earliest is replaced first
    };
    using Candidates = std::array<Candidate, followedRuns>;

    static Run runOf(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                     std::chrono::steady_clock::time_point arrival) noexcept;
    static bool sameSender(const Run &run, const ZEPRTPPacket &packet, const sockaddr_storage &from) noexcept;
    static bool inStep(quint16 packets, quint32 frames) noexcept;
    // Numbered within the dropout of the run's newest packet, either way.
    static bool near(const Run &run, const ZEPRTPPacket &packet) noexcept;
    static bool continues(const Candidate &candidate, const ZEPRTPPacket &packet,
                          const sockaddr_storage &from) noexcept;
    static Candidate *continued(Candidates &runs, const ZEPRTPPacket &packet, const sockaddr_storage &from) noexcept;
    void begin(Candidates &runs, const ZEPRTPPacket &packet, const sockaddr_storage &from,
               std::chrono::steady_clock::time_point arrival) noexcept;
    Verdict beginJump(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                      std::chrono::steady_clock::time_point arrival);
    Verdict probe(const ZEPRTPPacket &packet, const sockaddr_storage &from,
                  std::chrono::steady_clock::time_point arrival, bool lockedAlive);
    Verdict take(const Run &previous, const ZEPRTPPacket &packet, const sockaddr_storage &from,
                 std::chrono::steady_clock::time_point arrival);
    void hold(const ZEPRTPPacket &packet, const sockaddr_storage &from);
    void dropHeld() noexcept;
    void forgetCandidates() noexcept;

    Run locked_{};
    bool hasLock_ = false;
    Run left_{}; // the locked sender's run the lock last moved from
    bool hasLeft_ = false;
    Candidates jumps_{}; // runs of the locked sender
    Candidates others_{}; // runs of other senders, or of any while none is locked
    quint64 runsBegun_ = 0;
    Step step_;
    Step across_;
    bool hasAcross_ = false;
    Held held_;
    Run heldFrom_{}; // whose packet is held
    bool holding_ = false;
    bool handedBack_ = false;
    int heldDropped_ = 0;
};
