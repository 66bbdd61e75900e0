/*
 * Recognises an audio file by its leading bytes, extension or resources and fills one
 * ZEPAudioFileInfo from the header. Both factories store the display name and file size before
 * calling describe, because recognition looks at the name's extension and the parsers measure
 * sample data against the size. describe runs the one matching parser; if that fails it wipes the
 * fields and, given a URL, tries FFmpeg instead. FLAC and Vorbis headers go through libFLAC and
 * vorbisfile, whose C callbacks pull bytes from the same ZEPFileReader.
 */
#include "files/formats/ZEPAudioFileInfo.h"

#include "audio/ZEPAudioStreamDescription.h"
#include "files/bytes/ZEPAudioFileChunkList.h"
#include "files/bytes/ZEPCAFChunkList.h"
#include "files/bytes/ZEPFileReader.h"
#include "files/formats/ZEPAudioFileContent.h"
#include "files/formats/ZEPAudioFileSFILContent.h"
#include "files/formats/ZEPCAFHeader.h"
#include "foundation/data/ZEPExtended80.h"
#include "foundation/data/ZEPFourCharCode.h"
#include "foundation/system/ZEPURLExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <FLAC/stream_decoder.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
extern "C" {
#include <libavformat/avformat.h>
}

#include <functional>
#include <limits>
#include <optional>

namespace {

// `length` bytes at `position`; none when they cannot all be read.
std::optional<QByteArray> infoBytesAt(ZEPFileReader &reader, quint64 position, quint64 length)
{
    QByteArray bytes;
    if (!reader.setPosition(position) || !reader.getData(bytes, length))
        return std::nullopt;
    return bytes;
}

// The caller must have fetched at least `at` + 4 bytes, as nothing here checks the range. The load
// works at any alignment, which the AIFF compression code at offset 18 needs.
quint32 infoBigEndian32(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

quint16 infoBigEndian16(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

quint16 infoLittleEndian16(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// The WAVE format tags readWaveFormat accepts; a tag outside this set, such as 6 for A-law, makes
// it fail.
constexpr quint16 infoTagPCM = 1;
constexpr quint16 infoTagFloat = 3;
constexpr quint16 infoTagULaw = 7;
constexpr quint16 infoTagExtensible = 0xFFFE;

// ---- libFLAC and vorbisfile read the header through the reader ----

// No audio is decoded: the first frame ends the run.
FLAC__StreamDecoderWriteStatus infoFlacWrite(const FLAC__StreamDecoder *, const FLAC__Frame *,
                                             const FLAC__int32 *const[], void *)
{
    // Normally not reached, since parseFLAC stops after the metadata, but libFLAC refuses to
    // initialise a decoder without a write callback.
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

// libFLAC requires an error callback as well. Errors are dropped because parseFLAC judges the run
// only by whether a STREAMINFO block arrived.
void infoFlacError(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}

// The client data libFLAC hands back to the callbacks: infoFlacRead takes the reader from it,
// infoFlacMetadata leaves its result in it.
struct InfoFlacStreamInfo
{
    ZEPFileReader *reader = nullptr;
    // Empty until a STREAMINFO block has been seen, which tells a missing block from one full of
    // zeros.
    std::optional<FLAC__StreamMetadata_StreamInfo> streamInfo;
};

// `bytes` carries the buffer's capacity in and the count delivered out. A short read still returns
// CONTINUE so that the decoder takes the last bytes: with 100 left and 8192 asked for, this call
// reports 100 and the next one, with 0, ends the stream.
FLAC__StreamDecoderReadStatus infoFlacRead(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *data)
{
    quint64 length = *bytes;
    const bool complete = static_cast<InfoFlacStreamInfo *>(data)->reader->getBuffer(buffer, length);
    *bytes = std::size_t(length);
    return complete || length > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                                  : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// The block belongs to the decoder and is not valid after the callback, so the STREAMINFO is
// copied by value.
void infoFlacMetadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata, void *data)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<InfoFlacStreamInfo *>(data)->streamInfo = metadata->data.stream_info;
}

// Follows fread: the result counts whole items of `size` bytes, not bytes, and 0 tells vorbisfile
// that the stream has ended.
size_t infoVorbisRead(void *buffer, size_t size, size_t count, void *data)
{
    quint64 length = quint64(size) * quint64(count);
    (void)static_cast<ZEPFileReader *>(data)->getBuffer(buffer, length); // a short read is the end of the stream
    return size == 0 ? 0 : std::size_t(length / size);
}

// Follows fseek: 0 on success, -1 on failure. The offset may be negative, so the target is signed
// and refused below 0; SEEK_END with -100 in a 5000-byte file lands on 4900. For SEEK_SET `base`
// stays 0.
int infoVorbisSeek(void *data, ogg_int64_t offset, int whence)
{
    auto *reader = static_cast<ZEPFileReader *>(data);
    quint64 base = 0;
    if (whence == SEEK_CUR && !reader->getPosition(base))
        return -1;
    if (whence == SEEK_END)
        base = reader->length();
    const qint64 target = qint64(base) + offset;
    return target >= 0 && reader->setPosition(quint64(target)) ? 0 : -1;
}

// vorbisfile pairs this with the seek callback to learn where the stream ends, which its total
// sample count depends on.
long infoVorbisTell(void *data)
{
    quint64 position = 0;
    return static_cast<ZEPFileReader *>(data)->getPosition(position) ? long(position) : -1;
}

// ---- the decoder probe ----

struct InfoProbeFormat
{
    // Must equal FFmpeg's complete name for the demuxer, aliases and commas included, because the
    // probe compares it with qstrcmp.
    const char *demuxer;
    const char *nameKey;
};

// The demuxers the probe may use and the format names they give.
constexpr InfoProbeFormat infoProbeFormats[] = {
    {"mp3", "ZEPAudioFileInfo_format_mp3"},
    {"ac3", "ZEPAudioFileInfo_format_ac3"},
    {"mov,mp4,m4a,3gp,3g2,mj2", "ZEPAudioFileInfo_format_m4a"},
};
// Here one alias is enough: FFmpeg matches the whitelist against each name of a demuxer, so mov
// admits the whole MP4 family. A new format needs an entry in this list and in the table, and its
// codecs in the list below.
constexpr const char *infoProbeDemuxers = "mp3,ac3,mov";
// The decoders stream probing may open: those of the formats above.
constexpr const char *infoProbeDecoders =
    "mp3float,mp3,ac3,ac3_fixed,aac,aac_fixed,alac,pcm_s8,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,"
    "pcm_s32be,pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,pcm_mulaw,pcm_alaw";

// The PCM codecs collapse into one encoding, so the probe goes back to the codec ID for depth and
// float flag. 0 marks a codec without a code here; the probe does not treat that as a failure.
quint32 infoEncodingOfCodec(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_MP3:
        return kAudioFormatMPEGLayer3;
    case AV_CODEC_ID_AC3:
        return kAudioFormatAC3;
    case AV_CODEC_ID_AAC:
        return kAudioFormatMPEG4AAC;
    case AV_CODEC_ID_ALAC:
        return ZEPFourCharCode("alac");
    case AV_CODEC_ID_PCM_MULAW:
        return kAudioFormatULaw;
    case AV_CODEC_ID_PCM_ALAW:
        return kAudioFormatALaw;
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE:
        return kAudioFormatLinearPCM;
    default:
        return 0;
    }
}

struct InfoFormatContextClose
{
    // avformat_close_input wants the address of the pointer so that it can null it; the by-value
    // parameter gives it a local copy for that.
    void operator()(AVFormatContext *context) const noexcept { avformat_close_input(&context); }
};

} // namespace

std::unique_ptr<ZEPAudioFileInfo> ZEPAudioFileInfo::infoWithURL(const QUrl &url, ZEPErrorRef *error)
{
    quint64 size = 0;
    if (!ZEPURLExtension::getSizeOfFile(url, size, error))
        return nullptr;
    // Recognition needs the first four bytes, so a smaller file is refused before it is opened.
    if (size <= 3) {
        (void)ZEPAudioFileInfoError::report(error, ZEPAudioFileInfoError::FileTooSmallError,
                                            "ZEPAudioFileInfo_action_opening");
        return nullptr;
    }
    // std::make_unique cannot reach the private constructor, hence the plain new. A later failure
    // frees the object on return.
    std::unique_ptr<ZEPAudioFileInfo> info(new ZEPAudioFileInfo);
    info->fileSize_ = size;
    info->setDisplayName(url.fileName());
    info->setModificationDate(ZEPURLExtension::modificationDate(url));
    auto reader = ZEPFileReader::readerWithURL(url, error);
    if (!reader)
        return nullptr;
    reader->setCached(false);
    if (!info->describe(*reader, url)) {
        (void)ZEPAudioFileInfoError::report(error, ZEPAudioFileInfoError::UndescribableFileError,
                                            "ZEPAudioFileInfo_action_opening");
        return nullptr;
    }
    return info;
}

// The caller keeps the reader, but its position is moved. No modification date is set on this
// route, so it stays null.
std::unique_ptr<ZEPAudioFileInfo> ZEPAudioFileInfo::infoWithReader(ZEPFileReader &reader, ZEPErrorRef *error)
{
    if (reader.length() <= 3) {
        (void)ZEPAudioFileInfoError::report(error, ZEPAudioFileInfoError::FileTooSmallError,
                                            "ZEPAudioFileInfo_action_opening");
        return nullptr;
    }
    std::unique_ptr<ZEPAudioFileInfo> info(new ZEPAudioFileInfo);
    info->fileSize_ = reader.length();
    info->setDisplayName(reader.URL().fileName());
    // The empty URL for bytes in memory makes describe skip the probe, which can only open a path.
    if (!info->describe(reader, reader.isInMemory() ? QUrl() : reader.URL())) {
        (void)ZEPAudioFileInfoError::report(error, ZEPAudioFileInfoError::UndescribableFileError,
                                            "ZEPAudioFileInfo_action_opening");
        return nullptr;
    }
    return info;
}

// The order of the tests decides ties. The extension is tried after five signatures but before
// FLAC, Ogg and CAF, so a file named a.vox that starts with fLaC is read as VOX, while one that
// starts with RIFF is read as WAVE. Resources count only when nothing else matched.
bool ZEPAudioFileInfo::describe(ZEPFileReader &reader, const QUrl &url)
{
    const std::optional<QByteArray> head = infoBytesAt(reader, 0, 4);
    // A failed read gives code 0, which matches no signature; the extension and the resources are
    // still tried.
    const quint32 code = head ? infoBigEndian32(*head, 0) : 0;
    using Parser = bool (ZEPAudioFileInfo::*)(ZEPFileReader &);
    Parser parser = nullptr;
    const char *nameKey = nullptr;
    if (code == ZEPFourCharCode("riff")) {
        parser = &ZEPAudioFileInfo::parseWAV64;
        nameKey = "ZEPAudioFileInfo_format_wav64";
    } else if (code == ZEPFourCharCode("RIFF")) {
        parser = &ZEPAudioFileInfo::parseWAVE;
        nameKey = "ZEPAudioFileInfo_format_wave";
    } else if (code == ZEPFourCharCode("FORM")) {
        parser = &ZEPAudioFileInfo::parseAIFF;
        nameKey = "ZEPAudioFileInfo_format_aiff";
    } else if (code >> 16 == 0x0538) {
        parser = &ZEPAudioFileInfo::parseSFIL;
        nameKey = "ZEPAudioFileInfo_format_sd1";
    } else if (code == ZEPFourCharCode(".snd")) {
        parser = &ZEPAudioFileInfo::parseAU;
        nameKey = "ZEPAudioFileInfo_format_AU";
    } else if (QFileInfo(displayName_).suffix() == QLatin1String("vox")) {
        parser = &ZEPAudioFileInfo::parseVOX;
        nameKey = "ZEPAudioFileInfo_format_vox";
    } else if (code == ZEPFourCharCode("fLaC")) {
        parser = &ZEPAudioFileInfo::parseFLAC;
        nameKey = "ZEPAudioFileInfo_format_flac";
    } else if (code == ZEPFourCharCode("OggS")) {
        parser = &ZEPAudioFileInfo::parseVorbis;
        nameKey = "ZEPAudioFileInfo_format_vorbis";
    } else if (code == ZEPFourCharCode("caff")) {
        parser = &ZEPAudioFileInfo::parseCAF;
        nameKey = "ZEPAudioFileInfo_format_caf";
    } else if (const auto &resources = reader.resources(); resources && !resources->isEmpty()) {
        // nameKey stays null here, which selects the fixed, untranslated name below.
        parser = &ZEPAudioFileInfo::parseSDII;
    }
    bool described = false;
    if (parser) {
        format_ = nameKey ? ZEPLocalizedString(QString::fromLatin1(nameKey)) : QStringLiteral("Sound Designer II File");
        described = (this->*parser)(reader);
    }
    if (!described) {
        // What a parser left behind must not mix with the probe's findings.
        const QString name = displayName_;
        const QDateTime date = modificationDate_;
        const quint64 size = fileSize_;
        *this = ZEPAudioFileInfo();
        // The factories set these three before the call and nothing sets them again, so they have
        // to survive the reset.
        displayName_ = name;
        modificationDate_ = date;
        fileSize_ = size;
        described = !url.isEmpty() && parseFileWithCoreAudio(url);
    }
    // Serves both routes, so parsers and probe only set frames and rate: 441000 frames at 44100
    // give 10 seconds.
    if (described)
        length_ = sampleRate_ > 0.0 ? double(frames_) / sampleRate_ : 0.0;
    return described;
}

// A sample takes whole bytes, so the depth is rounded up: 12 bits become (12 + 7) / 8 = 2 bytes, a
// stereo frame takes 4, and 1003 bytes give 250 frames with the last 3 bytes dropped. Depth and
// channels must be set before the call.
void ZEPAudioFileInfo::setFramesFromBytes(quint64 bytes) noexcept
{
    if (hasDivisibleLayout())
        frames_ = bytes / ((bitDepth_ + 7) / 8 * numberOfChannels_);
}

// Within the body the tag is at 0, channels at 2, sample rate at 4 and bit depth at 14. The byte
// rate and block size in between are skipped, since frames are worked out from depth and channels.
// Fields are assigned before the tag is checked, so a failed call leaves them filled until
// describe resets them.
bool ZEPAudioFileInfo::readWaveFormat(ZEPFileReader &reader, quint64 position, quint64 bodyLength)
{
    const std::optional<QByteArray> body = infoBytesAt(reader, position, 16);
    if (!body)
        return false;
    quint16 tag = infoLittleEndian16(*body, 0);
    numberOfChannels_ = infoLittleEndian16(*body, 2);
    sampleRate_ = qFromLittleEndian<quint32>(body->constData() + 4);
    bitDepth_ = infoLittleEndian16(*body, 14);
    // The extensible tag names the true one in its sub-format's first bytes.
    if (tag == infoTagExtensible && bodyLength >= 40) {
        // In the 40-byte layout the sub-format begins at byte 24. If its first two bytes are 03
        // 00, the tag becomes 3 and the file counts as floating point.
        const std::optional<QByteArray> subFormat = infoBytesAt(reader, position + 24, 2);
        if (!subFormat)
            return false;
        tag = infoLittleEndian16(*subFormat, 0);
    }
    // The extensible tag is still here when the body was shorter than 40 bytes; it is then treated
    // as integer PCM.
    if (tag != infoTagPCM && tag != infoTagFloat && tag != infoTagULaw && tag != infoTagExtensible)
        return false;
    encoding_ = tag == infoTagULaw ? kAudioFormatULaw : kAudioFormatLinearPCM;
    floatingPoint_ = tag == infoTagFloat;
    return hasDivisibleLayout();
}

// A Wave64 chunk header is a 16-byte GUID, of which only the first four characters are compared,
// and a 64-bit size that includes the header. The walk starts at 40, after the file's own 24-byte
// header and 16-byte form type. The frame count needs the layout, so a data chunk counts only
// after the format chunk.
bool ZEPAudioFileInfo::parseWAV64(ZEPFileReader &reader)
{
    constexpr quint64 headerLength = 24;
    encoding_ = kAudioFormatLinearPCM;
    if (fileSize_ < headerLength)
        return true;
    quint64 position = 40;
    // The size test above keeps this subtraction from wrapping. The strict comparison leaves at
    // least one byte after each header, so bodyLength cannot wrap either.
    for (quint64 count = 0; count < ZEPAudioFileChunkList::maximumChunks && position < fileSize_ - headerLength;
         ++count) {
        const std::optional<QByteArray> header = infoBytesAt(reader, position, headerLength);
        if (!header)
            return false;
        const quint32 type = infoBigEndian32(*header, 0);
        const quint64 size = qFromLittleEndian<quint64>(header->constData() + 16);
        // A size below the header's would never advance the walk.
        if (size < headerLength)
            return true;
        // The body as far as the file holds it.
        const quint64 bodyLength = std::min(size, fileSize_ - position) - headerLength;
        if (type == ZEPFourCharCode("fmt ") && !readWaveFormat(reader, position + headerLength, bodyLength))
            return false;
        if (type == ZEPFourCharCode("data"))
            setFramesFromBytes(bodyLength);
        // A chunk that reaches or overruns the end of the file is the last. Stopping here also
        // keeps a huge 64-bit size from overflowing the position.
        if (size >= fileSize_ - position)
            return true;
        position += size;
        // Chunks start on multiples of 8: a 42-byte chunk at 40 ends at 82, and (8 - 2) % 8 = 6
        // moves on to 88. The outer modulo leaves an aligned position alone.
        position += (8 - position % 8) % 8;
    }
    return true;
}

// The frame count is reached in one of three ways: PCM and companded sound divide the data by the
// bytes per packet, coded sound with constant packets multiplies packets by frames per packet, and
// the rest needs the packet table.
bool ZEPAudioFileInfo::parseCAF(ZEPFileReader &reader)
{
    const ZEPCAFChunkList chunks(reader, {ZEPCAFHeader::chunkTypes(), {}});
    const auto description = ZEPCAFHeader::description(chunks);
    const auto data = ZEPCAFHeader::audioData(chunks);
    if (!description || !data
        || !ZEPAudioFileContent::hasPlausibleLayout(description->channels, description->sampleRate))
        return false;
    encoding_ = description->format;
    numberOfChannels_ = description->channels;
    sampleRate_ = description->sampleRate;
    bitDepth_ = description->bitsPerChannel;
    const bool companded = encoding_ == kAudioFormatULaw || encoding_ == kAudioFormatALaw;
    if (encoding_ == kAudioFormatLinearPCM || companded) {
        // One frame a packet.
        if (description->bytesPerPacket == 0)
            return false;
        if (companded)
            bitDepth_ = 8;
        floatingPoint_ = encoding_ == kAudioFormatLinearPCM && (description->flags & ZEPCAFHeader::FloatFlag) != 0;
        frames_ = data->length / description->bytesPerPacket;
        // Follows from the layout alone: 16 bits, 2 channels and 44100 Hz give 1411200 bits a
        // second.
        bitrate_ = quint64(double(bitDepth_ * numberOfChannels_) * sampleRate_);
        return true;
    }
    // A coded format leaves the bits per channel at 0, as the format's
    // reader reports them; its frames come from the packets.
    if (description->bytesPerPacket != 0 && description->framesPerPacket != 0) {
        const quint64 packets = data->length / description->bytesPerPacket;
        // Both factors come from the file, so the product is tested before it is formed. With 1024
        // frames a packet, 500 packets give 512000 frames.
        if (packets > std::numeric_limits<quint64>::max() / description->framesPerPacket)
            return false;
        frames_ = packets * description->framesPerPacket;
    } else {
        const auto tableChunk = chunks.chunkOfType(ZEPCAFHeader::PacketTableType);
        const auto table =
            tableChunk ? ZEPCAFHeader::packetTable(*tableChunk, *description, data->length) : std::nullopt;
        if (!table)
            return false;
        frames_ = ZEPCAFHeader::frames(*table, description->framesPerPacket);
    }
    bitrate_ = ZEPCAFHeader::bitrate(data->length, frames_, sampleRate_);
    return true;
}

// The walk goes on past the data chunk to the end of the list. Data counts only once the format
// chunk has given the layout, and of several such chunks the last one decides.
bool ZEPAudioFileInfo::parseWAVE(ZEPFileReader &reader)
{
    return walkChunks(reader, ZEPAudioFileChunk::LittleEndian, [&](quint32 type, quint64 body, quint64 size) {
        // A stated size may exceed the file: 1000000 with 4000 bytes left counts as 4000.
        // walkChunks reports only bodies that start inside the file, so the subtraction cannot
        // wrap.
        const quint64 bodyLength = std::min(size, fileSize_ - body);
        if (type == ZEPFourCharCode("fmt ") && !readWaveFormat(reader, body, bodyLength))
            return WalkStep::fail;
        if (type == ZEPFourCharCode("data"))
            setFramesFromBytes(bodyLength);
        return WalkStep::next;
    });
}

// Two walks, because the sound chunk may come before COMM and its frames cannot be worked out
// until the layout is known. The first walk ends at COMM.
bool ZEPAudioFileInfo::parseAIFF(ZEPFileReader &reader)
{
    encoding_ = kAudioFormatLinearPCM;
    const bool common = walkChunks(reader, ZEPAudioFileChunk::BigEndian, [&](quint32 type, quint64 body, quint64 size) {
        if (type != ZEPFourCharCode("COMM"))
            return WalkStep::next;
        // The plain AIFF fields take 18 bytes; AIFF-C adds a four-byte compression code, making
        // 22. The chunk's own frame count at offset 2 is not used.
        const std::optional<QByteArray> fields = infoBytesAt(reader, body, std::min<quint64>(size, 22));
        if (!fields || fields->size() < 18)
            return WalkStep::fail;
        numberOfChannels_ = infoBigEndian16(*fields, 0);
        bitDepth_ = infoBigEndian16(*fields, 6);
        sampleRate_ = ZEPDoubleFromExtended80(reinterpret_cast<const unsigned char *>(fields->constData() + 8));
        const quint32 compression = fields->size() >= 22 ? infoBigEndian32(*fields, 18) : 0;
        // Either spelling means 32-bit float samples, whatever depth the chunk states.
        if (compression == ZEPFourCharCode("fl32") || compression == ZEPFourCharCode("FL32")) {
            bitDepth_ = 32;
            floatingPoint_ = true;
        }
        return hasDivisibleLayout() ? WalkStep::stop : WalkStep::fail;
    });
    if (!common)
        return false;
    return walkChunks(reader, ZEPAudioFileChunk::BigEndian, [&](quint32 type, quint64 body, quint64 size) {
        // The samples as far as the file holds them, after the offset and
        // block-size fields.
        const quint64 bodyLength = std::min(size, fileSize_ - body);
        // In 16-bit stereo a body of 4008 bytes holds 4000 bytes of samples, or 1000 frames. The
        // length test keeps the subtraction from wrapping.
        if (type == ZEPFourCharCode("SSND") && bodyLength >= 8)
            setFramesFromBytes(bodyLength - 8);
        return WalkStep::next;
    });
}

bool ZEPAudioFileInfo::walkChunks(ZEPFileReader &reader, qint64 byteOrder,
                                  const std::function<WalkStep(quint32, quint64, quint64)> &visit) const
{
    constexpr quint64 headerLength = 8;
    // Skips the container's code, size and form type, four bytes each.
    quint64 position = 12;
    quint64 lastSize = 0;
    // The file size is tested first because the subtraction after it would wrap for a file under 8
    // bytes. A header with no body byte after it is not visited.
    for (quint64 count = 0; count < ZEPAudioFileChunkList::maximumChunks && fileSize_ > headerLength
                            && position < fileSize_ - headerLength;
         ++count) {
        std::optional<QByteArray> header = infoBytesAt(reader, position, headerLength);
        // A writer that left out the pad byte after an odd size put the
        // header one byte earlier.
        if (header && !ZEPFourCharCodeIsPrintable(infoBigEndian32(*header, 0)) && lastSize % 2 != 0) {
            // A chunk at 12 with size 5 has its body at 20, so the next header is expected at 26;
            // without the pad byte it sits at 25. The corrected position is kept, so the body and
            // the chunks after it line up.
            position -= 1;
            header = infoBytesAt(reader, position, headerLength);
        }
        if (!header)
            return false;
        const quint32 type = infoBigEndian32(*header, 0);
        if (!ZEPFourCharCodeIsPrintable(type))
            return true;
        const quint64 size = byteOrder == ZEPAudioFileChunk::LittleEndian
                                 ? qFromLittleEndian<quint32>(header->constData() + 4)
                                 : infoBigEndian32(*header, 4);
        switch (visit(type, position + headerLength, size)) {
        case WalkStep::fail:
            return false;
        case WalkStep::stop:
            return true;
        case WalkStep::next:
            break;
        }
        lastSize = size;
        // The size excludes header and pad byte. An overlong one moves the position past the end,
        // which ends the walk with success.
        position += headerLength + size + size % 2;
    }
    return true;
}

// The fields sit at fixed offsets, so no chunk walk is needed. They are all read first, and a file
// too short to hold them fails before anything is set. The sound is taken as mono.
bool ZEPAudioFileInfo::parseSFIL(ZEPFileReader &reader)
{
    const std::optional<QByteArray> size = infoBytesAt(reader, 184, 4);
    const std::optional<QByteArray> rate = infoBytesAt(reader, 1020, 4);
    const std::optional<QByteArray> depth = infoBytesAt(reader, 1028, 2);
    if (!size || !rate || !depth)
        return false;
    encoding_ = kAudioFormatLinearPCM;
    numberOfChannels_ = 1;
    sampleRate_ = infoBigEndian32(*rate, 0);
    bitDepth_ = infoBigEndian16(*depth, 0);
    if (!hasDivisibleLayout())
        return false;
    // The samples as far as the file holds them.
    constexpr quint64 headerLength = ZEPAudioFileSFILContent::HeaderLength;
    const quint64 held = fileSize_ > headerLength ? fileSize_ - headerLength : 0;
    setFramesFromBytes(std::min<quint64>(infoBigEndian32(*size, 0), held));
    return true;
}

// The data offset is at 4, the encoding at 12, the rate at 16 and the channels at 20. The data
// length at 8 is not consulted: everything from the offset to the end of the file counts as sound.
bool ZEPAudioFileInfo::parseAU(ZEPFileReader &reader)
{
    const std::optional<QByteArray> header = infoBytesAt(reader, 0, 24);
    if (!header)
        return false;
    // Holds for codes 2 to 6; the two companded codes replace it.
    encoding_ = kAudioFormatLinearPCM;
    switch (infoBigEndian32(*header, 12)) {
    case 1:
        encoding_ = kAudioFormatULaw;
        bitDepth_ = 8;
        break;
    case 2:
        bitDepth_ = 8;
        break;
    case 3:
        bitDepth_ = 16;
        break;
    case 4:
        bitDepth_ = 24;
        break;
    case 5:
        bitDepth_ = 32;
        break;
    case 6:
        bitDepth_ = 32;
        floatingPoint_ = true;
        break;
    case 27:
        encoding_ = kAudioFormatALaw;
        bitDepth_ = 8;
        break;
    default:
        return false;
    }
    sampleRate_ = infoBigEndian32(*header, 16);
    numberOfChannels_ = infoBigEndian32(*header, 20);
    const quint64 dataOffset = infoBigEndian32(*header, 4);
    // An offset past the end would make the subtraction below wrap. One equal to the file size
    // passes and gives 0 frames.
    if (!hasDivisibleLayout() || dataOffset > fileSize_)
        return false;
    setFramesFromBytes(fileSize_ - dataOffset);
    return true;
}

// Nothing is read or checked, so this cannot fail; the layout is fixed at 8-bit mono, 8000 Hz.
// Each byte is one frame, and 80000 bytes last 10 seconds.
bool ZEPAudioFileInfo::parseVOX(ZEPFileReader &)
{
    encoding_ = kAudioFormatULaw;
    numberOfChannels_ = 1;
    bitDepth_ = 8;
    sampleRate_ = 8000.0;
    frames_ = fileSize_;
    return true;
}

// Every path returns true, so the probe never runs after this parser. Without a STREAMINFO block
// the channels, rate, depth and frames stay 0; the encoding stays 0 in any case.
bool ZEPAudioFileInfo::parseFLAC(ZEPFileReader &reader)
{
    FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
    if (!decoder)
        return true;
    InfoFlacStreamInfo found{&reader, std::nullopt};
    (void)FLAC__stream_decoder_set_metadata_respond_all(decoder); // only fails on a decoder already running
    // Recognition has already moved the reader, and libFLAC expects the stream from its start. The
    // four null callbacks (seek, tell, length, end of file) are optional for a decoder that does
    // not seek.
    if (reader.setPosition(0)
        && FLAC__stream_decoder_init_stream(decoder, infoFlacRead, nullptr, nullptr, nullptr, nullptr, infoFlacWrite,
                                            infoFlacMetadata, infoFlacError, &found)
               == FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        // A damaged stream ends the run early; what was found stands.
        (void)FLAC__stream_decoder_process_until_end_of_metadata(decoder);
        (void)FLAC__stream_decoder_finish(decoder); // the decode is abandoned: its MD5 check means nothing
    }
    FLAC__stream_decoder_delete(decoder);
    if (found.streamInfo) {
        numberOfChannels_ = found.streamInfo->channels;
        sampleRate_ = found.streamInfo->sample_rate;
        bitDepth_ = found.streamInfo->bits_per_sample;
        // STREAMINFO uses 0 for an unknown total, which makes the length 0 too.
        frames_ = found.streamInfo->total_samples;
    }
    return true;
}

bool ZEPAudioFileInfo::parseVorbis(ZEPFileReader &reader)
{
    OggVorbis_File file;
    // The null close callback leaves the reader open, since it belongs to the caller.
    const ov_callbacks callbacks{infoVorbisRead, infoVorbisSeek, nullptr, infoVorbisTell};
    if (!reader.setPosition(0) || ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
        return false;
    // With -1, ov_info describes the current logical stream while ov_pcm_total adds up all of
    // them. A negative total is an error code.
    const vorbis_info *information = ov_info(&file, -1);
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    const bool described = information && total >= 0;
    if (described) {
        numberOfChannels_ = quint64(std::max(information->channels, 0));
        sampleRate_ = double(information->rate);
        frames_ = quint64(total);
    }
    // Has to come after the last use of `information`, which points into `file`.
    ov_clear(&file);
    return described;
}

// The samples fill the whole file with no header, so the layout comes from text in three
// resources: 1000 holds the bytes per sample, 1001 the rate and 1002 the channels.
bool ZEPAudioFileInfo::parseSDII(ZEPFileReader &reader)
{
    encoding_ = kAudioFormatLinearPCM;
    const auto &resources = reader.resources();
    if (!resources)
        return false;
    quint64 bytes = 0;
    for (const ZEPFileResource &resource : *resources) {
        if (resource.type != ZEPFourCharCode("STR "))
            continue;
        // The first byte of a STR resource is the string's length and is dropped. Text that is not
        // a number converts to 0, which the checks after the loop reject.
        const QString text = QString::fromUtf8(resource.data.mid(1)).trimmed();
        if (resource.ID == 1000)
            bytes = text.toULongLong();
        else if (resource.ID == 1001)
            sampleRate_ = text.toDouble();
        else if (resource.ID == 1002)
            numberOfChannels_ = text.toULongLong();
    }
    // 2^61 bytes a sample would wrap the bit depth.
    if (bytes == 0 || bytes > 8 || sampleRate_ == 0.0)
        return false;
    bitDepth_ = bytes * 8;
    if (!hasDivisibleLayout())
        return false;
    setFramesFromBytes(fileSize_);
    bitrate_ = quint64(double(bitDepth_ * numberOfChannels_) * sampleRate_);
    return true;
}

// Unlike the parsers, this opens the file itself by its local path instead of reading through a
// ZEPFileReader.
bool ZEPAudioFileInfo::parseFileWithCoreAudio(const QUrl &url)
{
    AVFormatContext *opening = avformat_alloc_context();
    if (!opening)
        return false;
    // The context frees these strings with FFmpeg's allocator, hence av_strdup. They must be set
    // before the open call, which already applies them.
    opening->format_whitelist = av_strdup(infoProbeDemuxers);
    opening->codec_whitelist = av_strdup(infoProbeDecoders);
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    // On failure avformat_open_input frees the context itself.
    if (avformat_open_input(&opening, path.constData(), nullptr, nullptr) < 0)
        return false;
    // Ownership starts only after a successful open, so the failure path above cannot free the
    // context twice.
    const std::unique_ptr<AVFormatContext, InfoFormatContextClose> context(opening);
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return false;
    const char *nameKey = nullptr;
    for (const InfoProbeFormat &candidate : infoProbeFormats)
        if (qstrcmp(context->iformat->name, candidate.demuxer) == 0)
            nameKey = candidate.nameKey;
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (!nameKey || index < 0)
        return false;
    const AVStream *stream = context->streams[index];
    const AVCodecParameters *parameters = stream->codecpar;
    if (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0)
        return false;
    format_ = ZEPLocalizedString(QString::fromLatin1(nameKey));
    encoding_ = infoEncodingOfCodec(parameters->codec_id);
    numberOfChannels_ = quint64(parameters->ch_layout.nb_channels);
    sampleRate_ = parameters->sample_rate;
    // An MP4 sample entry names the source's depth.
    if (encoding_ == ZEPFourCharCode("alac"))
        bitDepth_ = quint64(std::max(parameters->bits_per_raw_sample, 0));
    if (encoding_ == kAudioFormatLinearPCM) {
        // The codec ID fixes the width, such as 24 for AV_CODEC_ID_PCM_S24LE.
        bitDepth_ = quint64(std::max(av_get_bits_per_sample(parameters->codec_id), 0));
        const AVCodecID codec = parameters->codec_id;
        floatingPoint_ = codec == AV_CODEC_ID_PCM_F32BE || codec == AV_CODEC_ID_PCM_F32LE
                         || codec == AV_CODEC_ID_PCM_F64BE || codec == AV_CODEC_ID_PCM_F64LE;
    }
    // Rescaling to units of one sample period gives frames: at 44100 Hz, a duration of 900000 in
    // units of 1/90000 s is 10 s, or 441000 frames. The container's duration, in microseconds, is
    // the fallback; with neither, the probe fails.
    const AVRational perFrame{1, parameters->sample_rate};
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        frames_ = quint64(av_rescale_q(stream->duration, stream->time_base, perFrame));
    else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        frames_ = quint64(av_rescale_q(context->duration, AV_TIME_BASE_Q, perFrame));
    else
        return false;
    // The stream's own rate is preferred because the container's figure covers all of its streams.
    const qint64 bitrate = parameters->bit_rate > 0 ? parameters->bit_rate : context->bit_rate;
    bitrate_ = quint64(std::max<qint64>(bitrate, 0));
    return true;
}
