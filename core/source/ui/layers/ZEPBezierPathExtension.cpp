#include "ui/layers/ZEPBezierPathExtension.h"

namespace ZEPBezierPathExtension {

std::optional<QPainterPath> newCGPath(const QPainterPath &path)
{
    if (path.elementCount() == 0)
        return std::nullopt;
    QPainterPath result = path;
    // A subpath ends closed when it returns to where it started (that is
    // what closing it adds); find where the last one started.
    int lastStart = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).isMoveTo())
            lastStart = i;
    }
    const QPointF start = path.elementAt(lastStart);
    const QPointF end = path.elementAt(path.elementCount() - 1);
    if (start != end)
        result.closeSubpath();
    return result;
}

} // namespace ZEPBezierPathExtension
