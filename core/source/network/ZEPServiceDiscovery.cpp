#include "network/ZEPServiceDiscovery.h"

#include "network/ZEPAvahiServiceDiscovery.h"

#include <arpa/inet.h>
#include <cmath>
#include <netinet/in.h>

namespace {

ZEPServiceDiscovery *&chosenServiceDiscovery()
{
    static ZEPServiceDiscovery *chosen = nullptr;
    return chosen;
}

} // namespace

ZEPServiceDiscovery &ZEPServiceDiscovery::shared()
{
    if (ZEPServiceDiscovery *chosen = chosenServiceDiscovery())
        return *chosen;
    static ZEPAvahiServiceDiscovery avahi;
    return avahi;
}

void ZEPServiceDiscovery::setShared(ZEPServiceDiscovery *discovery)
{
    chosenServiceDiscovery() = discovery;
}

std::chrono::milliseconds ZEPServiceDiscovery::timeLimit(double seconds) noexcept
{
    constexpr double longest = 3600.0;
    return std::chrono::milliseconds(seconds > 0.0 ? qint64(std::fmin(seconds, longest) * 1000.0) : 0);
}

ZEPServiceDiscovery::Address ZEPServiceDiscovery::Address::fromText(const QString &host, quint16 port)
{
    Address address;
    const QByteArray text = host.toLatin1();
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address.storage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address.storage);
    if (::inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        address.length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        address.length = sizeof(sockaddr_in6);
    }
    return address;
}
