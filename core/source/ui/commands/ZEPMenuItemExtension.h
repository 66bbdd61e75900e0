#pragma once

class QAction;
class QObject;

/*
    Menu-item conveniences. An item's target is the object its command goes
    to; Qt items have none, so it is kept with the item (not owned, and
    forgotten when the target is deleted). Main thread only.
*/
namespace ZEPMenuItemExtension {

// A new item with an empty title, no command and no shortcut, owned by
// `parent` (the caller's when null).
QAction *item(QObject *parent = nullptr);

void setTarget(QAction &item, QObject *target);
// The item's target; null when it has none or it was deleted.
QObject *target(const QAction &item);

} // namespace ZEPMenuItemExtension
