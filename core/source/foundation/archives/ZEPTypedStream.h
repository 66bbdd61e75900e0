#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>
#include <variant>

/*
    Reads non-keyed archives ("typedstream"), the older binary form of an
    archived object graph that older documents still carry, into plain
    values. Reading only.

    Layout: a header (streamer version 4; the signature as a counted
    string, "streamtyped" for little-endian numbers or "typedstream" for
    big-endian ones; the system version as a number), then groups of
    values, each led by its type string: "@" object, "c" "C" "B" one raw
    byte, "s" "i" "l" "q" and "S" "I" "L" "Q" numbers, "f" "d" reals, "*"
    C string, "+" counted bytes, ":" selector, "%" atom, "#" class, "!" an
    ignored field without data, "[N type]" arrays, "{name=types}" structs.

    Numbers: one byte holds -110...127 itself; 0x81 and 0x82 lead a 2- and
    a 4-byte integer, 0x83 a 4- or 8-byte IEEE real. 0x84 starts a new
    object, class or shared string, 0x85 is nil and 0x86 ends an object.
    Any other number where a shared string, object, class or C string
    stands refers back to one read before: 0x92 (-110) is the first. Type
    strings and class names count in one table, objects, classes and C
    strings in another, each in the order they appeared.

    An object is 0x84, its class chain (0x84, name, version, repeated for
    each superclass up to nil or a reference to a class read before), its
    value groups, 0x86.

    The bytes are untrusted: every count, length and reference is checked
    against what is left or what has been read, nesting is limited to 16
    levels and an archive to 4096 values; anything malformed gives none.
    Thread-safe; allocates.
*/
class ZEPTypedStream
{
public:
    struct Object;

    // An object, class or C string read before, by its position in that
    // table.
    struct Reference
    {
        qsizetype index = 0;
        bool operator==(const Reference &) const = default;
    };

    // nil; an integer of a signed type; one of an unsigned type; a real;
    // bytes (C strings, counted bytes, selectors, atoms, and the name of a
    // "#" class); an object; a reference to an object read before.
    using Value =
        std::variant<std::monostate, qint64, quint64, double, QByteArray, std::shared_ptr<const Object>, Reference>;

    struct Object
    {
        // The object's own class first, then each superclass.
        QList<QByteArray> classNames;
        // Its value groups in order, arrays and structs flattened.
        QList<Value> values;
    };

    // One run of an index set: `length` indexes from `location`.
    struct Range
    {
        quint64 location = 0;
        quint64 length = 0;
        bool operator==(const Range &) const = default;
    };

    static constexpr int maximumDepth = 16;
    static constexpr qsizetype maximumValues = 4096;

    // The archive's root object: its first value group, a single "@".
    // None when the bytes are no such archive or the root is nil.
    static std::optional<Object> rootObject(const QByteArray &archive);

    // The runs of an archived index set (a root object whose class chain
    // holds "NSIndexSet"): its values are the run count, then each run's
    // location and length, all non-negative integers, in separate groups
    // or as structs alike. None for anything else, a count that does not
    // match the values, or a run past the largest index.
    static std::optional<QList<Range>> indexSetRanges(const QByteArray &archive);
};
