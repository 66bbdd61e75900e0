#pragma once

#include "network/ZEPServiceDiscovery.h"

#include <memory>

struct AvahiClient;
class ZEPAvahiQtPoll;

/*
    Service discovery through the Avahi daemon (over the D-Bus system bus),
    the program's default backend. The client is made on first use, and
    again on a later use after the daemon could not be reached; without a
    daemon, requests fail with `DiscoveryUnavailable`. Services are
    published on IPv4; a resolution answers with the first address found.

    One thread: the one whose event loop serves Avahi's client. Destroy it
    after every request made of it (the client takes its publications and
    resolutions with it).
*/
class ZEPAvahiServiceDiscovery : public ZEPServiceDiscovery
{
public:
    ZEPAvahiServiceDiscovery();
    ~ZEPAvahiServiceDiscovery() override;
    ZEPAvahiServiceDiscovery(const ZEPAvahiServiceDiscovery &) = delete;
    ZEPAvahiServiceDiscovery &operator=(const ZEPAvahiServiceDiscovery &) = delete;

    std::unique_ptr<Request> publish(const ZEPNetService &service, quint16 port, PublishHandler handler) override;
    std::unique_ptr<Request> resolve(const ZEPNetService &service, double timeoutSeconds,
                                     ResolveHandler handler) override;

private:
    class Publication;
    class Resolution;

    // The client, made when missing; null when the daemon cannot be reached.
    AvahiClient *client();

    std::unique_ptr<ZEPAvahiQtPoll> poll_;
    AvahiClient *client_ = nullptr;
};
