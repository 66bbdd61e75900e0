/*
 * Checks the sample arithmetic behind the traces: combining the channels of a bundle, gain,
 * measurements, and storing into a ring. bundleOf chooses which source channels are read and
 * sourceOf fills each channel with one constant, so expected values can be worked out by hand.
 * Combining writes its result to channel 0 of the receiver, which is where the gain and the
 * measurements are then read. Ring frames wrap in both directions, so a caller may pass a running
 * or negative frame number.
 */
#include "meters/model/TraceBuffers.h"
#include "meters/settings/Bundle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace TraceBuffer;

namespace {

std::shared_ptr<Bundle> bundleOf(std::initializer_list<quint64> channels, bool available = true)
{
    auto bundle = Bundle::bundle();
    for (quint64 channel : channels)
        bundle->addChannelIndex(channel);
    bundle->setAvailable(available);
    return bundle;
}

// Source channel c holds `values[c]` in every frame.
std::shared_ptr<ZEPAudioBufferList> sourceOf(std::initializer_list<float> values, quint64 frames = 8)
{
    auto source = ZEPAudioBufferList::create(values.size(), frames);
    quint64 c = 0;
    for (float value : values) {
        for (quint64 f = 0; f < frames; ++f)
            source->channel(c)[f] = value;
        ++c;
    }
    return source;
}

} // namespace

TEST(TraceBufferOperations, CombineMethods)
{
    // Powers of two, so halves, sums and differences are exact in a float.
    auto fourChannels = sourceOf({0.5f, 0.25f, 0.125f, 0.0625f});
    struct Case
    {
        const char *why;
        std::initializer_list<quint64> channels;
        const char *method;
        float expected;
        bool available = true;
    } cases[] = {
        {"average of two", {0, 1}, "average", 0.375f},
        {"sum of two", {0, 1}, "sum", 0.75f},
        {"difference is left minus right", {0, 1}, "difference", 0.25f},
        {"average difference", {0, 1}, "averageDifference", 0.125f},
        {"odd single channel is negated", {3}, "difference", -0.0625f},
        {"even single channel stays", {2}, "difference", 0.125f},
        {"parity of the merged channel, not the position", {1, 2}, "difference", -0.125f},
        {"channels beyond the source are skipped", {1, 9}, "average", 0.25f},
        {"unlisted method adds nothing", {0, 1}, "loudest", 0.0f},
        {"unavailable bundle is silent", {0, 1}, "sum", 0.0f, false},
        {"empty bundle is silent", {}, "sum", 0.0f},
    };
    for (const auto &c : cases) {
        auto receiver = ZEPAudioBufferList::create(2, 8);
        // Leftover data outside channel 0, which combining must clear even when the bundle yields
        // silence.
        receiver->channel(1)[3] = 9.0f;
        auto bundle = bundleOf(c.channels, c.available);
        EXPECT_TRUE(
            combineChannelsOfAudioBufferList(*receiver, *fourChannels, bundle.get(), QString::fromLatin1(c.method)));
        EXPECT_FLOAT_EQ(receiver->channel(0)[0], c.expected) << c.why;
        EXPECT_FLOAT_EQ(receiver->channel(0)[7], c.expected) << c.why;
        EXPECT_EQ(receiver->channel(1)[3], 0.0f) << c.why << ": other channels are cleared";
    }
    auto receiver = ZEPAudioBufferList::create(1, 8);
    // A null bundle is accepted, and the call still reports success.
    EXPECT_TRUE(combineChannelsOfAudioBufferList(*receiver, *fourChannels, nullptr, CombineMethod::Sum));
}

// A one-channel receiver that the block fills is written over, not added
// to: what it held before never shows, whatever the method, and a bundle
// that reads no channel leaves it silent. Seven frames: groups of four
// and the rest.
TEST(TraceBufferOperations, CombineWritesOverAReceiverItFills)
{
    auto source = ZEPAudioBufferList::create(2, 7);
    for (quint64 f = 0; f < 7; ++f) {
        // The values change from frame to frame, so a result written to the wrong frame shows.
        // They are exact in a float: frame 3 holds 3.5 and 0.75, with a sum of 4.25 and an average
        // difference of 1.375.
        source->channel(0)[f] = 0.5f + float(f);
        source->channel(1)[f] = 0.25f * float(f);
    }
    struct Case
    {
        const char *method;
        std::initializer_list<quint64> channels;
        // Takes the samples of source channels 0 and 1, whichever channels the row's bundle names.
        float (*expected)(float left, float right);
    } cases[] = {
        {"sum", {0, 1}, [](float l, float r) { return l + r; }},
        {"average", {0, 1}, [](float l, float r) { return (l + r) / 2; }},
        {"difference", {0, 1}, [](float l, float r) { return l - r; }},
        {"difference", {1}, [](float, float r) { return -r; }},
        {"averageDifference", {0, 1}, [](float l, float r) { return (l - r) / 2; }},
        {"sum", {5}, [](float, float) { return 0.0f; }},
        {"loudest", {0, 1}, [](float, float) { return 0.0f; }},
    };
    for (const auto &c : cases) {
        auto receiver = ZEPAudioBufferList::create(1, 7);
        for (quint64 f = 0; f < 7; ++f)
            receiver->channel(0)[f] = 9.0f;
        auto bundle = bundleOf(c.channels);
        EXPECT_TRUE(combineChannelsOfAudioBufferList(*receiver, *source, bundle.get(), QString::fromLatin1(c.method)));
        for (quint64 f = 0; f < 7; ++f)
            EXPECT_EQ(receiver->channel(0)[f], c.expected(source->channel(0)[f], source->channel(1)[f]))
                << c.method << " frame " << f;
    }
    // A third channel adds to the first two as they were summed in turn.
    auto three = ZEPAudioBufferList::create(3, 7);
    // These values are not exact in a float, so the order of the additions can change the last
    // bit. The exact comparison below therefore fixes it: channel 0 minus channel 1 first, then
    // channel 2.
    for (quint64 f = 0; f < 7; ++f)
        for (quint64 c = 0; c < 3; ++c)
            three->channel(c)[f] = 0.1f * float(f + 1) + 0.37f * float(c);
    auto receiver = ZEPAudioBufferList::create(1, 7);
    // The temporary bundle lives until the end of the whole statement, so the raw pointer stays
    // valid during the call.
    EXPECT_TRUE(
        combineChannelsOfAudioBufferList(*receiver, *three, bundleOf({0, 1, 2}).get(), CombineMethod::Difference));
    for (quint64 f = 0; f < 7; ++f)
        EXPECT_EQ(receiver->channel(0)[f], (three->channel(0)[f] - three->channel(1)[f]) + three->channel(2)[f]) << f;
}

// A source shorter than the analysis buffer adds only the frames it has.
TEST(TraceBufferOperations, CombineReadsNoFurtherThanTheSource)
{
    auto source = sourceOf({0.5f}, 4);
    auto receiver = ZEPAudioBufferList::create(1, 8);
    auto bundle = bundleOf({0});
    EXPECT_TRUE(combineChannelsOfAudioBufferList(*receiver, *source, bundle.get(), CombineMethod::Sum));
    EXPECT_EQ(receiver->channel(0)[3], 0.5f);
    EXPECT_EQ(receiver->channel(0)[4], 0.0f);
}

TEST(TraceBufferOperations, GainAndMeasurements)
{
    auto buffer = ZEPAudioBufferList::create(1, 4);
    for (quint64 f = 0; f < 4; ++f)
        buffer->channel(0)[f] = 1.0f;
    gain(*buffer, -6);
    // -6 dB is a factor of 10^(-6/20), about 0.501187.
    EXPECT_NEAR(buffer->channel(0)[0], 0.501187, 1e-6);
    buffer->channel(0)[1] = std::nanf("");
    gain(*buffer, 0);
    EXPECT_TRUE(std::isnan(buffer->channel(0)[1])) << "0 dB does not even multiply by 1";

    // A 997 Hz full-scale sine over whole cycles: rms 1/sqrt(2), aes17 about 1.
    const quint64 frames = 48000;
    auto sine = ZEPAudioBufferList::create(1, frames);
    // 48000 frames at 48000 Hz hold exactly 997 cycles, so no partial cycle skews the means. The
    // aes17 value is the rms times the square root of 2, and "average" is the mean of the absolute
    // values, 2/pi or about 0.637.
    for (quint64 f = 0; f < frames; ++f)
        sine->channel(0)[f] = float(std::sin(2 * std::numbers::pi * 997 * double(f) / 48000));
    EXPECT_NEAR(valueForMeasurement(*sine, QStringLiteral("rms")), std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(valueForMeasurement(*sine, QStringLiteral("aes17")), 1.0, 1e-4);
    EXPECT_NEAR(valueForMeasurement(*sine, QStringLiteral("peak")), 1.0, 1e-4);
    EXPECT_NEAR(valueForMeasurement(*sine, QStringLiteral("average")), 2 / std::numbers::pi, 1e-4);
    // An unknown measurement reads as 0 and is not an error.
    EXPECT_EQ(valueForMeasurement(*sine, QStringLiteral("loudness")), 0.0f);

    auto block = ZEPAudioBufferList::create(1, 3);
    block->channel(0)[0] = 0.9885531f;
    // Only samples whose magnitude is greater than the threshold count, so one equal to it reads
    // as 0.
    EXPECT_EQ(valueForMeasurement(*block, Measurement::FullScale), 0.0f) << "exactly at the threshold";
    block->channel(0)[2] = -0.99f;
    EXPECT_EQ(valueForMeasurement(*block, Measurement::FullScale), 1.0f);
    // Measuring full scale changes the buffer: whatever reads it afterwards sees the clipped
    // sample.
    EXPECT_EQ(block->channel(0)[2], -0.9885531f) << "the sample beyond is clipped";
}

TEST(TraceBufferOperations, RingStoreWrapsAndRefuses)
{
    auto source = ZEPAudioBufferList::create(2, 512);
    for (quint64 f = 0; f < 512; ++f) {
        // Each sample tells its source frame, counting from 1, and the other channel is negative.
        // The ring starts filled with -7, so frames that were not written can be told apart.
        source->channel(0)[f] = float(f + 1);
        source->channel(1)[f] = -float(f + 1);
    }
    auto freshRing = [] {
        auto ring = ZEPAudioRingBufferList::create(1, 1024);
        for (quint64 f = 0; f < 1024; ++f)
            ring->channel(0)[f] = -7.0f;
        return ring;
    };

    auto ring = freshRing();
    auto left = bundleOf({0});
    // 24 frames fit before the end of the ring, so 1 to 24 go to frames 1000 to 1023. The
    // remaining 488 go to frames 0 to 487, and frame 488 keeps its old value.
    TraceRing::storeBuffer(*ring, *source, left.get(), 1000);
    EXPECT_EQ(ring->channel(0)[999], -7.0f);
    EXPECT_EQ(ring->channel(0)[1000], 1.0f);
    EXPECT_EQ(ring->channel(0)[1023], 24.0f);
    EXPECT_EQ(ring->channel(0)[0], 25.0f);
    EXPECT_EQ(ring->channel(0)[487], 512.0f);
    EXPECT_EQ(ring->channel(0)[488], -7.0f);

    // A negative frame wraps from the end instead of writing before the ring.
    ring = freshRing();
    // -24 + 1024 = 1000, so the result matches the store above.
    TraceRing::storeBuffer(*ring, *source, left.get(), -24);
    EXPECT_EQ(ring->channel(0)[1000], 1.0f);
    EXPECT_EQ(ring->channel(0)[487], 512.0f);

    struct Refused
    {
        const char *why;
        std::shared_ptr<Bundle> bundle;
        std::shared_ptr<ZEPAudioBufferList> source;
    } refused[] = {
        {"stereo bundle", bundleOf({0, 1}), source},
        {"no bundle", nullptr, source},
        {"source longer than the ring", left, ZEPAudioBufferList::create(1, 2048)},
    };
    for (const auto &c : refused) {
        ring = freshRing();
        TraceRing::storeBuffer(*ring, *c.source, c.bundle.get(), 0);
        EXPECT_EQ(ring->channel(0)[0], -7.0f) << c.why;
    }

    ring = freshRing();
    auto missing = bundleOf({5});
    // Unlike the refused cases, this one writes: 512 zeros from frame 100 to 611, so frame 612 is
    // the first left alone.
    TraceRing::storeBuffer(*ring, *source, missing.get(), 100);
    EXPECT_EQ(ring->channel(0)[100], 0.0f) << "a channel the source lacks clears the stretch";
    EXPECT_EQ(ring->channel(0)[612], -7.0f);

    TraceRing::setValue(*ring, 3.0f, -1, 0);
    EXPECT_EQ(ring->channel(0)[1023], 3.0f);
    EXPECT_EQ(TraceRing::valueForFrame(*ring, -1, 0), 3.0f);
    // 2047 is 1023 after one turn of 1024, the same frame as -1. Only frames wrap; a channel
    // beyond the ring reads as 0.
    EXPECT_EQ(TraceRing::valueForFrame(*ring, 2047, 0), 3.0f);
    EXPECT_EQ(TraceRing::valueForFrame(*ring, 5, 4), 0.0f) << "missing channel";
}
