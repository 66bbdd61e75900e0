#pragma once

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <cstdint>

// libjack's own handles, declared as its headers do.
using jack_client_t = struct _jack_client;
using jack_port_t = struct _jack_port;

/*
    A client of the test on a JACK server that plays a known signal on its
    one port "feeder:out", for tests that feed the program's input ports:
    a -20 dBFS 1 kHz sine, or a counting ramp (1 at its first frame and one
    more at every frame of every cycle the server runs, so a frame tells
    where in time it belongs; exact as a float for the tests' few minutes).

        JACKFeeder feeder(server.name());
        ASSERT_TRUE(feeder.isOpen() && feeder.connect("Mirovan:in_1"));

    The port may be connected to several ports (both inputs of a stereo
    pair get the same signal). The client closes with the object, unless
    its server went away (`serverWentAway`): libjack's close of such a
    client may wait for ever, so it is left open, as the program leaves
    its own.
*/
class JACKFeeder
{
public:
    enum class Signal
    {
        Sine,
        Ramp
    };
    static constexpr double frequency = 1000.0;
    static constexpr float amplitude = 0.1f; // -20 dBFS

    explicit JACKFeeder(const QByteArray &server, Signal signal = Signal::Sine);
    ~JACKFeeder();
    JACKFeeder(const JACKFeeder &) = delete;
    JACKFeeder &operator=(const JACKFeeder &) = delete;

    bool isOpen() const { return client_ && port_; }
    bool setBlockSize(std::uint32_t frames);
    bool connect(const char *destination);
    // Connects any output port of the server to any input port, as a
    // patchbay does.
    bool link(const char *source, const char *destination);
    // The ports connected to one of the server's ports, by full name.
    QStringList connections(const char *port) const;
    // The frames played so far.
    std::uint64_t framesPlayed() const noexcept { return frame_.load(std::memory_order_relaxed); }
    // The server's xruns told to this client since it opened: cycles in
    // which some client did not finish, so frames may rightly be missing.
    std::uint64_t xruns() const noexcept { return xruns_.load(std::memory_order_relaxed); }
    // Whether the server shut the client down (it ended or was killed).
    bool serverWentAway() const noexcept { return shutDown_.load(std::memory_order_acquire); }

private:
    static int process(std::uint32_t frames, void *self);

    const Signal signal_;
    jack_client_t *client_ = nullptr;
    jack_port_t *port_ = nullptr;
    double rate_ = 48000.0;
    std::atomic<std::uint64_t> frame_{0};
    std::atomic<std::uint64_t> xruns_{0};
    std::atomic<bool> shutDown_{false};
};
