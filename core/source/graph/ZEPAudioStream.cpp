/*
 * Builds an audio graph from a property list description and drives it through its life cycle.
 * Processors are created first and connections then join their buses; initialisation walks the
 * graph from the input head downstream and from the render head upstream, after which starting and
 * stopping act on the heads alone. The expected order is description, initialize, start, stop,
 * uninitialize. The stream shares ownership of processors and connections, while the links
 * followed by the walks are plain pointers between buses and connections. Control methods lock
 * controlMutex_ and call one another while holding it, so it has to be a mutex that one thread can
 * lock repeatedly.
 */
#include "graph/ZEPAudioStream.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/dispatch/ZEPThreadRules.h"
#include "foundation/text/ZEPFormat.h"
#include "graph/ZEPAudioBus.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioProcessor.h"
#include "graph/ZEPHeadAudioProcessor.h"
#include "graph/ZEPIOAudioProcessor.h"

#include <QFile>

#include <algorithm>

namespace {

// Puts the name of the offending class or bus into the localized action text. Callers return the
// result as their own failure, so a null error still yields false and merely skips the formatting.
bool reportWithName(ZEPErrorRef *error, qint64 code, const char *actionKey, const QString &name)
{
    if (!error)
        return false;
    const QString action = ZEPStringWithFormat(ZEPLocalizedString(QString::fromLatin1(actionKey)), name);
    return ZEPAudioStreamError::reportWithAction(error, code, action);
}

// The cast goes from the delegate interface across to the processor class and gives null for a
// delegate that is not a processor, which the walks then skip.
ZEPAudioProcessor *asProcessor(ZEPAudioInputBusDelegate *delegate)
{
    return dynamic_cast<ZEPAudioProcessor *>(delegate);
}

ZEPAudioProcessor *asProcessor(ZEPAudioOutputBusDelegate *delegate)
{
    return dynamic_cast<ZEPAudioProcessor *>(delegate);
}

// The processors directly downstream (input side) or upstream (render
// side) of a processor, one entry per connected bus.
std::vector<ZEPAudioProcessor *> downstreamOf(const ZEPAudioProcessor &processor)
{
    // Unconnected buses and connections with an open far end add nothing. A processor fed by two
    // of these output buses is listed twice, so a walk visits it twice.
    std::vector<ZEPAudioProcessor *> next;
    for (const auto &bus : processor.outputBuses()) {
        ZEPAudioConnection *connection = bus->connection();
        ZEPAudioInputBus *end = connection ? connection->inputBus() : nullptr;
        if (ZEPAudioProcessor *destination = end ? asProcessor(end->destination()) : nullptr)
            next.push_back(destination);
    }
    return next;
}

std::vector<ZEPAudioProcessor *> upstreamOf(const ZEPAudioProcessor &processor)
{
    std::vector<ZEPAudioProcessor *> next;
    for (const auto &bus : processor.inputBuses()) {
        ZEPAudioConnection *connection = bus->connection();
        ZEPAudioOutputBus *end = connection ? connection->outputBus() : nullptr;
        if (ZEPAudioProcessor *source = end ? asProcessor(end->source()) : nullptr)
            next.push_back(source);
    }
    return next;
}

bool isIOProcessor(const ZEPAudioProcessor *processor)
{
    return dynamic_cast<const ZEPIOAudioProcessor *>(processor) != nullptr;
}

// Depth-first initialisation from a head. A null processor counts as success, so a stream with
// only one head passes the walk for the other side. The first failure ends the whole walk, leaving
// the processors visited before it marked as initialised for the caller to clean up.
template <class Initialize, class Next>
bool walk(ZEPAudioProcessor *processor, Initialize initialize, Next next, ZEPErrorRef *error)
{
    if (!processor)
        return true;
    if (!initialize(*processor, error))
        return false;
    // Marked only after its own call succeeded and before its neighbours are tried, so cleanup
    // after a failure further along finds this processor, but does not call uninitialize on one
    // whose first initialisation failed.
    processor->setInitialized(true);
    // An IO processor is initialised itself but ends this branch. In a chain A, B, IO, C the walk
    // from A covers A, B and IO and never asks for C.
    if (isIOProcessor(processor))
        return true;
    for (ZEPAudioProcessor *neighbour : next(*processor))
        if (!walk(neighbour, initialize, next, error))
            return false;
    return true;
}

// Follows the same path as walk, with the same stop at IO processors, so that it asks only about
// processors the initialising walk would have reached. The two must change together.
template <class Next>
bool checkWalk(const ZEPAudioProcessor *processor, Next next)
{
    if (!processor)
        return true;
    if (!processor->isInitialized())
        return false;
    if (isIOProcessor(processor))
        return true;
    for (ZEPAudioProcessor *neighbour : next(*processor))
        if (!checkWalk(neighbour, next))
            return false;
    return true;
}

} // namespace

ZEPAudioStream::~ZEPAudioStream()
{
    // Stopping and uninitialising find their targets through processors_, so the graph is
    // discarded last. The guard is released at the end of the body, before the members are
    // destroyed.
    const std::lock_guard control(*controlMutex_);
    // A stream going away has no one to tell of a failure; both steps
    // leave no head running and no processor initialised regardless.
    (void)stop();
    (void)uninitialize();
    discardGraph();
}

std::shared_ptr<ZEPAudioStream> ZEPAudioStream::streamWithDescription(const QVariantMap &description,
                                                                      ZEPErrorRef *error)
{
    auto stream = std::make_shared<ZEPAudioStream>();
    if (!stream->initWithDescription(description, error))
        return nullptr;
    return stream;
}

bool ZEPAudioStream::init(ZEPErrorRef *error)
{
    QVariantMap description;
    // A resource that cannot be opened leaves the description empty, which initWithDescription
    // reports as NoDescription.
    QFile resource(QStringLiteral(":/app/%1.plist").arg(className()));
    if (resource.open(QIODevice::ReadOnly))
        description = ZEPPropertyList::read(resource.readAll()).toMap();
    return initWithDescription(description, error);
}

bool ZEPAudioStream::initWithDescription(const QVariantMap &description, ZEPErrorRef *error)
{
    ZEPThreadRules::expectNotRenderThread();
    const std::lock_guard control(*controlMutex_);
    // The old graph goes before the new description is looked at, so even an empty description
    // leaves the stream without processors or connections.
    discardGraph();
    if (description.isEmpty())
        return ZEPAudioStreamError::report(error, ZEPAudioStreamError::NoDescription,
                                           "ZEPAudioStream_action_construct");

    // A missing array is treated as an empty one. An entry that is not a map turns into an empty
    // map and fails for want of a class name.
    for (const QVariant &entry :
         ZEPPlist::array(description, {QStringLiteral("processors")}).value_or(QVariantList())) {
        if (!addProcessorFromEntry(entry.toMap(), error)) {
            discardGraph();
            return false;
        }
    }
    // Connections come second because their entries name buses that are looked up among the
    // processors just added. A failure here discards those processors too, so no half-built graph
    // remains.
    for (const QVariant &entry :
         ZEPPlist::array(description, {QStringLiteral("connections")}).value_or(QVariantList())) {
        if (!addConnectionFromEntry(entry.toMap(), error)) {
            discardGraph();
            return false;
        }
    }
    return true;
}

bool ZEPAudioStream::addProcessorFromEntry(const QVariantMap &entry, ZEPErrorRef *error)
{
    const QString className = ZEPPlist::string(entry, {QStringLiteral("class")}).value_or(QString());
    if (className.isEmpty())
        return ZEPAudioStreamError::report(error, ZEPAudioStreamError::NoProcessorClassName,
                                           "ZEPAudioStream_action_findingProcessorClass");
    // Checked ahead of creation so that the error can name the unknown class.
    if (!ZEPAudioProcessorRegistry::shared().contains(className))
        return reportWithName(error, ZEPAudioStreamError::UnknownProcessorClass,
                              "ZEPAudioStream_action_creatingProcessor", className);

    auto processor = ZEPAudioProcessor::makeWithClassName(className, error);
    if (!processor)
        return false;
    // Added before it is configured, so its stream is already set when buses and settings are
    // applied. If a later step fails, initWithDescription removes it with the rest of the graph.
    addProcessorsObject(processor);

    // Without this key the processor keeps the buses it was created with, whereas an empty array
    // asks for zero buses. The count is set before the loop so that every index used below exists;
    // a bus entry with no identifier leaves that bus's identifier alone.
    if (auto buses = ZEPPlist::array(entry, {QStringLiteral("inputBuses")})) {
        if (!processor->setNumberOfInputBuses(static_cast<quint64>(buses->size()), error))
            return false;
        for (qsizetype i = 0; i < buses->size(); ++i)
            if (auto identifier = ZEPPlist::string(buses->at(i).toMap(), {QStringLiteral("identifier")}))
                processor->inputBusAtIndex(static_cast<quint64>(i))->setIdentifier(*identifier);
    }
    if (auto buses = ZEPPlist::array(entry, {QStringLiteral("outputBuses")})) {
        if (!processor->setNumberOfOutputBuses(static_cast<quint64>(buses->size()), error))
            return false;
        for (qsizetype i = 0; i < buses->size(); ++i)
            if (auto identifier = ZEPPlist::string(buses->at(i).toMap(), {QStringLiteral("identifier")}))
                processor->outputBusAtIndex(static_cast<quint64>(i))->setIdentifier(*identifier);
    }
    // Receives the whole entry, and runs last so that the buses are in place by then.
    return processor->setSettings(entry, error);
}

bool ZEPAudioStream::addConnectionFromEntry(const QVariantMap &entry, ZEPErrorRef *error)
{
    auto connection = std::make_shared<ZEPAudioConnection>();
    connection->setIdentifier(ZEPPlist::string(entry, {QStringLiteral("identifier")}).value_or(QString()));
    // connections_ has to hold the connection, because the buses are handed only a plain pointer
    // and the local shared pointer ends with this method.
    addConnectionsObject(connection);

    // The keys are named from the connection's point of view: its input is a processor's output
    // bus. An entry with input "a" and output "b" carries audio from a to b. Either key may be
    // absent, which leaves that end open without an error.
    const QString input = ZEPPlist::string(entry, {QStringLiteral("input")}).value_or(QString());
    if (!input.isEmpty()) {
        ZEPAudioOutputBus *bus = outputBusWithIdentifier(input);
        if (!bus)
            return reportWithName(error, ZEPAudioStreamError::UnknownProcessorOrBus,
                                  "ZEPAudioStream_action_connectingBus", input);
        // A bus carries one connection. Two entries with the same input therefore fail at the
        // second one, instead of the second silently replacing the first.
        if (bus->connection())
            return reportWithName(error, ZEPAudioStreamError::BusConnectedAlready,
                                  "ZEPAudioStream_action_connectingBus", input);
        connectOutputBus(bus, connection.get());
    }
    const QString output = ZEPPlist::string(entry, {QStringLiteral("output")}).value_or(QString());
    if (!output.isEmpty()) {
        ZEPAudioInputBus *bus = inputBusWithIdentifier(output);
        if (!bus)
            return reportWithName(error, ZEPAudioStreamError::UnknownProcessorOrBus,
                                  "ZEPAudioStream_action_connectingBus", output);
        if (bus->connection())
            return reportWithName(error, ZEPAudioStreamError::BusConnectedAlready,
                                  "ZEPAudioStream_action_connectingBus", output);
        connectInputBus(bus, connection.get());
    }
    return true;
}

void ZEPAudioStream::discardGraph()
{
    connections_.clear();
    // Others may still share ownership of a processor, so its pointer back to this stream is
    // cleared before the stream lets go of it.
    for (const auto &processor : processors_)
        processor->setStream(nullptr);
    processors_.clear();
}

bool ZEPAudioStream::initialize(ZEPErrorRef *error)
{
    ZEPThreadRules::expectNotRenderThread();
    const std::lock_guard control(*controlMutex_);
    if (isRunning())
        return ZEPAudioStreamError::report(error, ZEPAudioStreamError::Running, "ZEPAudioStream_action_initializing");
    // The input side goes first, and the render side is not tried if it fails. Cleanup then covers
    // processors marked by either walk.
    if (initializeForInput(inputHeadProcessor(), error) && initializeForRender(renderHeadProcessor(), error))
        return true;
    cleanUpFailedInitialization();
    return false;
}

// Unlike uninitialize, this carries on past a processor that fails and clears its mark anyway, so
// that every processor ends up unmarked and a new attempt starts afresh.
void ZEPAudioStream::cleanUpFailedInitialization()
{
    for (const auto &processor : processors_) {
        if (processor->isInitialized()) {
            // Cleaning up after a failure: the first error is the one reported.
            (void)processor->uninitialize();
            processor->setInitialized(false);
        }
    }
    for (const auto &connection : connections_)
        connection->clear();
}

bool ZEPAudioStream::initializeForInput(ZEPAudioProcessor *processor, ZEPErrorRef *error)
{
    const std::lock_guard control(*controlMutex_);
    return walk(
        processor, [](ZEPAudioProcessor &p, ZEPErrorRef *e) { return p.initializeForInput(e); }, downstreamOf, error);
}

bool ZEPAudioStream::initializeForRender(ZEPAudioProcessor *processor, ZEPErrorRef *error)
{
    const std::lock_guard control(*controlMutex_);
    return walk(
        processor, [](ZEPAudioProcessor &p, ZEPErrorRef *e) { return p.initializeForRender(e); }, upstreamOf, error);
}

// Looks only at processors reachable from the heads; one that is in the stream but connected to
// neither side does not count. With no heads at all the answer is true.
bool ZEPAudioStream::isInitialized() const
{
    return isProcessorInitializedForInput(inputHeadProcessor())
           && isProcessorInitializedForRender(renderHeadProcessor());
}

bool ZEPAudioStream::isProcessorInitializedForInput(const ZEPAudioProcessor *processor) const
{
    return checkWalk(processor, downstreamOf);
}

bool ZEPAudioStream::isProcessorInitializedForRender(const ZEPAudioProcessor *processor) const
{
    return checkWalk(processor, upstreamOf);
}

bool ZEPAudioStream::uninitialize(ZEPErrorRef *error)
{
    ZEPThreadRules::expectNotRenderThread();
    const std::lock_guard control(*controlMutex_);
    // Processors must not be torn down under a running head, so a failed stop leaves them all as
    // they were.
    if (isRunning() && !stop(error))
        return false;
    for (const auto &processor : processors_) {
        if (!processor->isInitialized())
            continue;
        // A failure ends the loop with the earlier processors already done and the connections not
        // yet cleared. If B fails among A, B and C, only A is uninitialised, and a second call
        // skips A and resumes at B.
        if (!processor->uninitialize(error))
            return false;
        processor->setInitialized(false);
    }
    for (const auto &connection : connections_)
        connection->clear();
    return true;
}

bool ZEPAudioStream::reset(ZEPErrorRef *error)
{
    ZEPThreadRules::expectNotRenderThread();
    const std::lock_guard control(*controlMutex_);
    if (isRunning())
        return ZEPAudioStreamError::report(error, ZEPAudioStreamError::Running, "ZEPAudioStream_action_resetting");
    // Takes in every processor of the stream, connected or not, but stops at the first failure,
    // leaving those after it unreset.
    for (const auto &processor : processors_)
        if (!processor->reset(error))
            return false;
    return true;
}

bool ZEPAudioStream::start(ZEPErrorRef *error)
{
    ZEPThreadRules::expectNotRenderThread();
    const std::lock_guard control(*controlMutex_);
    if (!isInitialized())
        return ZEPAudioStreamError::report(error, ZEPAudioStreamError::NotPrepared, "ZEPAudioStream_action_starting");
    ZEPHeadAudioProcessor *input = inputHeadProcessor();
    ZEPHeadAudioProcessor *render = renderHeadProcessor();
    if (input && !input->start(error))
        return false;
    // One processor can be both heads; the comparison keeps it from being started twice.
    if (render && render != input && !render->start(error))
        return false;
    // A stream without heads gets this far because the initialisation check passes when there is
    // nothing to walk.
    if (!input && !render)
        return ZEPAudioStreamError::report(error, ZEPAudioStreamError::NoInputOrOutput,
                                           "ZEPAudioStream_action_starting");
    return true;
}

bool ZEPAudioStream::stop(ZEPErrorRef *error)
{
    ZEPThreadRules::expectNotRenderThread();
    const std::lock_guard control(*controlMutex_);
    ZEPHeadAudioProcessor *input = inputHeadProcessor();
    ZEPHeadAudioProcessor *render = renderHeadProcessor();
    if (!input && !render)
        return ZEPAudioStreamError::report(error, ZEPAudioStreamError::NoInputOrOutput,
                                           "ZEPAudioStream_action_stopping");
    // The render head stops even when the input head refused: left running,
    // it would go on pulling a graph that is about to be rebuilt.
    const bool inputStopped = !input || input->stop(error);
    // The error is passed on only if the input head stopped, so a second failure cannot overwrite
    // the first. When both heads are the same processor, the result of the input stop stands for
    // both.
    const bool renderStopped = !render || render == input || render->stop(inputStopped ? error : nullptr);
    return inputStopped && renderStopped;
}

void ZEPAudioStream::presentError(const ZEPErrorRef &error) const
{
    if (error)
        error->alert();
}

// Asks every head processor in the stream, not just the two holding a head role, so one that lost
// its role while running still counts.
bool ZEPAudioStream::isRunning() const
{
    return std::any_of(processors_.cbegin(), processors_.cend(), [](const auto &processor) {
        const auto *head = dynamic_cast<const ZEPHeadAudioProcessor *>(processor.get());
        return head && head->isRunning();
    });
}

// Both sides record the link, because the walks go from bus to connection to the opposite bus. A
// null argument changes neither side, so no one-sided link arises.
void ZEPAudioStream::connectInputBus(ZEPAudioInputBus *bus, ZEPAudioConnection *connection)
{
    ZEPThreadRules::expectNotRenderThread();
    if (!bus || !connection)
        return;
    connection->setInputBus(bus);
    bus->setConnection(connection);
}

void ZEPAudioStream::connectOutputBus(ZEPAudioOutputBus *bus, ZEPAudioConnection *connection)
{
    ZEPThreadRules::expectNotRenderThread();
    if (!bus || !connection)
        return;
    connection->setOutputBus(bus);
    bus->setConnection(connection);
}

// The connection is reached through the bus, so its end is cleared before the bus forgets it. The
// connection stays in the stream, with its other end untouched, and can be joined to another bus.
void ZEPAudioStream::disconnectInputBus(ZEPAudioInputBus *bus)
{
    ZEPThreadRules::expectNotRenderThread();
    if (!bus)
        return;
    if (ZEPAudioConnection *connection = bus->connection())
        connection->setInputBus(nullptr);
    bus->setConnection(nullptr);
}

void ZEPAudioStream::disconnectOutputBus(ZEPAudioOutputBus *bus)
{
    ZEPThreadRules::expectNotRenderThread();
    if (!bus)
        return;
    if (ZEPAudioConnection *connection = bus->connection())
        connection->setOutputBus(nullptr);
    bus->setConnection(nullptr);
}

ZEPAudioProcessor *ZEPAudioStream::processorWithIdentifier(const QString &identifier) const
{
    for (const auto &processor : processors_)
        if (processor->identifier() == identifier)
            return processor.get();
    return nullptr;
}

ZEPAudioConnection *ZEPAudioStream::connectionWithIdentifier(const QString &identifier) const
{
    for (const auto &connection : connections_)
        if (connection->identifier() == identifier)
            return connection.get();
    return nullptr;
}

// A name may mean a processor or a single bus, and the first match in stream order wins, with a
// processor's own identifier tried before those of its buses. A match on the processor returns its
// inputBus() at once, even when that is null, and later buses are not searched.
ZEPAudioInputBus *ZEPAudioStream::inputBusWithIdentifier(const QString &identifier) const
{
    for (const auto &processor : processors_) {
        if (processor->identifier() == identifier)
            return processor->inputBus();
        for (const auto &bus : processor->inputBuses())
            if (bus->identifier() == identifier)
                return bus.get();
    }
    return nullptr;
}

ZEPAudioOutputBus *ZEPAudioStream::outputBusWithIdentifier(const QString &identifier) const
{
    for (const auto &processor : processors_) {
        if (processor->identifier() == identifier)
            return processor->outputBus();
        for (const auto &bus : processor->outputBuses())
            if (bus->identifier() == identifier)
                return bus.get();
    }
    return nullptr;
}

// The role is a flag on the processor, not a pointer in the stream, so removing the processor also
// removes the head. If several carry the flag, the first in stream order is used.
ZEPHeadAudioProcessor *ZEPAudioStream::inputHeadProcessor() const
{
    for (const auto &processor : processors_)
        if (auto *head = dynamic_cast<ZEPHeadAudioProcessor *>(processor.get()); head && head->isInputHead())
            return head;
    return nullptr;
}

ZEPHeadAudioProcessor *ZEPAudioStream::renderHeadProcessor() const
{
    for (const auto &processor : processors_)
        if (auto *head = dynamic_cast<ZEPHeadAudioProcessor *>(processor.get()); head && head->isRenderHead())
            return head;
    return nullptr;
}

void ZEPAudioStream::setInputHeadProcessor(ZEPHeadAudioProcessor *head)
{
    ZEPThreadRules::expectNotRenderThread();
    // The old flag must be cleared before the new one is set. With processors A and B, B being the
    // head, flagging A first would make this search return A and clear it again, leaving B in the
    // role. Passing null just clears the role.
    if (ZEPHeadAudioProcessor *current = inputHeadProcessor())
        current->setIsInputHead(false);
    if (head)
        head->setIsInputHead(true);
}

void ZEPAudioStream::setRenderHeadProcessor(ZEPHeadAudioProcessor *head)
{
    ZEPThreadRules::expectNotRenderThread();
    if (ZEPHeadAudioProcessor *current = renderHeadProcessor())
        current->setIsRenderHead(false);
    if (head)
        head->setIsRenderHead(true);
}

bool ZEPAudioStream::memberOfProcessors(const ZEPAudioProcessor *processor) const
{
    return std::any_of(processors_.cbegin(), processors_.cend(),
                       [processor](const auto &member) { return member.get() == processor; });
}

void ZEPAudioStream::addProcessorsObject(std::shared_ptr<ZEPAudioProcessor> processor)
{
    ZEPThreadRules::expectNotRenderThread();
    const std::lock_guard control(*controlMutex_);
    // Membership goes by pointer, not identifier, so two processors may share an identifier;
    // lookups then return the earlier one.
    if (!processor || memberOfProcessors(processor.get()))
        return;
    // Done before the move, which leaves the parameter empty.
    processor->setStream(this);
    processors_.push_back(std::move(processor));
}

void ZEPAudioStream::removeProcessorsObject(const ZEPAudioProcessor *processor)
{
    // The processor may outlive its removal if the caller shares it, hence the cleared stream
    // pointer. A processor that is not a member is ignored.
    const std::lock_guard control(*controlMutex_);
    auto found = std::find_if(processors_.begin(), processors_.end(),
                              [processor](const auto &member) { return member.get() == processor; });
    if (found == processors_.end())
        return;
    (*found)->setStream(nullptr);
    processors_.erase(found);
}

bool ZEPAudioStream::memberOfConnections(const ZEPAudioConnection *connection) const
{
    return std::any_of(connections_.cbegin(), connections_.cend(),
                       [connection](const auto &member) { return member.get() == connection; });
}

void ZEPAudioStream::addConnectionsObject(std::shared_ptr<ZEPAudioConnection> connection)
{
    const std::lock_guard control(*controlMutex_);
    if (!connection || memberOfConnections(connection.get()))
        return;
    connections_.push_back(std::move(connection));
}

// Drops the stream's share, which destroys the connection if no one else holds it. Null or an
// unknown connection changes nothing.
void ZEPAudioStream::removeConnectionsObject(const ZEPAudioConnection *connection)
{
    const std::lock_guard control(*controlMutex_);
    auto found = std::find_if(connections_.begin(), connections_.end(),
                              [connection](const auto &member) { return member.get() == connection; });
    if (found != connections_.end())
        connections_.erase(found);
}
