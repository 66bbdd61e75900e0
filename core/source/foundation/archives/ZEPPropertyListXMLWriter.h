#pragma once

#include "foundation/archives/ZEPPropertyListWriter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QVariant>

/*
    Our own writer of XML property lists (UTF-8, tab-indented, with the
    usual declaration and document type). References are written as
    {"CF$UID" = n} dictionaries, as XML has no UID type; dates to the
    second, as the format holds them.

    XML cannot hold every character a string may: NUL and the other
    control characters but tab, line feed and carriage return, unpaired
    surrogates, U+FFFE and U+FFFF. A value with one of them, in a string or
    a key, is refused with an error that names the character, and nothing
    is written: cutting or replacing it would lose data silently (the
    binary format keeps them). A carriage return is written as a character
    reference, so that reading does not turn it into a line feed.

    The document is walked twice: once to count its bytes (a shared value
    counted for each use, as XML writes it), refusing one that would pass
    ZEPPropertyList::MaximumFileSize before anything is built, then to
    write it into an array of that size.

    Failures and threads as ZEPPropertyListWriter says.
*/
class ZEPPropertyListXMLWriter : private ZEPPropertyListWriter
{
public:
    // The document; an empty array on failure.
    [[nodiscard]] static QByteArray write(const QVariant &value, ZEPErrorRef *error = nullptr);

private:
    explicit ZEPPropertyListXMLWriter(bool counting) : counting_(counting) {}

    bool writeDocument(const QVariant &value);
    bool writeValue(const QVariant &value, int depth);
    bool writeArray(const QVariantList &list, int depth);
    bool writeDictionary(const QVariantMap &map, int depth);
    bool writeText(const char *element, const QString &text, int depth);
    void writeData(const QByteArray &data, int depth);
    void writeElement(const char *element, const QByteArray &contents, int depth);
    void openElement(const char *element, int depth);
    void closeElement(const char *element);
    void indent(int depth);
    // Appends the bytes, or only counts them while counting; a document
    // past the limit stops at the next value.
    void put(QByteArrayView bytes);
    void put(char byte, qsizetype repeats = 1);
    void count(qint64 bytes);
    // Puts the text escaped for XML, as UTF-8; false (and the fault kept)
    // for a character XML cannot hold. Counting makes no copy of it.
    bool putEscaped(QStringView text);

    bool counting_;
    qint64 counted_ = 0;
    QByteArray xml_;
};
