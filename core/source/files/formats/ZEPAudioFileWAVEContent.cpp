/*
 * Reads and writes RIFF files of PCM, float or µ-law samples, with labels and metadata in further
 * chunks. Parsing takes the format chunk first, because the sample rate it sets turns frames into
 * seconds for the labels. Writing runs from beginWrite, which settles the layout, through
 * writeHeaderChunks, which writes what precedes the samples, to endWrite, which patches the two
 * sizes left as zero and appends tempo and slices. The make methods that return a bool give false
 * when there is nothing to write. makeInstrument takes its keys out of the metadata, so the order
 * of calls matters.
 */
#include "files/formats/ZEPAudioFileWAVEContent.h"

#include "files/bytes/ZEPWAVEChunkList.h"
#include "files/metadata/ZEPAudioLabelRecords.h"
#include "files/metadata/ZEPID3Tag.h"
#include "files/metadata/ZEPIXMLMetadata.h"
#include "files/metadata/ZEPWAVEMetadataChunks.h"
#include "foundation/data/ZEPFourCharCode.h"

#include <QtEndian>

#include <cmath>
#include <limits>

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileWAVEContent, "WAVE File", "wav", "wave", "bwf")

namespace {

constexpr quint32 riffType = ZEPFourCharCode("RIFF");
constexpr quint32 waveType = ZEPFourCharCode("WAVE");
constexpr quint32 formatType = ZEPFourCharCode("fmt ");
constexpr quint32 dataType = ZEPFourCharCode("data");
constexpr quint32 listType = ZEPFourCharCode("LIST");
constexpr quint32 cueType = ZEPFourCharCode("cue ");

constexpr quint16 pcmTag = 1;
constexpr quint16 floatTag = 3;
constexpr quint16 muLawTag = 7;
constexpr quint16 extensibleTag = 0xFFFE;

// Six 32-bit fields: identifier, position, chunk code, two that makeCuePoints writes as zero, and
// the sample offset.
constexpr quint64 cueRecordLength = 24;
// Nine 32-bit fields come before the loop records, 9 * 4 = 36 bytes, with the loop count in the
// eighth, at 28.
constexpr quint64 loopRecordsOffset = 36;
constexpr quint64 loopRecordLength = 24;

// readInstrument stores values under these two keys and makeLoops looks them up again, so both
// must use the same spelling.
const QString baseNoteKey = QStringLiteral("baseNote");
const QString detuneKey = QStringLiteral("detune");

// What a format tag (or an extensible file's sub-format) says of the samples.
enum class SampleKind
{
    Integer,
    Float,
    MuLaw,
    Unsupported
};

SampleKind kindOfTag(quint16 tag)
{
    // The extensible tag has no case: readFormat looks at the sub-format instead, and a sub-format
    // that is itself extensible comes out as unsupported.
    switch (tag) {
    case pcmTag:
        return SampleKind::Integer;
    case floatTag:
        return SampleKind::Float;
    case muLawTag:
        return SampleKind::MuLaw;
    default:
        return SampleKind::Unsupported;
    }
}

QString loopTypeName(qint32 type)
{
    // An unknown code gives an empty string, and readLoops then sets no type.
    switch (type) {
    case 0:
        return QStringLiteral("forward");
    case 1:
        return QStringLiteral("forwardBackward");
    case 2:
        return QStringLiteral("backward");
    case -1:
        return QStringLiteral("none");
    default:
        return {};
    }
}

qint32 loopTypeCode(const QVariant &name)
{
    // Any name but these two, a missing one included, is written as 0, which reads back as
    // "forward".
    if (name.toString() == QLatin1String("forwardBackward"))
        return 1;
    if (name.toString() == QLatin1String("backward"))
        return 2;
    return 0;
}

} // namespace

ZEPAudioFileWAVEContent::ZEPAudioFileWAVEContent()
{
    setEncoding(kAudioFormatLinearPCM);
    setAudioDataByteOrder(ZEPAudioFileChunk::LittleEndian);
}

bool ZEPAudioFileWAVEContent::supportsURL(const QUrl &url)
{
    return fileBeginsWithFourCharCode(url, riffType);
}

const QStringList &ZEPAudioFileWAVEContent::instrumentKeys()
{
    // The order is that of the bytes in the "inst" chunk: makeInstrument writes one byte for each
    // key as listed here, and readInstrument expects them at positions 0 to 6. Moving a key would
    // change what is written to the file.
    static const QStringList keys{baseNoteKey,
                                  detuneKey,
                                  QStringLiteral("gain"),
                                  QStringLiteral("lowNote"),
                                  QStringLiteral("highNote"),
                                  QStringLiteral("lowVelocity"),
                                  QStringLiteral("highVelocity")};
    return keys;
}

quint32 ZEPAudioFileWAVEContent::sampleFormatFlags() const
{
    // Float is tested first, since float samples also have the linear PCM encoding and would
    // otherwise get the signed integer flag.
    if (isFloatingPoint())
        return kAudioFormatFlagIsFloat;
    // 8-bit WAVE samples are unsigned; µ-law takes no flags.
    if (encoding() != kAudioFormatLinearPCM || bitDepth() <= 8)
        return 0;
    return kAudioFormatFlagIsSignedInteger;
}

bool ZEPAudioFileWAVEContent::reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const
{
    return reportWithFileName<ZEPAudioFileWAVEContentError>(error, code, actionKey);
}

// ---- reading ----

bool ZEPAudioFileWAVEContent::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    if (!reader)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    adoptFileReader(std::move(reader));
    const ZEPWAVEChunkList chunks(*fileReader());
    const auto format = chunks.chunkOfType(formatType);
    if (!format)
        return reportFormatError(error, ZEPAudioFileWAVEContentError::NoFormatChunkError,
                                 "ZEPAudioFileContent_action_parsing");
    if (!readFormat(*format, error))
        return false;
    const auto data = chunks.chunkOfType(dataType);
    if (!data)
        return reportFormatError(error, ZEPAudioFileWAVEContentError::NoDataChunkError,
                                 "ZEPAudioFileContent_action_parsing");
    setAudioData(data->dataLocation(), data->dataLength());
    setFramesFromData();
    if (const auto instrument = chunks.chunkOfType(ZEPFourCharCode("inst")))
        readInstrument(*instrument);
    if (const auto regions = chunks.chunkOfType(ZEPFourCharCode("regn")))
        ZEPAudioLabelRecords::readRegions(*regions, sampleRate(), std::numeric_limits<quint64>::max(), labels());
    // The label readers append to labels(), so the order of these calls is also the order of the
    // labels: cue points come before sampler loops.
    readCuePoints(chunks);
    if (const auto sampler = chunks.chunkOfType(ZEPFourCharCode("smpl")))
        readLoops(*sampler);
    readMetadataChunks(chunks);
    return true;
}

bool ZEPAudioFileWAVEContent::readFormat(const ZEPAudioFileChunk &format, ZEPErrorRef *error)
{
    // The casts to unsigned keep a field with its top bit set from widening into a huge number,
    // such as a block alignment above 32767.
    const quint16 tag = quint16(format.shortValueAtPosition(0));
    const quint64 channels = quint16(format.shortValueAtPosition(2));
    const double rate = quint32(format.intValueAtPosition(4));
    const quint64 blockAlign = quint16(format.shortValueAtPosition(12));
    const quint64 bits = quint16(format.shortValueAtPosition(14));
    // Set anew on each parse, since an earlier µ-law file would have left its encoding behind.
    setAudioDataByteOrder(ZEPAudioFileChunk::LittleEndian);
    setEncoding(kAudioFormatLinearPCM);
    setNumberOfChannels(channels);
    setSampleRate(rate);
    setBitDepth(bits);
    // 16 bits, 2 channels and 44100 Hz make 1411200 bits a second. The product is formed in
    // double, so it cannot wrap as an integer would.
    setBitrate(quint64(double(bits) * (double(channels) * rate)));

    // An extensible header names the sample kind in the first two bytes of
    // its sub-format GUID (float files from ffmpeg are extensible too).
    // Its channel mask says which speaker each channel feeds.
    SampleKind kind = kindOfTag(tag);
    // An extensible chunk has 18 bytes plus an extension of 22, 40 in all, and its size field at
    // 16 must claim those 22 too.
    const bool extended = format.dataLength() >= 40 && quint16(format.shortValueAtPosition(16)) >= 22;
    if (tag == extensibleTag) {
        // Without the full extension the samples are taken as integers and the channel mask is
        // cleared to 0.
        kind = extended ? kindOfTag(quint16(format.shortValueAtPosition(24))) : SampleKind::Integer;
        setChannelMask(extended ? quint32(format.intValueAtPosition(20)) : 0);
    }
    if (kind == SampleKind::Unsupported)
        return reportFormatError(error, ZEPAudioFileWAVEContentError::UnsupportedFormatError,
                                 "ZEPAudioFileContent_action_parsing");
    setFloatingPoint(kind == SampleKind::Float);
    if (kind == SampleKind::MuLaw)
        setEncoding(kAudioFormatULaw);

    // The container of one sample: what the block alignment gives when it
    // can hold the bits, else the bits rounded up to whole bytes.
    const quint64 bytesForBits = (bits + 7) / 8;
    quint64 container = bytesForBits;
    // Stereo 24-bit samples with a block alignment of 8 take 8 / 2 = 4 bytes each; an alignment of
    // 5 does not divide by 2, so the 3 bytes stay. Testing the channels first avoids a division by
    // zero.
    if (channels != 0 && blockAlign % channels == 0 && blockAlign / channels >= bytesForBits)
        container = blockAlign / channels;
    // Float must fill its container exactly and µ-law takes one byte. Integers need at least 1 bit
    // and a container of at most 4 bytes, which also limits them to 32 bits.
    const bool validSamples = kind == SampleKind::Float   ? (bits == 32 || bits == 64) && container == bits / 8
                              : kind == SampleKind::MuLaw ? bits == 8 && container == 1
                                                          : bits >= 1 && container <= 4;
    if (!hasPlausibleLayout(channels, rate) || !validSamples)
        return reportFormatError(error, ZEPAudioFileWAVEContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_parsing");
    // Set only after the checks, so the cast never cuts off a larger container.
    setBytesPerSample(quint32(container));
    return true;
}

void ZEPAudioFileWAVEContent::readInstrument(const ZEPAudioFileChunk &chunk)
{
    const auto atLeastZero = [&](quint64 position) {
        // The byte is signed, so a stored 200 reads as -56 and gives 0, like any other negative
        // value.
        return qint64(std::max<qint8>(chunk.charValueAtPosition(position), 0));
    };
    metadata().insert(baseNoteKey, atLeastZero(0));
    metadata().insert(QStringLiteral("lowNote"), atLeastZero(3));
    metadata().insert(QStringLiteral("highNote"), atLeastZero(4));
    metadata().insert(QStringLiteral("lowVelocity"), atLeastZero(5));
    metadata().insert(QStringLiteral("highVelocity"), atLeastZero(6));
    // Detune is held to the range that makeLoops scales, -50 to 50; gain below keeps its sign and
    // full range.
    metadata().insert(detuneKey, qint64(std::clamp<qint8>(chunk.charValueAtPosition(1), -50, 50)));
    metadata().insert(QStringLiteral("gain"), qint64(chunk.charValueAtPosition(2)));
}

void ZEPAudioFileWAVEContent::readCuePoints(const ZEPWAVEChunkList &chunks)
{
    const auto cues = chunks.chunkOfType(cueType);
    if (!cues)
        return;
    const qint32 count = cues->intValueAtPosition(0);
    const quint64 length = cues->dataLength();
    ZEPAudioLabels markers;
    // A count below 1 ends the loop before the cast to quint64 could make it huge. A record must
    // also fit whole: 52 bytes of data give two records, 4 + 24 * 2, even if the count says 5.
    for (quint64 index = 0; count > 0 && index < quint64(count) && 4 + cueRecordLength * (index + 1) <= length;
         ++index) {
        const quint64 record = 4 + cueRecordLength * index;
        const quint32 identifier = quint32(cues->intValueAtPosition(record));
        quint32 position = quint32(cues->intValueAtPosition(record + 4));
        // A zero position falls back to the sample offset in the record's last field; when both
        // are zero, the marker is at frame 0.
        if (position == 0)
            position = quint32(cues->intValueAtPosition(record + 20));
        auto marker = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker);
        marker->setLocation(double(position) / sampleRate());
        marker->setValueForKey(qulonglong(identifier), ZEPAudioLabel::MetadataKey::id);
        markers.append(marker);
    }
    const auto names = chunks.chunkOfType(listType, ZEPFourCharCode("adtl"));
    if (names) {
        // Names must be in place before the spans are read, because a span replaces its marker by
        // a region that copies the name.
        const quint64 listLength = names->dataLength();
        // Two walks over the sub-chunks: names first, then spans.
        for (const quint32 wanted : {ZEPFourCharCode("labl"), ZEPFourCharCode("ltxt")}) {
            // Each step moves at least 8 bytes; positions are 64-bit.
            for (quint64 offset = 4; offset + 8 <= listLength;) {
                // The offset starts at 4, past the "adtl" code. Each sub-chunk has a 4-byte code
                // and a 4-byte size before its content.
                const quint32 type = names->fourCharCodeAtPosition(offset);
                const quint64 size = quint32(names->intValueAtPosition(offset + 4));
                // The content opens with the cue identifier, so a sub-chunk of fewer than 4 bytes
                // cannot refer to a marker.
                if (type == wanted && size >= 4) {
                    const quint32 identifier = quint32(names->intValueAtPosition(offset + 8));
                    const auto label = ZEPAudioLabelRecords::onlyLabelWithID(markers, identifier);
                    if (label && wanted == ZEPFourCharCode("labl")) {
                        // The size counts the identifier as well, so the text has 4 bytes less.
                        if (const auto text = names->cStringAtPosition(offset + 12, size - 4))
                            label->setValueForKey(*text, ZEPAudioLabel::MetadataKey::name);
                    } else if (label && size >= 8) {
                        // A size of at least 8 is needed for the identifier and this length to be
                        // there.
                        const quint32 frames = quint32(names->intValueAtPosition(offset + 12));
                        // A span of no frames leaves the marker as it is.
                        if (frames > 0) {
                            auto region = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::region);
                            region->setStart(label->location());
                            region->setEnd(label->location() + double(frames) / sampleRate());
                            const QVariant name = label->valueForKey(ZEPAudioLabel::MetadataKey::name);
                            if (name.isValid())
                                region->setValueForKey(name, ZEPAudioLabel::MetadataKey::name);
                            // Put in the marker's place, which keeps the order of the cue points.
                            // The region carries over position and name but gets no identifier.
                            markers[markers.indexOf(label)] = region;
                        }
                    }
                }
                offset += 8 + size;
                // Sub-chunks start at even positions: one at 4 with 7 bytes of content ends at 19,
                // so the next is at 20.
                if (offset % 2 != 0)
                    ++offset;
            }
        }
    }
    // Added only now, when the markers with spans have become regions.
    labels().append(markers);
}

void ZEPAudioFileWAVEContent::readLoops(const ZEPAudioFileChunk &chunk)
{
    const qint32 count = chunk.intValueAtPosition(28);
    const quint64 length = chunk.dataLength();
    // Bounded like the cue records: 84 bytes of data hold (84 - 36) / 24 = 2 loops, however many
    // more the count claims.
    for (quint64 index = 0;
         count > 0 && index < quint64(count) && loopRecordsOffset + loopRecordLength * (index + 1) <= length; ++index) {
        const quint64 record = loopRecordsOffset + loopRecordLength * index;
        auto loop = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::loop);
        loop->setStart(double(quint32(chunk.intValueAtPosition(record + 8))) / sampleRate());
        loop->setEnd(double(quint32(chunk.intValueAtPosition(record + 12))) / sampleRate());
        const QString type = loopTypeName(chunk.intValueAtPosition(record + 4));
        if (!type.isEmpty())
            loop->setValueForKey(type, ZEPAudioLabel::MetadataKey::loopType);
        loop->setValueForKey(QStringLiteral("sustain"), ZEPAudioLabel::MetadataKey::loopPhase);
        labels().append(loop);
    }
}

void ZEPAudioFileWAVEContent::readMetadataChunks(const ZEPWAVEChunkList &chunks)
{
    using namespace ZEPWAVEMetadataChunks;
    if (const auto acid = chunks.chunkOfType(ZEPFourCharCode("acid")))
        readAcid(*acid, metadata());
    if (const auto slices = chunks.chunkOfType(ZEPFourCharCode("strc")))
        readSlices(*slices, sampleRate(), labels());
    // The document goes first: its copy of the broadcast values passed
    // through XML, which trims texts, so the broadcast chunk's own win.
    if (const auto ixml = chunks.chunkOfType(ZEPFourCharCode("iXML")))
        ZEPIXMLMetadata::parseIXMLChunk(*this, *ixml);
    if (const auto broadcast = chunks.chunkOfType(ZEPFourCharCode("bext")))
        readBroadcast(*broadcast, sampleRate(), metadata());
    if (const auto cart = chunks.chunkOfType(ZEPFourCharCode("cart")))
        readCart(*cart, bitDepth(), metadata());
    if (const auto ebuCore = chunks.chunkOfType(ZEPFourCharCode("axml")))
        readEBUCore(*ebuCore, metadata());
    // Both spellings are read; in a file with both, the "ID3 " chunk is parsed last.
    for (const quint32 type : {ZEPFourCharCode("id3 "), ZEPFourCharCode("ID3 ")})
        if (const auto tag = chunks.chunkOfType(type))
            ZEPID3Tag::parseID3Chunk(*tag, metadata());
    if (const auto info = chunks.chunkOfType(listType, ZEPFourCharCode("INFO")))
        readInfo(*info, metadata());
}

// ---- writing ----

bool ZEPAudioFileWAVEContent::appendMetadataOfType(quint32 type, const QString &key, ZEPAudioFileChunk &chunk) const
{
    return ZEPWAVEMetadataChunks::appendInfoItem(chunk, type, key, metadata());
}

bool ZEPAudioFileWAVEContent::beginWrite(ZEPErrorRef *error)
{
    // µ-law is tested first, so a float flag cannot change its 8 bits. Float is written with 32
    // bits, even when the samples were read with 64.
    if (encoding() == kAudioFormatULaw)
        setBitDepth(8);
    else if (isFloatingPoint())
        setBitDepth(32);
    if (!hasPlausibleLayout(numberOfChannels(), sampleRate()) || bitDepth() < 1 || bitDepth() > 32
        || (encoding() != kAudioFormatLinearPCM && encoding() != kAudioFormatULaw))
        return reportFormatError(error, ZEPAudioFileWAVEContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_writing");
    setAudioDataByteOrder(ZEPAudioFileChunk::LittleEndian);
    // 20 bits take (20 + 7) / 8 = 3 bytes.
    setBytesPerSample(quint32((bitDepth() + 7) / 8));
    setFrames(0);
    // Comes after the layout check, so a refused layout leaves no temporary file, and before the
    // chunk below is given fileWriter().
    if (!makeWriteConverter(error) || !createTemporaryFile(error))
        return false;
    ZEPAudioFileChunk chunk;
    chunk.setByteOrder(ZEPAudioFileChunk::LittleEndian);
    chunk.setByteCountMultiple(2);
    chunk.setFile(fileWriter());
    // A virtual call: ZEPAudioFileWAV64Content puts its own header here and changes the chunk's
    // size settings first.
    return writeHeaderChunks(chunk, error);
}

bool ZEPAudioFileWAVEContent::writeHeaderChunks(ZEPAudioFileChunk &chunk, ZEPErrorRef *error)
{
    using namespace ZEPWAVEMetadataChunks;
    chunk.appendFourCharCode(riffType);
    // Zero until endWrite writes the final size at byte 4.
    chunk.appendInt(0);
    chunk.appendFourCharCode(waveType);
    if (!chunk.appendToFile(error))
        return false;
    // The iXML document carries the broadcast keys again, so they stay for it.
    if (makeBroadcast(chunk, metadata(), sampleRate(), ZEPIXMLMetadata::hasIXMLMetadata(*this))
        && !chunk.appendToFile(error))
        return false;
    makeFormat(chunk);
    if (!chunk.appendToFile(error))
        return false;
    const ZEPAudioLabels loops = labelsOfType(ZEPAudioLabel::Type::loop);
    // makeLoops looks up the base note and detune in the metadata, so it has to run before
    // makeInstrument, which removes them.
    if (makeLoops(chunk, loops) && !chunk.appendToFile(error))
        return false;
    if (makeInstrument(chunk) && !chunk.appendToFile(error))
        return false;
    // The names are collected while the cue records are, so they need a chunk of their own that is
    // appended afterwards.
    ZEPAudioFileChunk names;
    names.setByteOrder(ZEPAudioFileChunk::LittleEndian);
    names.setByteCountMultiple(2);
    names.setFile(fileWriter());
    // makeLoops numbers its loops from 1; with 2 loops the cue points start at 3, and no
    // identifier is used twice.
    if (makeCuePoints(chunk, names, quint32(loops.size()) + 1)) {
        if (!chunk.appendToFile(error))
            return false;
        // A length of 4 means that only the "adtl" code is there: no point has a name and none is
        // a region.
        if (names.dataLength() > 4 && !names.appendToFile(error))
            return false;
    }
    if (makeInfo(chunk, metadata()) && !chunk.appendToFile(error))
        return false;
    if (ZEPID3Tag::makeID3Chunk(metadata(), chunk) && !chunk.appendToFile(error))
        return false;
    if (ZEPIXMLMetadata::makeIXMLChunk(*this, chunk) && !chunk.appendToFile(error))
        return false;
    if (makeEBUCore(chunk, metadata()) && !chunk.appendToFile(error))
        return false;
    // The data chunk goes last and empty, so the samples can be written straight after its header.
    chunk.reset();
    chunk.setType(dataType);
    if (!chunk.appendToFile(error))
        return false;
    quint64 position = 0;
    if (!fileWriter()->getPosition(position, error))
        return false;
    setAudioData(position, 0);
    // The size field is the last 4 bytes before the samples; endWrite patches it there.
    dataChunkSizePosition_ = position - 4;
    return true;
}

void ZEPAudioFileWAVEContent::makeFormat(ZEPAudioFileChunk &chunk) const
{
    // One of the three plain tags is written, never the extensible one, which keeps the chunk at
    // 16 bytes. The Wave64 writer uses the same chunk.
    const quint16 tag = encoding() == kAudioFormatULaw ? muLawTag : isFloatingPoint() ? floatTag : pcmTag;
    chunk.reset();
    chunk.setType(formatType);
    chunk.appendShort(qint16(tag));
    chunk.appendShort(qint16(numberOfChannels()));
    chunk.appendInt(qint32(quint32(sampleRate())));
    // Bytes a second: frames of 4 bytes at 44100 Hz make 176400.
    chunk.appendInt(qint32(quint32(double(bytesPerFrame()) * sampleRate())));
    chunk.appendShort(qint16(bytesPerFrame()));
    // The depth stays as set, while the frame size counts whole bytes: mono 20-bit audio has depth
    // 20 and frames of 3 bytes.
    chunk.appendShort(qint16(bitDepth()));
}

bool ZEPAudioFileWAVEContent::makeLoops(ZEPAudioFileChunk &chunk, const ZEPAudioLabels &loops) const
{
    if (loops.isEmpty())
        return false;
    const double detune = metadata().value(detuneKey).toDouble();
    chunk.reset();
    chunk.setType(ZEPFourCharCode("smpl"));
    chunk.appendInt(0);
    chunk.appendInt(0);
    // The sample period in nanoseconds, cut to a whole number: 48000 Hz gives 20833.
    chunk.appendInt(qint32(quint32(1e9 / sampleRate())));
    chunk.appendInt(metadata().value(baseNoteKey).toInt());
    // Maps a detune of 50 to 2 to the power of 31, so 25 gives 1073741824. The step through qint64
    // lets negative values wrap in a defined way, -25 to 3221225472; casting a negative double
    // straight to quint32 is undefined.
    chunk.appendInt(qint32(quint32(qint64(detune / 50.0 * 2147483648.0))));
    chunk.appendInt(0);
    chunk.appendInt(0);
    // The eighth field, which readLoops reads as the count at position 28.
    chunk.appendInt(qint32(loops.size()));
    chunk.appendInt(0);
    qint32 identifier = 1;
    for (const auto &loop : loops) {
        chunk.appendInt(identifier++);
        chunk.appendInt(loopTypeCode(loop->valueForKey(ZEPAudioLabel::MetadataKey::loopType)));
        chunk.appendInt(qint32(ZEPAudioLabelRecords::framePosition(loop->start(), sampleRate())));
        chunk.appendInt(qint32(ZEPAudioLabelRecords::framePosition(loop->end(), sampleRate())));
        chunk.appendInt(0);
        chunk.appendInt(0);
    }
    return true;
}

bool ZEPAudioFileWAVEContent::makeInstrument(ZEPAudioFileChunk &chunk)
{
    const QStringList &keys = instrumentKeys();
    // One key is enough for the chunk to be written; keys without a value then become 0.
    if (std::none_of(keys.begin(), keys.end(), [&](const QString &key) { return metadata().contains(key); }))
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("inst"));
    for (const QString &key : keys) {
        // Keeps the low 8 bits, so a gain of -6 is stored as 250, and readInstrument gets -6 back
        // from the signed byte.
        chunk.appendByte(quint8(metadata().value(key).toLongLong()));
        // The ID3, iXML and other chunks made after this one no longer find the key.
        metadata().remove(key);
    }
    return true;
}

bool ZEPAudioFileWAVEContent::makeCuePoints(ZEPAudioFileChunk &cues, ZEPAudioFileChunk &names, quint32 firstID) const
{
    ZEPAudioLabels points = labelsOfType(ZEPAudioLabel::Type::marker);
    // Regions follow the markers in points, so an index from this count on means a region.
    const qsizetype markerCount = points.size();
    points.append(labelsOfType(ZEPAudioLabel::Type::region));
    if (points.isEmpty())
        return false;
    cues.reset();
    cues.setType(cueType);
    cues.appendInt(qint32(points.size()));
    names.reset();
    names.setType(listType);
    names.appendFourCharCode(ZEPFourCharCode("adtl"));
    quint32 identifier = firstID;
    for (qsizetype index = 0; index < points.size(); ++index, ++identifier) {
        const auto &point = points[index];
        const quint32 position = ZEPAudioLabelRecords::framePosition(point->start(), sampleRate());
        cues.appendInt(qint32(identifier));
        // The frame goes here and into the record's last field, the two places where readCuePoints
        // looks for it.
        cues.appendInt(qint32(position));
        cues.appendFourCharCode(dataType);
        cues.appendInt(0);
        cues.appendInt(0);
        cues.appendInt(qint32(position));
        const QVariant name = point->valueForKey(ZEPAudioLabel::MetadataKey::name);
        if (name.isValid() && !name.toString().isEmpty()) {
            const QByteArray text = ZEPAudioFileChunk::lossyASCII(name);
            // Identifier, text and terminator, rounded up to an even size below: "Take" gives 4 +
            // 4 + 1 = 9, written as 10.
            const quint64 size = 4 + quint64(text.size()) + 1;
            names.appendFourCharCode(ZEPFourCharCode("labl"));
            names.appendInt(qint32(size + size % 2));
            names.appendInt(qint32(identifier));
            names.appendAsCString(QString::fromLatin1(text), true);
        }
        if (index >= markerCount) {
            names.appendFourCharCode(ZEPFourCharCode("ltxt"));
            // Identifier, length, "rgn " code and four shorts: 4 + 4 + 4 + 8 = 20. A region is
            // thus a cue point plus this span, and readCuePoints joins the two again by the
            // identifier.
            names.appendInt(20);
            names.appendInt(qint32(identifier));
            names.appendInt(qint32(ZEPAudioLabelRecords::framePosition(point->length(), sampleRate())));
            names.appendFourCharCode(ZEPFourCharCode("rgn "));
            for (int field = 0; field < 4; ++field)
                names.appendShort(0);
        }
    }
    return true;
}

bool ZEPAudioFileWAVEContent::endWrite(ZEPErrorRef *error)
{
    using namespace ZEPWAVEMetadataChunks;
    ZEPFileWriter *writer = fileWriter();
    if (!writer)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    if (!finishAudioData(error))
        return false;
    const quint64 dataBytes = audioDataBytesWritten();
    // The position was noted by writeHeaderChunks, which must have run before this patch.
    if (!writer->setPosition(dataChunkSizePosition_, error)
        || !writer->writeIntValue(qToLittleEndian(qint32(quint32(dataBytes))), error))
        return false;
    ZEPAudioFileChunk chunk;
    chunk.setByteOrder(ZEPAudioFileChunk::LittleEndian);
    chunk.setByteCountMultiple(2);
    chunk.setFile(writer);
    const bool hasSlices = !labelsOfType(ZEPAudioLabel::Type::slice).isEmpty();
    if (makeAcid(chunk, metadata(), hasSlices) && !chunk.appendToFile(error))
        return false;
    if (makeSlices(chunk, labels(), sampleRate()) && !chunk.appendToFile(error))
        return false;
    quint64 end = 0;
    // The size patch moved the position, so the length is taken only after going back to the end,
    // where tempo and slices are counted too.
    if (!writer->setPositionToEnd(error) || !writer->getPosition(end, error))
        return false;
    // The RIFF size has 32 bits and leaves out the file's first 8 bytes, so 2 to the power of 32
    // plus 8 bytes is the first length that does not fit.
    if (end - 8 >= (quint64(1) << 32))
        return reportFormatError(error, ZEPAudioFileWAVEContentError::TooLargeError,
                                 "ZEPAudioFileContent_action_finishing");
    // Byte 4 is the size field after the "RIFF" code; a file of 1044 bytes gets 1036.
    if (!writer->setPosition(4, error) || !writer->writeIntValue(qToLittleEndian(qint32(quint32(end - 8))), error)
        || !writer->flush(error))
        return false;
    setFileSize(end);
    closeFileWriter();
    return true;
}
