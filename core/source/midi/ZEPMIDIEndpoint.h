#pragma once

#include "midi/ZEPMIDIByteParser.h"
#include "midi/ZEPMIDIEndpointDescriptor.h"
#include "midi/ZEPMIDISystem.h"

#include <QString>

#include <memory>
#include <mutex>
#include <set>
#include <vector>

class ZEPMIDIEndpoint;

// What gets the messages an input endpoint receives, on the MIDI thread.
class ZEPMIDIReceiver
{
public:
    virtual ~ZEPMIDIReceiver() = default;
    virtual void midiInput(ZEPMIDIEndpoint *endpoint, const std::shared_ptr<ZEPMIDIMessage> &message) = 0;
};

/*
    The framework's view of one endpoint of the MIDI system: a source that
    delivers messages to this program or a destination that receives them,
    of another program or device (the physical endpoints) or of this one
    (the virtual endpoints).

    An endpoint keeps its identity across changes of the set-up: one that
    disappears goes offline, keeping its name and unique ID, and comes
    back when an endpoint with the same unique ID (or else name) appears.
    The objects that use it are counted: the first receiver or sender
    starts it, the last one to leave stops it.

    Receivers are held weakly: one destroyed without unregistering is
    forgotten, never called. Receivers are added, removed and called under
    `lock`, so a receiver must not add or remove receivers of the same
    endpoint from inside `midiInput`. Everything else runs on the caller's
    thread (the controller's).
*/
class ZEPMIDIEndpoint : public std::enable_shared_from_this<ZEPMIDIEndpoint>
{
public:
    ZEPMIDIEndpoint() = default;
    virtual ~ZEPMIDIEndpoint();
    ZEPMIDIEndpoint(const ZEPMIDIEndpoint &) = delete;
    ZEPMIDIEndpoint &operator=(const ZEPMIDIEndpoint &) = delete;

    // A new endpoint of class T on the system's reference, refreshed; null
    // (with the error) when the refresh fails.
    template <class T>
    [[nodiscard]] static std::shared_ptr<T> endpointWithEndpointID(ZEPMIDIObjectRef endpointID,
                                                                   ZEPErrorRef *error = nullptr)
    {
        auto endpoint = std::make_shared<T>();
        if (!endpoint->initWithEndpointID(endpointID, error))
            return nullptr;
        return endpoint;
    }

    // Look-ups in the running controller's system; 0 or none without one.
    static bool endpointIDIsValid(ZEPMIDIObjectRef endpointID);
    static ZEPMIDIObjectRef endpointIDForUniqueID(qint32 uniqueID);
    static ZEPMIDIObjectRef inputEndpointIDForName(const QString &name);
    static ZEPMIDIObjectRef outputEndpointIDForName(const QString &name);
    static ZEPMIDIObjectRef endpointIDForName(const QString &name);
    // The name for menus: the device's and the endpoint's name combined;
    // null for an unknown endpoint.
    static QString nameForEndpointID(ZEPMIDIObjectRef endpointID);
    // The composite naming rule, on the two names.
    static QString compositeName(const QString &deviceName, const QString &endpointName);

    // Finds the current reference (stored, else by unique ID, else by name),
    // restarts a running endpoint on a new one, and reads the names.
    [[nodiscard]] bool refresh(ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool flush(ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setName(const QString &name, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setUniqueID(qint32 uniqueID, ZEPErrorRef *error = nullptr);
    void addToDefaults();
    void removeFromDefaults();

    virtual void resetTimebase() {}
    virtual bool isOnline() const { return endpointID_ != 0; }
    virtual bool isRunning() const { return false; }
    [[nodiscard]] virtual bool start(ZEPErrorRef *error = nullptr);
    [[nodiscard]] virtual bool stop(ZEPErrorRef *error = nullptr);
    // Whether this endpoint receives (a source of the system).
    virtual bool isInput() const { return false; }

    [[nodiscard]] bool addReceiver(const std::shared_ptr<ZEPMIDIReceiver> &receiver, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool removeReceiver(const ZEPMIDIReceiver *receiver, ZEPErrorRef *error = nullptr);
    // Senders are only counted; the pointer is never followed.
    [[nodiscard]] bool addSender(const void *sender, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool removeSender(const void *sender, ZEPErrorRef *error = nullptr);
    bool hasDelegates() const;

    ZEPMIDIObjectRef endpointID() const noexcept { return endpointID_; }
    const QString &name() const noexcept { return name_; }
    qint32 uniqueID() const noexcept { return uniqueID_; }
    // Offline, the stored display name with the localized offline mark.
    QString displayName() const;
    ZEPMIDIEndpointDescriptor descriptor() const { return {name_, uniqueID_}; }
    QString description() const;

protected:
    [[nodiscard]] bool initWithEndpointID(ZEPMIDIObjectRef endpointID, ZEPErrorRef *error);
    // The running controller's system, or null.
    static ZEPMIDISystem *system();
    // Hands one parsed message to every receiver still alive, under `lock`.
    void deliverMessage(const std::shared_ptr<ZEPMIDIMessage> &message);
    // Parses received packets into messages for the receivers (the inputs'
    // read callback); a packet time of 0 becomes now when `zeroMeansNow`.
    void input(const ZEPMIDIPacketList &packets, bool zeroMeansNow);
    // Reports a failed system call with the step's action.
    static bool reportStatus(ZEPMIDIStatus status, const char *actionKey, ZEPErrorRef *error);

private:
    bool hasDelegatesLocked() const;
    void readNames();

    ZEPMIDIObjectRef endpointID_ = 0;
    QString name_;
    qint32 uniqueID_ = 0;
    QString displayName_;
    std::vector<std::weak_ptr<ZEPMIDIReceiver>> receivers_;
    std::set<const void *> senders_;
    mutable std::mutex lock_;
    // The inputs' parser state; the MIDI thread's alone.
    ZEPMIDIByteParser parser_;
};
