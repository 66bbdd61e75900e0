#include "ui/preferences/ZEPPreferencesPanelContentView.h"

#include <QPainter>

void ZEPPreferencesPanelContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The application's palette, so the panes' labels, drawn in its text
    // colour, stand out against it.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}
