#pragma once

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QVariant>
#include <QXmlStreamReader>

#include <optional>

/*
    Our own reader of XML property lists, on QXmlStreamReader, bounded
    against hostile text: nesting deeper than
    ZEPPropertyList::MaximumNestingDepth is refused, and so is a document
    of more than ZEPPropertyList::MaximumObjectCount values (a dictionary's
    keys counted, as the writers count them). A document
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
    // A top dictionary entry by entry (see ZEPPropertyList::readKeepingWhatFits):
    // a value found too large is read on to its end without being built.
    [[nodiscard]] static std::optional<ZEPPropertyList::Reading> readKeepingWhatFits(const QByteArray &data,
                                                                                     ZEPErrorRef *error = nullptr);

private:
    explicit ZEPPropertyListXMLReader(const QByteArray &data) : xml_(data) {}

    std::optional<QVariant> readDocument();
    bool nextElement();
    bool atEndOfDocument();
    std::optional<QVariant> readValue(int depth);
    std::optional<QVariant> readArray(int depth);
    std::optional<QVariant> readDictionary(int depth);
    // Counts one more value; false once the document holds too many (in an
    // entry by entry reading, the entry is skipped instead).
    bool count();
    void report(ZEPErrorRef *error) const;
    std::optional<QVariant> readScalar();
    std::optional<QString> readText();

    static std::optional<QVariant> integerFromText(const QString &text);
    static std::optional<QVariant> realFromText(const QString &text);
    static std::optional<QVariant> dateFromText(const QString &text);
    static std::optional<QVariant> dataFromText(const QString &text);

    QXmlStreamReader xml_;
    qint64 objects_ = 0;
    bool tooLarge_ = false;
    // An entry by entry reading: the top dictionary's keys left out,
    // whether an entry of it is being read, and whether its value is read
    // on without being built.
    std::optional<QStringList> dropped_;
    bool inEntry_ = false;
    bool skipping_ = false;
};
