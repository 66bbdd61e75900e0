#pragma once

#include "foundation/system/ZEPError.h"

#include <QDateTime>
#include <QVariant>
#include <QVariantMap>

#include <optional>

/*
    What our two property-list writers (ZEPPropertyListXMLWriter and
    ZEPPropertyListBinaryWriter) share: the property-list kind of a Qt
    value, the bounds every written list keeps (the nesting depth and the
    number of values, a shared value counted for each use, as the readers
    count them; the bytes of the written form, which the readers take up
    to ZEPPropertyList::MaximumFileSize), and the first fault met on the
    way, reported once.

    A writer refuses rather than write what our readers would refuse or
    read differently, so whatever it writes reads back as it was.
    Failures are ZEPCocoaErrors: ZEPPropertyList::WriteInvalidError, or
    ZEPPropertyList::TooManyObjectsError for a value that expands beyond
    ZEPPropertyList::MaximumObjectCount. A writer counts the bytes of its
    form before it builds it, so a value whose form would pass the limit
    costs the count, never the form. Allocates (not for the render
    thread).
*/
class ZEPPropertyListWriter
{
public:
    enum class Kind
    {
        UID,
        Boolean,
        SignedInteger,
        UnsignedInteger,
        Real,
        String,
        Data,
        Date,
        Array,
        Dictionary,
        None // no property-list form
    };

    // The kind a value is written as. QStringList is an array and
    // QVariantHash a dictionary.
    static Kind kindOf(const QVariant &value) noexcept;

protected:
    ZEPPropertyListWriter() = default;

    // Counts one value at `depth`; false, with the fault kept, beyond the
    // nesting depth or the number of values, or once a fault was kept.
    bool admit(int depth) noexcept;
    // Counts `count` more bytes of the written form; false, with the fault
    // kept, once they pass ZEPPropertyList::MaximumFileSize.
    bool admitBytes(qint64 count);
    // Keeps the first fault (a ZEPCocoaError code) and returns false.
    bool fail(qint64 code) noexcept;
    // Keeps the first fault with a reason of its own (a filled-in table
    // text) and returns false.
    bool fail(qint64 code, const QString &reason);
    // Stores the kept fault (ZEPPropertyList::WriteInvalidError when none
    // was kept) in `error`; an empty array, as the writers return on failure.
    QByteArray report(ZEPErrorRef *error) const;

    // A dictionary value of either map type.
    static QVariantMap dictionaryOf(const QVariant &value);
    // Seconds from the reference date, for a valid date within the range
    // the readers take; none otherwise.
    static std::optional<double> secondsOfDate(const QDateTime &date);

private:
    qint64 values_ = 0;
    qint64 bytes_ = 0;
    qint64 fault_ = 0;
    QString reason_;
};
