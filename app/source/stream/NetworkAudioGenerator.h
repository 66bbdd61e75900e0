#pragma once

#include "graph/ZEPAudioGenerator.h"
#include "units/ZEPAudioUnitTypes.h"

#include <functional>
#include <memory>

class ZEPAudioComponentInstance;
class ZEPNetworkReceiveLog;

/*
    The network source: a generator that hosts the platform's
    network-receive unit ('augn' / 'nrcv' / 'appl', an RTP receiver) and
    renders the audio that arrives over the network, in as many channels as
    its output connection carries. The unit keeps its own time, counted in
    frames from 0; the graph's render info is not used.

    Settings add the unit's configuration ("configuration": address or
    multicast group, source, port, interface, channels of the incoming
    stream, jitter depth, encoding), so it is kept with the stream
    description.

    Errors are APLAudioUnitAudioProcessorErrors whose code is the unit's
    status (1: the unit is missing). When the unit cannot receive, the
    reason says why: a port another program holds is named, with where
    the user chooses another; other failures give the system's reason.

    A source that cannot start (its unit does not initialise: the port is
    taken, the group cannot be joined, the interface is gone) does not
    fail the graph: it is left out, its channels silent, and keeps the
    failure (`startFailure`) for the stream to tell, so the other sources
    go on metering.

    What the unit only counts on its threads (a stream that disagrees with
    the encoding, underruns, refused datagrams) is logged while the
    generator lives (ZEPNetworkReceiveLog).

    Threads: construction, initialisation, settings on the main thread;
    `render` on the render thread, where it allocates nothing.
*/
class NetworkAudioGenerator : public ZEPAudioGenerator
{
    ZEP_PROCESSOR_CLASS(NetworkAudioGenerator)

public:
    NetworkAudioGenerator();
    ~NetworkAudioGenerator() override;

    // The base set-up, then a new instance of the network-receive unit.
    // False with the error when the unit is missing or cannot be made.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    // Configures and initialises the unit for the output connection's
    // format; true without touching the unit while the connection has no
    // channels and no rate. A format the unit refuses fails; a unit that
    // cannot start is left uninitialised, and true is returned with the
    // failure kept in `startFailure`.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Uninitialises the unit; false with its status on failure.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Why the unit could not start at the last initialisation (port and
    // cause); null when it started or was not asked to.
    const ZEPErrorRef &startFailure() const noexcept { return startFailure_; }
    // The unit is initialised and receiving on its configured port.
    bool receives() const;
    // Renders the unit's audio into `buffer` (silence when it cannot) and
    // advances the unit's time. Render thread.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    QVariantMap settings() const override;
    // Applies a stored "configuration" to the unit; false with the unit's
    // status when it refuses it (nothing is changed then).
    [[nodiscard]] bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;

    // Told after every configuration the unit takes (from its Settings
    // sheet or `setSettings`); empty: none. Main thread.
    void setConfigurationListener(std::function<void()> listener);

    // The hosted unit, owned by the generator.
    ZEPAudioComponentInstance *audioUnit() const noexcept { return audioUnit_.get(); }
    const ZEPAudioTimeStamp &audioUnitTimeStamp() const noexcept { return audioUnitTimeStamp_; }

private:
    bool configureUnit(double sampleRate, quint64 channels, quint64 maxFrames, ZEPErrorRef *error);
    // Reports the unit's failing status, with the reason it could not
    // receive when it has one.
    bool reportUnitFailure(ZEPErrorRef *error, ZEPAudioUnitStatus status, const char *actionKey) const;
    // The system's error number of the unit's last failed start of
    // receiving; 0 when none.
    qint32 unitReceiveError() const;

    std::unique_ptr<ZEPAudioComponentInstance> audioUnit_;
    std::unique_ptr<ZEPNetworkReceiveLog> receiveLog_; // after the unit: goes first
    ZEPAudioTimeStamp audioUnitTimeStamp_;
    ZEPErrorRef startFailure_;
};
