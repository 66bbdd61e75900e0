#pragma once

#include "preferences/ApplicationPreferencesPane.h"

class OutputRouterTableModel;
class QComboBox;
class QPushButton;
class QTableView;
class ZEPAudioDevice;
class ZEPAudioRouter;

/*
    The preferences pane of the output: which device the merged signal
    goes to, and which of its channels reach which output channel, as a
    matrix of check boxes. Each output device keeps its own routing, stored
    under its own key at every edit; a device chosen for the first time
    gets the identity routing (input i to output i, at most 48 ties).
    The title column scrolls up and down with the matrix, never sideways.
    A stored device that is not present shows no selection and no matrix,
    and stores nothing.
*/
class OutputPreferencesPane : public ApplicationPreferencesPane
{
    Q_OBJECT

public:
    ~OutputPreferencesPane() override;

    QComboBox *outputDevicesPopup() const noexcept { return outputDevicesPopup_; }
    QPushButton *configureButton() const noexcept { return configureButton_; }
    QTableView *routerTable() const noexcept { return routerTable_; }

    void paneWillBecomeFront() override;

protected:
    QWidget *loadView() override;

private:
    void deviceChanged();
    void devicesChanged();
    void updateDevicesPopup();
    void updateRouter();
    void updateControls();
    void storeRouter(const ZEPAudioRouter &router) const;
    void configure() const;
    std::shared_ptr<ZEPAudioDevice> chosenDevice() const;

    QComboBox *outputDevicesPopup_ = nullptr;
    QPushButton *configureButton_ = nullptr;
    QTableView *routerTable_ = nullptr;
    OutputRouterTableModel *routerModel_ = nullptr;
};
