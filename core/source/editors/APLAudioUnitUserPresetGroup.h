#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QMenu;
class QObject;

/*
    A folder of audio-unit preset files as nested menus: its "aupreset"
    files (the extension in any case) and, to any depth, its subfolders
    that hold at least one preset, in the folder listing's order. A
    missing or unreadable folder holds nothing. Main thread.
*/
class APLAudioUnitUserPresetGroup
{
public:
    // A preset file or a subgroup.
    using Item = std::variant<QUrl, std::shared_ptr<APLAudioUnitUserPresetGroup>>;
    // Called with the chosen preset file.
    using Chosen = std::function<void(const QUrl &preset)>;

    explicit APLAudioUnitUserPresetGroup(QUrl url);

    const QUrl &url() const noexcept { return url_; }
    QString name() const { return name_; }
    void setName(const QString &name) { name_ = name; }

    // Lists the folder again.
    void refresh();
    bool hasItems() const noexcept { return !contents_.empty(); }
    std::size_t numberOfItems() const noexcept { return contents_.size(); }
    // Null beyond the end.
    const Item *itemAtIndex(std::size_t index) const;

    // One item per preset (titled with its file name without extension)
    // and one submenu per subgroup; choosing a preset calls `chosen`.
    std::unique_ptr<QMenu> menuForItems(const Chosen &chosen) const;
    // The same; an empty one shows the localized "none" item, disabled.
    std::unique_ptr<QMenu> menu(const Chosen &chosen) const;

private:
    void addItemsTo(QMenu &menu, const Chosen &chosen) const;

    QUrl url_;
    QString name_;
    std::vector<Item> contents_;
};
