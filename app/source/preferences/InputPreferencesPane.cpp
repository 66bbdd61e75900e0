/*
 * Builds the pane that chooses the signal sources and keeps its controls tied to the user
 * defaults. loadView() makes the widgets, binds each setting to its key and ends with update(),
 * which runs again when devices change or the pane comes to the front. update() refills the device
 * pop-up, has the bindings show the stored values and then sets the configure button from the
 * selected row. The network settings open in a sheet of the preferences panel, and sheet_ tells
 * whether one is up.
 */
#include "preferences/InputPreferencesPane.h"

#include "devices/ZEPAudioDevice.h"
#include "foundation/observation/ZEPObservableUserDefaults.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/settings/DefaultsKey.h"
#include "stream/NetworkAudioGeneratorEditor.h"
#include "stream/Stream.h"
#include "ui/preferences/ZEPPreferencesPanel.h"
#include "ui/settings/ZEPSettingButtonControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ZEP_REGISTER_CLASS(ZEPPreferencesPane, InputPreferencesPane)

namespace {

QString text(const QString &key)
{
    return ZEPLocalizedString(QStringLiteral("InputPreferencesPane_") + key);
}

QComboBox *channelCountPopup()
{
    auto *popup = new QComboBox;
    // The data is a qint64, the type the channel count bindings are made with; the title comes
    // from one localized pattern that arg() fills with the count.
    for (const qint64 count : InputPreferencesPane::channelCounts)
        popup->addItem(text(QStringLiteral("channels")).arg(count), QVariant::fromValue(count));
    return popup;
}

QString configurationApplication(const ZEPAudioDeviceRef &device)
{
    // An empty result covers a null device too, so callers test for emptiness alone.
    return device ? device->configurationApplicationIdentifier() : QString();
}

// The device the stored UID names, or the system default input device
// when that one is missing or gone.
ZEPAudioDeviceRef shownInputDevice(const QVariant &storedUID)
{
    ZEPAudioDeviceRef device = ZEPAudioDevice::deviceWithUID(storedUID.toString());
    // A device object can be found by its UID and still be invalid, so both are tested. The result
    // may be null even after the fallback, and the caller has to check it.
    if (!device || !device->isValid())
        device = ZEPAudioDevice::defaultInputDevice();
    return device;
}

} // namespace

QWidget *InputPreferencesPane::loadView()
{
    auto *view = new QWidget;
    auto *form = new QFormLayout(view);

    defaultInputButton_ = new QComboBox;
    // Each row shows a localized title but carries the plain source name as its data, which stays
    // the same in every language.
    for (const QString &source : sourceNames)
        defaultInputButton_->addItem(text(QStringLiteral("source_") + source), source);
    bindDefault<ZEPPopUpSettingControl, QString>(defaultInputButton_, DefaultsKey::defaultInput);

    inputDeviceEnabledButton_ = new QCheckBox(text(QStringLiteral("inputDevice")));
    bindDefault<ZEPCheckBoxSettingControl, bool>(inputDeviceEnabledButton_, DefaultsKey::inputDeviceEnabled);
    networkEnabledButton_ = new QCheckBox(text(QStringLiteral("network")));
    bindDefault<ZEPCheckBoxSettingControl, bool>(networkEnabledButton_, DefaultsKey::networkEnabled);
    networkFormatPopup_ = channelCountPopup();
    bindDefault<ZEPPopUpSettingControl, qint64>(networkFormatPopup_, DefaultsKey::networkNumberOfChannels);
    networkConfigureButton_ = new QPushButton(text(QStringLiteral("configureNetwork")));
    playerEnabledButton_ = new QCheckBox(text(QStringLiteral("player")));
    bindDefault<ZEPCheckBoxSettingControl, bool>(playerEnabledButton_, DefaultsKey::playerEnabled);
    playerFormatPopup_ = channelCountPopup();
    bindDefault<ZEPPopUpSettingControl, qint64>(playerFormatPopup_, DefaultsKey::playerNumberOfChannels);

    form->addRow(text(QStringLiteral("defaultInput")), defaultInputButton_);
    form->addRow(makeInputDeviceRow());
    form->addRow(makeSourceRow(networkEnabledButton_, networkFormatPopup_, networkConfigureButton_));
    form->addRow(makeSourceRow(playerEnabledButton_, playerFormatPopup_, nullptr));

    // The network settings follow the source being on, wherever it was turned on.
    networkConfigureButton_->setEnabled(networkEnabledButton_->isChecked());
    connect(networkEnabledButton_, &QCheckBox::toggled, networkConfigureButton_, &QPushButton::setEnabled);
    connect(networkConfigureButton_, &QPushButton::clicked, this, &InputPreferencesPane::configureNetwork);
    connect(inputDeviceConfigureButton_, &QPushButton::clicked, this, &InputPreferencesPane::configureInputDevice);
    refreshOnDeviceChanges([this] { update(); });
    // The device pop-up has no rows until this first pass fills it and shows the stored choice.
    update();
    return view;
}

QWidget *InputPreferencesPane::makeInputDeviceRow()
{
    inputDevicesPopup_ = new QComboBox;
    inputDeviceConfigureButton_ = new QPushButton(text(QStringLiteral("configure")));
    // This pop-up has its own reader and shower because the row shown can differ from the stored
    // UID: when the stored device is gone, the shower selects the row of the default input device.
    bindDefault<ZEPPopUpSettingControl, QString>(
        inputDevicesPopup_, DefaultsKey::inputDeviceUID, ZEPPopUpSettingControl::Reader([](const QComboBox &popup) {
            return popup.currentIndex() < 0 ? QVariant() : popup.currentData();
        }),
        ZEPPopUpSettingControl::Shower([](QComboBox &popup, const QVariant &storedUID) {
            const ZEPAudioDeviceRef device = shownInputDevice(storedUID);
            // findData() gives -1 for a device without a row, which clears the selection instead
            // of leaving the former row current.
            popup.setCurrentIndex(device ? popup.findData(device->UID()) : -1);
        }));
    // currentIndexChanged also fires when code moves the selection, so the button follows the
    // shower as well as the user.
    connect(inputDevicesPopup_, &QComboBox::currentIndexChanged, this, &InputPreferencesPane::updateConfigureButton);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins({});
    layout->addWidget(inputDeviceEnabledButton_);
    layout->addWidget(inputDevicesPopup_, 1);
    layout->addWidget(inputDeviceConfigureButton_);
    return row;
}

QWidget *InputPreferencesPane::makeSourceRow(QCheckBox *enabled, QComboBox *format, QPushButton *configure)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins({});
    layout->addWidget(enabled);
    layout->addWidget(format);
    // The player row passes null here and gets no configure button.
    if (configure)
        layout->addWidget(configure);
    layout->addStretch(1);
    return row;
}

void InputPreferencesPane::paneWillBecomeFront()
{
    update();
}

void InputPreferencesPane::update()
{
    // The order matters: the shower can only select a row that exists, and the configure button is
    // set from the row that is then current.
    rebuildInputDevices();
    defaultsBindings().show();
    updateConfigureButton();
}

void InputPreferencesPane::rebuildInputDevices()
{
    // Unblocked, clear() and the first addItem() would signal changes of choice that the user
    // never made. The first row added to an empty pop-up becomes current, so show() has to follow
    // to bring back the right selection.
    const QSignalBlocker quiet(inputDevicesPopup_);
    inputDevicesPopup_->clear();
    for (const ZEPAudioDeviceRef &device : ZEPAudioDevice::inputDevices())
        inputDevicesPopup_->addItem(device->title(), device->UID());
}

void InputPreferencesPane::updateConfigureButton()
{
    // Goes by the row shown, not by the stored UID. When the default input device is shown for a
    // missing one, the button therefore opens the default device's program.
    const ZEPAudioDeviceRef device = ZEPAudioDevice::deviceWithUID(inputDevicesPopup_->currentData().toString());
    inputDeviceConfigureButton_->setEnabled(!configurationApplication(device).isEmpty());
}

void InputPreferencesPane::configureInputDevice()
{
    const QString application =
        configurationApplication(ZEPAudioDevice::deviceWithUID(inputDevicesPopup_->currentData().toString()));
    // The launcher may be an empty std::function, and calling that would throw.
    if (!application.isEmpty() && context().launchApplication)
        context().launchApplication(application);
}

void InputPreferencesPane::configureNetwork()
{
    // One sheet at a time: a second click while sheet_ is set does nothing. The editor needs the
    // stream's processor, and the sheet needs a panel to stand on.
    if (sheet_ || !context().stream || !panel())
        return;
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);
    layout->addWidget(
        new NetworkAudioGeneratorEditor(context().stream->processorWithIdentifier(QStringLiteral("network"))));
    auto *close = new QPushButton(text(QStringLiteral("closeSheet")));
    close->setObjectName(QStringLiteral("closeNetworkConfigureSheet"));
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &InputPreferencesPane::closeNetworkConfigureSheet);
    // Set before beginSheet(), so that the end callback finds the sheet it has to delete.
    sheet_ = sheet;
    // Ended by its button or by closing the window.
    panel()->beginSheet(sheet, [this] { networkConfigureSheetEnded(); });
}

void InputPreferencesPane::closeNetworkConfigureSheet()
{
    // Only asks the panel to end the sheet. The cleanup is left to the callback given to
    // beginSheet(), which keeps it the same for either way of ending.
    if (sheet_ && panel())
        panel()->endSheet(sheet_);
}

void InputPreferencesPane::networkConfigureSheetEnded()
{
    // The editor goes with the sheet; the pane keeps nothing of it.
    if (sheet_)
        sheet_->deleteLater();
    // Deletion is deferred because the close button, a child of the sheet, may still be delivering
    // its click. The QPointer would stay set until then; clearing it now lets configureNetwork()
    // open a new sheet at once.
    sheet_ = nullptr;
}
