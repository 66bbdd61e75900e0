/*
 * Checks that the codec's two decoding paths agree for integer, float and companded sample
 * layouts. Each layout is turned into a stream description, a codec is made from it, and the same
 * pseudo-random bytes are decoded once to interleaved doubles and once to one float buffer per
 * channel. The doubles, narrowed to float, are the expected values, so the test proves the paths
 * equal, not that either is right by itself.
 */
#include "audio/ZEPLinearPCMCodec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace {

// bits counts the sample's significant bits and containerBytes the space it takes, so the two
// differ for layouts such as 20 bits in 3 bytes.
struct Layout
{
    const char *name;
    quint32 format;
    quint32 flags;
    quint32 bits;
    quint32 containerBytes;
};

constexpr quint32 signedInteger = kAudioFormatFlagIsSignedInteger;
constexpr quint32 bigEndian = kAudioFormatFlagIsBigEndian;
constexpr quint32 packedSamples = kAudioFormatFlagIsPacked;
constexpr quint32 real = kAudioFormatFlagIsFloat;

// The byte counts cover one buffer's frame: with three channels of s24le that is 9 bytes
// interleaved, but 3 when each channel has its own buffer. Channels per frame stays 3 in both
// cases.
AudioStreamBasicDescription describe(const Layout &layout, quint32 channels, bool nonInterleaved)
{
    AudioStreamBasicDescription description{};
    description.mSampleRate = 48000;
    description.mFormatID = layout.format;
    description.mFormatFlags = layout.flags | (nonInterleaved ? kAudioFormatFlagIsNonInterleaved : 0);
    description.mBytesPerFrame = layout.containerBytes * (nonInterleaved ? 1 : channels);
    description.mBytesPerPacket = description.mBytesPerFrame;
    description.mFramesPerPacket = 1;
    description.mChannelsPerFrame = channels;
    description.mBitsPerChannel = layout.bits;
    return description;
}

// Straight to float gives, bit for bit, what the double path gives rounded
// to float: every layout, in mono, stereo and three channels, interleaved
// or not, over bytes that take every value (NaNs and infinities of the
// float layouts among them).
TEST(ZEPLinearPCMCodecTest, DecodingToFloatEqualsTheDoublesRoundedToFloat)
{
    // What a layout leaves out of its flags matters too: no signed or float flag means unsigned
    // integers, no big-endian flag means little-endian, and a sample narrower than its container
    // sits in the low bits unless aligned high.
    const std::vector<Layout> layouts{
        {"s8", kAudioFormatLinearPCM, signedInteger | packedSamples, 8, 1},
        {"u8", kAudioFormatLinearPCM, packedSamples, 8, 1},
        {"s16le", kAudioFormatLinearPCM, signedInteger | packedSamples, 16, 2},
        {"s16be", kAudioFormatLinearPCM, signedInteger | packedSamples | bigEndian, 16, 2},
        {"u16le", kAudioFormatLinearPCM, packedSamples, 16, 2},
        {"s12 in 2 bytes, high", kAudioFormatLinearPCM, signedInteger | kAudioFormatFlagIsAlignedHigh, 12, 2},
        {"s12 in 2 bytes, low", kAudioFormatLinearPCM, signedInteger, 12, 2},
        {"s24le", kAudioFormatLinearPCM, signedInteger | packedSamples, 24, 3},
        {"s24be", kAudioFormatLinearPCM, signedInteger | packedSamples | bigEndian, 24, 3},
        {"s20 in 3 bytes, high, be", kAudioFormatLinearPCM, signedInteger | kAudioFormatFlagIsAlignedHigh | bigEndian,
         20, 3},
        {"s32le", kAudioFormatLinearPCM, signedInteger | packedSamples, 32, 4},
        {"s32be", kAudioFormatLinearPCM, signedInteger | packedSamples | bigEndian, 32, 4},
        {"u32le", kAudioFormatLinearPCM, packedSamples, 32, 4},
        {"s24 in 4 bytes, low", kAudioFormatLinearPCM, signedInteger, 24, 4},
        {"s24 in 4 bytes, high, be", kAudioFormatLinearPCM, signedInteger | kAudioFormatFlagIsAlignedHigh | bigEndian,
         24, 4},
        {"f32le", kAudioFormatLinearPCM, real | packedSamples, 32, 4},
        {"f32be", kAudioFormatLinearPCM, real | packedSamples | bigEndian, 32, 4},
        {"f64le", kAudioFormatLinearPCM, real | packedSamples, 64, 8},
        {"f64be", kAudioFormatLinearPCM, real | packedSamples | bigEndian, 64, 8},
        {"mu-law", kAudioFormatULaw, 0, 8, 1},
        {"A-law", kAudioFormatALaw, 0, 8, 1},
    };
    constexpr quint32 frames = 1000;
    // Not zero, so both paths must skip source frames; a path that ignored the offset would read
    // other bytes and differ.
    constexpr quint32 offset = 7;
    // Fixed start of the byte generator. It runs on through all the layouts, so each case gets
    // different bytes, yet a failure comes back the same on the next run.
    quint32 state = 12345;
    for (const Layout &layout : layouts) {
        for (const quint32 channels : {1u, 2u, 3u}) {
            for (const bool nonInterleaved : {false, true}) {
                SCOPED_TRACE(testing::Message() << layout.name << ", " << channels << " channels"
                                                << (nonInterleaved ? ", non-interleaved" : ""));
                const auto codec = ZEPLinearPCMCodec::codecForDescription(describe(layout, channels, nonInterleaved));
                ASSERT_TRUE(codec);
                const quint32 buffers = codec->numberOfBuffers();
                // Room for the skipped frames as well as the decoded ones: stereo s16le,
                // interleaved, takes 1007 * 4 = 4028 bytes.
                const std::size_t bufferBytes = std::size_t(offset + frames) * codec->bytesPerFrame();
                std::vector<std::vector<quint8>> bytes(buffers, std::vector<quint8>(bufferBytes));
                auto source = ZEPMakeAudioBufferList(buffers);
                for (quint32 b = 0; b < buffers; ++b) {
                    for (quint8 &byte : bytes[b]) {
                        // Unsigned arithmetic wraps at 32 bits by definition, which the generator
                        // relies on. The byte is taken from bits 16 to 23, as the lowest bits of
                        // such a generator repeat after short periods.
                        state = state * 1103515245u + 12345u;
                        byte = quint8(state >> 16);
                    }
                    // The list only points into bytes, which must stay alive and unresized until
                    // both decodes are done.
                    source->mBuffers[b] = AudioBuffer{1, quint32(bufferBytes), bytes[b].data()};
                }
                // Interleaved whatever the source is: frame f of channel c is at f * channels + c,
                // so frame 2 of channel 1 in stereo is at 5.
                std::vector<double> doubles(std::size_t(frames) * channels);
                codec->decode(*source, offset, frames, doubles.data());

                constexpr quint32 at = 5; // the destination frame of the first
                // The frames ahead of the destination start hold -2, a value outside the nominal
                // -1 to 1 range, so that a write landing one frame early shows.
                std::vector<std::vector<float>> floats(channels, std::vector<float>(at + frames, -2.0f));
                auto destination = ZEPMakeAudioBufferList(channels);
                for (quint32 c = 0; c < channels; ++c)
                    destination->mBuffers[c] =
                        AudioBuffer{1, quint32(floats[c].size() * sizeof(float)), floats[c].data()};
                codec->decodeToFloat(*source, offset, frames, *destination, at);
                for (quint32 c = 0; c < channels; ++c) {
                    EXPECT_EQ(floats[c][at - 1], -2.0f); // nothing before the frame asked for
                    for (quint32 f = 0; f < frames; ++f) {
                        const float expected = float(doubles[std::size_t(f) * channels + c]);
                        // Bits are compared because a NaN never equals itself as a float, while 0
                        // and -0 would pass as equal.
                        ASSERT_EQ(std::bit_cast<quint32>(floats[c][at + f]), std::bit_cast<quint32>(expected))
                            << "channel " << c << ", frame " << f;
                    }
                }
            }
        }
    }
}

} // namespace
