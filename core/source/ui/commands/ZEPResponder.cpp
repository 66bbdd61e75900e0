/*
 * Finds the object that answers a named action by listing candidates from the current focus
 * outwards and asking them in turn. The list is rebuilt on each lookup, so a focus change takes
 * effect at once. Sending and validating share this lookup, so an item is validated by the object
 * that would perform it while focus and handlers stay the same.
 */
#include "ui/commands/ZEPResponder.h"

#include "ui/application/ZEPApplication.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

bool ZEPResponder::validateAction(const QString &, QAction *)
{
    return true;
}

namespace ZEPResponderChain {

namespace {
constexpr char controllerProperty[] = "ZEPWindowController";

void appendUnlessNull(QList<QObject *> &chain, QObject *object)
{
    // An object can qualify twice, such as a delegate that also controls the window; it keeps its
    // earlier place.
    if (object != nullptr && !chain.contains(object))
        chain.append(object);
}
} // namespace

void setWindowController(QWidget &window, QObject *controller)
{
    window.setProperty(controllerProperty, QVariant::fromValue(QPointer<QObject>(controller)));
}

QObject *windowController(const QWidget &window)
{
    return window.property(controllerProperty).value<QPointer<QObject>>().data();
}

QList<QObject *> chain()
{
    QList<QObject *> objects;
    QWidget *first = QApplication::focusWidget();
    if (first == nullptr)
        first = QApplication::activeWindow();
    for (QWidget *widget = first; widget != nullptr; widget = widget->parentWidget()) {
        objects.append(widget);
        // Stops here because a dialog's parentWidget can be a widget of another window, whose
        // objects would otherwise join the chain.
        if (widget->isWindow()) {
            appendUnlessNull(objects, windowController(*widget));
            break;
        }
    }
    appendUnlessNull(objects, QCoreApplication::instance());
    if (auto *application = qobject_cast<ZEPApplication *>(QCoreApplication::instance()))
        appendUnlessNull(objects, application->delegate());
    return objects;
}

ZEPResponder *targetForAction(const QString &action)
{
    if (action.isEmpty())
        return nullptr;
    for (QObject *object : chain()) {
        // Objects without the ZEPResponder interface give null and are passed over.
        auto *responder = dynamic_cast<ZEPResponder *>(object);
        if (responder != nullptr && responder->respondsToAction(action))
            return responder;
    }
    return nullptr;
}

bool sendAction(const QString &action, QObject *sender)
{
    ZEPResponder *target = targetForAction(action);
    if (target == nullptr)
        return false;
    target->performAction(action, sender);
    return true;
}

bool validateItem(const QString &action, QAction *item)
{
    ZEPResponder *target = targetForAction(action);
    // The first responder's answer is final: if it refuses, later ones are not asked.
    return target != nullptr && target->validateAction(action, item);
}

} // namespace ZEPResponderChain
