/*
 * Turns a press, drag and release into at most one action: the press and the moves set the state,
 * and the release reads it to decide.
 */
#include "meters/window/MeterWindowTitlebarButton.h"

#include <QMouseEvent>

MeterWindowTitlebarButton::MeterWindowTitlebarButton(QWidget *parent) : ImageStateButton(parent) {}

void MeterWindowTitlebarButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    setState(QStringLiteral("selected"));
    tracking_ = true;
}

// While pressed, the button keeps the mouse: leaving and re-entering it
// show here.
void MeterWindowTitlebarButton::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (tracking_)
        setState(rect().contains(event->position().toPoint()) ? QStringLiteral("selected") : QStringLiteral("normal"));
}

void MeterWindowTitlebarButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool perform = tracking_ && state() == QLatin1String("selected");
    tracking_ = false;
    // Both the tracking flag and the state are reset before the action runs, so the action meets a
    // button already at rest.
    setState(QStringLiteral("normal"));
    if (perform)
        performAction();
}
