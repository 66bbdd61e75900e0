/*
 * Converts text to and from the byte forms used in files: four-character codes, base64, lossy
 * ASCII as C and Pascal strings, and XML escapes, with small helpers for paths, tags and hex
 * digits. The base64 calls form a chain: the string version checks for ASCII, the next one sizes a
 * buffer, and the last one decodes into it through a bounded writer. Both ASCII byte forms start
 * from the same lossy conversion.
 */
#include "foundation/data/ZEPStringExtension.h"

#include "foundation/data/ZEPFourCharCode.h"

#include <QStringList>

#include <array>
#include <limits>

namespace {

// Mac Roman bytes 0x80-0xFF as Unicode (the lower half is ASCII).
constexpr std::array<char16_t, 128> kMacRomanHighHalf = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

QChar macRomanCharacter(uchar byte)
{
    return byte < 0x80 ? QChar(byte) : QChar(kMacRomanHighHalf[byte - 0x80]);
}

bool isPrintableASCII(uchar byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

// Bytes 160 and 255 can only come from callers that pass raw bytes, since decodeBase64 refuses
// text outside ASCII.
bool isBase64Space(uchar byte)
{
    return (byte >= 9 && byte <= 13) || byte == 32 || byte == 160 || byte == 255;
}

int base64Value(uchar byte)
{
    if (byte >= 'A' && byte <= 'Z')
        return byte - 'A';
    if (byte >= 'a' && byte <= 'z')
        return byte - 'a' + 26;
    if (byte >= '0' && byte <= '9')
        return byte - '0' + 52;
    if (byte == '+')
        return 62;
    if (byte == '/')
        return 63;
    return -1;
}

// Collects decoded bytes without ever writing past the destination.
class Base64Output
{
public:
    // The destination is borrowed, so it must outlive this object.
    Base64Output(char *destination, quint64 capacity) : destination_(destination), capacity_(capacity) {}

    // Writes the first `count` bytes of the group of four 6-bit values.
    bool writeGroup(const int (&quad)[4], int count) noexcept
    {
        // Four 6-bit values make three bytes: "TWFu" is 19, 22, 5, 46 and gives 77, 97, 110, which
        // is "Man".
        const uchar bytes[3] = {uchar((quad[0] << 2) | (quad[1] >> 4)), uchar(((quad[1] & 0x0F) << 4) | (quad[2] >> 2)),
                                uchar(((quad[2] & 0x03) << 6) | quad[3])};
        // written_ never exceeds capacity_, so the subtraction cannot wrap. A group that does not
        // fit is refused whole, before a byte of it is stored.
        if (quint64(count) > capacity_ - written_)
            return false;
        for (int i = 0; i < count; ++i)
            destination_[written_++] = char(bytes[i]);
        return true;
    }

    quint64 written() const noexcept { return written_; }

private:
    char *destination_;
    quint64 capacity_;
    quint64 written_ = 0;
};

bool isCombiningMark(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

QByteArray lossyASCIIBytes(const QString &string)
{
    // The string holds only ASCII by now, so the Latin-1 step loses nothing more.
    return ZEPStringExtension::stringAsLossyASCIIString(string).toLatin1();
}

} // namespace

namespace ZEPStringExtension {

QString stringWithFourCharCode(quint32 code)
{
    // Only the low byte, the last character, decides between text and four spaces. The other three
    // are mapped through Mac Roman whatever they are.
    if (!isPrintableASCII(uchar(code & 0xFF)))
        return QStringLiteral("    ");
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(macRomanCharacter(uchar((code >> shift) & 0xFF)));
    return text;
}

quint32 fourCharCode(const QString &string)
{
    // Counts UTF-8 bytes, not characters, so a letter outside ASCII takes up two or more of the
    // four places.
    const QByteArray utf8 = string.toUtf8();
    return ZEPFourCharCodeFromBytes(utf8.constData(), utf8.size());
}

std::optional<QByteArray> decodeBase64(const QString &string)
{
    // Checked before the Latin-1 conversion, which would turn U+00A0 into byte 160, and that would
    // then be skipped as white space.
    for (const QChar character : string) {
        if (character.unicode() > 0x7F)
            return std::nullopt;
    }
    const QByteArray ascii = string.toLatin1();
    return baseDecode(ascii.constData(), quint64(ascii.size()));
}

std::optional<QByteArray> baseDecode(const char *bytes, quint64 length)
{
    // Rounds up, so 5 characters reserve 2 groups or 6 bytes. This is an upper bound, as white
    // space and padding yield nothing; the limit on groups keeps groups * 3 within qsizetype.
    const quint64 groups = length / 4 + (length % 4 ? 1 : 0);
    if (!bytes || length == 0 || groups > quint64(std::numeric_limits<qsizetype>::max() / 3))
        return std::nullopt;
    QByteArray data(qsizetype(groups * 3), '\0');
    const quint64 written = baseDecode(bytes, length, data.data(), quint64(data.size()));
    // Zero can stand for failure because a successful decode writes at least one byte.
    if (written == 0)
        return std::nullopt;
    data.truncate(qsizetype(written));
    return data;
}

// Gathers characters into groups of four and writes each group once it is complete. Returns 0 on
// malformed input or lack of room; groups decoded before the failure are already in the
// destination by then.
quint64 baseDecode(const char *source, quint64 sourceLength, char *destination, quint64 destinationLength) noexcept
{
    if (!source || sourceLength == 0 || !destination || destinationLength == 0)
        return 0;

    Base64Output output(destination, destinationLength);
    int quad[4] = {0, 0, 0, 0};
    int count = 0; // data characters in the current group
    bool awaitingSecondPad = false;
    bool padded = false; // padding complete: only white space may follow
    bool anyData = false;

    for (quint64 i = 0; i < sourceLength; ++i) {
        const auto byte = uchar(source[i]);
        // A zero byte ends the input early, as in a C string.
        if (byte == 0)
            break;
        if (isBase64Space(byte))
            continue;
        if (padded)
            return 0;
        // White space was skipped above, so the two padding characters may be separated by it. The
        // single byte is written only once the second one arrives.
        if (awaitingSecondPad) {
            if (byte != '=' || !output.writeGroup(quad, 1))
                return 0;
            awaitingSecondPad = false;
            padded = true;
            continue;
        }
        if (byte == '=') {
            // Two characters carry 12 bits for one byte, and the four spare bits must be zero:
            // "TQ==" passes, while "TR==" fails because R is 17.
            if (count == 2 && (quad[1] & 0x0F) == 0) {
                quad[2] = quad[3] = 0;
                awaitingSecondPad = true;
            } else if (count == 3 && (quad[2] & 0x03) == 0) {
                // Three characters carry 18 bits for two bytes, leaving two spare bits that must
                // be zero: "TWE=" gives "Ma".
                quad[3] = 0;
                if (!output.writeGroup(quad, 2))
                    return 0;
                padded = true;
            } else {
                return 0;
            }
            continue;
        }
        const int value = base64Value(byte);
        if (value < 0)
            return 0;
        anyData = true;
        quad[count++] = value;
        if (count == 4) {
            if (!output.writeGroup(quad, 3))
                return 0;
            count = 0;
        }
    }

    // Rejects input that stops between the two padding characters, ends inside an unpadded group
    // or holds no data. count keeps its 2 or 3 after padding, so it is tested only without
    // padding.
    if (awaitingSecondPad || (!padded && count != 0) || !anyData)
        return 0;
    return output.written();
}

// Collects the text between tags and joins it with spaces: "<p>One</p><p>Two</p>" gives "One Two".
// White space at the start of each piece is dropped, at its end kept.
QString stringByDeletingHTMLTags(const QString &string)
{
    QStringList pieces;
    qsizetype position = 0;
    const qsizetype length = string.size();
    while (position < length) {
        while (position < length && string.at(position).isSpace())
            ++position;
        qsizetype tagStart = string.indexOf(QLatin1Char('<'), position);
        if (tagStart < 0)
            tagStart = length;
        if (tagStart > position)
            pieces.append(string.mid(position, tagStart - position));
        const qsizetype tagEnd = string.indexOf(QLatin1Char('>'), tagStart);
        // Stops when no tag is left, and also at a tag that is never closed, whose text is
        // dropped.
        if (tagEnd < 0)
            break;
        position = tagEnd + 1;
    }
    return pieces.join(QLatin1Char(' '));
}

QString stringByAddingXMLEscapes(const QString &string)
{
    QString text = string;
    // The ampersand must go first, or those added by the later replacements would be escaped again
    // and "<" would end as "&amp;lt;".
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    text.replace(QLatin1Char('\''), QLatin1String("&#x27;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return text;
}

QString stringAsLossyASCIIString(const QString &string)
{
    QString ascii;
    // Compatibility decomposition splits an accented letter into its base and marks. The marks are
    // then dropped, so "é" becomes "e", while a character with no ASCII base becomes "?".
    const QString decomposed = string.normalized(QString::NormalizationForm_KD);
    ascii.reserve(decomposed.size());
    // Going by code points gives one "?" for a character stored as a surrogate pair, not two.
    for (const char32_t codePoint : decomposed.toUcs4()) {
        if (codePoint < 0x80)
            ascii.append(QChar(char16_t(codePoint)));
        else if (!isCombiningMark(codePoint))
            ascii.append(QLatin1Char('?'));
    }
    return ascii;
}

QByteArray lossyASCIICString(const QString &string)
{
    QByteArray bytes = lossyASCIIBytes(string);
    // The terminator is appended as data, so it counts in the array's size.
    bytes.append('\0');
    return bytes;
}

std::optional<QByteArray> lossyASCIIPascalString(const QString &string)
{
    const QByteArray bytes = lossyASCIIBytes(string);
    // The length goes into a single leading byte, so longer text is refused instead of cut.
    if (bytes.size() > 255)
        return std::nullopt;
    return QByteArray(1, char(bytes.size())) + bytes;
}

StringRange range(const QString &string) noexcept
{
    return StringRange{0, string.size()};
}

QString filename(const QString &path)
{
    QString component = path;
    // Trailing slashes go first so that "music/song.aif/" still gives "song". A lone "/" is kept
    // here and yields an empty name below.
    while (component.size() > 1 && component.endsWith(QLatin1Char('/')))
        component.chop(1);
    component = component.mid(component.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // Only the last extension is removed, so "a.tar.gz" gives "a.tar". A leading dot is part of
    // the name, so ".hidden" stays whole.
    return dot > 0 ? component.left(dot) : component;
}

int hexDigitValue(QChar c) noexcept
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace ZEPStringExtension
