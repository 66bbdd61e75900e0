#pragma once

#include <QList>
#include <QString>

class QAction;
class QObject;
class QWidget;

/*
    An object that answers actions by name ("togglePlayback:", "openSet:"),
    the way menu items and keyboard commands reach the application's
    objects. Widgets, window controllers, the application and its delegate
    implement it beside their Qt base; the chain below finds them with a
    dynamic cast. Main thread only.
*/
class ZEPResponder
{
public:
    virtual ~ZEPResponder() = default;

    // Whether the object handles the action.
    virtual bool respondsToAction(const QString &action) const = 0;
    // Performs the action; `sender` is the menu item or the command that
    // sent it (may be null).
    virtual void performAction(const QString &action, QObject *sender) = 0;
    // Whether the item carrying the action is enabled now; the object may
    // also retitle the item. Enabled unless overridden.
    virtual bool validateAction(const QString &action, QAction *item);
};

/*
    The responder chain Qt lacks: the focus widget (or the active window
    when nothing has the focus), its parents up to its window, the window's
    controller, the application and the application's delegate. The first
    responder on it that answers an action is the action's target. Main
    thread only.
*/
namespace ZEPResponderChain {

// Names the object that controls a window (kept with the window, not
// owned, forgotten when it is deleted); null clears it.
void setWindowController(QWidget &window, QObject *controller);
// The window's controller; null when it has none.
QObject *windowController(const QWidget &window);

// The chain's objects, first responder first.
QList<QObject *> chain();

// The first responder on the chain that answers the action; null when
// none does (or the action is empty).
ZEPResponder *targetForAction(const QString &action);

// Sends the action to its target; false when there is none.
bool sendAction(const QString &action, QObject *sender);

// Whether the item's action has a target that validates it.
bool validateItem(const QString &action, QAction *item);

} // namespace ZEPResponderChain
