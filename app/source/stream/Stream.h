#pragma once

#include "devices/ZEPAudioDevice.h"
#include "foundation/observation/ZEPObservation.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/system/ZEPError.h"
#include "graph/ZEPAudioStream.h"
#include "stream/InputStandIn.h"
#include "stream/LostInputLog.h"
#include "stream/PlayerChain.h"
#include "stream/StreamModel.h"
#include "stream/UnreachableDevices.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class Meter;
class MeterTrace;
class NetworkAudioGenerator;
class NetworkSourceSettings;
class ZEPAudioConnection;
class ZEPAudioInputBus;
class ZEPAudioProcessor;
struct ZEPObservedChange;

/*
    The stream's error. Code 2: no source is enabled; code 3: a stored
    channel count of the network or player source is outside 0 to 64;
    code 4: the chosen input device is gone and the virtual input's test
    signal or another device stands in for it; code 5, a notice: that
    device is read again (see InputStandIn); code 6: a stored network
    setting was refused (see NetworkSourceSettings); code 7: a device's
    server cannot be reached (see UnreachableDevices); codes 8 and 9: as 4
    for a chosen input not read in this run, a server that is not running
    (8) or a device that was not found (9). Its alert offers "OK" and the input preferences:
    option 1 calls the installed preferences-panel opener with
    "InputPreferencesPane".
*/
class StreamError : public ZEPError
{
    ZEP_ERROR_CLASS(StreamError, ZEPError)

public:
    enum Code : qint64
    {
        NoSourceEnabled = 2,
        ChannelCountOutOfRange = 3,
        InputDeviceGone = 4,
        InputDeviceBack = 5,
        NetworkSettingsRefused = 6,
        DeviceUnreachable = 7,
        InputServerNotRunning = 8,
        InputDeviceNotFound = 9
    };

    // Opens the application's preferences panel (made on first use) at the
    // pane of that class name. The application installs it; main thread.
    using PreferencesPanelOpener = std::function<void(const QString &paneClassName)>;
    static void setPreferencesPanelOpener(PreferencesPanelOpener opener);

    // The localized "ZEPError_ok" and "StreamError_openAudioPreferences".
    static QStringList recoveryOptions();
    // Option 1 opens the input preferences and returns true (false when no
    // opener is installed); other options as the base class.
    bool attemptRecovery(int optionIndex) const override;
};

/*
    The application's one processing graph, built from the application
    resource "Stream": the enabled sources (input device, network, player)
    merged into one buffer, the meters' processors chained in the order of
    the meters list, then the meter router, the mixer (which also takes the
    player's own route) and the output device.

    The stream follows the model: the user defaults that choose the sources,
    their channel counts and the devices, the model's meters list, each
    meter's traces and each trace's filter, and the device list. Each change
    stops, unbuilds, rebuilds and restarts the graph and shows any error
    with its alert; a failed build leaves the graph stopped. A build also
    gives the network and player bundles their channels of the merged
    buffer and marks which bundles are available; making the stream does
    the same ahead of the first build, so that the meters restored or made
    before it find those bundles by their channels.

    While the graph runs, the meters and traces lists change in place
    instead: a new meter is initialised before it is linked, then the
    chain is linked anew while the meter router's output connection lets
    no render through (microseconds: no device stops, no block need be
    lost), and a removed meter is let go after. New traces are prepared
    the same way; a new filter needs nothing of the graph; a song change
    rebuilds only the player's chain (`changePlayerChain`). Every rebuild
    keeps what the traces measured when their rate and block size stay
    (see MeterTrace), so no change of one meter restarts another's
    measurement.

    A device head's sample-rate restart rebuilds through `initialize` too,
    on the main thread, and shows its error like the reactions do. When a
    device in use disappears, the device-list reaction rebuilds: the
    default device takes its place, or the graph stays stopped with the
    error shown; when it comes back, the next device-list reaction takes it
    again.

    Input lost between the input device and the meters (a loaded machine
    that held the device threads) is logged once per stretch, with its
    length (LostInputLog).

    The network source's settings are kept in the user defaults
    (NetworkSourceSettings), restored when the stream is made. A network
    source that cannot start (its port taken, its group not joined) is
    left out, its channels silent, while the other sources meter on; why
    is told once (alert and log) until it starts or another cause stops
    it. A change of its settings while the graph runs takes effect at
    once: a source that is not receiving then is started again behind its
    connection to the merger, without stopping the devices, and a failure
    is told as at a build.

    Threads: construction, observation, reactions and every rebuild on the
    main thread. Every stop ... start sequence holds the control mutex; the
    build works on the stream's own copy of the meters list and edits only
    bundles whose channels or availability change.
*/
class Stream : public ZEPAudioStream, public PlayerChain, public std::enable_shared_from_this<Stream>
{
public:
    QString className() const override { return QStringLiteral("Stream"); }

    Stream() = default;
    // Stops the graph, then removes every observation.
    ~Stream() override;

    // A new stream that follows `model` (its defaults, meters and lists; it
    // must outlive the stream), which becomes the shared stream; null with
    // the error when its description cannot be built. A null model means
    // the standard user defaults, no meters and no bundles.
    [[nodiscard]] static std::shared_ptr<Stream> make(const StreamModel *model, ZEPErrorRef *error = nullptr);
    // Shows the error as the reactions do (see setErrorPresenter).
    void presentError(const ZEPErrorRef &error) const override;
    // The stream made by the last construction; null when none was made or
    // it failed.
    static Stream *sharedInstance() noexcept;
    // The user default holding the stored router of an output device.
    static QString outputRouterKey(const ZEPAudioDevice &device);
    // The stored form of a router tying input channel i to output channel
    // i for the first `ties` channels.
    static QVariantMap identityRouterProperties(quint64 ties);

    // Builds the graph for the current settings, devices and meters, then
    // initialises it. False without an error when no source is enabled
    // (with StreamError 2 the first time an error was asked for), or with
    // the failing step's error; the graph is then not initialised.
    [[nodiscard]] bool initialize(ZEPErrorRef *error = nullptr) override;
    // Uninitialises (false with the error), then unlinks the meters'
    // processors and the player route.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;

    // Adds the meter's processor and its output connection to the stream
    // and follows its traces (and their filters); `end...` undoes it and
    // unlinks the processor from its neighbours. Main thread, graph stopped.
    void beginObservingMeter(Meter &meter);
    void endObservingMeter(Meter &meter);
    void beginObservingTrace(MeterTrace &trace);
    void endObservingTrace(MeterTrace &trace);

    // The device list changed: stop, unbuild, rebuild, start (each only
    // after the one before worked); shows the error. Main thread.
    void devicesChanged();
    // The devices that cannot be reached changed: each newly unreachable
    // one is told once (the graph goes on; a device that went with it
    // comes as a device-list change). Main thread.
    void unreachableDevicesChanged();

    // Runs `change` on the player's chain (the file generator "player",
    // "playerConverter", "playerVolume" and the conductor) while it is
    // uninitialised, then initialises the chain again. While the graph runs
    // with the player enabled, only the chain stops, behind its connection
    // to the merger, and the devices and the other sources run on (a song
    // change costs the meters nothing); otherwise the whole graph is
    // stopped, unbuilt, built and started around `change`. False with the
    // error when the chain or the graph could not be built (the graph is
    // then stopped), or when stopping or unbuilding failed (`change` has
    // then not run). Main thread.
    [[nodiscard]] bool changePlayerChain(const std::function<void()> &change, ZEPErrorRef *error = nullptr) override;

    // The processors "player" and "conductor"; null when absent.
    ZEPAudioProcessor *player() const;
    ZEPAudioProcessor *conductor() const;
    // Whether a meter measures the source `deviceUID` ("player", "network"
    // or an input device's UID): an enabled trace of one of the meters
    // reads an available bundle of it. Main thread.
    bool measuresSource(const QString &deviceUID) const override;
    // The player's chain, typed, taken from the description once: the same
    // processors through every rebuild. A holder of the conductor keeps it
    // should the stream go first.
    std::shared_ptr<ZEPConductorAudioProcessor> sharedConductor() const override { return conductor_; }
    ZEPAudioFileAudioGenerator *playerGenerator() const override { return playerGenerator_.get(); }
    ZEPConverterAudioProcessor *playerConverter() const override { return playerConverter_.get(); }
    // The user defaults the stream follows (its model's, else the standard ones).
    ZEPUserDefaults &userDefaults() const { return *defaults_; }

    // Set once the no-source error has been returned; never cleared.
    bool returnedNoInputError() const noexcept { return returnedNoInputError_; }
    void setReturnedNoInputError(bool returned) noexcept { returnedNoInputError_ = returned; }

    // Shows the errors of the reactions; null restores ZEPError::alert.
    // Tests replace it to see what would be shown.
    using ErrorPresenter = std::function<void(const ZEPErrorRef &error)>;
    static void setErrorPresenter(ErrorPresenter presenter);

private:
    struct Layout;

    [[nodiscard]] bool init(const StreamModel *model, ZEPErrorRef *error);
    void observeDefaults();
    void observeModel();

    // Building, step by step.
    [[nodiscard]] bool build(ZEPErrorRef *error);
    // The sources and their channel counts from the defaults and `input`.
    [[nodiscard]] bool readLayout(Layout &layout, const ZEPAudioDeviceRef &input, ZEPErrorRef *error);
    void assignBundlesBeforeTheFirstBuild();
    bool noSourceFailure(ZEPErrorRef *error);
    [[nodiscard]] bool readSourceChannels(Layout &layout, ZEPErrorRef *error) const;
    void assignBundles(const Layout &layout) const;
    [[nodiscard]] bool linkMergerBuses(const Layout &layout, ZEPErrorRef *error) const;
    void configurePlayerRouter(quint64 channels) const;
    [[nodiscard]] bool matchSampleRates(const ZEPAudioDeviceRef &input, const ZEPAudioDeviceRef &output,
                                        ZEPErrorRef *error) const;
    void followOutputRouterKey(const ZEPAudioDeviceRef &output);
    void configureOutputRouter(const ZEPAudioDeviceRef &output) const;
    void chainMeters() const;

    // The network source and its settings.
    NetworkAudioGenerator *networkSource() const;
    void keepNetworkSettings();
    // Tells why the network source could not start at the last
    // initialisation, unless that was told last; forgets it once it starts.
    void tellNetworkSourceStart();
    // The source took new settings: starts it again when it is in the
    // running graph and not receiving.
    void networkSourceChanged();

    // Reactions.
    void rebuild();
    void rebuildWhenEnabled(const QString &enabledKey);
    void swapOutputRouter() const;
    void metersChanged(const ZEPObservedChange &change);
    void tracesChanged(Meter &meter, const ZEPObservedChange &change);
    void filterChanged();

    // Changing the meter chain while the devices run: the meter router's
    // output connection is the gate through which every render reaches
    // the meters.
    ZEPAudioConnection *meterGate() const;
    // The graph runs, is whole and has the gate and the merger's output.
    bool runsWithMeterGate() const;
    // Runs `change` while no render passes the gate.
    void withMeterPathQuiet(const std::function<void()> &change) const;
    // Initialises a meter's processor (and its traces) for the merged
    // buffer's format before it is linked.
    [[nodiscard]] bool prepareOffGraph(Meter &meter, ZEPErrorRef *error) const;
    // Follows a meters list change in place; false (nothing changed) when
    // the graph does not run or a new meter cannot be prepared.
    bool relinkMetersWhileRunning(const ZEPObservedChange &change);
    void followListChange(const std::function<void()> &follow);
    static void present(const ZEPErrorRef &error);

    ZEPUserDefaults &defaults() const { return *defaults_; }
    ZEPAudioDeviceRef inputDevice() const;
    ZEPAudioDeviceRef outputDevice() const;

    const StreamModel *model_ = nullptr;
    ZEPUserDefaults *defaults_ = nullptr;
    bool returnedNoInputError_ = false;
    // The meters chained, in list order; changed on the main thread under
    // the control mutex, read by every build.
    std::vector<std::shared_ptr<Meter>> meters_;
    // "traces" of each meter and "filter" of each trace, by observed object.
    std::map<const void *, ZEPObservation> modelObservations_;
    ZEPObservation metersObservation_;
    ZEPObservation devicesObservation_;
    ZEPObservation unreachableObservation_;
    std::vector<ZEPUserDefaults::ObserverToken> defaultsTokens_;
    ZEPUserDefaults::ObserverToken outputRouterToken_ = 0;
    std::shared_ptr<ZEPConductorAudioProcessor> conductor_;
    std::shared_ptr<ZEPAudioFileAudioGenerator> playerGenerator_;
    std::shared_ptr<ZEPConverterAudioProcessor> playerConverter_;
    std::unique_ptr<LostInputLog> lostInputLog_;
    InputStandIn inputStandIn_;
    UnreachableDevices unreachableDevices_;
    std::unique_ptr<NetworkSourceSettings> networkSettings_;
    // The description of the network source's failure told last; empty
    // while it starts.
    QString toldNetworkFailure_;
};
