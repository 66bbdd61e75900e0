#pragma once

#include <QColor>
#include <QVariantMap>

#include <optional>

/*
    A trace colour in its stored form: a dictionary of "red", "green",
    "blue" and "alpha", each a number from 0 to 1.
*/
namespace TraceColor {

QVariantMap dictionary(const QColor &color);
// The colour of a stored dictionary; none unless all four components are
// finite numbers (each kept within 0 ... 1).
std::optional<QColor> colorForDictionary(const QVariantMap &dictionary);

} // namespace TraceColor
