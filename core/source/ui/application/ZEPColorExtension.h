#pragma once

#include <QColor>
#include <QString>

#include <optional>

/*
    Colours from text. Pure functions; any thread.
*/
namespace ZEPColorExtension {

// An opaque RGB colour from exactly six characters "RRGGBB"; none for any
// other length. The text is read as one hexadecimal number up to the
// first character that is not a hexadecimal digit (so "FF80zz" gives
// 0xFF80, a dark blue, and "zzzzzz" black).
std::optional<QColor> colorWithHexRGB(const QString &text);

} // namespace ZEPColorExtension
