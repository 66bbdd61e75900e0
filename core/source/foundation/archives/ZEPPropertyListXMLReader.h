#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QVariant>
#include <QXmlStreamReader>

#include <optional>

/*
    Our own reader of XML property lists, on QXmlStreamReader, bounded
    against hostile text: nesting deeper than
    ZEPPropertyList::MaximumNestingDepth is refused, and so is a document
    of more than ZEPPropertyList::MaximumObjectCount values. A document
    may hold its value inside a <plist> element or on its own.
    References stay {"CF$UID" = n} dictionaries, as XML has no UID type.
    Characters XML does not allow (NUL among them) make the document
    unreadable.

    Failures are ZEPCocoaErrors: ZEPPropertyList::ReadCorruptError, or
    ZEPPropertyList::TooManyObjectsError. Allocates (not for the render
    thread).
*/
class ZEPPropertyListXMLReader
{
public:
    // The document's value; an invalid QVariant on failure.
    [[nodiscard]] static QVariant read(const QByteArray &data, ZEPErrorRef *error = nullptr);

private:
    explicit ZEPPropertyListXMLReader(const QByteArray &data) : xml_(data) {}

    std::optional<QVariant> readDocument();
    bool nextElement();
    bool atEndOfDocument();
    std::optional<QVariant> readValue(int depth);
    std::optional<QVariant> readArray(int depth);
    std::optional<QVariant> readDictionary(int depth);
    std::optional<QVariant> readScalar();
    std::optional<QString> readText();

    static std::optional<QVariant> integerFromText(const QString &text);
    static std::optional<QVariant> realFromText(const QString &text);
    static std::optional<QVariant> dateFromText(const QString &text);
    static std::optional<QVariant> dataFromText(const QString &text);

    QXmlStreamReader xml_;
    qint64 objects_ = 0;
    bool tooLarge_ = false;
};
