/*
 * Scans a preset folder into a tree of files and subgroups, then turns that tree into nested
 * menus. Constructing a group reads nothing from disk, so refresh has to run before a menu is
 * built. A menu shows the tree as it was when built; later scans don't alter it.
 */
#include "editors/APLAudioUnitUserPresetGroup.h"

#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "units/APLAudioUnitPreset.h"

#include <QFileInfo>
#include <QMenu>

APLAudioUnitUserPresetGroup::APLAudioUnitUserPresetGroup(QUrl url) : url_(std::move(url)) {}

void APLAudioUnitUserPresetGroup::refresh()
{
    // Cleared before the listing, so a folder that can't be read leaves the group empty, not
    // stale.
    contents_.clear();
    const std::optional<QList<QUrl>> entries = ZEPURLExtension::contentsOfDirectory(url_);
    if (!entries)
        return;
    for (const QUrl &entry : *entries) {
        const QFileInfo info(entry.toLocalFile());
        if (info.isFile() && info.suffix().toLower() == APLAudioUnitPreset::extension) {
            contents_.emplace_back(entry);
        } else if (info.isDir()) {
            auto group = std::make_shared<APLAudioUnitUserPresetGroup>(entry);
            group->setName(info.completeBaseName());
            group->refresh();
            // The subgroup has already been scanned to its full depth, so a folder holding only
            // empty folders is dropped too.
            if (group->hasItems())
                contents_.emplace_back(std::move(group));
        }
    }
}

// The pointer is good only until the next refresh, which clears the contents.
const APLAudioUnitUserPresetGroup::Item *APLAudioUnitUserPresetGroup::itemAtIndex(std::size_t index) const
{
    return index < contents_.size() ? &contents_[index] : nullptr;
}

std::unique_ptr<QMenu> APLAudioUnitUserPresetGroup::menuForItems(const Chosen &chosen) const
{
    auto menu = std::make_unique<QMenu>(name_);
    addItemsTo(*menu, chosen);
    return menu;
}

void APLAudioUnitUserPresetGroup::addItemsTo(QMenu &menu, const Chosen &chosen) const
{
    for (const Item &item : contents_) {
        if (const auto *preset = std::get_if<QUrl>(&item)) {
            // The handler captures its own copy of the URL, so it doesn't depend on the contents
            // after a refresh.
            const QUrl url = *preset;
            QAction *action = menu.addAction(QFileInfo(url.toLocalFile()).completeBaseName());
            action->setData(url);
            QObject::connect(action, &QAction::triggered, &menu, [chosen, url] { chosen(url); });
        } else {
            const auto &group = std::get<std::shared_ptr<APLAudioUnitUserPresetGroup>>(item);
            QMenu *submenu = menu.addMenu(group->name());
            group->addItemsTo(*submenu, chosen);
        }
    }
}

std::unique_ptr<QMenu> APLAudioUnitUserPresetGroup::menu(const Chosen &chosen) const
{
    std::unique_ptr<QMenu> menu = menuForItems(chosen);
    if (menu->isEmpty())
        menu->addAction(ZEPLocalizedString(QStringLiteral("APLAudioUnitEditor_presets_none")))->setEnabled(false);
    return menu;
}
