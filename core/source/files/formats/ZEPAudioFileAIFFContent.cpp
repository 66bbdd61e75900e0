/*
 * Reads and writes FORM files of big-endian chunks, turning them into sample layout, labels and
 * metadata and back. Reading starts with COMM, whose sample rate later turns frame positions into
 * seconds; region records and the instrument chunk then join the markers in pairs. Writing puts
 * out the descriptive chunks and an open sound chunk in beginWrite, and endWrite goes back to fill
 * in the sizes and the frame count at positions kept in members. The chunks that refer to markers
 * agree on one numbering: loops, then regions, then plain markers.
 */
#include "files/formats/ZEPAudioFileAIFFContent.h"

#include "files/bytes/ZEPAIFFChunkList.h"
#include "files/metadata/ZEPAudioLabelRecords.h"
#include "files/metadata/ZEPAudioMetadataKeyMap.h"
#include "files/metadata/ZEPID3Tag.h"
#include "files/metadata/ZEPIXMLMetadata.h"
#include "foundation/data/ZEPFourCharCode.h"
#include "foundation/data/ZEPStringExtension.h"

#include <QDateTime>
#include <QtEndian>

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileAIFFContent, "AIFF File", "aif", "aiff", "aifc")

namespace {

constexpr quint32 formType = ZEPFourCharCode("FORM");
constexpr quint32 commonType = ZEPFourCharCode("COMM");
constexpr quint32 soundDataType = ZEPFourCharCode("SSND");
constexpr quint32 markerType = ZEPFourCharCode("MARK");
constexpr quint32 applicationType = ZEPFourCharCode("APPL");
constexpr quint32 regionSignature = ZEPFourCharCode("nvRG");
constexpr quint32 commentType = ZEPFourCharCode("COMT");
// The fixed width of the text fields in "cate" and "coll". The offsets used there follow from it:
// a field at 4 is followed by one at 54, and in "cate" by another at 104.
constexpr quint64 aiffTextFieldLength = 50;
// The "regn" records one file may hold, however many its count claims.
constexpr quint64 aiffMaximumRegions = 65535;

// readInstrument stores one of these two phases with a loop. aiffLoopOfPhase compares with the
// release phase alone, so a loop without a phase is written as a sustain loop.
const QString releasePhase = QStringLiteral("release");
const QString sustainPhase = QStringLiteral("sustain");
// The name under which the metadata key map lists a key's AIFF chunk; readTexts looks entries up
// by it.
const QString aiffFormat = QStringLiteral("aiff");

namespace AIFFKey {
// The read and make methods share these keys, so a value is written back under the key it was read
// with. Changing one changes what callers find in the metadata.
const QString beats = QStringLiteral("beats");
const QString musicalKey = QStringLiteral("musicalKey");
const QString musicalScale = QStringLiteral("musicalScale");
const QString meterNumerator = QStringLiteral("meterNumerator");
const QString meterDenominator = QStringLiteral("meterDenominator");
const QString playbackType = QStringLiteral("playbackType");
const QString instrument = QStringLiteral("instrument");
const QString genre = QStringLiteral("genre");
const QString descriptors = QStringLiteral("descriptors");
const QString collection = QStringLiteral("collection");
const QString theme = QStringLiteral("theme");
const QString comments = QStringLiteral("comments");
const QString gain = QStringLiteral("gain");
const QString detune = QStringLiteral("detune");
} // namespace AIFFKey

// The instrument's single bytes, in their order.
const QStringList &aiffInstrumentByteKeys()
{
    // A key's index is its byte offset in "INST", 0 to 5. readInstrument and makeInstrument both
    // walk this list, so its order is part of the file format.
    static const QStringList keys{QStringLiteral("baseNote"),    AIFFKey::detune,
                                  QStringLiteral("lowNote"),     QStringLiteral("highNote"),
                                  QStringLiteral("lowVelocity"), QStringLiteral("highVelocity")};
    return keys;
}

// The text chunks the writer writes, in their order, with their keys.
struct AIFFTextChunk
{
    // The metadata key as Latin-1 text; writeTexts makes a QString of it for the lookup.
    const char *key;
    quint32 type;
};

// The comments key is not here, because "COMT" has fields before its text; writeTexts writes it
// separately.
constexpr AIFFTextChunk aiffTextChunks[] = {{"name", ZEPFourCharCode("NAME")},
                                            {"copyright", ZEPFourCharCode("(c) ")},
                                            {"author", ZEPFourCharCode("AUTH")},
                                            {"annotation", ZEPFourCharCode("ANNO")}};

const QStringList &musicalScaleNames()
{
    // The order gives the numbers in the file, which start at 1: "minor" is 1 and "both" is 4. The
    // reader subtracts 1 and the writer adds 1, so an unknown name (index -1) becomes 0, which the
    // reader ignores.
    static const QStringList names{QStringLiteral("minor"), QStringLiteral("major"), QStringLiteral("neither"),
                                   QStringLiteral("both")};
    return names;
}

// What a compression type says of the samples.
struct AIFFCompression
{
    quint32 type;
    // Anything but linear PCM also makes readCommon set the sample size to 8 bits.
    quint32 encoding;
    qint64 byteOrder; // 0: as declared (big-endian)
    // When not 0, it replaces the bit size given in the header.
    quint64 floatBits; // 0: integer
};

// Types are compared exactly, letter case included, which is why both spellings of several types
// have an entry. A type that is not in the table makes the file unsupported.
constexpr AIFFCompression aiffCompressions[] = {
    {ZEPFourCharCode("NONE"), kAudioFormatLinearPCM, 0, 0},
    {ZEPFourCharCode("IN24"), kAudioFormatLinearPCM, 0, 0},
    {ZEPFourCharCode("IN32"), kAudioFormatLinearPCM, 0, 0},
    {ZEPFourCharCode("in24"), kAudioFormatLinearPCM, 0, 0},
    {ZEPFourCharCode("in32"), kAudioFormatLinearPCM, 0, 0},
    {ZEPFourCharCode("twos"), kAudioFormatLinearPCM, ZEPAudioFileChunk::BigEndian, 0},
    {ZEPFourCharCode("sowt"), kAudioFormatLinearPCM, ZEPAudioFileChunk::LittleEndian, 0},
    {ZEPFourCharCode("fl32"), kAudioFormatLinearPCM, 0, 32},
    {ZEPFourCharCode("FL32"), kAudioFormatLinearPCM, 0, 32},
    {ZEPFourCharCode("fl64"), kAudioFormatLinearPCM, 0, 64},
    {ZEPFourCharCode("FL64"), kAudioFormatLinearPCM, 0, 64},
    {ZEPFourCharCode("ulaw"), kAudioFormatULaw, 0, 0},
    {ZEPFourCharCode("ULAW"), kAudioFormatULaw, 0, 0},
    {ZEPFourCharCode("alaw"), kAudioFormatALaw, 0, 0},
    {ZEPFourCharCode("ALAW"), kAudioFormatALaw, 0, 0},
};

// Chunks in a FORM file start at even positions, hence the multiple of 2. Numbers appended to the
// chunk are big-endian even when the samples themselves are little-endian.
ZEPAudioFileChunk aiffChunkFor(ZEPFileWriter *writer)
{
    ZEPAudioFileChunk chunk;
    chunk.setByteOrder(ZEPAudioFileChunk::BigEndian);
    chunk.setByteCountMultiple(2);
    chunk.setFile(writer);
    return chunk;
}

} // namespace

ZEPAudioFileAIFFContent::ZEPAudioFileAIFFContent()
{
    // The defaults for a new file. beginWrite sets the encoding again but keeps a little-endian
    // order chosen in between, if the samples are 16-bit integers.
    setEncoding(kAudioFormatLinearPCM);
    setAudioDataByteOrder(ZEPAudioFileChunk::BigEndian);
}

bool ZEPAudioFileAIFFContent::supportsURL(const QUrl &url)
{
    // Looks for the leading "FORM" alone. Whether the file has the chunks needed is found out in
    // parseFromReader.
    return fileBeginsWithFourCharCode(url, formType);
}

const QStringList &ZEPAudioFileAIFFContent::musicalKeyNames()
{
    // The index is the number of semitones above C, so a note number modulo 12 picks the name: 61
    // % 12 = 1 gives "C#". makeLoopsDescription uses the same list in the other direction.
    static const QStringList names{"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    return names;
}

quint32 ZEPAudioFileAIFFContent::sampleFormatFlags() const
{
    // The byte order and number type flags describe linear PCM; companded samples have neither.
    if (encoding() != kAudioFormatLinearPCM)
        return 0;
    // Little-endian is the absence of the big-endian flag, so it adds 0. Integer samples are
    // reported as signed at any size.
    const quint32 order = audioDataByteOrder() == ZEPAudioFileChunk::LittleEndian ? 0 : kAudioFormatFlagIsBigEndian;
    return order | (isFloatingPoint() ? kAudioFormatFlagIsFloat : kAudioFormatFlagIsSignedInteger);
}

bool ZEPAudioFileAIFFContent::reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const
{
    return reportWithFileName<ZEPAudioFileAIFFContentError>(error, code, actionKey);
}

// ---- reading ----

bool ZEPAudioFileAIFFContent::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    if (!reader)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    // The reader now belongs to this object and the local pointer is empty, so the code below goes
    // through fileReader().
    adoptFileReader(std::move(reader));
    const ZEPAIFFChunkList chunks(*fileReader());
    const auto common = chunks.chunkOfType(commonType);
    if (!common)
        return reportFormatError(error, ZEPAudioFileAIFFContentError::NoCommonChunkError,
                                 "ZEPAudioFileContent_action_parsing");
    // Must come before the sound data and the labels: the frame count depends on the sample
    // layout, and the label readers divide by the sample rate set here.
    if (!readCommon(*common, error))
        return false;
    const auto soundData = chunks.chunkOfType(soundDataType);
    if (!soundData)
        return reportFormatError(error, ZEPAudioFileAIFFContentError::NoSoundDataChunkError,
                                 "ZEPAudioFileContent_action_parsing");
    // The offset and block-size fields come first; a chunk shorter than
    // them holds no samples.
    const quint64 offsets = std::min<quint64>(8, soundData->dataLength());
    // With a 1008-byte chunk the samples start 8 bytes into the data and take 1000 bytes. With a
    // 5-byte chunk the length becomes 0 instead of wrapping below zero.
    setAudioData(soundData->dataLocation() + offsets, soundData->dataLength() - offsets);
    // The length in frames comes from the sound data found, not from the count in "COMM", which
    // readCommon leaves unread.
    setFramesFromData();

    // Comes before the region records and the instrument, which name their ends by marker
    // identifiers and find them among these labels.
    if (const auto markers = chunks.chunkOfType(markerType))
        readMarkers(*markers);
    // Applications share the "APPL" type, so the signature at the start decides, and a file may
    // hold several such chunks. Markers joined into regions here are gone from the labels when the
    // instrument's loops are read.
    for (const auto &chunk : chunks.list())
        if (chunk->type() == applicationType && chunk->fourCharCodeAtPosition(0) == regionSignature)
            readRegionRecords(*chunk);
    if (const auto regions = chunks.chunkOfType(ZEPFourCharCode("regn")))
        ZEPAudioLabelRecords::readRegions(*regions, sampleRate(), aiffMaximumRegions, labels());
    if (const auto instrument = chunks.chunkOfType(ZEPFourCharCode("INST")))
        readInstrument(*instrument);
    if (const auto loops = chunks.chunkOfType(ZEPFourCharCode("basc")))
        readLoopsDescription(*loops);
    if (const auto transients = chunks.chunkOfType(ZEPFourCharCode("trns")))
        readTransients(*transients);
    if (const auto categories = chunks.chunkOfType(ZEPFourCharCode("cate")))
        readCategories(*categories);
    if (const auto collection = chunks.chunkOfType(ZEPFourCharCode("coll")))
        readCollection(*collection);
    // Takes the whole chunk list rather than one chunk, since the key map decides which types to
    // look for.
    readTexts(chunks);
    if (const auto tag = chunks.chunkOfType(ZEPFourCharCode("ID3 ")))
        ZEPID3Tag::parseID3Chunk(*tag, metadata());
    if (const auto ixml = chunks.chunkOfType(ZEPFourCharCode("iXML")))
        ZEPIXMLMetadata::parseIXMLChunk(*this, *ixml);
    return true;
}

// Fields by offset: channels at 0, frame count at 2 (skipped), bits at 6 and the rate as an 80-bit
// float at 8, which makes 18 bytes. A compression type may follow. Channels, rate and sizes are
// stored only after the layout check, so a refused file does not set them.
bool ZEPAudioFileAIFFContent::readCommon(const ZEPAudioFileChunk &common, ZEPErrorRef *error)
{
    const qint64 channels = common.shortValueAtPosition(0);
    qint64 bits = common.shortValueAtPosition(6);
    const double rate = common.float80ValueAtPosition(8);
    // Start from plain big-endian integers, so that nothing from an earlier use of the object
    // remains when the chunk has no compression type.
    setAudioDataByteOrder(ZEPAudioFileChunk::BigEndian);
    setEncoding(kAudioFormatLinearPCM);
    setFloatingPoint(false);
    // The plain form of the chunk ends after 18 bytes; more data means that a compression type
    // stands at 18.
    if (common.dataLength() > 18) {
        const quint32 type = common.fourCharCodeAtPosition(18);
        const AIFFCompression *found = nullptr;
        for (const AIFFCompression &compression : aiffCompressions)
            if (compression.type == type)
                found = &compression;
        if (!found)
            return reportFormatError(error, ZEPAudioFileAIFFContentError::UnsupportedCompressionError,
                                     "ZEPAudioFileContent_action_parsing");
        setEncoding(found->encoding);
        if (found->byteOrder != 0)
            setAudioDataByteOrder(qint32(found->byteOrder));
        // The table's size wins over the header's, so an "fl32" file is read as 32-bit whatever
        // its bits field says.
        if (found->floatBits != 0) {
            setFloatingPoint(true);
            bits = qint64(found->floatBits);
        }
        // Companded samples are bytes, whatever size the header gives.
        if (found->encoding != kAudioFormatLinearPCM)
            bits = 8;
    }
    // Integer samples sit in whole bytes, at most four.
    if (!hasPlausibleLayout(quint64(std::max<qint64>(channels, 0)), rate) || bits < 1
        || (!isFloatingPoint() && bits > 32))
        return reportFormatError(error, ZEPAudioFileAIFFContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_parsing");
    setNumberOfChannels(quint64(channels));
    setSampleRate(rate);
    setBitDepth(quint64(bits));
    // Rounds up to whole bytes: 12 bits give (12 + 7) / 8 = 2, and 24 bits give 31 / 8 = 3.
    setBytesPerSample(quint32((bits + 7) / 8));
    // 16 bits, 2 channels and 44100 Hz give 1411200 bits per second. The product is formed in
    // double, so large layouts do not overflow an integer on the way.
    setBitrate(quint64(double(bits) * (double(channels) * rate)));
    return true;
}

void ZEPAudioFileAIFFContent::readMarkers(const ZEPAudioFileChunk &chunk)
{
    // The count is unsigned in the file. Without the cast a count of 40000 would be read as
    // -25536.
    const quint64 count = quint16(chunk.shortValueAtPosition(0));
    const quint64 length = chunk.dataLength();
    // Each record takes at least 8 bytes, so the walk ends with the data.
    quint64 offset = 2;
    // The 7 bytes tested are the identifier (2), the position (4) and the name's length byte (1).
    // A count larger than the data merely ends the loop early.
    for (quint64 index = 0; index < count && offset + 7 <= length; ++index) {
        auto marker = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker);
        marker->setValueForKey(qulonglong(quint16(chunk.shortValueAtPosition(offset))), ZEPAudioLabel::MetadataKey::id);
        marker->setLocation(double(quint32(chunk.intValueAtPosition(offset + 2))) / sampleRate());
        if (const auto name = chunk.pascalStringAtPosition(offset + 6))
            marker->setValueForKey(*name, ZEPAudioLabel::MetadataKey::name);
        labels().append(marker);
        // The name is a length byte and its characters, padded to an even total. A 4-letter name
        // takes 5 bytes and 1 of padding, so the next record starts 6 + 5 + 1 = 12 bytes further
        // on.
        const quint64 text = 1 + quint64(quint8(chunk.charValueAtPosition(offset + 6)));
        offset += 6 + text + text % 2;
    }
}

// Replaces two markers by one label that spans them. If either identifier finds no marker, the
// result is null and the labels stay as they were. The new label gets neither the name nor the
// identifier of the markers; callers set what they need.
std::shared_ptr<ZEPAudioLabel> ZEPAudioFileAIFFContent::joinMarkers(quint32 beginID, quint32 endID, const QString &type)
{
    // Taken afresh on each call, so markers used up by an earlier join are not found again.
    const ZEPAudioLabels markers = labelsOfType(ZEPAudioLabel::Type::marker);
    const auto begin = ZEPAudioLabelRecords::onlyLabelWithID(markers, beginID);
    const auto end = ZEPAudioLabelRecords::onlyLabelWithID(markers, endID);
    if (!begin || !end)
        return nullptr;
    auto joined = ZEPAudioLabel::labelOfType(type);
    joined->setStart(begin->location());
    joined->setEnd(end->location());
    labels().removeOne(begin);
    labels().removeOne(end);
    labels().append(joined);
    return joined;
}

void ZEPAudioFileAIFFContent::readRegionRecords(const ZEPAudioFileChunk &chunk)
{
    const quint64 count = quint16(chunk.shortValueAtPosition(4));
    // Each region uses up two labels, so a count above half of those present cannot be right and
    // the chunk is ignored: 5 labels allow at most 2 regions.
    if (count == 0 || count > quint64(labels().size()) / 2)
        return;
    const quint64 length = chunk.dataLength();
    quint64 offset = 6;
    for (quint64 index = 0; index < count; ++index) {
        const quint64 nameLength = quint8(chunk.charValueAtPosition(offset + 2));
        // Index, name, start and end identifiers must lie inside the data.
        if (offset + 7 + nameLength > length)
            return;
        const quint32 startID = quint16(chunk.shortValueAtPosition(offset + 3 + nameLength));
        const quint32 endID = quint16(chunk.shortValueAtPosition(offset + 5 + nameLength));
        // A record whose markers are missing is passed over, and the walk goes on with the next
        // one.
        if (const auto region = joinMarkers(startID, endID, ZEPAudioLabel::Type::region)) {
            if (const auto name = chunk.pascalStringAtPosition(offset + 2))
                region->setValueForKey(*name, ZEPAudioLabel::MetadataKey::name);
        }
        // A record is the index (2), the length byte (1), the name, two identifiers (4) and 8 more
        // bytes, 15 plus the name. Unlike in "MARK", the name is not padded here.
        offset += 15 + nameLength;
    }
}

void ZEPAudioFileAIFFContent::readInstrument(const ZEPAudioFileChunk &chunk)
{
    const QStringList &keys = aiffInstrumentByteKeys();
    for (qsizetype position = 0; position < keys.size(); ++position) {
        const qint8 value = chunk.charValueAtPosition(quint64(position));
        // The bytes are signed. Detune is held within -50 to 50; for the other keys a negative
        // byte becomes 0.
        metadata().insert(keys[position], keys[position] == AIFFKey::detune ? qint64(std::clamp<qint8>(value, -50, 50))
                                                                            : qint64(std::max<qint8>(value, 0)));
    }
    metadata().insert(AIFFKey::gain, qint64(chunk.shortValueAtPosition(6)));
    // The sustain loop is at 8 and the release loop at 14. Each takes 6 bytes: play mode, begin
    // marker and end marker. Play mode 0 means that there is no loop.
    for (const quint64 loopPosition : {quint64(8), quint64(14)}) {
        const qint16 playMode = chunk.shortValueAtPosition(loopPosition);
        if (playMode == 0)
            continue;
        const quint32 beginID = quint16(chunk.shortValueAtPosition(loopPosition + 2));
        // The begin marker's name has to be fetched now, because joinMarkers removes the marker
        // from the labels and returns a loop without a name.
        const auto begin = ZEPAudioLabelRecords::onlyLabelWithID(labelsOfType(ZEPAudioLabel::Type::marker), beginID);
        const QVariant name = begin ? begin->valueForKey(ZEPAudioLabel::MetadataKey::name) : QVariant();
        const auto loop =
            joinMarkers(beginID, quint16(chunk.shortValueAtPosition(loopPosition + 4)), ZEPAudioLabel::Type::loop);
        if (!loop)
            continue;
        if (name.isValid())
            loop->setValueForKey(name, ZEPAudioLabel::MetadataKey::name);
        // Another play mode still gives a loop, but without a loop type.
        if (playMode == 1 || playMode == 2)
            loop->setValueForKey(playMode == 1 ? QStringLiteral("forward") : QStringLiteral("forwardBackward"),
                                 ZEPAudioLabel::MetadataKey::loopType);
        loop->setValueForKey(loopPosition == 8 ? sustainPhase : releasePhase, ZEPAudioLabel::MetadataKey::loopPhase);
    }
}

void ZEPAudioFileAIFFContent::readLoopsDescription(const ZEPAudioFileChunk &chunk)
{
    metadata().insert(AIFFKey::meterNumerator, qint64(chunk.shortValueAtPosition(12)));
    metadata().insert(AIFFKey::meterDenominator, qint64(chunk.shortValueAtPosition(14)));
    metadata().insert(AIFFKey::beats, qint64(chunk.intValueAtPosition(4)));
    const qint16 rootNote = chunk.shortValueAtPosition(8);
    // Zero and negative notes mean that no key is given; the writer stores -1 for that. The octave
    // is dropped: 50 % 12 = 2 gives "D".
    if (rootNote > 0)
        metadata().insert(AIFFKey::musicalKey, musicalKeyNames().at(rootNote % 12));
    const qint16 scale = chunk.shortValueAtPosition(10);
    if (scale >= 1 && scale <= 4)
        metadata().insert(AIFFKey::musicalScale, musicalScaleNames().at(scale - 1));
    const qint16 playback = chunk.shortValueAtPosition(16);
    if (playback == 1 || playback == 2)
        metadata().insert(AIFFKey::playbackType, playback == 1 ? QStringLiteral("loop") : QStringLiteral("oneShot"));
}

void ZEPAudioFileAIFFContent::readTransients(const ZEPAudioFileChunk &chunk)
{
    // The first slice position is at 80 and the next ones follow at steps of 24. This is 4 bytes
    // into each record, as makeTransients starts its records at 76.
    constexpr quint64 first = 80;
    constexpr quint64 recordLength = 24;
    const quint64 count = quint32(chunk.intValueAtPosition(72));
    const quint64 length = chunk.dataLength();
    // Only the slices whose positions lie inside the chunk.
    for (quint64 index = 0; index < count && first + recordLength * index + 4 <= length; ++index) {
        auto slice = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::slice);
        slice->setLocation(double(quint32(chunk.intValueAtPosition(first + recordLength * index))) / sampleRate());
        labels().append(slice);
    }
}

void ZEPAudioFileAIFFContent::readCategories(const ZEPAudioFileChunk &chunk)
{
    // The chunk has a 4-byte field, then category, subcategory and genre at 4, 54 and 104, the
    // descriptor count at 220 and the descriptors from 222 on. makeCategories writes the same
    // offsets.
    const QString category = chunk.stringAtPosition(4, aiffTextFieldLength).value_or(QString());
    const QString subcategory = chunk.stringAtPosition(54, aiffTextFieldLength).value_or(QString());
    // The two levels share one metadata value, joined by ">", which makeCategories splits again.
    if (!subcategory.isEmpty())
        metadata().insert(AIFFKey::instrument, category + QLatin1Char('>') + subcategory);
    else if (!category.isEmpty())
        metadata().insert(AIFFKey::instrument, category);
    if (const auto genre = chunk.stringAtPosition(104, aiffTextFieldLength))
        metadata().insert(AIFFKey::genre, *genre);
    const quint64 count = quint16(chunk.shortValueAtPosition(220));
    QStringList descriptors;
    // A descriptor is taken only if its full 50 bytes are there: a chunk of 322 bytes holds two,
    // whatever the count says.
    for (quint64 index = 0; index < count && 222 + aiffTextFieldLength * (index + 1) <= chunk.dataLength(); ++index)
        descriptors.append(
            chunk.stringAtPosition(222 + aiffTextFieldLength * index, aiffTextFieldLength).value_or(QString()));
    metadata().insert(AIFFKey::descriptors, descriptors);
}

void ZEPAudioFileAIFFContent::readCollection(const ZEPAudioFileChunk &chunk)
{
    if (const auto collection = chunk.stringAtPosition(4, aiffTextFieldLength))
        metadata().insert(AIFFKey::collection, *collection);
    if (const auto theme = chunk.stringAtPosition(54, aiffTextFieldLength))
        metadata().insert(AIFFKey::theme, *theme);
}

void ZEPAudioFileAIFFContent::parseMetadataChunk(quint32 type, const QString &key, const ZEPAIFFChunkList &chunks)
{
    // A missing or empty chunk leaves the metadata as it is, so no empty text is stored for the
    // key.
    const auto chunk = chunks.chunkOfType(type);
    if (!chunk || chunk->dataLength() == 0)
        return;
    // Written as UTF-8; older files' Latin-1 still reads.
    if (const auto text = chunk->textAtPosition(0, chunk->dataLength()))
        metadata().insert(key, *text);
}

void ZEPAudioFileAIFFContent::readTexts(const ZEPAIFFChunkList &chunks)
{
    const ZEPAudioMetadataKeyMap &map = ZEPAudioMetadataKeyMap::load();
    for (const auto &entry : map.entries()) {
        const QString native = entry.formats.value(aiffFormat);
        // "COMT" is left out because its text does not start at 0; it is read below.
        if (!native.isEmpty() && native != QLatin1String("COMT"))
            parseMetadataChunk(ZEPStringExtension::fourCharCode(native.left(4)), entry.key, chunks);
    }
    const auto comment = chunks.chunkOfType(commentType);
    if (!comment)
        return;
    // The first comment's text length. Before it come the number of comments (2 bytes), a time
    // stamp (4) and a marker identifier (2); the text starts at 10. Further comments are not read.
    const quint64 count = quint16(comment->shortValueAtPosition(8));
    if (count == 0)
        return;
    if (const auto text = comment->textAtPosition(10, count))
        metadata().insert(AIFFKey::comments, *text);
}

// ---- writing ----

bool ZEPAudioFileAIFFContent::beginWrite(ZEPErrorRef *error)
{
    setEncoding(kAudioFormatLinearPCM);
    // Floating-point samples are written as 32 or 64 bits, so any other float size becomes 32.
    // This precedes the byte order choice, which looks at the bit depth.
    if (isFloatingPoint() && bitDepth() != 64)
        setBitDepth(32);
    // Little-endian is kept for 16-bit integers alone, the one case that makeCommon marks as
    // "sowt".
    if (bitDepth() != 16 || isFloatingPoint())
        setAudioDataByteOrder(ZEPAudioFileChunk::BigEndian);
    if (!hasPlausibleLayout(numberOfChannels(), sampleRate()) || bitDepth() < 1 || bitDepth() > 64
        || (!isFloatingPoint() && bitDepth() > 32))
        return reportFormatError(error, ZEPAudioFileAIFFContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_writing");
    // A marker takes one entry in "MARK", a region or loop two, for its start and end. Slices do
    // not count, as they go into "trns".
    const qsizetype markers = labelsOfType(ZEPAudioLabel::Type::marker).size()
                              + 2 * labelsOfType(ZEPAudioLabel::Type::region).size()
                              + 2 * labelsOfType(ZEPAudioLabel::Type::loop).size();
    // Identifiers run from 1 and are 16 bits wide, as is the count, so 65535 entries fit. 30000
    // regions and 6000 markers make 66000 and are refused before a file is created.
    if (markers > 0xFFFF)
        return reportFormatError(error, ZEPAudioFileAIFFContentError::TooManyLabelsError,
                                 "ZEPAudioFileContent_action_writing");
    setBytesPerSample(quint32((bitDepth() + 7) / 8));
    // The frame count starts from zero for this file; endWrite puts the final value into "COMM".
    setFrames(0);
    if (!makeWriteConverter(error) || !createTemporaryFile(error))
        return false;
    ZEPAudioFileChunk chunk = aiffChunkFor(fileWriter());
    return writeHeaderChunks(chunk, error);
}

bool ZEPAudioFileAIFFContent::writeHeaderChunks(ZEPAudioFileChunk &chunk, ZEPErrorRef *error)
{
    // Plain "AIFF" has no field for a byte order or for floating point, so these samples need the
    // "AIFC" form with a compression type.
    const bool compressed = audioDataByteOrder() == ZEPAudioFileChunk::LittleEndian || isFloatingPoint();
    chunk.appendFourCharCode(formType);
    chunk.appendInt(0);
    chunk.appendFourCharCode(compressed ? ZEPFourCharCode("AIFC") : ZEPFourCharCode("AIFF"));
    // Written as bare bytes and not as a chunk, because the form encloses everything that follows.
    // Its size, the zero at position 4, is known only in endWrite.
    if (!fileWriter()->writeBuffer(chunk.data().constData(), quint64(chunk.data().size()), error))
        return false;
    makeCommon(chunk);
    quint64 position = 0;
    if (!chunk.appendToFile(error) || !fileWriter()->getPosition(position, error))
        return false;
    // Counted back from the end of "COMM": rate (10), bits (2) and the frame count itself (4) make
    // 16. The compression type and empty name add 6. This must stay in step with makeCommon.
    sampleCountPosition_ = position - 16 - (compressed ? 6 : 0);
    // One copy of each list serves the instrument, marker and region chunks, so that a label's
    // index, and with it its marker numbers, is the same in all three.
    const ZEPAudioLabels loops = labelsOfType(ZEPAudioLabel::Type::loop);
    const ZEPAudioLabels regions = labelsOfType(ZEPAudioLabel::Type::region);
    // A make method returns false when it has nothing to write, which is no failure here. When it
    // returns true, the chunk is written and the result of that counts.
    const auto appendIf = [&](bool made) { return !made || chunk.appendToFile(error); };
    if (!appendIf(makeInstrument(chunk, loops)) || !appendIf(makeMarkers(chunk, loops, regions))
        || !appendIf(makeRegionRecords(chunk, loops, regions)) || !appendIf(makeLoopsDescription(chunk))
        || !appendIf(makeTransients(chunk)) || !appendIf(makeCategories(chunk)) || !appendIf(makeCollection(chunk))
        || !writeTexts(chunk, error) || !appendIf(ZEPID3Tag::makeID3Chunk(metadata(), chunk))
        || !appendIf(ZEPIXMLMetadata::makeIXMLChunk(*this, chunk)))
        return false;
    chunk.reset();
    // The sound chunk comes last, so that samples can be added at the end of the file. The two
    // zeros are its offset and block-size fields.
    chunk.setType(soundDataType);
    chunk.appendInt(0);
    chunk.appendInt(0);
    if (!chunk.appendToFile(error) || !fileWriter()->getPosition(position, error))
        return false;
    setAudioData(position, 0);
    // The size field is 4 bytes and the two fields after it take 8, so it starts 12 bytes before
    // the first sample.
    dataChunkSizePosition_ = position - 12;
    return true;
}

void ZEPAudioFileAIFFContent::makeCommon(ZEPAudioFileChunk &chunk) const
{
    chunk.reset();
    chunk.setType(commonType);
    chunk.appendShort(qint16(numberOfChannels()));
    // The frame count, not known yet; endWrite overwrites it at sampleCountPosition_.
    chunk.appendInt(0);
    chunk.appendShort(qint16(bitDepth()));
    chunk.appendAsFloat80(sampleRate());
    const bool littleEndian = audioDataByteOrder() == ZEPAudioFileChunk::LittleEndian;
    // Must be the same condition as the one that chooses "AIFC" in writeHeaderChunks, since the 6
    // extra bytes are counted there.
    if (littleEndian || isFloatingPoint()) {
        chunk.appendFourCharCode(littleEndian       ? ZEPFourCharCode("sowt")
                                 : bitDepth() == 64 ? ZEPFourCharCode("fl64")
                                                    : ZEPFourCharCode("fl32"));
        // An empty compression name: a length byte of 0 and a byte of padding.
        chunk.appendShort(0);
    }
}

namespace {

// The first loop of the phase (the release phase, or any other).
std::shared_ptr<ZEPAudioLabel> aiffLoopOfPhase(const ZEPAudioLabels &loops, bool release)
{
    for (const auto &loop : loops)
        if ((loop->valueForKey(ZEPAudioLabel::MetadataKey::loopPhase).toString() == releasePhase) == release)
            return loop;
    return nullptr;
}

} // namespace

bool ZEPAudioFileAIFFContent::makeInstrument(ZEPAudioFileChunk &chunk, const ZEPAudioLabels &loops)
{
    const QStringList &keys = aiffInstrumentByteKeys();
    // Loops alone are reason enough for the chunk, as their play modes have no other place. Keys
    // that are absent are written as 0.
    if (loops.isEmpty() && !metadata().contains(AIFFKey::gain)
        && std::none_of(keys.begin(), keys.end(), [&](const QString &key) { return metadata().contains(key); }))
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("INST"));
    for (const QString &key : keys)
        chunk.appendByte(quint8(metadata().value(key).toLongLong()));
    chunk.appendShort(qint16(metadata().value(AIFFKey::gain).toLongLong()));
    // Loop n's markers are 2n + 1 and 2n + 2 (step "MARK" numbers loops first).
    for (const bool release : {false, true}) {
        const auto loop = aiffLoopOfPhase(loops, release);
        if (!loop) {
            // Three zeros fill the loop's 6 bytes, so the release loop keeps its offset of 14 when
            // there is no sustain loop.
            for (int field = 0; field < 3; ++field)
                chunk.appendShort(0);
            continue;
        }
        // The third loop has index 2 and so the markers 5 and 6. This relies on makeMarkers
        // writing the loops in the same list order.
        const qint16 first = qint16(2 * loops.indexOf(loop) + 1);
        const bool pingPong =
            loop->valueForKey(ZEPAudioLabel::MetadataKey::loopType).toString() == QLatin1String("forwardBackward");
        // Any loop type but "forwardBackward", or none at all, is written as forward.
        chunk.appendShort(pingPong ? 2 : 1);
        chunk.appendShort(first);
        chunk.appendShort(qint16(first + 1));
    }
    return true;
}

bool ZEPAudioFileAIFFContent::makeMarkers(ZEPAudioFileChunk &chunk, const ZEPAudioLabels &loops,
                                          const ZEPAudioLabels &regions) const
{
    const ZEPAudioLabels markers = labelsOfType(ZEPAudioLabel::Type::marker);
    if (loops.isEmpty() && regions.isEmpty() && markers.isEmpty())
        return false;
    chunk.reset();
    chunk.setType(markerType);
    chunk.appendShort(qint16(quint16(markers.size() + 2 * (regions.size() + loops.size()))));
    // Identifiers start at 1 and rise by one with each entry written, so the order of the calls
    // below decides them.
    qint32 identifier = 1;
    const auto appendMarker = [&](double seconds, const QVariant &name) {
        chunk.appendShort(qint16(quint16(identifier++)));
        chunk.appendInt(qint32(ZEPAudioLabelRecords::framePosition(seconds, sampleRate())));
        chunk.appendAsPascalString(name, true);
    };
    // With 2 loops and 1 region, the loops get 1 to 4 and the region 5 and 6; plain markers go on
    // from 7. makeInstrument and makeRegionRecords work out the same numbers, so this order cannot
    // change alone.
    for (const ZEPAudioLabels *spans : {&loops, &regions})
        for (const auto &span : *spans) {
            const QVariant name = span->valueForKey(ZEPAudioLabel::MetadataKey::name);
            // Start and end carry the same name, and the reader takes the joined label's name from
            // the begin marker or the region record.
            appendMarker(span->start(), name);
            appendMarker(span->end(), name);
        }
    for (const auto &marker : markers)
        appendMarker(marker->location(), marker->valueForKey(ZEPAudioLabel::MetadataKey::name));
    return true;
}

bool ZEPAudioFileAIFFContent::makeRegionRecords(ZEPAudioFileChunk &chunk, const ZEPAudioLabels &loops,
                                                const ZEPAudioLabels &regions) const
{
    if (regions.isEmpty())
        return false;
    chunk.reset();
    chunk.setType(applicationType);
    chunk.appendFourCharCode(regionSignature);
    chunk.appendShort(qint16(regions.size()));
    for (qsizetype index = 0; index < regions.size(); ++index) {
        // Regions come after the loops in "MARK": with 1 loop, the first region has 2 * (1 + 0) +
        // 1 = 3 and so the markers 3 and 4.
        const qint16 first = qint16(2 * (loops.size() + index) + 1);
        chunk.appendShort(qint16(index + 1));
        chunk.appendAsPascalString(regions[index]->valueForKey(ZEPAudioLabel::MetadataKey::name), false);
        chunk.appendShort(first);
        chunk.appendShort(qint16(first + 1));
        // Completes the 15 bytes plus name that readRegionRecords steps over.
        chunk.appendPadOfLength(8);
    }
    return true;
}

bool ZEPAudioFileAIFFContent::makeLoopsDescription(ZEPAudioFileChunk &chunk)
{
    using namespace AIFFKey;
    const QStringList keys{beats, musicalKey, musicalScale, meterNumerator, meterDenominator, playbackType};
    if (std::none_of(keys.begin(), keys.end(), [&](const QString &key) { return metadata().contains(key); }))
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("basc"));
    chunk.appendInt(1);
    // The defaults of 8 beats and a 4/4 meter apply when another of the keys is set but these are
    // not.
    chunk.appendInt(qint32(metadata().value(beats, 8).toLongLong()));
    const qsizetype key = musicalKeyNames().indexOf(metadata().value(musicalKey).toString());
    // Adding 48, a multiple of 12, keeps the note above 0, which the reader needs, without
    // changing the key: "C" is written as 48 and read as 48 % 12 = 0.
    chunk.appendShort(qint16(key < 0 ? -1 : key + 48));
    chunk.appendShort(qint16(musicalScaleNames().indexOf(metadata().value(musicalScale).toString()) + 1));
    chunk.appendShort(qint16(metadata().value(meterNumerator, 4).toLongLong()));
    chunk.appendShort(qint16(metadata().value(meterDenominator, 4).toLongLong()));
    chunk.appendShort(metadata().value(playbackType).toString() == QLatin1String("oneShot") ? 2 : 1);
    chunk.appendPadOfLength(66);
    return true;
}

bool ZEPAudioFileAIFFContent::makeTransients(ZEPAudioFileChunk &chunk) const
{
    ZEPAudioLabels slices = labelsOfType(ZEPAudioLabel::Type::slice);
    if (slices.isEmpty())
        return false;
    // Sorts a copy of the list, so the slices are written by time while the order of the labels
    // themselves stays as it is.
    std::stable_sort(slices.begin(), slices.end(),
                     [](const auto &left, const auto &right) { return left->location() < right->location(); });
    chunk.reset();
    chunk.setType(ZEPFourCharCode("trns"));
    for (const qint16 value : std::initializer_list<qint16>{1, 50, 16, 0})
        chunk.appendShort(value);
    uchar now[4];
    // The one little-endian number in these chunks, so it is converted here and appended as raw
    // bytes.
    qToLittleEndian(quint32(QDateTime::currentSecsSinceEpoch()), now);
    chunk.appendBytes(now, 4);
    // 8 bytes of shorts, 4 of time and these 60 put the slice count at 72, where readTransients
    // looks for it.
    chunk.appendPadOfLength(60);
    chunk.appendInt(qint32(slices.size()));
    for (const auto &slice : slices) {
        chunk.appendShort(1);
        chunk.appendShort(0);
        chunk.appendInt(qint32(ZEPAudioLabelRecords::framePosition(slice->location(), sampleRate())));
        // Two shorts, the position and this padding make a record of 24 bytes.
        chunk.appendPadOfLength(16);
    }
    return true;
}

bool ZEPAudioFileAIFFContent::makeCategories(ZEPAudioFileChunk &chunk)
{
    using namespace AIFFKey;
    if (!metadata().contains(instrument) && !metadata().contains(genre) && !metadata().contains(descriptors))
        return false;
    const QString path = metadata().value(instrument).toString();
    const qsizetype separator = path.indexOf(QLatin1Char('>'));
    chunk.reset();
    chunk.setType(ZEPFourCharCode("cate"));
    chunk.appendInt(1);
    // The first ">" splits the path: "Drums>Kick>Hard" gives "Drums" and "Kick>Hard". Without one,
    // the whole text is the category and the subcategory stays empty.
    chunk.appendAsCStringField(separator < 0 ? path : path.left(separator), aiffTextFieldLength);
    chunk.appendAsCStringField(separator < 0 ? QString() : path.mid(separator + 1), aiffTextFieldLength);
    chunk.appendAsCStringField(metadata().value(genre), aiffTextFieldLength);
    // The genre field ends at 154, and 66 more bytes bring the descriptor count to 220.
    chunk.appendPadOfLength(66);
    const QStringList list = metadata().value(descriptors).toStringList();
    // The count is limited to what a signed short holds, and the loop below stops at the same
    // number, so count and fields agree.
    chunk.appendShort(qint16(std::min<qsizetype>(list.size(), 0x7FFF)));
    for (qsizetype index = 0; index < std::min<qsizetype>(list.size(), 0x7FFF); ++index)
        chunk.appendAsCStringField(list[index], aiffTextFieldLength);
    return true;
}

bool ZEPAudioFileAIFFContent::makeCollection(ZEPAudioFileChunk &chunk)
{
    if (!metadata().contains(AIFFKey::collection) && !metadata().contains(AIFFKey::theme))
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("coll"));
    chunk.appendInt(1);
    chunk.appendAsCStringField(metadata().value(AIFFKey::collection), aiffTextFieldLength);
    chunk.appendAsCStringField(metadata().value(AIFFKey::theme), aiffTextFieldLength);
    return true;
}

bool ZEPAudioFileAIFFContent::writeTexts(ZEPAudioFileChunk &chunk, ZEPErrorRef *error)
{
    // The four text chunks, each under its own key (the key map names the
    // same chunks for the reader).
    for (const AIFFTextChunk &text : aiffTextChunks) {
        const QString key = QLatin1String(text.key);
        if (!metadata().contains(key))
            continue;
        chunk.reset();
        chunk.setType(text.type);
        chunk.appendString(metadata().value(key).toString());
        if (!chunk.appendToFile(error))
            return false;
    }
    const QByteArray comment = metadata().value(AIFFKey::comments).toString().toUtf8();
    // Comments end the list of texts, so having none is success, not failure.
    if (!metadata().contains(AIFFKey::comments))
        return true;
    // The length field has 16 bits and counts UTF-8 bytes, not characters; longer text is cut at
    // 65535 bytes.
    const qsizetype count = std::min<qsizetype>(comment.size(), 0xFFFF);
    chunk.reset();
    chunk.setType(commentType);
    // One comment, followed by a zero time stamp and marker identifier 0. The length then falls at
    // 8 and the text at 10, as readTexts expects.
    chunk.appendShort(1);
    chunk.appendInt(0);
    chunk.appendShort(0);
    chunk.appendShort(qint16(quint16(count)));
    chunk.appendData(comment.left(count));
    return chunk.appendToFile(error);
}

bool ZEPAudioFileAIFFContent::endWrite(ZEPErrorRef *error)
{
    ZEPFileWriter *writer = fileWriter();
    // Without a writer there is no file to finish, for instance when endWrite is called without a
    // successful beginWrite.
    if (!writer)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    const quint64 dataBytes = audioDataBytesWritten();
    quint64 end = 0;
    // Each step runs only if the one before it succeeded. The sound chunk's size includes the 8
    // bytes of its offset and block-size fields, so 4000 bytes of samples are recorded as 4008.
    bool written = finishAudioData(error) && writer->setPosition(dataChunkSizePosition_, error)
                   && writer->writeIntValue(qToBigEndian(qint32(quint32(dataBytes + 8))), error)
                   && writer->setPosition(sampleCountPosition_, error)
                   && writer->writeIntValue(qToBigEndian(qint32(quint32(frames()))), error)
                   && writer->setPositionToEnd(error) && writer->getPosition(end, error);
    // The form's size is a 32-bit field that leaves out its own 8-byte header. A form of 4 GiB or
    // more would wrap around there, so it is reported as an error and the field is not written.
    if (written && end - 8 >= (quint64(1) << 32))
        written = reportFormatError(error, ZEPAudioFileAIFFContentError::TooLargeError,
                                    "ZEPAudioFileContent_action_finishing");
    // Fills in the zero left by writeHeaderChunks: a file of 1000 bytes gets 992.
    written = written && writer->setPosition(4, error)
              && writer->writeIntValue(qToBigEndian(qint32(quint32(end - 8))), error) && writer->flush(error);
    setFileSize(end);
    // The writer is closed after a failure too. The end position stays 0 if an earlier step
    // failed, and the file size is then set to 0.
    closeFileWriter();
    return written;
}
