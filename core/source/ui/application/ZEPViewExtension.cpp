/*
 * Reads and writes single parts of a widget's rectangle; the setters share one helper that reads,
 * changes and writes back.
 */
#include "ui/application/ZEPViewExtension.h"

#include <QWidget>

namespace ZEPViewExtension {

namespace {

// The callable changes a copy of the rectangle, so the widget gets one setGeometry call with the
// finished result.
template <class Change>
void changeGeometry(QWidget &view, Change change)
{
    QRect geometry = view.geometry();
    change(geometry);
    view.setGeometry(geometry);
}

} // namespace

void setNeedsDisplay(QWidget &view)
{
    view.update();
}

QPoint origin(const QWidget &view)
{
    return view.geometry().topLeft();
}

void setOrigin(QWidget &view, QPoint origin)
{
    changeGeometry(view, [origin](QRect &g) { g.moveTopLeft(origin); });
}

int xOrigin(const QWidget &view)
{
    return view.geometry().x();
}

void setXOrigin(QWidget &view, int x)
{
    // moveLeft shifts the rectangle and keeps its width: from x 10 and width 100, x 30 stays 100
    // wide, where setLeft would shrink it to 80.
    changeGeometry(view, [x](QRect &g) { g.moveLeft(x); });
}

int yOrigin(const QWidget &view)
{
    return view.geometry().y();
}

void setYOrigin(QWidget &view, int y)
{
    changeGeometry(view, [y](QRect &g) { g.moveTop(y); });
}

int width(const QWidget &view)
{
    return view.geometry().width();
}

void setWidth(QWidget &view, int width)
{
    changeGeometry(view, [width](QRect &g) { g.setWidth(width); });
}

int height(const QWidget &view)
{
    return view.geometry().height();
}

void setHeight(QWidget &view, int height)
{
    changeGeometry(view, [height](QRect &g) { g.setHeight(height); });
}

} // namespace ZEPViewExtension
