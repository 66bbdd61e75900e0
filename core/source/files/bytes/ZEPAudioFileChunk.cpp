/*
 * Represents one chunk of an audio file, held as bytes in memory or as a location in a reader,
 * with typed access to its contents. Reads go through bytesAtPosition, which checks bounds and
 * picks memory or file; out of range, numbers come back as zero and text or data as nullopt.
 * Appends collect in data_, and appendToFile then writes header, data and padding to the end of
 * the writer's file. The byte order must be set before numbers are read or appended, since it is
 * applied at each call.
 */
#include "files/bytes/ZEPAudioFileChunk.h"

#include "files/bytes/ZEPFileReader.h"
#include "files/bytes/ZEPFileWriter.h"
#include "foundation/data/ZEPExtended80.h"
#include "foundation/data/ZEPFourCharCode.h"

#include <QUtf8StringView>
#include <QtEndian>

#include <cerrno>
#include <cstring>

namespace {

constexpr quint32 stringTableType = ZEPFourCharCode("strg");
constexpr quint32 uuidType = ZEPFourCharCode("uuid");

// Text decoded as ASCII up to the first zero byte.
QString asciiUpToZero(const QByteArray &bytes)
{
    // Bytes above 127 are taken as Latin-1 characters instead of failing.
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

} // namespace

void ZEPAudioFileChunk::setFile(ZEPFileReader *reader) noexcept
{
    // A chunk has a reader or a writer, not both: setting either clears the other. The pointer is
    // kept as given, so the reader must outlive its use here.
    reader_ = reader;
    writer_ = nullptr;
}

void ZEPAudioFileChunk::setFile(ZEPFileWriter *writer) noexcept
{
    writer_ = writer;
    reader_ = nullptr;
}

void ZEPAudioFileChunk::setGUID(const QByteArray &guid)
{
    // Brought to exactly 12 bytes, because header() writes the 4-byte type before them and the two
    // make a 16-byte identifier.
    guid_ = guid.left(12);
    guid_.append(QByteArray(12 - guid_.size(), '\0'));
    usesGUID_ = true;
}

bool ZEPAudioFileChunk::bytesAtPosition(quint64 position, quint64 length, void *bytes) const
{
    const quint64 available = dataLength();
    // Written as a subtraction because position + length could wrap. In a chunk of 100 bytes,
    // position 90 leaves 10, so a length of 20 is refused.
    if (position > available || length > available - position)
        return false;
    if (hasData_) {
        if (length > 0)
            std::memcpy(bytes, data_.constData() + position, std::size_t(length));
        return true;
    }
    // A length without bytes or a file to read them from gives nothing.
    if (!reader_)
        return false;
    quint64 read = length;
    // Positions are relative to the chunk's data. This moves the reader's own position, which
    // other users of the same reader will notice.
    return reader_->setPosition(dataLocation_ + position) && reader_->getBuffer(bytes, read);
}

template <class Value>
Value ZEPAudioFileChunk::numberAtPosition(quint64 position) const
{
    uchar bytes[sizeof(Value)];
    // A failed read gives zero, which the caller cannot tell from a stored zero.
    if (!bytesAtPosition(position, sizeof bytes, bytes))
        return Value(0);
    return byteOrder_ == LittleEndian ? qFromLittleEndian<Value>(bytes) : qFromBigEndian<Value>(bytes);
}

qint8 ZEPAudioFileChunk::charValueAtPosition(quint64 position) const
{
    qint8 value = 0;
    return bytesAtPosition(position, 1, &value) ? value : 0;
}

qint16 ZEPAudioFileChunk::shortValueAtPosition(quint64 position) const
{
    return numberAtPosition<qint16>(position);
}

qint32 ZEPAudioFileChunk::intValueAtPosition(quint64 position) const
{
    return numberAtPosition<qint32>(position);
}

qint64 ZEPAudioFileChunk::longLongValueAtPosition(quint64 position) const
{
    return numberAtPosition<qint64>(position);
}

float ZEPAudioFileChunk::floatValueAtPosition(quint64 position) const
{
    // The bytes are put in order as an integer and only then copied into a float, so no wrongly
    // ordered pattern is ever handled as a float.
    const quint32 bits = numberAtPosition<quint32>(position);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double ZEPAudioFileChunk::doubleValueAtPosition(quint64 position) const
{
    const quint64 bits = numberAtPosition<quint64>(position);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double ZEPAudioFileChunk::float80ValueAtPosition(quint64 position) const
{
    unsigned char bytes[10];
    return bytesAtPosition(position, sizeof bytes, bytes) ? ZEPDoubleFromExtended80(bytes) : 0.0;
}

quint32 ZEPAudioFileChunk::fourCharCodeAtPosition(quint64 position) const
{
    uchar bytes[4];
    // Codes are read in file order, whatever byteOrder_ says, so they compare equal to
    // ZEPFourCharCode values.
    return bytesAtPosition(position, sizeof bytes, bytes) ? qFromBigEndian<quint32>(bytes) : 0;
}

std::optional<QString> ZEPAudioFileChunk::pascalStringAtPosition(quint64 position) const
{
    quint8 count = 0;
    // The first byte counts the characters after it. An empty string gives nullopt, as does a
    // count that runs past the chunk.
    if (!bytesAtPosition(position, 1, &count) || count == 0)
        return std::nullopt;
    const auto text = dataAtPosition(position + 1, count);
    if (!text)
        return std::nullopt;
    return QString::fromLatin1(*text);
}

std::optional<QString> ZEPAudioFileChunk::cStringAtPosition(quint64 position, quint64 maximumLength) const
{
    const quint64 available = dataLength();
    if (position >= available)
        return std::nullopt;
    // The limit is cut to what the chunk still holds, so a string without a closing zero ends with
    // the chunk.
    return stringAtPosition(position, std::min(maximumLength, available - position));
}

std::optional<QString> ZEPAudioFileChunk::stringAtPosition(quint64 position, quint64 length) const
{
    const auto field = dataAtPosition(position, length);
    if (!field)
        return std::nullopt;
    const QString text = asciiUpToZero(*field);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> ZEPAudioFileChunk::textAtPosition(quint64 position, quint64 length) const
{
    const auto field = dataAtPosition(position, length);
    if (!field)
        return std::nullopt;
    const qsizetype end = field->indexOf('\0');
    const QByteArray bytes = end < 0 ? *field : field->left(end);
    if (bytes.isEmpty())
        return std::nullopt;
    // Bytes that are not valid UTF-8 are read as Latin-1: a lone byte 0xE9 becomes an accented e.
    return QUtf8StringView(bytes).isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

std::optional<QString> ZEPAudioFileChunk::unicharStringAtPosition(quint64 position, quint64 length) const
{
    const auto field = dataAtPosition(position, length);
    if (!field)
        return std::nullopt;
    QString text;
    // Units are little-endian regardless of byteOrder_, and an odd last byte is ignored.
    for (qsizetype unit = 0; unit + 1 < field->size(); unit += 2) {
        const char16_t code = qFromLittleEndian<quint16>(field->constData() + unit);
        if (code == 0)
            break;
        text.append(QChar(code));
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> ZEPAudioFileChunk::dataAtPosition(quint64 position, quint64 length) const
{
    const quint64 available = dataLength();
    // The length is checked before the buffer is allocated, so a damaged size field cannot ask for
    // a huge block.
    if (position > available || length > available - position || length > quint64(INT32_MAX))
        return std::nullopt;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (!bytesAtPosition(position, length, bytes.data()))
        return std::nullopt;
    return bytes;
}

std::optional<QString> ZEPAudioFileChunk::stringForID(quint32 identifier) const
{
    if (identifier == 0 || type_ != stringTableType)
        return std::nullopt;
    // The table is a 4-byte count, then 12-byte entries of a 4-byte identifier and an 8-byte
    // offset, then the strings. The unsigned cast keeps a large count from turning negative.
    const quint64 count = quint32(intValueAtPosition(0));
    // Entries that do not lie inside the chunk cannot match.
    const quint64 entries = std::min(count, dataLength() / 12);
    for (quint64 entry = 0; entry < entries; ++entry) {
        // Entry 2 starts at 4 + 24 = 28, with its offset at 32.
        const quint64 at = 4 + 12 * entry;
        if (quint32(intValueAtPosition(at)) != identifier)
            continue;
        const quint64 offset = quint64(longLongValueAtPosition(at + 4));
        // Offsets count from the end of the table: with 3 entries it ends at 40, so offset 10
        // means byte 50. The next check stops that sum from wrapping.
        const quint64 stringsStart = 12 * count + 4;
        if (offset > UINT64_MAX - stringsStart)
            continue;
        // A matching entry without readable text does not end the search; a later one may still
        // answer.
        if (auto text = cStringAtPosition(offset + stringsStart))
            return text;
    }
    return std::nullopt;
}

template <class Value>
void ZEPAudioFileChunk::appendNumber(Value value)
{
    uchar bytes[sizeof(Value)];
    if (byteOrder_ == LittleEndian)
        qToLittleEndian(value, bytes);
    else
        qToBigEndian(value, bytes);
    appendBytes(bytes, sizeof bytes);
}

void ZEPAudioFileChunk::appendByte(quint8 value)
{
    appendBytes(&value, 1);
}

void ZEPAudioFileChunk::appendShort(qint16 value)
{
    appendNumber(value);
}

void ZEPAudioFileChunk::appendInt(qint32 value)
{
    appendNumber(value);
}

void ZEPAudioFileChunk::appendLongLong(qint64 value)
{
    appendNumber(value);
}

void ZEPAudioFileChunk::appendFloat(float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendNumber(bits);
}

void ZEPAudioFileChunk::appendDouble(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendNumber(bits);
}

void ZEPAudioFileChunk::appendAsFloat80(double value)
{
    unsigned char bytes[10];
    ZEPGetExtended80ForDouble(bytes, value);
    appendBytes(bytes, sizeof bytes);
}

void ZEPAudioFileChunk::appendFourCharCode(quint32 code)
{
    uchar bytes[4];
    // Big-endian in files of either byte order, to match fourCharCodeAtPosition.
    qToBigEndian(code, bytes);
    appendBytes(bytes, sizeof bytes);
}

void ZEPAudioFileChunk::appendGUID(const QByteArray &guid)
{
    appendData(guid);
}

QByteArray ZEPAudioFileChunk::lossyASCII(const QVariant &value)
{
    if (!value.isValid())
        return {};
    const QString text = value.toString();
    QByteArray bytes;
    bytes.reserve(text.size());
    // Gives one byte per UTF-16 unit, so a character outside the basic plane becomes two question
    // marks.
    for (const QChar character : text)
        bytes.append(character.unicode() < 0x80 ? char(character.unicode()) : '?');
    return bytes;
}

void ZEPAudioFileChunk::appendAsPascalString(const QVariant &value, bool pad)
{
    // The count byte holds at most 255: a longer text is cut.
    const QByteArray text = lossyASCII(value).left(255);
    appendByte(quint8(text.size()));
    appendData(text);
    // The count byte is included in the parity: "ab" takes 3 bytes and gets a pad, "abc" takes 4
    // and does not. The count itself leaves the pad out.
    if (pad && (1 + text.size()) % 2 != 0)
        appendByte(0);
}

void ZEPAudioFileChunk::appendAsCString(const QVariant &value, bool pad)
{
    const QByteArray text = lossyASCII(value);
    appendData(text);
    appendByte(0);
    if (pad && (text.size() + 1) % 2 != 0)
        appendByte(0);
}

void ZEPAudioFileChunk::appendAsCStringField(const QVariant &value, quint64 size)
{
    if (size == 0)
        return;
    // Keeps one byte for the closing zero: in a field of 4, "abcdef" becomes "abc" and a zero.
    const QByteArray text = lossyASCII(value).left(qsizetype(size - 1));
    appendData(text);
    appendPadOfLength(size - quint64(text.size()));
}

void ZEPAudioFileChunk::appendAsUnicodeString(const QString &text)
{
    for (const QChar character : text) {
        uchar bytes[2];
        qToLittleEndian(character.unicode(), bytes);
        appendBytes(bytes, 2);
    }
    // A zero unit of two bytes ends the string, where unicharStringAtPosition stops.
    appendPadOfLength(2);
}

void ZEPAudioFileChunk::appendString(const QString &text)
{
    appendData(text.toUtf8());
}

void ZEPAudioFileChunk::appendStringField(const QString &text, quint64 size)
{
    const QByteArray bytes = text.toUtf8().left(qsizetype(std::min<quint64>(size, INT32_MAX)));
    appendData(bytes);
    // Text that fills the field has no closing zero, unlike in appendAsCStringField; "ab" in a
    // field of 4 is followed by two.
    appendPadOfLength(size - quint64(bytes.size()));
}

void ZEPAudioFileChunk::appendData(const QByteArray &data)
{
    appendBytes(data.constData(), quint64(data.size()));
}

void ZEPAudioFileChunk::appendBytes(const void *bytes, quint64 length)
{
    // Set even when length is zero, so an empty append still makes the chunk use memory and not
    // the file.
    hasData_ = true;
    data_.append(static_cast<const char *>(bytes), qsizetype(length));
}

void ZEPAudioFileChunk::appendPadByte()
{
    // This pad becomes part of data_, while the padding in appendToFile goes only to the file.
    if (data_.size() % 2 != 0)
        appendByte(0);
}

void ZEPAudioFileChunk::appendPadOfLength(quint64 length)
{
    hasData_ = true;
    data_.append(qsizetype(length), '\0');
}

void ZEPAudioFileChunk::replaceIntAtPosition(quint64 position, qint32 value)
{
    // Overwrites bytes already in memory and never extends them; a position without 4 bytes after
    // it is ignored.
    if (position > quint64(data_.size()) || quint64(data_.size()) - position < 4)
        return;
    uchar bytes[4];
    if (byteOrder_ == LittleEndian)
        qToLittleEndian(value, bytes);
    else
        qToBigEndian(value, bytes);
    std::memcpy(data_.data() + position, bytes, 4);
}

void ZEPAudioFileChunk::replaceBytesInRange(quint64 position, const QByteArray &bytes)
{
    if (position > quint64(data_.size()) || quint64(data_.size()) - position < quint64(bytes.size()))
        return;
    std::memcpy(data_.data() + position, bytes.constData(), std::size_t(bytes.size()));
}

void ZEPAudioFileChunk::reset()
{
    // Clears contents and identity only. The file, byte order, size format and padding multiple
    // stay for the next chunk.
    data_.resize(0);
    hasData_ = false;
    type_ = 0;
    guid_.clear();
    usesGUID_ = false;
    chunkID_ = 0;
    name_.clear();
}

bool ZEPAudioFileChunk::loadFromFile(ZEPErrorRef *error)
{
    // Bytes already loaded or appended are kept, so repeated calls cost nothing and do not undo
    // edits.
    if (hasData_)
        return true;
    if (!reader_ || dataLength_ > quint64(INT32_MAX) || dataLength_ > reader_->length())
        return ZEPFileError::report(error, ZEPFileReader::EndOfFileError, "ZEPFile_action_reading");
    QByteArray bytes;
    if (!reader_->setPosition(dataLocation_, error) || !reader_->getData(bytes, dataLength_, error))
        return false;
    // Stored only after the whole read succeeds, so a failure leaves the chunk unloaded.
    data_ = std::move(bytes);
    hasData_ = true;
    return true;
}

QByteArray ZEPAudioFileChunk::header() const
{
    // A scratch chunk lends its append methods; it needs this chunk's byte order for the size
    // field.
    ZEPAudioFileChunk header;
    header.setByteOrder(byteOrder_);
    header.appendFourCharCode(type_);
    if (usesGUID_)
        header.appendGUID(guid_);
    const bool isUUID = type_ == uuidType;
    if (usesLongLongSizes_) {
        quint64 size = dataLength();
        // The 24 bytes are the 16-byte identifier and this 8-byte size, so 100 bytes of data are
        // recorded as 124.
        if (sizeIncludesNameAndSize_)
            size += 24;
        // The UUID written after the size field counts as content: 100 bytes of data are recorded
        // as 116.
        if (isUUID)
            size += 16;
        header.appendLongLong(qint64(size));
    } else {
        header.appendInt(qint32(quint32(dataLength())));
    }
    if (isUUID)
        header.appendData(uuid_.toRfc4122());
    return header.data();
}

bool ZEPAudioFileChunk::appendToFile(ZEPErrorRef *error) const
{
    if (!writer_)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    if (!writer_->setPositionToEnd(error))
        return false;
    // Type 0 means bare data, written without a header.
    if (type_ != 0 && !writer_->writeData(header(), error))
        return false;
    if (!writer_->writeData(data_, error))
        return false;
    const quint64 length = quint64(data_.size());
    // With a multiple of 8, 10 bytes of data are followed by 6 zeros. The header is already
    // written by then, and its size leaves them out.
    if (byteCountMultiple_ != 0 && length % byteCountMultiple_ != 0)
        return writer_->writeData(QByteArray(qsizetype(byteCountMultiple_ - length % byteCountMultiple_), '\0'), error);
    return true;
}

QString ZEPAudioFileChunk::description() const
{
    const char letters[4] = {char(type_ >> 24), char(type_ >> 16), char(type_ >> 8), char(type_)};
    return QStringLiteral("ZEPAudioFileChunk '%1' %2 bytes %3")
        .arg(QString::fromLatin1(letters, 4))
        .arg(dataLength())
        .arg(hasData_ ? QString() : QStringLiteral("(not loaded)"));
}
