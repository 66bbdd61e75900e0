#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class Meter;

/*
    The window side of one meter: its window with the title bar, the
    window controller ("<Meter class>WindowController") and the view
    controller ("<Meter class>ViewController", else the base). The meter
    asks the installed factory for them when it is constructed and
    destroys them first when it goes.

    The windowing layer installs its factory at start-up. Without one
    (tests, tools) meters are made without a window: the frame reads as a
    zero rectangle and window settings are ignored. A factory that cannot
    make the window controller returns null, and the meter then fails to
    construct. Main thread.
*/
class MeterCompanions
{
public:
    virtual ~MeterCompanions() = default;

    // The window frame in screen coordinates (origin bottom-left).
    virtual QRectF frame() const = 0;
    virtual void setFrame(const QRectF &frame) = 0;
    // Sets the frame the meter's stored settings give (setFrame here): the
    // window side may tell a window placed by them from one never placed.
    virtual void restoreFrame(const QRectF &frame) { setFrame(frame); }
    virtual bool isTitleBarHidden() const = 0;
    virtual void setTitleBarHidden(bool hidden) = 0;
    // The window controller class's fixed content aspect ratio; an empty
    // size when it has none.
    virtual QSizeF aspectRatio() const = 0;

    // Makes the companions of a meter of the given class; null when its
    // window controller cannot be made.
    using Factory = std::function<std::unique_ptr<MeterCompanions>(Meter &meter, const QString &className)>;
    static void setFactory(Factory factory);
    static const Factory &factory();
};
