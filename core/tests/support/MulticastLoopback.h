#pragma once

#include <QString>

/*
    Multicast for tests, without reaching any other machine. Made on a
    thread, it moves that thread into a network namespace of its own whose
    only interface is a loopback carrying multicast (IPv4 224.0.0.0/4 and
    IPv6 ff00::/8 routed to it); sockets the thread opens and programs it
    starts (ffmpeg, gst-launch-1.0) live there too. Where the process may
    not make a namespace, the thread stays where it is and tests use the
    host's loopback interface instead, sending with TTL 0 from 127.0.0.1,
    so nothing leaves the machine. Destroyed, the thread returns to its
    former namespace.
*/
class MulticastLoopback
{
public:
    MulticastLoopback();
    ~MulticastLoopback();
    MulticastLoopback(const MulticastLoopback &) = delete;
    MulticastLoopback &operator=(const MulticastLoopback &) = delete;

    // Whether the thread runs in the private namespace.
    bool isolated() const noexcept { return formerNamespace_ >= 0; }
    // The interface to join groups on: empty (the routing table's choice,
    // which is loopback) in the namespace, loopback on the host.
    QString joinInterface() const { return isolated() ? QString() : QStringLiteral("lo"); }

    // The groups the thread's network has joined, as the kernel lists them
    // (/proc/.../net/igmp and igmp6), in its hexadecimal spelling (see
    // `kernelSpelling`).
    static QString joinedGroups();
    // How the kernel's lists spell a numeric group address.
    static QString kernelSpelling(const QString &group);

private:
    int formerNamespace_ = -1;
};
