#pragma once

#include <QPainterPath>

#include <optional>

/*
    Conversion of a drawing path into the closed path the layers fill.
    Pure functions; any thread.
*/
namespace ZEPBezierPathExtension {

// The path with its last subpath closed when it ends open (earlier open
// subpaths stay as they are); none for a path without elements.
std::optional<QPainterPath> newCGPath(const QPainterPath &path);

} // namespace ZEPBezierPathExtension
