#pragma once

#include "meters/model/MeterCompanions.h"

#include <QPointer>

#include <memory>

class MeterViewController;
class MeterWindow;
class MeterWindowController;

/*
    The window side of a meter: its MeterWindow with title bar and content
    view, its window controller ("<Meter class>WindowController") and its
    view controller ("<Meter class>ViewController", else the base), made
    in that order when the meter is constructed. The new window sits at
    the top left of the primary screen's available area with the window
    controller's default size, not yet shown.

    `install` makes every meter constructed afterwards get one (the
    application calls it at start-up, tests that need windows too).

    When the meter goes, its view controller destroys its layers and stops
    its display loop, the title bar and the controllers lose the meter, and
    the window is hidden and deleted once control is back in the event
    loop (the meter may go while an event of its own window is handled).

    Main thread only.
*/
class MeterWindowCompanions : public MeterCompanions
{
public:
    // Null when the meter class has no window controller.
    static std::unique_ptr<MeterWindowCompanions> make(Meter &meter, const QString &className);
    // Installs `make` as the meters' factory.
    static void install();

    ~MeterWindowCompanions() override;

    MeterWindow *window() const noexcept { return window_; }
    MeterWindowController *windowController() const noexcept { return windowController_.get(); }
    MeterViewController *viewController() const noexcept { return viewController_.get(); }

    QRectF frame() const override;
    void setFrame(const QRectF &frame) override;
    void restoreFrame(const QRectF &frame) override;
    // Whether the meter's stored settings gave the window a frame; without
    // one it stands where every new window starts.
    bool hasStoredFrame() const noexcept { return hasStoredFrame_; }
    bool isTitleBarHidden() const override;
    void setTitleBarHidden(bool hidden) override;
    QSizeF aspectRatio() const override;

private:
    MeterWindowCompanions() = default;
    void makeWindow(Meter &meter);
    void makeViewController(Meter &meter, const QString &className);

    QPointer<MeterWindow> window_;
    std::shared_ptr<MeterWindowController> windowController_;
    std::shared_ptr<MeterViewController> viewController_;
    bool hasStoredFrame_ = false;
};
