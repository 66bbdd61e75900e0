#pragma once

#include <QPoint>

class QWidget;

/*
    Single components of a widget's geometry (its rectangle in its parent,
    y-down as Qt counts). A setter reads the geometry, replaces the one
    component and sets it back; the others stay. Main thread only.
*/
namespace ZEPViewExtension {

// Marks the whole widget for repainting.
void setNeedsDisplay(QWidget &view);

QPoint origin(const QWidget &view);
void setOrigin(QWidget &view, QPoint origin);
int xOrigin(const QWidget &view);
void setXOrigin(QWidget &view, int x);
int yOrigin(const QWidget &view);
void setYOrigin(QWidget &view, int y);
int width(const QWidget &view);
void setWidth(QWidget &view, int width);
int height(const QWidget &view);
void setHeight(QWidget &view, int height);

} // namespace ZEPViewExtension
