/*
 * Builds a QVariant from XML property-list text by recursive descent over the tokens of one
 * stream. readDocument takes the optional plist wrapper and hands the value to readValue, which
 * recurses through arrays and dictionaries and leaves the rest to readScalar. Each value reader
 * starts with its start tag as the current token and ends on its end tag, and the callers rely on
 * that when they ask for the next tag. An empty optional means failure and travels straight up to
 * the two static entry points, which turn it into an error. Position and counts belong to the
 * object, so it reads one document.
 */
#include "foundation/archives/ZEPPropertyListXMLReader.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <QDateTime>

#include <cmath>
#include <limits>
#include <utility>

QVariant ZEPPropertyListXMLReader::read(const QByteArray &data, ZEPErrorRef *error)
{
    ZEPPropertyListXMLReader reader(data);
    std::optional<QVariant> value = reader.readDocument();
    if (value)
        return *value;
    reader.report(error);
    return {};
}

std::optional<ZEPPropertyList::Reading> ZEPPropertyListXMLReader::readKeepingWhatFits(const QByteArray &data,
                                                                                      ZEPErrorRef *error)
{
    ZEPPropertyListXMLReader reader(data);
    // An engaged list, even an empty one, is what switches on the entry by entry reading;
    // readDictionary tests for the list, not for its contents.
    reader.dropped_ = QStringList();
    std::optional<QVariant> value = reader.readDocument();
    if (!value) {
        reader.report(error);
        return std::nullopt;
    }
    return ZEPPropertyList::Reading{std::move(*value), *reader.dropped_};
}

void ZEPPropertyListXMLReader::report(ZEPErrorRef *error) const
{
    // Only count() sets tooLarge_, so nesting that is too deep is reported as ReadCorruptError,
    // like malformed text.
    const qint64 code = tooLarge_ ? ZEPPropertyList::TooManyObjectsError : ZEPPropertyList::ReadCorruptError;
    ZEPCocoaError::report(error, code, "ZEPPropertyList_action_reading");
}

bool ZEPPropertyListXMLReader::count()
{
    if (++objects_ <= ZEPPropertyList::MaximumObjectCount || skipping_)
        return true;
    // Entry by entry, a value past the limit is read on, unbuilt, and left out.
    if (inEntry_) {
        // The rest of the value must still be parsed to find its end tag, so count() now lets
        // everything through until readDictionary clears skipping_.
        skipping_ = true;
        return true;
    }
    tooLarge_ = true;
    return false;
}

std::optional<QVariant> ZEPPropertyListXMLReader::readDocument()
{
    if (!nextElement() || !xml_.isStartElement())
        return std::nullopt;
    const bool wrapped = xml_.name() == u"plist";
    // An empty plist element fails here, as its end tag comes where a value's start tag is needed.
    if (wrapped && (!nextElement() || !xml_.isStartElement()))
        return std::nullopt;
    std::optional<QVariant> value = readValue(0);
    // The value's end tag is current here, so the next tag must close the wrapper; a second value
    // inside it would show up as a start tag and fail.
    if (!value || (wrapped && (!nextElement() || !xml_.isEndElement())) || !atEndOfDocument())
        return std::nullopt;
    return value;
}

// Moves to the next start or end tag; false at the end of the document, on
// an error, or on text between elements that is not white space.
bool ZEPPropertyListXMLReader::nextElement()
{
    while (!xml_.atEnd()) {
        switch (xml_.readNext()) {
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::EndElement:
            return true;
        case QXmlStreamReader::Characters:
            // The token stays on the offending text, so a caller's isEndElement() check can tell
            // this stop from a proper end tag.
            if (!xml_.isWhitespace())
                return false;
            break;
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::EndDocument:
            return false;
        default: // declaration, document type, comments, instructions
            break;
        }
    }
    return false;
}

bool ZEPPropertyListXMLReader::atEndOfDocument()
{
    // Comments and white space may follow the root element. Reading to the very end also lets the
    // stream find errors in what follows the value.
    while (!xml_.atEnd()) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::Invalid
            || (token == QXmlStreamReader::Characters && !xml_.isWhitespace()))
            return false;
    }
    return !xml_.hasError();
}

// Reads the value whose start tag is the current token, through its end tag.
std::optional<QVariant> ZEPPropertyListXMLReader::readValue(int depth)
{
    // Checked for skipped values too: one nested too deeply fails the whole document, even when
    // only its entry was going to be left out.
    if (depth > ZEPPropertyList::MaximumNestingDepth)
        return std::nullopt;
    if (!count())
        return std::nullopt;
    if (xml_.name() == u"array")
        return readArray(depth);
    if (xml_.name() == u"dict")
        return readDictionary(depth);
    return readScalar();
}

std::optional<QVariant> ZEPPropertyListXMLReader::readArray(int depth)
{
    QVariantList list;
    while (nextElement() && xml_.isStartElement()) {
        std::optional<QVariant> element = readValue(depth + 1);
        if (!element)
            return std::nullopt;
        // While skipping, elements are parsed and discarded; the partial list returned at the end
        // is dropped by readDictionary.
        if (!skipping_)
            list.append(*element);
    }
    // The loop also stops on stray text or a parse error, and only an end tag makes the list
    // complete.
    if (!xml_.isEndElement() || xml_.hasError())
        return std::nullopt;
    return list;
}

std::optional<QVariant> ZEPPropertyListXMLReader::readDictionary(int depth)
{
    QVariantMap map;
    while (nextElement() && xml_.isStartElement()) {
        if (xml_.name() != u"key")
            return std::nullopt;
        const std::optional<QString> key = readText();
        // Entry by entry, the key and its value count together.
        const bool entry = dropped_ && depth == 0;
        // Taken before the key is counted, so that a dropped entry costs nothing. If 40 objects
        // were counted before an oversized entry, the count is 40 again after it and later entries
        // may still fit.
        const qint64 before = objects_;
        // Set before count() runs, since count() consults it. Dictionaries nested in the entry
        // leave it set, and only the top level clears it.
        inEntry_ = inEntry_ || entry;
        if (!key || !count() || !nextElement() || !xml_.isStartElement())
            return std::nullopt;
        std::optional<QVariant> value = readValue(depth + 1);
        if (!value)
            return std::nullopt;
        if (entry) {
            inEntry_ = false;
            if (std::exchange(skipping_, false)) {
                dropped_->append(*key);
                objects_ = before;
                continue;
            }
        }
        // A repeated key replaces the value stored for it earlier.
        if (!skipping_)
            map.insert(*key, *value);
    }
    if (!xml_.isEndElement() || xml_.hasError())
        return std::nullopt;
    return map;
}

std::optional<QVariant> ZEPPropertyListXMLReader::readScalar()
{
    // Copied because name() is a view into the stream's data, and readText moves the stream on.
    const QString name = xml_.name().toString();
    const std::optional<QString> text = readText();
    if (!text)
        return std::nullopt;
    // White space is part of a string and is kept, while numbers and dates are trimmed first.
    if (name == u"string")
        return QVariant(*text);
    if (name == u"integer")
        return integerFromText(text->trimmed());
    if (name == u"real")
        return realFromText(text->trimmed());
    if ((name == u"true" || name == u"false") && text->trimmed().isEmpty())
        return QVariant(name == u"true");
    if (name == u"date")
        return dateFromText(text->trimmed());
    if (name == u"data")
        return dataFromText(*text);
    return std::nullopt;
}

// The text of an element that holds no elements.
std::optional<QString> ZEPPropertyListXMLReader::readText()
{
    QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml_.hasError())
        return std::nullopt;
    return text;
}

// Values above the signed range are kept in their two's-complement form,
// as the binary form stores them.
std::optional<QVariant> ZEPPropertyListXMLReader::integerFromText(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (ok)
        return QVariant(value);
    // 18446744073709551615 does not fit qint64, parses here and is returned as -1. With a minus
    // sign no second parse is made and ok stays false, so a number below the signed range is
    // refused.
    const quint64 large = text.startsWith(u'-') ? 0 : text.toULongLong(&ok, 10);
    return ok ? std::optional<QVariant>(QVariant(qint64(large))) : std::nullopt;
}

std::optional<QVariant> ZEPPropertyListXMLReader::realFromText(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == u"nan")
        return QVariant(std::numeric_limits<double>::quiet_NaN());
    if (lower == u"inf" || lower == u"+inf" || lower == u"infinity" || lower == u"+infinity")
        return QVariant(std::numeric_limits<double>::infinity());
    if (lower == u"-inf" || lower == u"-infinity")
        return QVariant(-std::numeric_limits<double>::infinity());
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
}

std::optional<QVariant> ZEPPropertyListXMLReader::dateFromText(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // An offset is folded into UTC: 2024-01-01T02:00:00+02:00 becomes midnight UTC of that day.
    return QVariant(date.toUTC());
}

std::optional<QVariant> ZEPPropertyListXMLReader::dataFromText(const QString &text)
{
    QByteArray encoded = text.toLatin1();
    // Base64 is often wrapped and indented, and the strict decoding below would refuse the white
    // space. "AQ ID" becomes "AQID", the bytes 1, 2, 3.
    encoded.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return QVariant(*decoded);
}
