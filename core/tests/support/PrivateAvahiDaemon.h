#pragma once

#include "support/MulticastLoopback.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

/*
    An Avahi daemon of the test's own, on a D-Bus system bus of its own, in
    a network namespace whose only interface is loopback (MulticastLoopback:
    the calling thread moves there, and so do the programs it starts), so
    no announcement leaves the machine and the machine's own daemon, if it
    has one, is not touched. The daemon's run folder is a private mount.

    libdbus reads the system bus's address once per process, so every
    private bus of the process listens at one path, and the process's
    DBUS_SYSTEM_BUS_ADDRESS names it from the first use on
    (`usePrivateBus`): while no such daemon lives, Avahi's clients find no
    daemon there.

    Needs the right to make namespaces and mounts (root, as in CI); where
    that is missing, or the daemon does not start, `running` is false and
    `whyNot` says why: tests skip then.
*/
class PrivateAvahiDaemon
{
public:
    PrivateAvahiDaemon();
    ~PrivateAvahiDaemon();
    PrivateAvahiDaemon(const PrivateAvahiDaemon &) = delete;
    PrivateAvahiDaemon &operator=(const PrivateAvahiDaemon &) = delete;

    bool running() const noexcept { return whyNot_.isEmpty(); }
    const QString &whyNot() const noexcept { return whyNot_; }

    // Points the process's system bus at the private path; where it
    // listens, when a daemon lives.
    static QString usePrivateBus();

private:
    bool startBus();
    bool startDaemon();

    std::unique_ptr<MulticastLoopback> loopback_;
    QTemporaryDir folder_;
    QProcess bus_;
    QProcess daemon_;
    QString whyNot_;
};
