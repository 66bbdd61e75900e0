#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/*
    Additions to text: four-character codes, a strict base64 decoder,
    tag stripping and XML escaping, lossy ASCII forms for file headers, and
    small path and range helpers.

    Lossy ASCII rule: the text is put in Unicode compatibility decomposition
    (NFKD), combining marks are dropped (so "é" gives "e" and "ﬁ" gives
    "fi"), and every other character outside ASCII becomes one "?".

    Base64 decoding rules: white space (bytes 9-13, 32, 160, 255) is skipped
    anywhere; decoding stops at a zero byte; any other byte outside the
    RFC 4648 alphabet fails; "=" may only be a group's third or fourth
    character, a third "=" must be followed by a fourth, and only white
    space may follow the padding; the unused low bits of the last data
    character must be zero; without padding the input ends on a whole group.

    Pure functions; any thread.
*/
namespace ZEPStringExtension {

// The range of a whole text: location 0 and its length in UTF-16 units.
struct StringRange
{
    qsizetype location = 0;
    qsizetype length = 0;
    friend bool operator==(const StringRange &, const StringRange &) = default;
};

// The code's four bytes, most significant first, read as Mac Roman; four
// blanks when the lowest byte is not printable ASCII (0x20-0x7E).
QString stringWithFourCharCode(quint32 code);
// The first (up to) four UTF-8 bytes, first byte most significant; a
// shorter text fills the low bytes; an empty text gives 0 (the fold of
// ZEPFourCharCode.h).
quint32 fourCharCode(const QString &string);

// The text decoded as base64; none when it holds non-ASCII characters,
// breaks the rules above or decodes to nothing.
std::optional<QByteArray> decodeBase64(const QString &string);
// `length` bytes decoded as base64; none when the decoder fails or
// produces nothing.
std::optional<QByteArray> baseDecode(const char *bytes, quint64 length);
// The decoder: writes the decoded bytes to `destination` and returns how
// many; 0 on failure, when any argument is null or zero, or when the result
// would not fit in `destinationLength` bytes (it never writes past them;
// ((sourceLength + 3) / 4) * 3 bytes are always enough).
quint64 baseDecode(const char *source, quint64 sourceLength, char *destination, quint64 destinationLength) noexcept;

// The text without anything from "<" to ">": the non-empty pieces outside
// tags, each without leading white space, joined by single blanks.
QString stringByDeletingHTMLTags(const QString &string);
// "&", double quote, "'", ">" and "<" replaced by their XML escapes.
QString stringByAddingXMLEscapes(const QString &string);

// The text by the lossy ASCII rule above.
QString stringAsLossyASCIIString(const QString &string);
// Those ASCII bytes and one terminating zero byte (counted in the size).
QByteArray lossyASCIICString(const QString &string);
// One length byte, then those ASCII bytes; none when they are more than 255.
std::optional<QByteArray> lossyASCIIPascalString(const QString &string);

StringRange range(const QString &string) noexcept;
// The last path component without its extension ("a/b.tar.gz" gives "b.tar").
QString filename(const QString &path);

// The value of one hexadecimal digit (either case), or -1 for anything else.
int hexDigitValue(QChar c) noexcept;

} // namespace ZEPStringExtension
