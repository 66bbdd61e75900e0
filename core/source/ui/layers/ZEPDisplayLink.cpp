/*
 * Drives a callback from a single-shot timer that is armed again on each tick. start, stop and the
 * view's show and hide events lead to update, which compares what is wanted with whether the timer
 * runs and starts or stops it. nextTick_ holds the deadline the ticks are measured from, and
 * screen_ gives the period between them.
 */
#include "ui/layers/ZEPDisplayLink.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {
constexpr double fallbackRefreshRate = 60;
}

ZEPDisplayLink::ZEPDisplayLink(QWidget *view) : QObject(view), view_(view)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ZEPDisplayLink::tick);
    view_->installEventFilter(this);
}

ZEPDisplayLink::~ZEPDisplayLink()
{
    QObject::disconnect(screenConnection_);
}

void ZEPDisplayLink::start()
{
    requested_ = true;
    update();
}

void ZEPDisplayLink::stop()
{
    requested_ = false;
    update();
}

double ZEPDisplayLink::refreshRate(const QScreen *screen) noexcept
{
    const double rate = screen ? screen->refreshRate() : 0;
    return rate >= 1 ? rate : fallbackRefreshRate;
}

double ZEPDisplayLink::framePeriod() const noexcept
{
    const QScreen *screen = screen_ ? screen_ : QGuiApplication::primaryScreen();
    return 1 / refreshRate(screen);
}

bool ZEPDisplayLink::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        update();
    return QObject::eventFilter(watched, event);
}

// Ticks exactly while started and visible.
void ZEPDisplayLink::update()
{
    followScreen();
    const bool tick = requested_ && view_->isVisible();
    if (tick == timer_.isActive())
        return;
    if (tick) {
        // A fresh grid, so the time spent paused does not count as skipped frames.
        nextTick_ = Clock::now();
        (void)scheduleNextTick();
    } else {
        timer_.stop();
    }
}

// The window (and so its screen) exists only once the view was shown.
void ZEPDisplayLink::followScreen()
{
    QWindow *window = view_->window()->windowHandle();
    if (window == window_)
        return;
    // Otherwise the previous window's moves would still change screen_.
    QObject::disconnect(screenConnection_);
    window_ = window;
    screen_ = window ? window->screen() : nullptr;
    if (window) {
        screenConnection_ = connect(window, &QWindow::screenChanged, this, [this](QScreen *screen) {
            screen_ = screen;
            nextTick_ = Clock::now(); // a new grid at the new rate
        });
    }
}

int ZEPDisplayLink::scheduleNextTick()
{
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(framePeriod()));
    const auto now = Clock::now();
    // At 60 Hz a period is about 16.7 ms: a tick 2 ms late waits only 14.7, rounded up to 15. If
    // the new deadline is already 40 ms past, 1 + int(2.4) = 3 frames are skipped.
    nextTick_ += period;
    int skipped = 0;
    if (nextTick_ < now) {
        // Late (a busy main thread): skip, do not catch up.
        skipped = 1 + int((now - nextTick_) / period);
        nextTick_ = now + period;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextTick_ - now);
    timer_.start(wait);
    return skipped;
}

void ZEPDisplayLink::tick()
{
    // Armed before the signal and the callback, so their running time does not shift the grid and
    // a stop() inside them cancels the next tick.
    const int skipped = scheduleNextTick();
    emit willTick(skipped);
    if (callback_)
        callback_(framePeriod());
}
