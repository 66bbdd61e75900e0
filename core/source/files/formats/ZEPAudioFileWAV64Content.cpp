/*
 * Reads and writes WAVE-like audio in chunks whose headers are a 16-byte GUID and a 64-bit size.
 * Format, loop, broadcast, tempo and slice handling is shared with the WAVE code, while markers
 * and the summary list have layouts of their own here. The code knows a chunk by the first four
 * bytes of its GUID, and appendChunk adds the other twelve by that type, so the type must be right
 * before a chunk is appended. writeHeaderChunks leaves the file and data sizes open; endWrite
 * fills them in and appends tempo and slices.
 */
#include "files/formats/ZEPAudioFileWAV64Content.h"

#include "files/bytes/ZEPWAV64ChunkList.h"
#include "files/metadata/ZEPIXMLMetadata.h"
#include "files/metadata/ZEPWAVEMetadataChunks.h"
#include "foundation/data/ZEPFourCharCode.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileWAV64Content, "Wave64 File", "w64")

namespace {

constexpr quint32 w64RiffType = ZEPFourCharCode("riff");
constexpr quint32 w64WaveType = ZEPFourCharCode("wave");
constexpr quint32 w64MarkerType = 0x5662f7ab;
constexpr quint32 w64SamplerType = 0x982aa207;
constexpr quint32 w64SummaryType = 0xbc945f92;
constexpr quint32 w64TempoType = 0x5287535c;
constexpr quint32 w64SlicesType = 0x5ce04b6a;
// Identifier, 4 unused bytes, 64-bit position, 64-bit length, name size and 4 more unused bytes: 4
// + 4 + 8 + 8 + 4 + 4 = 32. The name follows the record.
constexpr quint64 w64MarkerRecordLength = 32;
// The file size comes right after the 16-byte riff GUID.
constexpr quint64 w64SizePosition = 16;

// The last twelve bytes of each GUID, by the type its first four give.
QByteArray w64GUIDTail(quint32 type)
{
    // A type without a case of its own gets the shared tail, so a new chunk type with a different
    // tail needs a case here.
    switch (type) {
    case w64RiffType:
        return QByteArray::fromHex("2e91cf11a5d628db04c10000");
    case w64MarkerType:
        return QByteArray::fromHex("2d39d21186c700c04f8edb8a");
    case w64SamplerType:
        return QByteArray::fromHex("9af2a44fb7b557c9d371db38");
    case w64SummaryType:
        return QByteArray::fromHex("5a52d21186dc00c04f8edb8a");
    case w64TempoType:
        return QByteArray::fromHex("45e3784f83b8551935b4c6f7");
    case w64SlicesType:
        return QByteArray::fromHex("cb08ee40af324e53bb5eba5d");
    default: // "wave", "fmt ", "data", "bext", "iXML"
        return QByteArray::fromHex("f3acd3118cd100c04f8edb8a");
    }
}

// The summary list's codes and keys, in the order of writing: WAVE's INFO
// items and the product name before the copyright.
const QList<QPair<quint32, QString>> &w64SummaryItems()
{
    // Built on the first call, then shared by reader and writer. If the list held no ICOP item,
    // find_if would give the end and the product name would go last.
    static const QList<QPair<quint32, QString>> items = [] {
        QList<QPair<quint32, QString>> list = ZEPWAVEMetadataChunks::infoItems();
        const auto copyright = std::find_if(list.cbegin(), list.cend(),
                                            [](const auto &item) { return item.first == ZEPFourCharCode("ICOP"); });
        list.insert(copyright, {ZEPFourCharCode("IPRD"), QStringLiteral("product")});
        return list;
    }();
    return items;
}

} // namespace

bool ZEPAudioFileWAV64Content::supportsURL(const QUrl &url)
{
    // The WAVE class looks for "RIFF" in capitals, so the lower-case code tells the two formats
    // apart.
    return QFileInfo(url.toLocalFile()).suffix().toLower() == QLatin1String("w64")
           && fileBeginsWithFourCharCode(url, w64RiffType);
}

bool ZEPAudioFileWAV64Content::reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const
{
    // The inherited readFormat reports through this override with codes of
    // ZEPAudioFileWAVEContentError, so both enums must give the same failures the same numbers.
    return reportWithFileName<ZEPAudioFileWAV64ContentError>(error, code, actionKey);
}

// ---- reading ----

bool ZEPAudioFileWAV64Content::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    if (!reader)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    adoptFileReader(std::move(reader));
    // The chunks read below; no other is kept.
    const ZEPWAV64ChunkList chunks(
        *fileReader(), {{ZEPFourCharCode("fmt "), ZEPFourCharCode("data"), w64MarkerType, w64SamplerType, w64TempoType,
                         w64SlicesType, ZEPFourCharCode("iXML"), ZEPFourCharCode("bext"), w64SummaryType},
                        {}});
    const auto format = chunks.chunkOfType(ZEPFourCharCode("fmt "));
    if (!format)
        return reportFormatError(error, ZEPAudioFileWAV64ContentError::NoFormatChunkError,
                                 "ZEPAudioFileContent_action_parsing");
    // Sets the sample rate that readMarkers and readLoops divide by and that is handed to the
    // slice and broadcast readers, so it has to come before them.
    if (!readFormat(*format, error))
        return false;
    const auto data = chunks.chunkOfType(ZEPFourCharCode("data"));
    if (!data)
        return reportFormatError(error, ZEPAudioFileWAV64ContentError::NoDataChunkError,
                                 "ZEPAudioFileContent_action_parsing");
    setAudioData(data->dataLocation(), data->dataLength());
    setFramesFromData();
    using namespace ZEPWAVEMetadataChunks;
    if (const auto markers = chunks.chunkOfType(w64MarkerType))
        readMarkers(*markers);
    if (const auto sampler = chunks.chunkOfType(w64SamplerType))
        readLoops(*sampler);
    if (const auto tempo = chunks.chunkOfType(w64TempoType))
        readAcid(*tempo, metadata());
    if (const auto slices = chunks.chunkOfType(w64SlicesType))
        readSlices(*slices, sampleRate(), labels());
    // The broadcast chunk's values win over the document's copy of them.
    if (const auto ixml = chunks.chunkOfType(ZEPFourCharCode("iXML")))
        ZEPIXMLMetadata::parseIXMLChunk(*this, *ixml);
    if (const auto broadcast = chunks.chunkOfType(ZEPFourCharCode("bext")))
        readBroadcast(*broadcast, sampleRate(), metadata());
    if (const auto summary = chunks.chunkOfType(w64SummaryType))
        readSummary(*summary);
    return true;
}

void ZEPAudioFileWAV64Content::readMarkers(const ZEPAudioFileChunk &chunk)
{
    // Going through quint32 keeps a count with its top bit set from being sign-extended when it is
    // widened.
    const quint64 count = quint32(chunk.intValueAtPosition(0));
    const quint64 length = chunk.dataLength();
    // Each entry takes at least 32 bytes, and a name never reaches past the
    // chunk, so the walk ends with the data.
    quint64 offset = 4;
    for (quint64 index = 0; index < count && offset + w64MarkerRecordLength <= length; ++index) {
        const quint64 position = quint64(chunk.longLongValueAtPosition(offset + 8));
        const qint64 frames = chunk.longLongValueAtPosition(offset + 16);
        // The loop condition keeps the subtraction from going below zero. With 100 bytes of data
        // and an entry at 60, a name gets at most 100 - 60 - 32 = 8 bytes.
        const quint64 nameSize =
            std::min<quint64>(quint32(chunk.intValueAtPosition(offset + 24)), length - offset - w64MarkerRecordLength);
        // A length of -1 means a point without extent; any other value, zero included, makes a
        // region.
        auto label =
            ZEPAudioLabel::labelOfType(frames == -1 ? ZEPAudioLabel::Type::marker : ZEPAudioLabel::Type::region);
        label->setLocation(double(position) / sampleRate());
        if (frames != -1)
            label->setLength(double(quint64(frames)) / sampleRate());
        label->setValueForKey(qulonglong(quint32(chunk.intValueAtPosition(offset))), ZEPAudioLabel::MetadataKey::id);
        if (const auto name = chunk.unicharStringAtPosition(offset + w64MarkerRecordLength, nameSize))
            label->setValueForKey(*name, ZEPAudioLabel::MetadataKey::name);
        labels().append(label);
        // Entries follow one another without padding: one at 4 with a 4-byte name puts the next at
        // 40.
        offset += w64MarkerRecordLength + nameSize;
    }
}

void ZEPAudioFileWAV64Content::readSummary(const ZEPAudioFileChunk &chunk)
{
    // The item count, then the items, unpadded.
    const quint64 count = quint32(chunk.intValueAtPosition(0));
    chunk.forEachListItem(4, count, false, [&](quint32 type, quint64 position, quint64 size) {
        // A code that the table does not list is passed over.
        for (const auto &[code, key] : w64SummaryItems()) {
            if (code != type)
                continue;
            const auto text = chunk.unicharStringAtPosition(position, size);
            // Text that cannot be read removes the key, so a value that an earlier chunk stored
            // under it does not stay.
            if (text)
                metadata().insert(key, *text);
            else
                metadata().remove(key);
        }
    });
}

// ---- writing ----

bool ZEPAudioFileWAV64Content::appendChunk(ZEPAudioFileChunk &chunk, ZEPErrorRef *error) const
{
    chunk.setGUID(w64GUIDTail(chunk.type()));
    return chunk.appendToFile(error);
}

bool ZEPAudioFileWAV64Content::appendMetadataForKey(const QString &key, quint32 type, ZEPAudioFileChunk &chunk)
{
    const QVariant value = metadata().value(key);
    // Only a missing value is skipped; an empty text is still valid and gets written.
    if (!value.isValid())
        return false;
    const QString text = value.toString();
    chunk.appendFourCharCode(type);
    // Two bytes for each UTF-16 unit and two for the terminator: "Rock" takes 2 * 4 + 2 = 10.
    chunk.appendInt(qint32(2 * text.size() + 2));
    chunk.appendAsUnicodeString(text);
    // From here on, the iXML document that writeHeaderChunks builds later no longer finds this key
    // in the metadata.
    metadata().remove(key);
    return true;
}

bool ZEPAudioFileWAV64Content::makeMarkers(ZEPAudioFileChunk &chunk, quint32 firstID) const
{
    ZEPAudioLabels points = labelsOfType(ZEPAudioLabel::Type::marker);
    // Regions are added after the markers, so this count is all the loop below needs to tell the
    // two apart by index.
    const qsizetype markerCount = points.size();
    points.append(labelsOfType(ZEPAudioLabel::Type::region));
    if (points.isEmpty())
        return false;
    chunk.reset();
    chunk.setType(w64MarkerType);
    chunk.appendInt(qint32(points.size()));
    quint32 identifier = firstID;
    for (qsizetype index = 0; index < points.size(); ++index) {
        const auto &point = points[index];
        const QString name = point->valueForKey(ZEPAudioLabel::MetadataKey::name).toString();
        chunk.appendInt(qint32(identifier++));
        chunk.appendInt(0);
        // Times before zero are written as frame 0, and 1.5 seconds at 48000 Hz as frame 72000.
        chunk.appendLongLong(qint64(std::llround(std::max(0.0, point->location() * sampleRate()))));
        // The -1 is what readMarkers takes for a marker, while a region clamped to length 0 stays
        // a region.
        chunk.appendLongLong(index < markerCount ? -1
                                                 : qint64(std::llround(std::max(0.0, point->length() * sampleRate()))));
        chunk.appendInt(qint32(2 * name.size() + 2));
        chunk.appendInt(0);
        chunk.appendAsUnicodeString(name);
    }
    return true;
}

bool ZEPAudioFileWAV64Content::writeHeaderChunks(ZEPAudioFileChunk &chunk, ZEPErrorRef *error)
{
    using namespace ZEPWAVEMetadataChunks;
    // The inherited beginWrite hands over a chunk set up for WAVE. These calls switch it to 64-bit
    // sizes that count the chunk's own header, and to padding in steps of 8; every chunk appended
    // below depends on them.
    chunk.setUsesLongLongSizes(true);
    chunk.setSizeIncludesNameAndSize(true);
    chunk.setByteCountMultiple(8);
    chunk.appendFourCharCode(w64RiffType);
    chunk.appendGUID(w64GUIDTail(w64RiffType));
    // Zero until endWrite knows the length of the file; it sits at byte 16, where w64SizePosition
    // points.
    chunk.appendLongLong(0);
    chunk.appendFourCharCode(w64WaveType);
    chunk.appendGUID(w64GUIDTail(w64WaveType));
    // The opening 16 + 8 + 16 = 40 bytes go out as plain data and not through appendChunk, as the
    // wave GUID belongs to the file header and has no size of its own.
    if (!fileWriter()->writeData(chunk.data(), error))
        return false;
    makeFormat(chunk);
    if (!appendChunk(chunk, error))
        return false;
    const ZEPAudioLabels loops = labelsOfType(ZEPAudioLabel::Type::loop);
    if (makeLoops(chunk, loops)) {
        // makeLoops leaves the WAVE type "smpl", for which w64GUIDTail would return the shared
        // tail.
        chunk.setType(w64SamplerType);
        if (!appendChunk(chunk, error))
            return false;
    }
    // makeLoops numbers its loops from 1 to n, so the points start at n + 1 and no identifier is
    // used twice.
    if (makeMarkers(chunk, quint32(loops.size()) + 1) && !appendChunk(chunk, error))
        return false;
    chunk.reset();
    chunk.setType(w64SummaryType);
    // Holds the place of the item count, which is known only after each key has been tried.
    chunk.appendInt(0);
    qint32 items = 0;
    for (const auto &[code, key] : w64SummaryItems())
        items += appendMetadataForKey(key, code, chunk) ? 1 : 0;
    chunk.replaceIntAtPosition(0, items);
    if (items > 0 && !appendChunk(chunk, error))
        return false;
    // The iXML document carries the broadcast keys again, so they stay for it.
    if (makeBroadcast(chunk, metadata(), sampleRate(), ZEPIXMLMetadata::hasIXMLMetadata(*this))
        && !appendChunk(chunk, error))
        return false;
    if (ZEPIXMLMetadata::makeIXMLChunk(*this, chunk) && !appendChunk(chunk, error))
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("data"));
    quint64 position = 0;
    // With no samples in the chunk yet, the position after its header is where they will begin,
    // and the last 8 bytes before it are the size that endWrite patches.
    if (!appendChunk(chunk, error) || !fileWriter()->getPosition(position, error))
        return false;
    setAudioData(position, 0);
    dataChunkSizePosition_ = position - 8;
    return true;
}

bool ZEPAudioFileWAV64Content::endWrite(ZEPErrorRef *error)
{
    using namespace ZEPWAVEMetadataChunks;
    ZEPFileWriter *writer = fileWriter();
    if (!writer)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    const quint64 dataBytes = audioDataBytesWritten();
    const auto patchSize = [&](quint64 position, quint64 size) {
        return writer->setPosition(position, error) && writer->writeLongLongValue(qToLittleEndian(qint64(size)), error);
    };
    const auto trailingChunk = [&] {
        ZEPAudioFileChunk chunk;
        chunk.setByteOrder(ZEPAudioFileChunk::LittleEndian);
        chunk.setUsesLongLongSizes(true);
        chunk.setSizeIncludesNameAndSize(true);
        chunk.setByteCountMultiple(8);
        chunk.setFile(writer);
        return chunk;
    };
    ZEPAudioFileChunk tempo = trailingChunk();
    ZEPAudioFileChunk slices = trailingChunk();
    // Both chunks are made in memory before anything is written, because the padding of the
    // samples depends on whether either exists.
    const bool hasTempo = makeAcid(tempo, metadata(), !labelsOfType(ZEPAudioLabel::Type::slice).isEmpty());
    const bool hasSlices = makeSlices(slices, labels(), sampleRate());
    // The types are set after the chunks are made and before appendChunk picks the GUID tails by
    // them.
    tempo.setType(w64TempoType);
    slices.setType(w64SlicesType);
    // The samples are padded to a multiple of 8 only when a chunk follows
    // them: readers that take the samples to the end of the file (sox,
    // libsndfile) would read the padding as frames.
    const quint64 padding = hasTempo || hasSlices ? (8 - dataBytes % 8) % 8 : 0;
    quint64 end = 0;
    // 13 data bytes take 3 bytes of padding, 16 take none. The data chunk's size counts the
    // samples and the chunk header but not the padding. Each step runs only if the ones before it
    // succeeded.
    bool written = writer->setPositionToEnd(error) && writer->writeData(QByteArray(qsizetype(padding), '\0'), error)
                   && patchSize(dataChunkSizePosition_, dataBytes + ZEPWAV64ChunkList::HeaderLength)
                   && (!hasTempo || appendChunk(tempo, error)) && (!hasSlices || appendChunk(slices, error));
    // patchSize has moved the position, so the end is sought again before it is read. The size
    // written counts the whole file, its header included.
    written = written && writer->setPositionToEnd(error) && writer->getPosition(end, error)
              && patchSize(w64SizePosition, end) && writer->flush(error);
    // end stays 0 when a step failed before it was read; the writer is closed either way.
    setFileSize(end);
    closeFileWriter();
    return written;
}
