/*
 * Reads and writes mono big-endian PCM files that carry a fixed 1336-byte header in front of the
 * samples. Parsing loads the whole header, checks rate and sample size, then picks the data size,
 * markers and loops from fixed positions. beginWrite appends the same fields in file order, so its
 * appends and pads must add up to the positions the reader uses. Label times pass through a pair
 * of conversions between seconds and byte positions, which need the rate and the bytes per sample
 * to be set first. The data size is written as zero and filled in by endWrite.
 */
#include "files/formats/ZEPAudioFileSFILContent.h"

#include "files/bytes/ZEPAudioFileChunk.h"

#include <QtEndian>

#include <cmath>

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileSFILContent, "Sound Designer I File", "sd")

namespace {

// beginWrite reaches these positions by appending: 2 + 2 + 180 bytes come to 184, and the 4-byte
// size with 160 bytes of padding leads on to 348.
constexpr quint64 sfilDataSizePosition = 184;
constexpr quint64 sfilMarkersPosition = 348;
constexpr quint64 sfilMarkerLength = 40;
// An entry holds a 2-byte flag, a 4-byte position and a length byte before the name, which leaves
// 40 - 7 = 33 bytes for it.
constexpr quint64 sfilMarkerNameLength = 33;

} // namespace

ZEPAudioFileSFILContent::ZEPAudioFileSFILContent()
{
    setEncoding(kAudioFormatLinearPCM);
    setAudioDataByteOrder(ZEPAudioFileChunk::BigEndian);
    setNumberOfChannels(1);
}

bool ZEPAudioFileSFILContent::supportsURL(const QUrl &url)
{
    // 0x0538 is 1336, the header length that beginWrite writes as the first big-endian short.
    return fileBeginsWithBytes(url, QByteArray("\x05\x38", 2));
}

bool ZEPAudioFileSFILContent::reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const
{
    return reportWithFileName<ZEPAudioFileSFILContentError>(error, code, actionKey);
}

double ZEPAudioFileSFILContent::secondsOfBytePosition(qint32 bytes) const
{
    // Divides by the sample width and the rate, so neither may be zero. At 16 bits and 44100 Hz,
    // byte 176400 is sample 88200, or 2 seconds.
    return double(bytes) / double(bytesPerSample()) / sampleRate();
}

qint32 ZEPAudioFileSFILContent::bytePositionOfSeconds(double seconds) const
{
    // The sample count is rounded before it is multiplied, so a position lands on the start of a
    // sample; rounding bytes could split one. The clamp keeps the conversion to qint32 defined for
    // times too large for the field.
    const double bytes = std::round(seconds * sampleRate()) * double(bytesPerSample());
    return qint32(std::clamp(bytes, double(INT32_MIN), double(INT32_MAX)));
}

// ---- reading ----

bool ZEPAudioFileSFILContent::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    if (!reader)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    adoptFileReader(std::move(reader));
    ZEPAudioFileChunk header;
    header.setFile(fileReader());
    header.setByteOrder(ZEPAudioFileChunk::BigEndian);
    header.setDataLength(HeaderLength);
    if (!header.loadFromFile(error))
        return false;
    const double rate = header.intValueAtPosition(1020);
    const qint16 bits = header.shortValueAtPosition(1028);
    if (!hasPlausibleLayout(1, rate) || bits < 8 || bits > 32 || bits % 8 != 0)
        return reportFormatError(error, ZEPAudioFileSFILContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_parsing");
    setNumberOfChannels(1);
    setSampleRate(rate);
    setBitDepth(quint64(bits));
    setBytesPerSample(quint32(bits / 8));
    setBitrate(quint64(double(bits) * rate));
    // A negative size becomes 0 here; in the unsigned comparison below it would turn into a huge
    // number and claim the whole rest of the file.
    const qint64 dataSize = std::max<qint32>(header.intValueAtPosition(sfilDataSizePosition), 0);
    setAudioData(HeaderLength, std::min(quint64(dataSize), fileSize() - HeaderLength));
    setFramesFromData();

    for (int index = 0; index < MarkerCount; ++index) {
        const quint64 entry = sfilMarkersPosition + sfilMarkerLength * quint64(index);
        // Zero flags a used entry; beginWrite puts 1 into the first byte of an unused one.
        if (header.charValueAtPosition(entry) != 0)
            continue;
        auto marker = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker);
        marker->setLocation(secondsOfBytePosition(header.intValueAtPosition(entry + 2)));
        // The length byte never reaches past the entry.
        const quint64 nameLength =
            std::min<quint64>(quint8(header.charValueAtPosition(entry + 6)), sfilMarkerNameLength);
        if (const auto name = header.stringAtPosition(entry + 7, nameLength))
            marker->setValueForKey(*name, ZEPAudioLabel::MetadataKey::name);
        labels().append(marker);
    }
    readLoop(header, 752, 1332);
    readLoop(header, 1324, 1333);
    return true;
}

void ZEPAudioFileSFILContent::readLoop(const ZEPAudioFileChunk &header, quint64 start, quint64 typePosition)
{
    const qint32 first = header.intValueAtPosition(start);
    // A start of -1 marks an absent loop, as appendLoop writes it; the end is not consulted.
    if (first == -1)
        return;
    auto loop = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::loop);
    loop->setStart(secondsOfBytePosition(first));
    loop->setEnd(secondsOfBytePosition(header.intValueAtPosition(start + 4)));
    const qint8 type = header.charValueAtPosition(typePosition);
    // Other type values keep the loop but leave it without a type.
    if (type == 1 || type == 2)
        loop->setValueForKey(type == 1 ? QStringLiteral("forward") : QStringLiteral("forwardBackward"),
                             ZEPAudioLabel::MetadataKey::loopType);
    labels().append(loop);
}

// ---- writing ----

void ZEPAudioFileSFILContent::appendLoop(ZEPAudioFileChunk &header, const ZEPAudioLabels &loops, qsizetype index) const
{
    // An absent loop still takes its 8 bytes, or every field after it would shift.
    if (index >= loops.size()) {
        header.appendInt(-1);
        header.appendInt(-1);
        return;
    }
    header.appendInt(bytePositionOfSeconds(loops[index]->start()));
    header.appendInt(bytePositionOfSeconds(loops[index]->end()));
}

bool ZEPAudioFileSFILContent::beginWrite(ZEPErrorRef *error)
{
    setNumberOfChannels(1);
    setEncoding(kAudioFormatLinearPCM);
    setAudioDataByteOrder(ZEPAudioFileChunk::BigEndian);
    setFloatingPoint(false);
    // A refused layout returns here, before a temporary file is created.
    if (!hasPlausibleLayout(1, sampleRate()) || bitDepth() < 8 || bitDepth() > 32 || bitDepth() % 8 != 0)
        return reportFormatError(error, ZEPAudioFileSFILContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_writing");
    // bytePositionOfSeconds multiplies by this when the markers and loops are appended below.
    setBytesPerSample(quint32(bitDepth() / 8));
    setFrames(0);
    if (!makeWriteConverter(error) || !createTemporaryFile(error))
        return false;
    ZEPAudioFileChunk header;
    header.setByteOrder(ZEPAudioFileChunk::BigEndian);
    header.appendShort(qint16(HeaderLength));
    header.appendShort(32);
    header.appendPadOfLength(180);
    header.appendInt(0);
    header.appendPadOfLength(160);
    const ZEPAudioLabels markers = labelsOfType(ZEPAudioLabel::Type::marker);
    for (qsizetype index = 0; index < MarkerCount; ++index) {
        if (index >= markers.size()) {
            header.appendByte(1);
            header.appendPadOfLength(sfilMarkerLength - 1);
            continue;
        }
        const QByteArray name =
            ZEPAudioFileChunk::lossyASCII(markers[index]->valueForKey(ZEPAudioLabel::MetadataKey::name))
                .left(qsizetype(sfilMarkerNameLength));
        header.appendShort(0);
        header.appendInt(bytePositionOfSeconds(markers[index]->location()));
        header.appendByte(quint8(name.size()));
        header.appendData(name);
        // Flag, position and length byte make 7 bytes, so a 5-byte name needs 28 bytes of padding
        // to fill the 40.
        header.appendPadOfLength(sfilMarkerLength - 7 - quint64(name.size()));
    }
    // Ten entries of 40 bytes end at 748; this field brings the first loop to 752, where
    // parseFromReader looks for it.
    header.appendInt(0);
    const ZEPAudioLabels loops = labelsOfType(ZEPAudioLabel::Type::loop);
    appendLoop(header, loops, 0);
    // The first loop ends at 760, and 260 bytes lead to the rate at 1020.
    header.appendPadOfLength(260);
    header.appendInt(qint32(sampleRate()));
    // The sample period in whole microseconds, 22 for 44100 Hz. The parser takes only the rate.
    header.appendInt(qint32(1000000.0 / sampleRate()));
    header.appendShort(qint16(bitDepth()));
    // The bit depth ends at 1030, so the second loop starts at 1324.
    header.appendPadOfLength(294);
    appendLoop(header, loops, 1);
    for (qsizetype index = 0; index < 2; ++index) {
        // A missing loop and any other type are written as 1.
        const bool pingPong = index < loops.size()
                              && loops[index]->valueForKey(ZEPAudioLabel::MetadataKey::loopType).toString()
                                     == QLatin1String("forwardBackward");
        header.appendByte(pingPong ? 2 : 1);
    }
    header.appendShort(0);
    setAudioData(HeaderLength, 0);
    return fileWriter()->writeData(header.data(), error);
}

bool ZEPAudioFileSFILContent::endWrite(ZEPErrorRef *error)
{
    ZEPFileWriter *writer = fileWriter();
    if (!writer)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    const quint64 dataBytes = audioDataBytesWritten();
    const bool written = writer->setPosition(sfilDataSizePosition, error)
                         && writer->writeIntValue(qToBigEndian(qint32(dataBytes)), error) && writer->flush(error);
    // The size is set and the writer closed even when the patch failed; the return value carries
    // the failure.
    setFileSize(HeaderLength + dataBytes);
    closeFileWriter();
    return written;
}
