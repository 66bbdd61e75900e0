/*
 * Reads and writes CAF audio files, with PCM, µ-law and A-law samples going through the shared PCM
 * class and Apple Lossless and AAC through FFmpeg. A parse takes the layout from the description
 * chunk first, because the frame count, the channel layout and the times of labels are worked out
 * from it, and then turns the optional chunks into labels and metadata. A write puts the header
 * and an open-ended data chunk down in beginWrite, and endWrite fills in the data size and adds
 * the remaining chunks. For compressed audio, the packet sizes gathered while writing become the
 * packet table. The encoding property picks between the two paths, so it has to be set before
 * either begins.
 */
#include "files/formats/ZEPAudioFileCAFContent.h"

#include "audio/ZEPAudioChannelOrder.h"
#include "files/bytes/ZEPAudioFileChunk.h"
#include "files/bytes/ZEPCAFChunkList.h"
#include "files/compressed/ZEPFFmpegAudioDecoder.h"
#include "files/compressed/ZEPFFmpegAudioEncoder.h"
#include "files/formats/ZEPCAFHeader.h"
#include "files/metadata/ZEPAudioMetadataKeyMap.h"
#include "foundation/data/ZEPFourCharCode.h"

#include <QFileInfo>
#include <QtEndian>

#include <cmath>

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileCAFContent, "CAF File", "caf")

namespace {

constexpr quint32 cafFileType = ZEPFourCharCode("caff");
constexpr quint32 cafDescriptionType = ZEPCAFHeader::DescriptionType;
constexpr quint32 cafDataType = ZEPCAFHeader::DataType;
constexpr quint32 cafStringsType = ZEPFourCharCode("strg");
constexpr quint32 cafRegionBegin = ZEPFourCharCode("rbeg");
constexpr quint32 cafRegionEnd = ZEPFourCharCode("rend");
constexpr quint32 cafSustainLoopBegin = ZEPFourCharCode("slbg");
constexpr quint32 cafSustainLoopEnd = ZEPFourCharCode("slen");
constexpr quint32 cafReleaseLoopBegin = ZEPFourCharCode("rlbg");
constexpr quint32 cafAppleLossless = ZEPFourCharCode("alac");
constexpr quint32 cafChannelLayoutType = ZEPFourCharCode("chan");
// The demuxer and decoders compressed CAF audio may use.
constexpr const char *cafDemuxer = "caf";
// FFmpeg decoder names, passed with the demuxer's name when prepareDecoding opens the file, so
// that other codecs are not picked for it.
constexpr const char *cafDecoders = "alac,aac,aac_fixed";
// Frames in one packet of any codec CAF carries; more is no real file.
constexpr quint64 cafMaximumFramesPerPacket = 1 << 20;
constexpr quint32 cafAACLowComplexity = 2;
// The bit rates per channel an AAC write is held within.
constexpr quint64 cafAACMinimumBitrate = 16000;
constexpr quint64 cafAACMaximumBitrate = 256000;
constexpr quint32 cafFloatFlag = ZEPCAFHeader::FloatFlag;
constexpr quint32 cafLittleEndianFlag = ZEPCAFHeader::LittleEndianFlag;
// The bytes cafAppendMarker writes: 4 for the type, 8 for the position, 4 for the ID, 8 for the
// time code and 4 for the channel.
constexpr quint64 cafMarkerLength = 28;
// A region's ID, flags and marker count, 4 bytes each; its markers follow directly.
constexpr quint64 cafRegionHeaderLength = 12;
// Two 16-bit fields and a 64-bit frame position, so the position lies 4 bytes into the record.
constexpr quint64 cafSliceLength = 12;
// Must equal what makeSlices puts before its first record: 2 + 2 + 2 + 4 + 2 bytes and then the
// 8-byte count, which therefore starts at byte 12.
constexpr quint64 cafSlicesHeaderLength = 20;
constexpr quint64 cafEditCountLength = ZEPCAFHeader::EditCountLength;
// The format name under which the metadata key map is asked for this format's text keys, in
// reading and writing alike.
const QString cafFormat = QStringLiteral("coreaudio");

namespace CAFKey {
const QString baseNote = QStringLiteral("baseNote");
const QString detune = QStringLiteral("detune");
const QString lowNote = QStringLiteral("lowNote");
const QString highNote = QStringLiteral("highNote");
const QString lowVelocity = QStringLiteral("lowVelocity");
const QString highVelocity = QStringLiteral("highVelocity");
const QString gain = QStringLiteral("gain");
const QString beats = QStringLiteral("beats");
const QString musicalKey = QStringLiteral("musicalKey");
const QString musicalScale = QStringLiteral("musicalScale");
const QString meterNumerator = QStringLiteral("meterNumerator");
const QString meterDenominator = QStringLiteral("meterDenominator");
const QString instrument = QStringLiteral("instrument");
const QString genre = QStringLiteral("genre");
const QString descriptors = QStringLiteral("descriptors");
} // namespace CAFKey

// The names of the loop-information pairs.
namespace CAFLoopKey {
const QString timeSignature = QStringLiteral("time signature");
const QString beatCount = QStringLiteral("beat count");
const QString keySignature = QStringLiteral("key signature");
const QString keyType = QStringLiteral("key type");
const QString category = QStringLiteral("category");
const QString subcategory = QStringLiteral("subcategory");
const QString genre = QStringLiteral("genre");
const QString descriptors = QStringLiteral("descriptors");
} // namespace CAFLoopKey

// The speakers of a channel layout chunk: by WAVE's mask (its bitmap), or
// one per channel in the file's order (its channel descriptions, or a
// layout tag of 5.1); nothing for other layouts.
struct CAFChannelLayout
{
    quint32 mask = 0;
    // Holds a 0 for a channel whose label has no speaker here, so that an index in this list stays
    // the channel's index in the file.
    std::vector<quint32> speakers;
};

// A channel description's label as a speaker; 0 for the others.
quint32 cafSpeakerOfLabel(quint32 label) noexcept
{
    using Speaker = ZEPAudioChannelOrder::Speaker;
    // Labels outside this list give 0 and not a failure, so one unusual channel does not discard
    // the speakers of the others.
    switch (label) {
    case 1:
        return Speaker::FrontLeft;
    case 2:
        return Speaker::FrontRight;
    case 3:
        return Speaker::FrontCenter;
    case 4:
        return Speaker::LowFrequency;
    case 5: // the surrounds
        return Speaker::SideLeft;
    case 6:
        return Speaker::SideRight;
    case 33: // the rear surrounds
        return Speaker::BackLeft;
    case 34:
        return Speaker::BackRight;
    default:
        return 0;
    }
}

// Tells three forms apart by the tag: a bitmap gives a mask, descriptions give one speaker a
// channel, and four known 5.1 tags give a fixed order. A chunk that is too short, disagrees with
// the channel count or has another tag gives an empty layout, which the parse accepts.
CAFChannelLayout cafChannelLayout(const ZEPAudioFileChunk &chunk, quint64 channels)
{
    using Speaker = ZEPAudioChannelOrder::Speaker;
    // The tag, the bitmap and the number of descriptions, 4 bytes each.
    constexpr quint64 headerLength = 12;
    constexpr quint64 descriptionLength = 20;
    constexpr quint32 useDescriptions = 0;
    constexpr quint32 useBitmap = 1 << 16;
    // A tag is the layout's number over its channel count.
    constexpr auto sixChannels = [](quint32 layout) { return layout << 16 | 6; };
    constexpr quint32 left = Speaker::FrontLeft, right = Speaker::FrontRight, centre = Speaker::FrontCenter,
                      lfe = Speaker::LowFrequency, leftSurround = Speaker::SideLeft, rightSurround = Speaker::SideRight;
    const quint64 length = chunk.dataLength();
    if (length < headerLength)
        return {};
    const auto tag = quint32(chunk.intValueAtPosition(0));
    // The mask is taken as it stands and is not compared with the channel count.
    if (tag == useBitmap)
        return {quint32(chunk.intValueAtPosition(4)), {}};
    if (tag == useDescriptions) {
        const quint64 count = quint32(chunk.intValueAtPosition(8));
        // The room is found by division so that a huge count cannot overflow a product. A 52-byte
        // chunk holds (52 - 12) / 20 = 2 descriptions, so a count of 3 is refused before memory is
        // reserved for it.
        if (count != channels || (length - headerLength) / descriptionLength < count)
            return {};
        std::vector<quint32> speakers;
        speakers.reserve(count);
        for (quint64 index = 0; index < count; ++index)
            speakers.push_back(
                cafSpeakerOfLabel(quint32(chunk.intValueAtPosition(headerLength + index * descriptionLength))));
        return {0, std::move(speakers)};
    }
    // The tags below carry a channel count of 6 in their low half, so they say nothing about a
    // file with another number of channels.
    if (channels != 6)
        return {};
    if (tag == sixChannels(121)) // MPEG 5.1 A (also the audio units' 5.1)
        return {0, {left, right, centre, lfe, leftSurround, rightSurround}};
    if (tag == sixChannels(122)) // MPEG 5.1 B
        return {0, {left, right, leftSurround, rightSurround, centre, lfe}};
    if (tag == sixChannels(123)) // MPEG 5.1 C
        return {0, {left, centre, right, leftSurround, rightSurround, lfe}};
    if (tag == sixChannels(124)) // MPEG 5.1 D (also AAC's 5.1)
        return {0, {centre, left, right, leftSurround, rightSurround, lfe}};
    return {};
}

struct CAFLoopType
{
    quint32 flags;
    const char *name;
};

// Used in both directions: readRegions looks up the name for a region's flags and makeRegions the
// flags for a name. Flags outside the table read as "none", and an unlisted name is written as 0.
constexpr CAFLoopType cafLoopTypes[] = {{3, "forward"}, {7, "forwardBackward"}, {5, "backward"}};

// The count of a pair chunk ("info", loop information), then its
// NUL-terminated key and value texts; only pairs that lie wholly inside.
QList<QPair<QString, QString>> cafTextPairs(const ZEPAudioFileChunk &chunk)
{
    const quint64 length = chunk.dataLength();
    // The count is a claim by the file; the walk below is bounded by the texts really present, so
    // a count of a million with two pairs in the chunk gives two pairs.
    const quint64 count = quint32(chunk.intValueAtPosition(0));
    QList<QPair<QString, QString>> pairs;
    if (length <= 4 || count == 0)
        return pairs;
    const QByteArray texts = chunk.dataAtPosition(4, length - 4).value_or(QByteArray());
    qsizetype at = 0;
    // Takes the text up to the next NUL and steps past it. A tail without a NUL gives nothing,
    // which ends the walk instead of returning a cut-off text.
    const auto next = [&]() -> std::optional<QString> {
        const qsizetype end = texts.indexOf('\0', at);
        if (end < 0)
            return std::nullopt;
        const QString text = QString::fromLatin1(texts.mid(at, end - at));
        at = end + 1;
        return text;
    };
    for (quint64 index = 0; index < count; ++index) {
        const auto key = next();
        // A key whose value is missing is dropped with the rest of the walk, since pairing it with
        // anything else would shift the later pairs.
        const auto value = key ? next() : std::nullopt;
        if (!value)
            break;
        pairs.append({*key, *value});
    }
    return pairs;
}

void cafAppendTextPairs(ZEPAudioFileChunk &chunk, const QList<QPair<QString, QVariant>> &pairs)
{
    // The count has to match the pairs that follow, because cafTextPairs reads no further than it
    // says; callers therefore drop unwanted pairs before calling.
    chunk.appendInt(qint32(pairs.size()));
    for (const auto &[key, value] : pairs) {
        chunk.appendAsCString(key, false);
        chunk.appendAsCString(value, false);
    }
}

// A marker: type, frame position, ID, unused time code, all channels.
void cafAppendMarker(ZEPAudioFileChunk &chunk, quint32 type, double framePosition, quint32 identifier)
{
    chunk.appendFourCharCode(type);
    chunk.appendDouble(framePosition);
    chunk.appendInt(qint32(identifier));
    // Two fields of all ones fill the 8-byte time code, and the 0 after them is the channel number
    // that stands for the whole file.
    chunk.appendInt(-1);
    chunk.appendInt(-1);
    chunk.appendInt(0);
}

// An MPEG-4 descriptor: tag, one length byte (what these hold fits), body.
QByteArray cafDescriptor(quint8 tag, const QByteArray &body)
{
    // The size is written as one byte, and MPEG-4 uses its top bit to say that another length byte
    // follows, so a body has to stay below 128 bytes.
    return QByteArray(1, char(tag)) + char(quint8(body.size())) + body;
}

// The cookie of AAC in CAF: the version and flags of an "esds" atom, then
// its elementary stream descriptor around the decoder configuration.
QByteArray cafElementaryStreamDescriptor(const QByteArray &audioSpecificConfig, quint64 bitrate)
{
    // The descriptors nest, so they are built from the inside out, each needing the finished size
    // of its body. With a 2-byte configuration the decoder configuration has 17 bytes, the stream
    // body 3 + 19 + 3 = 25, and the whole cookie 4 + 27 = 31.
    constexpr quint8 esTag = 3;
    constexpr quint8 decoderConfigTag = 4;
    constexpr quint8 decoderSpecificTag = 5;
    constexpr quint8 syncLayerTag = 6;
    constexpr quint8 mpeg4Audio = 0x40;
    constexpr quint8 audioStream = 0x15; // stream type 5, upstream 0, reserved 1
    QByteArray rates;
    // The rate as four bytes, most significant first: 128000 is 0x0001F400 and becomes 00 01 F4
    // 00. The same four bytes serve as the maximum and the average rate below.
    for (int shift = 24; shift >= 0; shift -= 8)
        rates += char((bitrate >> shift) & 0xFF);
    const QByteArray decoderConfig = QByteArray(1, char(mpeg4Audio)) + char(audioStream) + QByteArray(3, '\0') + rates
                                     + rates + cafDescriptor(decoderSpecificTag, audioSpecificConfig);
    const QByteArray stream = QByteArray(3, '\0') + cafDescriptor(decoderConfigTag, decoderConfig)
                              + cafDescriptor(syncLayerTag, QByteArray(1, '\x02'));
    return QByteArray(4, '\0') + cafDescriptor(esTag, stream);
}

// Sets the big-endian order and the 64-bit chunk sizes that CAF requires, before anything is
// appended. Both the start and the end of a write get their chunk here, so the two cannot differ
// in these settings.
ZEPAudioFileChunk cafChunkFor(ZEPFileWriter *writer)
{
    ZEPAudioFileChunk chunk;
    chunk.setByteOrder(ZEPAudioFileChunk::BigEndian);
    chunk.setUsesLongLongSizes(true);
    chunk.setFile(writer);
    return chunk;
}

// The chunks a parse reads: the header's, the channel layout, labels and
// metadata.
ZEPAudioFileChunkList::Lookups cafLookups()
{
    // The list starts from the types the shared header code needs. A chunk that parseFromReader
    // newly asks for belongs here too, by type or, for a "uuid" chunk, by its identifier.
    std::vector<quint32> types = ZEPCAFHeader::chunkTypes();
    types.insert(types.end(), {cafChannelLayoutType, ZEPFourCharCode("inst"), cafStringsType, ZEPFourCharCode("mark"),
                               ZEPFourCharCode("regn"), ZEPFourCharCode("info"), ZEPFourCharCode("uuid")});
    return {std::move(types), {ZEPAudioFileCAFContent::loopInformationUUID, ZEPAudioFileCAFContent::slicesUUID}};
}

} // namespace

ZEPAudioFileCAFContent::ZEPAudioFileCAFContent()
{
    setEncoding(kAudioFormatLinearPCM);
    setAudioDataByteOrder(ZEPAudioFileChunk::BigEndian);
}

// Defined here, where the decoder's and encoder's headers are included and their types are
// complete.
ZEPAudioFileCAFContent::~ZEPAudioFileCAFContent() = default;

// Decides which path a read or write takes. It looks at the encoding alone, so readDescription
// sets that property before asking.
bool ZEPAudioFileCAFContent::isCompressed() const noexcept
{
    return encoding() == cafAppleLossless || encoding() == kAudioFormatMPEG4AAC;
}

bool ZEPAudioFileCAFContent::supportsURL(const QUrl &url)
{
    // Both the name and the content have to match; the suffix is compared in lower case, so
    // "LOOP.CAF" passes. A URL that is not a local file has no path here and fails on the suffix.
    return QFileInfo(url.toLocalFile()).suffix().toLower() == QLatin1String("caf")
           && fileBeginsWithFourCharCode(url, cafFileType);
}

quint32 ZEPAudioFileCAFContent::sampleFormatFlags() const
{
    // The flags describe linear samples; companded and compressed data has no sample format of
    // that kind to state.
    if (encoding() != kAudioFormatLinearPCM)
        return 0;
    return (isFloatingPoint() ? kAudioFormatFlagIsFloat : kAudioFormatFlagIsSignedInteger)
           | (audioDataByteOrder() == ZEPAudioFileChunk::LittleEndian ? 0 : kAudioFormatFlagIsBigEndian);
}

bool ZEPAudioFileCAFContent::reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const
{
    return reportWithFileName<ZEPAudioFileCAFContentError>(error, code, actionKey);
}

// ---- reading ----

bool ZEPAudioFileCAFContent::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    if (!reader)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    // The reader has to be adopted before the chunk list is built, since the list is given
    // fileReader().
    adoptFileReader(std::move(reader));
    const ZEPCAFChunkList chunks(*fileReader(), cafLookups());
    const auto description = ZEPCAFHeader::description(chunks);
    if (!description)
        return reportFormatError(error, ZEPAudioFileCAFContentError::NoDescriptionChunkError,
                                 "ZEPAudioFileContent_action_parsing");
    const auto data = ZEPCAFHeader::audioData(chunks);
    if (!data)
        return reportFormatError(error, ZEPAudioFileCAFContentError::NoDataChunkError,
                                 "ZEPAudioFileContent_action_parsing");
    // Comes before the rest because it sets the sample size, rate and channel count that the steps
    // below use. Its refusal also ends the parse before any label time is divided by the rate.
    if (!readDescription(*description, error))
        return false;
    // The location has to be known before prepareDecoding, which checks the packet table against
    // the data length.
    setAudioData(data->location, data->length);
    // This count is for samples of a fixed size; for compressed audio, prepareDecoding replaces it
    // with the one from the packet table.
    setFramesFromData();
    CAFChannelLayout layout;
    if (const auto channelLayout = chunks.chunkOfType(cafChannelLayoutType))
        layout = cafChannelLayout(*channelLayout, numberOfChannels());
    // Set even when there is no layout chunk, so that an empty mask and speaker list replace
    // whatever the object held before.
    setChannelMask(layout.mask);
    setChannelSpeakers(std::move(layout.speakers));
    // Has to follow the two setters above, because it replaces the file's channel layout with the
    // decoder's.
    if (isCompressed() && !prepareDecoding(chunks, *description, error))
        return false;
    if (const auto instrument = chunks.chunkOfType(ZEPFourCharCode("inst")))
        readInstrument(*instrument);
    // Fetched once for markers and regions, which store an ID and find their names in this chunk.
    // Without it they are still read, but have no names.
    const auto strings = chunks.chunkOfType(cafStringsType);
    if (const auto markers = chunks.chunkOfType(ZEPFourCharCode("mark")))
        readMarkers(*markers, strings.get());
    if (const auto regions = chunks.chunkOfType(ZEPFourCharCode("regn")))
        readRegions(*regions, strings.get());
    if (const auto loopInformation = chunks.chunkWithUUID(loopInformationUUID))
        readLoopInformation(*loopInformation);
    if (const auto slices = chunks.chunkWithUUID(slicesUUID))
        readSlices(*slices);
    if (const auto information = chunks.chunkOfType(ZEPFourCharCode("info")))
        readInformation(*information);
    // The chunks read since the audio was set up are optional, and nothing in them can make the
    // parse fail.
    return true;
}

bool ZEPAudioFileCAFContent::readDescription(const ZEPCAFHeader::Description &description, ZEPErrorRef *error)
{
    const double rate = description.sampleRate;
    const quint32 format = description.format;
    const quint32 flags = description.flags;
    const quint64 bytesPerPacket = description.bytesPerPacket;
    const quint64 framesPerPacket = description.framesPerPacket;
    const quint64 channels = description.channels;
    const quint64 bits = description.bitsPerChannel;
    // The properties are set before they are checked, as isCompressed() and isFloatingPoint()
    // below read them back. After a refusal they hold the refused values.
    setSampleRate(rate);
    setEncoding(format);
    setFloatingPoint((flags & cafFloatFlag) != 0);
    setAudioDataByteOrder((flags & cafLittleEndianFlag) != 0 ? ZEPAudioFileChunk::LittleEndian
                                                             : ZEPAudioFileChunk::BigEndian);
    setNumberOfChannels(channels);
    setBitDepth(bits);
    if (isCompressed()) {
        // Frames per packet are multiplied by packet counts later on, so zero and anything above
        // 1048576 are refused here.
        if (!hasPlausibleLayout(channels, rate) || framesPerPacket == 0 || framesPerPacket > cafMaximumFramesPerPacket)
            return reportFormatError(error, ZEPAudioFileCAFContentError::UnsupportedLayoutError,
                                     "ZEPAudioFileContent_action_parsing");
        // The bit depth stays the description's bits per channel, which
        // compressed formats leave at 0.
        setFloatingPoint(false);
        // Packets vary in size, so there is no fixed number of bytes a sample.
        setBytesPerSample(0);
        framesPerPacket_ = framesPerPacket;
        return true;
    }
    if (format != kAudioFormatLinearPCM && format != kAudioFormatULaw && format != kAudioFormatALaw)
        return reportFormatError(error, ZEPAudioFileCAFContentError::UnsupportedFormatError,
                                 "ZEPAudioFileContent_action_parsing");
    // One frame a packet, of whole samples of one size.
    const bool onePacketAFrame = hasPlausibleLayout(channels, rate) && framesPerPacket == 1 && bytesPerPacket != 0
                                 && bytesPerPacket % channels == 0;
    // Six bytes a packet in stereo give 3-byte samples. Seven bytes do not divide evenly and leave
    // 0 here, which each of the three branches below turns down.
    const quint64 sampleBytes = onePacketAFrame ? bytesPerPacket / channels : 0;
    bool valid = false;
    if (format != kAudioFormatLinearPCM) {
        // µ-law and A-law use one byte a sample, and the depth is set to 8 whatever the
        // description says.
        valid = sampleBytes == 1;
        setBitDepth(8);
    } else if (isFloatingPoint()) {
        valid = (sampleBytes == 4 && bits == 32) || (sampleBytes == 8 && bits == 64);
    } else {
        // The depth may be smaller than the bytes that hold it: 20 bits in 3 bytes pass, 20 bits
        // in 2 bytes do not.
        valid = sampleBytes >= 1 && sampleBytes <= 4 && bits >= 1 && bits <= sampleBytes * 8;
    }
    if (!valid)
        return reportFormatError(error, ZEPAudioFileCAFContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_parsing");
    setBytesPerSample(quint32(sampleBytes));
    // Worked out in floating point, after the depth is final: 24-bit stereo at 48000 gives
    // 2304000.
    setBitrate(quint64(double(bitDepth()) * double(channels) * rate));
    return true;
}

bool ZEPAudioFileCAFContent::prepareDecoding(const ZEPCAFChunkList &chunks,
                                             const ZEPCAFHeader::Description &description, ZEPErrorRef *error)
{
    // The table is required, since for packets of varying size it supplies both the frame count
    // and the priming.
    const auto tableChunk = chunks.chunkOfType(ZEPCAFHeader::PacketTableType);
    if (!tableChunk)
        return reportFormatError(error, ZEPAudioFileCAFContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_parsing");
    // Refused here, before the decoder's demuxer sizes its index from it.
    const auto table = ZEPCAFHeader::packetTable(*tableChunk, description, audioDataLength());
    if (!table)
        return reportFormatError(error, ZEPAudioFileCAFContentError::PacketTableError,
                                 "ZEPAudioFileContent_action_parsing");
    // The order matters: the frame count replaces the one guessed from the data length, and the
    // bit rate two lines on is computed from the new count.
    setFrames(ZEPCAFHeader::frames(*table, framesPerPacket_));
    primingFrames_ = table->primingFrames;
    setBitrate(ZEPCAFHeader::bitrate(audioDataLength(), frames(), sampleRate()));
    decoder_ = ZEPFFmpegAudioDecoder::decoderWithReader(*fileReader(), cafDemuxer, cafDecoders, error);
    if (!decoder_)
        return false;
    // Buffers and frame positions are sized from the description, so a decoder that found another
    // channel count or rate in the stream cannot be used with them. It is dropped before the error
    // is reported, so the object does not keep it.
    if (decoder_->numberOfChannels() != numberOfChannels() || decoder_->sampleRate() != sampleRate()) {
        decoder_.reset();
        return reportFormatError(error, ZEPAudioFileCAFContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_parsing");
    }
    // The decoder hands the channels on in its own order, whatever the
    // channel layout chunk says of the coded ones.
    setChannelSpeakers({});
    setChannelMask(decoder_->channelMask());
    return true;
}

bool ZEPAudioFileCAFContent::getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error)
{
    // prepareDecoding makes a decoder for compressed files; without one the samples are read
    // straight from the file by the PCM class.
    if (!decoder_)
        return ZEPAudioFilePCMContent::getAudio(buffer, frame, error);
    // Callers count from the first real frame, while the decoder's count includes the priming in
    // front of it. With 1024 priming frames, a request for frame 0 reads at 1024.
    return readDecoded(buffer, frame, decoderLock_, error,
                       [&](quint64) { return decoder_->read(buffer, frame + primingFrames_, error); });
}

void ZEPAudioFileCAFContent::readInstrument(const ZEPAudioFileChunk &chunk)
{
    const double baseNote = double(chunk.floatValueAtPosition(0));
    // The chunk holds note and detune in one number: 60.25 gives note 60 and detune 25, and 59.75
    // gives note 60 and detune -25. An infinite or NaN value gives 0 for both, as it could not be
    // converted to an integer.
    const double rounded = std::isfinite(baseNote) ? std::round(baseNote) : 0.0;
    // The limit applies to the note alone; the detune is taken from the unlimited value, so 130.25
    // gives note 127 and still detune 25.
    metadata().insert(CAFKey::baseNote, qint64(std::clamp(rounded, 0.0, 127.0)));
    metadata().insert(CAFKey::detune, qint64(std::trunc(std::isfinite(baseNote) ? (baseNote - rounded) * 100.0 : 0.0)));
    const QString byteKeys[] = {CAFKey::lowNote, CAFKey::highNote, CAFKey::lowVelocity, CAFKey::highVelocity};
    for (quint64 index = 0; index < 4; ++index) {
        // Notes and velocities run from 0 to 127, so a byte with its top bit set is replaced by 0.
        const quint8 value = quint8(chunk.charValueAtPosition(4 + index));
        metadata().insert(byteKeys[index], qint64(value >= 128 ? 0 : value));
    }
    metadata().insert(CAFKey::gain, double(chunk.floatValueAtPosition(8)));
}

void ZEPAudioFileCAFContent::readMarkers(const ZEPAudioFileChunk &chunk, const ZEPAudioFileChunk *strings)
{
    const quint64 length = chunk.dataLength();
    // Bounded by what the chunk holds: a length of 64 has room for (64 - 8) / 28 = 2 markers even
    // if the count says 5. The length test comes first, because subtracting 8 from a smaller
    // unsigned length would wrap.
    const quint64 count = length < 8 ? 0 : std::min<quint64>(quint32(chunk.intValueAtPosition(4)), (length - 8) / 28);
    for (quint64 index = 0; index < count; ++index) {
        const quint64 at = 8 + cafMarkerLength * index;
        // Type 0 is a plain marker, the kind makeMarkers writes; markers with another type are
        // passed over.
        if (chunk.fourCharCodeAtPosition(at) != 0)
            continue;
        auto marker = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker);
        // The file counts positions in frames and labels count in seconds, so frame 22050 at a
        // rate of 44100 lies at 0.5.
        marker->setLocation(chunk.doubleValueAtPosition(at + 4) / sampleRate());
        // The ID sits behind the 4-byte type and the 8-byte position. An ID without a string
        // leaves the marker without a name.
        const auto name = strings ? strings->stringForID(quint32(chunk.intValueAtPosition(at + 12))) : std::nullopt;
        if (name)
            marker->setValueForKey(*name, ZEPAudioLabel::MetadataKey::name);
        labels().append(marker);
    }
}

void ZEPAudioFileCAFContent::readRegions(const ZEPAudioFileChunk &chunk, const ZEPAudioFileChunk *strings)
{
    const quint64 length = chunk.dataLength();
    const quint64 count = quint32(chunk.intValueAtPosition(4));
    quint64 offset = 8;
    // A region takes its own header and as many markers as it says; the
    // walk stops at the first one that does not lie inside the chunk.
    for (quint64 index = 0; index < count && length >= offset + cafRegionHeaderLength; ++index) {
        const quint64 markers = quint32(chunk.intValueAtPosition(offset + 8));
        // The loop condition guarantees that the subtraction does not wrap, and dividing avoids a
        // product that could overflow. Regions already read are kept.
        if (markers > (length - offset - cafRegionHeaderLength) / cafMarkerLength)
            return;
        const quint64 region = offset;
        // The offset moves on before the region is judged, so that a region skipped below does not
        // stop the walk. One with two markers takes 12 + 56 = 68 bytes, which puts the next at 76.
        offset += cafRegionHeaderLength + cafMarkerLength * markers;
        // A start and an end are needed to make a label.
        if (markers < 2)
            continue;
        // The type of the first marker decides what the region is. Its position follows at byte 16
        // of the region, and the second marker's position 28 bytes after that, at 44.
        const quint32 kind = chunk.fourCharCodeAtPosition(region + 12);
        if (kind != cafRegionBegin && kind != cafSustainLoopBegin && kind != cafReleaseLoopBegin)
            continue;
        auto label = ZEPAudioLabel::labelOfType(kind == cafRegionBegin ? ZEPAudioLabel::Type::region
                                                                       : ZEPAudioLabel::Type::loop);
        label->setStart(chunk.doubleValueAtPosition(region + 16) / sampleRate());
        label->setEnd(chunk.doubleValueAtPosition(region + 16 + cafMarkerLength) / sampleRate());
        // The name belongs to the region's own ID and not to the IDs of its markers, just as
        // makeRegions records it.
        const quint32 regionID = quint32(chunk.intValueAtPosition(region));
        if (const auto name = strings ? strings->stringForID(regionID) : std::nullopt)
            label->setValueForKey(*name, ZEPAudioLabel::MetadataKey::name);
        if (kind != cafRegionBegin) {
            // The flags tell the direction of a loop, such as 7 for "forwardBackward". The phase
            // comes from the marker type instead.
            const quint32 flags = quint32(chunk.intValueAtPosition(region + 4));
            QString loopType = QStringLiteral("none");
            for (const CAFLoopType &candidate : cafLoopTypes)
                if (candidate.flags == flags)
                    loopType = QString::fromLatin1(candidate.name);
            label->setValueForKey(loopType, ZEPAudioLabel::MetadataKey::loopType);
            label->setValueForKey(kind == cafSustainLoopBegin ? QStringLiteral("sustain") : QStringLiteral("release"),
                                  ZEPAudioLabel::MetadataKey::loopPhase);
        }
        labels().append(label);
    }
}

void ZEPAudioFileCAFContent::readLoopInformation(const ZEPAudioFileChunk &chunk)
{
    // Going through a map makes the last of several equal keys win. Empty values are left out, so
    // they count as absent in the tests below.
    QMap<QString, QString> pairs;
    for (const auto &[key, value] : cafTextPairs(chunk))
        if (!value.isEmpty())
            pairs.insert(key, value);
    // "3/4" gives numerator 3 and denominator 4. A missing signature splits into one empty part
    // and a text such as "3" into one part, so neither sets a meter.
    const QStringList signature = pairs.value(CAFLoopKey::timeSignature).split(QLatin1Char('/'));
    if (signature.size() == 2) {
        metadata().insert(CAFKey::meterNumerator, signature[0].toLongLong());
        metadata().insert(CAFKey::meterDenominator, signature[1].toLongLong());
    }
    // A text that is not a whole number is stored as 0 by toLongLong.
    if (pairs.contains(CAFLoopKey::beatCount))
        metadata().insert(CAFKey::beats, pairs.value(CAFLoopKey::beatCount).toLongLong());
    if (pairs.contains(CAFLoopKey::keySignature))
        metadata().insert(CAFKey::musicalKey, pairs.value(CAFLoopKey::keySignature));
    if (pairs.contains(CAFLoopKey::keyType))
        metadata().insert(CAFKey::musicalScale, pairs.value(CAFLoopKey::keyType));
    // The two texts share one metadata value: "Drums" and "Kick" become "Drums>Kick", which
    // makeLoopInformation splits again. A subcategory alone gives ">Kick", which keeps it from
    // being taken for a category.
    const QString category = pairs.value(CAFLoopKey::category);
    const QString subcategory = pairs.value(CAFLoopKey::subcategory);
    if (!subcategory.isEmpty())
        metadata().insert(CAFKey::instrument, category + QLatin1Char('>') + subcategory);
    else if (!category.isEmpty())
        metadata().insert(CAFKey::instrument, category);
    if (pairs.contains(CAFLoopKey::genre))
        metadata().insert(CAFKey::genre, pairs.value(CAFLoopKey::genre));
    if (pairs.contains(CAFLoopKey::descriptors))
        metadata().insert(CAFKey::descriptors, pairs.value(CAFLoopKey::descriptors).split(QLatin1Char(',')));
}

void ZEPAudioFileCAFContent::readSlices(const ZEPAudioFileChunk &chunk)
{
    const quint64 length = chunk.dataLength();
    // The subtraction below needs at least a whole header, as the lengths are unsigned.
    if (length < cafSlicesHeaderLength)
        return;
    // A 56-byte chunk has room for (56 - 20) / 12 = 3 records, and a larger count is cut to that.
    const quint64 count = std::min<quint64>(quint32(chunk.longLongValueAtPosition(12)),
                                            (length - cafSlicesHeaderLength) / cafSliceLength);
    for (quint64 index = 0; index < count; ++index) {
        const qint32 frame = qint32(chunk.longLongValueAtPosition(cafSlicesHeaderLength + cafSliceLength * index + 4));
        auto slice = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::slice);
        slice->setLocation(double(frame) / sampleRate());
        labels().append(slice);
    }
}

void ZEPAudioFileCAFContent::readInformation(const ZEPAudioFileChunk &chunk)
{
    // The key map decides which metadata key a text belongs to; makeInformation asks the same map
    // for the way back.
    const ZEPAudioMetadataKeyMap &map = ZEPAudioMetadataKeyMap::load();
    for (const auto &[key, value] : cafTextPairs(chunk))
        (void)map.storeValue(value, cafFormat, key, metadata()); // a pair no entry names is not kept
}

// ---- writing ----

bool ZEPAudioFileCAFContent::prepareWriteLayout()
{
    // Checked first, before any property is changed.
    if (!hasPlausibleLayout(numberOfChannels(), sampleRate()))
        return false;
    if (encoding() == kAudioFormatULaw || encoding() == kAudioFormatALaw) {
        setBitDepth(8);
        setFloatingPoint(false);
    } else if (encoding() != kAudioFormatLinearPCM) {
        return false;
    } else if (isFloatingPoint() && bitDepth() != 64) {
        // Float is written with 32 or 64 bits, so any other depth becomes 32 here instead of being
        // refused.
        setBitDepth(32);
    }
    // Runs after the adjustments above, so it judges the depth that will be written: integer up to
    // 32 bits, float up to 64.
    if (bitDepth() < 1 || bitDepth() > (isFloatingPoint() ? 64u : 32u))
        return false;
    // Rounds up to whole bytes: 20 bits take (20 + 7) / 8 = 3 bytes and 12 bits take 2. The
    // description keeps the real depth, and readDescription accepts the pair.
    setBytesPerSample(quint32((bitDepth() + 7) / 8));
    return true;
}

bool ZEPAudioFileCAFContent::beginWrite(ZEPErrorRef *error)
{
    // Clears what an earlier write on the same object may have left; old packet sizes would
    // otherwise end up in the new packet table.
    setFrames(0);
    encoder_.reset();
    packetSizes_.clear();
    packetBytes_ = 0;
    if (isCompressed()) {
        if (!hasPlausibleLayout(numberOfChannels(), sampleRate()))
            return reportFormatError(error, ZEPAudioFileCAFContentError::UnsupportedLayoutError,
                                     "ZEPAudioFileContent_action_writing");
        const bool lossless = encoding() == cafAppleLossless;
        ZEPFFmpegAudioEncoder::Settings settings{sampleRate(), numberOfChannels(), bitDepth(), 0, std::nullopt};
        // For AAC, a bit rate that is set takes precedence over variable quality. The quality from
        // 0 to 1 is mapped to 0.1 to 2.0, so 0.5 gives 1.05. With neither chosen, the settings
        // keep a rate of 0 and no quality.
        if (!lossless && bitrate() != 0) {
            // The limits are per channel: stereo asking for 600000 gets 512000, and mono asking
            // for 8000 gets 16000. The result is stored in the property because
            // beginCompressedWrite puts that rate into the cookie.
            setBitrate(std::clamp(bitrate(), cafAACMinimumBitrate * numberOfChannels(),
                                  cafAACMaximumBitrate * numberOfChannels()));
            settings.bitrate = bitrate();
        } else if (!lossless && useVariableBitrate_)
            settings.variableQuality = 0.1 + 1.9 * std::clamp(double(quality()), 0.0, 1.0);
        // Made before the temporary file, so that settings the encoder refuses do not create one.
        encoder_ = ZEPFFmpegAudioEncoder::encoderWithName(lossless ? "alac" : "aac", settings, error);
        if (!encoder_ || !createTemporaryFile(error))
            return false;
        // The encoder may settle on another depth than the one asked for. beginCompressedWrite
        // derives the lossless flags from the property, so it is updated first.
        setBitDepth(encoder_->bitDepth());
        setFloatingPoint(false);
        return beginCompressedWrite(error);
    }
    // Tested ahead of prepareWriteLayout, which would also refuse the encoding but could not tell
    // it apart from a bad layout.
    if (encoding() != kAudioFormatLinearPCM && encoding() != kAudioFormatULaw && encoding() != kAudioFormatALaw)
        return reportFormatError(error, ZEPAudioFileCAFContentError::UnsupportedFormatError,
                                 "ZEPAudioFileContent_action_writing");
    if (!prepareWriteLayout())
        return reportFormatError(error, ZEPAudioFileCAFContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_writing");
    // The converter is made after prepareWriteLayout has settled the depth and sample size.
    if (!makeWriteConverter(error) || !createTemporaryFile(error))
        return false;
    const bool littleEndian = audioDataByteOrder() == ZEPAudioFileChunk::LittleEndian;
    // Linear and companded audio has one frame a packet, so the bytes of a frame are the bytes of
    // a packet: 6 for 24-bit stereo. readDescription insists on the same on the way in.
    const Description description{(isFloatingPoint() ? cafFloatFlag : 0) | (littleEndian ? cafLittleEndianFlag : 0),
                                  quint32(bytesPerFrame()), 1, quint32(bitDepth())};
    return writeStartOfFile(description, std::nullopt, error);
}

bool ZEPAudioFileCAFContent::beginCompressedWrite(ZEPErrorRef *error)
{
    // Apple Lossless names its source depth in the flags, AAC its MPEG-4
    // object type (low complexity).
    constexpr quint32 losslessDepthCodes[][2] = {{16, 1}, {20, 2}, {24, 3}, {32, 4}};
    quint32 flags = cafAACLowComplexity;
    if (encoding() == cafAppleLossless) {
        flags = 0;
        // A depth that is not listed leaves the flags at 0.
        for (const auto &[depth, code] : losslessDepthCodes)
            if (depth == bitDepth())
                flags = code;
    }
    // FFmpeg gives the configuration inside its 12-byte "alac" atom header;
    // the cookie is the configuration alone.
    QByteArray cookie = encoder_->extradata();
    // The 36 bytes are the 12-byte header and a 24-byte configuration. Testing both the size and
    // the name lets extradata that comes without the header through unchanged.
    if (cookie.size() == 36 && cookie.mid(4, 4) == "alac")
        cookie = cookie.mid(12);
    if (encoding() == kAudioFormatMPEG4AAC)
        cookie = cafElementaryStreamDescriptor(cookie, bitrate());
    // Zero for the bytes of a packet and for the bits says that they vary or do not apply. The
    // encoder's frame size becomes the frames per packet, which a later parse needs to count
    // frames.
    return writeStartOfFile({flags, 0, quint32(encoder_->frameSize()), 0}, cookie, error);
}

bool ZEPAudioFileCAFContent::writeStartOfFile(const Description &description, const std::optional<QByteArray> &cookie,
                                              ZEPErrorRef *error)
{
    // One chunk object serves the whole start of the file, and it is reset after it has been
    // appended. The description has to be the first chunk after the file header, and the cookie
    // goes ahead of the data.
    ZEPAudioFileChunk chunk = cafChunkFor(fileWriter());
    chunk.appendFourCharCode(cafFileType);
    // File version 1, then file flags of 0.
    chunk.appendShort(1);
    chunk.appendShort(0);
    if (!chunk.appendToFile(error))
        return false;
    chunk.reset();
    chunk.setType(cafDescriptionType);
    chunk.appendDouble(sampleRate());
    chunk.appendFourCharCode(encoding());
    chunk.appendInt(qint32(description.flags));
    chunk.appendInt(qint32(description.bytesPerPacket));
    chunk.appendInt(qint32(description.framesPerPacket));
    chunk.appendInt(qint32(numberOfChannels()));
    chunk.appendInt(qint32(description.bitsPerChannel));
    if (!chunk.appendToFile(error))
        return false;
    if (cookie) {
        chunk.reset();
        chunk.setType(ZEPFourCharCode("kuki"));
        chunk.appendData(*cookie);
        if (!chunk.appendToFile(error))
            return false;
    }
    // The size stays "to the end of the file" (all ones) until endWrite
    // knows it.
    chunk.reset();
    // The type goes in as plain content, without setType, so that the size behind it can be
    // written by hand as -1.
    chunk.appendFourCharCode(cafDataType);
    chunk.appendLongLong(-1);
    // The edit count, which belongs to the data chunk's size although no audio is in it.
    chunk.appendInt(0);
    quint64 position = 0;
    if (!chunk.appendToFile(error) || !fileWriter()->getPosition(position, error))
        return false;
    // Steps back from the first audio byte over the 4-byte edit count and the 8-byte size. With
    // audio starting at 68, the size field is at 56, and endWrite overwrites it there.
    dataChunkSizePosition_ = position - cafEditCountLength - 8;
    setAudioData(position, 0);
    return true;
}

bool ZEPAudioFileCAFContent::writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error)
{
    if (!encoder_)
        return ZEPAudioFilePCMContent::writeAudio(buffer, error);
    // The encoder was set up for a fixed channel count, so another one is refused before anything
    // is encoded.
    if (buffer.numberOfChannels() != numberOfChannels())
        return ZEPAudioFileContentError::report(error, ZEPAudioFileContentError::ChannelCountMismatchError,
                                                "ZEPAudioFileContent_action_getAudio");
    QByteArrayList packets;
    // The list may be short or empty for a small buffer; what the encoder still holds comes out
    // through finish in endWrite.
    if (!encoder_->encode(buffer, packets, error) || !writePackets(packets, error))
        return false;
    // Counts the frames handed in and not those in packets, because makePacketTable derives the
    // padding from the difference. A failed write leaves the count as it was.
    setFrames(frames() + buffer.frames());
    return true;
}

bool ZEPAudioFileCAFContent::writePackets(const QByteArrayList &packets, ZEPErrorRef *error)
{
    ZEPFileWriter *writer = fileWriter();
    if (!writer)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    for (const QByteArray &packet : packets) {
        if (!writer->writeData(packet, error))
            return false;
        // Recorded after the packet is written, so that the table and the data size describe
        // packets that are in the file. The order of the sizes has to be the order of the packets.
        packetSizes_.append(quint64(packet.size()));
        packetBytes_ += quint64(packet.size());
    }
    return true;
}

void ZEPAudioFileCAFContent::makePacketTable(ZEPAudioFileChunk &chunk) const
{
    const quint64 priming = encoder_->primingFrames();
    // Packets hold whole blocks, so they contain the priming, the real frames and some filling at
    // the end. With 1024 frames a packet, 1024 priming frames and 44100 real ones, 45 packets hold
    // 46080 frames and 956 remain as filling.
    const quint64 held = quint64(packetSizes_.size()) * encoder_->frameSize();
    chunk.reset();
    chunk.setType(ZEPFourCharCode("pakt"));
    chunk.appendLongLong(qint64(packetSizes_.size()));
    chunk.appendLongLong(qint64(frames()));
    chunk.appendInt(qint32(priming));
    // The comparison comes first because the values are unsigned and a plain subtraction could
    // wrap to a huge number.
    chunk.appendInt(qint32(held > frames() + priming ? held - frames() - priming : 0));
    // Each size in 7-bit groups, most significant first, all but the last
    // with the top bit set.
    for (const quint64 size : packetSizes_) {
        // Counts the groups needed: 300 has 300 >> 7 = 2 left over, so it takes two, and 0 still
        // takes one. Ten groups cover 64 bits, and stopping there keeps the shift below the width
        // of the type.
        int groups = 1;
        while (groups < 10 && (size >> (7 * groups)) != 0)
            ++groups;
        // For 300 this writes 0x82 and then 0x2C: the upper group 2 with the top bit set, and the
        // lower group 44 without it.
        for (int group = groups - 1; group >= 0; --group)
            chunk.appendByte(quint8(((size >> (7 * group)) & 0x7F) | (group > 0 ? 0x80 : 0)));
    }
}

bool ZEPAudioFileCAFContent::endWrite(ZEPErrorRef *error)
{
    ZEPFileWriter *writer = fileWriter();
    if (!writer)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    QByteArrayList lastPackets;
    // The encoder's remaining packets have to join the others before the data size and the packet
    // table are worked out. If that fails, the writer is closed here, as the rest of the method is
    // skipped.
    if (encoder_ && (!encoder_->finish(lastPackets, error) || !writePackets(lastPackets, error))) {
        closeFileWriter();
        return false;
    }
    const quint64 dataBytes = encoder_ ? packetBytes_ : audioDataBytesWritten();
    // The size includes the edit count, so 1000 bytes of audio are recorded as 1004. The number is
    // swapped by hand because it goes to the writer directly and not through a chunk with a byte
    // order.
    bool written = writer->setPosition(dataChunkSizePosition_, error)
                   && writer->writeLongLongValue(qToBigEndian(qint64(dataBytes + cafEditCountLength)), error);
    ZEPAudioFileChunk chunk = cafChunkFor(writer);
    if (written && encoder_) {
        makePacketTable(chunk);
        written = chunk.appendToFile(error);
    }
    // Filled by makeMarkers and makeRegions and written out by makeStrings, which is why that one
    // has to come after both.
    QList<QPair<quint32, QString>> names;
    // Shared by markers and regions so that their IDs do not collide in the one table of names.
    quint32 nextID = 1;
    // A maker that returns false has nothing to write, which is not a failure. A chunk that was
    // made has to be appended before the next maker resets the same object.
    const auto appendIf = [&](bool made) { return !made || chunk.appendToFile(error); };
    // The order carries meaning: makeInstrument takes its keys out of the metadata before
    // makeInformation looks at what is left. The chain stops at the first failed append.
    written = written && appendIf(makeInstrument(chunk)) && appendIf(makeMarkers(chunk, names, nextID))
              && appendIf(makeRegions(chunk, names, nextID)) && appendIf(makeStrings(chunk, names))
              && appendIf(makeInformation(chunk)) && appendIf(makeLoopInformation(chunk)) && appendIf(makeSlices(chunk))
              && writer->flush(error);
    quint64 end = 0;
    written = written && writer->setPositionToEnd(error) && writer->getPosition(end, error);
    // After a failure the end may still be 0, and that is what gets stored. The writer is closed
    // in either case.
    setFileSize(end);
    closeFileWriter();
    return written;
}

bool ZEPAudioFileCAFContent::makeInstrument(ZEPAudioFileChunk &chunk)
{
    using namespace CAFKey;
    // Any one of these is enough to write the chunk. The detune is not among them, so alone it
    // does not cause one, and it stays in the metadata afterwards.
    const QStringList keys{baseNote, lowNote, highNote, lowVelocity, highVelocity, gain};
    if (std::none_of(keys.begin(), keys.end(), [&](const QString &key) { return metadata().contains(key); }))
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("inst"));
    // The reverse of readInstrument: note 60 with detune 25 becomes 60.25. Keys that are absent
    // count as 0 here and in the bytes below.
    chunk.appendFloat(
        float(double(metadata().value(baseNote).toLongLong()) + metadata().value(detune).toDouble() / 100.0));
    for (const QString &key : {lowNote, highNote, lowVelocity, highVelocity})
        chunk.appendByte(quint8(metadata().value(key).toLongLong()));
    chunk.appendFloat(metadata().value(gain).toFloat());
    // Fills the rest of the chunk's fixed length; readInstrument uses nothing beyond the gain.
    chunk.appendPadOfLength(16);
    // What the chunk now holds is removed, so that these keys are not offered to the text chunk as
    // well.
    for (const QString &key : keys)
        metadata().remove(key);
    return true;
}

bool ZEPAudioFileCAFContent::makeMarkers(ZEPAudioFileChunk &chunk, QList<QPair<quint32, QString>> &names,
                                         quint32 &nextID) const
{
    const ZEPAudioLabels markers = labelsOfType(ZEPAudioLabel::Type::marker);
    if (markers.isEmpty())
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("mark"));
    // Stands for the time code type, which is unused; the count has to follow at byte 4, where
    // readMarkers looks for it.
    chunk.appendInt(0);
    chunk.appendInt(qint32(markers.size()));
    for (const auto &marker : markers) {
        // An ID is used up even by a marker without a name, so it stays unique and simply has no
        // entry in the strings chunk.
        const quint32 identifier = nextID++;
        cafAppendMarker(chunk, 0, marker->location() * sampleRate(), identifier);
        const QVariant name = marker->valueForKey(ZEPAudioLabel::MetadataKey::name);
        if (name.isValid())
            names.append({identifier, name.toString()});
    }
    return true;
}

bool ZEPAudioFileCAFContent::makeRegions(ZEPAudioFileChunk &chunk, QList<QPair<quint32, QString>> &names,
                                         quint32 &nextID) const
{
    const ZEPAudioLabels regions = labelsOfType(ZEPAudioLabel::Type::region);
    const ZEPAudioLabels loops = labelsOfType(ZEPAudioLabel::Type::loop);
    if (regions.isEmpty() && loops.isEmpty())
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("regn"));
    chunk.appendInt(0);
    // Regions and loops share one chunk, so the count covers both.
    chunk.appendInt(qint32(regions.size() + loops.size()));
    const auto appendRegion = [&](const ZEPAudioLabel &label, quint32 flags, quint32 begin, quint32 end) {
        const quint32 identifier = nextID;
        // Three IDs are taken: one for the region and one for each of its two markers. Starting at
        // 5, the region gets 5, its markers 6 and 7, and the next region 8.
        nextID += 3;
        chunk.appendInt(qint32(identifier));
        chunk.appendInt(qint32(flags));
        // Two markers follow, the start and then the end; readRegions relies on that order.
        chunk.appendInt(2);
        cafAppendMarker(chunk, begin, label.start() * sampleRate(), identifier + 1);
        cafAppendMarker(chunk, end, label.end() * sampleRate(), identifier + 2);
        const QVariant name = label.valueForKey(ZEPAudioLabel::MetadataKey::name);
        if (name.isValid())
            names.append({identifier, name.toString()});
    };
    for (const auto &region : regions)
        appendRegion(*region, 0, cafRegionBegin, cafRegionEnd);
    for (const auto &loop : loops) {
        const QString loopType = loop->valueForKey(ZEPAudioLabel::MetadataKey::loopType).toString();
        quint32 flags = 0;
        for (const CAFLoopType &candidate : cafLoopTypes)
            if (loopType == QLatin1String(candidate.name))
                flags = candidate.flags;
        appendRegion(*loop, flags, cafSustainLoopBegin, cafSustainLoopEnd);
    }
    return true;
}

bool ZEPAudioFileCAFContent::makeStrings(ZEPAudioFileChunk &chunk, const QList<QPair<quint32, QString>> &names)
{
    if (names.isEmpty())
        return false;
    chunk.reset();
    chunk.setType(cafStringsType);
    chunk.appendInt(qint32(names.size()));
    // Offsets count from the first byte after the table of IDs. The names "Intro" and "Verse" get
    // 0 and 6, since each text is followed by a NUL.
    quint64 offset = 0;
    for (const auto &[identifier, name] : names) {
        chunk.appendInt(qint32(identifier));
        chunk.appendLongLong(qint64(offset));
        // Measured on the ASCII form, because that is the length in bytes the texts take in the
        // file. A count taken from the Unicode text could move the later offsets.
        offset += quint64(ZEPAudioFileChunk::lossyASCII(name).size()) + 1;
    }
    // A second pass in the same order as the table, as the offsets above assume.
    for (const auto &[identifier, name] : names)
        chunk.appendAsCString(name, false);
    return true;
}

bool ZEPAudioFileCAFContent::makeInformation(ZEPAudioFileChunk &chunk) const
{
    if (metadata().isEmpty())
        return false;
    // This chunk can hold texts alone, so items the map returns with another type are passed over.
    // They are sorted out before writing so that the count is right.
    QList<QPair<QString, QVariant>> texts;
    for (const auto &[native, value] : ZEPAudioMetadataKeyMap::load().itemsToWrite(cafFormat, metadata()))
        if (value.typeId() == QMetaType::QString)
            texts.append({native, value});
    chunk.reset();
    chunk.setType(ZEPFourCharCode("info"));
    cafAppendTextPairs(chunk, texts);
    return true;
}

bool ZEPAudioFileCAFContent::makeLoopInformation(ZEPAudioFileChunk &chunk) const
{
    using namespace CAFKey;
    QList<QPair<QString, QVariant>> pairs;
    // A key that is absent gives an invalid value and adds no pair, so the lookups below need no
    // test of their own.
    const auto add = [&](const QString &name, const QVariant &value) {
        if (value.isValid())
            pairs.append({name, value.toString()});
    };
    // Half a signature could not be read back, so both numbers have to be there.
    if (metadata().contains(meterNumerator) && metadata().contains(meterDenominator))
        add(CAFLoopKey::timeSignature, metadata().value(meterNumerator).toString() + QLatin1Char('/')
                                           + metadata().value(meterDenominator).toString());
    add(CAFLoopKey::beatCount, metadata().value(beats));
    add(CAFLoopKey::keySignature, metadata().value(musicalKey));
    add(CAFLoopKey::keyType, metadata().value(musicalScale));
    if (metadata().contains(instrument)) {
        // "Drums>Kick" is written as category "Drums" and subcategory "Kick", and "Drums" as a
        // category alone. Parts after the second are not written.
        const QStringList parts = metadata().value(instrument).toString().split(QLatin1Char('>'));
        add(CAFLoopKey::category, parts.value(0));
        if (parts.size() > 1)
            add(CAFLoopKey::subcategory, parts.value(1));
    }
    add(CAFLoopKey::genre, metadata().value(genre));
    if (metadata().contains(descriptors))
        add(CAFLoopKey::descriptors, metadata().value(descriptors).toStringList().join(QLatin1Char(',')));
    // Tested before the reset, so no chunk is started when there is nothing to say.
    if (pairs.isEmpty())
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("uuid"));
    // "uuid" chunks are told apart by this identifier, the one parseFromReader looks them up with.
    chunk.setUUID(loopInformationUUID);
    cafAppendTextPairs(chunk, pairs);
    return true;
}

bool ZEPAudioFileCAFContent::makeSlices(ZEPAudioFileChunk &chunk) const
{
    const ZEPAudioLabels slices = labelsOfType(ZEPAudioLabel::Type::slice);
    if (slices.isEmpty())
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("uuid"));
    chunk.setUUID(slicesUUID);
    // These five fields and the count make up the 20-byte header that readSlices steps over; a
    // change in their sizes has to be made in cafSlicesHeaderLength too.
    chunk.appendShort(0);
    chunk.appendShort(0);
    chunk.appendShort(1);
    chunk.appendInt(50);
    chunk.appendShort(16);
    chunk.appendLongLong(qint64(slices.size()));
    for (const auto &slice : slices) {
        chunk.appendShort(1);
        chunk.appendShort(0);
        // Rounded to the nearest frame, because a time that came from a frame number may fall just
        // short of it when multiplied back. At a rate of 44100, 0.5 gives 22050.
        chunk.appendLongLong(qint64(std::llround(slice->location() * sampleRate())));
    }
    return true;
}

bool ZEPAudioFileCAFContent::setValueForKey(const QVariant &value, const QString &key)
{
    // Handled here because the flag belongs to this class; other keys go on to the PCM class.
    // beginWrite reads the flag when an AAC write has no bit rate set, so it has to be set before
    // that.
    if (key == u"useVariableBitrate")
        return storeValue(flagValue(value), useVariableBitrate_);
    return ZEPAudioFilePCMContent::setValueForKey(value, key);
}
