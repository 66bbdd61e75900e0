#pragma once

#include "foundation/observation/ZEPUserDefaults.h"

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class ApplicationLists;

/*
    The shared base of the settings pop-up buttons (bundles, ballistics,
    gradients): a combo box whose items stand for entries of the
    application's lists (an item's represented object is its data under
    Qt::UserRole) and that rebuilds itself when user defaults it follows
    change. Made by interface files with only a parent, it then uses the
    installed lists and the standard user defaults. Main thread only.
*/
class SettingsPopUpButton : public QComboBox
{
public:
    ~SettingsPopUpButton() override;
    SettingsPopUpButton(const SettingsPopUpButton &) = delete;
    SettingsPopUpButton &operator=(const SettingsPopUpButton &) = delete;

    // The represented object of the selected item; invalid when none is selected.
    QVariant selectedObject() const;

protected:
    // Null lists list nothing.
    SettingsPopUpButton(const ApplicationLists *lists, ZEPUserDefaults &defaults, QWidget *parent);
    // The installed application lists (null when none are installed).
    static const ApplicationLists *installedLists() noexcept;

    const ApplicationLists *lists() const noexcept { return lists_; }
    ZEPUserDefaults &defaults() const noexcept { return defaults_; }

    // Calls `onChange` after every change of each key (until destruction).
    void observeDefaults(const QStringList &keys, const std::function<void()> &onChange);

    // Appends one item per entry titled with the translation of the key
    // made from `titleFormat` and the entry's identifier, else with the
    // identifier itself.
    template <class Entry>
    void addEntries(const std::vector<std::shared_ptr<Entry>> &entries, const QString &titleFormat)
    {
        for (const auto &entry : entries)
            addItem(titleForIdentifier(titleFormat, entry->identifier()), QVariant::fromValue(entry));
    }
    void addSeparator();

private:
    static QString titleForIdentifier(const QString &titleFormat, const QString &identifier);

    const ApplicationLists *lists_;
    ZEPUserDefaults &defaults_;
    std::vector<ZEPUserDefaults::ObserverToken> observations_;
};
