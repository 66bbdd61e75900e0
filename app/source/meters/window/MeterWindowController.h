#pragma once

#include "foundation/system/ZEPClassRegistry.h"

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
    the meter's window. A meter class without a "<Meter class>WindowController"
    cannot be made. A family whose window needs only its size registers it
    in one line, REGISTER_METER_WINDOW_SIZE(XMeter, QSize(w, h)) (an aspect
    ratio may follow): "XMeterWindowController" then makes this base with
    that size. A family whose window needs more derives the class and
    registers it with REGISTER_METER_WINDOW_CONTROLLER, replacing what it
    needs (`defaultSize` and `aspectRatio` size new windows).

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

    virtual QString className() const { return className_; }

    // A new controller of the class "<meterClassName>WindowController";
    // null when none is registered.
    static std::shared_ptr<MeterWindowController> windowControllerForMeterClass(const QString &meterClassName);
    // Registers "<meterClassName>WindowController" as this base giving
    // `defaultSize` and `aspectRatio` (REGISTER_METER_WINDOW_SIZE).
    static void registerWindowSize(const QString &meterClassName, QSize defaultSize, QSizeF aspectRatio = QSizeF());

    // The size of a new window's content (480 by 160 here, unless registered).
    virtual QSize defaultSize() const { return defaultSize_; }
    // The content's fixed aspect ratio; an empty size (here, unless
    // registered) for none.
    virtual QSizeF aspectRatio() const { return aspectRatio_; }

    MeterWindow *window() const noexcept { return window_; }
    void setWindow(MeterWindow *window) { window_ = window; }
    Meter *meter() const noexcept { return meter_; }
    virtual void setMeter(Meter *meter) { meter_ = meter; }

    // Delegate: the size the window takes while the user resizes it to
    // `proposed` (already at least its minimum); the proposed size here.
    virtual QSize windowWillResize(QSize proposed) { return proposed; }
    // Delegate: the window is closing (its meter is removed from the list,
    // unless a quit closes it), or became the active window.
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
    // popovers and menus come and go; the windows stay and count. Meter
    // windows count where the layout puts them.
    static QList<QRect> otherWindowFrames(const QWidget *window);
    static QRect layoutFrame(const QWidget &window);

private:
    QString className_ = QStringLiteral("MeterWindowController");
    QSize defaultSize_{480, 160};
    QSizeF aspectRatio_;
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

#define REGISTER_METER_WINDOW_SIZE(MeterName, ...)                                                                     \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool ZEP_REGISTRY_CONCAT(meterWindowSize_, MeterName) = [] {                                \
        MeterWindowController::registerWindowSize(QStringLiteral(#MeterName), __VA_ARGS__);                            \
        return true;                                                                                                   \
    }();                                                                                                               \
    }
