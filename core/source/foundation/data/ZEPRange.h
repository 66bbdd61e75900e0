#pragma once

#include <QtGlobal>

/*
    Range records: a location and a length, covering location up to but not
    including location + length.

    `_NSLongRange` counts bytes or frames (unsigned 64-bit); the buffer
    lists clip every range they are given to {0, length} with
    NSIntersectionLongRange. An end beyond the largest 64-bit value counts
    as that value, so a range "from here to the end" ({location, UINT64_MAX})
    clips correctly.

    `_NSDoubleRange` holds time ranges in seconds.

    Plain values; any thread.
*/
struct _NSLongRange
{
    quint64 location = 0;
    quint64 length = 0;

    friend bool operator==(const _NSLongRange &, const _NSLongRange &) = default;
};

struct _NSDoubleRange
{
    double location = 0.0;
    double length = 0.0;

    friend bool operator==(const _NSDoubleRange &, const _NSDoubleRange &) = default;
};

// From the smaller location to the larger end.
_NSLongRange NSUnionLongRange(_NSLongRange a, _NSLongRange b) noexcept;
_NSDoubleRange NSUnionDoubleRange(_NSDoubleRange a, _NSDoubleRange b) noexcept;

// The common part: {0, 0} when the ranges are apart; ranges that only touch
// give {start, 0}.
_NSLongRange NSIntersectionLongRange(_NSLongRange a, _NSLongRange b) noexcept;
_NSDoubleRange NSIntersectionDoubleRange(_NSDoubleRange a, _NSDoubleRange b) noexcept;
