/*
 * Keeps the label's text and look in fields and paints them itself. The setters go through
 * setIfChanged, which ends in the virtual setNeedsDisplay, so a subclass overriding that hook also
 * learns of changes. Text is shortened while painting, which leaves the stored string whole.
 */
#include "ui/controls/ZEPLabel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>

// Copies the application's font as it is now; later changes to that font are not followed.
ZEPLabel::ZEPLabel(QWidget *parent) : QWidget(parent), font_(QApplication::font()) {}

ZEPLabel::~ZEPLabel() = default;

void ZEPLabel::setNeedsDisplay()
{
    update();
}

template <typename Value>
void ZEPLabel::setIfChanged(Value &field, const Value &value)
{
    if (field == value)
        return;
    // Stored before the hook runs, so an override already sees the new value.
    field = value;
    setNeedsDisplay();
}

void ZEPLabel::setText(const QString &text)
{
    setIfChanged(text_, text);
}

void ZEPLabel::setFont(const QFont &font)
{
    setIfChanged(font_, font);
}

void ZEPLabel::setTextColor(const QColor &color)
{
    setIfChanged(textColor_, color);
}

void ZEPLabel::setShadowColor(const QColor &color)
{
    setIfChanged(shadowColor_, color);
}

void ZEPLabel::setShadowOffset(const QPointF &offset)
{
    setIfChanged(shadowOffset_, offset);
}

void ZEPLabel::setTextAlignment(Qt::Alignment alignment)
{
    setIfChanged(textAlignment_, alignment);
}

void ZEPLabel::setLineBreakMode(LineBreakMode mode)
{
    setIfChanged(lineBreakMode_, mode);
}

void ZEPLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->size() != event->oldSize())
        setNeedsDisplay();
}

void ZEPLabel::paintEvent(QPaintEvent *)
{
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font_);
    const QRectF bounds = rect();
    // A default-constructed QColor is invalid, so there is no shadow until a colour is set.
    // Translating by (0, 1) moves the rectangle from y = 0 to y = 1 and keeps its width, so both
    // passes wrap or shorten the text alike.
    if (shadowColor_.isValid())
        drawText(painter, bounds.translated(shadowOffset_), shadowColor_);
    drawText(painter, bounds, textColor_);
}

void ZEPLabel::drawText(QPainter &painter, const QRectF &rect, const QColor &color) const
{
    painter.setPen(color);
    if (lineBreakMode_ == LineBreakMode::WordWrap) {
        painter.drawText(rect, int(textAlignment_) | Qt::TextWordWrap, text_);
        return;
    }
    // Clip stays at ElideNone: the text is left whole and the painter cuts it at the rectangle.
    Qt::TextElideMode elide = Qt::ElideNone;
    if (lineBreakMode_ == LineBreakMode::TruncateHead)
        elide = Qt::ElideLeft;
    else if (lineBreakMode_ == LineBreakMode::TruncateMiddle)
        elide = Qt::ElideMiddle;
    else if (lineBreakMode_ == LineBreakMode::TruncateTail)
        elide = Qt::ElideRight;
    const QString shown = QFontMetricsF(font_).elidedText(text_, elide, rect.width());
    painter.drawText(rect, int(textAlignment_), shown);
}
