#include "stream/Stream.h"

#include "meters/filters/FilteredMeterTrace.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterProcessor.h"
#include "meters/model/MeterTrace.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/DefaultsKey.h"
#include "stream/BusMergerAudioProcessor.h"
#include "stream/BusMergerInputAudioBus.h"
#include "stream/NetworkAudioGenerator.h"
#include "stream/NetworkSourceSettings.h"

#include "devices/ZEPAudioPlaythrough.h"
#include "devices/ZEPOSXHardwareAudioProcessor.h"
#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "foundation/dispatch/ZEPMainQueue.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "graph/ZEPAudioBus.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPChannelRouter.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "graph/ZEPConverterAudioProcessor.h"
#include "graph/ZEPRouterAudioProcessor.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

Stream *sharedStream = nullptr;
StreamError::PreferencesPanelOpener preferencesPanelOpener;
Stream::ErrorPresenter errorPresenter;

// Channels a source may have: the device layer's limit per direction.
constexpr qint64 maximumSourceChannels = 64;

// A device's channel count, 0 when the device cannot tell.
quint64 usableCount(qint64 count) noexcept
{
    return count < 0 || count == ZEPAudioDeviceNotFound ? 0 : quint64(count);
}

bool sameDevice(const ZEPAudioDeviceRef &a, const ZEPAudioDeviceRef &b) noexcept
{
    return a == b || (a && b && *a == *b);
}

// Detaches a connection's downstream end (and the bus's link back).
void unlinkDownstream(ZEPAudioConnection *connection)
{
    if (!connection)
        return;
    if (ZEPAudioInputBus *bus = connection->inputBus(); bus && bus->connection() == connection)
        bus->setConnection(nullptr);
    connection->setInputBus(nullptr);
}

// Makes `connection` (may be null) the bus's only link, leaving neither the
// bus's former connection nor the connection's former bus pointing back.
void link(ZEPAudioInputBus *bus, ZEPAudioConnection *connection)
{
    if (!bus)
        return;
    ZEPAudioStream::disconnectInputBus(bus);
    unlinkDownstream(connection);
    ZEPAudioStream::connectInputBus(bus, connection);
}

// One default bundle's place: its name after "network_"/"player_", its
// channels from the source's first channel, and whether it needs six.
struct DefaultBundle
{
    const char *name;
    std::vector<quint64> offsets;
    bool surround;
};

const std::array<DefaultBundle, 8> &defaultBundles()
{
    static const std::array<DefaultBundle, 8> bundles{{
        {"left", {0}, false},
        {"right", {1}, false},
        {"stereo", {0, 1}, false},
        {"center", {2}, true},
        {"leftSurround", {3}, true},
        {"rightSurround", {4}, true},
        {"sub", {5}, true},
        {"surround", {0, 1, 2, 3, 4, 5}, true},
    }};
    return bundles;
}

// Calls `each` with every object of a to-many change's values.
template <class T, class Each>
void forEachObject(const QVariantList &values, Each each)
{
    for (const QVariant &value : values)
        if (const auto object = value.value<std::shared_ptr<T>>())
            each(*object);
}

// A processor of the description by its identifier, shared and typed;
// null when the description has none of that class.
template <class Processor>
std::shared_ptr<Processor> streamProcessor(const ZEPAudioStream &stream, const QString &identifier)
{
    const ZEPAudioProcessor *wanted = stream.processorWithIdentifier(identifier);
    for (const auto &processor : stream.processors())
        if (wanted && processor.get() == wanted)
            return std::dynamic_pointer_cast<Processor>(processor);
    return nullptr;
}

} // namespace

QString Stream::outputRouterKey(const ZEPAudioDevice &device)
{
    // By the UID, which names the device in every run: a device's numeric
    // ID is handed out anew each time the program starts.
    return DefaultsKey::outputDeviceRouterPrefix + device.UID();
}

QVariantMap Stream::identityRouterProperties(quint64 ties)
{
    auto router = ZEPAudioRouter::router();
    for (quint64 channel = 0; channel < ties; ++channel)
        router->tieInputChannel(channel, channel);
    return router->properties();
}

// StreamError

void StreamError::setPreferencesPanelOpener(PreferencesPanelOpener opener)
{
    preferencesPanelOpener = std::move(opener);
}

QStringList StreamError::recoveryOptions()
{
    return {ZEPLocalizedString(QStringLiteral("ZEPError_ok")),
            ZEPLocalizedString(QStringLiteral("StreamError_openAudioPreferences"))};
}

bool StreamError::attemptRecovery(int optionIndex) const
{
    if (optionIndex != 1)
        return ZEPError::attemptRecovery(optionIndex);
    if (!preferencesPanelOpener)
        return false;
    preferencesPanelOpener(QStringLiteral("InputPreferencesPane"));
    return true;
}

// Construction

struct Stream::Layout
{
    bool input = false;
    bool network = false;
    bool player = false;
    quint64 inputChannels = 0; // DC
    quint64 networkChannels = 0; // NC
    quint64 playerChannels = 0; // PC

    quint64 firstNetworkChannel() const noexcept { return input && network ? inputChannels : 0; }
    quint64 firstPlayerChannel() const noexcept
    {
        return player ? (input ? inputChannels : 0) + (network ? networkChannels : 0) : 0;
    }
    quint64 mergedChannels() const noexcept
    {
        return (input ? inputChannels : 0) + (network ? networkChannels : 0) + (player ? playerChannels : 0);
    }
    quint64 mergerBuses() const noexcept { return quint64(input) + quint64(network) + quint64(player); }
};

std::shared_ptr<Stream> Stream::make(const StreamModel *model, ZEPErrorRef *error)
{
    auto stream = std::make_shared<Stream>();
    if (!stream->init(model, error)) {
        sharedStream = nullptr;
        return nullptr;
    }
    return stream;
}

bool Stream::init(const StreamModel *model, ZEPErrorRef *error)
{
    model_ = model;
    defaults_ = model ? &model->defaults() : &ZEPUserDefaults::standardUserDefaults();
    observeDefaults();
    if (!ZEPAudioStream::init(error)) {
        for (const auto token : defaultsTokens_)
            defaults().removeObserver(token);
        defaultsTokens_.clear();
        return false;
    }
    sharedStream = this;
    // Meters made or restored before the first build find the network's
    // and the player's bundles by their channels ("left", "stereo"): with
    // none yet, they would get another source's.
    assignBundlesBeforeTheFirstBuild();
    conductor_ = streamProcessor<ZEPConductorAudioProcessor>(*this, QStringLiteral("conductor"));
    playerGenerator_ = streamProcessor<ZEPAudioFileAudioGenerator>(*this, QStringLiteral("player"));
    playerConverter_ = streamProcessor<ZEPConverterAudioProcessor>(*this, QStringLiteral("playerConverter"));
    if (auto *playthrough =
            dynamic_cast<ZEPAudioPlaythrough *>(processorWithIdentifier(QStringLiteral("playthrough")))) {
        playthrough->setEnabled(true);
        lostInputLog_ = std::make_unique<LostInputLog>(*playthrough);
    }
    keepNetworkSettings();
    observeModel();
    return true;
}

NetworkAudioGenerator *Stream::networkSource() const
{
    return dynamic_cast<NetworkAudioGenerator *>(processorWithIdentifier(QStringLiteral("network")));
}

void Stream::keepNetworkSettings()
{
    NetworkAudioGenerator *network = networkSource();
    if (!network)
        return;
    networkSettings_ = std::make_unique<NetworkSourceSettings>(defaults(), *network);
    if (const ZEPErrorRef refused = networkSettings_->restore()) {
        refused->log();
        present(refused);
    }
    // The unit tells while its sheet edits it: the graph changes after.
    networkSettings_->follow([weak = weak_from_this()] {
        ZEPMainQueue::async([weak] {
            if (const auto stream = weak.lock())
                stream->networkSourceChanged();
        });
    });
}

void Stream::observeDefaults()
{
    const auto observe = [this](const QString &key, const std::function<void()> &reaction) {
        defaultsTokens_.push_back(
            defaults().addObserver(key, [reaction](const QVariant &, const QVariant &) { reaction(); }));
    };
    for (const QString &key : {DefaultsKey::inputDeviceEnabled, DefaultsKey::inputDeviceUID,
                               DefaultsKey::networkEnabled, DefaultsKey::playerEnabled, DefaultsKey::outputDeviceUID})
        observe(key, [this] { rebuild(); });
    observe(DefaultsKey::networkNumberOfChannels, [this] { rebuildWhenEnabled(DefaultsKey::networkEnabled); });
    observe(DefaultsKey::playerNumberOfChannels, [this] { rebuildWhenEnabled(DefaultsKey::playerEnabled); });
}

void Stream::observeModel()
{
    if (model_) {
        meters_ = model_->meters();
        for (const auto &meter : meters_)
            beginObservingMeter(*meter);
        metersObservation_ = model_->observeMeters([this](const ZEPObservedChange &change) { metersChanged(change); });
    }
    // The notification comes on the device listener thread; the graph and
    // the alerts belong to the main thread.
    const std::weak_ptr<Stream> weak = weak_from_this();
    const auto onMainThread = [weak](void (Stream::*reaction)()) {
        return [weak, reaction](const ZEPNotification &) {
            ZEPMainQueue::async([weak, reaction] {
                if (const auto stream = weak.lock())
                    ((*stream).*reaction)();
            });
        };
    };
    devicesObservation_ = ZEPNotificationCenter::defaultCenter().observe(
        QStringLiteral("ZEPAudioDeviceDevicesChanged"), nullptr, onMainThread(&Stream::devicesChanged));
    unreachableObservation_ =
        ZEPNotificationCenter::defaultCenter().observe(QStringLiteral("ZEPAudioDeviceUnreachableDevicesChanged"),
                                                       nullptr, onMainThread(&Stream::unreachableDevicesChanged));
}

Stream::~Stream()
{
    // The render thread must be done with the meters before they go (with
    // this object's members, before the base class would stop the graph).
    const std::lock_guard control(*controlMutex());
    (void)stop(); // every head stops even when one fails, and there is no one left to tell
    devicesObservation_.reset();
    unreachableObservation_.reset();
    metersObservation_.reset();
    modelObservations_.clear();
    for (const auto token : defaultsTokens_)
        defaults().removeObserver(token);
    if (outputRouterToken_)
        defaults().removeObserver(outputRouterToken_);
    if (sharedStream == this)
        sharedStream = nullptr;
}

Stream *Stream::sharedInstance() noexcept
{
    return sharedStream;
}

ZEPAudioProcessor *Stream::player() const
{
    return processorWithIdentifier(QStringLiteral("player"));
}

ZEPAudioProcessor *Stream::conductor() const
{
    return processorWithIdentifier(QStringLiteral("conductor"));
}

bool Stream::measuresSource(const QString &deviceUID) const
{
    return std::any_of(meters_.begin(), meters_.end(),
                       [&deviceUID](const auto &meter) { return meter->measuresSource(deviceUID); });
}

bool Stream::changePlayerChain(const std::function<void()> &change, ZEPErrorRef *error)
{
    const std::lock_guard control(*controlMutex());
    // Every render reaches the player's chain through the splitter's first
    // output, the merger's player bus; its second output only copies.
    ZEPAudioConnection *gate = connectionWithIdentifier(QStringLiteral("conductorOutput"));
    ZEPAudioProcessor *transport = conductor();
    if (!(gate && gate->inputBus() && transport && isRunning() && isInitialized())) {
        if (!(stop(error) && uninitialize(error)))
            return false;
        change();
        return initialize(error) && start(error);
    }
    gate->setActive(false);
    for (const char *identifier : {"player", "playerConverter", "playerVolume", "conductor"})
        if (ZEPAudioProcessor *processor = processorWithIdentifier(QString::fromLatin1(identifier));
            processor && processor->isInitialized()) {
            (void)processor->uninitialize(); // these let their buffers go and cannot fail
            processor->setInitialized(false);
        }
    change();
    const bool ready = initializeForRender(transport, error);
    if (ready) {
        gate->setActive(true);
        return true;
    }
    // The chain cannot take the change: the whole graph is built again
    // (and stays stopped, with the error, should that fail too).
    const bool stopped = stop();
    gate->setActive(true);
    return stopped && uninitialize(error) && initialize(error) && start(error);
}

void Stream::setErrorPresenter(ErrorPresenter presenter)
{
    errorPresenter = std::move(presenter);
}

void Stream::presentError(const ZEPErrorRef &error) const
{
    present(error);
}

void Stream::present(const ZEPErrorRef &error)
{
    if (!error)
        return;
    if (errorPresenter)
        errorPresenter(error);
    else
        error->alert();
}

// Building

bool Stream::initialize(ZEPErrorRef *error)
{
    const std::lock_guard control(*controlMutex());
    if (!(build(error) && ZEPAudioStream::initialize(error)))
        return false;
    tellNetworkSourceStart();
    return true;
}

void Stream::tellNetworkSourceStart()
{
    const NetworkAudioGenerator *network = networkSource();
    const ZEPErrorRef failure = network ? network->startFailure() : nullptr;
    if (!failure) {
        toldNetworkFailure_.clear();
        return;
    }
    // Every rebuild tries again; the same failure is told once.
    if (failure->description() == toldNetworkFailure_)
        return;
    toldNetworkFailure_ = failure->description();
    failure->log();
    present(failure);
}

void Stream::networkSourceChanged()
{
    const std::lock_guard control(*controlMutex());
    NetworkAudioGenerator *network = networkSource();
    ZEPAudioConnection *gate = connectionWithIdentifier(QStringLiteral("networkOutput"));
    // Out of the graph the next build starts it; a source that receives
    // has taken its new address itself.
    if (!network || !gate || !gate->inputBus() || !network->isInitialized() || network->receives())
        return;
    // No render reaches the source while it starts again; the merger
    // reads silence in its channels meanwhile.
    gate->setActive(false);
    (void)network->uninitialize(); // the unit's un-initialisation cannot fail
    network->setInitialized(false);
    const bool ready = initializeForRender(network);
    gate->setActive(true);
    if (!ready) {
        rebuild(); // the whole graph again, which tells why it fails
        return;
    }
    tellNetworkSourceStart();
}

bool Stream::build(ZEPErrorRef *error)
{
    Layout layout;
    const ZEPAudioDeviceRef input = inputDevice();
    if (!readLayout(layout, input, error))
        return false;
    auto *inputHead =
        dynamic_cast<ZEPOSXHardwareAudioProcessor *>(processorWithIdentifier(QStringLiteral("inputHardware")));
    const ZEPAudioDeviceRef taken = layout.input ? input : nullptr;
    if (inputHead) {
        const ZEPAudioDeviceRef previous = inputHead->device();
        if (!inputHead->setDevice(taken, error))
            return false;
        const ZEPErrorRef notice = inputStandIn_.follow(
            previous, taken, defaults().stringForKey(DefaultsKey::inputDeviceUID).value_or(QString()));
        if (notice)
            notice->log(); // the log tells what the meters showed, too
        present(notice);
    }

    assignBundles(layout);
    if (!linkMergerBuses(layout, error))
        return false;
    if (auto *meterRouter =
            dynamic_cast<ZEPRouterAudioProcessor *>(processorWithIdentifier(QStringLiteral("meterRouter"))))
        if (!meterRouter->setNumberOfInputChannels(layout.mergedChannels(), error))
            return false;
    if (layout.player)
        configurePlayerRouter(layout.playerChannels);

    const ZEPAudioDeviceRef output = outputDevice();
    auto *outputHead =
        dynamic_cast<ZEPOSXHardwareAudioProcessor *>(processorWithIdentifier(QStringLiteral("outputHardware")));
    if (!sameDevice(output, outputHead ? outputHead->device() : nullptr))
        followOutputRouterKey(output);
    if (layout.input && !matchSampleRates(input, output, error))
        return false;
    if (outputHead && !outputHead->setDevice(output, error))
        return false;
    configureOutputRouter(output);
    chainMeters();
    return true;
}

bool Stream::readLayout(Layout &layout, const ZEPAudioDeviceRef &input, ZEPErrorRef *error)
{
    layout.input = defaults().boolForKey(DefaultsKey::inputDeviceEnabled);
    layout.network = defaults().boolForKey(DefaultsKey::networkEnabled);
    layout.player = defaults().boolForKey(DefaultsKey::playerEnabled);
    if (!layout.input && !layout.network && !layout.player)
        return noSourceFailure(error);
    if (!readSourceChannels(layout, error))
        return false;
    layout.inputChannels = input ? usableCount(input->numberOfInputChannels()) : 0;
    return true;
}

void Stream::assignBundlesBeforeTheFirstBuild()
{
    // Nothing to tell yet: the first build reports what is wrong.
    Layout layout;
    if (readLayout(layout, inputDevice(), nullptr))
        assignBundles(layout);
}

bool Stream::noSourceFailure(ZEPErrorRef *error)
{
    if (!error || returnedNoInputError())
        return false;
    setReturnedNoInputError(true);
    return StreamError::report(error, StreamError::NoSourceEnabled, "Stream_action_initializing");
}

bool Stream::readSourceChannels(Layout &layout, ZEPErrorRef *error) const
{
    const qint64 network = defaults().integerForKey(DefaultsKey::networkNumberOfChannels);
    const qint64 player = defaults().integerForKey(DefaultsKey::playerNumberOfChannels);
    // Stored counts size buffers: refuse what no source can have.
    const auto outOfRange = [](bool enabled, qint64 count) {
        return enabled && (count < 0 || count > maximumSourceChannels);
    };
    if (outOfRange(layout.network, network) || outOfRange(layout.player, player))
        return StreamError::report(error, StreamError::ChannelCountOutOfRange, "Stream_action_initializing");
    layout.networkChannels = layout.network ? quint64(network) : 0;
    layout.playerChannels = layout.player ? quint64(player) : 0;
    return true;
}

ZEPAudioDeviceRef Stream::inputDevice() const
{
    ZEPAudioDeviceRef device;
    if (const auto uid = defaults().stringForKey(DefaultsKey::inputDeviceUID))
        device = ZEPAudioDevice::deviceWithUID(*uid);
    return device && device->isValid() ? device : ZEPAudioDevice::defaultInputDevice();
}

ZEPAudioDeviceRef Stream::outputDevice() const
{
    ZEPAudioDeviceRef device;
    if (const auto uid = defaults().stringForKey(DefaultsKey::outputDeviceUID))
        device = ZEPAudioDevice::deviceWithUID(*uid);
    return device && device->isValid() ? device : ZEPAudioDevice::defaultOutputDevice();
}

void Stream::assignBundles(const Layout &layout) const
{
    if (!model_)
        return;
    const ApplicationLists &lists = model_->lists();
    const QString network = QStringLiteral("network");
    const QString player = QStringLiteral("player");
    for (const auto &bundle : lists.bundles())
        if (bundle->deviceUID() != network && bundle->deviceUID() != player)
            bundle->setAvailable(layout.input);

    struct Source
    {
        const QString &name;
        bool enabled;
        quint64 channels;
        quint64 first;
    };
    for (const Source &source : {Source{network, layout.network, layout.networkChannels, layout.firstNetworkChannel()},
                                 Source{player, layout.player, layout.playerChannels, layout.firstPlayerChannel()}}) {
        for (const DefaultBundle &entry : defaultBundles()) {
            const auto bundle = lists.bundleForIdentifier(source.name + QLatin1Char('_') + QLatin1String(entry.name));
            if (!bundle)
                continue; // removed by the user
            bundle->setAvailable(source.enabled && (!entry.surround || source.channels == 6));
            bundle->setFirstSourceChannel(source.first);
            QList<quint64> channels;
            for (const quint64 offset : entry.offsets)
                channels.append(source.first + offset);
            // Unchanged sets are left alone: every edit is announced and
            // stored.
            if (bundle->channelIndexes() == channels)
                continue;
            bundle->removeAllIndexes();
            for (const quint64 channel : channels)
                bundle->addChannelIndex(channel);
        }
    }
}

bool Stream::linkMergerBuses(const Layout &layout, ZEPErrorRef *error) const
{
    auto *merger = dynamic_cast<BusMergerAudioProcessor *>(processorWithIdentifier(QStringLiteral("merger")));
    ZEPAudioConnection *playthrough = connectionWithIdentifier(QStringLiteral("playthroughOutput"));
    ZEPAudioConnection *network = connectionWithIdentifier(QStringLiteral("networkOutput"));
    ZEPAudioConnection *player = connectionWithIdentifier(QStringLiteral("conductorOutput"));
    ZEPAudioInputBus *playerBus = inputBusWithIdentifier(QStringLiteral("playerBus"));
    // Last build's links go first, so no source is left pointing at a bus
    // that now belongs to another.
    for (ZEPAudioConnection *connection : {playthrough, network, player})
        unlinkDownstream(connection);
    link(playerBus, nullptr);
    if (!merger)
        return true;
    for (quint64 index = 0; index < merger->numberOfInputBuses(); ++index)
        link(merger->inputBusAtIndex(index), nullptr);
    if (!merger->setNumberOfInputBuses(layout.mergerBuses(), error))
        return false;

    quint64 index = 0;
    const auto give = [&](bool enabled, quint64 channels, ZEPAudioConnection *connection) {
        if (!enabled)
            return;
        if (BusMergerInputAudioBus *bus = merger->mergerBusAtIndex(index)) {
            bus->setNumberOfChannels(channels);
            link(bus, connection);
        }
        ++index;
    };
    give(layout.input, layout.inputChannels, playthrough);
    give(layout.network, layout.networkChannels, network);
    give(layout.player, layout.playerChannels, player);
    if (layout.player)
        link(playerBus, connectionWithIdentifier(QStringLiteral("playerRouterToMixer")));
    return true;
}

void Stream::configurePlayerRouter(quint64 channels) const
{
    auto *router = dynamic_cast<ZEPRouterAudioProcessor *>(processorWithIdentifier(QStringLiteral("playerRouter")));
    if (!router)
        return;
    // The graph is built before it is initialised: a router takes any count.
    (void)router->setNumberOfInputChannels(channels);
    (void)router->setNumberOfOutputChannels(channels);
    if (!router->router())
        router->setRouter(ZEPAudioRouter::router());
    router->router()->tieInputChannel(0, 0);
    router->router()->tieInputChannel(1, 1);
}

void Stream::followOutputRouterKey(const ZEPAudioDeviceRef &output)
{
    if (outputRouterToken_)
        defaults().removeObserver(outputRouterToken_);
    outputRouterToken_ = 0;
    if (output)
        outputRouterToken_ = defaults().addObserver(outputRouterKey(*output),
                                                    [this](const QVariant &, const QVariant &) { swapOutputRouter(); });
}

bool Stream::matchSampleRates(const ZEPAudioDeviceRef &input, const ZEPAudioDeviceRef &output, ZEPErrorRef *error) const
{
    if (!input || !output)
        return true;
    const double inputRate = input->sampleRate();
    const double outputRate = output->sampleRate();
    if (inputRate == outputRate) // a rate that is not a number differs
        return true;
    if (output->setSampleRate(inputRate))
        return true;
    return input->setSampleRate(outputRate, error);
}

void Stream::configureOutputRouter(const ZEPAudioDeviceRef &output) const
{
    auto *router = dynamic_cast<ZEPRouterAudioProcessor *>(processorWithIdentifier(QStringLiteral("outputRouter")));
    if (!router)
        return;
    const quint64 channels = output ? usableCount(output->numberOfOutputChannels()) : 0;
    // The graph is built before it is initialised: a router takes any count.
    (void)router->setNumberOfOutputChannels(channels);
    (void)router->setNumberOfInputChannels(channels);
    swapOutputRouter();
}

void Stream::swapOutputRouter() const
{
    auto *router = dynamic_cast<ZEPRouterAudioProcessor *>(processorWithIdentifier(QStringLiteral("outputRouter")));
    auto *head =
        dynamic_cast<ZEPOSXHardwareAudioProcessor *>(processorWithIdentifier(QStringLiteral("outputHardware")));
    if (!router || !head)
        return;
    const ZEPAudioDeviceRef device = head->device();
    const QVariantMap properties =
        device ? defaults().dictionaryForKey(outputRouterKey(*device)).value_or(QVariantMap()) : QVariantMap();
    router->setRouter(ZEPAudioRouter::routerWithProperties(properties));
}

void Stream::chainMeters() const
{
    ZEPAudioConnection *current = connectionWithIdentifier(QStringLiteral("mergerOutput"));
    for (const auto &meter : meters_) {
        MeterProcessor *processor = meter->processor();
        if (!processor)
            continue;
        link(processor->inputBus(), current);
        current = processor->ownOutputConnection();
    }
    if (ZEPAudioProcessor *meterRouter = processorWithIdentifier(QStringLiteral("meterRouter")))
        link(meterRouter->inputBus(), current);
}

bool Stream::uninitialize(ZEPErrorRef *error)
{
    const std::lock_guard control(*controlMutex());
    if (!ZEPAudioStream::uninitialize(error))
        return false;
    for (const auto &meter : meters_)
        if (MeterProcessor *processor = meter->processor())
            disconnectInputBus(processor->inputBus());
    disconnectInputBus(inputBusWithIdentifier(QStringLiteral("playerBus")));
    return true;
}

// Observing the model

void Stream::beginObservingMeter(Meter &meter)
{
    const std::shared_ptr<MeterProcessor> processor = meter.sharedProcessor();
    if (processor) {
        addProcessorsObject(processor);
        // The connection lives in the processor; share its ownership.
        addConnectionsObject(std::shared_ptr<ZEPAudioConnection>(processor, processor->ownOutputConnection()));
    }
    for (const auto &trace : meter.traces())
        beginObservingTrace(*trace);
    modelObservations_[&meter] = meter.observe(
        Meter::Key::traces, [this, &meter](const ZEPObservedChange &change) { tracesChanged(meter, change); });
}

void Stream::endObservingMeter(Meter &meter)
{
    modelObservations_.erase(&meter);
    for (const auto &trace : meter.traces())
        endObservingTrace(*trace);
    // Out of the graph, the traces need not keep what they measured.
    (void)meter.releaseTraces(); // the families' releases cannot fail
    MeterProcessor *processor = meter.processor();
    if (!processor)
        return;
    // Nothing of the graph may point into the processor once it is gone.
    disconnectInputBus(processor->inputBus());
    unlinkDownstream(processor->ownOutputConnection());
    removeConnectionsObject(processor->ownOutputConnection());
    removeProcessorsObject(processor);
}

void Stream::beginObservingTrace(MeterTrace &trace)
{
    modelObservations_[&trace] =
        trace.observe(FilteredMeterTrace::Key::filter, [this](const ZEPObservedChange &) { filterChanged(); });
}

void Stream::endObservingTrace(MeterTrace &trace)
{
    modelObservations_.erase(&trace);
}

// Reactions

void Stream::rebuild()
{
    const std::lock_guard control(*controlMutex());
    ZEPErrorRef error;
    // Each step only after the one before worked; the failing one is told.
    if (!(stop(&error) && uninitialize(&error) && initialize(&error) && start(&error)))
        present(error);
}

void Stream::devicesChanged()
{
    rebuild();
}

void Stream::unreachableDevicesChanged()
{
    for (const ZEPErrorRef &error : unreachableDevices_.follow(ZEPAudioDevice::unreachableDeviceNames())) {
        error->log();
        present(error);
    }
}

void Stream::rebuildWhenEnabled(const QString &enabledKey)
{
    if (defaults().boolForKey(enabledKey))
        rebuild();
}

void Stream::followListChange(const std::function<void()> &follow)
{
    const std::lock_guard control(*controlMutex());
    ZEPErrorRef error;
    const bool unbuilt = stop(&error) && uninitialize(&error);
    // Followed even when unbuilding failed: a removed meter's processor
    // must leave the graph before the meter goes. The graph is stopped
    // then (the device heads always stop) and stays so.
    follow();
    if (!(unbuilt && initialize(&error) && start(&error)))
        present(error);
}

void Stream::metersChanged(const ZEPObservedChange &change)
{
    const std::lock_guard control(*controlMutex());
    if (relinkMetersWhileRunning(change))
        return;
    followListChange([this, &change] {
        forEachObject<Meter>(change.oldValues, [this](Meter &meter) { endObservingMeter(meter); });
        forEachObject<Meter>(change.newValues, [this](Meter &meter) { beginObservingMeter(meter); });
        meters_ = model_ ? model_->meters() : StreamModel::Meters();
    });
}

void Stream::tracesChanged(Meter &meter, const ZEPObservedChange &change)
{
    const std::lock_guard control(*controlMutex());
    const auto followTraces = [this, &change] {
        forEachObject<MeterTrace>(change.oldValues, [this](MeterTrace &trace) {
            endObservingTrace(trace);
            (void)trace.release(); // the families' releases cannot fail
        });
        forEachObject<MeterTrace>(change.newValues, [this](MeterTrace &trace) { beginObservingTrace(trace); });
    };
    const MeterProcessor *processor = meter.processor();
    if (!(runsWithMeterGate() && processor && processor->isInitialized())) {
        followListChange(followTraces);
        return;
    }
    // The meter stays where it is: only its new traces need preparing,
    // which the others (already prepared) let pass.
    ZEPErrorRef error;
    bool prepared = false;
    withMeterPathQuiet(
        [&] { prepared = meter.initializeForSampleRate(meter.sampleRate(), meter.maxFrames(), &error); });
    followTraces();
    if (!prepared)
        present(error); // the trace that failed measures nothing; the others run on
}

void Stream::filterChanged()
{
    // The trace swapped its filter in, ready for its rate, as it runs.
    if (isRunning())
        return;
    rebuild();
}

// Meters join and leave the chain while the devices run

ZEPAudioConnection *Stream::meterGate() const
{
    return connectionWithIdentifier(QStringLiteral("meterRouterOutput"));
}

bool Stream::runsWithMeterGate() const
{
    return model_ && meterGate() && connectionWithIdentifier(QStringLiteral("mergerOutput")) && isRunning()
           && isInitialized();
}

void Stream::withMeterPathQuiet(const std::function<void()> &change) const
{
    ZEPAudioConnection *gate = meterGate();
    // Returns once a render through the meters has finished; until the gate
    // opens again the mixer reads silence from the meter router and nothing
    // upstream of it runs.
    gate->setActive(false);
    change();
    gate->setActive(true);
}

bool Stream::prepareOffGraph(Meter &meter, ZEPErrorRef *error) const
{
    MeterProcessor *processor = meter.processor();
    if (!processor)
        return true;
    // Every connection of the chain carries the merged buffer's format.
    processor->ownOutputConnection()->conformToConnection(connectionWithIdentifier(QStringLiteral("mergerOutput")));
    if (!processor->initializeForRender(error))
        return false;
    processor->setInitialized(true);
    return true;
}

bool Stream::relinkMetersWhileRunning(const ZEPObservedChange &change)
{
    if (!runsWithMeterGate())
        return false;
    std::vector<Meter *> inserted;
    forEachObject<Meter>(change.newValues, [&inserted](Meter &meter) { inserted.push_back(&meter); });
    for (Meter *meter : inserted) {
        // A meter that cannot be made ready takes the whole rebuild, which
        // tells why.
        if (!prepareOffGraph(*meter, nullptr)) {
            for (Meter *prepared : inserted)
                if (MeterProcessor *processor = prepared->processor(); processor && processor->isInitialized()) {
                    (void)processor->uninitialize(); // undoing a preparation nothing has used
                    processor->setInitialized(false);
                }
            return false;
        }
    }
    for (Meter *meter : inserted)
        beginObservingMeter(*meter);
    withMeterPathQuiet([this] {
        meters_ = model_->meters();
        chainMeters();
    });
    forEachObject<Meter>(change.oldValues, [this](Meter &meter) {
        if (MeterProcessor *processor = meter.processor(); processor && processor->isInitialized()) {
            (void)processor->uninitialize(); // a meter's un-initialisation keeps its traces: nothing to fail
            processor->setInitialized(false);
        }
        endObservingMeter(meter);
    });
    return true;
}
