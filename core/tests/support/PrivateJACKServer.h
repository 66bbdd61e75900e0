#pragma once

#include <QByteArray>

#include <sys/types.h>

/*
    A jackd2 of the test's own on the dummy driver (no sound card, paced in
    real time, 512-frame periods unless told), started and stopped by the
    test, under a
    name of the test servers' pool that the test holds (see
    PrivateJACKServerName):

        PrivateJACKServerName lease;
        PrivateJACKServer server(lease.name());
        ASSERT_TRUE(server.start(48000));

    The server dies with the thread that started it, however the test ends
    (jackd keeps a slot of a small machine-wide table while it runs), and
    is stopped when the object goes. `start` returns once the server takes
    clients (Debian's jackd2 brings jackd and jack_wait).
*/
class PrivateJACKServer
{
public:
    explicit PrivateJACKServer(QByteArray name);
    ~PrivateJACKServer();
    PrivateJACKServer(const PrivateJACKServer &) = delete;
    PrivateJACKServer &operator=(const PrivateJACKServer &) = delete;

    const QByteArray &name() const noexcept { return name_; }
    bool isRunning() const noexcept { return pid_ > 0; }

    // Starts the server at `rate` and `periodFrames` a block (stopping a
    // running one first) and waits until it takes clients; false when it
    // does not, and for a name outside the pool (a killed run must leave no
    // entry that nothing takes over).
    bool start(int rate, int periodFrames = 512);
    // Ends the server without warning (SIGKILL): no goodbye to its clients.
    void kill();
    // Stops the server's process where it is (SIGSTOP), as a debugger or a
    // hung server does: it runs no cycle and answers nothing until resumed
    // (SIGCONT). Stopping the server resumes it first.
    void freeze();
    void resume();
    // Asks the server to end (SIGTERM), killing it when it does not, and
    // clears the entry a killed server left in jackd's table of servers.
    void stop();

private:
    bool launch(int rate, int periodFrames);
    void terminate();
    bool waitForExit(int milliseconds);

    QByteArray name_;
    pid_t pid_ = -1;
    // A server was killed and no server under the name ran since.
    bool leftItsEntry_ = false;
};
