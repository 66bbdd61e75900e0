/*
 * Turns bytes into base64 text and digests, and reads signed big-endian numbers out of them. The
 * three reads share one bounds-checked unsigned read and differ only in width and in the final
 * cast to a signed type.
 */
#include "foundation/data/ZEPDataExtension.h"

#include <QCryptographicHash>

namespace {

// The `size` bytes at `position` as an unsigned big-endian number, or none
// when they do not all lie inside the data.
std::optional<quint32> bigEndianBytes(const QByteArray &data, quint64 position, quint64 size) noexcept
{
    const auto available = static_cast<quint64>(data.size());
    // Comparing with what is left after the position, instead of adding position and size, keeps a
    // huge position from wrapping round. The first test also keeps the subtraction from going
    // below zero.
    if (position > available || size > available - position)
        return std::nullopt;
    quint32 value = 0;
    for (quint64 i = 0; i < size; ++i)
        value = (value << 8) | static_cast<uchar>(data[qsizetype(position + i)]);
    return value;
}

} // namespace

namespace ZEPDataExtension {

QString encodeBase64(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

QByteArray md5Digest(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QString md5String(const QByteArray &data)
{
    return QString::fromLatin1(md5Digest(data).toHex());
}

QByteArray sha1Digest(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

std::optional<qint8> byteValueAtPosition(const QByteArray &data, quint64 position) noexcept
{
    const auto value = bigEndianBytes(data, position, 1);
    return value ? std::optional<qint8>(static_cast<qint8>(*value)) : std::nullopt;
}

std::optional<qint16> bigShortValueAtPosition(const QByteArray &data, quint64 position) noexcept
{
    const auto value = bigEndianBytes(data, position, 2);
    // The narrowing cast brings in the sign: bytes FF FE are read as 0xFFFE and become -2.
    return value ? std::optional<qint16>(static_cast<qint16>(*value)) : std::nullopt;
}

std::optional<qint32> bigIntValueAtPosition(const QByteArray &data, quint64 position) noexcept
{
    const auto value = bigEndianBytes(data, position, 4);
    return value ? std::optional<qint32>(static_cast<qint32>(*value)) : std::nullopt;
}

} // namespace ZEPDataExtension
