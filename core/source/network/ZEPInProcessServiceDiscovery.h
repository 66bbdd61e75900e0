#pragma once

#include "network/ZEPServiceDiscovery.h"

#include <list>
#include <optional>

/*
    Service discovery inside this process: a directory of the services
    published through it, for tests that must not depend on a daemon.
    A published service resolves to 127.0.0.1 at its port; `advertise`
    enters a service with addresses of the test's choice (a peer elsewhere,
    an IPv6-only service). A second publication of a name that stands
    fails with `NameCollision`; a resolution of a name that is not there
    fails with `ResolvingTimedOut` once its time is up.

    One thread; destroy it after every request made of it.
*/
class ZEPInProcessServiceDiscovery : public ZEPServiceDiscovery
{
public:
    ZEPInProcessServiceDiscovery() = default;
    ~ZEPInProcessServiceDiscovery() override;
    ZEPInProcessServiceDiscovery(const ZEPInProcessServiceDiscovery &) = delete;
    ZEPInProcessServiceDiscovery &operator=(const ZEPInProcessServiceDiscovery &) = delete;

    std::unique_ptr<Request> publish(const ZEPNetService &service, quint16 port, PublishHandler handler) override;
    std::unique_ptr<Request> resolve(const ZEPNetService &service, double timeoutSeconds,
                                     ResolveHandler handler) override;

    // Enters the service with these addresses for as long as the request lives.
    [[nodiscard]] std::unique_ptr<Request> advertise(const ZEPNetService &service, std::vector<Address> addresses);
    // The addresses a service stands at now; none when it is not there.
    std::optional<std::vector<Address>> addressesOf(const ZEPNetService &service) const;

private:
    struct Entry
    {
        ZEPNetService service;
        std::vector<Address> addresses;
    };
    class Registration;
    class Resolution;

    std::list<Entry> entries_;
};
