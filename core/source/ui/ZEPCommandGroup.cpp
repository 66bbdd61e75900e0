#include "ui/ZEPCommandGroup.h"

#include "foundation/ZEPLocalizedString.h"
#include "foundation/ZEPPropertyList.h"
#include "ui/ZEPCommand.h"

ZEPCommandItem::ZEPCommandItem() noexcept = default;
ZEPCommandItem::ZEPCommandItem(std::unique_ptr<ZEPCommand> command) noexcept : command_(std::move(command)) {}
ZEPCommandItem::ZEPCommandItem(std::unique_ptr<ZEPCommandGroup> group) noexcept : group_(std::move(group)) {}
ZEPCommandItem::ZEPCommandItem(ZEPCommandItem &&) noexcept = default;
ZEPCommandItem &ZEPCommandItem::operator=(ZEPCommandItem &&) noexcept = default;
ZEPCommandItem::~ZEPCommandItem() = default;

ZEPCommandGroup::ZEPCommandGroup() = default;

ZEPCommandGroup::ZEPCommandGroup(const QVariantMap &properties)
{
    title_ = ZEPLocalizedString(ZEPPlist::string(properties, {Key::title}).value_or(QString()));
    isMenu_ = ZEPPlist::boolean(properties, {Key::isMenu}).value_or(false);
    for (const QVariant &entry : ZEPPlist::array(properties, {Key::items}).value_or(QVariantList())) {
        if (!ZEPPlist::isDictionary(entry))
            continue;
        const QVariantMap item = entry.toMap();
        if (item.contains(Key::items)) {
            items_.emplace_back(groupWithProperties(item));
        } else if (ZEPPlist::boolean(item, {QStringLiteral("isSeparatorItem")}).value_or(false)) {
            items_.emplace_back();
        } else {
            auto command = ZEPCommand::commandWithProperties(item);
            command->setGroup(this);
            items_.emplace_back(std::move(command));
        }
    }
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
    for (const ZEPCommandItem &item : items_) {
        const bool shown = item.group() != nullptr
                               ? !item.group()->localCommandsAndGroups().isEmpty()
                               : item.command() != nullptr && (!predicate_ || predicate_(*item.command()));
        if (shown)
            visible.append(const_cast<ZEPCommandItem *>(&item));
    }
    return visible;
}

QList<ZEPCommand *> ZEPCommandGroup::deepCommands() const
{
    QList<ZEPCommand *> commands;
    for (const ZEPCommandItem &item : items_) {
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
    for (const ZEPCommandItem &item : items_) {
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
    const int old = this->enabled();
    for (ZEPCommand *command : deepCommands())
        command->setEnabled(enabled);
    didChangeValue(Key::enabled, old, this->enabled());
}

void ZEPCommandGroup::setPredicate(Predicate predicate)
{
    predicate_ = std::move(predicate);
    didChangeValue(Key::predicate, {}, {});
}

qsizetype ZEPCommandGroup::indexOfObjectInItems(const void *commandOrGroup) const noexcept
{
    for (size_t index = 0; index < items_.size(); ++index) {
        const ZEPCommandItem &item = items_[index];
        if (commandOrGroup != nullptr
            && (static_cast<const void *>(item.command()) == commandOrGroup
                || static_cast<const void *>(item.group()) == commandOrGroup))
            return qsizetype(index);
    }
    return -1;
}

void ZEPCommandGroup::insertObject(ZEPCommandItem item, qsizetype index)
{
    if (index < 0 || index > countOfItems())
        index = countOfItems();
    if (item.command() != nullptr)
        item.command()->setGroup(this);
    items_.insert(items_.begin() + index, std::move(item));
    didInsert(Key::items, {index}, {QVariant()});
}

ZEPCommandItem ZEPCommandGroup::removeObjectFromItemsAtIndex(qsizetype index)
{
    if (index < 0 || index >= countOfItems())
        return {};
    ZEPCommandItem item = std::move(items_[size_t(index)]);
    items_.erase(items_.begin() + index);
    if (item.command() != nullptr)
        item.command()->setGroup(nullptr);
    didRemove(Key::items, {index}, {QVariant()});
    return item;
}
