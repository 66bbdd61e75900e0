/*
 * Writes a QVariant as XML property-list text by walking it twice with the same code, once to
 * count bytes and once to build the text. writeValue admits each value, picks its form by kind and
 * recurses through writeArray and writeDictionary. Output ends in put, putEscaped or writeData,
 * which branch on counting_; both branches must stand for the same number of bytes, or the size
 * checked is not the size written. Each pass has its own object and so its own totals and fault. A
 * false return ends the walk, and write then reports the fault instead of returning partial text.
 */
#include "foundation/archives/ZEPPropertyListXMLWriter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPFormat.h"

#include <QDate>

#include <cmath>

namespace {

constexpr char documentStart[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n";
constexpr char documentEnd[] = "</plist>\n";

// Characters XML 1.0 allows, but for the surrogates, which are checked in
// pairs.
bool isXMLCharacter(char16_t unit) noexcept
{
    if (unit < 0x20)
        return unit == '\t' || unit == '\n' || unit == '\r';
    return unit != 0xFFFE && unit != 0xFFFF;
}

// The ISO text of a date, to the second; none for a year the four digits
// of the format cannot hold.
std::optional<QByteArray> dateText(const QDateTime &date)
{
    // The year is tested after the conversion because the UTC year is the one written: 00:30 on 1
    // January 10000 at +01:00 still falls in 9999 and passes.
    const QDateTime utc = date.toUTC();
    if (!date.isValid() || utc.date().year() < 1 || utc.date().year() > 9999)
        return std::nullopt;
    // The Z is literal text, true only because the date is already in UTC. Fractions of a second
    // are dropped.
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1();
}

// What stands for the character in XML text; empty for itself.
QByteArrayView xmlEntity(char32_t character) noexcept
{
    switch (character) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\r': // kept: a reader turns a bare one into a line feed
        return "&#13;";
    default:
        return {};
    }
}

qint64 utf8Length(char32_t character) noexcept
{
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

void appendUTF8(QByteArray &bytes, char32_t character)
{
    const qint64 length = utf8Length(character);
    if (length == 1) {
        bytes += char(character);
        return;
    }
    // The lead byte holds as many high ones as the sequence has bytes.
    constexpr unsigned char leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // U+20AC has length 3: the lead is 0xE0 | 0x2 = 0xE2, then the loop adds six bits at a time,
    // giving 0x82 and 0xAC.
    bytes += char(leads[length] | (character >> (6 * (length - 1))));
    for (qint64 following = length - 2; following >= 0; --following)
        bytes += char(0x80 | ((character >> (6 * following)) & 0x3F));
}

QByteArray realText(double value)
{
    // These spellings are among those realFromText in the XML reader accepts.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "+infinity" : "-infinity";
    // The shortest form that still reads back as the same double, so 0.1 is written as 0.1 and not
    // with seventeen digits.
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

} // namespace

QByteArray ZEPPropertyListXMLWriter::write(const QVariant &value, ZEPErrorRef *error)
{
    // The counting pass meets the refusals first, so a value that cannot be written fails before
    // any text is built.
    ZEPPropertyListXMLWriter counter(true);
    if (!counter.writeDocument(value))
        return counter.report(error);
    ZEPPropertyListXMLWriter writer(false);
    // The counted size is the size of the finished text, so the appends need not grow the array
    // again.
    writer.xml_.reserve(counter.counted_);
    if (!writer.writeDocument(value))
        return writer.report(error);
    return writer.xml_;
}

bool ZEPPropertyListXMLWriter::writeDocument(const QVariant &value)
{
    put(documentStart);
    if (!writeValue(value, 0))
        return false;
    put(documentEnd);
    // put returns nothing, so a limit passed after the last admitted value shows only here. A
    // single huge string is such a case: it is admitted at depth 0 and no value follows it. The
    // writing pass adds no bytes, so there the total is 0.
    return admitBytes(0);
}

bool ZEPPropertyListXMLWriter::writeValue(const QVariant &value, int depth)
{
    if (!admit(depth))
        return false;
    switch (kindOf(value)) {
    case Kind::UID:
        // Goes to writeDictionary directly, so the UID is not admitted twice. Its number is
        // admitted one level deeper, which means a UID at the deepest allowed level is refused.
        return writeDictionary({{QStringLiteral("CF$UID"), qint64(value.value<ZEPPropertyListUID>().value)}}, depth);
    case Kind::Boolean:
        indent(depth);
        put(value.toBool() ? "<true/>\n" : "<false/>\n");
        return true;
    case Kind::SignedInteger:
        writeElement("integer", QByteArray::number(value.toLongLong()), depth);
        return true;
    case Kind::UnsignedInteger:
        writeElement("integer", QByteArray::number(value.toULongLong()), depth);
        return true;
    case Kind::Real:
        writeElement("real", realText(value.toDouble()), depth);
        return true;
    case Kind::String:
        return writeText("string", value.toString(), depth);
    case Kind::Data:
        writeData(value.toByteArray(), depth);
        return true;
    case Kind::Date: {
        const std::optional<QByteArray> text = dateText(value.toDateTime());
        if (!text)
            return fail(ZEPPropertyList::WriteInvalidError);
        writeElement("date", *text, depth);
        return true;
    }
    case Kind::Array:
        // toList also turns a QStringList into a list of variants, so both array types share one
        // path.
        return writeArray(value.toList(), depth);
    case Kind::Dictionary:
        return writeDictionary(dictionaryOf(value), depth);
    case Kind::None:
        break;
    }
    // One value without a property-list form, an invalid QVariant among them, fails the whole
    // document however deep it lies.
    return fail(ZEPPropertyList::WriteInvalidError);
}

bool ZEPPropertyListXMLWriter::writeArray(const QVariantList &list, int depth)
{
    indent(depth);
    if (list.isEmpty()) {
        put("<array/>\n");
        return true;
    }
    put("<array>\n");
    for (const QVariant &element : list)
        if (!writeValue(element, depth + 1))
            return false;
    indent(depth);
    put("</array>\n");
    return true;
}

bool ZEPPropertyListXMLWriter::writeDictionary(const QVariantMap &map, int depth)
{
    indent(depth);
    if (map.isEmpty()) {
        put("<dict/>\n");
        return true;
    }
    put("<dict>\n");
    // The map iterates in key order, so equal dictionaries give equal text. Each key must come
    // directly before its value, as readers pair them by position.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!writeText("key", it.key(), depth + 1) || !writeValue(it.value(), depth + 1))
            return false;
    indent(depth);
    put("</dict>\n");
    return true;
}

bool ZEPPropertyListXMLWriter::writeText(const char *element, const QString &text, int depth)
{
    // No line break or indentation goes between the tags and the text, since a reader would take
    // it as part of the string.
    openElement(element, depth);
    if (!putEscaped(text))
        return false;
    closeElement(element);
    return true;
}

// Counted by the length of its Base64 text, which is made only to be
// written.
void ZEPPropertyListXMLWriter::writeData(const QByteArray &data, int depth)
{
    openElement("data", depth);
    // Base64 turns each started group of three bytes into four characters, padding included: 0
    // bytes count 0, 1 or 3 count 4, and 4 count 8.
    if (counting_)
        count(4 * ((data.size() + 2) / 3));
    else
        xml_ += data.toBase64();
    closeElement("data");
}

void ZEPPropertyListXMLWriter::writeElement(const char *element, const QByteArray &contents, int depth)
{
    openElement(element, depth);
    put(contents);
    closeElement(element);
}

void ZEPPropertyListXMLWriter::openElement(const char *element, int depth)
{
    indent(depth);
    put('<');
    put(element);
    put('>');
}

void ZEPPropertyListXMLWriter::closeElement(const char *element)
{
    put("</");
    put(element);
    put(">\n");
}

void ZEPPropertyListXMLWriter::indent(int depth)
{
    put('\t', depth);
}

void ZEPPropertyListXMLWriter::put(QByteArrayView bytes)
{
    if (counting_)
        count(bytes.size());
    else
        xml_ += bytes;
}

void ZEPPropertyListXMLWriter::put(char byte, qsizetype repeats)
{
    if (counting_)
        count(repeats);
    else
        xml_.append(repeats, byte);
}

void ZEPPropertyListXMLWriter::count(qint64 bytes)
{
    // counted_ becomes the size to reserve, while the base class keeps its own total for the
    // limit.
    counted_ += bytes;
    (void)admitBytes(bytes); // a fault ends the walk at the next value
}

bool ZEPPropertyListXMLWriter::putEscaped(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        char32_t character = unit;
        // A valid pair is joined and its low half skipped: 0xD83D 0xDE00 becomes U+1F600, four
        // bytes in UTF-8. A high half at the end of the text, or a half without its partner, falls
        // to the refusal below.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            character = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(unit) || !isXMLCharacter(unit)) {
            const QString reason = ZEPStringWithFormat(
                ZEPLocalizedString(QStringLiteral("ZEPPropertyList_failureReason_characterNotInXML")), uint(unit));
            return fail(ZEPPropertyList::WriteInvalidError, reason);
        }
        const QByteArrayView entity = xmlEntity(character);
        if (counting_) {
            // An entity counts at its full length, so an ampersand adds 5 bytes and not 1.
            bytes += entity.isEmpty() ? utf8Length(character) : entity.size();
        } else if (!entity.isEmpty()) {
            xml_ += entity;
        } else {
            appendUTF8(xml_, character);
        }
    }
    // Added once for the whole text, so the limit is tested after the string and not at each
    // character.
    if (counting_)
        count(bytes);
    return true;
}
