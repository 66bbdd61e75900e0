#pragma once

#include "foundation/ZEPClassRegistry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeF>

class Meter;
#include "meters/window/MeterWindow.h"
class QAction;

/*
    The base of every meter family's window controller, and the delegate of
    the meter's window. A family derives "<Meter class>WindowController"
    and registers it with REGISTER_METER_WINDOW_CONTROLLER; a meter class
    without one cannot be made. Families replace `defaultSize` and
    `aspectRatio`, which size new windows.

    The commands of a meter window (toggle the title bar, pause, clear,
    duplicate) are here; the menus call them. Closing the window closes the
    settings popover and removes the meter from the application's list
    (after the close has finished: removing it destroys this controller and
    the window). Main thread only.
*/
class MeterWindowController : public QObject
{
    Q_OBJECT

public:
    MeterWindowController() = default;

    virtual QString className() const { return QStringLiteral("MeterWindowController"); }

    // A new controller of the class "<meterClassName>WindowController";
    // null when none is registered.
    static std::shared_ptr<MeterWindowController> windowControllerForMeterClass(const QString &meterClassName);

    // The size of a new window's content (480 by 160 here).
    virtual QSize defaultSize() const { return QSize(480, 160); }
    // The content's fixed aspect ratio; an empty size (here) for none.
    virtual QSizeF aspectRatio() const { return QSizeF(); }

    MeterWindow *window() const noexcept { return window_; }
    void setWindow(MeterWindow *window) { window_ = window; }
    Meter *meter() const noexcept { return meter_; }
    virtual void setMeter(Meter *meter) { meter_ = meter; }

    // Delegate: the size the window takes while the user resizes it to
    // `proposed` (already at least its minimum); the proposed size here.
    virtual QSize windowWillResize(QSize proposed) { return proposed; }
    // Delegate: the window is closing, or became the active window.
    void windowWillClose();
    void windowDidBecomeKey();

    // Retitles the window menu's "toggleTitleBar" and "togglePause" items
    // (the action's object name is the command); every item stays enabled.
    bool validateMenuItem(QAction *item) const;

    // Commands.
    void duplicateMeter();
    void toggleTitleBar();
    void togglePause();
    void clear();

    // The clear command: holds the meter's traces lock (the render thread
    // analyses the same traces) while it clears every trace in order; the
    // traces' `clear` takes no lock of its own.
    static void clearTraces(Meter &meter);

    // Shows the window.
    void showWindow();
    // Moves a new window, on the screen of the active window (else its
    // own), to where it covers the least of the other visible windows (see
    // WindowPlacement). Windows restored from a set keep their frames and
    // are never placed.
    void placeWhereItCoversLeast();
    // After a change of the visible window's size: keeps it where it is
    // when it covers no other window there, else moves it to the nearest
    // place where it covers the least of them (see WindowPlacement). A
    // hidden window, such as one being restored, keeps its frame.
    void moveWhereResizedWindowCoversLeast();
    // The frames of the visible windows other than `window`. Panels,
    // popovers and menus come and go; the windows stay and count.
    static QList<QRect> otherWindowFrames(const QWidget *window);

private:
    QPointer<MeterWindow> window_;
    Meter *meter_ = nullptr;
};

using MeterWindowControllerRegistry = ZEPClassRegistry<MeterWindowController>;

#define METER_WINDOW_CONTROLLER_CLASS(Name)                                                                            \
public:                                                                                                                \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }

#define REGISTER_METER_WINDOW_CONTROLLER(Name) ZEP_REGISTER_CLASS(MeterWindowController, Name)
