/*
 * Publishes and resolves network services through the Avahi daemon, with one client made on first
 * need and shared by the requests. Publishing and resolving each return a request object that owns
 * its Avahi group or resolver and hands Avahi its own address for the callback. Results, including
 * failures met while starting, are queued on the event loop, so a handler runs only after the
 * caller's call has returned. Destroying a request frees its Avahi object and drops an answer
 * still queued.
 */
#include "network/ZEPAvahiServiceDiscovery.h"

#include "network/ZEPAvahiQtPoll.h"
#include "network/ZEPNetworkError.h"

#include <QObject>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>

#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Avahi takes the default domain as null.
QByteArray avahiDomain(const QString &domain)
{
    return domain.isEmpty() ? QByteArray() : domain.toUtf8();
}

const char *avahiText(const QByteArray &text)
{
    // constData() of a null array points to an empty string, not to null, so the default domain
    // has to be told apart with isNull().
    return text.isNull() ? nullptr : text.constData();
}

// Avahi gives the address in network byte order, so it is copied as it stands, but the port in
// host order: 8080 (hex 1F90) is stored as the bytes 1F 90. Any other protocol returns the address
// as constructed.
ZEPServiceDiscovery::Address avahiAddress(const AvahiAddress &found, quint16 port)
{
    ZEPServiceDiscovery::Address address;
    if (found.proto == AVAHI_PROTO_INET) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&address.storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = found.data.ipv4.address;
        address.length = sizeof(sockaddr_in);
    } else if (found.proto == AVAHI_PROTO_INET6) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address.storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        std::memcpy(&v6->sin6_addr, found.data.ipv6.address, sizeof v6->sin6_addr);
        address.length = sizeof(sockaddr_in6);
    }
    return address;
}

qint64 avahiPublishFailure(int avahiError)
{
    switch (avahiError) {
    case AVAHI_ERR_COLLISION:
        return ZEPNetworkError::NameCollision;
    case AVAHI_ERR_NO_DAEMON:
    case AVAHI_ERR_DISCONNECTED:
        return ZEPNetworkError::DiscoveryUnavailable;
    default:
        return ZEPNetworkError::PublishingFailed;
    }
}

qint64 avahiResolveFailure(int avahiError)
{
    switch (avahiError) {
    // Avahi's own timeout gets the same code as the resolution's timer, so a handler cannot tell
    // which of the two ran out.
    case AVAHI_ERR_TIMEOUT:
        return ZEPNetworkError::ResolvingTimedOut;
    case AVAHI_ERR_NOT_FOUND:
        return ZEPNetworkError::ServiceNotFound;
    case AVAHI_ERR_NO_DAEMON:
    case AVAHI_ERR_DISCONNECTED:
        return ZEPNetworkError::DiscoveryUnavailable;
    default:
        return ZEPNetworkError::ResolvingFailed;
    }
}

} // namespace

// An entry group holding the one service; freeing it withdraws it.
class ZEPAvahiServiceDiscovery::Publication : public ZEPServiceDiscovery::Request
{
public:
    explicit Publication(PublishHandler handler) : handler_(std::move(handler)) {}
    ~Publication() override
    {
        // Freed before the members go, since the group's callback works on this object. The group
        // is null when start() had no client or could not make one.
        if (group_)
            avahi_entry_group_free(group_);
    }
    Publication(const Publication &) = delete;
    Publication &operator=(const Publication &) = delete;

    void start(AvahiClient *client, const ZEPNetService &service, quint16 port)
    {
        if (!client) {
            answer(ZEPNetworkError::DiscoveryUnavailable);
            return;
        }
        // Avahi may call groupChanged() before this returns, so that function uses the group it is
        // passed and not group_.
        group_ = avahi_entry_group_new(client, &Publication::groupChanged, this);
        if (!group_) {
            answer(avahiPublishFailure(avahi_client_errno(client)));
            return;
        }
        const QByteArray name = service.name.toUtf8();
        const QByteArray type = service.type.toUtf8();
        const QByteArray domain = avahiDomain(service.domain);
        // Announced on all interfaces, over IPv4 only. The null before the port stands for this
        // machine's own host name; the one after it ends an empty list of TXT strings.
        int result = avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                                   name.constData(), type.constData(), avahiText(domain), nullptr, port,
                                                   nullptr);
        // Nothing is announced before the commit, and a good result only means the request was
        // accepted: success is reported by groupChanged() once the group is established.
        if (result == AVAHI_OK)
            result = avahi_entry_group_commit(group_);
        if (result != AVAHI_OK)
            answer(avahiPublishFailure(result));
    }

private:
    static void groupChanged(AvahiEntryGroup *group, AvahiEntryGroupState state, void *userdata)
    {
        auto *publication = static_cast<Publication *>(userdata);
        // The uncommitted and registering states give no answer. Nothing limits the answers to
        // one: a handler told 0 can later be told of a collision.
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED)
            publication->answer(0);
        else if (state == AVAHI_ENTRY_GROUP_COLLISION)
            publication->answer(ZEPNetworkError::NameCollision);
        else if (state == AVAHI_ENTRY_GROUP_FAILURE)
            publication->answer(avahiPublishFailure(avahi_client_errno(avahi_entry_group_get_client(group))));
    }

    // Through the event loop: the handler may let the publication go.
    void answer(qint64 failure)
    {
        // With context_ as the receiver, a publication destroyed before the timer fires takes the
        // pending call with it.
        QTimer::singleShot(0, &context_, [this, failure] {
            if (handler_)
                handler_(failure);
        });
    }

    PublishHandler handler_;
    AvahiEntryGroup *group_ = nullptr;
    QObject context_;
};

class ZEPAvahiServiceDiscovery::Resolution : public ZEPServiceDiscovery::Request
{
public:
    explicit Resolution(ResolveHandler handler) : handler_(std::move(handler)) {}
    ~Resolution() override { stop(); }
    Resolution(const Resolution &) = delete;
    Resolution &operator=(const Resolution &) = delete;

    void start(AvahiClient *client, const ZEPNetService &service, double timeoutSeconds)
    {
        if (!client) {
            answer(ZEPNetworkError::DiscoveryUnavailable, {});
            return;
        }
        const QByteArray name = service.name.toUtf8();
        const QByteArray type = service.type.toUtf8();
        const QByteArray domain = avahiDomain(service.domain);
        // Either IP version will do, both for the query and for the address found.
        resolver_ = avahi_service_resolver_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name.constData(),
                                               type.constData(), avahiText(domain), AVAHI_PROTO_UNSPEC,
                                               AvahiLookupFlags(0), &Resolution::resolverAnswered, this);
        if (!resolver_) {
            answer(avahiResolveFailure(avahi_client_errno(client)), {});
            return;
        }
        // A limit of the caller's beside Avahi's own, started only once there is a resolver to
        // wait for. Whichever ends first gives the answer.
        timeout_.setSingleShot(true);
        QObject::connect(&timeout_, &QTimer::timeout, &context_,
                         [this] { answer(ZEPNetworkError::ResolvingTimedOut, {}); });
        timeout_.start(ZEPServiceDiscovery::timeLimit(timeoutSeconds));
    }

private:
    static void resolverAnswered(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                                 const char *, const char *, const char *, const char *, const AvahiAddress *address,
                                 uint16_t port, AvahiStringList *, AvahiLookupResultFlags, void *userdata)
    {
        auto *resolution = static_cast<Resolution *>(userdata);
        // A success carries exactly one address; a failure carries an empty list and the code made
        // from the client's last error.
        if (event == AVAHI_RESOLVER_FOUND && address)
            resolution->answer(0, {avahiAddress(*address, port)});
        else
            resolution->answer(avahiResolveFailure(avahi_client_errno(avahi_service_resolver_get_client(resolver))),
                               {});
    }

    void stop()
    {
        // Runs from the queued answer and again from the destructor; the null left in resolver_
        // keeps the resolver from being freed twice.
        timeout_.stop();
        if (resolver_)
            avahi_service_resolver_free(resolver_);
        resolver_ = nullptr;
    }

    // Through the event loop: the resolver is not freed inside its own
    // callback, and the handler may let the resolution go.
    // The first answer is the one: the resolver may find the service on
    // several interfaces.
    void answer(qint64 failure, std::vector<Address> addresses)
    {
        if (answered_)
            return;
        // Set now and not in the queued call, because the resolver lives on until then and may
        // report again.
        answered_ = true;
        timeout_.stop();
        QTimer::singleShot(0, &context_, [this, failure, addresses = std::move(addresses)] {
            stop();
            if (handler_)
                handler_(failure, addresses);
        });
    }

    ResolveHandler handler_;
    bool answered_ = false;
    QTimer timeout_;
    AvahiServiceResolver *resolver_ = nullptr;
    QObject context_;
};

ZEPAvahiServiceDiscovery::ZEPAvahiServiceDiscovery() : poll_(std::make_unique<ZEPAvahiQtPoll>()) {}

ZEPAvahiServiceDiscovery::~ZEPAvahiServiceDiscovery()
{
    // This runs before poll_ is destroyed, which the client still needs to free its watches and
    // timeouts. Avahi frees a client's groups and resolvers along with it, so requests must be let
    // go before this object.
    if (client_)
        avahi_client_free(client_);
}

AvahiClient *ZEPAvahiServiceDiscovery::client()
{
    if (client_ && avahi_client_get_state(client_) == AVAHI_CLIENT_FAILURE) {
        avahi_client_free(client_);
        client_ = nullptr;
    }
    // A failed attempt leaves client_ null, so the next request tries again. Without flags, Avahi
    // fails at once when no daemon is running instead of waiting for one.
    if (!client_) {
        int error = 0;
        client_ = avahi_client_new(poll_->poll(), AvahiClientFlags(0), nullptr, nullptr, &error);
        if (!client_)
            qWarning("ZEPAvahiServiceDiscovery: no Avahi daemon to talk to (%s)", avahi_strerror(error));
    }
    return client_;
}

std::unique_ptr<ZEPServiceDiscovery::Request> ZEPAvahiServiceDiscovery::publish(const ZEPNetService &service,
                                                                                quint16 port, PublishHandler handler)
{
    auto publication = std::make_unique<Publication>(std::move(handler));
    // The client may be null: start() then queues DiscoveryUnavailable, so the caller gets a
    // request object either way.
    publication->start(client(), service, port);
    return publication;
}

std::unique_ptr<ZEPServiceDiscovery::Request>
ZEPAvahiServiceDiscovery::resolve(const ZEPNetService &service, double timeoutSeconds, ResolveHandler handler)
{
    // Made on the heap before it starts, because Avahi keeps its address, which must stay the same
    // when ownership passes to the caller.
    auto resolution = std::make_unique<Resolution>(std::move(handler));
    resolution->start(client(), service, timeoutSeconds);
    return resolution;
}
