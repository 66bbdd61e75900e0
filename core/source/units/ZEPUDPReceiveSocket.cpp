#include "units/ZEPUDPReceiveSocket.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <unistd.h>

namespace {

// Room for bursts: senders without pacing (ffmpeg reading a file) send a
// second of audio in a few milliseconds.
constexpr int receiveBufferBytes = 1 << 20;

bool validInterfaceName(const QString &name)
{
    if (name.isEmpty())
        return true;
    if (name.size() >= IF_NAMESIZE || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == QLatin1Char('/') || c == QLatin1Char(':'))
            return false;
    return true;
}

int protocolLevel(const sockaddr_storage &address) noexcept
{
    return address.ss_family == AF_INET ? IPPROTO_IP : IPPROTO_IPV6;
}

bool setOption(int socket, int level, int option, int value) noexcept
{
    return ::setsockopt(socket, level, option, &value, sizeof value) == 0;
}

} // namespace

ZEPUDPReceiveSocket::~ZEPUDPReceiveSocket()
{
    close();
}

bool ZEPUDPReceiveSocket::parseAddress(const QString &text, quint16 port, sockaddr_storage &address, socklen_t &length)
{
    std::memset(&address, 0, sizeof address);
    const QByteArray bytes = text.toLatin1();
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
    if (inet_pton(AF_INET, bytes.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        return true;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
    if (inet_pton(AF_INET6, bytes.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

bool ZEPUDPReceiveSocket::isMulticast(const sockaddr_storage &address) noexcept
{
    if (address.ss_family == AF_INET)
        return IN_MULTICAST(ntohl(reinterpret_cast<const sockaddr_in &>(address).sin_addr.s_addr));
    return address.ss_family == AF_INET6
           && IN6_IS_ADDR_MULTICAST(&reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr);
}

ZEPUDPReceiveSocket::Failure ZEPUDPReceiveSocket::check(const Endpoint &endpoint)
{
    sockaddr_storage address, source;
    socklen_t length = 0;
    if (!parseAddress(endpoint.address, endpoint.port, address, length))
        return Failure::BadAddress;
    if (!endpoint.source.isEmpty()
        && (!isMulticast(address) || !parseAddress(endpoint.source, 0, source, length)
            || source.ss_family != address.ss_family || isMulticast(source)))
        return Failure::BadSource;
    if (!validInterfaceName(endpoint.interfaceName))
        return Failure::BadInterface;
    return Failure::None;
}

ZEPUDPReceiveSocket::Failure ZEPUDPReceiveSocket::open(const Endpoint &endpoint)
{
    close();
    systemError_ = 0;
    if (const Failure failure = check(endpoint); failure != Failure::None)
        return failure;
    sockaddr_storage address;
    socklen_t length = 0;
    parseAddress(endpoint.address, endpoint.port, address, length);
    descriptor_ = ::socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor_ < 0) {
        systemError_ = errno;
        return Failure::CannotOpen;
    }
    setOption(descriptor_, SOL_SOCKET, SO_RCVBUF, receiveBufferBytes);
    const Failure failure = bindAndJoin(endpoint, address, length);
    if (failure != Failure::None)
        close();
    return failure;
}

ZEPUDPReceiveSocket::Failure ZEPUDPReceiveSocket::bindAndJoin(const Endpoint &endpoint, const sockaddr_storage &address,
                                                              socklen_t length)
{
    if (!isMulticast(address))
        return bindTo(address, length);
    const QByteArray name = endpoint.interfaceName.toLatin1();
    interfaceIndex_ = name.isEmpty() ? 0 : if_nametoindex(name.constData());
    if (!name.isEmpty() && interfaceIndex_ == 0)
        return Failure::NoSuchInterface;
    // Only the groups this socket joins, not every group of the machine
    // that happens to use the same port.
    const bool v4 = address.ss_family == AF_INET;
    setOption(descriptor_, protocolLevel(address), v4 ? IP_MULTICAST_ALL : IPV6_MULTICAST_ALL, 0);
    setOption(descriptor_, SOL_SOCKET, SO_REUSEADDR, 1);
    // Bound to the group, the socket gets nothing sent to the port's
    // unicast addresses.
    sockaddr_storage bound = address;
    if (!v4)
        reinterpret_cast<sockaddr_in6 &>(bound).sin6_scope_id = interfaceIndex_;
    if (const Failure failure = bindTo(bound, length); failure != Failure::None)
        return failure;
    group_ = address;
    sourceSpecific_ = !endpoint.source.isEmpty();
    socklen_t sourceLength = 0;
    if (sourceSpecific_)
        parseAddress(endpoint.source, 0, source_, sourceLength);
    member_ = changeMembership(true);
    if (member_)
        return Failure::None;
    systemError_ = errno;
    return Failure::CannotJoin;
}

ZEPUDPReceiveSocket::Failure ZEPUDPReceiveSocket::bindTo(const sockaddr_storage &address, socklen_t length)
{
    if (::bind(descriptor_, reinterpret_cast<const sockaddr *>(&address), length) == 0)
        return Failure::None;
    systemError_ = errno;
    return systemError_ == EADDRINUSE ? Failure::PortInUse : Failure::CannotBind;
}

bool ZEPUDPReceiveSocket::changeMembership(bool join) noexcept
{
    const int level = protocolLevel(group_);
    if (sourceSpecific_) {
        group_source_req request{};
        request.gsr_interface = interfaceIndex_;
        std::memcpy(&request.gsr_group, &group_, sizeof group_);
        std::memcpy(&request.gsr_source, &source_, sizeof source_);
        return ::setsockopt(descriptor_, level, join ? MCAST_JOIN_SOURCE_GROUP : MCAST_LEAVE_SOURCE_GROUP, &request,
                            sizeof request)
               == 0;
    }
    if (group_.ss_family == AF_INET) {
        ip_mreqn request{};
        request.imr_multiaddr = reinterpret_cast<const sockaddr_in &>(group_).sin_addr;
        request.imr_ifindex = int(interfaceIndex_);
        return ::setsockopt(descriptor_, level, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request, sizeof request)
               == 0;
    }
    ipv6_mreq request{};
    request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6 &>(group_).sin6_addr;
    request.ipv6mr_interface = interfaceIndex_;
    return ::setsockopt(descriptor_, level, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &request, sizeof request) == 0;
}

void ZEPUDPReceiveSocket::close() noexcept
{
    if (member_)
        changeMembership(false);
    member_ = false;
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

quint16 ZEPUDPReceiveSocket::boundPort() const noexcept
{
    if (descriptor_ < 0)
        return 0;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(descriptor_, reinterpret_cast<sockaddr *>(&bound), &length) != 0)
        return 0;
    return ntohs(bound.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in &>(bound).sin_port
                                            : reinterpret_cast<const sockaddr_in6 &>(bound).sin6_port);
}
