/*
 * Builds menus, sorts one level of items by title and hands a target down through nested menus.
 */
#include "ui/commands/ZEPMenuExtension.h"

#include "ui/commands/ZEPMenuItemExtension.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace ZEPMenuExtension {

QMenu *menu(QWidget *parent)
{
    return new QMenu(QString(), parent);
}

void sort(QMenu &menu)
{
    QList<QAction *> items = menu.actions();
    // The stable sort keeps items with equal titles in their previous order.
    std::stable_sort(items.begin(), items.end(),
                     [](const QAction *a, const QAction *b) { return a->text() < b->text(); });
    // removeAction detaches an item without deleting it, so the pointers stay valid for adding
    // back.
    for (QAction *item : items)
        menu.removeAction(item);
    menu.addActions(items);
}

void setTarget(QMenu &menu, QObject *target)
{
    for (QAction *item : menu.actions()) {
        ZEPMenuItemExtension::setTarget(*item, target);
        if (QMenu *submenu = item->menu())
            setTarget(*submenu, target);
    }
}

} // namespace ZEPMenuExtension
