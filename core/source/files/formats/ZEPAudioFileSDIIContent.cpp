/*
 * Parses a file whose samples fill the data part from byte 0 and whose layout and labels sit in
 * its resources. parseFromReader fetches the resources and hands them to parseWithResources, which
 * reads the sample size, rate and channels from text, checks them, and passes the layout to the
 * PCM base class that does the reading. Markers, regions and loops come last, because their frame
 * positions are divided by the sample rate to get seconds.
 */
#include "files/formats/ZEPAudioFileSDIIContent.h"

#include "files/bytes/ZEPAudioFileChunk.h"
#include "foundation/data/ZEPFourCharCode.h"

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileSDIIContent, "Sound Designer II Audio File", "sd2")

namespace {

constexpr quint32 sdiiStringType = ZEPFourCharCode("STR ");

// The resource's bytes as a big-endian chunk whose typed reads never leave them.
ZEPAudioFileChunk sdiiChunkOf(const QByteArray &data)
{
    ZEPAudioFileChunk chunk;
    chunk.setByteOrder(ZEPAudioFileChunk::BigEndian);
    chunk.appendData(data);
    return chunk;
}

// The result points into the given list, so it is valid only while that list lives unchanged. The
// first match wins.
const QByteArray *sdiiResource(const QList<ZEPFileResource> &resources, quint32 type)
{
    for (const ZEPFileResource &resource : resources)
        if (resource.type == type && resource.ID == 1000)
            return &resource.data;
    return nullptr;
}

} // namespace

ZEPAudioFileSDIIContent::ZEPAudioFileSDIIContent()
{
    setEncoding(kAudioFormatLinearPCM);
    setAudioDataByteOrder(ZEPAudioFileChunk::BigEndian);
}

bool ZEPAudioFileSDIIContent::supportsURL(const QUrl &url)
{
    auto reader = uncachedReaderOfFile(url);
    if (!reader)
        return false;
    const auto &resources = reader->resources();
    return resources && !resources->isEmpty();
}

bool ZEPAudioFileSDIIContent::reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const
{
    return reportWithFileName<ZEPAudioFileSDIIContentError>(error, code, actionKey);
}

bool ZEPAudioFileSDIIContent::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    if (!reader)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    // Taken before the reader is moved away. A file without resources gives an empty list, which
    // leaves the sample size at 0 and fails the layout check.
    const QList<ZEPFileResource> resources = reader->resources().value_or(QList<ZEPFileResource>());
    return parseWithResources(std::move(reader), resources, error);
}

bool ZEPAudioFileSDIIContent::parseWithResources(std::unique_ptr<ZEPFileReader> reader,
                                                 const QList<ZEPFileResource> &resources, ZEPErrorRef *error)
{
    if (!reader)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    // Comes before the layout because it sets the file size, which becomes the length of the audio
    // data below.
    adoptFileReader(std::move(reader));
    setAudioDataByteOrder(ZEPAudioFileChunk::BigEndian);
    setEncoding(kAudioFormatLinearPCM);
    setFloatingPoint(false);
    quint64 bytes = 0;
    quint64 channels = 0;
    double rate = 0.0;
    // The order of the resources does not matter, and a later duplicate replaces an earlier one. A
    // missing or unreadable sample size stays 0 and is refused after the loop.
    for (const ZEPFileResource &resource : resources) {
        if (resource.type != sdiiStringType)
            continue;
        // A Pascal string: the length byte, then the text.
        const QString text = QString::fromUtf8(resource.data.mid(1)).trimmed();
        if (resource.ID == 1000)
            bytes = text.toULongLong();
        else if (resource.ID == 1001)
            rate = text.toDouble();
        else if (resource.ID == 1002)
            channels = text.toULongLong();
    }
    if (bytes < 1 || bytes > 4 || !hasPlausibleLayout(channels, rate))
        return reportFormatError(error, ZEPAudioFileSDIIContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_parsing");
    setBitDepth(bytes * 8);
    setBytesPerSample(quint32(bytes));
    setNumberOfChannels(channels);
    setSampleRate(rate);
    // 2 bytes, 2 channels and 44100 Hz give 16 * 2 * 44100 = 1411200 bits per second.
    setBitrate(quint64(double(bytes * 8) * double(channels) * rate));
    // The frame count divides this length by the frame size, so the sample size and channels have
    // to be set by now.
    setAudioData(0, fileSize());
    setFramesFromData();
    if (const QByteArray *markers = sdiiResource(resources, ZEPFourCharCode("sdML")))
        readMarkers(*markers);
    if (const QByteArray *regions = sdiiResource(resources, ZEPFourCharCode("ddRL")))
        readRegions(*regions);
    if (const QByteArray *loops = sdiiResource(resources, ZEPFourCharCode("sdLL")))
        readLoops(*loops);
    return true;
}

void ZEPAudioFileSDIIContent::readMarkers(const QByteArray &data)
{
    const ZEPAudioFileChunk chunk = sdiiChunkOf(data);
    const qint16 count = chunk.shortValueAtPosition(6);
    const quint64 length = chunk.dataLength();
    // Each entry takes at least 20 bytes and its name stays inside the data.
    quint64 offset = 8;
    // The stored count is only an upper bound: the data's end can stop the walk sooner, and a
    // negative count reads nothing.
    for (qint16 index = 0; index < count && offset + 20 <= length; ++index) {
        const quint64 nameLength = quint32(chunk.intValueAtPosition(offset + 16));
        // The loop condition keeps this subtraction from going below zero. In 60 bytes, an entry
        // at 8 leaves room for a name of 32; a negative stored length becomes a huge unsigned one
        // and ends the walk.
        if (nameLength > length - offset - 20)
            return;
        auto marker = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker);
        marker->setLocation(double(chunk.intValueAtPosition(offset + 4)) / sampleRate());
        if (const auto name = chunk.dataAtPosition(offset + 20, nameLength); name && !name->isEmpty())
            marker->setValueForKey(QString::fromLatin1(*name), ZEPAudioLabel::MetadataKey::name);
        labels().append(marker);
        // Entries follow each other without padding: one at 8 with a 5-byte name puts the next at
        // 33.
        offset += 20 + nameLength;
    }
}

void ZEPAudioFileSDIIContent::readRegions(const QByteArray &data)
{
    constexpr quint64 recordLength = 56;
    const ZEPAudioFileChunk chunk = sdiiChunkOf(data);
    // No count is read here; whole records are taken while they fit. 130 bytes hold two, at 18 and
    // 74, but 129 bytes only one.
    for (quint64 offset = 18; offset + recordLength <= chunk.dataLength(); offset += recordLength) {
        const qint32 first = chunk.intValueAtPosition(offset + 4);
        const qint32 end = chunk.intValueAtPosition(offset + 8);
        auto region = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::region);
        region->setLocation(double(first) / sampleRate());
        // Widened to 64 bits first, since the difference of two 32-bit positions can overflow 32
        // bits.
        region->setLength(double(qint64(end) - qint64(first)) / sampleRate());
        // The name's length byte allows at most 31 characters inside the record.
        const quint64 nameLength = std::min<quint64>(quint8(chunk.charValueAtPosition(offset + 24)), recordLength - 25);
        if (const auto name = chunk.dataAtPosition(offset + 25, nameLength); name && !name->isEmpty())
            region->setValueForKey(QString::fromLatin1(*name), ZEPAudioLabel::MetadataKey::name);
        labels().append(region);
    }
}

void ZEPAudioFileSDIIContent::readLoops(const QByteArray &data)
{
    constexpr quint64 recordLength = 14;
    const ZEPAudioFileChunk chunk = sdiiChunkOf(data);
    const qint16 count = chunk.shortValueAtPosition(6);
    quint64 offset = 8;
    // Both the count and the size limit the walk: with a count of 3 but only 40 bytes, the loops
    // at 8 and 22 are read and the one at 36 is not.
    for (qint16 index = 0; index < count && offset + recordLength <= chunk.dataLength(); ++index) {
        const qint32 first = chunk.intValueAtPosition(offset);
        const qint32 end = chunk.intValueAtPosition(offset + 4);
        auto loop = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::loop);
        loop->setLocation(double(first) / sampleRate());
        loop->setLength(double(qint64(end) - qint64(first)) / sampleRate());
        const qint16 mode = chunk.shortValueAtPosition(offset + 10);
        // Any other mode still adds the loop, just without a loop type.
        if (mode == 117 || mode == 118)
            loop->setValueForKey(mode == 117 ? QStringLiteral("forward") : QStringLiteral("forwardBackward"),
                                 ZEPAudioLabel::MetadataKey::loopType);
        labels().append(loop);
        offset += recordLength;
    }
}
