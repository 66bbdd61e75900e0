#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <functional>
#include <utility>
#include <vector>

/*
    A PipeWire of the test's own, headless, as a desktop runs it: pipewire,
    its session manager (wireplumber) and its PulseAudio face
    (pipewire-pulse), on a D-Bus session bus of their own, with a runtime
    folder, home and XDG folders of their own, and one null sink "desk"
    (`sinkName`) that is the default sink, its monitor the default source:

        PrivatePipeWire pipeWire;
        if (!pipeWire.canRun())
            GTEST_SKIP() << pipeWire.whyNot().toStdString();
        ASSERT_TRUE(pipeWire.start()) << pipeWire.whyNot().toStdString();
        ASSERT_TRUE(pipeWire.playTone());

    While the object lives, the test process's own environment points
    PipeWire's and PulseAudio's clients at it (PIPEWIRE_RUNTIME_DIR,
    PULSE_SERVER), so ALSA's "pipewire" PCM and "default" (pipewire-alsa
    makes it PipeWire's) opened in the test reach it and no other; the
    environment is put back when the object goes. The sink comes from the
    private configuration, so it is there again after every start.

    Its processes die with the thread that started them, however the test
    ends, and are stopped when the object goes. `start` returns once the
    server takes clients, the session manager runs and "desk" and its
    monitor are the defaults. `kill` ends the server as a crash does
    (SIGKILL, no goodbye to its clients; the session manager, the
    PulseAudio face and the tone end with it), and `start` again brings
    it all back as `systemctl --user restart pipewire` does.

    Forks: not for tests under ThreadSanitizer (see PrivateJACKServer),
    where it cannot run.
*/
class PrivatePipeWire
{
public:
    static constexpr const char *sinkName = "desk";

    PrivatePipeWire();
    ~PrivatePipeWire();
    PrivatePipeWire(const PrivatePipeWire &) = delete;
    PrivatePipeWire &operator=(const PrivatePipeWire &) = delete;

    // Whether the programs it needs are installed and it may fork here
    // (not under ThreadSanitizer); `whyNot` says what is missing.
    bool canRun() const noexcept { return missing_.isEmpty(); }
    // Why it cannot run, or why the last `start` failed.
    const QString &whyNot() const noexcept { return whyNot_; }
    bool isRunning() const noexcept { return server_ > 0; }

    // Starts the server and its companions (stopping running ones first)
    // and waits until they serve; false, with `whyNot`, when they do not.
    bool start();
    // Ends the server without warning (SIGKILL), then what runs with it.
    void kill();
    // Ends everything but the bus, asking first (SIGTERM).
    void stop();
    // Stops the server's process where it is (SIGSTOP), as a debugger or a
    // hung server does: it answers nothing until resumed (SIGCONT).
    // Stopping the server resumes it first.
    void freeze();
    void resume();

    // Plays a 1 kHz sine at -20 dBFS (peak; -23.0 dB RMS) on both
    // channels into the sink, made by sox as it plays, until the server
    // goes or `stopTone`; false when it cannot start.
    bool playTone();
    void stopTone();

private:
    bool writeConfiguration();
    void pointEnvironmentHere();
    void restoreEnvironment();
    bool startBus();
    bool waitUntilServing();
    // Waits until `serving` holds, at most the start's limit; false when
    // it does not, or the server or a companion ends meanwhile.
    bool waitUntil(const std::function<bool()> &serving) const;
    // Starts `program` (a path) with the children's environment, its
    // standard input and output from and to `input` and `output` when
    // given, else nothing; -1 when it cannot.
    pid_t launch(const QByteArray &program, const QList<QByteArray> &arguments, int input = -1, int output = -1) const;
    // Sends `signal` and waits for the end; SIGKILL when a SIGTERM is not
    // heeded. Leaves -1.
    static void end(pid_t &child, int signal);
    static bool waitForExit(pid_t child, int milliseconds);
    QString folder(const char *name) const;

    QTemporaryDir root_;
    QString missing_;
    QString whyNot_;
    std::vector<QByteArray> environment_; // the children's, "NAME=value"
    std::vector<std::pair<QByteArray, std::pair<bool, QByteArray>>> previous_; // the test's, set or not
    pid_t bus_ = -1;
    pid_t server_ = -1;
    pid_t sessionManager_ = -1;
    pid_t pulse_ = -1;
    pid_t toneMaker_ = -1;
    pid_t tonePlayer_ = -1;
};
