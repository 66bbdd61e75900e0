#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class QScreen;

/*
    Calls its view's update once per display frame, on the main thread,
    with the frame period in seconds (1 / the refresh rate of the screen
    the view's window is on; it follows the window to another screen).

        link_ = new ZEPDisplayLink(view);
        link_->setCallback([this](double period) { updateWithDuration(period); });
        link_->start();

    It ticks from a precise main-thread timer aimed at a deadline grid of
    whole frame periods, so the average rate is the screen's even where the
    timer counts whole milliseconds. A view's own frame signals (a GL
    widget's frameSwapped) cannot drive it: a view paints only when a layer
    changed, and its surface does not wait for the vertical blank (swap
    interval 0, so many windows do not divide the frame rate), so those
    signals neither come regularly nor at the screen's rate.

    A started link runs only while its view is visible: hiding the view or
    its window pauses it, showing it resumes. A rate the screen does
    not report (0) counts as 60 Hz. Main thread only; the link is a child of
    the view and is deleted with it.
*/
class ZEPDisplayLink : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(double framePeriod)>;

    explicit ZEPDisplayLink(QWidget *view);
    ~ZEPDisplayLink() override;

    void setCallback(Callback callback) { callback_ = std::move(callback); }

    // Asks for ticks; they come while the view is visible.
    void start();
    void stop();
    // Whether the link was started (it may be paused while hidden).
    bool isRunning() const noexcept { return requested_; }
    // Whether it ticks now.
    bool isTicking() const noexcept { return timer_.isActive(); }

    // Seconds per frame of the view's screen now.
    double framePeriod() const noexcept;
    // The rate in frames per second, as the screen reports it (60 when it
    // reports none).
    static double refreshRate(const QScreen *screen) noexcept;

signals:
    // A tick begins, after `skippedFrames` frames whose ticks a busy main
    // thread let pass; the callback follows.
    void willTick(int skippedFrames);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Clock = std::chrono::steady_clock;

    void update();
    void followScreen();
    // Frames let pass since the last tick.
    int scheduleNextTick();
    void tick();

    QWidget *view_;
    QTimer timer_;
    Callback callback_;
    bool requested_ = false;
    QPointer<QWindow> window_;
    QMetaObject::Connection screenConnection_;
    QScreen *screen_ = nullptr;
    Clock::time_point nextTick_;
};
