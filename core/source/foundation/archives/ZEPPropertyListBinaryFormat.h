#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// The layout of binary property lists ("bplist00") that our reader and
// writer share. Every object starts with a marker byte: its type in the
// high nibble, and in the low nibble a size or a count (extendedCount: the
// count follows as an integer object). The list ends with a trailer of
// trailerSize bytes: 6 unused, the sizes of offsets and of references, the
// object count, the top object and where the offset table starts.
namespace ZEPPropertyListBinaryFormat {

constexpr QByteArrayView header{"bplist00"};
constexpr qsizetype trailerSize = 32;
// Bytes of the largest integer, offset or reference a reader takes.
constexpr int largestInteger = 8;

enum ObjectType : quint8
{
    Simple = 0x0,
    Integer = 0x1,
    Real = 0x2,
    Date = 0x3,
    Data = 0x4,
    ASCIIString = 0x5,
    UTF16String = 0x6,
    UID = 0x8,
    Array = 0xA,
    Set = 0xC,
    Dictionary = 0xD,
};

// Low nibbles of the simple type, and of a count that follows.
constexpr quint8 falseInfo = 0x8;
constexpr quint8 trueInfo = 0x9;
constexpr quint8 extendedCount = 0xF;

} // namespace ZEPPropertyListBinaryFormat
