/*
 * Keeps the published services in a list and answers lookups by searching it from the front, all
 * within the process. An entry lives as long as the request handed back for it: destroying the
 * request takes the entry out. Handlers run later, from single-shot timers bound to a QObject
 * inside the request, so a destroyed request is never answered.
 */
#include "network/ZEPInProcessServiceDiscovery.h"

#include "network/ZEPNetworkError.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

// An entry of the directory, removed when the request goes.
class ZEPInProcessServiceDiscovery::Registration : public ZEPServiceDiscovery::Request
{
public:
    // A std::list iterator stays valid while other entries come and go, so requests may be
    // destroyed in any order; the list itself must outlive them.
    Registration(std::list<Entry> &entries, std::list<Entry>::iterator entry) : entries_(entries), entry_(entry) {}
    ~Registration() override { entries_.erase(entry_); }
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;

    // Answers come through the event loop, and not after the request went.
    QObject context;

private:
    std::list<Entry> &entries_;
    std::list<Entry>::iterator entry_;
};

class ZEPInProcessServiceDiscovery::Resolution : public ZEPServiceDiscovery::Request
{
public:
    QObject context;
};

ZEPInProcessServiceDiscovery::~ZEPInProcessServiceDiscovery() = default;

std::unique_ptr<ZEPServiceDiscovery::Request>
ZEPInProcessServiceDiscovery::publish(const ZEPNetService &service, quint16 port, PublishHandler handler)
{
    // Looked up before advertise adds the new entry, which the search would otherwise find and
    // report as a collision with itself.
    const bool taken = addressesOf(service).has_value();
    auto registration = advertise(service, {Address::fromText(QStringLiteral("127.0.0.1"), port)});
    // The downcast holds because advertise makes nothing but a Registration.
    auto *context = &static_cast<Registration *>(registration.get())->context;
    // The one that stood keeps the name; the newcomer's entry is never found first.
    QTimer::singleShot(0, context, [handler = std::move(handler), taken] {
        if (handler)
            handler(taken ? qint64(ZEPNetworkError::NameCollision) : 0);
    });
    return registration;
}

std::unique_ptr<ZEPServiceDiscovery::Request> ZEPInProcessServiceDiscovery::advertise(const ZEPNetService &service,
                                                                                      std::vector<Address> addresses)
{
    entries_.push_back({service, std::move(addresses)});
    return std::make_unique<Registration>(entries_, std::prev(entries_.end()));
}

std::optional<std::vector<ZEPServiceDiscovery::Address>>
ZEPInProcessServiceDiscovery::addressesOf(const ZEPNetService &service) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&service](const Entry &entry) { return entry.service == service; });
    if (found == entries_.end())
        return std::nullopt;
    return found->addresses;
}

std::unique_ptr<ZEPServiceDiscovery::Request>
ZEPInProcessServiceDiscovery::resolve(const ZEPNetService &service, double timeoutSeconds, ResolveHandler handler)
{
    auto resolution = std::make_unique<Resolution>();
    std::optional<std::vector<Address>> addresses = addressesOf(service);
    // The directory is searched once, now: a service entered while the time runs is not noticed,
    // and one found is answered with these addresses even if it is withdrawn before the timer
    // fires.
    const auto delay = addresses ? std::chrono::milliseconds(0) : timeLimit(timeoutSeconds);
    QTimer::singleShot(delay, &resolution->context, [handler = std::move(handler), addresses = std::move(addresses)] {
        if (!handler)
            return;
        if (addresses)
            handler(0, *addresses);
        else
            handler(ZEPNetworkError::ResolvingTimedOut, {});
    });
    return resolution;
}
