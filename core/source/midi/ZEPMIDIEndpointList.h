#pragma once

#include "midi/ZEPMIDIEndpoint.h"
#include "midi/ZEPMIDIOutputEndpoint.h"

#include <QVariantList>

/*
    A set of endpoints (each at most once, kept in the order added) with
    look-ups and operations on every member. A walk stops at the first
    failure and reports that endpoint's error.
*/
class ZEPMIDIEndpointList
{
public:
    using Endpoints = std::vector<std::shared_ptr<ZEPMIDIEndpoint>>;

    std::size_t countOfEndpoints() const noexcept { return endpoints_.size(); }
    const Endpoints &endpoints() const noexcept { return endpoints_; }
    bool memberOfEndpoints(const ZEPMIDIEndpoint *endpoint) const;
    // A null endpoint, or one already held, is ignored.
    void addEndpointsObject(const std::shared_ptr<ZEPMIDIEndpoint> &endpoint);
    void addEndpoints(const Endpoints &endpoints);
    void removeEndpointsObject(const ZEPMIDIEndpoint *endpoint);
    void removeAllEndpoints() { endpoints_.clear(); }

    [[nodiscard]] bool refresh(ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool addReceiver(const std::shared_ptr<ZEPMIDIReceiver> &receiver, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool removeReceiver(const ZEPMIDIReceiver *receiver, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool addSender(const void *sender, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool removeSender(const void *sender, ZEPErrorRef *error = nullptr);
    // Through every member that sends (the outputs); an empty list succeeds.
    [[nodiscard]] bool sendMessage(const std::shared_ptr<ZEPMIDIMessage> &message, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool sendMessages(const ZEPMIDIMessageArray &messages, ZEPErrorRef *error = nullptr);

    // The first match, or null.
    std::shared_ptr<ZEPMIDIEndpoint> endpointWithID(ZEPMIDIObjectRef endpointID) const;
    std::shared_ptr<ZEPMIDIEndpoint> endpointWithUniqueID(qint32 uniqueID) const;
    std::shared_ptr<ZEPMIDIEndpoint> endpointWithName(const QString &name) const;
    // By unique ID, or else by name.
    std::shared_ptr<ZEPMIDIEndpoint> endpointWithDescription(const ZEPMIDIEndpointDescriptor &descriptor) const;
    QVariantList uniqueIDs() const;
    QString description() const;

private:
    template <class Predicate>
    std::shared_ptr<ZEPMIDIEndpoint> firstWhere(Predicate predicate) const;
    template <class Step>
    bool forEach(Step step, ZEPErrorRef *error);

    Endpoints endpoints_;
};
