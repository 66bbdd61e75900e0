/*
 * Checks the audio stream format record's wrapper and the per-render state object against fixed
 * expected values. Most format tests are tables: each row starts from a fresh description, applies
 * its change or input, and compares the packet and frame sizes or the name read back. The sizes
 * are read through the raw record pointer, which some rows also write through to set up values
 * that the setters do not take. The render-info tests at the end use no tables; the last one is a
 * single sequence in which each step depends on the stack left by the one before.
 */
#include "audio/ZEPAudioStreamDescription.h"
#include "audio/ZEPAudioStreamRenderInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The member order matters: the tables below fill this by position as {bytes per packet, frames
// per packet, bytes per frame}.
struct Sizes
{
    quint32 bytesPerPacket, framesPerPacket, bytesPerFrame;
    bool operator==(const Sizes &) const = default;
};

Sizes sizesOf(const ZEPAudioStreamDescription &description)
{
    const AudioStreamBasicDescription *record = description.description();
    return Sizes{record->mBytesPerPacket, record->mFramesPerPacket, record->mBytesPerFrame};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Sizes; without it a failed comparison would print raw bytes.
void PrintTo(const Sizes &sizes, std::ostream *out)
{
    *out << "{" << sizes.bytesPerPacket << ", " << sizes.framesPerPacket << ", " << sizes.bytesPerFrame << "}";
}

} // namespace

TEST(ZEPAudioStreamDescription, DefaultIsOneChannelOfTheEngineFormat)
{
    const ZEPAudioStreamDescription description;
    // One double followed by eight 32-bit fields leaves no padding, so comparing all the bytes is
    // meaningful. Unlike operator==, this also covers the reserved field at the end.
    const AudioStreamBasicDescription expected = {44100.0, ZEPFourCharCode("lpcm"), 0x29, 4, 1, 4, 1, 32, 0};
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the stored bytes are what must match
    EXPECT_EQ(std::memcmp(description.description(), &expected, sizeof expected), 0);
    // The first character lands in the highest byte: 'l' is 0x6C, 'p' 0x70, 'c' 0x63 and 'm' 0x6D.
    EXPECT_EQ(ZEPFourCharCode("lpcm"), 0x6C70636Du);
    EXPECT_EQ(description, ZEPAudioStreamDescription::descriptionWithSampleRate(44100.0, 1));
}

TEST(ZEPAudioStreamDescription, EqualityIgnoresOnlyTheReservedField)
{
    const ZEPAudioStreamDescription base(48000.0, 2);
    AudioStreamBasicDescription record = *base.description();
    record.mReserved = 7;
    EXPECT_EQ(ZEPAudioStreamDescription::descriptionWithBasicDescription(record), base);

    // Pointers to members let one loop cover every 32-bit field except mReserved. The sample rate
    // is a double and cannot join this array; the NaN check below covers its part in equality.
    quint32 AudioStreamBasicDescription::*fields[] = {
        &AudioStreamBasicDescription::mFormatID,       &AudioStreamBasicDescription::mFormatFlags,
        &AudioStreamBasicDescription::mBytesPerPacket, &AudioStreamBasicDescription::mFramesPerPacket,
        &AudioStreamBasicDescription::mBytesPerFrame,  &AudioStreamBasicDescription::mChannelsPerFrame,
        &AudioStreamBasicDescription::mBitsPerChannel,
    };
    for (auto field : fields) {
        AudioStreamBasicDescription changed = *base.description();
        changed.*field += 1;
        EXPECT_FALSE(ZEPAudioStreamDescription(changed).isEqualToDescription(base));
    }
    ZEPAudioStreamDescription notANumber;
    // NaN differs from itself, so this holds only if equality compares the rates as numbers, with
    // neither a byte comparison nor a shortcut for the same object.
    notANumber.setSampleRate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(notANumber == notANumber);
    // Clearing gives a zero rate and format, not the 44100 Hz linear PCM that a
    // default-constructed description holds.
    notANumber.clear();
    EXPECT_EQ(notANumber.sampleRate(), 0.0);
    EXPECT_EQ(notANumber.format(), 0u);
}

TEST(ZEPAudioStreamDescription, SettersRefreshLinearPCMSizesOnly)
{
    struct Case
    {
        // Lambdas without captures convert to this plain function pointer. Each one receives a new
        // default description, whose sizes are {4, 1, 4}: one 32-bit channel.
        void (*change)(ZEPAudioStreamDescription &);
        Sizes expected;
        const char *why;
    } cases[] = {
        {[](ZEPAudioStreamDescription &d) { d.setNumberOfChannels(2); }, {4, 1, 4}, "non-interleaved: per channel"},
        {[](ZEPAudioStreamDescription &d) {
             d.setNumberOfChannels(2);
             // Going from 0x29 to 0x9 drops bit 0x20, which marks non-interleaved data. A frame
             // then spans both channels: 2 * 32 / 8 = 8 bytes, where it was 4 before.
             d.setFlags(0x9);
         },
         {8, 1, 8},
         "interleaved: all channels"},
        {[](ZEPAudioStreamDescription &d) {
             d.setFlags(0x9);
             d.setNumberOfChannels(2);
             // The last setter must work from the flags and channels already set: 2 * 24 / 8 = 6.
             d.setBitDepth(24);
         },
         {6, 1, 6},
         "24-bit interleaved stereo"},
        {[](ZEPAudioStreamDescription &d) {
             d.setFormat(ZEPFourCharCode("aac "));
             // Under linear PCM this depth would give 24 / 8 = 3 bytes; the sizes stay at 4
             // because the format was changed first.
             d.setBitDepth(24);
         },
         {4, 1, 4},
         "other formats are left alone"},
        {[](ZEPAudioStreamDescription &d) {
             d.setSampleRate(96000);
             d.description()->mBytesPerFrame = 9;
         },
         {4, 1, 9},
         "the sample rate does not refresh"},
        {[](ZEPAudioStreamDescription &d) {
             d.description()->mFramesPerPacket = 3;
             // 12 / 8 gives 1 in integer division, and the 3 written directly into the record
             // survives the refresh.
             d.setBitDepth(12);
         },
         {1, 3, 1},
         "frames per packet kept; bits / 8 rounds down"},
    };
    for (const Case &c : cases) {
        ZEPAudioStreamDescription description;
        c.change(description);
        EXPECT_EQ(sizesOf(description), c.expected) << c.why;
    }
}

TEST(ZEPAudioStreamDescription, FormatNames)
{
    struct Case
    {
        // Several codes may share one name, as the two AC-3 rows do, and a code with no name, 0
        // included, gives "unknown" rather than an empty string. In the 0x6D730011 row the low 16
        // bits, 0x0011, are the 17 in the name.
        quint32 format;
        const char *name;
    } cases[] = {
        {ZEPFourCharCode("lpcm"), "Linear PCM"},
        {ZEPFourCharCode("ac-3"), "AC-3"},
        {ZEPFourCharCode("cac3"), "AC-3"},
        {ZEPFourCharCode("ulaw"), "µLaw"},
        {ZEPFourCharCode(".mp3"), "MPEG-1/2, Layer 3"},
        {0x6D730011, "DVI/Intel IMA ADPCM - ACM code 17"},
        {ZEPFourCharCode("aacp"), "MPEG-4 High Efficiency AAC Version 2"},
        {ZEPFourCharCode("ilbc"), "iLBC"},
        {ZEPFourCharCode("zzzz"), "unknown"},
        {0, "unknown"},
    };
    for (const Case &c : cases) {
        ZEPAudioStreamDescription description;
        description.setFormat(c.format);
        // The µ in one name is not ASCII, so the expected text has to be decoded as UTF-8.
        EXPECT_EQ(description.formatName(), QString::fromUtf8(c.name));
    }
}

TEST(ZEPAudioStreamDescription, CompleteFillsOnlyOpenFieldsOfKnownFormats)
{
    struct Case
    {
        quint32 format;
        // A 0 in given marks an open field; a 0 left in expected means that complete() could not
        // derive a value for it.
        Sizes given, expected;
        const char *why;
    } cases[] = {
        {ZEPFourCharCode("aac "), {0, 0, 0}, {0, 1024, 0}, "AAC: 1024 frames, variable packets"},
        {ZEPFourCharCode("alac"), {0, 0, 0}, {0, 4096, 0}, "Apple Lossless"},
        {ZEPFourCharCode(".mp3"), {0, 0, 0}, {0, 1152, 0}, "MPEG layer 3"},
        {ZEPFourCharCode(".mp1"), {0, 0, 0}, {0, 384, 0}, "MPEG layer 1"},
        {ZEPFourCharCode("ac-3"), {0, 0, 0}, {0, 1536, 0}, "AC-3"},
        {ZEPFourCharCode("ima4"), {0, 0, 0}, {68, 64, 0}, "IMA4: 34 bytes a channel for 64 frames"},
        {ZEPFourCharCode("ulaw"), {0, 0, 0}, {2, 1, 2}, "one-frame packets fill the frame size too"},
        {ZEPFourCharCode("aac "), {0, 2048, 0}, {0, 2048, 0}, "fields already set are kept"},
        {ZEPFourCharCode("lpcm"), {0, 0, 0}, {8, 1, 8}, "linear PCM: sizes from bits and layout"},
        {ZEPFourCharCode("zzzz"), {0, 0, 0}, {0, 0, 0}, "unknown: unchanged"},
    };
    for (const Case &c : cases) {
        // Every row has 2 channels, 32 bits and flags 0, which means interleaved. Hence 34 * 2 =
        // 68 bytes for IMA4 and 2 * 32 / 8 = 8 for linear PCM, while µLaw takes one byte a channel
        // and ignores the 32 bits.
        AudioStreamBasicDescription record = {
            44100.0, c.format, 0, c.given.bytesPerPacket, c.given.framesPerPacket, c.given.bytesPerFrame, 2, 32, 0};
        ZEPAudioStreamDescription description(record);
        description.complete();
        EXPECT_EQ(sizesOf(description), c.expected) << c.why;
    }
}

TEST(ZEPAudioStreamDescription, UnknownFormatStatusReadsAsText)
{
    // the status complete() reports, as the alert shows it
    const auto error = ZEPAudioStreamDescriptionError::errorWithCode(
        kAudioFormatUnsupportedDataFormatError,
        ZEPLocalizedString(QStringLiteral("ZEPAudioStreamDescription_action_completing")));
    EXPECT_EQ(error->code(), 0x666D743F);
    // The action text passed in above becomes the start of the sentence, and the status code
    // selects the reason after "because".
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Completing the audio format failed because the audio format is not supported."));
}

TEST(ZEPAudioStreamRenderInfo, StartsRealtimeAndOtherwiseEmpty)
{
    const ZEPAudioStreamRenderInfo info;
    EXPECT_TRUE(info.isRealtime());
    EXPECT_FALSE(info.isRunning());
    EXPECT_FALSE(info.isReverse());
    EXPECT_EQ(info.hostTime(), 0u);
    EXPECT_EQ(info.sampleTime(), 0);
    EXPECT_EQ(info.conductor(), nullptr);
    EXPECT_EQ(info.description(), QStringLiteral("sampleTime: 0"));
}

TEST(ZEPAudioStreamRenderInfo, SampleTimeStackHoldsSixteenEntries)
{
    ZEPAudioStreamRenderInfo info;
    // This overwrites the base entry, which counts as one of the sixteen, so only fifteen of the
    // pushes below find room.
    info.setSampleTime(1000);
    for (qint64 i = 1; i <= 16; ++i)
        info.pushSampleTime(i);
    EXPECT_EQ(info.sampleTime(), 15) << "the sixteenth push is ignored";
    // Setting replaces the top entry, here the 15, without changing the depth.
    info.setSampleTime(-5);
    EXPECT_EQ(info.description(), QStringLiteral("sampleTime: -5"));

    // its pop is ignored too, so the real entries stay paired with theirs
    info.popSampleTime();
    EXPECT_EQ(info.sampleTime(), -5);
    info.popSampleTime();
    EXPECT_EQ(info.sampleTime(), 14);
    // Fourteen of these pops remove 14 down to 1; the other six meet only the base entry.
    for (int i = 0; i < 20; ++i)
        info.popSampleTime();
    EXPECT_EQ(info.sampleTime(), 1000) << "popping at the bottom keeps the base entry";
    // The surplus pops must not be remembered as a debt: this push takes effect at once and needs
    // just one pop to undo.
    info.pushSampleTime(7);
    EXPECT_EQ(info.sampleTime(), 7);
    info.popSampleTime();
    EXPECT_EQ(info.sampleTime(), 1000);
}
