/*
 * Keeps a list of observers, each with a filter of name and sender, and passes a posted
 * notification to those whose filter matches. Registration, removal and delivery all go through
 * the one shared observer list.
 */
#include "foundation/observation/ZEPNotificationCenter.h"

#include "foundation/observation/ZEPObserverList.h"

class ZEPNotificationCenter::Observers : public ZEPObserverList<Filter, ZEPNotification>
{};

ZEPNotificationCenter::ZEPNotificationCenter() : observers_(std::make_shared<Observers>()) {}

ZEPNotificationCenter::~ZEPNotificationCenter() = default;

ZEPNotificationCenter &ZEPNotificationCenter::defaultCenter()
{
    // Never destroyed: device and queue threads may still post while the
    // process exits, after function-local statics would have gone.
    static ZEPNotificationCenter *center = new ZEPNotificationCenter;
    return *center;
}

ZEPObservationToken ZEPNotificationCenter::addObserver(const QString &name, const void *object, Callback callback)
{
    return observers_->add(Filter{name, object}, std::move(callback));
}

ZEPObservation ZEPNotificationCenter::observe(const QString &name, const void *object, Callback callback)
{
    // Passes the shared pointer itself, where addObserver only calls through it.
    return Observers::observe(observers_, Filter{name, object}, std::move(callback));
}

void ZEPNotificationCenter::removeObserver(ZEPObservationToken token)
{
    observers_->removeObserver(token);
}

void ZEPNotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo) const
{
    const ZEPNotification notification{name, object, userInfo};
    // A filter without a sender matches any post of its name. A post without a sender therefore
    // reaches only such filters, since a filter naming a sender never equals null.
    observers_->deliver(notification, [&notification](const Filter &filter) {
        return filter.name == notification.name && (!filter.object || filter.object == notification.object);
    });
}
