/*
 * Tracks a press through the mouse handlers and paints the button by hand. A press on an enabled
 * button starts tracking and highlights it, moves keep the highlight in step with the pointer, and
 * the release turns tracking plus highlight into a click. The setters store a value and ask for a
 * repaint through setNeedsDisplay, and paintEvent draws from the stored state.
 */
#include "ui/controls/ZEPPushButton.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ZEPPushButton::ZEPPushButton(QWidget *parent) : QWidget(parent), titleFont_(font()) {}

ZEPPushButton::~ZEPPushButton() = default;

void ZEPPushButton::setNeedsDisplay()
{
    update();
}

void ZEPPushButton::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void ZEPPushButton::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void ZEPPushButton::setColor(const QColor &color)
{
    color_ = color;
    setNeedsDisplay();
}

void ZEPPushButton::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    setNeedsDisplay();
}

void ZEPPushButton::setTitle(const QString &title)
{
    title_ = title;
    setNeedsDisplay();
}

void ZEPPushButton::mousePressEvent(QMouseEvent *event)
{
    // Accepted even when disabled, so the press does not pass on to the parent widget.
    event->accept();
    if (!enabled_)
        return;
    tracking_ = true;
    setHighlighted(true);
}

void ZEPPushButton::mouseMoveEvent(QMouseEvent *event)
{
    // The pressed widget gets moves, not leave and enter, during a drag.
    if (tracking_)
        setHighlighted(rect().contains(event->position().toPoint()));
}

void ZEPPushButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Read before the reset below, which clears both flags; the action runs last and so finds the
    // button already released.
    const bool click = tracking_ && highlighted_;
    setHighlighted(false);
    tracking_ = false;
    if (click && action_)
        action_();
}

void ZEPPushButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath path;
    path.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
    if (color_.isValid()) {
        QColor fill = color_;
        // Replaces the colour's own alpha: one with alpha 0.2 is still painted opaque while
        // enabled.
        fill.setAlphaF(enabled_ ? 1.0F : 0.5F);
        painter.fillPath(path, fill);
    }
    if (!title_.isEmpty()) {
        painter.setFont(titleFont_);
        painter.setPen(titleColor_);
        const QRectF measured = QFontMetricsF(titleFont_).boundingRect(bounds, 0, title_);
        QRectF placed(QPointF(), measured.size());
        placed.moveCenter(bounds.center());
        painter.drawText(placed, Qt::AlignCenter, title_);
    }
    if (highlighted_)
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.25F));
}
