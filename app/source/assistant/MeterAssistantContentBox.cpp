#include "assistant/MeterAssistantContentBox.h"

#include <QPainter>
#include <QPainterPath>

void MeterAssistantContentBox::paintEvent(QPaintEvent *)
{
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(box, fillColor());
}
