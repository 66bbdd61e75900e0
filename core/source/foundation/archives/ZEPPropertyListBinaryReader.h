#pragma once

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/archives/ZEPPropertyListBinaryFormat.h"
#include "foundation/system/ZEPError.h"

#include <QByteArrayView>
#include <QVariant>

#include <optional>
#include <vector>

/*
    Our own reader of binary property lists ("bplist00"), bounded against
    hostile bytes: every offset, size and reference is checked against the
    data before use, cycles are refused, nesting deeper than
    ZEPPropertyList::MaximumNestingDepth is refused before anything is
    built, and so is a list whose expanded tree (an object counted once per
    reference to it) holds more than ZEPPropertyList::MaximumObjectCount
    objects. Strings keep every character, NUL included.

    Failures are ZEPCocoaErrors: ZEPPropertyList::ReadCorruptError, or
    ZEPPropertyList::TooManyObjectsError for a list that expands too far.
    Allocates (not for the render thread).
*/
class ZEPPropertyListBinaryReader
{
public:
    static constexpr QByteArrayView header = ZEPPropertyListBinaryFormat::header;

    // The value of a whole binary list; an invalid QVariant on failure.
    [[nodiscard]] static QVariant read(QByteArrayView data, ZEPErrorRef *error = nullptr);
    // A top dictionary entry by entry (see ZEPPropertyList::readKeepingWhatFits).
    [[nodiscard]] static std::optional<ZEPPropertyList::Reading> readKeepingWhatFits(QByteArrayView data,
                                                                                     ZEPErrorRef *error = nullptr);

private:
    enum class Fault
    {
        None,
        Corrupt,
        TooLarge
    };
    enum class State : quint8
    {
        Unvisited,
        Measuring,
        Measured,
        Built,
        TooLarge // expands past the limit
    };

    // What the measuring pass learnt of one object: the height of its
    // tree and the number of objects it expands to.
    // Eight bytes: a list may hold millions of objects. A size never
    // passes twice the limit (it stops once past it).
    struct Measure
    {
        quint32 expandedSize = 0;
        qint16 height = 0;
        State state = State::Unvisited;
    };

    // One stored object: its marker's type nibble, its element or byte
    // count, and where its contents start.
    struct Object
    {
        quint8 type = 0;
        quint8 info = 0;
        quint64 count = 0;
        qsizetype contents = 0;
    };

    explicit ZEPPropertyListBinaryReader(QByteArrayView data) : data_(data) {}

    static void report(Fault fault, ZEPErrorRef *error);
    bool readTrailer();
    std::optional<quint64> unsignedAt(qsizetype position, int size) const;
    std::optional<Object> objectAt(quint64 index) const;
    std::optional<quint64> reference(const Object &object, quint64 slot) const;
    static bool isContainer(const Object &object) noexcept;
    static quint64 slotCount(const Object &object) noexcept;

    bool fail(Fault fault) noexcept;
    bool measure(quint64 index, int depth);
    bool measureInto(quint64 index, int depth, Measure &known);
    // The top dictionary's entries that fit; none on a fault other than size.
    std::optional<ZEPPropertyList::Reading> buildEntriesThatFit(const Object &top);
    std::optional<QVariant> build(quint64 index);
    std::optional<QVariant> buildScalar(const Object &object) const;
    std::optional<QVariant> buildContainer(const Object &object);
    std::optional<QVariant> buildString(const Object &object) const;
    std::optional<QVariant> buildDate(const Object &object) const;

    QByteArrayView data_;
    int offsetSize_ = 0;
    int referenceSize_ = 0;
    quint64 objectCount_ = 0;
    quint64 topObject_ = 0;
    qsizetype offsetTable_ = 0;
    qsizetype objectsEnd_ = 0;
    Fault fault_ = Fault::None;
    // More objects than this are refused before any is read.
    quint64 objectLimit_ = quint64(ZEPPropertyList::MaximumObjectCount);

    std::vector<Measure> measures_;
    std::vector<QVariant> values_;
};
