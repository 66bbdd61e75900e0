#pragma once

class QMenu;
class QObject;
class QWidget;

/*
    Menu conveniences. Main thread only.
*/
namespace ZEPMenuExtension {

// A new menu with an empty title, owned by `parent` (the caller's when
// null).
QMenu *menu(QWidget *parent = nullptr);

// Reorders the menu's items by title, ascending (plain code-unit order),
// by taking them all out and adding them back.
void sort(QMenu &menu);

// Gives every item of the menu, and of its submenus at every depth, the
// target (see ZEPMenuItemExtension::setTarget).
void setTarget(QMenu &menu, QObject *target);

} // namespace ZEPMenuExtension
