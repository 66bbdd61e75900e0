#pragma once

#include "midi/ZEPMIDIEndpointList.h"
#include "midi/ZEPMIDISystem.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

/*
    The process-wide entry to MIDI: one shared controller that owns the MIDI
    client, keeps the four endpoint lists (physical inputs and outputs,
    virtual inputs and outputs), follows changes of the MIDI set-up,
    remembers the user's default inputs and outputs in the user defaults,
    and announces set-up and default changes as notifications.

        ZEPErrorRef error;
        if (!ZEPMIDIController::startup(&error))
            error->alert();
        auto inputs = ZEPMIDIController::sharedController()->inputs();

    `startup` runs on the ALSA sequencer, and fails with a ZEPMIDIError when
    the machine has no sequencer device; a client (or a test) may start it
    on another system, such as the in-process loopback. Set-up changes are
    handled on the thread that started the controller (through its event
    loop), and all list changes happen there; nothing in the lists is
    locked. Endpoints in the lists are never removed by an update: they go
    offline and come back.
*/
class ZEPMIDIController
{
public:
    struct Key
    {
        static inline const QString defaultInputIDs = QStringLiteral("ZEPMIDIDefaultInputIDs");
        static inline const QString defaultOutputIDs = QStringLiteral("ZEPMIDIDefaultOutputIDs");
    };
    static inline const QString SetupChangedNotification = QStringLiteral("ZEPMIDISetupChanged");
    static inline const QString DefaultEndpointsChangedNotification = QStringLiteral("ZEPMIDIDefaultEndpointsChanged");

    ~ZEPMIDIController();
    ZEPMIDIController(const ZEPMIDIController &) = delete;
    ZEPMIDIController &operator=(const ZEPMIDIController &) = delete;

    // True when the shared controller exists already; otherwise makes it on
    // the ALSA sequencer (or on `system`) and returns whether that worked.
    [[nodiscard]] static bool startup(ZEPErrorRef *error = nullptr);
    [[nodiscard]] static bool startup(std::shared_ptr<ZEPMIDISystem> system, ZEPErrorRef *error = nullptr);
    static bool isRunning();
    static std::shared_ptr<ZEPMIDIController> sharedController();
    // Closes the client and forgets the shared controller.
    static void shutdown();

    // round(12 log2(f / 440)) + 69, within 0 to 127; and back.
    static quint8 MIDINoteForFrequency(float frequency) noexcept;
    static float frequencyForMIDINote(quint8 note) noexcept;

    // Brings the physical lists up to date and posts "ZEPMIDISetupChanged";
    // does nothing while updates are suspended.
    [[nodiscard]] bool update(ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool updatePhysicalInputs(ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool updatePhysicalOutputs(ZEPErrorRef *error = nullptr);
    // A flag, not a count.
    void suspendUpdates() noexcept { suspendUpdates_ = true; }
    void resumeUpdates() noexcept { suspendUpdates_ = false; }
    [[nodiscard]] bool restart(ZEPErrorRef *error = nullptr);

    [[nodiscard]] bool addVirtualInputWithName(const QString &name, qint32 uniqueID, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool addVirtualOutputWithName(const QString &name, qint32 uniqueID, ZEPErrorRef *error = nullptr);
    bool networkEnabled() const noexcept { return false; }
    void setNetworkEnabled(bool) noexcept {}

    ZEPMIDIEndpointList defaultInputs() const;
    ZEPMIDIEndpointList defaultOutputs() const;
    void addEndpointToDefaults(const ZEPMIDIEndpoint &endpoint);
    void removeEndpointFromDefaults(const ZEPMIDIEndpoint &endpoint);

    bool hasInputs() const noexcept;
    bool hasOutputs() const noexcept;
    ZEPMIDIEndpointList inputs() const;
    ZEPMIDIEndpointList outputs() const;
    ZEPMIDIEndpointList inputsWithUniqueIDs(const QVariantList &uniqueIDs) const;
    ZEPMIDIEndpointList outputsWithUniqueIDs(const QVariantList &uniqueIDs) const;
    // The physical endpoint with the ID, else the virtual one, else null.
    std::shared_ptr<ZEPMIDIEndpoint> inputWithUniqueID(qint32 uniqueID) const;
    std::shared_ptr<ZEPMIDIEndpoint> outputWithUniqueID(qint32 uniqueID) const;
    // Takes the object off every endpoint of the four lists, as receiver
    // and as sender (registered under the same pointer).
    void removeObserver(const ZEPMIDIReceiver *observer);

    ZEPMIDIObjectRef clientID() const noexcept { return clientID_; }
    ZEPMIDISystem *system() const noexcept { return system_.get(); }
    const ZEPMIDIEndpointList &physicalInputs() const noexcept { return physicalInputs_; }
    const ZEPMIDIEndpointList &physicalOutputs() const noexcept { return physicalOutputs_; }
    const ZEPMIDIEndpointList &virtualInputs() const noexcept { return virtualInputs_; }
    const ZEPMIDIEndpointList &virtualOutputs() const noexcept { return virtualOutputs_; }

private:
    explicit ZEPMIDIController(std::shared_ptr<ZEPMIDISystem> system);
    bool init(ZEPErrorRef *error);
    void closeClient();
    template <class Endpoint>
    bool updatePhysicalList(ZEPMIDIEndpointList &list, const std::vector<ZEPMIDIObjectRef> &systemEndpoints,
                            ZEPErrorRef *error);
    template <class Endpoint>
    bool addVirtualEndpoint(ZEPMIDIEndpointList &list, const QString &name, qint32 uniqueID, ZEPErrorRef *error);
    void changeDefaults(const ZEPMIDIEndpoint &endpoint, bool add);

    // Declared first, destroyed last: endpoints reach it while they go.
    std::shared_ptr<ZEPMIDISystem> system_;
    ZEPMIDIObjectRef clientID_ = 0;
    std::atomic<bool> suspendUpdates_ = false;
    ZEPMIDIEndpointList physicalInputs_;
    ZEPMIDIEndpointList physicalOutputs_;
    ZEPMIDIEndpointList virtualInputs_;
    ZEPMIDIEndpointList virtualOutputs_;
    // Lives on the starting thread; set-up changes are posted to it.
    std::unique_ptr<QObject> updateContext_;
};
