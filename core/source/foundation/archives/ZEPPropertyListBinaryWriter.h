#pragma once

#include "foundation/archives/ZEPPropertyListWriter.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

/*
    Our own writer of binary property lists ("bplist00"). Every string
    keeps every character, NUL included: strings of ASCII characters are
    stored as bytes, others as UTF-16 code units. Equal strings (keys
    above all) and equal data are stored once, as the readers share what
    several references name, so a list read and written back takes the
    bytes it took; other values once for each use. Integers take the
    fewest bytes that hold them, negative ones eight, unsigned ones above
    the signed range sixteen; reals and dates are doubles. The size of the
    list is counted as its objects are numbered, and a list that would
    pass ZEPPropertyList::MaximumFileSize is refused before it is built.

    Failures and threads as ZEPPropertyListWriter says.
*/
class ZEPPropertyListBinaryWriter : private ZEPPropertyListWriter
{
public:
    // The whole list; an empty array on failure.
    [[nodiscard]] static QByteArray write(const QVariant &value, ZEPErrorRef *error = nullptr);
    // Whether `write` surely takes `value`, known without building its
    // form: an array of values that hold no others (data, strings,
    // numbers, dates...), each of a kind the writer takes, whose bytes
    // counted with nothing shared stay within the limits. False says
    // nothing: `write` decides then. A long list costs a few operations
    // for each value, where writing it costs its whole form.
    [[nodiscard]] static bool surelyWrites(const QVariant &value);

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

    // The strings or the data numbered so far, by the buffer that holds
    // them (a value shared many times over is found without reading its
    // bytes again), and by their contents once a second value of their
    // size is met: a value of a size of its own can equal no other, so it
    // is not read (a list refused for its size alone is refused without
    // reading its data).
    template <typename Bytes>
    struct Known
    {
        QHash<QPair<quintptr, qsizetype>, quint64> byBuffer;
        QHash<qsizetype, quint64> aloneOfItsSize;
        QSet<qsizetype> sharedSizes;
        QHash<Bytes, quint64> byContents;
    };

    ZEPPropertyListBinaryWriter() = default;

    // Numbers the objects, containers before what they hold, and counts
    // their bytes; the object's index, or none on failure.
    std::optional<quint64> collect(const QVariant &value, int depth);
    template <typename Bytes>
    std::optional<quint64> collectOnce(const Bytes &bytes, Kind kind, Known<Bytes> &known);
    // The index of a value equal to `bytes` numbered before, if any.
    template <typename Bytes>
    std::optional<quint64> findEqual(const Bytes &bytes, Known<Bytes> &known) const;
    std::optional<quint64> collectNew(const QVariant &value, Kind kind);
    bool collectContainer(quint64 index, int depth);
    // Bytes of the object without its references.
    static qint64 encodedSize(const QVariant &value, Kind kind);
    // Counts the references and the offset table and trailer; false when
    // the whole list would pass the limit.
    bool admitTables();

    QByteArray encodeObjects();
    void encode(const Object &object);
    void appendMarker(quint8 type, quint64 count);
    void appendReferences(const Object &object);
    void appendBigEndian(quint64 value, int size);
    void appendInteger(const QVariant &value, Kind kind);
    void appendString(const QString &text);

    std::vector<Object> objects_;
    std::vector<quint64> references_;
    Known<QString> strings_;
    Known<QByteArray> data_;
    // Bytes of the objects so far, and of the last one.
    qint64 objectBytes_ = 0;
    qint64 lastObjectBytes_ = 0;
    qint64 listBytes_ = 0;
    int referenceSize_ = 1;
    QByteArray bytes_;
};
