#pragma once

#include "foundation/archives/ZEPPropertyListWriter.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

/*
    Our own writer of binary property lists ("bplist00"). Every string
    keeps every character, NUL included: strings of ASCII characters are
    stored as bytes, others as UTF-16 code units. Equal strings (keys
    above all) are stored once; other values once for each use. Integers
    take the fewest bytes that hold them, negative ones eight, unsigned
    ones above the signed range sixteen; reals and dates are doubles.

    Failures and threads as ZEPPropertyListWriter says.
*/
class ZEPPropertyListBinaryWriter : private ZEPPropertyListWriter
{
public:
    // The whole list; an empty array on failure.
    [[nodiscard]] static QByteArray write(const QVariant &value, ZEPErrorRef *error = nullptr);

private:
    // One object of the list: its value, and for an array or a dictionary
    // where its references start in `references_` (a dictionary's keys
    // first, then its values).
    struct Object
    {
        QVariant value;
        Kind kind = Kind::None;
        size_t firstReference = 0;
        size_t referenceCount = 0;
    };

    ZEPPropertyListBinaryWriter() = default;

    // Numbers the objects, containers before what they hold; the object's
    // index, or none on failure.
    std::optional<quint64> collect(const QVariant &value, int depth);
    quint64 collectString(const QString &text);
    bool collectContainer(quint64 index, int depth);

    QByteArray encodeObjects();
    void encode(const Object &object);
    void appendMarker(quint8 type, quint64 count);
    void appendReferences(const Object &object);
    void appendBigEndian(quint64 value, int size);
    void appendInteger(const QVariant &value, Kind kind);
    void appendString(const QString &text);

    std::vector<Object> objects_;
    std::vector<quint64> references_;
    QHash<QString, quint64> strings_;
    int referenceSize_ = 1;
    QByteArray bytes_;
};
