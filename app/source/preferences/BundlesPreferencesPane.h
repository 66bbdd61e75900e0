#pragma once

#include "foundation/observation/ZEPObservation.h"
#include "preferences/ApplicationPreferencesPane.h"

#include <memory>
#include <vector>

class Bundle;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

/*
    The preferences pane of the input devices' bundles: the user picks a
    device, sees its bundles (the shared list's bundles of that device's
    UID, never the network's or the player's), renames them, ticks the
    device's input channels of the selected one, adds bundles and removes
    them, though never a device's last one. The first bundle is selected
    after every change of the list or of the device. The device list
    follows hot-plugging; when the shown device goes, the first remaining
    one is shown.
*/
class BundlesPreferencesPane : public ApplicationPreferencesPane
{
    Q_OBJECT

public:
    ~BundlesPreferencesPane() override;

    QComboBox *devicesPopup() const noexcept { return devicesPopup_; }
    QListWidget *bundlesTable() const noexcept { return bundlesTable_; }
    QListWidget *channelsTable() const noexcept { return channelsTable_; }
    QPushButton *addButton() const noexcept { return addButton_; }
    QPushButton *removeButton() const noexcept { return removeButton_; }
    const QString &currentDeviceUID() const noexcept { return currentDeviceUID_; }
    const std::shared_ptr<Bundle> &currentBundle() const noexcept { return currentBundle_; }

    void paneWillBecomeFront() override;
    void paneDidBecomeFront() override;
    void updateDevices();

protected:
    QWidget *loadView() override;

private:
    void updateBundles();
    void updateChannels();
    void deviceDidChange();
    void bundleSelected(int row);
    void nameDidChange(QListWidgetItem *item);
    void channelStateDidChange(QListWidgetItem *item);
    void addBundle();
    void removeBundle();

    QComboBox *devicesPopup_ = nullptr;
    QListWidget *bundlesTable_ = nullptr;
    QListWidget *channelsTable_ = nullptr;
    QPushButton *addButton_ = nullptr;
    QPushButton *removeButton_ = nullptr;
    QString currentDeviceUID_;
    std::shared_ptr<Bundle> currentBundle_;
    std::vector<std::shared_ptr<Bundle>> bundles_;
    ZEPObservation listObservation_;
};
