#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <optional>

class ZEPFileReader;
class ZEPFileWriter;

/*
    One chunk of a chunked audio file (IFF, RIFF, Wave64, CAF): either a
    window onto a region of a file being read, with typed reads at positions
    inside the chunk's data, or a byte buffer being assembled for writing,
    with typed appends and `appendToFile`, which writes header, data and
    padding.

    Reads never leave the data: a value that does not lie wholly inside it
    gives 0 (texts and data give none), whatever position a file asked
    for. Numbers follow `byteOrder` (LittleEndian or BigEndian);
    four-character codes and 80-bit floats are big-endian always.

        ZEPAudioFileChunk chunk;
        chunk.setByteOrder(ZEPAudioFileChunk::LittleEndian);
        chunk.setByteCountMultiple(2);
        chunk.setFile(writer);
        chunk.setType(ZEPFourCharCode("inst"));
        chunk.appendByte(60);
        if (!chunk.appendToFile(&error)) ...

    One thread at a time; a chunk bound to a reader moves that reader.
*/
class ZEPAudioFileChunk
{
public:
    static constexpr qint64 LittleEndian = 1;
    static constexpr qint64 BigEndian = 2;
    // cStringAtPosition reads at most this many bytes unless told more.
    static constexpr quint64 DefaultCStringLength = 256;

    ZEPAudioFileChunk() = default;

    // ---- description ----
    qint64 byteOrder() const noexcept { return byteOrder_; }
    void setByteOrder(qint64 byteOrder) noexcept { byteOrder_ = byteOrder; }
    quint32 type() const noexcept { return type_; }
    void setType(quint32 type) noexcept { type_ = type; }
    // The file the chunk reads from or is written to; not owned.
    void setFile(ZEPFileReader *reader) noexcept;
    void setFile(ZEPFileWriter *writer) noexcept;
    ZEPFileReader *reader() const noexcept { return reader_; }
    quint64 location() const noexcept { return location_; }
    void setLocation(quint64 location) noexcept { location_ = location; }
    quint64 dataLocation() const noexcept { return dataLocation_; }
    void setDataLocation(quint64 dataLocation) noexcept { dataLocation_ = dataLocation; }
    // The bytes held when there are any, else the length in the file.
    quint64 dataLength() const noexcept { return hasData_ ? quint64(data_.size()) : dataLength_; }
    void setDataLength(quint64 dataLength) noexcept { dataLength_ = dataLength; }
    const QByteArray &data() const noexcept { return data_; }
    // The twelve bytes after the code of a 16-byte chunk identifier.
    const QByteArray &guid() const noexcept { return guid_; }
    void setGUID(const QByteArray &guid);
    bool usesGUID() const noexcept { return usesGUID_; }
    qint16 chunkID() const noexcept { return chunkID_; }
    void setChunkID(qint16 chunkID) noexcept { chunkID_ = chunkID; }
    bool usesLongLongSizes() const noexcept { return usesLongLongSizes_; }
    void setUsesLongLongSizes(bool uses) noexcept { usesLongLongSizes_ = uses; }
    bool sizeIncludesNameAndSize() const noexcept { return sizeIncludesNameAndSize_; }
    void setSizeIncludesNameAndSize(bool includes) noexcept { sizeIncludesNameAndSize_ = includes; }
    const QUuid &uuid() const noexcept { return uuid_; }
    void setUUID(const QUuid &uuid) noexcept { uuid_ = uuid; }
    quint64 byteCountMultiple() const noexcept { return byteCountMultiple_; }
    void setByteCountMultiple(quint64 multiple) noexcept { byteCountMultiple_ = multiple; }
    const QString &name() const noexcept { return name_; }
    void setName(const QString &name) { name_ = name; }

    // ---- typed reads at positions inside the data ----
    qint8 charValueAtPosition(quint64 position) const;
    qint16 shortValueAtPosition(quint64 position) const;
    qint32 intValueAtPosition(quint64 position) const;
    qint64 longLongValueAtPosition(quint64 position) const;
    float floatValueAtPosition(quint64 position) const;
    double doubleValueAtPosition(quint64 position) const;
    double float80ValueAtPosition(quint64 position) const;
    quint32 fourCharCodeAtPosition(quint64 position) const;
    // Count byte, then that many ASCII bytes; none for count 0 or when
    // the text would end past the data.
    std::optional<QString> pascalStringAtPosition(quint64 position) const;
    // ASCII up to the first zero byte or `maximumLength` bytes, whichever
    // comes first, and never past the data; none at or past the end or for
    // an empty text.
    std::optional<QString> cStringAtPosition(quint64 position, quint64 maximumLength = DefaultCStringLength) const;
    // The field of `length` bytes as ASCII up to its first zero byte;
    // none when the field ends past the data or the text is empty.
    std::optional<QString> stringAtPosition(quint64 position, quint64 length) const;
    // The same for UTF-16 little-endian (an odd last byte is ignored).
    std::optional<QString> unicharStringAtPosition(quint64 position, quint64 length) const;
    // As stringAtPosition, the bytes read as UTF-8 when they are valid
    // UTF-8 (which ASCII is), else as Latin-1.
    std::optional<QString> textAtPosition(quint64 position, quint64 length) const;
    std::optional<QByteArray> dataAtPosition(quint64 position, quint64 length) const;
    // The text of a string-table chunk ('strg') with the given ID.
    std::optional<QString> stringForID(quint32 identifier) const;
    // Walks a list of items in the data (a four-character ID, a 32-bit size,
    // then that many bytes, and a pad byte after an odd size when `padded`)
    // from `position` on, at most `count` items: `item(identifier,
    // itemPosition, size)` gets each item's data, its size held to the
    // chunk's data, so no item reaches past it.
    template <class Item>
    void forEachListItem(quint64 position, quint64 count, bool padded, Item &&item) const
    {
        const quint64 length = dataLength();
        // Each step moves at least 8 bytes; positions are 64-bit over 32-bit sizes.
        for (quint64 index = 0; index < count && position <= length && length - position >= 8; ++index) {
            const quint32 identifier = fourCharCodeAtPosition(position);
            const quint64 size = std::min<quint64>(quint32(intValueAtPosition(position + 4)), length - position - 8);
            item(identifier, position + 8, size);
            position += 8 + size + (padded ? size % 2 : 0);
        }
    }

    // ---- typed appends ----
    void appendByte(quint8 value);
    void appendShort(qint16 value);
    void appendInt(qint32 value);
    void appendLongLong(qint64 value);
    void appendFloat(float value);
    void appendDouble(double value);
    void appendAsFloat80(double value);
    void appendFourCharCode(quint32 code);
    void appendGUID(const QByteArray &guid);
    // A text value (or any value's text); an invalid value is the empty text.
    void appendAsPascalString(const QVariant &value, bool pad);
    void appendAsCString(const QVariant &value, bool pad);
    // A fixed field of `size` bytes: the text cut to size - 1 bytes, then
    // zero bytes to the size.
    void appendAsCStringField(const QVariant &value, quint64 size);
    void appendAsUnicodeString(const QString &text);
    void appendString(const QString &text);
    // A fixed field of `size` bytes: at most that many UTF-8 bytes, then zeros.
    void appendStringField(const QString &text, quint64 size);
    void appendData(const QByteArray &data);
    void appendBytes(const void *bytes, quint64 length);
    void appendPadByte();
    void appendPadOfLength(quint64 length);
    // Overwrite bytes of the held data; nothing outside it.
    void replaceIntAtPosition(quint64 position, qint32 value);
    void replaceBytesInRange(quint64 position, const QByteArray &bytes);

    // Empties the data (keeping its buffer) and clears type, GUID, chunk ID
    // and name, so one chunk serves every chunk of a file.
    void reset();
    // Copies the chunk's bytes from the file unless it holds some already;
    // false when they cannot be read.
    [[nodiscard]] bool loadFromFile(ZEPErrorRef *error = nullptr);
    // Writes header, data and padding at the end of the writer's file.
    [[nodiscard]] bool appendToFile(ZEPErrorRef *error = nullptr) const;

    QString description() const;

    // The text of a value as the appends write it: lossy ASCII.
    static QByteArray lossyASCII(const QVariant &value);

private:
    // Copies `length` bytes at `position` of the data into `bytes`; false
    // when they do not lie wholly inside it or cannot be read.
    bool bytesAtPosition(quint64 position, quint64 length, void *bytes) const;
    template <class Value>
    Value numberAtPosition(quint64 position) const;
    template <class Value>
    void appendNumber(Value value);
    QByteArray header() const;

    QByteArray data_;
    bool hasData_ = false;
    qint64 byteOrder_ = BigEndian;
    quint32 type_ = 0;
    ZEPFileReader *reader_ = nullptr;
    ZEPFileWriter *writer_ = nullptr;
    quint64 dataLocation_ = 0;
    QByteArray guid_;
    bool usesGUID_ = false;
    qint16 chunkID_ = 0;
    bool usesLongLongSizes_ = false;
    bool sizeIncludesNameAndSize_ = false;
    QUuid uuid_;
    quint64 byteCountMultiple_ = 0;
    quint64 dataLength_ = 0;
    quint64 location_ = 0;
    QString name_;
};
