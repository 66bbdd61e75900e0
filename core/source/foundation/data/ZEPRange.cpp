/*
 * Computes unions and intersections for integer and floating-point ranges with one pair of
 * templates. Both work on start and end points, and the end of an integer range is capped instead
 * of wrapping.
 */
#include "foundation/data/ZEPRange.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace {

template <class Range>
auto rangeEnd(const Range &range) noexcept
{
    using Location = decltype(range.location);
    if constexpr (std::is_integral_v<Location>) {
        // Saturate: an end past the largest value means "to the end".
        constexpr Location largest = std::numeric_limits<Location>::max();
        // Tested by subtraction because the sum itself could wrap. Floating-point ranges skip
        // this.
        if (range.length > largest - range.location)
            return largest;
    }
    return range.location + range.length;
}

template <class Range>
Range unionOf(const Range &a, const Range &b) noexcept
{
    const auto start = std::min(a.location, b.location);
    // A gap between the ranges is included: {0, 2} and {10, 5} give {0, 15}.
    const auto end = std::max(rangeEnd(a), rangeEnd(b));
    return Range{start, end - start};
}

template <class Range>
Range intersectionOf(const Range &a, const Range &b) noexcept
{
    const auto start = std::max(a.location, b.location);
    const auto end = std::min(rangeEnd(a), rangeEnd(b));
    // Must come before the subtraction, which would wrap for unsigned values: {0, 4} and {6, 2}
    // have start 6 and end 4.
    if (end < start)
        return Range{};
    return Range{start, end - start};
}

} // namespace

_NSLongRange NSUnionLongRange(_NSLongRange a, _NSLongRange b) noexcept
{
    return unionOf(a, b);
}

_NSDoubleRange NSUnionDoubleRange(_NSDoubleRange a, _NSDoubleRange b) noexcept
{
    return unionOf(a, b);
}

_NSLongRange NSIntersectionLongRange(_NSLongRange a, _NSLongRange b) noexcept
{
    return intersectionOf(a, b);
}

_NSDoubleRange NSIntersectionDoubleRange(_NSDoubleRange a, _NSDoubleRange b) noexcept
{
    return intersectionOf(a, b);
}
