#include "widgets/View.h"

#include <QPainter>

View::View(QWidget *parent) : QWidget(parent) {}

void View::setFillColor(const std::optional<QColor> &color)
{
    fillColor_ = color;
    update();
}

void View::setBorderWidth(double width)
{
    borderWidth_ = width;
    update();
}

void View::setBorderColor(const std::optional<QColor> &color)
{
    borderColor_ = color;
    update();
}

void View::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (fillColor_)
        painter.fillRect(rect(), *fillColor_);
    if (borderColor_ && borderWidth_ > 0) {
        const double inset = borderWidth_ / 2;
        painter.setPen(QPen(*borderColor_, borderWidth_));
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
}
