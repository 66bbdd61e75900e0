/*
 * Maps the two scale names to their LU ranges by exact, case-sensitive comparison.
 */
#include "meters/loudness/LUScale.h"

namespace LUScale {

std::optional<Range> rangeNamed(const QString &name) noexcept
{
    if (name == plus9)
        return Range{-18, 9};
    if (name == plus18)
        return Range{-36, 18};
    return std::nullopt;
}

} // namespace LUScale
