/*
 * Keeps an item's target in a dynamic property as a QPointer, which turns null when the object is
 * destroyed.
 */
#include "ui/commands/ZEPMenuItemExtension.h"

#include <QAction>
#include <QPointer>

namespace ZEPMenuItemExtension {

namespace {
constexpr char targetProperty[] = "ZEPMenuItemTarget";
}

QAction *item(QObject *parent)
{
    return new QAction(parent);
}

void setTarget(QAction &item, QObject *target)
{
    item.setProperty(targetProperty, QVariant::fromValue(QPointer<QObject>(target)));
}

QObject *target(const QAction &item)
{
    // An unset property also converts to a null QPointer.
    return item.property(targetProperty).value<QPointer<QObject>>().data();
}

} // namespace ZEPMenuItemExtension
