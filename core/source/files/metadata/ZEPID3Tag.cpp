/*
 * Reads ID3v2.2, 2.3 and 2.4 tags into common metadata and writes metadata as a 2.4 tag. Reading
 * goes from parseID3Tag or parseID3Chunk to parseID3TagData, which settles the version, flags and
 * extended header; parseFrames then walks the frames, frameValue decodes each one and storeFrame
 * files it under the keys of the shared key map. Writing takes the map's items, builds a body for
 * each with frameBody and joins them in tagData. Damaged input ends or skips the affected part,
 * and values stored before it stay.
 */
#include "files/metadata/ZEPID3Tag.h"

#include "files/bytes/ZEPAudioFileChunk.h"
#include "files/bytes/ZEPFileReader.h"
#include "files/metadata/ZEPAudioMetadataKeyMap.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/data/ZEPFourCharCode.h"

#include <QFile>
#include <QtEndian>

#include <optional>

namespace {

// Common keys that storeFrame treats specially. They are compared with the entries' keys, so they
// must be spelled as in the key map.
const QString genreKey = QStringLiteral("genre");
const QString trackNumberKey = QStringLiteral("trackNumber");
const QString numberOfTracksKey = QStringLiteral("numberOfTracks");
// Must agree with the version byte 4 and the synchsafe frame sizes that tagData writes.
const QString writtenFormat = QStringLiteral("id3v24");

// The values are those of the encoding byte that begins text, comment and picture frames.
enum TextEncoding : quint8
{
    Latin1 = 0,
    UTF16WithByteOrderMark = 1,
    UTF16BigEndian = 2,
    UTF8 = 3,
};

quint32 bigEndian32(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// The bytes with every 0xFF 0x00 pair back to 0xFF.
QByteArray withoutUnsynchronisation(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        out.append(bytes[index]);
        // Only the zero right after 0xFF goes, so FF 00 00 becomes FF 00. A 0xFF at the very end
        // stays.
        if (uchar(bytes[index]) == 0xFF && index + 1 < bytes.size() && bytes[index + 1] == 0)
            ++index;
    }
    return out;
}

bool isWideEncoding(quint8 encoding) noexcept
{
    return encoding == UTF16WithByteOrderMark || encoding == UTF16BigEndian;
}

// The offset just past the zero terminator of a text that starts at
// `from` (two zero bytes on a character boundary for the UTF-16
// encodings); none when the bytes end first.
std::optional<qsizetype> pastTerminator(const QByteArray &bytes, qsizetype from, quint8 encoding)
{
    if (isWideEncoding(encoding)) {
        // Moving in pairs keeps zeros of two neighbouring characters from passing as the end: 41
        // 00 00 01 holds no terminator.
        for (qsizetype at = from; at + 1 < bytes.size(); at += 2)
            if (bytes[at] == 0 && bytes[at + 1] == 0)
                return at + 2;
        return std::nullopt;
    }
    const qsizetype at = bytes.indexOf('\0', from);
    return at < 0 ? std::nullopt : std::optional<qsizetype>(at + 1);
}

// Puts each character together from its two bytes, so the machine's own byte order does not
// matter. An odd last byte is dropped.
QString utf16(const QByteArray &bytes, bool littleEndian)
{
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype at = 0; at + 1 < bytes.size(); at += 2) {
        const uchar first = uchar(bytes[at]);
        const uchar second = uchar(bytes[at + 1]);
        text.append(QChar(littleEndian ? char16_t(first | (second << 8)) : char16_t((first << 8) | second)));
    }
    return text;
}

// A text in one of the four encodings, up to its first zero character;
// none for an unknown encoding or UTF-16 without its byte-order mark.
std::optional<QString> decodedText(const QByteArray &bytes, quint8 encoding)
{
    QString text;
    switch (encoding) {
    case Latin1:
        text = QString::fromLatin1(bytes);
        break;
    case UTF16WithByteOrderMark:
        // No bytes at all is an empty text; a single byte cannot hold the mark and is undecodable.
        if (bytes.size() < 2)
            return bytes.isEmpty() ? std::optional<QString>(QString()) : std::nullopt;
        if (uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
            text = utf16(bytes.mid(2), true);
        else if (uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF)
            text = utf16(bytes.mid(2), false);
        else
            return std::nullopt;
        break;
    case UTF16BigEndian:
        text = utf16(bytes, false);
        break;
    case UTF8:
        text = QString::fromUtf8(bytes);
        break;
    default:
        return std::nullopt;
    }
    // Of several strings separated by zeros only the first is kept. A text that lacks its
    // terminator is taken whole.
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

// What the frame walk needs to know about a tag version: the header and identifier lengths in
// bytes, and the format name under which the key map lists its frames.
struct Version
{
    quint8 major;
    qsizetype frameHeaderLength;
    qsizetype idLength;
    QString keyMapFormat;
};

// A version without a case here makes parseID3TagData leave the tag unread. The frame header is 3
// identifier and 3 size bytes in 2.2, and 4 identifier, 4 size and 2 flag bytes in 2.3 and 2.4.
std::optional<Version> versionOf(quint8 major)
{
    switch (major) {
    case 2:
        return Version{2, 6, 3, QStringLiteral("id3v22")};
    case 3:
        return Version{3, 10, 4, QStringLiteral("id3v23")};
    case 4:
        return Version{4, 10, 4, QStringLiteral("id3v24")};
    default:
        return std::nullopt;
    }
}

// The frame size field: 3 bytes in 2.2, 4 in 2.3, synchsafe in 2.4
// (unless a byte has its top bit set: some writers put plain sizes there).
quint32 frameSize(const QByteArray &body, qsizetype at, const Version &version)
{
    if (version.major == 2)
        return (quint32(uchar(body[at + 3])) << 16) | (quint32(uchar(body[at + 4])) << 8) | uchar(body[at + 5]);
    const quint32 field = bigEndian32(body, at + 4);
    // The bytes 00 00 02 01 mean 2 * 128 + 1 = 257 as a synchsafe size, but 513 as a plain one.
    if (version.major == 4 && (field & 0x80808080u) == 0)
        return ZEPID3Tag::decodedSynchsafeValue(field);
    return field;
}

// The frame's data after the flags' extra bytes are taken off and its
// unsynchronisation undone; none for a compressed or encrypted frame.
std::optional<QByteArray> frameData(QByteArray data, quint8 formatFlags, const Version &version, bool unsynchronised)
{
    // Unsynchronisation is not handled in this branch, because parseID3TagData has already undone
    // it for the whole body of a 2.2 or 2.3 tag.
    if (version.major == 3) {
        if (formatFlags & 0xC0)
            return std::nullopt;
        if (formatFlags & 0x20) // grouping identity
            data.remove(0, 1);
        return data;
    }
    // 2.4 assigns other flag bits than 2.3: compression and encryption are 0x0C and grouping is
    // 0x40, so the two branches cannot share their masks.
    if (version.major == 4) {
        if (formatFlags & 0x0C)
            return std::nullopt;
        if (formatFlags & 0x40)
            data.remove(0, 1);
        // Data shorter than these four bytes becomes empty, and frameValue gives no value for it.
        if (formatFlags & 0x01) // data length indicator
            data.remove(0, 4);
        if ((formatFlags & 0x02) || unsynchronised)
            data = withoutUnsynchronisation(data);
    }
    return data;
}

// A picture frame's image bytes: after encoding, MIME type (2.2: a
// three-letter format), picture type and description.
std::optional<QVariant> pictureValue(const QByteArray &data, const Version &version)
{
    if (data.isEmpty())
        return std::nullopt;
    const quint8 encoding = quint8(data[0]);
    qsizetype at = 1;
    // In 2.2 the format has a fixed length and no terminator, so the description starts at 1 + 3 +
    // 1 = 5.
    if (version.major == 2) {
        at += 3;
    } else {
        // The MIME type is Latin-1 whatever the encoding byte says; that byte applies to the
        // description only.
        const auto pastType = pastTerminator(data, at, Latin1);
        if (!pastType)
            return std::nullopt;
        at = *pastType;
    }
    at += 1; // picture type
    if (at > data.size())
        return std::nullopt;
    const auto pastDescription = pastTerminator(data, at, encoding);
    if (!pastDescription)
        return std::nullopt;
    return QVariant(data.mid(*pastDescription));
}

// A comment frame's text: after encoding, language and description.
std::optional<QVariant> commentValue(const QByteArray &data)
{
    // The encoding byte and the three language bytes come before the description, which is why the
    // search below starts at 4.
    if (data.size() < 4)
        return std::nullopt;
    const quint8 encoding = quint8(data[0]);
    const auto pastDescription = pastTerminator(data, 4, encoding);
    if (!pastDescription)
        return std::nullopt;
    const auto text = decodedText(data.mid(*pastDescription), encoding);
    return text ? std::optional<QVariant>(*text) : std::nullopt;
}

// Pictures give bytes and the other frames text. A frame with any other identifier is read as an
// encoding byte and a text; if the key map does not list it, storeFrame drops the result.
std::optional<QVariant> frameValue(const QString &id, const QByteArray &data, const Version &version)
{
    if (id == u"APIC" || id == u"PIC")
        return pictureValue(data, version);
    if (id == u"COMM" || id == u"COM")
        return commentValue(data);
    if (data.isEmpty())
        return std::nullopt;
    const auto text = decodedText(data.mid(1), quint8(data[0]));
    return text ? std::optional<QVariant>(*text) : std::nullopt;
}

// Lets parseFrames pass over empty frames, so that they do not replace a value stored from an
// earlier one.
bool isEmptyValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString().isEmpty() : value.toByteArray().isEmpty();
}

void storeFrame(const ZEPAudioMetadataKeyMap &map, const Version &version, const QString &id, QVariant value,
                QVariantMap &metadata)
{
    for (const auto &entry : map.entriesMatching(version.keyMapFormat, id)) {
        // A genre stored as a number, such as "17" or "(17)", is replaced by its name from the
        // genre list.
        if (entry.key == genreKey)
            value = ZEPID3Tag::genreStringForID3GenreNumber(value.toString());
        if (entry.valueType == ZEPAudioMetadataKeyMap::realValueType && value.typeId() == QMetaType::QString) {
            // "3/12": track 3 of 12.
            const QStringList parts = value.toString().split(QLatin1Char('/'));
            // The total is stored only when something follows the slash, so "3/" sets the track
            // number alone.
            if (entry.key == trackNumberKey && parts.size() >= 2 && !parts[1].trimmed().isEmpty())
                metadata.insert(numberOfTracksKey, parts[1].trimmed().toDouble());
            // The part before the slash is the number itself, 3 for "3/12". Text without a number
            // gives 0.
            value = parts[0].trimmed().toDouble();
        }
        // When several frames fill the same key, the last one in the tag wins.
        metadata.insert(entry.key, value);
    }
}

void parseFrames(const QByteArray &body, const Version &version, bool unsynchronised, QVariantMap &metadata)
{
    const auto &map = ZEPAudioMetadataKeyMap::load();
    qsizetype at = 0;
    // The whole frame header must fit, which keeps the size field read by frameSize and the flag
    // byte at offset 9 inside the body.
    while (at + version.frameHeaderLength <= body.size()) {
        if (body[at] == 0)
            return; // padding
        const QString id = QString::fromLatin1(body.mid(at, version.idLength));
        const quint32 size = frameSize(body, at, version);
        const qsizetype dataStart = at + version.frameHeaderLength;
        // Without a valid size the next frame cannot be found, so the walk ends. Frames stored so
        // far are kept.
        if (size > quint64(body.size() - dataStart))
            return;
        const quint8 formatFlags = version.major == 2 ? 0 : quint8(body[at + 9]);
        const auto data = frameData(body.mid(dataStart, size), formatFlags, version, unsynchronised);
        // A frame that is empty or cannot be decoded is passed over, and the walk goes on after
        // its stored size.
        if (size != 0 && data) {
            const auto value = frameValue(id, *data, version);
            if (value && !isEmptyValue(*value))
                storeFrame(map, version, id, *value, metadata);
        }
        at = dataStart + qsizetype(size);
    }
}

// Numbers are printed from their double value, so a track number of 3.0 becomes "3". Types without
// a case give an empty text, and frameBody then writes no frame.
QString textOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toDouble());
    default:
        return {};
    }
}

// A frame's body for the value; empty when there is nothing to write.
QByteArray frameBody(const QString &id, const QVariant &value)
{
    if (id == u"APIC") {
        const QByteArray image = value.toByteArray();
        // Only a byte array counts as an image; a text stored under a picture's key is not
        // written.
        if (value.typeId() != QMetaType::QByteArray || image.isEmpty())
            return {};
        // The three zeros are the end of the MIME type, the picture type 0 and the end of an empty
        // description, in the order pictureValue reads them.
        return QByteArray(1, char(Latin1)) + ZEPID3Tag::imageMIMEType(image) + '\0' + '\0' + '\0' + image;
    }
    const QByteArray text = textOf(value).toUtf8();
    if (text.isEmpty())
        return {};
    // "XXX" is the language code for an unknown language, and the zero ends an empty description.
    // The text runs to the end of the frame.
    if (id == u"COMM")
        return QByteArray(1, char(UTF8)) + "XXX" + '\0' + text;
    return QByteArray(1, char(UTF8)) + text + '\0';
}

void appendBigEndian(QByteArray &bytes, quint32 value)
{
    char field[4];
    qToBigEndian(value, field);
    bytes.append(field, 4);
}

// The genre names the numbered genres stand for, read once from the
// compiled-in resource (empty when it cannot be read).
const QVariantList &id3Genres()
{
    // Set up once, even when several threads get here together. A failed read is kept as well, and
    // genre numbers then stay as they were stored.
    static const QVariantList genres = [] {
        QFile file(QStringLiteral(":/core/ID3Genres.plist"));
        return file.open(QIODevice::ReadOnly) ? ZEPPropertyList::read(file.readAll()).toList() : QVariantList();
    }();
    return genres;
}

} // namespace

// Each byte carries seven bits and its top bit is ignored, so the result stays below 2^28.
quint32 ZEPID3Tag::decodedSynchsafeValue(quint32 field) noexcept
{
    return ((field >> 24) & 0x7F) << 21 | ((field >> 16) & 0x7F) << 14 | ((field >> 8) & 0x7F) << 7 | (field & 0x7F);
}

quint32 ZEPID3Tag::encodedSynchsafeValue(quint32 value) noexcept
{
    // The reverse of decodedSynchsafeValue: 257 has 1 in its low seven bits and 2 in the next
    // seven, which gives 00 00 02 01. Bits from 2^28 up are lost, so the value must be smaller
    // than that.
    return (value & 0x7F) | ((value << 1) & 0x7F00) | ((value << 2) & 0x7F0000) | ((value << 3) & 0x7F000000);
}

QString ZEPID3Tag::genreStringForID3GenreNumber(const QString &text)
{
    // Any other character means the text is already a name, or a number with a name as in
    // "(17)Rock", and it is returned unchanged.
    for (const QChar character : text)
        if (!character.isDigit() && character != u'(' && character != u')' && character != QChar(0))
            return text;
    QString number = text;
    while (!number.isEmpty() && (number.front() == u'(' || number.front() == u')' || number.front() == QChar(0)))
        number.remove(0, 1);
    while (!number.isEmpty() && (number.back() == u'(' || number.back() == u')' || number.back() == QChar(0)))
        number.chop(1);
    bool isNumber = false;
    const int index = number.isEmpty() ? 0 : number.toInt(&isNumber);
    // "(4)(5)" is stripped to "4)(5", which is no number, so the stored text is returned with its
    // brackets.
    if (!number.isEmpty() && !isNumber)
        return text;
    const QVariantList &genres = id3Genres();
    // A number past the end of the list has no name and stays as stored.
    if (index < 0 || index >= genres.size())
        return text;
    return genres[index].toString();
}

// Gives 0 when no tag header can be read at `position`, which parseID3Tag takes to mean that there
// is no tag. The reader's position is changed.
quint64 ZEPID3Tag::tagLengthAtPosition(ZEPFileReader &reader, quint64 position)
{
    QByteArray header;
    if (!reader.setPosition(position) || !reader.getData(header, HeaderLength) || !header.startsWith("ID3"))
        return 0;
    // The size field counts neither the header nor the footer that a 2.4 tag may have. A field of
    // 257 with a footer gives 10 + 257 + 10 = 277 bytes.
    const quint64 footer = (quint8(header[3]) == 4 && (quint8(header[5]) & 0x10)) ? HeaderLength : 0;
    return HeaderLength + decodedSynchsafeValue(bigEndian32(header, 6)) + footer;
}

void ZEPID3Tag::parseID3Tag(ZEPFileReader &reader, quint64 position, QVariantMap &metadata)
{
    const quint64 length = tagLengthAtPosition(reader, position);
    const quint64 fileLength = reader.length();
    // The position is checked before the subtraction below, which is unsigned and would wrap past
    // the end of the file. A tag cut short by the end of the file is read as far as it goes.
    if (length == 0 || position >= fileLength)
        return;
    QByteArray tag;
    if (reader.setPosition(position) && reader.getData(tag, std::min(length, fileLength - position)))
        parseID3TagData(tag, metadata);
}

void ZEPID3Tag::parseID3TagData(const QByteArray &tag, QVariantMap &metadata)
{
    if (tag.size() < qsizetype(HeaderLength) || !tag.startsWith("ID3"))
        return;
    const auto version = versionOf(quint8(tag[3]));
    if (!version) {
        qDebug("found ID3v2%c header", char('0' + std::min<int>(quint8(tag[3]), 9)));
        return;
    }
    const quint8 flags = quint8(tag[5]);
    const quint32 size = decodedSynchsafeValue(bigEndian32(tag, 6));
    // Taking the smaller length leaves a footer out of the body and copes with a tag that was cut
    // short.
    QByteArray body = tag.mid(HeaderLength, std::min<qsizetype>(size, tag.size() - HeaderLength));
    const bool unsynchronised = flags & 0x80;
    // Up to 2.3 the frame sizes count the bytes after decoding, so the body is decoded before the
    // walk. In 2.4 they count the bytes as stored, and frameData decodes frame by frame.
    if (unsynchronised && version->major < 4)
        body = withoutUnsynchronisation(body);
    if (flags & 0x40) {
        if (version->major == 2 || body.size() < 4)
            return; // 2.2: the whole tag is compressed
        const quint32 extended = bigEndian32(body, 0);
        // The 2.3 size leaves out its own four bytes, so a field of 6 skips 10. The 2.4 size is
        // synchsafe and includes them, so a field of 6 skips 6.
        const quint64 skip = version->major == 3 ? quint64(extended) + 4 : decodedSynchsafeValue(extended);
        if (skip > quint64(body.size()))
            return;
        body.remove(0, qsizetype(skip));
    }
    parseFrames(body, *version, unsynchronised, metadata);
}

void ZEPID3Tag::parseID3Chunk(const ZEPAudioFileChunk &chunk, QVariantMap &metadata)
{
    // Reads no more than the largest tag with its header and footer, however long the chunk is.
    const quint64 length = std::min<quint64>(chunk.dataLength(), quint64(MaximumTagSize) + 2 * HeaderLength);
    if (const auto tag = chunk.dataAtPosition(0, length))
        parseID3TagData(*tag, metadata);
}

bool ZEPID3Tag::hasID3Metadata(const QVariantMap &metadata)
{
    const auto &map = ZEPAudioMetadataKeyMap::load();
    // Builds the same bodies as tagData, so a mapped key whose value yields no frame does not
    // count as metadata.
    for (const auto &[id, value] : map.itemsToWrite(writtenFormat, metadata))
        if (!frameBody(id, value).isEmpty())
            return true;
    return false;
}

QByteArray ZEPID3Tag::tagData(const QVariantMap &metadata)
{
    // The length is given because the text contains zero bytes: version 4, revision 0 and no
    // flags.
    QByteArray tag("ID3\x04\x00\x00", 6);
    // Holds the place of the tag size, which is known only after the frames are added and is
    // filled in at the end.
    appendBigEndian(tag, 0);
    const auto &map = ZEPAudioMetadataKeyMap::load();
    for (const auto &[id, value] : map.itemsToWrite(writtenFormat, metadata)) {
        const QByteArray body = frameBody(id, value);
        const QByteArray name = id.toLatin1();
        // A frame that would take the content past MaximumTagSize is left out, while smaller ones
        // after it may still fit. The two HeaderLength terms are the frame's own header and the
        // tag header, which the limit does not count.
        if (body.isEmpty() || name.size() != 4
            || quint64(tag.size()) + HeaderLength + quint64(body.size()) > MaximumTagSize + HeaderLength)
            continue;
        tag += name;
        appendBigEndian(tag, encodedSynchsafeValue(quint32(body.size())));
        tag += QByteArray(2, '\0') + body;
    }
    // The size leaves out the tag header, just as tagLengthAtPosition and parseID3TagData expect.
    qToBigEndian(encodedSynchsafeValue(quint32(tag.size()) - HeaderLength), tag.data() + 6);
    return tag;
}

void ZEPID3Tag::appendID3ToChunk(const QVariantMap &metadata, ZEPAudioFileChunk &chunk)
{
    chunk.appendData(tagData(metadata));
}

bool ZEPID3Tag::makeID3Chunk(const QVariantMap &metadata, ZEPAudioFileChunk &chunk)
{
    // Checked before the chunk is touched, so on false it still holds what the caller had in it.
    if (!hasID3Metadata(metadata))
        return false;
    // appendID3ToChunk adds to the chunk and does not replace its data, so the reset has to come
    // first.
    chunk.reset();
    chunk.setType(ZEPFourCharCode("ID3 "));
    appendID3ToChunk(metadata, chunk);
    return true;
}

QByteArray ZEPID3Tag::imageMIMEType(const QByteArray &image)
{
    const QByteArray recognized = recognizedImageMIMEType(image);
    // frameBody needs some MIME type for every picture, so unknown data is labelled JPEG. Callers
    // that must tell unknown data apart use recognizedImageMIMEType, which gives an empty result
    // for it.
    return recognized.isEmpty() ? QByteArrayLiteral("image/jpeg") : recognized;
}

QByteArray ZEPID3Tag::recognizedImageMIMEType(const QByteArray &image)
{
    // Compares the leading signature bytes only; the rest of the image is not examined.
    if (image.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("image/png");
    if (image.startsWith("\xFF\xD8\xFF"))
        return QByteArrayLiteral("image/jpeg");
    return {};
}
