/*
 * Reduces a burst of list changes to one visibility check: the observer only queues a call, and
 * that call tests whether a meter window is on screen.
 */
#include "application/EmptyState.h"

#include "application/EmptyStateWindow.h"
#include "application/MeterSet.h"
#include "application/MeterWindows.h"

EmptyState::EmptyState(const MeterSet &set, const MeterWindows &windows) : set_(set), windows_(windows) {}

EmptyState::~EmptyState() = default;

void EmptyState::start()
{
    metersChanged_ = set_.observe([this](const ZEPObservedChange &) { scheduleUpdate(); });
    update();
}

void EmptyState::scheduleUpdate()
{
    if (updatePending_)
        return;
    updatePending_ = true;
    QMetaObject::invokeMethod(
        &queuedUpdates_,
        [this] {
            // Cleared before updating, so a list change made during the update queues another
            // check instead of being dropped.
            updatePending_ = false;
            update();
        },
        Qt::QueuedConnection);
}

void EmptyState::update()
{
    const bool noMeterWindow = windows_.shown().isEmpty();
    if (noMeterWindow && !window_)
        window_ = std::make_unique<EmptyStateWindow>();
    if (window_)
        window_->setVisible(noMeterWindow);
}

void EmptyState::bringWindowsToFront() const
{
    QList<QWidget *> windows = windows_.shown();
    if (window_ && window_->isVisible())
        windows.append(window_.get());
    for (QWidget *window : windows)
        window->raise();
    // The empty-state window was appended last, so it takes the activation whenever it is visible.
    if (!windows.isEmpty())
        windows.constLast()->activateWindow();
}
