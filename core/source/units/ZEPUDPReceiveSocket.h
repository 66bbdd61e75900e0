#pragma once

#include <QString>

#include <netinet/in.h>
#include <sys/socket.h>

/*
    A UDP socket that receives on one address and port. A local unicast
    address is bound as it is. A multicast group (IPv4 224.0.0.0/4, IPv6
    ff00::/8) is bound and joined on one interface: the one named, or, with
    no name, the one the routing table picks for the group (the default
    route's unless a multicast route says otherwise). With a source address
    the membership is source-specific: only that sender's datagrams to the
    group arrive. The socket gets only the groups it joined itself (not
    those other sockets of the machine joined), and several receivers may
    share a group's port, as multicast receivers usually do.

    `close` leaves the group before the socket goes; the destructor closes.
    IPv6 groups of link-local scope (ff02::...) need a named interface.

    Addresses are numeric texts only: no name is ever looked up.
*/
class ZEPUDPReceiveSocket
{
public:
    struct Endpoint
    {
        QString address; // local unicast address or multicast group
        quint16 port = 0; // 0: a free port (unicast only makes sense)
        QString source; // empty: any source
        QString interfaceName; // empty: the routing table's choice
    };

    enum class Failure
    {
        None,
        BadAddress, // not a numeric IPv4 or IPv6 address
        BadSource, // a source without a group, of another family, or not unicast
        BadInterface, // not a possible interface name
        NoSuchInterface, // no interface of that name on this machine
        CannotOpen,
        PortInUse, // another socket of the machine holds the address and port
        CannotBind,
        CannotJoin,
    };

    ZEPUDPReceiveSocket() = default;
    ~ZEPUDPReceiveSocket();
    ZEPUDPReceiveSocket(const ZEPUDPReceiveSocket &) = delete;
    ZEPUDPReceiveSocket &operator=(const ZEPUDPReceiveSocket &) = delete;

    // Checks the endpoint's texts without asking the system.
    static Failure check(const Endpoint &endpoint);
    // Closes any socket held, then opens, binds and (for a group) joins.
    Failure open(const Endpoint &endpoint);
    // Leaves the group, if any, and closes the socket.
    void close() noexcept;

    int descriptor() const noexcept { return descriptor_; }
    // The bound port; 0 while closed.
    quint16 boundPort() const noexcept;
    // Whether the socket is a member of a group now.
    bool isMember() const noexcept { return member_; }
    // The system's error number of the call that failed the last `open`
    // (opening, binding or joining); 0 when it opened or its texts failed.
    int systemError() const noexcept { return systemError_; }

    // The socket address of a numeric text address; false for any other text.
    static bool parseAddress(const QString &text, quint16 port, sockaddr_storage &address, socklen_t &length);
    static bool isMulticast(const sockaddr_storage &address) noexcept;

private:
    Failure bindAndJoin(const Endpoint &endpoint, const sockaddr_storage &address, socklen_t length);
    Failure bindTo(const sockaddr_storage &address, socklen_t length);
    bool changeMembership(bool join) noexcept;

    int descriptor_ = -1;
    bool member_ = false;
    int systemError_ = 0;
    // The membership, kept to leave it exactly as it was joined.
    sockaddr_storage group_{};
    sockaddr_storage source_{};
    bool sourceSpecific_ = false;
    unsigned interfaceIndex_ = 0;
};
