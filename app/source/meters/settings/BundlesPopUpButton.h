#pragma once

#include "meters/settings/SettingsPopUpButton.h"

#include <QList>

#include <memory>
#include <optional>

class Bundle;

/*
    The pop-up button that chooses a trace's source bundle: the enabled
    input device's bundles (titled "<device title> <bundle name>"), then the network's and the player's bundles
    (surround entries only for six-channel sources), each listed only when
    its channel count is allowed. It rebuilds, keeping its value, whenever
    a source is switched on or off, the input device or a source's channel
    count changes, or the stored bundle list changes (bundles added,
    removed or renamed).

    A value the menu does not list (a bundle of a disabled source or with
    a channel count that is not allowed) shows as a disabled placeholder
    item above a separator until the user chooses a real item. Listeners of
    `activated` read `value`: the placeholder is gone by then, so the index
    the signal carries may be stale. Main thread only.
*/
class BundlesPopUpButton : public SettingsPopUpButton
{
public:
    // The interface-file constructor: the installed lists, the standard defaults.
    explicit BundlesPopUpButton(QWidget *parent = nullptr);
    BundlesPopUpButton(const ApplicationLists *lists, ZEPUserDefaults &defaults, QWidget *parent = nullptr);

    // The channel counts a bundle must have to be listed; none means any.
    const std::optional<QList<quint64>> &allowedChannels() const noexcept { return allowedChannels_; }
    // Deselects every item and rebuilds the menu.
    void setAllowedChannels(const std::optional<QList<quint64>> &allowedChannels);

    // The selected item's bundle; null when nothing is selected.
    std::shared_ptr<Bundle> value() const;
    // Selects the bundle's item; null selects nothing; a bundle not listed
    // gets the disabled placeholder.
    void setValue(const std::shared_ptr<Bundle> &bundle);

    // Rebuilds the items from the lists and the user defaults, keeping the value.
    void constructMenu();

private:
    bool isAllowed(const Bundle &bundle) const;
    // Titled after the bundle, or `title` when one is given.
    void addItemForBundle(const std::shared_ptr<Bundle> &bundle, const QString &title = QString());
    void addInputDeviceBundles();
    void addSourceBundles(const QString &source, qint64 numberOfChannels);
    bool showsPlaceholder() const;
    void removePlaceholder();
    void rebuildKeepingValue();

    std::optional<QList<quint64>> allowedChannels_;
};
