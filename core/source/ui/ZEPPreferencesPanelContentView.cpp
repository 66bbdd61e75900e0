/*
 * Repaints the whole rectangle on each paint event, grey first, so the dark line ends on top.
 */
#include "ui/ZEPPreferencesPanelContentView.h"

#include <QPainter>

void ZEPPreferencesPanelContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.91f, 0.91f, 0.91f));
    painter.setPen(QColor::fromRgbF(0.34f, 0.34f, 0.34f));
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}
