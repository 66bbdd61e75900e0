/*
 * Turns a property list into owned command groups, and moves shortcuts between the commands and a
 * file of differences from the defaults. The groups own their commands; the lists returned here
 * are raw pointers gathered by walking the tree on each call, so they dangle once the tree is
 * reloaded. The tree must be loaded before shortcuts are applied, because file entries are matched
 * against the commands already present. Key lookup reads the shortcuts straight from the commands,
 * so there is no index to refresh after a change.
 */
#include "ui/commands/ZEPCommandHierarchy.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPRegularFile.h"
#include "foundation/system/ZEPURLExtension.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/commands/ZEPCommandGroup.h"

namespace {

QString modifiedCommandsPath(const QUrl &commandsFolder)
{
    return commandsFolder.toLocalFile() + QLatin1Char('/') + ZEPCommandHierarchy::modifiedCommandsFileName();
}

// Compares the code and the modifiers and leaves the key-equivalent text out, because those two
// values are what the shortcut file stores.
bool isChanged(const ZEPCommand &command) noexcept
{
    return command.keyEquivalentCode() != command.defaultKeyEquivalentCode()
           || command.keyEquivalentModifiers() != command.defaultKeyEquivalentModifiers();
}

} // namespace

ZEPCommandHierarchy::ZEPCommandHierarchy() = default;
ZEPCommandHierarchy::~ZEPCommandHierarchy() = default;

QList<ZEPCommandGroup *> ZEPCommandHierarchy::commandHierarchy() const
{
    QList<ZEPCommandGroup *> groups;
    for (const auto &group : groups_)
        groups.append(group.get());
    return groups;
}

QList<ZEPCommandGroup *> ZEPCommandHierarchy::commandGroups() const
{
    QList<ZEPCommandGroup *> groups;
    for (const auto &group : groups_) {
        // The group goes in before its descendants to keep pre-order, since deepGroups leaves out
        // the group it is called on.
        groups.append(group.get());
        groups.append(group->deepGroups());
    }
    return groups;
}

QList<ZEPCommand *> ZEPCommandHierarchy::commands() const
{
    QList<ZEPCommand *> commands;
    for (const auto &group : groups_)
        commands.append(group->deepCommands());
    return commands;
}

void ZEPCommandHierarchy::addCommandGroup(std::unique_ptr<ZEPCommandGroup> group)
{
    if (group)
        groups_.push_back(std::move(group));
}

bool ZEPCommandHierarchy::loadDefaultCommands(const QString &path)
{
    // Destroys the old groups before the file is read, so pointers handed out earlier are invalid
    // even when the load then fails.
    groups_.clear();
    const QVariant tree = ZEPPropertyList::readFile(path);
    if (!ZEPPlist::isArray(tree))
        return false;
    for (const QVariant &entry : tree.toList()) {
        if (ZEPPlist::isDictionary(entry))
            addCommandGroup(ZEPCommandGroup::groupWithProperties(entry.toMap()));
    }
    return true;
}

void ZEPCommandHierarchy::loadCommandEquivalents(const QUrl &commandsFolder)
{
    // The file holds differences only, so a command it omits would otherwise keep the shortcut
    // from an earlier load.
    for (ZEPCommand *command : commands()) {
        command->setKeyEquivalent(command->defaultKeyEquivalent());
        command->setKeyEquivalentModifiers(command->defaultKeyEquivalentModifiers());
    }
    if (ZEPURLExtension::existsAsDirectory(commandsFolder))
        applyCommandEquivalents(modifiedCommandsPath(commandsFolder));
}

bool ZEPCommandHierarchy::applyCommandEquivalents(const QString &path)
{
    // The limit is 4 << 20, or 4,194,304 bytes. A failed read becomes an invalid QVariant, which
    // fails the array test, so false is returned before a shortcut has changed.
    const std::optional<QByteArray> bytes = ZEPRegularFile::contents(path, MaximumCommandsFileSize);
    const QVariant entries = bytes ? ZEPPropertyList::read(*bytes) : QVariant();
    if (!ZEPPlist::isArray(entries))
        return false;
    const QList<ZEPCommand *> all = commands();
    for (const QVariant &entry : entries.toList()) {
        if (!ZEPPlist::isDictionary(entry))
            continue;
        const QVariantMap shortcut = entry.toMap();
        const auto identifier = ZEPPlist::string(shortcut, {ZEPCommand::Key::identifier});
        const auto code = ZEPPlist::integer(shortcut, {ZEPCommand::Key::keyEquivalentCode});
        const auto modifiers = ZEPPlist::integer(shortcut, {ZEPCommand::Key::keyEquivalentModifiers});
        // An incomplete entry is dropped whole, so a command does not get a new code with its old
        // modifiers. Presence is tested, not value: a stored code of 0 is applied, and
        // commandForKeyCode then no longer finds the command.
        if (!identifier || !code || !modifiers)
            continue;
        // The loop has no early exit, so commands sharing an identifier all receive the shortcut.
        for (ZEPCommand *command : all) {
            if (command->identifier() == *identifier) {
                command->setKeyEquivalentCode(quint16(*code));
                command->setKeyEquivalentModifiers(quint64(*modifiers));
            }
        }
    }
    return true;
}

QVariantList ZEPCommandHierarchy::modifiedCommands() const
{
    QVariantList entries;
    for (const ZEPCommand *command : commands()) {
        if (!isChanged(*command))
            continue;
        entries.append(QVariantMap{
            {ZEPCommand::Key::identifier, command->identifier()},
            {ZEPCommand::Key::keyEquivalentCode, qint64(command->keyEquivalentCode())},
            {ZEPCommand::Key::keyEquivalentModifiers, qint64(command->keyEquivalentModifiers())},
        });
    }
    return entries;
}

bool ZEPCommandHierarchy::saveModifiedCommands(const QUrl &commandsFolder) const
{
    // The write is not tried when the folder cannot be created. With nothing changed an empty
    // array is still written, which replaces earlier entries that would otherwise come back on the
    // next load.
    return ZEPURLExtension::createDirectory(commandsFolder)
           && ZEPPropertyList::writeOwnFile(modifiedCommands(), modifiedCommandsPath(commandsFolder),
                                            ZEPPropertyList::Format::XML);
}

ZEPCommand *ZEPCommandHierarchy::commandForKeyCode(quint16 code, quint64 modifiers) const
{
    // Code 0 finds nothing, even when a command holds 0 as its code.
    if (code == 0)
        return nullptr;
    // Drops modifier bits outside the mask, which would otherwise defeat the exact comparison
    // below.
    const quint64 relevant = modifiers & ZEPCommand::ModifierMask;
    for (ZEPCommand *command : commands()) {
        if (command->enabled() && command->keyEquivalentCode() == code && command->keyEquivalentModifiers() == relevant)
            return command;
    }
    return nullptr;
}

QUrl ZEPCommandHierarchy::commandsDirectory()
{
    const QUrl support = ZEPURLExtension::supportDirectory();
    // Without this test an empty folder would give "/Commands", a path at the file system's root.
    if (support.isEmpty())
        return {};
    return QUrl::fromLocalFile(support.toLocalFile() + QStringLiteral("/Commands"));
}

QString ZEPCommandHierarchy::modifiedCommandsFileName()
{
    return QStringLiteral("_modified.plist");
}
