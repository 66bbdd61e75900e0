#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservations.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

/*
    Follows a model's ordered list (a to-many key whose values are
    std::shared_ptr<Item>) and one key of every item in it, as a popover's
    pop-ups and tables of traces or bars do: insertions and removals reach
    the handlers with their indexes and items (null where a value is no
    Item), after the follower began or ended observing those items, and a
    change of an item's key reaches `itemChanged`. Each item is observed
    once however often it is announced. Main thread only.
*/
template <class Item>
class ObservedListFollower
{
public:
    using Items = std::vector<std::shared_ptr<Item>>;
    struct Handlers
    {
        std::function<void(const ZEPIndexes &indexes, const Items &items)> inserted;
        std::function<void(const ZEPIndexes &indexes, const Items &items)> removed;
        std::function<void(Item &item)> itemChanged;
    };

    ObservedListFollower(QString itemKey, Handlers handlers)
        : itemKey_(std::move(itemKey)), handlers_(std::move(handlers))
    {
    }

    // Follows the owner's list under `listKey`, whose items are `items`
    // now; forgets what it followed before.
    void follow(const ZEPObservable &owner, const QString &listKey, const Items &items)
    {
        observations_.clear();
        observations_.observe(owner, listKey, [this](const ZEPObservedChange &change) { listDidChange(change); });
        for (const auto &item : items)
            observeItem(item);
    }
    // Follows nothing.
    void clear() { observations_.clear(); }

private:
    static std::shared_ptr<Item> itemOfObject(const QVariant &object) { return object.value<std::shared_ptr<Item>>(); }

    void observeItem(const std::shared_ptr<Item> &item)
    {
        if (!item)
            return;
        observations_.forget(*item);
        Item *observed = item.get();
        observations_.observe(*item, itemKey_, [this, observed](const ZEPObservedChange &) {
            if (handlers_.itemChanged)
                handlers_.itemChanged(*observed);
        });
    }

    void listDidChange(const ZEPObservedChange &change)
    {
        const bool removal = change.kind == ZEPObservedChange::Kind::Removal;
        if (!removal && change.kind != ZEPObservedChange::Kind::Insertion)
            return;
        Items items;
        for (const QVariant &object : removal ? change.oldValues : change.newValues)
            items.push_back(itemOfObject(object));
        for (const auto &item : items) {
            if (removal && item)
                observations_.forget(*item);
            else if (!removal)
                observeItem(item);
        }
        const auto &handler = removal ? handlers_.removed : handlers_.inserted;
        if (handler)
            handler(change.indexes, items);
    }

    QString itemKey_;
    Handlers handlers_;
    ZEPObservations observations_;
};
