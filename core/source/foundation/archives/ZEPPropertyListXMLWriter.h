#pragma once

#include "foundation/archives/ZEPPropertyListWriter.h"

#include <QByteArray>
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

    Failures and threads as ZEPPropertyListWriter says.
*/
class ZEPPropertyListXMLWriter : private ZEPPropertyListWriter
{
public:
    // The document; an empty array on failure.
    [[nodiscard]] static QByteArray write(const QVariant &value, ZEPErrorRef *error = nullptr);

private:
    ZEPPropertyListXMLWriter() = default;

    bool writeValue(const QVariant &value, int depth);
    bool writeArray(const QVariantList &list, int depth);
    bool writeDictionary(const QVariantMap &map, int depth);
    bool writeText(const char *element, const QString &text, int depth);
    void writeElement(const char *element, const QByteArray &contents, int depth);
    void indent(int depth);
    // The text escaped for XML; false (and the fault kept) for a character
    // XML cannot hold.
    bool escape(const QString &text, QByteArray &escaped);

    QByteArray xml_;
};
