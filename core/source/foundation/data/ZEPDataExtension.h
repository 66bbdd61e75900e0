#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/*
    Additions to byte data: base64 text, MD5 and SHA-1 digests, and signed
    big-endian reads for parsing file headers.

    The reads take the data itself and give no value when the bytes they
    need are not all inside it, so truncated or hostile files cannot make
    them read past the end.

    Pure functions; any thread.
*/
namespace ZEPDataExtension {

// The bytes as base64 (RFC 4648 alphabet, "=" padding, no line breaks).
QString encodeBase64(const QByteArray &data);

// The 16-byte MD5 digest.
QByteArray md5Digest(const QByteArray &data);
// The MD5 digest as 32 lower-case hexadecimal digits, in digest order.
QString md5String(const QByteArray &data);
// The 20-byte SHA-1 digest.
QByteArray sha1Digest(const QByteArray &data);

// The byte at `position` as a signed value; none past the end.
std::optional<qint8> byteValueAtPosition(const QByteArray &data, quint64 position) noexcept;
// The signed 16-bit big-endian value at `position`; none unless both bytes are inside.
std::optional<qint16> bigShortValueAtPosition(const QByteArray &data, quint64 position) noexcept;
// The signed 32-bit big-endian value at `position`; none unless all four bytes are inside.
std::optional<qint32> bigIntValueAtPosition(const QByteArray &data, quint64 position) noexcept;

} // namespace ZEPDataExtension
