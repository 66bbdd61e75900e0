/*
 * Reads the text form of property lists by recursive descent. The bytes are decoded to a QString,
 * and a parser then moves one shared position through it, each method consuming what it
 * recognises. An empty optional means failure and is passed straight up without backtracking; the
 * one detail kept is the flag for too many values, which `readOpenStep` reads after parsing to
 * choose the error. One parser serves one text.
 */
#include "foundation/archives/ZEPPropertyList.h"

#include "foundation/data/ZEPStringExtension.h"

#include <QStringDecoder>

#include <optional>

// The old text form of property lists:
//
//     { key = value; ... }   ( a, b, )   <0fbd 7788>   "quoted\n"   bare.string
//
// with // and /* */ comments. Every scalar is a string. A text that holds
// `"key" = "value";` entries without braces is a strings file and reads as a
// dictionary.

namespace {

class OpenStepParser
{
public:
    // Keeps a view, so the text must outlive the parser.
    explicit OpenStepParser(QStringView text) : text_(text) {}

    bool tooLarge() const noexcept { return tooLarge_; }

    std::optional<QVariant> parseDocument()
    {
        if (!skipSpaceAndComments())
            return std::nullopt;
        if (atEnd())
            return QVariantMap(); // an empty strings file
        // The first value is parsed before it is known which form the text has. If nothing
        // follows, it is the whole list, even a lone string. If it is a string followed by =, it
        // was the first key of a strings file. Any other trailing text is refused, as in `(a) b`.
        std::optional<QVariant> value = parseValue(0);
        if (!value || !skipSpaceAndComments())
            return std::nullopt;
        if (atEnd())
            return value;
        if (peek() != u'=' || value->typeId() != QMetaType::QString)
            return std::nullopt;
        return parseStringsFile(value->toString());
    }

private:
    bool atEnd() const noexcept { return position_ >= text_.size(); }
    QChar peek() const noexcept { return text_.at(position_); }

    // False only for an unterminated /* comment.
    bool skipSpaceAndComments()
    {
        // Goes round again after each space or comment, so any mixture of them is passed over.
        while (!atEnd()) {
            if (peek().isSpace()) {
                ++position_;
            } else if (text_.sliced(position_).startsWith(u"//")) {
                const qsizetype end = text_.indexOf(u'\n', position_);
                // A line comment may end with the text, without a newline.
                position_ = end < 0 ? text_.size() : end + 1;
            } else if (text_.sliced(position_).startsWith(u"/*")) {
                const qsizetype end = text_.indexOf(u"*/", position_ + 2);
                if (end < 0)
                    return false;
                position_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Skips space and comments, then consumes `expected` if it is next.
    bool take(char16_t expected)
    {
        // A refusal may still have moved the position over space and comments. That does no harm,
        // as the next parsing step would skip them too.
        if (!skipSpaceAndComments() || atEnd() || peek() != expected)
            return false;
        ++position_;
        return true;
    }

    std::optional<QVariant> parseValue(int depth)
    {
        // Nesting past the limit leaves `tooLarge_` unset and is reported as corrupt data; it is
        // checked here because each level of nesting passes through this method.
        if (depth > ZEPPropertyList::MaximumNestingDepth || !skipSpaceAndComments() || atEnd())
            return std::nullopt;
        // The count runs over the whole text, not one container, and the container itself counts.
        if (++values_ > ZEPPropertyList::MaximumObjectCount) {
            tooLarge_ = true;
            return std::nullopt;
        }
        const QChar c = peek();
        if (c == u'{') {
            // The body methods expect the opening character to be consumed already.
            ++position_;
            return parseDictionaryBody(depth, u'}');
        }
        if (c == u'(') {
            ++position_;
            return parseArray(depth);
        }
        if (c == u'<') {
            ++position_;
            return parseData();
        }
        return parseString();
    }

    std::optional<QVariant> parseStringsFile(const QString &firstKey)
    {
        QVariantMap dictionary;
        // The first key has been read by `parseDocument` and the position is at its =, so that
        // entry is finished before the common loop takes over.
        if (!parseEntryRest(firstKey, dictionary, 0))
            return std::nullopt;
        if (!parseEntries(dictionary, 0, std::nullopt))
            return std::nullopt;
        return dictionary;
    }

    std::optional<QVariant> parseDictionaryBody(int depth, char16_t close)
    {
        QVariantMap dictionary;
        if (!parseEntries(dictionary, depth, close))
            return std::nullopt;
        return dictionary;
    }

    // Reads `key = value;` entries up to `close` (or the end of the text
    // when there is none).
    bool parseEntries(QVariantMap &dictionary, int depth, std::optional<char16_t> close)
    {
        for (;;) {
            if (!skipSpaceAndComments())
                return false;
            // The end of the text is the normal end of a strings file, but inside braces it means
            // the closing one is missing.
            if (atEnd())
                return !close;
            if (close && peek() == *close) {
                ++position_;
                return true;
            }
            const std::optional<QString> key = parseString();
            if (!key || !parseEntryRest(*key, dictionary, depth))
                return false;
        }
    }

    bool parseEntryRest(const QString &key, QVariantMap &dictionary, int depth)
    {
        if (!take(u'='))
            return false;
        std::optional<QVariant> value = parseValue(depth + 1);
        // The semicolon is required after the last entry too: `{ a = b }` is refused.
        if (!value || !take(u';'))
            return false;
        // A repeated key replaces the earlier value, so the last entry wins.
        dictionary.insert(key, *value);
        return true;
    }

    std::optional<QVariant> parseArray(int depth)
    {
        QVariantList array;
        for (;;) {
            // Tested before each element, which admits both `()` and a trailing comma, as in `(a,
            // b, )`. Elements without a comma between them, as in `(a b)`, are refused.
            if (take(u')'))
                return array;
            std::optional<QVariant> value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            array.append(*value);
            if (take(u','))
                continue;
            if (take(u')'))
                return array;
            return std::nullopt;
        }
    }

    std::optional<QVariant> parseData()
    {
        QByteArray bytes;
        // The first digit of a byte waits here for its second; -1 means none is waiting. Space may
        // fall anywhere, even between the two digits.
        int high = -1;
        for (; !atEnd(); ++position_) {
            const QChar c = peek();
            if (c.isSpace())
                continue;
            if (c == u'>') {
                ++position_;
                if (high >= 0)
                    return std::nullopt; // half a byte
                return bytes;
            }
            const int digit = ZEPStringExtension::hexDigitValue(c);
            if (digit < 0)
                return std::nullopt;
            if (high < 0) {
                high = digit;
            } else {
                // The digits b and d give 11 * 16 + 13 = 189, or 0xBD.
                bytes.append(char(high << 4 | digit));
                high = -1;
            }
        }
        // The text ended before the closing mark.
        return std::nullopt;
    }

    std::optional<QString> parseString()
    {
        if (!skipSpaceAndComments() || atEnd())
            return std::nullopt;
        const QChar c = peek();
        if (c == u'"' || c == u'\'') {
            ++position_;
            return parseQuoted(c);
        }
        const qsizetype start = position_;
        // Slashes are bare characters, so `a//b` is one string: a comment is recognised only where
        // a token could start.
        while (!atEnd() && isBareCharacter(peek()))
            ++position_;
        // A bare string needs at least one character; an empty string has to be written with
        // quotes. This also refuses stray punctuation where a value or key is due.
        if (position_ == start)
            return std::nullopt;
        // Copies the characters, so the result does not depend on the decoded text, which is gone
        // once reading ends.
        return text_.sliced(start, position_ - start).toString();
    }

    std::optional<QString> parseQuoted(QChar quote)
    {
        QString result;
        while (!atEnd()) {
            const QChar c = text_.at(position_++);
            // Just the quote that opened the string closes it; the other kind is kept as a
            // character.
            if (c == quote)
                return result;
            if (c != u'\\') {
                result.append(c);
                continue;
            }
            // `appendEscape` reads a character without checking, so a backslash at the end of the
            // text has to be refused first.
            if (atEnd() || !appendEscape(result))
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Reads the escape after a backslash: \a \b \f \n \r \t \v, \Uxxxx
    // (1-4 hex digits, one UTF-16 unit), \nnn (octal, up to 377) or the
    // character itself (\" \' \\).
    bool appendEscape(QString &result)
    {
        const QChar c = text_.at(position_++);
        switch (c.unicode()) {
        case u'a':
            result.append(u'\a');
            return true;
        case u'b':
            result.append(u'\b');
            return true;
        case u'f':
            result.append(u'\f');
            return true;
        case u'n':
            result.append(u'\n');
            return true;
        case u'r':
            result.append(u'\r');
            return true;
        case u't':
            result.append(u'\t');
            return true;
        case u'v':
            result.append(u'\v');
            return true;
        case u'U':
            return appendNumber(result, 16, 4, 0xFFFF);
        default:
            break;
        }
        if (c >= u'0' && c <= u'7') {
            // Steps back so that `appendNumber` reads the first digit along with the others.
            --position_;
            // Octal escapes name bytes; above ASCII they are taken as Latin-1.
            return appendNumber(result, 8, 3, 0377);
        }
        // Covers unknown escapes as well: `\q` gives q.
        result.append(c);
        return true;
    }

    bool appendNumber(QString &result, int base, int maximumDigits, uint maximum)
    {
        uint value = 0;
        int digits = 0;
        // Takes as many digits as it may and leaves the rest as plain text: `\18` is the character
        // 1 followed by an 8. `\101` gives 1 * 64 + 0 * 8 + 1 = 65, the letter A. With at most
        // four digits the value cannot overflow.
        while (digits < maximumDigits && !atEnd()) {
            const int digit = ZEPStringExtension::hexDigitValue(peek());
            if (digit < 0 || digit >= base)
                break;
            value = value * uint(base) + uint(digit);
            ++digits;
            ++position_;
        }
        // Refuses `\U` without a hex digit, and octal values above 255 such as `\777`, which is
        // 511.
        if (digits == 0 || value > maximum)
            return false;
        result.append(QChar(char16_t(value)));
        return true;
    }

    static bool isBareCharacter(QChar c) noexcept
    {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
               || u == u'$' || u == u'+' || u == u'/' || u == u':' || u == u'.' || u == u'-';
    }

    QStringView text_;
    qsizetype position_ = 0;
    qint64 values_ = 0;
    bool tooLarge_ = false;
};

// UTF-16 with a byte-order mark, otherwise UTF-8; nothing for bytes that
// are neither.
std::optional<QString> decodeText(const QByteArray &data)
{
    // The decoder takes the byte order from the mark, so both orders share one encoding here.
    const bool utf16 = data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
    QStringDecoder decoder(utf16 ? QStringConverter::Utf16 : QStringConverter::Utf8);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QVariant ZEPPropertyList::readOpenStep(const QByteArray &data, ZEPErrorRef *error)
{
    std::optional<QVariant> result;
    // Copied out of the parser, which lives only inside the block below. It stays false when the
    // bytes do not decode, so that case is reported as corrupt.
    bool tooLarge = false;
    if (const std::optional<QString> text = decodeText(data)) {
        OpenStepParser parser(*text);
        result = parser.parseDocument();
        tooLarge = parser.tooLarge();
    }
    if (!result) {
        ZEPCocoaError::report(error, tooLarge ? TooManyObjectsError : ReadCorruptError,
                              "ZEPPropertyList_action_reading");
        return {};
    }
    return *result;
}
