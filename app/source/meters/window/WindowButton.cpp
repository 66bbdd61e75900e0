/*
 * Passes the mouse on to the group, with drag and release points mapped into the group's
 * coordinates. Accepting each event keeps Qt from also offering it to the parent widgets.
 */
#include "meters/window/WindowButton.h"

#include "meters/window/WindowButtonsView.h"

#include <QMouseEvent>

WindowButton::WindowButton(WindowButtonsView *group) : ImageStateButton(group), group_(group) {}

void WindowButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    group_->mouseDownInWindowButton(this);
}

void WindowButton::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    group_->mouseDraggedInWindowButton(this, mapTo(group_, event->position().toPoint()));
}

void WindowButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    group_->mouseUpInWindowButton(this, mapTo(group_, event->position().toPoint()));
}
