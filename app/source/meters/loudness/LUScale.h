#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/*
    The two loudness scales of the family's displays: "plus9" runs from
    -18 to +9 LU, "plus18" from -36 to +18 LU. Only these two names are
    scales; a stored name must be one of them before anything (a layout
    resource's name among them) is made from it. Pure functions.
*/
namespace LUScale {

struct Range
{
    double lowest;
    double highest;

    double span() const noexcept { return highest - lowest; }
    // The position, 0 at the bottom and 1 at the top, of a value in LU.
    double positionForValue(double value) const noexcept { return (value - lowest) / span(); }
    double valueForPosition(double position) const noexcept { return span() * position + lowest; }
};

inline const QString plus9 = QStringLiteral("plus9");
inline const QString plus18 = QStringLiteral("plus18");
// The scales, in menu order.
inline const QStringList names{plus9, plus18};

// The range of a scale name; none for any other name.
std::optional<Range> rangeNamed(const QString &name) noexcept;

} // namespace LUScale
