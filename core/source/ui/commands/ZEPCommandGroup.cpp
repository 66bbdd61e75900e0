/*
 * Keeps a tree of commands, nested groups and separators, built from a property dictionary and
 * changed by inserting and removing items. Each item owns its command or group, while a command
 * only points back at the group that directly holds it, so insertion and removal must keep that
 * pointer right. The deep queries walk the whole tree and ignore the predicate;
 * localCommandsAndGroups applies it to decide what is shown. The group's enabled state is not
 * stored but worked out from the commands below it.
 */
#include "ui/commands/ZEPCommandGroup.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "ui/commands/ZEPCommand.h"

// An item with neither command nor group is a separator.
ZEPCommandItem::ZEPCommandItem() noexcept = default;
ZEPCommandItem::ZEPCommandItem(std::unique_ptr<ZEPCommand> command) noexcept : command_(std::move(command)) {}
ZEPCommandItem::ZEPCommandItem(std::unique_ptr<ZEPCommandGroup> group) noexcept : group_(std::move(group)) {}
ZEPCommandItem::ZEPCommandItem(ZEPCommandItem &&) noexcept = default;
ZEPCommandItem &ZEPCommandItem::operator=(ZEPCommandItem &&) noexcept = default;
ZEPCommandItem::~ZEPCommandItem() = default;

ZEPCommandGroup::ZEPCommandGroup()
{
    announceOnMainThreadOnly();
}

ZEPCommandGroup::ZEPCommandGroup(const QVariantMap &properties)
{
    announceOnMainThreadOnly();
    title_ = ZEPLocalizedString(ZEPPlist::string(properties, {Key::title}).value_or(QString()));
    // A nested group reads this flag from its own dictionary and does not inherit it.
    isMenu_ = ZEPPlist::boolean(properties, {Key::isMenu}).value_or(false);
    std::vector<std::shared_ptr<ZEPCommandItem>> items;
    for (const QVariant &entry : ZEPPlist::array(properties, {Key::items}).value_or(QVariantList())) {
        if (!ZEPPlist::isDictionary(entry))
            continue;
        const QVariantMap item = entry.toMap();
        // Tested first, so a dictionary with an items key becomes a group even when the list is
        // empty or the separator flag is set.
        if (item.contains(Key::items)) {
            items.push_back(std::make_shared<ZEPCommandItem>(groupWithProperties(item)));
        } else if (ZEPPlist::boolean(item, {QStringLiteral("isSeparatorItem")}).value_or(false)) {
            items.push_back(std::make_shared<ZEPCommandItem>());
        } else {
            auto command = ZEPCommand::commandWithProperties(item);
            // Commands of a nested group point at that group, as its own constructor makes this
            // call for them.
            command->setGroup(this);
            items.push_back(std::make_shared<ZEPCommandItem>(std::move(command)));
        }
    }
    items_.assignWithoutAnnouncing(std::move(items));
}

ZEPCommandGroup::~ZEPCommandGroup() = default;

std::unique_ptr<ZEPCommandGroup> ZEPCommandGroup::group()
{
    return std::make_unique<ZEPCommandGroup>();
}

std::unique_ptr<ZEPCommandGroup> ZEPCommandGroup::groupWithProperties(const QVariantMap &properties)
{
    return std::make_unique<ZEPCommandGroup>(properties);
}

QList<ZEPCommandItem *> ZEPCommandGroup::localCommandsAndGroups() const
{
    QList<ZEPCommandItem *> visible;
    for (const auto &entry : items_) {
        const ZEPCommandItem &item = *entry;
        // A nested group is shown when something in it is, judged by its own predicate and not
        // this one. Without a predicate every command passes; separators have neither part and are
        // left out.
        const bool shown = item.group() != nullptr
                               ? !item.group()->localCommandsAndGroups().isEmpty()
                               : item.command() != nullptr && (!predicate_ || predicate_(*item.command()));
        if (shown)
            visible.append(entry.get());
    }
    return visible;
}

QList<ZEPCommand *> ZEPCommandGroup::deepCommands() const
{
    QList<ZEPCommand *> commands;
    for (const auto &entry : items_) {
        const ZEPCommandItem &item = *entry;
        if (item.command() != nullptr)
            commands.append(item.command());
        else if (item.group() != nullptr)
            commands.append(item.group()->deepCommands());
    }
    return commands;
}

QList<ZEPCommandGroup *> ZEPCommandGroup::deepGroups() const
{
    QList<ZEPCommandGroup *> groups;
    for (const auto &entry : items_) {
        const ZEPCommandItem &item = *entry;
        // A group comes before its own subgroups: A holding B, followed by C, gives A, B, C.
        if (item.group() != nullptr) {
            groups.append(item.group());
            groups.append(item.group()->deepGroups());
        }
    }
    return groups;
}

int ZEPCommandGroup::enabled() const
{
    const QList<ZEPCommand *> commands = deepCommands();
    // Needed before all_of, which is true for an empty list and would report 1. The result -1
    // stands for both no commands and a mix, such as two enabled out of three.
    if (commands.isEmpty())
        return -1;
    const auto isEnabled = [](const ZEPCommand *command) { return command->enabled(); };
    if (std::all_of(commands.begin(), commands.end(), isEnabled))
        return 1;
    if (std::none_of(commands.begin(), commands.end(), isEnabled))
        return 0;
    return -1;
}

void ZEPCommandGroup::setEnabled(bool enabled)
{
    // Taken before the loop, since the state is computed from the commands about to change.
    const int old = this->enabled();
    for (ZEPCommand *command : deepCommands())
        command->setEnabled(enabled);
    // The state is computed again rather than taken from the argument: a mixed group goes from -1
    // to 1, while a group without commands stays at -1.
    didChangeValue(Key::enabled, old, this->enabled());
}

void ZEPCommandGroup::setPredicate(Predicate predicate)
{
    predicate_ = std::move(predicate);
    didChangeValue(Key::predicate, {}, {});
}

qsizetype ZEPCommandGroup::indexOfObjectInItems(const void *commandOrGroup) const noexcept
{
    if (commandOrGroup == nullptr)
        return -1;
    for (size_t index = 0; index < items_.count(); ++index) {
        const ZEPCommandItem &item = *items_.elements()[index];
        // Compares bare addresses of direct items, without descending. Pass a pointer to the
        // command or group itself: one to its ZEPObservable base may hold another address and not
        // be found.
        if (static_cast<const void *>(item.command()) == commandOrGroup
            || static_cast<const void *>(item.group()) == commandOrGroup)
            return qsizetype(index);
    }
    return -1;
}

void ZEPCommandGroup::insertObject(ZEPCommandItem item, qsizetype index)
{
    // An index out of range appends: with three items, -1 and 7 both become 3.
    if (index < 0 || index > countOfItems())
        index = countOfItems();
    // Must come before the move below, which leaves item without its command.
    if (item.command() != nullptr)
        item.command()->setGroup(this);
    items_.insert({std::make_shared<ZEPCommandItem>(std::move(item))}, {quint64(index)});
}

std::shared_ptr<ZEPCommandItem> ZEPCommandGroup::removeObjectFromItemsAtIndex(qsizetype index)
{
    if (index < 0 || index >= countOfItems())
        return nullptr;
    // One index is removed, so front is the whole result; the shared pointer keeps the item alive
    // for the caller.
    std::shared_ptr<ZEPCommandItem> item = items_.remove({quint64(index)}).front();
    // The command may outlive this group, so its back pointer is cleared; perform then sends the
    // action with the command as sender.
    if (item->command() != nullptr)
        item->command()->setGroup(nullptr);
    return item;
}
