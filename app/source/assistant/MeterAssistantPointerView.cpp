/*
 * Fills a triangle that follows the widget's current size, so a resize needs no stored geometry.
 */
#include "assistant/MeterAssistantPointerView.h"

#include <QPainter>
#include <QPainterPath>

QColor MeterAssistantPointerView::fillColor()
{
    return QColor::fromHsvF(1.0f / 18.0f, 0.01f, 0.9f, 1.0f);
}

void MeterAssistantPointerView::paintEvent(QPaintEvent *)
{
    // Floating-point bounds keep the half pixel: at height 25 the tip lies at 12.5.
    const QRectF bounds = rect();
    QPainterPath triangle;
    triangle.moveTo(bounds.left(), bounds.center().y());
    triangle.lineTo(bounds.topRight());
    triangle.lineTo(bounds.bottomRight());
    triangle.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, fillColor());
}
