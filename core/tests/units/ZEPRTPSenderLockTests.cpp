#include "support/RTPPackets.h"

#include "units/ZEPRTPPacket.h"
#include "units/ZEPRTPSenderLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Verdict = ZEPRTPSenderLock::Verdict;

constexpr std::chrono::nanoseconds senderGone = 1s;

// A sender of 48-frame L16 stereo packets, one a millisecond of the
// clock the test drives, through one lock.
struct LockedSender
{
    ZEPRTPSenderLock &lock;
    quint32 ssrc;
    quint16 port;
    quint16 sequence = 500;
    quint32 timestamp = 0x1000;
    std::chrono::steady_clock::time_point clock{};
    std::vector<quint8> payload = std::vector<quint8>(48 * 4, 0x11);

    // A packet `ahead` of the next one, `frames` further on, sent now.
    Verdict send(quint16 ahead = 0, quint32 frames = 0)
    {
        const std::vector<quint8> bytes =
            RTPPackets::packet(quint16(sequence + ahead), timestamp + frames, ssrc, payload);
        ZEPRTPPacket packet;
        EXPECT_EQ(ZEPRTPPacket::parse(bytes.data(), bytes.size(), packet), ZEPRTPPacket::Fault::None);
        return lock.follow(packet, RTPPackets::loopback(port), clock, senderGone);
    }
    // The next packet of the run, then the clock moves on a millisecond.
    Verdict next()
    {
        const Verdict verdict = send();
        ++sequence;
        timestamp += 48;
        clock += 1ms;
        return verdict;
    }
};

} // namespace

// Packets forged with the sender's own SSRC and address, numbered 1 to
// 2,999 past its newest (timestamps in step), one between each two of its
// own: past the next one, none is played and each real packet goes on the
// locked run. Numbered as its next, a forged packet is the sender's packet
// to any receiver (the real one is then a repeat), and the real run goes
// on after it. Two forged in sequence take the stream only until the
// sender's next two take it back.
TEST(ZEPRTPSenderLock, FollowsTheRunThatKeepsArrivingInSequence)
{
    const struct
    {
        quint16 ahead;
        Verdict forged, real; // one forged packet before each real one
        Verdict pair[5]; // two forged in sequence, then three real
    } rows[] = {
        {1,
         Verdict::Continues,
         Verdict::Refused,
         {Verdict::Continues, Verdict::Continues, Verdict::Held, Verdict::Refused, Verdict::Continues}},
        {2,
         Verdict::Held,
         Verdict::Continues,
         {Verdict::Held, Verdict::Taken, Verdict::Held, Verdict::Taken, Verdict::Continues}},
        {3,
         Verdict::Held,
         Verdict::Continues,
         {Verdict::Held, Verdict::Taken, Verdict::Held, Verdict::Taken, Verdict::Continues}},
        {48,
         Verdict::Held,
         Verdict::Continues,
         {Verdict::Held, Verdict::Taken, Verdict::Held, Verdict::Taken, Verdict::Continues}},
        {1000,
         Verdict::Held,
         Verdict::Continues,
         {Verdict::Held, Verdict::Taken, Verdict::Held, Verdict::Taken, Verdict::Continues}},
        {2999,
         Verdict::Held,
         Verdict::Continues,
         {Verdict::Held, Verdict::Taken, Verdict::Held, Verdict::Taken, Verdict::Continues}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.ahead);
        ZEPRTPSenderLock lock;
        LockedSender sender{lock, 0x5EED, 5000};
        ASSERT_EQ(sender.next(), Verdict::Held);
        ASSERT_EQ(sender.next(), Verdict::Taken);
        const auto forged = [&](quint16 ahead) { return sender.send(quint16(ahead - 1), quint32(ahead - 1) * 48); };
        for (int p = 0; p < 200; ++p) {
            EXPECT_EQ(forged(row.ahead), row.forged) << p;
            EXPECT_EQ(sender.next(), row.real) << p;
        }
        EXPECT_EQ(sender.next(), Verdict::Continues) << "the real run holds the stream";

        EXPECT_EQ(forged(row.ahead), row.pair[0]);
        EXPECT_EQ(forged(quint16(row.ahead + 1)), row.pair[1]);
        for (int p = 2; p < 5; ++p)
            EXPECT_EQ(sender.next(), row.pair[p]) << p << ": the real run follows";
    }
}

// A flood in sequence from another SSRC and port while the locked sender
// pauses for longer than any jitter buffer but less than a second: not
// one flood packet is taken, and the sender goes on after each pause.
// Once it has been silent for a second, the flood is taken.
TEST(ZEPRTPSenderLock, AnotherSenderIsTakenOnlyOnceTheLockedOneHasBeenSilentForASecond)
{
    ZEPRTPSenderLock lock;
    LockedSender sender{lock, 1, 5000};
    LockedSender flood{lock, 2, 6000};
    flood.payload.assign(48 * 4, 0x7F);
    ASSERT_EQ(sender.next(), Verdict::Held);
    ASSERT_EQ(sender.next(), Verdict::Taken);
    for (const auto pause : {6ms, 50ms, 500ms, 999ms}) {
        SCOPED_TRACE(pause.count());
        const auto last = sender.clock - 1ms;
        for (flood.clock = last; flood.clock < last + pause;)
            EXPECT_EQ(flood.next(), Verdict::Refused);
        sender.clock = last + pause;
        EXPECT_EQ(sender.next(), Verdict::Continues) << "back after its pause";
    }
    const auto last = sender.clock - 1ms;
    flood.clock = last + senderGone;
    EXPECT_EQ(flood.next(), Verdict::Refused) << "silent a second, and not longer";
    flood.clock = last + senderGone + 1ns;
    EXPECT_EQ(flood.next(), Verdict::Taken) << "in sequence, after the second";
    sender.clock = flood.clock;
    EXPECT_EQ(sender.next(), Verdict::Refused) << "the flood holds the lock now";
}
