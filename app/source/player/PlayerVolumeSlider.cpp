/*
 * Draws a horizontal volume slider and handles its mouse itself, setting the value from the
 * pointer's place on press and on each move of a drag. volumeAt and knobX are inverses over the
 * same travel, the width less the knob's diameter, so they must be changed together. From press to
 * release the tracking flag also blocks showing and hiding.
 */
#include "player/PlayerVolumeSlider.h"

#include "ui/application/ZEPColorExtension.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double playerVolumeMargin = 3.0;

} // namespace

PlayerVolumeSlider::PlayerVolumeSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setFixedHeight(knobDiameter);
    setFocusPolicy(Qt::NoFocus);
}

double PlayerVolumeSlider::volumeAt(double x) const
{
    // Places beyond either end give 0 or 1, so a drag may run past the slider.
    return std::clamp((x - playerVolumeMargin) / (width() - knobDiameter), 0.0, 1.0);
}

double PlayerVolumeSlider::knobX() const
{
    // An empty range puts the knob at the left end instead of dividing by zero.
    const double volume = maximum() > minimum() ? double(value() - minimum()) / double(maximum() - minimum()) : 0.0;
    return volume * (width() - knobDiameter) + playerVolumeMargin;
}

void PlayerVolumeSlider::setVisible(bool visible)
{
    // Keeps a fade that ends during a drag from hiding the slider under the mouse.
    if (!tracking_)
        QSlider::setVisible(visible);
}

void PlayerVolumeSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double knob = knobX();
    const double middle = height() / 2.0;
    const QColor light = *ZEPColorExtension::colorWithHexRGB(QStringLiteral("fdfdfd"));
    QPen pen(*ZEPColorExtension::colorWithHexRGB(QStringLiteral("585b55")), 3.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(knob, middle), QPointF(width() - playerVolumeMargin, middle));
    pen.setColor(light);
    painter.setPen(pen);
    painter.drawLine(QPointF(playerVolumeMargin, middle), QPointF(knob, middle));
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    painter.drawEllipse(QRectF(knob - playerVolumeMargin, middle - knobDiameter / 2.0, knobDiameter, knobDiameter));
}

void PlayerVolumeSlider::setVolumeAt(double x)
{
    // Rounds to the nearest step: on a range of 0 to 100, 0.256 becomes 26.
    setValue(minimum() + int(std::lround(volumeAt(x) * (maximum() - minimum()))));
}

void PlayerVolumeSlider::mousePressEvent(QMouseEvent *event)
{
    setVolumeAt(event->position().x());
    tracking_ = true;
}

void PlayerVolumeSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (tracking_)
        setVolumeAt(event->position().x());
}

void PlayerVolumeSlider::mouseReleaseEvent(QMouseEvent *event)
{
    // Must be cleared before the leave event is sent, since the control ignores that event, and
    // the slider refuses to hide, during a drag.
    tracking_ = false;
    QWidget *control = parentWidget();
    if (control && !control->rect().contains(mapTo(control, event->position().toPoint()))) {
        QEvent left(QEvent::Leave);
        QCoreApplication::sendEvent(control, &left);
    }
}
