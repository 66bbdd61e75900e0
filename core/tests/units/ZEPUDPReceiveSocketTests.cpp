/*
 * Exercises a UDP receive socket at three depths: the endpoint check by itself, group membership
 * as the kernel reports it, and the errors kept after a refused bind. The membership test opens a
 * socket inside a scope and compares the lists under /proc before and after the scope ends, so it
 * judges the kernel's state as well as what the socket says of itself. The bind test drives one
 * socket through a series of opens, so the order of its rows matters.
 */
#include "support/HeldUDPPort.h"
#include "support/MulticastLoopback.h"

#include "units/ZEPUDPReceiveSocket.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>

#include <arpa/inet.h>

using Failure = ZEPUDPReceiveSocket::Failure;
using Endpoint = ZEPUDPReceiveSocket::Endpoint;

namespace {

// The kernel's source filters of the thread's network (mcfilter, mcfilter6).
QString sourceFilters()
{
    // A list that cannot be opened adds nothing, so the text may be empty; the source-specific
    // rows, which expect to find their group, then fail.
    QString text;
    for (const char *name : {"mcfilter", "mcfilter6"}) {
        // The thread-self path follows the calling thread's network namespace, where /proc/net
        // would follow that of the process's main thread.
        QFile file(QStringLiteral("/proc/thread-self/net/") + QLatin1String(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromLatin1(file.readAll());
    }
    return text;
}

// How the source filter lists spell a group: IPv4 as 0x and the address
// in hexadecimal, IPv6 as the group lists do.
QString filterSpelling(const QString &group)
{
    in_addr v4;
    if (inet_pton(AF_INET, group.toLatin1().constData(), &v4) == 1)
        return QStringLiteral("0x%1").arg(ntohl(v4.s_addr), 8, 16, QLatin1Char('0'));
    return MulticastLoopback::kernelSpelling(group);
}

} // namespace

TEST(ZEPUDPReceiveSocket, ChecksEndpointsBeforeTouchingTheSystem)
{
    // Each refused row has one thing wrong, so its expected failure does not depend on the order
    // of the checks. "averyverylongname" has 17 characters, while Linux allows 15 before the
    // terminating null.
    const struct
    {
        const char *why;
        Endpoint endpoint;
        Failure failure;
    } cases[] = {
        {"IPv4 unicast", {"127.0.0.1", 5004, {}, {}}, Failure::None},
        {"IPv4 group with a source on an interface", {"239.69.1.1", 5004, "192.0.2.7", "eth0"}, Failure::None},
        {"PipeWire's default group", {"224.0.0.56", 46000, {}, {}}, Failure::None},
        {"IPv6 group with a source", {"ff3e::8000:1", 5004, "2001:db8::7", {}}, Failure::None},
        {"a host name", {"localhost", 5004, {}, {}}, Failure::BadAddress},
        {"an address with a command", {"239.69.1.1; rm", 5004, {}, {}}, Failure::BadAddress},
        {"a source for a unicast address", {"127.0.0.1", 5004, "192.0.2.7", {}}, Failure::BadSource},
        {"a source of the other family", {"239.69.1.1", 5004, "2001:db8::7", {}}, Failure::BadSource},
        {"a group as the source", {"239.69.1.1", 5004, "239.69.1.2", {}}, Failure::BadSource},
        {"a source that is a name", {"239.69.1.1", 5004, "sender", {}}, Failure::BadSource},
        {"an interface name too long", {"239.69.1.1", 5004, {}, "averyverylongname"}, Failure::BadInterface},
        {"an interface name with a slash", {"239.69.1.1", 5004, {}, "../eth0"}, Failure::BadInterface},
        {"an interface name with a space", {"239.69.1.1", 5004, {}, "eth 0"}, Failure::BadInterface},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZEPUDPReceiveSocket::check(c.endpoint), c.failure) << c.why;
}

// The kernel's own lists show each membership while the socket holds it
// and not after it closed: any-source and source-specific, IPv4 and IPv6,
// on the interface named or the routing table's.
TEST(ZEPUDPReceiveSocket, JoinsAndLeavesGroupsAsTheKernelListsThem)
{
    MulticastLoopback network;
    // An empty source means an any-source join. With `named` false the interface comes from the
    // network helper instead of being "lo".
    const struct
    {
        const char *group;
        const char *source;
        bool named;
    } memberships[] = {{"239.69.2.1", "", false}, {"232.69.2.2", "127.0.0.1", false}, {"239.69.2.4", "", true},
                       {"ff15::6902", "", false}, {"ff35::6903", "::1", false},       {"ff15::6904", "", true}};
    for (const auto &m : memberships) {
        SCOPED_TRACE(m.group);
        const QString spelling = MulticastLoopback::kernelSpelling(QString::fromLatin1(m.group));
        const QString filtered = filterSpelling(QString::fromLatin1(m.group));
        {
            // The inner scope destroys the socket before the lists are read again; without it the
            // membership would still be there.
            ZEPUDPReceiveSocket socket;
            ASSERT_EQ(socket.open({m.group, 0, m.source, m.named ? QStringLiteral("lo") : network.joinInterface()}),
                      Failure::None);
            EXPECT_TRUE(socket.isMember());
            // The endpoint asks for port 0, so a nonzero value here is the port the system picked.
            EXPECT_NE(socket.boundPort(), 0);
            EXPECT_TRUE(MulticastLoopback::joinedGroups().contains(spelling));
            if (*m.source) {
                EXPECT_TRUE(sourceFilters().contains(filtered)) << "source-specific";
            }
        }
        EXPECT_FALSE(MulticastLoopback::joinedGroups().contains(spelling));
        EXPECT_FALSE(sourceFilters().contains(filtered));
    }
    ZEPUDPReceiveSocket socket;
    // The name is well formed, so the refusal is NoSuchInterface and not BadInterface.
    EXPECT_EQ(socket.open({"239.69.2.1", 0, {}, "nosuch9"}), Failure::NoSuchInterface);
    EXPECT_EQ(socket.descriptor(), -1);
    EXPECT_FALSE(socket.isMember());
}

// A bind the system refuses keeps its cause: a port another program holds
// is told apart from the other failures, and each gives the system's
// error number, which the next open forgets.
TEST(ZEPUDPReceiveSocket, ABindTheSystemRefusesKeepsItsCause)
{
    const HeldUDPPort held;
    // Port 0 would let the system pick a free port, and the rows that expect a conflict would meet
    // none.
    ASSERT_NE(held.port(), 0);
    const struct
    {
        const char *why;
        Endpoint endpoint;
        Failure failure;
        int systemError;
    } cases[] = {
        {"the held port on every address", {"0.0.0.0", held.port(), {}, {}}, Failure::PortInUse, EADDRINUSE},
        {"the held port on loopback", {"127.0.0.1", held.port(), {}, {}}, Failure::PortInUse, EADDRINUSE},
        {"an address of no interface of this machine", {"192.0.2.1", 0, {}, {}}, Failure::CannotBind, EADDRNOTAVAIL},
        {"a port the system picks", {"127.0.0.1", 0, {}, {}}, Failure::None, 0},
        {"the held port again", {"0.0.0.0", held.port(), {}, {}}, Failure::PortInUse, EADDRINUSE},
        {"a host name", {"localhost", 0, {}, {}}, Failure::BadAddress, 0},
    };
    // Shared by all rows: the open after the successful one must drop the earlier descriptor, and
    // the host name, refused with no system error, must clear the EADDRINUSE left by the row
    // before it.
    ZEPUDPReceiveSocket socket;
    for (const auto &c : cases) {
        EXPECT_EQ(socket.open(c.endpoint), c.failure) << c.why;
        EXPECT_EQ(socket.systemError(), c.systemError) << c.why;
        EXPECT_EQ(socket.descriptor() >= 0, c.failure == Failure::None) << c.why;
    }
}
