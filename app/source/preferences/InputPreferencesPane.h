#pragma once

#include "preferences/ApplicationPreferencesPane.h"

#include <QPointer>

class NetworkAudioGeneratorEditor;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPushButton;

/*
    The preferences pane of the sources: the input device (on or off, and
    which), the network receiver (on or off, its channel count and its
    settings sheet), the file player (on or off, its channel count) and
    the default input. Every choice goes into the user defaults at once,
    and the stream follows them. A stored input device that is missing
    shows as the system's default input device; the stored one stays
    until the user picks another. The device list follows hot-plugging.
*/
class InputPreferencesPane : public ApplicationPreferencesPane
{
    Q_OBJECT

public:
    // The sources a default input can name, in the pop-up's order.
    static inline const QStringList sourceNames{QStringLiteral("inputDevice"), QStringLiteral("network"),
                                                QStringLiteral("player")};
    // The channel counts offered for the network and player sources.
    static inline const QList<qint64> channelCounts{1, 2, 4, 6, 8, 16};

    QComboBox *defaultInputButton() const noexcept { return defaultInputButton_; }
    QCheckBox *inputDeviceEnabledButton() const noexcept { return inputDeviceEnabledButton_; }
    QComboBox *inputDevicesPopup() const noexcept { return inputDevicesPopup_; }
    QPushButton *inputDeviceConfigureButton() const noexcept { return inputDeviceConfigureButton_; }
    QCheckBox *networkEnabledButton() const noexcept { return networkEnabledButton_; }
    QComboBox *networkFormatPopup() const noexcept { return networkFormatPopup_; }
    QPushButton *networkConfigureButton() const noexcept { return networkConfigureButton_; }
    QCheckBox *playerEnabledButton() const noexcept { return playerEnabledButton_; }
    QComboBox *playerFormatPopup() const noexcept { return playerFormatPopup_; }
    // The network settings sheet while it is shown; null otherwise.
    QWidget *networkConfigureSheet() const { return sheet_; }

    void paneWillBecomeFront() override;
    // Brings every control in line with the defaults and the device list.
    void update();
    void closeNetworkConfigureSheet();

protected:
    QWidget *loadView() override;

private:
    QWidget *makeInputDeviceRow();
    QWidget *makeSourceRow(QCheckBox *enabled, QComboBox *format, QPushButton *configure);
    void rebuildInputDevices();
    void updateConfigureButton();
    void configureInputDevice();
    void configureNetwork();
    void networkConfigureSheetEnded();

    QComboBox *defaultInputButton_ = nullptr;
    QCheckBox *inputDeviceEnabledButton_ = nullptr;
    QComboBox *inputDevicesPopup_ = nullptr;
    QPushButton *inputDeviceConfigureButton_ = nullptr;
    QCheckBox *networkEnabledButton_ = nullptr;
    QComboBox *networkFormatPopup_ = nullptr;
    QPushButton *networkConfigureButton_ = nullptr;
    QCheckBox *playerEnabledButton_ = nullptr;
    QComboBox *playerFormatPopup_ = nullptr;
    QPointer<QWidget> sheet_;
};
