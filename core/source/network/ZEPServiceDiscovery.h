#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <sys/socket.h>

// A network service by its DNS service-discovery names: the domain (empty
// for the default, "local"), the type ("_example._tcp") and the instance
// name.
struct ZEPNetService
{
    QString domain;
    QString type;
    QString name;

    bool operator==(const ZEPNetService &) const = default;
};

/*
    Publishes and resolves network services. The framework's acceptor and
    initiator use it; which backend serves it is set once for the program:
    Avahi (`ZEPAvahiServiceDiscovery`, the default) or the in-process
    directory tests use (`ZEPInProcessServiceDiscovery`).

        std::unique_ptr<ZEPServiceDiscovery::Request> request = discovery.publish(service, port,
            [](qint64 failure) { ... }); // 0, or a ZEPNetworkError code

    Answers come later on the thread that asked, through its event loop,
    never from inside `publish` or `resolve`; letting the request go
    withdraws the publication or ends the resolution, and no answer comes
    after that. A handler may let its request go; the addresses it was
    handed stay valid until it returns. A backend is used on one thread.
*/
class ZEPServiceDiscovery
{
public:
    // One resolved socket address of a service (IPv4 or IPv6, with port).
    struct Address
    {
        sockaddr_storage storage{};
        socklen_t length = 0;

        int family() const noexcept { return storage.ss_family; }
        // From numeric text ("127.0.0.1", "::1"); an empty address when the
        // text is neither.
        static Address fromText(const QString &host, quint16 port);
    };

    // A publication or resolution in progress; dropping it withdraws it.
    class Request
    {
    public:
        virtual ~Request() = default;
    };

    // 0 when published; a `ZEPNetworkError` code when it failed (also
    // after a publication stood, when another service takes its name).
    using PublishHandler = std::function<void(qint64 failure)>;
    // 0 with the service's addresses, or a `ZEPNetworkError` code.
    using ResolveHandler = std::function<void(qint64 failure, const std::vector<Address> &addresses)>;

    virtual ~ZEPServiceDiscovery() = default;

    // Publishes the service at `port` of this machine's IPv4 addresses;
    // null when no publication can be made of it.
    [[nodiscard]] virtual std::unique_ptr<Request> publish(const ZEPNetService &service, quint16 port,
                                                           PublishHandler handler) = 0;
    // Looks the service's addresses up, giving up after `timeoutSeconds`.
    [[nodiscard]] virtual std::unique_ptr<Request> resolve(const ZEPNetService &service, double timeoutSeconds,
                                                           ResolveHandler handler) = 0;

    // A caller's time limit in seconds for a timer: negative and NaN give
    // none, and at most an hour is waited.
    static std::chrono::milliseconds timeLimit(double seconds) noexcept;

    // The program's backend: the one set, else Avahi. Main thread.
    static ZEPServiceDiscovery &shared();
    // Not owned; null goes back to Avahi.
    static void setShared(ZEPServiceDiscovery *discovery);
};
