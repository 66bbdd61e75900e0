#pragma once

#include "foundation/observation/ZEPObservation.h"

#include <QObject>

#include <memory>

class EmptyStateWindow;
class MeterSet;
class MeterWindows;

/*
    Keeps the empty-state window shown exactly while no meter window is,
    once the application has finished launching: it is made when first
    needed and follows every change of the meters list once the current
    event is over (a closed window's meter leaves the list only after the
    window has gone). Main thread.
*/
class EmptyState
{
public:
    // Both must outlive the empty state.
    EmptyState(const MeterSet &set, const MeterWindows &windows);
    ~EmptyState();
    EmptyState(const EmptyState &) = delete;
    EmptyState &operator=(const EmptyState &) = delete;

    // Shows the window now when no meter window is shown, and from now on
    // follows the meters list.
    void start();
    // Shows the window when no meter window is shown, else hides it.
    void update();
    // Null until first needed.
    EmptyStateWindow *window() const noexcept { return window_.get(); }
    // Raises the shown meter windows and the empty-state window when it is
    // shown, and activates the last of them.
    void bringWindowsToFront() const;

private:
    void scheduleUpdate();

    const MeterSet &set_;
    const MeterWindows &windows_;
    std::unique_ptr<EmptyStateWindow> window_;
    bool updatePending_ = false;
    // The queued updates' context: an update still queued when the empty
    // state goes is dropped with it.
    QObject queuedUpdates_;
    ZEPObservation metersChanged_;
};
