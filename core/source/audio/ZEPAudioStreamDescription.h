#pragma once

#include "foundation/data/ZEPFourCharCode.h"
#include "foundation/system/ZEPError.h"

#include <QString>

/*
    The format record the audio-device, audio-unit, converter and file
    layers exchange (40 bytes, fields in this order).
*/
struct AudioStreamBasicDescription
{
    double mSampleRate;
    quint32 mFormatID;
    quint32 mFormatFlags;
    quint32 mBytesPerPacket;
    quint32 mFramesPerPacket;
    quint32 mBytesPerFrame;
    quint32 mChannelsPerFrame;
    quint32 mBitsPerChannel;
    quint32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

// Format IDs.
inline constexpr quint32 kAudioFormatLinearPCM = ZEPFourCharCode("lpcm");
inline constexpr quint32 kAudioFormatAC3 = ZEPFourCharCode("ac-3");
inline constexpr quint32 kAudioFormat60958AC3 = ZEPFourCharCode("cac3");
inline constexpr quint32 kAudioFormatAppleIMA4 = ZEPFourCharCode("ima4");
inline constexpr quint32 kAudioFormatMPEG4AAC = ZEPFourCharCode("aac ");
inline constexpr quint32 kAudioFormatMPEG4CELP = ZEPFourCharCode("celp");
inline constexpr quint32 kAudioFormatMPEG4HVXC = ZEPFourCharCode("hvxc");
inline constexpr quint32 kAudioFormatMPEG4TwinVQ = ZEPFourCharCode("twvq");
inline constexpr quint32 kAudioFormatMACE3 = ZEPFourCharCode("MAC3");
inline constexpr quint32 kAudioFormatMACE6 = ZEPFourCharCode("MAC6");
inline constexpr quint32 kAudioFormatULaw = ZEPFourCharCode("ulaw");
inline constexpr quint32 kAudioFormatALaw = ZEPFourCharCode("alaw");
inline constexpr quint32 kAudioFormatQDesign = ZEPFourCharCode("QDMC");
inline constexpr quint32 kAudioFormatQDesign2 = ZEPFourCharCode("QDM2");
inline constexpr quint32 kAudioFormatQUALCOMM = ZEPFourCharCode("Qclp");
inline constexpr quint32 kAudioFormatMPEGLayer1 = ZEPFourCharCode(".mp1");
inline constexpr quint32 kAudioFormatMPEGLayer2 = ZEPFourCharCode(".mp2");
inline constexpr quint32 kAudioFormatMPEGLayer3 = ZEPFourCharCode(".mp3");
inline constexpr quint32 kAudioFormatDVIIntelIMA = 0x6D730011;
inline constexpr quint32 kAudioFormatMicrosoftGSM = 0x6D730031;
inline constexpr quint32 kAudioFormatAES3 = ZEPFourCharCode("aes3");
inline constexpr quint32 kAudioFormatAppleLossless = ZEPFourCharCode("alac");
inline constexpr quint32 kAudioFormatMPEG4AAC_HE = ZEPFourCharCode("aach");
inline constexpr quint32 kAudioFormatMPEG4AAC_HE_V2 = ZEPFourCharCode("aacp");
inline constexpr quint32 kAudioFormatMPEG4AAC_LD = ZEPFourCharCode("aacl");
inline constexpr quint32 kAudioFormatMPEG4AAC_Spatial = ZEPFourCharCode("aacs");
inline constexpr quint32 kAudioFormatAMR = ZEPFourCharCode("samr");
inline constexpr quint32 kAudioFormatAudible = ZEPFourCharCode("AUDB");
inline constexpr quint32 kAudioFormatiLBC = ZEPFourCharCode("ilbc");

// Linear PCM format flags.
inline constexpr quint32 kAudioFormatFlagIsFloat = 0x1;
inline constexpr quint32 kAudioFormatFlagIsBigEndian = 0x2;
inline constexpr quint32 kAudioFormatFlagIsSignedInteger = 0x4;
inline constexpr quint32 kAudioFormatFlagIsPacked = 0x8;
inline constexpr quint32 kAudioFormatFlagIsAlignedHigh = 0x10;
inline constexpr quint32 kAudioFormatFlagIsNonInterleaved = 0x20;
inline constexpr quint32 kAudioFormatFlagIsNonMixable = 0x40;

// The status complete() reports for a format it does not know.
inline constexpr qint64 kAudioFormatUnsupportedDataFormatError = ZEPFourCharCode("fmt?");

ZEP_DECLARE_ERROR(ZEPAudioStreamDescriptionError)

/*
    One audio stream format (sample rate, encoding, flags, layout, channels,
    sample size) around the AudioStreamBasicDescription record, so it can be
    handed to converters, audio units and file layers unchanged.

    The default is the engine's own sample format: one channel of packed,
    non-interleaved 32-bit floats at 44100 Hz ('lpcm', flags 0x29, 4 bytes a
    packet and a frame, 1 frame a packet, 32 bits), which is exactly one
    channel of a ZEPAudioBufferList.

    Setting the format, channels, bit depth or flags recomputes a linear
    PCM record's packet and frame sizes (refresh()); setting the sample rate
    does not.

    A plain value: copy it freely and use it on any thread.
*/
class ZEPAudioStreamDescription
{
public:
    // The default description.
    ZEPAudioStreamDescription() noexcept;
    // The default with this rate and channel count.
    ZEPAudioStreamDescription(double sampleRate, quint64 numberOfChannels) noexcept;
    // All 40 bytes of the record.
    explicit ZEPAudioStreamDescription(const AudioStreamBasicDescription &basicDescription) noexcept;

    static ZEPAudioStreamDescription descriptionWithSampleRate(double sampleRate, quint64 numberOfChannels) noexcept
    {
        return ZEPAudioStreamDescription(sampleRate, numberOfChannels);
    }
    static ZEPAudioStreamDescription
    descriptionWithBasicDescription(const AudioStreamBasicDescription &basicDescription) noexcept
    {
        return ZEPAudioStreamDescription(basicDescription);
    }

    // All 40 bytes zero.
    void clear() noexcept;
    // For 'lpcm' only: bytes per packet = bytes per frame = bits / 8, times
    // the channels when interleaved. Frames per packet is kept.
    void refresh() noexcept;

    // Every field but the reserved one matches; the rates compare exactly,
    // so a not-a-number rate is never equal.
    bool isEqualToDescription(const ZEPAudioStreamDescription &other) const noexcept;
    bool operator==(const ZEPAudioStreamDescription &other) const noexcept { return isEqualToDescription(other); }

    // The record, to pass to the audio layers; valid while this value lives.
    AudioStreamBasicDescription *description() noexcept { return &description_; }
    const AudioStreamBasicDescription *description() const noexcept { return &description_; }

    double sampleRate() const noexcept { return description_.mSampleRate; }
    void setSampleRate(double sampleRate) noexcept { description_.mSampleRate = sampleRate; }
    quint32 format() const noexcept { return description_.mFormatID; }
    void setFormat(quint32 format) noexcept;
    // Stored in 32 bits.
    quint64 numberOfChannels() const noexcept { return description_.mChannelsPerFrame; }
    void setNumberOfChannels(quint64 numberOfChannels) noexcept;
    // Stored in 32 bits.
    quint64 bitDepth() const noexcept { return description_.mBitsPerChannel; }
    void setBitDepth(quint64 bitDepth) noexcept;
    quint32 flags() const noexcept { return description_.mFormatFlags; }
    void setFlags(quint32 flags) noexcept;
    quint32 framesPerPacket() const noexcept { return description_.mFramesPerPacket; }
    quint32 bytesPerPacket() const noexcept { return description_.mBytesPerPacket; }

    // Fills the fields a compressed format leaves open (0): frames per
    // packet, bytes per packet of constant-size formats, bytes per frame
    // of one-frame packets, from our table of known formats ('lpcm': one
    // frame a packet, sizes as refresh() gives them). For a format
    // not in the table it leaves the record alone and shows the error
    // 'fmt?' (ZEPAudioStreamDescriptionError) with its alert(), which
    // presents it on the main thread. Any thread; not the render thread.
    void complete();

    // A fixed English name of the format ID; "unknown" for others.
    QString formatName() const;

private:
    AudioStreamBasicDescription description_;
};
