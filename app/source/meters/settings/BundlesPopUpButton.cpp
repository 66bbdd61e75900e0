/*
 * Builds the menu of bundles from the enabled sources in the defaults, filtered by the allowed
 * channel counts, and keeps the chosen bundle across rebuilds. A chosen bundle that the menu does
 * not list is shown as a disabled placeholder at the top, followed by a separator, until the user
 * picks another item. constructMenu, setValue and the activated handler share that two-row layout,
 * and a disabled first item is how they recognise it.
 */
#include "meters/settings/BundlesPopUpButton.h"

#include "meters/settings/DefaultsKey.h"

#include "devices/ZEPAudioDevice.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"
#include "ui/controls/ZEPPopUpButtonExtension.h"

#include <QStandardItemModel>

namespace {

// A source's bundles in menu order: the identifier suffix, the channel
// count tested, and whether it is listed only for six-channel sources.
struct SourceEntry
{
    const char *suffix;
    // Compared with the allowed counts in place of the bundle's own count, before the bundle is
    // looked up.
    quint64 channels;
    bool surroundOnly;
};

constexpr SourceEntry sourceEntries[] = {
    {"left", 1, false},         {"right", 1, false}, {"center", 1, true},  {"leftSurround", 1, true},
    {"rightSurround", 1, true}, {"sub", 1, true},    {"stereo", 2, false}, {"surround", 6, true},
};

constexpr qint64 surroundChannels = 6;

// These are the defaults that decide the menu's content. A further default read by constructMenu
// belongs here too, or changing it would leave the menu stale.
const QStringList &observedKeys()
{
    static const QStringList keys{
        DefaultsKey::inputDeviceEnabled,
        DefaultsKey::networkEnabled,
        DefaultsKey::playerEnabled,
        DefaultsKey::inputDeviceUID,
        DefaultsKey::playerNumberOfChannels,
        DefaultsKey::networkNumberOfChannels,
        DefaultsKey::bundles,
    };
    return keys;
}

} // namespace

BundlesPopUpButton::BundlesPopUpButton(QWidget *parent)
    : BundlesPopUpButton(installedLists(), ZEPUserDefaults::standardUserDefaults(), parent)
{
}

BundlesPopUpButton::BundlesPopUpButton(const ApplicationLists *lists, ZEPUserDefaults &defaults, QWidget *parent)
    : SettingsPopUpButton(lists, defaults, parent)
{
    constructMenu();
    observeDefaults(observedKeys(), [this] { rebuildKeepingValue(); });
    // Connected first, so the placeholder is gone before anyone else hears of the choice.
    connect(this, &QComboBox::activated, this, [this] {
        if (showsPlaceholder())
            removePlaceholder();
    });
}

void BundlesPopUpButton::setAllowedChannels(const std::optional<QList<quint64>> &allowedChannels)
{
    allowedChannels_ = allowedChannels;
    // With no current item, value() is null and constructMenu restores nothing. Otherwise a bundle
    // that is no longer allowed would return as a placeholder.
    setCurrentIndex(-1);
    constructMenu();
}

std::shared_ptr<Bundle> BundlesPopUpButton::value() const
{
    return selectedObject().value<std::shared_ptr<Bundle>>();
}

void BundlesPopUpButton::setValue(const std::shared_ptr<Bundle> &bundle)
{
    const int index = ZEPPopUpButtonExtension::itemWithRepresentedObject(*this, QVariant::fromValue(bundle));
    // A null bundle must take this branch, because the code below reads its name.
    if (!bundle || index >= 0) {
        setCurrentIndex(index);
        return;
    }
    // One placeholder at a time: an earlier one would outlive the user's choice.
    if (showsPlaceholder())
        removePlaceholder();
    insertItem(0, bundle->name(), QVariant::fromValue(bundle));
    // Disabling keeps the user from picking the row and also marks it for showsPlaceholder;
    // setCurrentIndex can still select it. The cast holds while the combo box keeps its default
    // model.
    static_cast<QStandardItemModel *>(model())->item(0)->setEnabled(false);
    insertSeparator(1);
    setCurrentIndex(0);
}

void BundlesPopUpButton::constructMenu()
{
    // Read before clear(), which discards the items and the objects they carry.
    const std::shared_ptr<Bundle> selected = value();
    clear();
    const bool inputDeviceEnabled = defaults().boolForKey(DefaultsKey::inputDeviceEnabled);
    const bool networkEnabled = defaults().boolForKey(DefaultsKey::networkEnabled);
    const bool playerEnabled = defaults().boolForKey(DefaultsKey::playerEnabled);
    // Separators follow the input device's section only; the network and
    // player sections follow each other directly.
    if (inputDeviceEnabled)
        addInputDeviceBundles();
    if (networkEnabled) {
        if (inputDeviceEnabled)
            addSeparator();
        addSourceBundles(QStringLiteral("network"), defaults().integerForKey(DefaultsKey::networkNumberOfChannels));
    }
    if (playerEnabled) {
        if (inputDeviceEnabled)
            addSeparator();
        addSourceBundles(QStringLiteral("player"), defaults().integerForKey(DefaultsKey::playerNumberOfChannels));
    }
    if (selected)
        setValue(selected);
}

bool BundlesPopUpButton::isAllowed(const Bundle &bundle) const
{
    // No list allows every bundle, whereas an empty list allows none.
    return !allowedChannels_ || allowedChannels_->contains(bundle.countOfChannelIndexes());
}

void BundlesPopUpButton::addItemForBundle(const std::shared_ptr<Bundle> &bundle, const QString &title)
{
    addItem(title.isEmpty() ? bundle->name() : title, QVariant::fromValue(bundle));
}

void BundlesPopUpButton::addInputDeviceBundles()
{
    if (!lists())
        return;
    const QString uid = defaults().stringForKey(DefaultsKey::inputDeviceUID).value_or(QString());
    // The device's bundles are titled after it ("<device> Channel 1"), so
    // they read as the device's beside "Player L" and "Network L".
    const ZEPAudioDeviceRef device = ZEPAudioDevice::deviceWithUID(uid);
    // An unknown device leaves the title empty, and the items then fall back to the bundles' plain
    // names.
    const QString deviceTitle = device && device->isValid() ? device->title() : QString();
    for (const auto &bundle : lists()->bundles())
        if (isAllowed(*bundle) && bundle->deviceUID() == uid)
            addItemForBundle(bundle, deviceTitle.isEmpty()
                                         ? QString()
                                         : ZEPLocalizedString(QStringLiteral("BundlesPopUpButton_deviceBundleTitle"))
                                               .arg(deviceTitle, bundle->name()));
}

void BundlesPopUpButton::addSourceBundles(const QString &source, qint64 numberOfChannels)
{
    if (!lists())
        return;
    // Only exactly six channels count as surround; a source with 2 or 8 offers just left, right
    // and stereo.
    const bool surround = numberOfChannels == surroundChannels;
    for (const SourceEntry &entry : sourceEntries) {
        if (entry.surroundOnly && !surround)
            continue;
        if (allowedChannels_ && !allowedChannels_->contains(entry.channels))
            continue;
        // The identifier is put together as in "player_left", and an entry without such a bundle
        // is skipped.
        const auto bundle = lists()->bundleForIdentifier(source + QLatin1Char('_') + QLatin1String(entry.suffix));
        if (bundle)
            addItemForBundle(bundle);
    }
}

bool BundlesPopUpButton::showsPlaceholder() const
{
    const auto *items = static_cast<const QStandardItemModel *>(model());
    return count() > 0 && !items->item(0)->isEnabled();
}

void BundlesPopUpButton::removePlaceholder()
{
    // The separator goes first, since removing row 0 would move it up to row 0.
    removeItem(1);
    removeItem(0);
}

void BundlesPopUpButton::rebuildKeepingValue()
{
    const std::shared_ptr<Bundle> selected = value();
    constructMenu();
    // constructMenu skips a null selection, but filling an empty combo box can make its first item
    // current, so the null is passed on here to clear that. A placeholder just inserted is found
    // again by its object and not added twice.
    setValue(selected);
}
