#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

class ZEPCommand;
class ZEPCommandGroup;

/*
    The application's command tree and its keyboard shortcuts, apart from
    any window or menu: loading the tree from the "commands" property list,
    setting every command back to its default shortcut and overlaying the
    user's changed ones, storing the changed ones, and finding the command
    a key press triggers.

    The shortcut file ("_modified.plist" in the "Commands" folder of the
    application's data folder, and the preset files beside it) is an XML
    property list: an array of {"identifier", "keyEquivalentCode",
    "keyEquivalentModifiers"} dictionaries, one per command whose shortcut
    differs from its default.

    Main thread only.
*/
class ZEPCommandHierarchy
{
public:
    ZEPCommandHierarchy();
    ~ZEPCommandHierarchy();

    // The top-level groups, in resource order.
    QList<ZEPCommandGroup *> commandHierarchy() const;
    // Every group of the tree in pre-order.
    QList<ZEPCommandGroup *> commandGroups() const;
    // Every command of the tree in tree order; the first of two commands
    // sharing a shortcut wins.
    QList<ZEPCommand *> commands() const;

    // Appends a top-level group.
    void addCommandGroup(std::unique_ptr<ZEPCommandGroup> group);

    // Replaces the tree by the groups of the property-list array in the
    // file; a missing or unreadable file (or one that is not an array)
    // leaves the tree empty and returns false.
    bool loadDefaultCommands(const QString &path);

    // Sets every command to its default shortcut, then applies the
    // shortcut file in the folder (later entries win, unknown identifiers
    // are ignored). A missing folder or unreadable file changes nothing
    // more.
    void loadCommandEquivalents(const QUrl &commandsFolder);
    // Applies the entries of a shortcut file over the current shortcuts;
    // false when it cannot be read as an array.
    bool applyCommandEquivalents(const QString &path);

    // Writes the changed shortcuts (possibly none) to "_modified.plist" in
    // the folder, creating the folder first. Written to a temporary file
    // and renamed, so a crash never leaves a half-written file and a link
    // at the path is replaced, never written through. False when it cannot
    // be written.
    bool saveModifiedCommands(const QUrl &commandsFolder) const;
    // The shortcut file's contents for the current shortcuts.
    QVariantList modifiedCommands() const;

    // The first enabled command whose shortcut is exactly the code and the
    // modifiers (taken under ZEPCommand::ModifierMask); null when none.
    ZEPCommand *commandForKeyCode(quint16 code, quint64 modifiers) const;

    // "Commands" in the application's data folder (not created).
    // The largest shortcut set read (the user's, a preset, an import): a
    // few hundred commands take a few dozen kilobytes.
    static constexpr qint64 MaximumCommandsFileSize = qint64(4) << 20;

    static QUrl commandsDirectory();
    static QString modifiedCommandsFileName();

private:
    std::vector<std::unique_ptr<ZEPCommandGroup>> groups_;
};
