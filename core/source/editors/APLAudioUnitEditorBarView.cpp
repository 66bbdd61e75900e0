/*
 * Paints a fixed-height bar whose grays depend on whether its window is active, and repaints it
 * when that state changes.
 */
#include "editors/APLAudioUnitEditorBarView.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

APLAudioUnitEditorBarView::APLAudioUnitEditorBarView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("barView"));
    setFixedHeight(height);
}

void APLAudioUnitEditorBarView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // paintEvent reads the window's state afresh, so a repaint is enough here.
    if (event->type() == QEvent::ActivationChange)
        update();
}

void APLAudioUnitEditorBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool active = window()->isActiveWindow();
    // Darker at the bottom, lighter at the top.
    QLinearGradient gradient(0, height, 0, 0);
    const float bottom = active ? 0.68F : 0.82F;
    const float top = active ? 0.9F : 0.96F;
    // The gradient runs upwards from y = height, so position 0 is the lower edge.
    gradient.setColorAt(0, QColor::fromRgbF(bottom, bottom, bottom));
    gradient.setColorAt(1, QColor::fromRgbF(top, top, top));
    painter.fillRect(rect(), gradient);
    painter.setPen(Qt::darkGray);
    painter.drawLine(QPointF(0, height - 0.5), QPointF(width(), height - 0.5));
}
