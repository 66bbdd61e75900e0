#pragma once

#include <QCursor>
#include <QImage>

/*
    Zoom cursors drawn in code: a magnifier with a plus or a minus on a
    20 x 20 point image with its hot spot at (7, 8), sharp on normal and
    double-density screens. Main thread only (the cursors are made on first
    use and kept for the process).
*/
namespace ZEPCursorExtension {

const QCursor &zoomInCursor();
const QCursor &zoomOutCursor();

// One drawing of the magnifier, 20 * factor pixels square, whose device
// pixel ratio is `factor` (so it measures 20 x 20 points). A factor
// outside 1-8 is taken as 1.
QImage zoomImageRep(bool plus, double factor);

} // namespace ZEPCursorExtension
