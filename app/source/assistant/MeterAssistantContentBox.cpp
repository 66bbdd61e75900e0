/*
 * Sets the dark text roles once, at construction, so that children inheriting the palette stay
 * readable, and on each paint fills the widget's current bounds with the rounded box.
 */
#include "assistant/MeterAssistantContentBox.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

MeterAssistantContentBox::MeterAssistantContentBox(QWidget *parent) : QWidget(parent)
{
    QPalette dark = palette();
    dark.setColor(QPalette::WindowText, textColor());
    dark.setColor(QPalette::Text, textColor());
    setPalette(dark);
}

void MeterAssistantContentBox::paintEvent(QPaintEvent *)
{
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(box, fillColor());
}
