/*
 * Turns a QVariant tree into the bytes of a binary property list, in two passes over one
 * short-lived writer. The first pass walks the tree, numbers the objects into `objects_`, lays out
 * what containers refer to in `references_` and adds up the bytes. The second appends the objects,
 * the offset table and the trailer to `bytes_`. The sizes counted in the first pass must match
 * what the second appends byte for byte, so a change to an encoding has to be made in both.
 * Failures come from the first pass, before any output exists.
 */
#include "foundation/archives/ZEPPropertyListBinaryWriter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/archives/ZEPPropertyListBinaryFormat.h"

#include <algorithm>
#include <bit>

namespace bplist = ZEPPropertyListBinaryFormat;

namespace {

// 2^63 is one past the greatest qint64, so the tests against it use >= and not >.
constexpr quint64 largestSigned = quint64(1) << 63;

// Bytes of the smallest of 1, 2, 4 and 8 that holds `value`.
int bytesFor(quint64 value) noexcept
{
    // The bounds are inclusive: 255 takes one byte, 256 two, 65536 four.
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    return value <= 0xFFFFFFFF ? 4 : 8;
}

bool isASCII(const QString &text) noexcept
{
    // True for an empty string, which is therefore written as an ASCII string of count 0.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Bytes of a marker with `count` (see appendMarker).
qint64 markerSize(quint64 count) noexcept
{
    // The 2 stands for the marker and the marker of the integer that follows it: a count of 300
    // takes 2 + 2 = 4 bytes.
    return count < bplist::extendedCount ? 1 : 2 + bytesFor(count);
}

// Bytes of an integer object (see appendInteger).
qint64 integerSize(const QVariant &value, ZEPPropertyListWriter::Kind kind) noexcept
{
    // A marker and eight bytes. Negative values must leave here, since their bits read as unsigned
    // would pass the test for sixteen bytes below.
    if (kind == ZEPPropertyListWriter::Kind::SignedInteger && value.toLongLong() < 0)
        return 9;
    const quint64 bits =
        kind == ZEPPropertyListWriter::Kind::SignedInteger ? quint64(value.toLongLong()) : value.toULongLong();
    return bits >= largestSigned ? 17 : 1 + bytesFor(bits);
}

// The length is part of the key because two values may start at one address and differ in size.
template <typename Bytes>
QPair<quintptr, qsizetype> bufferOf(const Bytes &bytes) noexcept
{
    return {quintptr(bytes.constData()), bytes.size()};
}

} // namespace

QByteArray ZEPPropertyListBinaryWriter::write(const QVariant &value, ZEPErrorRef *error)
{
    ZEPPropertyListBinaryWriter writer;
    // The test is whether `collect` returned an index, not what it is: the top object's index is
    // 0. `admitTables` reads the last object, so it may run only after a successful `collect`.
    if (!writer.collect(value, 0) || !writer.admitTables())
        return writer.report(error);
    return writer.encodeObjects();
}

// Each value counted at the most it can take: its object, a reference of
// eight bytes and an offset of eight; shared ones counted at each use.
bool ZEPPropertyListBinaryWriter::surelyWrites(const QVariant &value)
{
    if (kindOf(value) != Kind::Array)
        return false;
    const QVariantList list = value.toList();
    constexpr qint64 tableBytes = 16;
    // The top array is charged the same table bytes as an item, although nothing refers to it, so
    // the sum errs on the high side.
    qint64 bytes = bplist::header.size() + markerSize(quint64(list.size())) + tableBytes + bplist::trailerSize;
    // The extra one is the array itself.
    if (qint64(list.size()) + 1 > ZEPPropertyList::MaximumObjectCount)
        return false;
    for (const QVariant &item : list) {
        const Kind kind = kindOf(item);
        if (kind == Kind::None || kind == Kind::Array || kind == Kind::Dictionary
            || (kind == Kind::Date && !secondsOfDate(item.toDateTime())))
            return false;
        bytes += encodedSize(item, kind) + tableBytes;
        // Tested after each item, so a long list is given up as soon as the sum passes the limit.
        if (bytes > ZEPPropertyList::MaximumFileSize)
            return false;
    }
    return true;
}

std::optional<quint64> ZEPPropertyListBinaryWriter::collect(const QVariant &value, int depth)
{
    if (!admit(depth))
        return std::nullopt;
    // The kind is settled once here and stored with the object; the later steps switch on it and
    // need not look at the type again.
    const Kind kind = kindOf(value);
    // Refusing dates that have no seconds value here is what lets `encode` dereference the result
    // of `secondsOfDate` unchecked.
    if (kind == Kind::None || (kind == Kind::Date && !secondsOfDate(value.toDateTime()))) {
        fail(ZEPPropertyList::WriteInvalidError);
        return std::nullopt;
    }
    if (kind == Kind::String)
        return collectOnce(value.toString(), kind, strings_);
    if (kind == Kind::Data)
        return collectOnce(value.toByteArray(), kind, data_);
    // The container gets its index before its elements get theirs, so the top value is object 0,
    // as the trailer states. The index is passed on rather than a reference because `objects_`
    // grows, and may move, while elements are collected.
    const std::optional<quint64> index = collectNew(value, kind);
    if (index && (kind == Kind::Array || kind == Kind::Dictionary) && !collectContainer(*index, depth))
        return std::nullopt;
    return index;
}

template <typename Bytes>
std::optional<quint64> ZEPPropertyListBinaryWriter::collectOnce(const Bytes &bytes, Kind kind, Known<Bytes> &known)
{
    // Looks for an equal value first and numbers a new object only when there is none. `findEqual`
    // also prepares the size tables, so it has to run before the insertions below.
    if (const std::optional<quint64> equal = findEqual(bytes, known))
        return equal;
    const std::optional<quint64> index = collectNew(bytes, kind);
    if (!index)
        return std::nullopt;
    // Read back from the stored object so that the address recorded in `byBuffer` belongs to the
    // buffer `objects_` keeps alive.
    const Bytes kept = objects_.back().value.template value<Bytes>();
    // Say "ab" is numbered first: it goes under size 2 in `aloneOfItsSize`. When "cd" comes,
    // `findEqual` moves "ab" to `byContents` and marks size 2 as shared, so "cd" goes straight to
    // `byContents`. A later "ab" in another buffer is then found by its contents.
    if (known.sharedSizes.contains(kept.size()))
        known.byContents.insert(kept, *index);
    else
        known.aloneOfItsSize.insert(kept.size(), *index);
    known.byBuffer.insert(bufferOf(kept), *index);
    return index;
}

// The buffer is looked up first: it stays alive in `objects_`, so its
// address names those bytes while the writer lives. Contents are read
// only among values of one size, the first of which is read when the
// second comes.
template <typename Bytes>
std::optional<quint64> ZEPPropertyListBinaryWriter::findEqual(const Bytes &bytes, Known<Bytes> &known) const
{
    if (const auto same = known.byBuffer.constFind(bufferOf(bytes)); same != known.byBuffer.cend())
        return same.value();
    if (const auto alone = known.aloneOfItsSize.constFind(bytes.size()); alone != known.aloneOfItsSize.cend()) {
        // Copied out before the erase, which invalidates the iterator.
        const quint64 first = alone.value();
        known.aloneOfItsSize.erase(alone);
        known.sharedSizes.insert(bytes.size());
        known.byContents.insert(objects_[first].value.template value<Bytes>(), first);
    }
    // A match in another buffer is returned without recording that buffer: `objects_` does not
    // hold it, so its address might later name other bytes.
    if (const auto equal = known.byContents.constFind(bytes); equal != known.byContents.cend())
        return equal.value();
    return std::nullopt;
}

std::optional<quint64> ZEPPropertyListBinaryWriter::collectNew(const QVariant &value, Kind kind)
{
    const qint64 size = encodedSize(value, kind);
    // Asked before anything is stored, so a refused object leaves the counters and `objects_` as
    // they were.
    if (!admitBytes(size))
        return std::nullopt;
    objectBytes_ += size;
    // `admitTables` subtracts this to find where the last object starts.
    lastObjectBytes_ = size;
    const quint64 index = objects_.size();
    objects_.push_back({value, kind});
    return index;
}

// Reserves the container's references first, then fills them in as its
// elements are numbered (which may add references of their own behind).
bool ZEPPropertyListBinaryWriter::collectContainer(quint64 index, int depth)
{
    // A copy, since collecting the elements may reallocate `objects_`.
    const QVariant value = objects_[index].value;
    const size_t first = references_.size();
    if (objects_[index].kind == Kind::Array) {
        const QVariantList list = value.toList();
        objects_[index].firstReference = first;
        objects_[index].referenceCount = size_t(list.size());
        // Claims adjacent slots before any element is collected, as nested containers append
        // theirs behind. For ((x), y) the outer array is object 0, the inner one 1, x 2 and y 3;
        // the outer array owns slots 0 and 1, the inner one slot 2, and `references_` ends as 1,
        // 3, 2.
        references_.resize(first + size_t(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i) {
            const std::optional<quint64> element = collect(list[i], depth + 1);
            if (!element)
                return false;
            references_[first + size_t(i)] = *element;
        }
        return true;
    }
    const QVariantMap map = dictionaryOf(value);
    const size_t count = size_t(map.size());
    objects_[index].firstReference = first;
    // Two references for each entry; `encode` halves this to get the count for the marker.
    objects_[index].referenceCount = 2 * count;
    references_.resize(first + 2 * count);
    size_t slot = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it, ++slot) {
        // A key is a value of its own to the readers' count.
        if (!admit(depth + 1))
            return false;
        // Keys skip `collect`, which is why the loop calls `admit` for them itself. The key is
        // numbered before its value.
        const std::optional<quint64> key = collectOnce(it.key(), Kind::String, strings_);
        const std::optional<quint64> element = key ? collect(it.value(), depth + 1) : std::nullopt;
        if (!element)
            return false;
        // All keys come first, then all values in the same order: for two entries the slots hold
        // key, key, value, value.
        references_[first + slot] = *key;
        references_[first + count + slot] = *element;
    }
    return true;
}

// References are left out because their width depends on the number of objects, known only once
// all are collected; `admitTables` adds them.
qint64 ZEPPropertyListBinaryWriter::encodedSize(const QVariant &value, Kind kind)
{
    switch (kind) {
    case Kind::UID:
        return 1 + bytesFor(value.value<ZEPPropertyListUID>().value);
    case Kind::Boolean:
        return 1;
    case Kind::SignedInteger:
    case Kind::UnsignedInteger:
        return integerSize(value, kind);
    case Kind::Real:
    case Kind::Date:
        return 9;
    case Kind::Data: {
        const qsizetype size = value.toByteArray().size();
        return markerSize(quint64(size)) + size;
    }
    case Kind::String: {
        const QString text = value.toString();
        // The count is in UTF-16 units, the contents in bytes: 20 units with a non-ASCII one take
        // 3 + 40 = 43 bytes.
        return markerSize(quint64(text.size())) + (isASCII(text) ? 1 : 2) * text.size();
    }
    case Kind::Array:
        return markerSize(quint64(value.toList().size()));
    case Kind::Dictionary:
        return markerSize(quint64(dictionaryOf(value).size()));
    case Kind::None:
        break;
    }
    return 0;
}

bool ZEPPropertyListBinaryWriter::admitTables()
{
    // The greatest index is one less than the count, so 256 objects still fit references of one
    // byte.
    referenceSize_ = bytesFor(objects_.size() - 1);
    const qint64 headerSize = bplist::header.size();
    const qint64 referenceBytes = qint64(references_.size()) * referenceSize_;
    // As encodeObjects sizes them: by the offset of the last object, after
    // every other object and the references the containers among them hold.
    const qint64 lastOffset = headerSize + objectBytes_ - lastObjectBytes_ + referenceBytes
                              - qint64(objects_.back().referenceCount) * referenceSize_;
    // An array holding the string "a" has 3 object bytes, the last 2 of them the string's, and one
    // reference of one byte. After the 8 bytes of header the string starts at 8 + 3 - 2 + 1 = 10,
    // so offsets take one byte.
    const int offsetSize = bytesFor(quint64(lastOffset));
    const qint64 rest = headerSize + referenceBytes + qint64(objects_.size()) * offsetSize + bplist::trailerSize;
    listBytes_ = objectBytes_ + rest;
    // Just the rest is passed, since `collectNew` has already had the object bytes admitted one
    // object at a time.
    return admitBytes(rest);
}

// The header, the objects, the table of their offsets and the trailer (6
// unused bytes, the sizes of offsets and of references, the object count,
// the top object and where the offset table starts).
QByteArray ZEPPropertyListBinaryWriter::encodeObjects()
{
    bytes_.reserve(listBytes_);
    bytes_.append(bplist::header);
    std::vector<quint64> offsets;
    offsets.reserve(objects_.size());
    for (const Object &object : objects_) {
        // Taken before the object is encoded, and counted from the start of the list, header
        // included.
        offsets.push_back(quint64(bytes_.size()));
        encode(object);
    }
    const quint64 tableOffset = quint64(bytes_.size());
    // Offsets grow with the index, so the width that holds the last one holds them all.
    const int offsetSize = bytesFor(offsets.back());
    for (const quint64 offset : offsets)
        appendBigEndian(offset, offsetSize);
    bytes_.append(6, '\0');
    bytes_.append(char(offsetSize)).append(char(referenceSize_));
    appendBigEndian(objects_.size(), 8);
    appendBigEndian(0, 8);
    appendBigEndian(tableOffset, 8);
    Q_ASSERT(bytes_.size() == listBytes_); // as counted before it was built
    return bytes_;
}

void ZEPPropertyListBinaryWriter::encode(const Object &object)
{
    switch (object.kind) {
    case Kind::UID: {
        const quint64 value = object.value.value<ZEPPropertyListUID>().value;
        const int size = bytesFor(value);
        // A UID's low nibble is its byte count less one, unlike the power of two used for
        // integers, reals and dates.
        bytes_.append(char((bplist::UID << 4) | (size - 1)));
        appendBigEndian(value, size);
        return;
    }
    case Kind::Boolean:
        bytes_.append(char((bplist::Simple << 4) | (object.value.toBool() ? bplist::trueInfo : bplist::falseInfo)));
        return;
    case Kind::SignedInteger:
    case Kind::UnsignedInteger:
        appendInteger(object.value, object.kind);
        return;
    case Kind::Real:
        // The 3 means 2^3 = 8 bytes of contents.
        bytes_.append(char((bplist::Real << 4) | 3));
        appendBigEndian(std::bit_cast<quint64>(object.value.toDouble()), 8);
        return;
    case Kind::Date:
        bytes_.append(char((bplist::Date << 4) | 3));
        appendBigEndian(std::bit_cast<quint64>(*secondsOfDate(object.value.toDateTime())), 8);
        return;
    case Kind::Data: {
        const QByteArray data = object.value.toByteArray();
        appendMarker(bplist::Data, quint64(data.size()));
        bytes_ += data;
        return;
    }
    case Kind::String:
        appendString(object.value.toString());
        return;
    case Kind::Array:
        appendMarker(bplist::Array, object.referenceCount);
        appendReferences(object);
        return;
    case Kind::Dictionary:
        appendMarker(bplist::Dictionary, object.referenceCount / 2);
        appendReferences(object);
        return;
    case Kind::None:
        return; // refused while collecting
    }
}

// The type and a count: in the marker's low nibble when below 15, else
// as an integer object after it.
void ZEPPropertyListBinaryWriter::appendMarker(quint8 type, quint64 count)
{
    if (count < bplist::extendedCount) {
        bytes_.append(char((type << 4) | count));
        return;
    }
    bytes_.append(char((type << 4) | bplist::extendedCount));
    const int size = bytesFor(count);
    // The integer's nibble is the base-2 logarithm of its size; trailing zeros give it, as sizes
    // are powers of two. A count of 300 becomes nibble 15, then an integer marker with nibble 1
    // and the bytes 0x01 0x2C.
    bytes_.append(char((bplist::Integer << 4) | std::countr_zero(unsigned(size))));
    appendBigEndian(count, size);
}

void ZEPPropertyListBinaryWriter::appendReferences(const Object &object)
{
    for (size_t i = 0; i < object.referenceCount; ++i)
        appendBigEndian(references_[object.firstReference + i], referenceSize_);
}

void ZEPPropertyListBinaryWriter::appendBigEndian(quint64 value, int size)
{
    // Most significant byte first: 0x1234 in two bytes gives 0x12, then 0x34. Bits above `size`
    // bytes are dropped silently, so the caller must pass a size that holds the value.
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        bytes_.append(char(quint8(value >> shift)));
}

// Readers take integers of up to eight bytes as signed: a negative value
// takes all eight, and an unsigned one above the signed range sixteen
// (its high half zero).
void ZEPPropertyListBinaryWriter::appendInteger(const QVariant &value, Kind kind)
{
    const bool negative = kind == Kind::SignedInteger && value.toLongLong() < 0;
    const quint64 bits = kind == Kind::SignedInteger ? quint64(value.toLongLong()) : value.toULongLong();
    if (!negative && bits >= largestSigned) {
        // Nibble 4 announces 2^4 = 16 bytes, filled by the two appends below.
        bytes_.append(char((bplist::Integer << 4) | 4));
        appendBigEndian(0, 8);
        appendBigEndian(bits, 8);
        return;
    }
    const int size = negative ? 8 : bytesFor(bits);
    bytes_.append(char((bplist::Integer << 4) | std::countr_zero(unsigned(size))));
    appendBigEndian(bits, size);
}

void ZEPPropertyListBinaryWriter::appendString(const QString &text)
{
    if (isASCII(text)) {
        appendMarker(bplist::ASCIIString, quint64(text.size()));
        // Each character is below 0x80, so Latin-1 gives one byte apiece, as `encodedSize`
        // counted.
        bytes_ += text.toLatin1();
        return;
    }
    appendMarker(bplist::UTF16String, quint64(text.size()));
    // Goes by code unit, so a character outside the basic plane is written as two surrogates and
    // counts as two.
    for (const QChar c : text)
        appendBigEndian(c.unicode(), 2);
}
