/*
 * Holds shared endpoints in the order they were added and lets a caller treat them as one:
 * refreshing, adding or removing users and sending go through `forEach`, which passes the call to
 * the members in turn until one fails. The look-ups go through `firstWhere`, so list order decides
 * between several matches, and no match gives null. Membership goes by object, not by ID or name,
 * so two objects with the same ID can both be held. Nothing here locks.
 */
#include "midi/ZEPMIDIEndpointList.h"

#include <QStringList>

#include <algorithm>

bool ZEPMIDIEndpointList::memberOfEndpoints(const ZEPMIDIEndpoint *endpoint) const
{
    return std::any_of(endpoints_.begin(), endpoints_.end(), [&](const auto &held) { return held.get() == endpoint; });
}

void ZEPMIDIEndpointList::addEndpointsObject(const std::shared_ptr<ZEPMIDIEndpoint> &endpoint)
{
    // Null is refused because the walks and look-ups dereference entries unchecked, and a repeat
    // because a step would then run twice on the same endpoint.
    if (endpoint && !memberOfEndpoints(endpoint.get()))
        endpoints_.push_back(endpoint);
}

void ZEPMIDIEndpointList::addEndpoints(const Endpoints &endpoints)
{
    for (const auto &endpoint : endpoints)
        addEndpointsObject(endpoint);
}

void ZEPMIDIEndpointList::removeEndpointsObject(const ZEPMIDIEndpoint *endpoint)
{
    std::erase_if(endpoints_, [&](const auto &held) { return held.get() == endpoint; });
}

template <class Step>
bool ZEPMIDIEndpointList::forEach(Step step, ZEPErrorRef *error)
{
    // A copy: a step may change the set-up, never this walk.
    const Endpoints walk = endpoints_;
    // The copy's shared pointers also keep an endpoint alive if a step drops it from the list. The
    // first failure ends the walk without undoing anything: with three endpoints and the second
    // failing, the first keeps its change and the third is not touched. An empty list succeeds.
    for (const auto &endpoint : walk)
        if (!step(*endpoint, error))
            return false;
    return true;
}

bool ZEPMIDIEndpointList::refresh(ZEPErrorRef *error)
{
    return forEach([](ZEPMIDIEndpoint &endpoint, ZEPErrorRef *stepError) { return endpoint.refresh(stepError); },
                   error);
}

bool ZEPMIDIEndpointList::addReceiver(const std::shared_ptr<ZEPMIDIReceiver> &receiver, ZEPErrorRef *error)
{
    return forEach(
        [&](ZEPMIDIEndpoint &endpoint, ZEPErrorRef *stepError) { return endpoint.addReceiver(receiver, stepError); },
        error);
}

bool ZEPMIDIEndpointList::removeReceiver(const ZEPMIDIReceiver *receiver, ZEPErrorRef *error)
{
    return forEach(
        [&](ZEPMIDIEndpoint &endpoint, ZEPErrorRef *stepError) { return endpoint.removeReceiver(receiver, stepError); },
        error);
}

bool ZEPMIDIEndpointList::addSender(const void *sender, ZEPErrorRef *error)
{
    return forEach(
        [&](ZEPMIDIEndpoint &endpoint, ZEPErrorRef *stepError) { return endpoint.addSender(sender, stepError); },
        error);
}

bool ZEPMIDIEndpointList::removeSender(const void *sender, ZEPErrorRef *error)
{
    return forEach(
        [&](ZEPMIDIEndpoint &endpoint, ZEPErrorRef *stepError) { return endpoint.removeSender(sender, stepError); },
        error);
}

bool ZEPMIDIEndpointList::sendMessage(const std::shared_ptr<ZEPMIDIMessage> &message, ZEPErrorRef *error)
{
    return forEach(
        [&](ZEPMIDIEndpoint &endpoint, ZEPErrorRef *stepError) {
            // An endpoint that is no output counts as done, so a mixed list sends through its
            // outputs and does not fail because of the rest.
            auto *output = dynamic_cast<ZEPMIDIOutputEndpoint *>(&endpoint);
            return !output || output->sendMessage(message, stepError);
        },
        error);
}

bool ZEPMIDIEndpointList::sendMessages(const ZEPMIDIMessageArray &messages, ZEPErrorRef *error)
{
    return forEach(
        [&](ZEPMIDIEndpoint &endpoint, ZEPErrorRef *stepError) {
            // The whole batch is handed to one output before the next output gets any of it.
            auto *output = dynamic_cast<ZEPMIDIOutputEndpoint *>(&endpoint);
            return !output || output->sendMessages(messages, stepError);
        },
        error);
}

template <class Predicate>
std::shared_ptr<ZEPMIDIEndpoint> ZEPMIDIEndpointList::firstWhere(Predicate predicate) const
{
    const auto found =
        std::find_if(endpoints_.begin(), endpoints_.end(), [&](const auto &endpoint) { return predicate(*endpoint); });
    return found == endpoints_.end() ? nullptr : *found;
}

std::shared_ptr<ZEPMIDIEndpoint> ZEPMIDIEndpointList::endpointWithID(ZEPMIDIObjectRef endpointID) const
{
    return firstWhere([&](const ZEPMIDIEndpoint &endpoint) { return endpoint.endpointID() == endpointID; });
}

std::shared_ptr<ZEPMIDIEndpoint> ZEPMIDIEndpointList::endpointWithUniqueID(qint32 uniqueID) const
{
    return firstWhere([&](const ZEPMIDIEndpoint &endpoint) { return endpoint.uniqueID() == uniqueID; });
}

std::shared_ptr<ZEPMIDIEndpoint> ZEPMIDIEndpointList::endpointWithName(const QString &name) const
{
    return firstWhere([&](const ZEPMIDIEndpoint &endpoint) { return endpoint.name() == name; });
}

std::shared_ptr<ZEPMIDIEndpoint>
ZEPMIDIEndpointList::endpointWithDescription(const ZEPMIDIEndpointDescriptor &descriptor) const
{
    // Either part is enough: a renamed endpoint is still found by its ID, and one given a new ID
    // by its name. The first in the list to match on either is taken; an ID match further down has
    // no precedence over a name match.
    return firstWhere([&](const ZEPMIDIEndpoint &endpoint) {
        return endpoint.uniqueID() == descriptor.uniqueID() || endpoint.name() == descriptor.name();
    });
}

QVariantList ZEPMIDIEndpointList::uniqueIDs() const
{
    QVariantList ids;
    // Widened to 64 bits, as in the descriptor's archived form; order and repeated IDs are kept.
    for (const auto &endpoint : endpoints_)
        ids.append(qint64(endpoint->uniqueID()));
    return ids;
}

QString ZEPMIDIEndpointList::description() const
{
    QStringList lines;
    for (const auto &endpoint : endpoints_)
        lines.append(endpoint->description());
    return QStringLiteral("{(\n    ") + lines.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)}");
}
