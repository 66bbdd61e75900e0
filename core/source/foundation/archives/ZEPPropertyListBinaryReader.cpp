/*
 * Reads a binary property list in two passes over its object table. The trailer is checked first,
 * as it gives the sizes, the object count and the offset table that all later lookups rest on.
 * `measure` then walks the references from an object and refuses bad offsets, cycles, deep nesting
 * and values that expand too far. Only after that may `build` make Qt values, since it follows
 * references without checking them again. Both passes share `measures_` and `values_`, one slot
 * per object, and `fault_` holds the reason for a failure until it is reported.
 */
#include "foundation/archives/ZEPPropertyListBinaryReader.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/archives/ZEPPropertyListBinaryFormat.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <cmath>

namespace bplist = ZEPPropertyListBinaryFormat;

namespace {

// Bytes per counted element of the types that carry a count; 0 for the
// fixed-size types.
qsizetype unitSize(quint8 type, int referenceSize) noexcept
{
    // With two-byte references an array takes 2 bytes per element and a dictionary 4 per entry,
    // one reference for the key and one for the value. An unknown type also gives 0 and is then
    // refused by `fixedSize`.
    switch (type) {
    case bplist::Data:
    case bplist::ASCIIString:
        return 1;
    case bplist::UTF16String:
        return 2;
    case bplist::Array:
    case bplist::Set:
        return referenceSize;
    case bplist::Dictionary:
        return 2 * qsizetype(referenceSize);
    default:
        return 0;
    }
}

// Bytes of a fixed-size object's contents; none for a marker no writer
// produces.
std::optional<qsizetype> fixedSize(quint8 type, quint8 info) noexcept
{
    // For integers and reals the low nibble is a power of two: 3 means 8 bytes, and 4, for
    // integers only, 16. For a UID it is the length less one, so 0 means one byte. A boolean lies
    // wholly in its marker and has no contents.
    switch (type) {
    case bplist::Simple:
        return info == bplist::falseInfo || info == bplist::trueInfo ? std::optional<qsizetype>(0) : std::nullopt;
    case bplist::Integer:
        return info <= 4 ? std::optional<qsizetype>(qsizetype(1) << info) : std::nullopt;
    case bplist::Real:
        return info == 2 || info == 3 ? std::optional<qsizetype>(qsizetype(1) << info) : std::nullopt;
    case bplist::Date:
        return info == 3 ? std::optional<qsizetype>(8) : std::nullopt;
    case bplist::UID:
        return info < bplist::largestInteger ? std::optional<qsizetype>(info + 1) : std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

QVariant ZEPPropertyListBinaryReader::read(QByteArrayView data, ZEPErrorRef *error)
{
    ZEPPropertyListBinaryReader reader(data);
    std::optional<QVariant> value;
    if (reader.readTrailer()) {
        // The tables are sized only once `readTrailer` has held the object count against the
        // data's length and the limit, so a false count cannot ask for huge memory.
        reader.measures_.resize(size_t(reader.objectCount_));
        reader.values_.resize(size_t(reader.objectCount_));
        if (reader.measure(reader.topObject_, 0))
            value = reader.build(reader.topObject_);
    }
    if (value)
        return *value;
    report(reader.fault_, error);
    return {};
}

std::optional<ZEPPropertyList::Reading> ZEPPropertyListBinaryReader::readKeepingWhatFits(QByteArrayView data,
                                                                                         ZEPErrorRef *error)
{
    ZEPPropertyListBinaryReader reader(data);
    // Room for one value too large beside the others: what is measured
    // and kept stays within the limit.
    reader.objectLimit_ = 4 * quint64(ZEPPropertyList::MaximumObjectCount);
    std::optional<ZEPPropertyList::Reading> reading;
    if (reader.readTrailer()) {
        reader.measures_.resize(size_t(reader.objectCount_));
        reader.values_.resize(size_t(reader.objectCount_));
        const std::optional<Object> top = reader.objectAt(reader.topObject_);
        // Only a dictionary can lose single entries. Any other top value is measured and built as
        // a whole, as in `read`.
        if (top && top->type == bplist::Dictionary) {
            reading = reader.buildEntriesThatFit(*top);
        } else if (reader.measure(reader.topObject_, 0)) {
            if (std::optional<QVariant> value = reader.build(reader.topObject_))
                reading = ZEPPropertyList::Reading{std::move(*value), {}};
        }
    }
    if (!reading)
        report(reader.fault_, error);
    return reading;
}

void ZEPPropertyListBinaryReader::report(Fault fault, ZEPErrorRef *error)
{
    // `build` can fail without recording a fault, for instance on a date out of range, so
    // `Fault::None` is reported as unreadable data too.
    const qint64 code =
        fault == Fault::TooLarge ? ZEPPropertyList::TooManyObjectsError : ZEPPropertyList::ReadCorruptError;
    ZEPCocoaError::report(error, code, "ZEPPropertyList_action_reading");
}

// Each value is measured alone: one that expands past the limit, or that
// would take the kept entries past it, is named and not built.
std::optional<ZEPPropertyList::Reading> ZEPPropertyListBinaryReader::buildEntriesThatFit(const Object &top)
{
    measures_[size_t(topObject_)].state = State::Measuring; // a value naming the top is a cycle
    const quint64 limit = quint64(ZEPPropertyList::MaximumObjectCount);
    // The top dictionary counts as one object. With the limit at 1048576, a first value of 1048574
    // objects plus its key just fits, and every later entry is dropped.
    quint64 kept = 1;
    QVariantMap map;
    ZEPPropertyList::Reading reading;
    for (quint64 slot = 0; slot < top.count; ++slot) {
        // `fail` keeps the first fault it is given. Without this reset, a value too large in one
        // entry would hide corruption in a later one, which would then be dropped instead of
        // refusing the list.
        fault_ = Fault::None;
        const std::optional<quint64> keyIndex = reference(top, slot);
        // All key references come before all value references: with 3 entries, entry 1 has its key
        // in slot 1 and its value in slot 4.
        const std::optional<quint64> valueIndex = reference(top, top.count + slot);
        if (!keyIndex || !valueIndex || !measure(*keyIndex, 1)) {
            fail(Fault::Corrupt);
            return std::nullopt;
        }
        const std::optional<QVariant> key = build(*keyIndex);
        if (!key || key->typeId() != QMetaType::QString) {
            fail(Fault::Corrupt);
            return std::nullopt;
        }
        const bool measured = measure(*valueIndex, 1);
        // Size is the only fault that costs just the entry; a cycle or a bad reference refuses the
        // whole list.
        if (!measured && fault_ != Fault::TooLarge)
            return std::nullopt;
        // The key and the value's objects.
        const quint64 size = measured ? 1 + quint64(measures_[size_t(*valueIndex)].expandedSize) : 0;
        if (!measured || kept + size > limit) {
            reading.dropped.append(key->toString());
            // The loop goes on after a dropped entry, so a smaller one further down can still be
            // kept.
            continue;
        }
        std::optional<QVariant> value = build(*valueIndex);
        if (!value)
            return std::nullopt;
        kept += size;
        // A repeated key replaces the earlier value, though both have been counted in `kept`.
        map.insert(key->toString(), *value);
    }
    fault_ = Fault::None;
    reading.value = map;
    return reading;
}

bool ZEPPropertyListBinaryReader::fail(Fault fault) noexcept
{
    // The first fault wins. When a nested value is too large, its callers in `measureInto` report
    // corruption on the way out, and the caller must still see TooLarge. The false result lets a
    // check fail and return in one statement.
    if (fault_ == Fault::None)
        fault_ = fault;
    return false;
}

// The last 32 bytes: 6 unused, the sizes of offsets and of references, the
// object count, the top object and where the offset table starts.
bool ZEPPropertyListBinaryReader::readTrailer()
{
    // At least 41 bytes: 8 of header, 1 more, and 32 of trailer.
    if (data_.size() < header.size() + 1 + bplist::trailerSize || !data_.startsWith(header))
        return fail(Fault::Corrupt);
    const qsizetype trailer = data_.size() - bplist::trailerSize;
    offsetSize_ = quint8(data_[trailer + 6]);
    referenceSize_ = quint8(data_[trailer + 7]);
    if (offsetSize_ < 1 || offsetSize_ > bplist::largestInteger || referenceSize_ < 1
        || referenceSize_ > bplist::largestInteger)
        return fail(Fault::Corrupt);
    objectCount_ = unsignedAt(trailer + 8, 8).value_or(0);
    topObject_ = unsignedAt(trailer + 16, 8).value_or(0);
    const quint64 table = unsignedAt(trailer + 24, 8).value_or(0);
    // The order matters: `table` must be known not to pass the trailer before it is subtracted.
    // Dividing the room by the offset size avoids a product that could overflow. With the table at
    // 100, the trailer at 150 and two-byte offsets, at most 25 objects are accepted.
    if (objectCount_ == 0 || topObject_ >= objectCount_ || table < quint64(header.size()) || table > quint64(trailer)
        || objectCount_ > quint64(trailer - qsizetype(table)) / quint64(offsetSize_))
        return fail(Fault::Corrupt);
    // Every object is referred to at least once by a sound writer, so more
    // objects than the expanded limit can only be too many.
    if (objectCount_ > objectLimit_)
        return fail(Fault::TooLarge);
    offsetTable_ = qsizetype(table);
    objectsEnd_ = trailer;
    return true;
}

std::optional<quint64> ZEPPropertyListBinaryReader::unsignedAt(qsizetype position, int size) const
{
    // The size is subtracted from the length, not added to the position, so a huge position cannot
    // overflow. Data shorter than `size` gives a negative bound and is refused.
    if (position < 0 || size < 1 || size > bplist::largestInteger || position > data_.size() - size)
        return std::nullopt;
    quint64 value = 0;
    // The most significant byte comes first: 01 02 gives 1 * 256 + 2 = 258. The cast to quint8
    // keeps bytes from 0x80 up from being sign-extended.
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(data_[position + i]);
    return value;
}

std::optional<ZEPPropertyListBinaryReader::Object> ZEPPropertyListBinaryReader::objectAt(quint64 index) const
{
    // The index must be below `objectCount_`. `readTrailer` checks this for the top object and
    // `reference` for all others.
    const auto offset = unsignedAt(offsetTable_ + qsizetype(index) * offsetSize_, offsetSize_);
    if (!offset || *offset < quint64(header.size()) || *offset >= quint64(objectsEnd_))
        return std::nullopt;
    const quint8 marker = quint8(data_[qsizetype(*offset)]);
    // The low nibble serves both as info and as a first count: marker 0x53 is an ASCII string of 3
    // characters whose contents start at the next byte.
    Object object{quint8(marker >> 4), quint8(marker & 0xF), quint8(marker & 0xF), qsizetype(*offset) + 1};
    const qsizetype unit = unitSize(object.type, referenceSize_);
    if (unit == 0) {
        const std::optional<qsizetype> size = fixedSize(object.type, object.info);
        if (!size || *size > objectsEnd_ - object.contents)
            return std::nullopt;
        return object;
    }
    // For example 5F 10 14 starts a string of 20 characters: 0x10 marks a one-byte integer, 0x14
    // is its value, and the contents move on by 2 bytes.
    if (object.info == bplist::extendedCount) {
        // The count follows as an integer object of 1, 2, 4 or 8 bytes.
        const auto countMarker = unsignedAt(object.contents, 1);
        if (!countMarker || (*countMarker >> 4) != bplist::Integer || (*countMarker & 0xF) > 3)
            return std::nullopt;
        const int size = 1 << (*countMarker & 0xF);
        const auto count = unsignedAt(object.contents + 1, size);
        if (!count)
            return std::nullopt;
        object.count = *count;
        object.contents += 1 + size;
    }
    // The first test keeps the subtraction from going negative, and the division keeps a huge
    // count from overflowing. Once this holds, every slot or character of the object lies before
    // the trailer.
    if (object.contents > objectsEnd_ || object.count > quint64(objectsEnd_ - object.contents) / quint64(unit))
        return std::nullopt;
    return object;
}

bool ZEPPropertyListBinaryReader::isContainer(const Object &object) noexcept
{
    return object.type == bplist::Array || object.type == bplist::Set || object.type == bplist::Dictionary;
}

quint64 ZEPPropertyListBinaryReader::slotCount(const Object &object) noexcept
{
    // `objectAt` has already bounded the count by the data's length, so doubling it cannot
    // overflow.
    if (object.type == bplist::Dictionary)
        return 2 * object.count;
    return isContainer(object) ? object.count : 0;
}

std::optional<quint64> ZEPPropertyListBinaryReader::reference(const Object &object, quint64 slot) const
{
    const auto index = unsignedAt(object.contents + qsizetype(slot) * referenceSize_, referenceSize_);
    if (!index || *index >= objectCount_)
        return std::nullopt;
    return index;
}

// Walks the references once per object (results are kept, a value too
// large as well), so shared objects cost nothing more here; nesting depth
// is the length of the current path plus the height below an object
// already measured.
bool ZEPPropertyListBinaryReader::measure(quint64 index, int depth)
{
    // This also bounds the recursion itself, so a long chain of nested arrays cannot exhaust the
    // stack.
    if (depth > ZEPPropertyList::MaximumNestingDepth)
        return fail(Fault::Corrupt);
    // The reference stays valid through the recursion because `measures_` is not resized after the
    // walk begins.
    Measure &known = measures_[size_t(index)];
    if (known.state == State::Measuring)
        return fail(Fault::Corrupt); // a cycle
    if (known.state == State::TooLarge)
        return fail(Fault::TooLarge);
    // An object may be reached again by a longer path. One of height 10 is fine at depth 3, but at
    // depth 505 its deepest part would lie at 515, past the limit of 512.
    if (known.state != State::Unvisited)
        return depth + known.height <= ZEPPropertyList::MaximumNestingDepth || fail(Fault::Corrupt);
    // Set before the children are visited, so that a child leading back here is seen as a cycle.
    known.state = State::Measuring;
    if (measureInto(index, depth, known))
        return true;
    // Known as too large, a value shared by a later entry is not taken
    // for a cycle.
    known.state = fault_ == Fault::TooLarge ? State::TooLarge : State::Measuring;
    return false;
}

bool ZEPPropertyListBinaryReader::measureInto(quint64 index, int depth, Measure &known)
{
    const std::optional<Object> object = objectAt(index);
    if (!object)
        return fail(Fault::Corrupt);
    // An object counts itself as 1 and adds the full size of each reference. Twenty nested arrays
    // that each name the next one twice, down to a single integer, are 21 stored objects but
    // expand to 2097151, so they are refused.
    Measure result{1, 0, State::Measured};
    const quint64 slotTotal = slotCount(*object);
    for (quint64 slot = 0; slot < slotTotal; ++slot) {
        const std::optional<quint64> child = reference(*object, slot);
        if (!child || !measure(*child, depth + 1))
            return fail(Fault::Corrupt);
        const Measure &measured = measures_[size_t(*child)];
        result.height = std::max(result.height, qint16(measured.height + 1));
        result.expandedSize += measured.expandedSize;
        // Checked after every addition, so the sum never passes twice the limit, however many
        // slots follow.
        if (result.expandedSize > quint64(ZEPPropertyList::MaximumObjectCount))
            return fail(Fault::TooLarge);
    }
    known = result;
    return true;
}

// Objects are built once; every reference shares the one Qt value.
std::optional<QVariant> ZEPPropertyListBinaryReader::build(quint64 index)
{
    Measure &known = measures_[size_t(index)];
    if (known.state == State::Built)
        return values_[size_t(index)];
    // Not tested for success: `measure` must have accepted this object first, and it made the same
    // lookup.
    const std::optional<Object> object = objectAt(index);
    std::optional<QVariant> value = isContainer(*object) ? buildContainer(*object) : buildScalar(*object);
    if (!value)
        return std::nullopt;
    // Only the state changes. The height and expanded size stay, as `measure` still needs them
    // when a later entry refers to an object already built.
    known.state = State::Built;
    values_[size_t(index)] = *value;
    return value;
}

std::optional<QVariant> ZEPPropertyListBinaryReader::buildContainer(const Object &object)
{
    // Sets become lists as arrays do, with their elements in stored order.
    if (object.type != bplist::Dictionary) {
        QVariantList list;
        list.reserve(qsizetype(object.count));
        for (quint64 slot = 0; slot < object.count; ++slot) {
            std::optional<QVariant> element = build(*reference(object, slot));
            if (!element)
                return std::nullopt;
            list.append(*element);
        }
        return list;
    }
    QVariantMap map;
    for (quint64 slot = 0; slot < object.count; ++slot) {
        const std::optional<QVariant> key = build(*reference(object, slot));
        // `measure` does not look at key types, so a key that is no string is found only here.
        if (!key || key->typeId() != QMetaType::QString)
            return std::nullopt;
        std::optional<QVariant> value = build(*reference(object, object.count + slot));
        if (!value)
            return std::nullopt;
        // For a key stored twice the later value wins.
        map.insert(key->toString(), *value);
    }
    return map;
}

std::optional<QVariant> ZEPPropertyListBinaryReader::buildScalar(const Object &object) const
{
    switch (object.type) {
    case bplist::Simple:
        return QVariant(object.info == bplist::trueInfo);
    case bplist::Integer: {
        // 16-byte integers hold values above the signed range in their low
        // half; 8-byte ones are signed; smaller ones unsigned.
        const int size = 1 << object.info;
        // A 16-byte integer is read from its ninth byte on. Because all sizes pass through an
        // unsigned value into qint64, eight bytes of FF give -1 while a single FF gives 255.
        const qsizetype start =
            size > bplist::largestInteger ? object.contents + size - bplist::largestInteger : object.contents;
        return QVariant(qint64(*unsignedAt(start, std::min(size, bplist::largestInteger))));
    }
    case bplist::Real:
        // A four-byte real is widened, so callers meet only doubles.
        if (object.info == 2)
            return QVariant(double(std::bit_cast<float>(quint32(*unsignedAt(object.contents, 4)))));
        return QVariant(std::bit_cast<double>(*unsignedAt(object.contents, 8)));
    case bplist::Date:
        return buildDate(object);
    case bplist::Data:
        // Copied out, so the value does not depend on the caller's buffer.
        return QVariant(data_.sliced(object.contents, qsizetype(object.count)).toByteArray());
    case bplist::ASCIIString:
    case bplist::UTF16String:
        return buildString(object);
    case bplist::UID:
        return QVariant::fromValue(ZEPPropertyListUID{*unsignedAt(object.contents, object.info + 1)});
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> ZEPPropertyListBinaryReader::buildString(const Object &object) const
{
    const qsizetype count = qsizetype(object.count);
    if (object.type == bplist::ASCIIString)
        return QVariant(QString::fromUtf8(data_.sliced(object.contents, count)));
    QString text(count, Qt::Uninitialized);
    // The count is in UTF-16 units, so a character outside the basic plane takes two. Each unit is
    // stored high byte first and is assembled by `unsignedAt` whatever the machine's byte order.
    for (qsizetype i = 0; i < count; ++i)
        text[i] = QChar(char16_t(*unsignedAt(object.contents + 2 * i, 2)));
    return QVariant(text);
}

std::optional<QVariant> ZEPPropertyListBinaryReader::buildDate(const Object &object) const
{
    const double seconds = std::bit_cast<double>(*unsignedAt(object.contents, 8));
    // NaN needs the finite test, as it would pass the comparison. Within the limit of 1e12 seconds
    // the milliseconds reach at most 1e15, which fits a qint64. A stored 86400.5 becomes 86400500
    // ms, half a second into 2 January 2001.
    if (!std::isfinite(seconds) || std::fabs(seconds) > ZEPPropertyList::MaximumDateSeconds)
        return std::nullopt;
    return QVariant(ZEPPropertyList::referenceDate().addMSecs(std::llround(seconds * 1000.0)));
}
