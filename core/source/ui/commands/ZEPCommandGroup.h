#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservableList.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class ZEPCommand;
class ZEPCommandGroup;

// One entry of a group's items: a command, a subgroup (both owned) or a
// separator.
class ZEPCommandItem
{
public:
    ZEPCommandItem() noexcept; // a separator
    explicit ZEPCommandItem(std::unique_ptr<ZEPCommand> command) noexcept;
    explicit ZEPCommandItem(std::unique_ptr<ZEPCommandGroup> group) noexcept;
    ZEPCommandItem(ZEPCommandItem &&) noexcept;
    ZEPCommandItem &operator=(ZEPCommandItem &&) noexcept;
    ~ZEPCommandItem();

    bool isSeparator() const noexcept { return !command_ && !group_; }
    ZEPCommand *command() const noexcept { return command_.get(); }
    ZEPCommandGroup *group() const noexcept { return group_.get(); }

private:
    std::unique_ptr<ZEPCommand> command_;
    std::unique_ptr<ZEPCommandGroup> group_;
};

/*
    A node of the command tree: a localized title, whether it is a menu of
    the main menu, and its items in resource order. Groups that are not
    menus only organise commands for the commands pane. The to-many key
    "items" is observable (insertions and removals are announced with
    their std::shared_ptr<ZEPCommandItem> elements), and
    every setter announces its key on each call ("enabled" with the
    group's 1/0/-1 state before and after).

    A predicate, when set, limits the commands that localCommandsAndGroups
    lists. Main thread only.
*/
class ZEPCommandGroup : public ZEPObservable
{
public:
    using Predicate = std::function<bool(const ZEPCommand &)>;

    // The observable keys.
    struct Key
    {
        static inline const QString title = QStringLiteral("title");
        static inline const QString isMenu = QStringLiteral("isMenu");
        static inline const QString items = QStringLiteral("items");
        static inline const QString predicate = QStringLiteral("predicate");
        static inline const QString enabled = QStringLiteral("enabled");
    };

    ZEPCommandGroup();
    // From a group dictionary ("title" key, "isMenu", "items"): an item
    // with "items" is a subgroup, one with "isSeparatorItem" true a
    // separator, any other dictionary a command whose group becomes this
    // one. Entries that are not dictionaries are skipped.
    explicit ZEPCommandGroup(const QVariantMap &properties);
    ~ZEPCommandGroup() override;

    static std::unique_ptr<ZEPCommandGroup> group();
    static std::unique_ptr<ZEPCommandGroup> groupWithProperties(const QVariantMap &properties);

    // The visible items: no separators, subgroups whose own list is not
    // empty, commands the predicate accepts (all when it is unset).
    QList<ZEPCommandItem *> localCommandsAndGroups() const;
    // Every command below the group, in pre-order.
    QList<ZEPCommand *> deepCommands() const;
    // Every subgroup below the group, in pre-order.
    QList<ZEPCommandGroup *> deepGroups() const;

    // 1 when every deep command is enabled, 0 when none is, -1 when mixed
    // or when there is no command.
    int enabled() const;
    void setEnabled(bool enabled);

    qsizetype countOfItems() const noexcept { return qsizetype(items_.count()); }
    ZEPCommandItem &objectInItemsAtIndex(qsizetype index) { return *items_.elements().at(size_t(index)); }
    // The index of the item holding the command or group; -1 when absent.
    qsizetype indexOfObjectInItems(const void *commandOrGroup) const noexcept;
    // Inserts the item (an inserted command gets this group); an index out
    // of 0...count is clamped to the end.
    void insertObject(ZEPCommandItem item, qsizetype index);
    // Removes the item and hands it back (a command loses its group); null
    // for an index out of range.
    std::shared_ptr<ZEPCommandItem> removeObjectFromItemsAtIndex(qsizetype index);

    QString title() const { return title_; }
    void setTitle(const QString &title) { setAndAnnounce(title_, title, Key::title); }
    bool isMenu() const noexcept { return isMenu_; }
    void setIsMenu(bool isMenu) { setAndAnnounce(isMenu_, isMenu, Key::isMenu); }
    const Predicate &predicate() const noexcept { return predicate_; }
    // Announced without values: a predicate is no stored value.
    void setPredicate(Predicate predicate);

private:
    QString title_;
    bool isMenu_ = false;
    ZEPObservableList<ZEPCommandItem> items_{*this, Key::items};
    Predicate predicate_;
};
