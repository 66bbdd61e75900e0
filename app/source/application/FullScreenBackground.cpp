/*
 * Puts a black window beneath the meter windows and animates only its opacity. Stacking rests on
 * the transient parent: entering makes the background the parent of the shown meter windows,
 * leaving clears it, and the same link tells which windows are in full screen. `isFullScreen`
 * reads the background's window state, which is dropped only once the fade-out has ended.
 */
#include "application/FullScreenBackground.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>
#include <QWindow>

FullScreenBackground::FullScreenBackground(std::function<QList<QWidget *>()> shownMeterWindows)
    : shownMeterWindows_(std::move(shownMeterWindows))
{
}

FullScreenBackground::~FullScreenBackground() = default;

void FullScreenBackground::makeWindow()
{
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // Keeps this window out of Qt's last-window-closed count, so it alone does not hold the
    // program open.
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, Qt::black);
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window_->setGeometry(screen->geometry());
    window_->setWindowOpacity(0);
}

bool FullScreenBackground::isFullScreen() const
{
    return window_ && window_->isFullScreen();
}

void FullScreenBackground::toggle()
{
    if (!window_)
        return;
    if (isFullScreen()) {
        startExiting(fadeSeconds);
    } else {
        // Made transparent before it is shown, so the screen does not flash black.
        window_->setWindowOpacity(0);
        window_->showFullScreen();
        startEntering(fadeSeconds);
    }
}

// Needs `makeWindow` first: the background is used here without a check.
void FullScreenBackground::attach(QWidget &window) const
{
    window.winId(); // both need their platform windows
    window_->winId();
    window.windowHandle()->setTransientParent(window_->windowHandle());
    window.raise();
}

QList<QWidget *> FullScreenBackground::windowsToEnter() const
{
    // Before the launch makes the background nothing enters or leaves.
    if (!window_)
        return {};
    QList<QWidget *> windows{window_.get()};
    windows.append(shownMeterWindows_());
    return windows;
}

QList<QWidget *> FullScreenBackground::windowsToExit() const
{
    if (!window_)
        return {};
    QList<QWidget *> windows;
    // Prepending reverses the order: A, B and C, all attached, give C, B, A, then the background.
    // Ask before `startExiting`, which clears the parents tested here.
    for (QWidget *window : shownMeterWindows_())
        if (window->windowHandle() && window->windowHandle()->transientParent() == window_->windowHandle())
            windows.prepend(window);
    windows.append(window_.get());
    return windows;
}

void FullScreenBackground::startEntering(double duration)
{
    const QList<QWidget *> meterWindows = shownMeterWindows_();
    // The background alone stays transparent.
    if (!window_ || meterWindows.isEmpty())
        return;
    for (QWidget *window : meterWindows)
        attach(*window);
    fade(duration, 1.0, false);
}

void FullScreenBackground::startExiting(double duration)
{
    if (!window_)
        return;
    for (QWidget *window : shownMeterWindows_())
        if (window->windowHandle())
            window->windowHandle()->setTransientParent(nullptr);
    fade(duration, 0.0, true);
}

void FullScreenBackground::fade(double duration, double opacity, bool leaveFullScreen)
{
    QWidget *background = window_.get();
    const auto finish = [background, leaveFullScreen] {
        if (leaveFullScreen) {
            background->hide();
            background->setWindowState(background->windowState() & ~Qt::WindowFullScreen);
        }
    };
    if (duration <= 0) {
        background->setWindowOpacity(opacity);
        finish();
        return;
    }
    // No start value is set, so the fade runs from the current opacity; 0.3 seconds become 300
    // milliseconds. As the background's child, the animation is destroyed with it.
    auto *animation = new QPropertyAnimation(background, "windowOpacity", background);
    animation->setDuration(int(duration * 1000));
    animation->setEndValue(opacity);
    QObject::connect(animation, &QPropertyAnimation::finished, background, finish);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
