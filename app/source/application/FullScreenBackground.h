#pragma once

#include <QList>

#include <functional>
#include <memory>

class QWidget;

/*
    Full screen for the meter windows: a black, frameless background
    window covers the primary screen and the shown meter windows stay
    above it (each made its transient child), fading the background in
    when full screen begins and out when it ends. A meter window shown
    while in full screen joins it (`attach`). Before `makeWindow` there is
    no background, and full screen does nothing. Main thread.
*/
class FullScreenBackground
{
public:
    // `shownMeterWindows` gives the meter windows on screen now.
    explicit FullScreenBackground(std::function<QList<QWidget *>()> shownMeterWindows);
    ~FullScreenBackground();
    FullScreenBackground(const FullScreenBackground &) = delete;
    FullScreenBackground &operator=(const FullScreenBackground &) = delete;

    // Makes the hidden, transparent background window.
    void makeWindow();
    // Null before makeWindow.
    QWidget *window() const noexcept { return window_.get(); }
    bool isFullScreen() const;

    // Enters or leaves full screen, fading the background.
    void toggle();
    // Keeps the window above the background.
    void attach(QWidget &window) const;

    // The background and the meter windows that enter full screen; the
    // windows that leave it (the background last). Both empty before
    // `makeWindow`.
    QList<QWidget *> windowsToEnter() const;
    QList<QWidget *> windowsToExit() const;
    // Keeps the shown meter windows above the background and fades it in
    // over `duration` seconds; nothing without a meter window shown.
    void startEntering(double duration);
    // Lets the meter windows go and fades the background out.
    void startExiting(double duration);

private:
    // How long the background takes to fade in or out.
    static constexpr double fadeSeconds = 0.3;

    void fade(double duration, double opacity, bool leaveFullScreen);

    std::function<QList<QWidget *>()> shownMeterWindows_;
    std::unique_ptr<QWidget> window_;
};
