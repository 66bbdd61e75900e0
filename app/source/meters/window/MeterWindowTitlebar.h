#pragma once

#include "foundation/observation/ZEPObservation.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class Meter;
class MeterPopoverController;
class MeterWindowTitlebarButton;
class QLabel;
class WindowButtonsView;
#include "ui/controls/ZEPPopover.h"

/*
    The dark title bar across the top of a meter window: the window
    buttons, the meter's name, and the settings, pause, resume and clear
    buttons (pause shows while the meter runs, resume while it is paused),
    each with a tool tip that says what it does. The name is centred over
    the window when it has room and never runs under a button.
    Dragging it moves the window. It is filled lighter while its window is
    active.

    The settings popover is made on the first press of its button, from
    the class "<Meter class>PopoverController" (a meter class without one
    has no settings popover), and shown again on later presses. It closes
    only when told, carries the meter's name as its title and takes the
    application's palette. It opens beside the title bar, on the side
    where it covers the least of the other windows.

    Main thread only.
*/
class MeterWindowTitlebar : public QWidget
{
    Q_OBJECT

public:
    explicit MeterWindowTitlebar(QWidget *parent = nullptr);
    ~MeterWindowTitlebar() override;

    // The meter shown (not owned); the title bar follows its name and
    // running state.
    Meter *meter() const noexcept { return meter_; }
    void setMeter(Meter *meter);

    QLabel *titleLabel() const noexcept { return titleLabel_; }
    WindowButtonsView *windowButtons() const noexcept { return windowButtons_; }
    MeterWindowTitlebarButton *popoverButton() const noexcept { return popoverButton_; }
    MeterWindowTitlebarButton *pauseButton() const noexcept { return pauseButton_; }
    MeterWindowTitlebarButton *unpauseButton() const noexcept { return unpauseButton_; }
    MeterWindowTitlebarButton *clearButton() const noexcept { return clearButton_; }

    // The settings popover and its controller; null before the first press.
    ZEPPopover *popover() const noexcept { return popover_; }
    MeterPopoverController *popoverController() const noexcept { return popoverController_.get(); }

    // Shows the settings popover beside the window's title bar (see
    // WindowPlacement::popoverFrameBeside); `button` is what it was opened from.
    void presentPopover(QWidget *button);
    // Empties the popover's controller and closes the popover.
    void closePopover();
    void clear();
    void pause();
    void unpause();

    // The fill colour for an active or inactive window.
    static QColor fillColor(bool windowIsKey);
    // The outline: top corners rounded (radius 3.25), bottom corners square.
    static QPainterPath outline(const QRectF &bounds);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    MeterWindowTitlebarButton *makeButton(const QString &kind, void (MeterWindowTitlebar::*action)());
    void showName();
    void showRunningState();
    void layoutButtons();
    void layoutTitle();

    Meter *meter_ = nullptr;
    QLabel *titleLabel_;
    WindowButtonsView *windowButtons_;
    MeterWindowTitlebarButton *popoverButton_;
    MeterWindowTitlebarButton *pauseButton_;
    MeterWindowTitlebarButton *unpauseButton_;
    MeterWindowTitlebarButton *clearButton_;
    QPointer<ZEPPopover> popover_;
    std::shared_ptr<MeterPopoverController> popoverController_;
    ZEPObservation nameObservation_;
    ZEPObservation runningObservation_;
    bool manualMove_ = false;
    QPoint moveOffset_;
};
