/*
 * Lets the user pick an input device, edit the bundles that belong to it and tick the channels of
 * each. Refreshing runs one way: updateDevices() settles the device, updateBundles() filters the
 * shared list by its UID, and updateChannels() shows the channels of the current bundle. User
 * edits go straight to the bundle objects, while adding and removing change the shared list, whose
 * observation refills the tables. Row numbers link the widgets to the data, so a table and what it
 * shows must be refilled together.
 */
#include "preferences/BundlesPreferencesPane.h"

#include "devices/ZEPAudioDevice.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"
#include "preferences/PreferencesEntryList.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

ZEP_REGISTER_CLASS(ZEPPreferencesPane, BundlesPreferencesPane)

BundlesPreferencesPane::~BundlesPreferencesPane() = default;

QWidget *BundlesPreferencesPane::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    devicesPopup_ = new QComboBox;
    layout->addWidget(devicesPopup_);
    auto *tables = new QHBoxLayout;
    bundlesTable_ = new QListWidget;
    addButton_ = new QPushButton(QStringLiteral("+"));
    removeButton_ = new QPushButton(QStringLiteral("−"));
    tables->addWidget(PreferencesEntryList::listColumn(bundlesTable_, addButton_, removeButton_));
    channelsTable_ = new QListWidget;
    tables->addWidget(channelsTable_);
    layout->addLayout(tables);

    // The activated signal comes only from a choice by the user, so filling the popup in code does
    // not run deviceDidChange.
    connect(devicesPopup_, &QComboBox::activated, this, &BundlesPreferencesPane::deviceDidChange);
    connect(bundlesTable_, &QListWidget::currentRowChanged, this, &BundlesPreferencesPane::bundleSelected);
    connect(bundlesTable_, &QListWidget::itemChanged, this, &BundlesPreferencesPane::nameDidChange);
    connect(channelsTable_, &QListWidget::itemChanged, this, &BundlesPreferencesPane::channelStateDidChange);
    connect(addButton_, &QPushButton::clicked, this, &BundlesPreferencesPane::addBundle);
    connect(removeButton_, &QPushButton::clicked, this, &BundlesPreferencesPane::removeBundle);
    if (ApplicationLists *lists = context().lists)
        listObservation_ =
            lists->observe(ApplicationLists::Key::bundles, [this](const ZEPObservedChange &) { updateBundles(); });
    // Devices can come and go while the pane is open; the shown device is kept if it is still
    // there.
    refreshOnDeviceChanges([this] { updateDevices(); });
    updateDevices();
    return view;
}

void BundlesPreferencesPane::paneWillBecomeFront()
{
    updateDevices();
}

void BundlesPreferencesPane::paneDidBecomeFront()
{
    bundlesTable_->setFocus();
}

// Refills the popup and keeps the device chosen by UID, as its row may have moved. With no input
// device at all the remembered UID stays, so that device is chosen again if it returns.
void BundlesPreferencesPane::updateDevices()
{
    {
        const QSignalBlocker quiet(devicesPopup_);
        devicesPopup_->clear();
        for (const ZEPAudioDeviceRef &device : ZEPAudioDevice::inputDevices())
            devicesPopup_->addItem(device->title(), device->UID());
        if (devicesPopup_->count() > 0) {
            // The shown device, or the first one when it is gone.
            const int shown = devicesPopup_->findData(currentDeviceUID_);
            // A device that is gone is found at -1, which becomes row 0.
            devicesPopup_->setCurrentIndex(std::max(shown, 0));
            currentDeviceUID_ = devicesPopup_->currentData().toString();
        }
    }
    updateBundles();
}

void BundlesPreferencesPane::deviceDidChange()
{
    currentDeviceUID_ = devicesPopup_->currentData().toString();
    updateBundles();
}

// Rebuilds bundles_ and the table in the same order, so that row n of the table is bundles_[n];
// the selection and rename handlers depend on it. The first bundle becomes current after every
// rebuild, whichever was selected before.
void BundlesPreferencesPane::updateBundles()
{
    bundles_.clear();
    if (const ApplicationLists *lists = context().lists)
        for (const auto &bundle : lists->bundles())
            if (!currentDeviceUID_.isEmpty() && bundle->deviceUID() == currentDeviceUID_)
                bundles_.push_back(bundle);
    // A device keeps at least one bundle.
    removeButton_->setEnabled(bundles_.size() > 1);
    // A new bundle takes the current device's UID, so without a device there is nothing to add it
    // to.
    addButton_->setEnabled(context().lists && !currentDeviceUID_.isEmpty());
    currentBundle_ = bundles_.empty() ? nullptr : bundles_.front();
    {
        // Selecting a row here would otherwise call bundleSelected and fill the channels an extra
        // time; updateChannels below does it once.
        const QSignalBlocker quiet(bundlesTable_);
        bundlesTable_->clear();
        for (const auto &bundle : bundles_) {
            auto *item = new QListWidgetItem(bundle->name());
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            bundlesTable_->addItem(item);
        }
        bundlesTable_->setCurrentRow(bundles_.empty() ? -1 : 0);
    }
    updateChannels();
}

// Lists the current device's input channels, ticked where the current bundle has them. The row is
// the channel index, counted from zero: the third title is ticked if the bundle holds index 2. An
// unknown device, or one that gives no titles, leaves the list empty.
void BundlesPreferencesPane::updateChannels()
{
    const QSignalBlocker quiet(channelsTable_);
    channelsTable_->clear();
    const ZEPAudioDeviceRef device = ZEPAudioDevice::deviceWithUID(currentDeviceUID_);
    const QStringList titles = device ? device->inputChannelTitles().value_or(QStringList()) : QStringList();
    const QList<quint64> ticked = currentBundle_ ? currentBundle_->channelIndexes() : QList<quint64>();
    for (qsizetype row = 0; row < titles.size(); ++row) {
        auto *item = new QListWidgetItem(titles[row]);
        // Without a bundle the channels are still listed, but cannot be selected or ticked.
        item->setFlags(currentBundle_ ? (item->flags() | Qt::ItemIsUserCheckable) : Qt::NoItemFlags);
        item->setCheckState(ticked.contains(quint64(row)) ? Qt::Checked : Qt::Unchecked);
        channelsTable_->addItem(item);
    }
}

// The row is -1 when the table has no current item; the current bundle then stays as it is.
void BundlesPreferencesPane::bundleSelected(int row)
{
    if (row < 0 || std::size_t(row) >= bundles_.size())
        return;
    currentBundle_ = bundles_[std::size_t(row)];
    updateChannels();
}

void BundlesPreferencesPane::nameDidChange(QListWidgetItem *item)
{
    const int row = bundlesTable_->row(item);
    if (row >= 0 && std::size_t(row) < bundles_.size())
        bundles_[std::size_t(row)]->setName(item->text());
}

// Writes one tick to the current bundle at once, using the row as the channel index just as
// updateChannels does.
void BundlesPreferencesPane::channelStateDidChange(QListWidgetItem *item)
{
    const int row = channelsTable_->row(item);
    if (!currentBundle_ || row < 0)
        return;
    if (item->checkState() == Qt::Checked)
        currentBundle_->addChannelIndex(quint64(row));
    else
        currentBundle_->removeChannelIndex(quint64(row));
}

// Appends a bundle for the shown device to the shared list. The tables are not touched here: the
// list observation set up in loadView refills them.
void BundlesPreferencesPane::addBundle()
{
    ApplicationLists *lists = context().lists;
    if (!lists || currentDeviceUID_.isEmpty())
        return;
    auto bundle = Bundle::bundle();
    bundle->setName(ZEPLocalizedString(QStringLiteral("Bundle_newBundleName")));
    // Set before the insertion, because updateBundles filters by UID and would pass over a bundle
    // without one.
    bundle->setDeviceUID(currentDeviceUID_);
    lists->insertObject(bundle, lists->countOfBundles());
}

void BundlesPreferencesPane::removeBundle()
{
    ApplicationLists *lists = context().lists;
    // Repeats the rule behind the remove button: the device's last bundle stays.
    if (!lists || !currentBundle_ || bundles_.size() < 2)
        return;
    // The table shows only one device's bundles, so its row is no index into the shared list: row
    // 1 here may be entry 5 there. A negative index means the bundle has already left the list.
    const qint64 index = lists->indexOfObjectInBundles(currentBundle_.get());
    if (index >= 0)
        lists->removeObjectFromBundlesAtIndex(quint64(index));
}
