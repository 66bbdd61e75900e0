#pragma once

#include <QColor>
#include <QVariantMap>

#include <optional>

/*
    A trace colour's stored form: {"red", "green", "blue", "alpha"}, each
    a number from 0 to 1. Reading takes the four numbers within 0 .. 1
    (a missing component reads 0, alpha 1) and refuses a dictionary with
    a component that is not a number.
*/
namespace TraceColor {

QVariantMap dictionaryForColor(const QColor &color);
std::optional<QColor> colorForDictionary(const QVariantMap &dictionary);

} // namespace TraceColor
