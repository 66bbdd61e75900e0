/*
 * Keeps the fields of one AudioStreamBasicDescription consistent while they are changed one at a
 * time. The setters here store their field and then call refresh(), which derives the linear PCM
 * sizes from the fields as they stand at that moment. For other formats the sizes stay as stored
 * until complete() fills the zero ones from a constant table. A second constant table turns the
 * format ID into a display name.
 */
#include "audio/ZEPAudioStreamDescription.h"

#include <cstring>
#include <iterator>

namespace {

// The values follow the record's field order. Because the layout is non-interleaved, the 4 bytes
// cover one channel's sample and stay right for any channel count.
constexpr AudioStreamBasicDescription defaultDescription = {
    44100.0,
    kAudioFormatLinearPCM,
    kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved,
    4, // bytes per packet
    1, // frames per packet
    4, // bytes per frame
    1, // channels per frame
    32, // bits per channel
    0,
};

struct FormatName
{
    quint32 format;
    const char *name;
};

// Searched from the top by formatName(). Two IDs may share a name, as the two AC-3 rows do. The
// text is UTF-8, since µLaw has a non-ASCII letter, so it has to be converted as such.
constexpr FormatName formatNames[] = {
    {kAudioFormatLinearPCM, "Linear PCM"},
    {kAudioFormatAC3, "AC-3"},
    {kAudioFormat60958AC3, "AC-3"},
    {kAudioFormatAppleIMA4, "IMA 4:1 ADPCM"},
    {kAudioFormatMPEG4AAC, "AAC"},
    {kAudioFormatMPEG4CELP, "MPEG-4 CELP"},
    {kAudioFormatMPEG4HVXC, "MPEG-4 HVXC"},
    {kAudioFormatMPEG4TwinVQ, "MPEG-4 TwinVQ"},
    {kAudioFormatMACE3, "MACE 3:1"},
    {kAudioFormatMACE6, "MACE 6:1"},
    {kAudioFormatULaw, "µLaw"},
    {kAudioFormatALaw, "aLaw"},
    {kAudioFormatQDesign, "QDesign music"},
    {kAudioFormatQDesign2, "QDesign2 music"},
    {kAudioFormatQUALCOMM, "QUALCOMM PureVoice"},
    {kAudioFormatMPEGLayer1, "MPEG-1/2, Layer 1"},
    {kAudioFormatMPEGLayer2, "MPEG-1/2, Layer 2"},
    {kAudioFormatMPEGLayer3, "MPEG-1/2, Layer 3"},
    {kAudioFormatDVIIntelIMA, "DVI/Intel IMA ADPCM - ACM code 17"},
    {kAudioFormatMicrosoftGSM, "Microsoft GSM 6.10 - ACM code 49"},
    {kAudioFormatAES3, "AES3-2003"},
    {kAudioFormatAppleLossless, "Apple Lossless"},
    {kAudioFormatMPEG4AAC_HE, "MPEG-4 High Efficiency AAC"},
    {kAudioFormatMPEG4AAC_HE_V2, "MPEG-4 High Efficiency AAC Version 2"},
    {kAudioFormatMPEG4AAC_LD, "MPEG-4 AAC Low Delay"},
    {kAudioFormatMPEG4AAC_Spatial, "MPEG-4 Spatial"},
    {kAudioFormatAMR, "AMR Narrow Band"},
    {kAudioFormatAudible, "Audible Book"},
    {kAudioFormatiLBC, "iLBC"},
};

// The packet layout of the formats complete() knows. Bytes per packet
// are per channel; 0 means packets vary in size.
struct PacketLayout
{
    quint32 format;
    quint32 framesPerPacket;
    quint32 bytesPerPacketPerChannel;
};

// Linear PCM has no row because complete() handles it before the lookup. A format that has a name
// above but no row here, such as QDesign music, makes complete() report an error.
constexpr PacketLayout packetLayouts[] = {
    {kAudioFormatMPEG4AAC, 1024, 0},
    {kAudioFormatMPEG4AAC_HE, 2048, 0},
    {kAudioFormatMPEG4AAC_HE_V2, 2048, 0},
    {kAudioFormatMPEG4AAC_LD, 512, 0},
    {kAudioFormatAppleLossless, 4096, 0},
    {kAudioFormatMPEGLayer1, 384, 0},
    {kAudioFormatMPEGLayer2, 1152, 0},
    {kAudioFormatMPEGLayer3, 1152, 0},
    {kAudioFormatAC3, 1536, 0},
    {kAudioFormat60958AC3, 1536, 0},
    {kAudioFormatAMR, 160, 0},
    {kAudioFormatAppleIMA4, 64, 34},
    {kAudioFormatULaw, 1, 1},
    {kAudioFormatALaw, 1, 1},
};

// The result points into the constant table, so it stays valid and must not be freed; null means
// the format has no row.
const PacketLayout *packetLayoutOf(quint32 format) noexcept
{
    for (const PacketLayout &layout : packetLayouts) {
        if (layout.format == format)
            return &layout;
    }
    return nullptr;
}

} // namespace

ZEPAudioStreamDescription::ZEPAudioStreamDescription() noexcept : description_(defaultDescription) {}

ZEPAudioStreamDescription::ZEPAudioStreamDescription(double sampleRate, quint64 numberOfChannels) noexcept
    : description_(defaultDescription)
{
    // The rate plays no part in the sizes, so only the channel setter refreshes. Two channels
    // still give 4 bytes per frame here, as the default flags are non-interleaved.
    setSampleRate(sampleRate);
    setNumberOfChannels(numberOfChannels);
}

// Takes the sizes as given, without refresh(), so a compressed or unusual record survives
// unchanged until a setter is called.
ZEPAudioStreamDescription::ZEPAudioStreamDescription(const AudioStreamBasicDescription &basicDescription) noexcept
    : description_(basicDescription)
{
}

void ZEPAudioStreamDescription::clear() noexcept
{
    // The format ID is now 0, not linear PCM, so the other setters only store their field until
    // setFormat() selects linear PCM and the sizes are computed.
    std::memset(&description_, 0, sizeof description_);
}

void ZEPAudioStreamDescription::refresh() noexcept
{
    if (description_.mFormatID != kAudioFormatLinearPCM)
        return;
    // For 16 bits this is 2 bytes, the size of one channel's sample. Interleaved stereo multiplies
    // it to 4, while non-interleaved stereo keeps 2, as each channel has its own buffer.
    quint32 bytes = description_.mBitsPerChannel / 8;
    if (!(description_.mFormatFlags & kAudioFormatFlagIsNonInterleaved))
        bytes *= description_.mChannelsPerFrame;
    description_.mBytesPerPacket = bytes;
    description_.mBytesPerFrame = bytes;
}

bool ZEPAudioStreamDescription::isEqualToDescription(const ZEPAudioStreamDescription &other) const noexcept
{
    const AudioStreamBasicDescription &a = description_;
    const AudioStreamBasicDescription &b = other.description_;
    // Compared field by field because a byte comparison would include the reserved field and would
    // tell a rate of 0.0 from -0.0.
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags
           && a.mBytesPerPacket == b.mBytesPerPacket && a.mFramesPerPacket == b.mFramesPerPacket
           && a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame
           && a.mBitsPerChannel == b.mBitsPerChannel;
}

void ZEPAudioStreamDescription::setFormat(quint32 format) noexcept
{
    // A change from linear PCM to another format keeps the old sizes, since refresh() returns
    // early, and complete() then takes those nonzero values as given.
    description_.mFormatID = format;
    refresh();
}

void ZEPAudioStreamDescription::setNumberOfChannels(quint64 numberOfChannels) noexcept
{
    description_.mChannelsPerFrame = static_cast<quint32>(numberOfChannels);
    refresh();
}

void ZEPAudioStreamDescription::setBitDepth(quint64 bitDepth) noexcept
{
    description_.mBitsPerChannel = static_cast<quint32>(bitDepth);
    refresh();
}

void ZEPAudioStreamDescription::setFlags(quint32 flags) noexcept
{
    description_.mFormatFlags = flags;
    refresh();
}

void ZEPAudioStreamDescription::complete()
{
    if (description_.mFormatID == kAudioFormatLinearPCM) {
        // One frame a packet; the sizes follow from bits and layout.
        if (description_.mFramesPerPacket == 0)
            description_.mFramesPerPacket = 1;
        // One missing size is enough to recompute both, because refresh() writes them as a pair.
        if (description_.mBytesPerPacket == 0 || description_.mBytesPerFrame == 0)
            refresh();
        return;
    }
    const PacketLayout *layout = packetLayoutOf(description_.mFormatID);
    if (!layout) {
        // The method has no error parameter, so the error is made here and shown at once. The
        // caller gets no result to test.
        ZEPErrorRef error;
        ZEPAudioStreamDescriptionError::report(&error, kAudioFormatUnsupportedDataFormatError,
                                               "ZEPAudioStreamDescription_action_completing");
        error->alert();
        return;
    }
    // Only zero fields are filled, so values that came with the record win over the table.
    if (description_.mFramesPerPacket == 0)
        description_.mFramesPerPacket = layout->framesPerPacket;
    // A variable-size format has 0 in the table, and 0 times the channels keeps the field at 0.
    // Stereo IMA 4:1 gives 34 * 2 = 68 bytes.
    if (description_.mBytesPerPacket == 0)
        description_.mBytesPerPacket = layout->bytesPerPacketPerChannel * description_.mChannelsPerFrame;
    // Comes last because it reads the two fields filled above. Stereo µLaw gets 2 bytes per packet
    // and so 2 per frame; IMA 4:1 packs 64 frames in a packet, so its bytes per frame stay 0.
    if (description_.mBytesPerFrame == 0 && description_.mFramesPerPacket == 1)
        description_.mBytesPerFrame = description_.mBytesPerPacket;
}

QString ZEPAudioStreamDescription::formatName() const
{
    for (const FormatName &entry : formatNames) {
        if (entry.format == description_.mFormatID)
            return QString::fromUtf8(entry.name);
    }
    return QStringLiteral("unknown");
}
