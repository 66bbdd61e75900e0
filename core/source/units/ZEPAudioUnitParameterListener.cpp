/*
 * Delivers parameter changes to listeners on one background thread, so the thread that sets a
 * parameter never runs a callback. A set only raises a flag and a semaphore; the thread then
 * compares each registration's remembered change count with the unit's current one and calls back
 * for those that differ. Several sets before a pass therefore merge into one callback with the
 * latest value. Destroying a listener or a unit first drops its registrations and waits for the
 * running batch.
 */
#include "units/ZEPAudioUnitParameterListener.h"

#include "units/ZEPAudioComponentInstance.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

// The process-wide notification thread. It lives as long as the process
// (never destroyed, so no exit-time ordering with its callbacks' targets).
class ZEPAudioUnitParameterNotifier
{
public:
    static ZEPAudioUnitParameterNotifier &shared()
    {
        // Initialization of a local static runs once even when several threads arrive together, so
        // there is a single notifier.
        static ZEPAudioUnitParameterNotifier *notifier = [] {
            auto *made = new ZEPAudioUnitParameterNotifier;
            started_.store(made, std::memory_order_release);
            return made;
        }();
        return *notifier;
    }

    // Null until the first listener made the notifier: with no listener
    // there is nobody to wake, and the render thread must not create it.
    static ZEPAudioUnitParameterNotifier *started() noexcept { return started_.load(std::memory_order_acquire); }

    void wake() noexcept
    {
        // Only the change from false to true releases, which keeps the binary semaphore within its
        // maximum of one.
        if (!pending_.exchange(true, std::memory_order_acq_rel))
            wakeUp_.release();
    }

    void add(ZEPAudioUnitParameterListener *listener, void *object, const ZEPAudioUnitParameter &parameter)
    {
        std::lock_guard guard(lock_);
        // Starts from the present count, so changes made before the registration are not
        // delivered.
        const quint32 serial = parameter.mAudioUnit ? parameter.mAudioUnit->parameterSerial(parameter.mParameterID) : 0;
        registrations_.push_back({listener, object, parameter, serial});
    }

    // Drops every registration that matches and waits until no callback
    // that could concern it is running (unless called from one).
    template <class Match>
    void removeAllAndWait(Match match)
    {
        std::unique_lock guard(lock_);
        std::erase_if(registrations_, match);
        if (std::this_thread::get_id() == thread_.get_id())
            return;
        // Callbacks run from copies outside the lock, so erasing a registration does not stop one
        // already collected. The wait covers the whole batch and gives up the lock meanwhile.
        delivered_.wait(guard, [this] { return !delivering_; });
    }

private:
    struct Registration
    {
        ZEPAudioUnitParameterListener *listener;
        void *object;
        ZEPAudioUnitParameter parameter;
        quint32 serial;
    };
    struct Delivery
    {
        ZEPAudioUnitParameterListener::Callback callback;
        void *userData;
        void *object;
        ZEPAudioUnitParameter parameter;
        float value;
    };

    ZEPAudioUnitParameterNotifier() : thread_([this] { run(); }) { thread_.detach(); }

    [[noreturn]] void run()
    {
        std::vector<Delivery> deliveries;
        for (;;) {
            wakeUp_.acquire();
            // Cleared before collecting: a change that comes in during the pass then releases the
            // semaphore again instead of being lost.
            pending_.store(false, std::memory_order_release);
            collect(deliveries);
            // The lock is not held here, so a callback may register further parameters or set
            // values.
            for (const Delivery &delivery : deliveries)
                delivery.callback(delivery.userData, delivery.object, delivery.parameter, delivery.value);
            std::lock_guard guard(lock_);
            delivering_ = false;
            delivered_.notify_all();
        }
    }

    // Under the lock: the registrations whose parameter changed since
    // their last delivery. Marks the delivery as running.
    void collect(std::vector<Delivery> &deliveries)
    {
        deliveries.clear();
        std::lock_guard guard(lock_);
        delivering_ = true;
        for (Registration &r : registrations_) {
            ZEPAudioComponentInstance *unit = r.parameter.mAudioUnit;
            if (!unit)
                continue;
            const quint32 serial = unit->parameterSerial(r.parameter.mParameterID);
            if (serial == r.serial)
                continue;
            // With a remembered count of 3 and a current one of 5, one delivery is made and 5 is
            // kept. A set that slips in before the value is read raises the count again and brings
            // another delivery.
            r.serial = serial;
            float value = 0;
            // The parameter changed, so it exists: the read cannot fail.
            (void)unit->getParameter(r.parameter.mParameterID, r.parameter.mScope, r.parameter.mElement, &value);
            deliveries.push_back({r.listener->callback_, r.listener->userData_, r.object, r.parameter, value});
        }
    }

    static inline std::atomic<ZEPAudioUnitParameterNotifier *> started_{nullptr};
    std::mutex lock_;
    std::condition_variable delivered_;
    bool delivering_ = false;
    std::vector<Registration> registrations_;
    std::atomic<bool> pending_{false};
    std::binary_semaphore wakeUp_{0};
    // Declared last because the thread starts in the constructor and uses the members above at
    // once.
    std::thread thread_;
};

ZEPAudioUnitParameterListener::ZEPAudioUnitParameterListener(Callback callback, void *userData)
    : callback_(callback), userData_(userData)
{
    ZEPAudioUnitParameterNotifier::shared();
}

ZEPAudioUnitParameterListener::~ZEPAudioUnitParameterListener()
{
    ZEPAudioUnitParameterNotifier::shared().removeAllAndWait([this](const auto &r) { return r.listener == this; });
}

void ZEPAudioUnitParameterListener::addParameter(void *object, const ZEPAudioUnitParameter &parameter)
{
    // Without a callback nothing is registered, which is why the thread can call it unchecked.
    if (callback_)
        ZEPAudioUnitParameterNotifier::shared().add(this, object, parameter);
}

void ZEPAudioUnitParameterListener::parameterChanged() noexcept
{
    if (ZEPAudioUnitParameterNotifier *notifier = ZEPAudioUnitParameterNotifier::started())
        notifier->wake();
}

void ZEPAudioUnitParameterListener::forgetUnit(const ZEPAudioComponentInstance *unit)
{
    // Does not create the notifier: if no listener was ever made, there are no registrations to
    // drop.
    ZEPAudioUnitParameterNotifier *notifier = ZEPAudioUnitParameterNotifier::started();
    if (!notifier)
        return;
    notifier->removeAllAndWait([unit](const auto &r) { return r.parameter.mAudioUnit == unit; });
}
