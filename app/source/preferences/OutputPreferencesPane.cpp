/*
 * Lets the user choose the output device and edit the channel routing kept for it. The stored
 * device UID is the shared state: chosenDevice() resolves it, and the routing, the configure
 * button and the storage key all follow from that device. updateRouter() loads or creates the
 * routing and hands it to the table model, whose edits come back through storeRouter(). A device
 * change from the user reloads the routing, while a change in the device list keeps a routing
 * already loaded.
 */
#include "preferences/OutputPreferencesPane.h"

#include "devices/ZEPAudioDevice.h"
#include "foundation/observation/ZEPObservableUserDefaults.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/settings/DefaultsKey.h"
#include "preferences/OutputRouterTableModel.h"
#include "stream/Stream.h"
#include "ui/settings/ZEPSettingPopUpControl.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

ZEP_REGISTER_CLASS(ZEPPreferencesPane, OutputPreferencesPane)

namespace {

constexpr int matrixColumnWidth = 23;

// The device's output channel count; none when it cannot be read.
std::optional<int> outputChannelCount(const ZEPAudioDeviceRef &device)
{
    // A null device becomes -1 and so takes the same path as an unreadable count. Zero is a valid
    // count and is returned as such.
    const qint64 channels = device ? device->numberOfOutputChannels() : -1;
    if (channels < 0 || channels == ZEPAudioDeviceNotFound)
        return std::nullopt;
    return int(channels);
}

} // namespace

OutputPreferencesPane::~OutputPreferencesPane() = default;

QWidget *OutputPreferencesPane::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    auto *deviceRow = new QHBoxLayout;
    outputDevicesPopup_ = new QComboBox;
    configureButton_ = new QPushButton(ZEPLocalizedString(QStringLiteral("OutputPreferencesPane_configure")));
    deviceRow->addWidget(outputDevicesPopup_, 1);
    deviceRow->addWidget(configureButton_);
    layout->addLayout(deviceRow);

    routerModel_ = new OutputRouterTableModel([this](const ZEPAudioRouter &router) { storeRouter(router); }, this);
    routerTable_ = new QTableView;
    routerTable_->setModel(routerModel_);
    routerTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    routerTable_->horizontalHeader()->setDefaultSectionSize(matrixColumnWidth);
    routerTable_->setMinimumSize(420, 260);
    layout->addWidget(routerTable_);

    // The rows are filled before the binding is made, so that the stored UID has a row to match.
    updateDevicesPopup();
    bindDefault<ZEPPopUpSettingControl, QString>(outputDevicesPopup_, DefaultsKey::outputDeviceUID);
    // After the binding stored the choice.
    connect(outputDevicesPopup_, &QComboBox::activated, this, &OutputPreferencesPane::deviceChanged);
    connect(configureButton_, &QPushButton::clicked, this, &OutputPreferencesPane::configure);
    refreshOnDeviceChanges([this] { devicesChanged(); });
    updateRouter();
    updateControls();
    return view;
}

std::shared_ptr<ZEPAudioDevice> OutputPreferencesPane::chosenDevice() const
{
    // Reads the stored choice, not the pop-up, and falls back to no other device: an absent or
    // invalid one gives null, and the callers then show and store nothing.
    const auto uid = context().defaults.defaults().stringForKey(DefaultsKey::outputDeviceUID);
    ZEPAudioDeviceRef device = uid ? ZEPAudioDevice::deviceWithUID(*uid) : nullptr;
    return device && device->isValid() ? device : nullptr;
}

void OutputPreferencesPane::paneWillBecomeFront()
{
    updateControls();
}

void OutputPreferencesPane::deviceChanged()
{
    updateRouter();
    updateControls();
}

void OutputPreferencesPane::devicesChanged()
{
    // When the chosen device disappears, its count falls back to 0: the matrix loses its columns,
    // but the router object and its ties stay in the model. When the device returns, the same
    // router gets its columns back without being read again.
    updateDevicesPopup();
    // The routing of a device that was missing is read when it comes back.
    if (!routerModel_->router())
        updateRouter();
    else
        routerModel_->setRouter(routerModel_->router(), outputChannelCount(chosenDevice()).value_or(0));
    updateControls();
}

void OutputPreferencesPane::updateDevicesPopup()
{
    // Refilling makes the first row current whatever is stored. The blocker keeps that from
    // looking like a choice, and updateControls() must run afterwards to show the stored one.
    const QSignalBlocker quiet(outputDevicesPopup_);
    outputDevicesPopup_->clear();
    for (const ZEPAudioDeviceRef &device : ZEPAudioDevice::outputDevices())
        outputDevicesPopup_->addItem(device->title(), device->UID());
}

void OutputPreferencesPane::updateRouter()
{
    const ZEPAudioDeviceRef device = chosenDevice();
    if (!device) {
        // No device, no key to store a routing under.
        routerModel_->setRouter(nullptr, 0);
        return;
    }
    const std::optional<int> channels = outputChannelCount(device);
    ZEPUserDefaults &defaults = context().defaults.defaults();
    const auto stored = defaults.dictionaryForKey(Stream::outputRouterKey(*device));
    std::shared_ptr<ZEPAudioRouter> router;
    if (stored) {
        router = ZEPAudioRouter::routerWithProperties(*stored);
    } else {
        // All 48 input channels when the count cannot be read.
        const int ties = std::min(channels.value_or(OutputRouterTableModel::inputChannelCount),
                                  OutputRouterTableModel::inputChannelCount);
        // A device with 8 outputs gets 8 ties, one with 64 gets 48.
        router = ZEPAudioRouter::routerWithProperties(Stream::identityRouterProperties(quint64(ties)));
        // Stored here explicitly because setRouter() does not call the model's edit callback. The
        // next visit then finds a stored routing and skips this branch.
        storeRouter(*router);
    }
    // An unreadable count shows no columns, although a new routing was given 48 ties.
    routerModel_->setRouter(router, channels.value_or(0));
}

void OutputPreferencesPane::updateControls()
{
    // Also restores the pop-up's selection after its rows were rebuilt.
    defaultsBindings().show();
    const ZEPAudioDeviceRef device = chosenDevice();
    configureButton_->setEnabled(device && !device->configurationApplicationIdentifier().isEmpty());
}

void OutputPreferencesPane::storeRouter(const ZEPAudioRouter &router) const
{
    // The key comes from the device chosen at the moment of the edit; without one the edit is not
    // stored.
    if (const ZEPAudioDeviceRef device = chosenDevice())
        (void)context().defaults.defaults().setObject(router.properties(), Stream::outputRouterKey(*device));
}

void OutputPreferencesPane::configure() const
{
    const ZEPAudioDeviceRef device = chosenDevice();
    const QString application = device ? device->configurationApplicationIdentifier() : QString();
    if (!application.isEmpty() && context().launchApplication)
        context().launchApplication(application);
}
