#pragma once

#include <QByteArray>

#include <chrono>

/*
    A lease on one name of the test JACK servers' small fixed pool
    ("mirovan-test-0" to "mirovan-test-3"); a PrivateJACKServer runs only
    under such a name.

    jackd keeps an entry of a machine-wide table of eight servers per
    server name while it runs, and a run killed from outside leaves its
    entry behind; a server of the same name takes a stale entry over, so a
    fixed pool cannot fill the table however many runs were killed. A lock
    file per name (flock, which the system releases even when the process
    is killed) keeps programs that run at the same time off each other's
    names: the lease holds its name from construction to destruction,
    waiting up to `patience` for one to come free.

        PrivateJACKServerName lease;
        PrivateJACKServer server(lease.name());
*/
class PrivateJACKServerName
{
public:
    static constexpr int poolSize = 4;

    explicit PrivateJACKServerName(std::chrono::milliseconds patience = std::chrono::minutes(2));
    ~PrivateJACKServerName();
    PrivateJACKServerName(const PrivateJACKServerName &) = delete;
    PrivateJACKServerName &operator=(const PrivateJACKServerName &) = delete;

    // The name held; empty when none came free in time.
    const QByteArray &name() const noexcept { return name_; }

    static bool isPoolName(const QByteArray &name);

private:
    // Takes the lock of a free pool name; false when all are held.
    bool takeFreeName();

    QByteArray name_;
    int lockFile_ = -1;
};
