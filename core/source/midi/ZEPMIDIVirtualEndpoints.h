#pragma once

#include "midi/ZEPMIDIEndpoint.h"
#include "midi/ZEPMIDIOutputEndpoint.h"

/*
    Endpoints this program makes for other programs: a virtual input is a
    destination they send to, parsed like a physical input; a virtual output
    is a source this program publishes messages from. Both exist in the
    MIDI system from their making until their destruction, marked as this
    process's own so the controller never lists them as physical; their
    running flag only gates the virtual output's sending.

        auto input = ZEPMIDIVirtualInput::virtualEndpointWithName<ZEPMIDIVirtualInput>("Mirovan In", &error);
*/
class ZEPMIDIVirtualEndpoint : public ZEPMIDIEndpoint
{
public:
    ~ZEPMIDIVirtualEndpoint() override;

    // A new endpoint of class T under `name`; null with the error when the
    // system cannot make it.
    template <class T>
    [[nodiscard]] static std::shared_ptr<T> virtualEndpointWithName(const QString &name, ZEPErrorRef *error = nullptr)
    {
        auto endpoint = std::make_shared<T>();
        ZEPMIDIVirtualEndpoint &made = *endpoint;
        if (!made.initWithName(name, error))
            return nullptr;
        return endpoint;
    }

    bool isRunning() const override { return running_; }
    [[nodiscard]] bool start(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool stop(ZEPErrorRef *error = nullptr) override;
    // Hidden from other programs' lists; false when it cannot be read.
    bool isPrivate() const;
    void setIsPrivate(bool isPrivate);

protected:
    [[nodiscard]] virtual bool initWithName(const QString &name, ZEPErrorRef *error) = 0;
    // Makes the system's endpoint (with updates suspended), then refreshes.
    [[nodiscard]] bool initWithCreated(const std::function<ZEPMIDIStatus(ZEPMIDIObjectRef *)> &create,
                                       const char *createAction, ZEPErrorRef *error);

private:
    bool running_ = false;
};

class ZEPMIDIVirtualInput : public ZEPMIDIVirtualEndpoint
{
public:
    bool isInput() const override { return true; }

protected:
    [[nodiscard]] bool initWithName(const QString &name, ZEPErrorRef *error) override;
};

class ZEPMIDIVirtualOutput : public ZEPMIDIVirtualEndpoint, public ZEPMIDIOutputEndpoint
{
public:
    void resetTimebase() override;
    // Publishes at the message's own host time (absolute, not offset), or
    // now for 0; code 1 while not started.
    [[nodiscard]] bool sendMessage(const std::shared_ptr<ZEPMIDIMessage> &message,
                                   ZEPErrorRef *error = nullptr) override;
    // Not offered: logs and fails without an error.
    [[nodiscard]] bool sendMessages(const ZEPMIDIMessageArray &messages, ZEPErrorRef *error = nullptr) override;

protected:
    [[nodiscard]] bool initWithName(const QString &name, ZEPErrorRef *error) override;
};
