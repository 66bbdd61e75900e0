/*
 * Keeps the process's one MIDI controller, which owns the system client and the lists of physical
 * and virtual endpoints. startup() publishes the controller, then init() opens the client and
 * fills the physical lists; later set-up changes arrive as a callback, are queued to the event
 * loop and run update(), which refreshes those lists and posts a notification. shutdown()
 * withdraws the shared pointer and closes the client. Look-ups by unique ID search the physical
 * list before the virtual one, and the default endpoints are stored in the user defaults as lists
 * of such IDs.
 */
#include "midi/ZEPMIDIController.h"

#include "foundation/dispatch/ZEPPostedCall.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "midi/ZEPMIDIPhysicalEndpoints.h"
#include "midi/ZEPMIDISequencerSystem.h"
#include "midi/ZEPMIDIVirtualEndpoints.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cmath>
#include <mutex>

namespace {

// Guards just the shared pointer, not the controller's lists. It is not recursive, so it must not
// be held while code runs that may call sharedController() or isRunning().
std::mutex ZEPMIDISharedControllerMutex;
std::shared_ptr<ZEPMIDIController> ZEPMIDISharedControllerInstance;

// The client's name as other programs list it: the application's.
QString ZEPMIDIClientName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("ZEPCore") : name;
}

} // namespace

// The context object belongs to the thread that constructs the controller, and queued updates run
// in that thread.
ZEPMIDIController::ZEPMIDIController(std::shared_ptr<ZEPMIDISystem> system)
    : system_(std::move(system)), updateContext_(std::make_unique<QObject>())
{
}

ZEPMIDIController::~ZEPMIDIController()
{
    closeClient();
}

bool ZEPMIDIController::startup(ZEPErrorRef *error)
{
    // Saves making a sequencer system for nothing; the test under the lock in the other overload
    // is the one that decides.
    if (isRunning())
        return true;
    return startup(std::make_shared<ZEPMIDISequencerSystem>(), error);
}

bool ZEPMIDIController::startup(std::shared_ptr<ZEPMIDISystem> system, ZEPErrorRef *error)
{
    if (!system)
        return ZEPMIDIError::report(error, ZEPMIDIError::NotAvailable, "ZEPMIDIController_action_create");
    std::shared_ptr<ZEPMIDIController> controller(new ZEPMIDIController(std::move(system)));
    {
        std::lock_guard lock(ZEPMIDISharedControllerMutex);
        // The controller just made is dropped unused here; its client ID is still 0, so its
        // destructor closes nothing.
        if (ZEPMIDISharedControllerInstance)
            return true;
        // Endpoints made while the lists fill reach the controller as the
        // shared one (outside the lock, which their look-ups take).
        ZEPMIDISharedControllerInstance = controller;
    }
    if (controller->init(error))
        return true;
    {
        std::lock_guard lock(ZEPMIDISharedControllerMutex);
        // The lock was free during init(), so a shutdown() may have withdrawn this controller
        // already and another may have taken its place; only its own entry is cleared.
        if (ZEPMIDISharedControllerInstance == controller)
            ZEPMIDISharedControllerInstance.reset();
    }
    // Needed when the client opened but filling a list failed. Other holders of the pointer could
    // otherwise keep the client open.
    controller->closeClient();
    return false;
}

bool ZEPMIDIController::isRunning()
{
    std::lock_guard lock(ZEPMIDISharedControllerMutex);
    return ZEPMIDISharedControllerInstance != nullptr;
}

std::shared_ptr<ZEPMIDIController> ZEPMIDIController::sharedController()
{
    std::lock_guard lock(ZEPMIDISharedControllerMutex);
    return ZEPMIDISharedControllerInstance;
}

void ZEPMIDIController::shutdown()
{
    std::shared_ptr<ZEPMIDIController> controller;
    {
        std::lock_guard lock(ZEPMIDISharedControllerMutex);
        // Taken out under the lock but closed after it is released, so that look-ups made during
        // the close do not deadlock.
        controller.swap(ZEPMIDISharedControllerInstance);
    }
    if (controller)
        controller->closeClient();
}

// May run twice, from shutdown() and again from the destructor; the zero client ID makes the
// second call do nothing.
void ZEPMIDIController::closeClient()
{
    // No set-up call and no read callback runs after this.
    if (clientID_ != 0)
        system_->closeClient();
    clientID_ = 0;
    // Must follow the closing of the client, whose callback uses this object. Deleting it also
    // discards updates still queued, which hold a bare pointer to the controller.
    updateContext_.reset();
}

bool ZEPMIDIController::init(ZEPErrorRef *error)
{
    QObject *context = updateContext_.get();
    const ZEPMIDIStatus status = system_->openClient(
        ZEPMIDIClientName(),
        [this, context] {
            // Queued, so the lists change from the event loop and not inside the system's
            // callback. The result is dropped, as nobody waits for it.
            QMetaObject::invokeMethod(context, ZEPPostedCall([this] { (void)update(); }), Qt::QueuedConnection);
        },
        &clientID_);
    if (status != 0) {
        // Keeps closeClient() from closing a client that never opened.
        clientID_ = 0;
        return ZEPMIDIError::report(error, status, "ZEPMIDIController_action_create");
    }
    return updatePhysicalInputs(error) && updatePhysicalOutputs(error);
}

quint8 ZEPMIDIController::MIDINoteForFrequency(float frequency) noexcept
{
    // Counts semitones from A at 440 Hz, which is note 69: 880 Hz gives 12 + 69 = 81, and 20000 Hz
    // gives 135, stored as 127.
    const double note = std::round(12.0 * std::log2(double(frequency) / 440.0)) + 69.0;
    // Frequencies of no note (0, negative, NaN) give the nearest end.
    return note >= 127.0 ? 127 : (note > 0.0 ? quint8(note) : 0);
}

float ZEPMIDIController::frequencyForMIDINote(quint8 note) noexcept
{
    // The inverse, in equal temperament: note 60 is nine semitones below 69 and gives about 261.63
    // Hz.
    return float(440.0 * std::pow(2.0, (double(note) - 69.0) / 12.0));
}

bool ZEPMIDIController::update(ZEPErrorRef *error)
{
    // While suspended, a change counts as handled: no list is refreshed and no notification is
    // posted.
    if (suspendUpdates_)
        return true;
    if (!updatePhysicalInputs(error) || !updatePhysicalOutputs(error))
        return false;
    // Posted only after both lists were updated; a failure in either returns before this.
    ZEPNotificationCenter::defaultCenter().post(SetupChangedNotification, this);
    return true;
}

template <class Endpoint>
bool ZEPMIDIController::updatePhysicalList(ZEPMIDIEndpointList &list,
                                           const std::vector<ZEPMIDIObjectRef> &systemEndpoints, ZEPErrorRef *error)
{
    // Refreshes the endpoints already listed first, then adds the new ones, so a known endpoint
    // keeps its object and whatever is attached to it.
    if (!list.refresh(error))
        return false;
    for (const ZEPMIDIObjectRef endpointID : systemEndpoints) {
        // An endpoint without properties is not taken for one of this process's own and goes on to
        // the list test.
        const auto properties = system_->properties(endpointID);
        // This process's own virtual endpoints are no physical ones.
        if ((properties && properties->ownedByThisProcess) || list.endpointWithID(endpointID))
            continue;
        auto endpoint = ZEPMIDIEndpoint::endpointWithEndpointID<Endpoint>(endpointID, error);
        // The first endpoint that cannot be made ends the update; those added before it stay in
        // the list.
        if (!endpoint)
            return false;
        list.addEndpointsObject(endpoint);
    }
    return true;
}

bool ZEPMIDIController::updatePhysicalInputs(ZEPErrorRef *error)
{
    // What the system calls a source sends to this program, so it is an input here; destinations
    // are outputs in the same way.
    return updatePhysicalList<ZEPMIDIPhysicalInput>(physicalInputs_, system_->sources(), error);
}

bool ZEPMIDIController::updatePhysicalOutputs(ZEPErrorRef *error)
{
    return updatePhysicalList<ZEPMIDIPhysicalOutput>(physicalOutputs_, system_->destinations(), error);
}

bool ZEPMIDIController::restart(ZEPErrorRef *error)
{
    const ZEPMIDIStatus status = system_->restart();
    return status == 0 || ZEPMIDIError::report(error, status, "ZEPMIDIController_action_restart");
}

template <class Endpoint>
bool ZEPMIDIController::addVirtualEndpoint(ZEPMIDIEndpointList &list, const QString &name, qint32 uniqueID,
                                           ZEPErrorRef *error)
{
    auto endpoint = ZEPMIDIVirtualEndpoint::virtualEndpointWithName<Endpoint>(name, error);
    // The ID is set before the endpoint joins the list, so a failure leaves the list as it was.
    if (!endpoint || !endpoint->setUniqueID(uniqueID, error))
        return false;
    list.addEndpointsObject(endpoint);
    return true;
}

bool ZEPMIDIController::addVirtualInputWithName(const QString &name, qint32 uniqueID, ZEPErrorRef *error)
{
    return addVirtualEndpoint<ZEPMIDIVirtualInput>(virtualInputs_, name, uniqueID, error);
}

bool ZEPMIDIController::addVirtualOutputWithName(const QString &name, qint32 uniqueID, ZEPErrorRef *error)
{
    return addVirtualEndpoint<ZEPMIDIVirtualOutput>(virtualOutputs_, name, uniqueID, error);
}

ZEPMIDIEndpointList ZEPMIDIController::defaultInputs() const
{
    // With no stored list this yields an empty result, not an error.
    return inputsWithUniqueIDs(
        ZEPUserDefaults::standardUserDefaults().arrayForKey(Key::defaultInputIDs).value_or(QVariantList()));
}

ZEPMIDIEndpointList ZEPMIDIController::defaultOutputs() const
{
    return outputsWithUniqueIDs(
        ZEPUserDefaults::standardUserDefaults().arrayForKey(Key::defaultOutputIDs).value_or(QVariantList()));
}

void ZEPMIDIController::changeDefaults(const ZEPMIDIEndpoint &endpoint, bool add)
{
    const QString &key = endpoint.isInput() ? Key::defaultInputIDs : Key::defaultOutputIDs;
    ZEPUserDefaults &defaults = ZEPUserDefaults::standardUserDefaults();
    QVariantList ids = defaults.arrayForKey(key).value_or(QVariantList());
    const auto isThisEndpoint = [&](const QVariant &id) {
        bool isNumber = false;
        // toLongLong() returns 0 for a value that is no number, which would match an endpoint with
        // ID 0, so the conversion flag counts too.
        return id.toLongLong(&isNumber) == endpoint.uniqueID() && isNumber;
    };
    // Adding an ID already present changes nothing, while removing takes out every entry that
    // matches.
    if (add && std::none_of(ids.begin(), ids.end(), isThisEndpoint))
        ids.append(qint64(endpoint.uniqueID()));
    if (!add)
        ids.removeIf(isThisEndpoint);
    ZEPErrorRef error;
    if (!defaults.setObject(ids, key, &error))
        error->log();
    // Posted whether or not the IDs changed or could be stored; a failed store is only logged.
    ZEPNotificationCenter::defaultCenter().post(DefaultEndpointsChangedNotification);
}

void ZEPMIDIController::addEndpointToDefaults(const ZEPMIDIEndpoint &endpoint)
{
    changeDefaults(endpoint, true);
}

void ZEPMIDIController::removeEndpointFromDefaults(const ZEPMIDIEndpoint &endpoint)
{
    changeDefaults(endpoint, false);
}

bool ZEPMIDIController::hasInputs() const noexcept
{
    return physicalInputs_.countOfEndpoints() > 0 || virtualInputs_.countOfEndpoints() > 0;
}

bool ZEPMIDIController::hasOutputs() const noexcept
{
    return physicalOutputs_.countOfEndpoints() > 0 || virtualOutputs_.countOfEndpoints() > 0;
}

ZEPMIDIEndpointList ZEPMIDIController::inputs() const
{
    // Built anew on each call, physical endpoints first, so adding to the result does not alter
    // the controller's own lists.
    ZEPMIDIEndpointList list;
    list.addEndpoints(physicalInputs_.endpoints());
    list.addEndpoints(virtualInputs_.endpoints());
    return list;
}

ZEPMIDIEndpointList ZEPMIDIController::outputs() const
{
    ZEPMIDIEndpointList list;
    list.addEndpoints(physicalOutputs_.endpoints());
    list.addEndpoints(virtualOutputs_.endpoints());
    return list;
}

namespace {

template <class Find>
ZEPMIDIEndpointList ZEPMIDIEndpointsWithUniqueIDs(const QVariantList &uniqueIDs, Find find)
{
    ZEPMIDIEndpointList list;
    // IDs are looked up in the order given and narrowed to 32 bits, the width of an endpoint's
    // unique ID.
    for (const QVariant &id : uniqueIDs)
        list.addEndpointsObject(find(qint32(id.toLongLong())));
    return list;
}

} // namespace

ZEPMIDIEndpointList ZEPMIDIController::inputsWithUniqueIDs(const QVariantList &uniqueIDs) const
{
    return ZEPMIDIEndpointsWithUniqueIDs(uniqueIDs, [this](qint32 id) { return inputWithUniqueID(id); });
}

ZEPMIDIEndpointList ZEPMIDIController::outputsWithUniqueIDs(const QVariantList &uniqueIDs) const
{
    return ZEPMIDIEndpointsWithUniqueIDs(uniqueIDs, [this](qint32 id) { return outputWithUniqueID(id); });
}

std::shared_ptr<ZEPMIDIEndpoint> ZEPMIDIController::inputWithUniqueID(qint32 uniqueID) const
{
    auto physical = physicalInputs_.endpointWithUniqueID(uniqueID);
    // A physical input wins over a virtual one with the same ID.
    return physical ? physical : virtualInputs_.endpointWithUniqueID(uniqueID);
}

std::shared_ptr<ZEPMIDIEndpoint> ZEPMIDIController::outputWithUniqueID(qint32 uniqueID) const
{
    auto physical = physicalOutputs_.endpointWithUniqueID(uniqueID);
    return physical ? physical : virtualOutputs_.endpointWithUniqueID(uniqueID);
}

void ZEPMIDIController::removeObserver(const ZEPMIDIReceiver *observer)
{
    // The observer may be attached to any number of endpoints, as receiver, sender or both, so
    // both removals are tried on each one in all four lists.
    for (const ZEPMIDIEndpointList *list : {&physicalInputs_, &physicalOutputs_, &virtualInputs_, &virtualOutputs_})
        for (const auto &endpoint : list->endpoints()) {
            // Best effort, as the observer leaves: a stop that fails keeps the endpoint running.
            (void)endpoint->removeReceiver(observer);
            (void)endpoint->removeSender(observer);
        }
}
