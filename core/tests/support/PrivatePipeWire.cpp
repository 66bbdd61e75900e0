/*
 * Builds a private sound server by forking its programs, watching their pids and asking
 * command-line tools whether they serve. The constructor checks for the programs, writes the
 * configuration and sets up two environments, one kept for the children and one applied to the
 * test process until the destructor undoes it. Starting goes from bus to server to companions,
 * then chooses the default nodes and waits until they hold. The pids are the shared state: above
 * zero means launched and not yet ended here. Stopping goes from clients to server and leaves the
 * bus up for the next start.
 */
#include "support/PrivatePipeWire.h"

#include "support/TestToolSpawn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace {

// Applies to each wait by itself: the bus, the server's first answer and the default nodes get 20
// s apiece, so a failing start can take about a minute.
constexpr int privatePipeWireStartMilliseconds = 20000;
constexpr int privatePipeWireExitMilliseconds = 10000;

// The programs a private PipeWire runs and asks.
const char *const privatePipeWirePrograms[] = {
    "dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse", "pw-cli", "pactl", "wpctl", "pw-play", "sox"};

// The sink, made by the server at every start (a drop-in of its
// configuration), so a restart brings it back.
const QByteArray privatePipeWireSink = R"(context.objects = [
    { factory = adapter
      args = {
          factory.name     = support.null-audio-sink
          node.name        = "desk"
          node.description = "desk"
          media.class      = "Audio/Sink"
          audio.position   = [ FL FR ]
      }
    }
]
)";

// Gives a full path because launch hands it to execve, which searches no PATH; empty when the
// program is not found.
QString privatePipeWireProgram(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

bool privatePipeWireWrite(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Runs a tool of PipeWire's; whether it worked, and what it printed.
bool privatePipeWireAsk(const char *program, const QStringList &arguments, QByteArray *answer = nullptr)
{
    const TestTool::SpawnResult result = TestTool::spawnAndWait(privatePipeWireProgram(program), arguments, {});
    if (answer)
        *answer = result.standardOutput.trimmed();
    return result.exitedNormally && result.exitCode == 0;
}

// Whether the session manager's default node of `which` ("@DEFAULT_AUDIO_SINK@") is the sink.
bool privatePipeWireDefaultIsTheSink(const char *which)
{
    // The monitor belongs to the sink's own node, so the same name is looked for whether the
    // default sink or source is asked about. The closing quote keeps a node called "desk2" from
    // matching.
    QByteArray node;
    return privatePipeWireAsk("wpctl", {QStringLiteral("inspect"), QString::fromLatin1(which)}, &node)
           && node.contains(QByteArray("node.name = \"") + PrivatePipeWire::sinkName + '"');
}

} // namespace

// Leaves missing_ empty only when every check passed; canRun reads that, while start also rewrites
// whyNot_. After a failed check the environment is untouched and previous_ is empty, so the
// destructor has nothing to put back.
PrivatePipeWire::PrivatePipeWire()
{
    if (MIROVAN_TEST_UNDER_TSAN) {
        missing_ = whyNot_ = QStringLiteral(
            "PipeWire cannot run here: starting it forks, which the ThreadSanitizer runtime does not survive");
        return;
    }
    for (const char *program : privatePipeWirePrograms) {
        if (privatePipeWireProgram(program).isEmpty()) {
            missing_ = QString::fromLatin1(program);
            whyNot_ = QStringLiteral("PipeWire cannot run here: %1 is not installed").arg(missing_);
            return;
        }
    }
    if (!root_.isValid() || !writeConfiguration()) {
        missing_ = whyNot_ = QStringLiteral("PipeWire cannot run here: no private folder can be made");
        return;
    }
    pointEnvironmentHere();
}

// The bus ends after its clients. The folder is removed only after this body, as root_ is
// destroyed, when the processes using it have been ended.
PrivatePipeWire::~PrivatePipeWire()
{
    stop();
    end(bus_, SIGTERM);
    restoreEnvironment();
}

QString PrivatePipeWire::folder(const char *name) const
{
    return root_.filePath(QString::fromLatin1(name));
}

bool PrivatePipeWire::writeConfiguration()
{
    for (const char *name : {"run", "home", "config", "state", "cache", "data"})
        if (!QDir().mkpath(folder(name)))
            return false;
    // The runtime folder holds the sockets: the owner's alone.
    return QFile::setPermissions(folder("run"),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
           && privatePipeWireWrite(folder("config") + QStringLiteral("/pipewire/pipewire.conf.d/desk.conf"),
                                   privatePipeWireSink);
}

void PrivatePipeWire::pointEnvironmentHere()
{
    const QByteArray run = folder("run").toUtf8();
    const QList<std::pair<QByteArray, QByteArray>> ours{
        {"XDG_RUNTIME_DIR", run},
        {"PIPEWIRE_RUNTIME_DIR", run},
        {"PULSE_SERVER", "unix:" + run + "/pulse/native"},
        {"HOME", folder("home").toUtf8()},
        {"XDG_CONFIG_HOME", folder("config").toUtf8()},
        {"XDG_STATE_HOME", folder("state").toUtf8()},
        {"XDG_CACHE_HOME", folder("cache").toUtf8()},
        {"XDG_DATA_HOME", folder("data").toUtf8()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + run + "/bus"},
    };
    // Headless, and reached by nothing but its own runtime folder.
    const QList<QByteArray> dropped{"DISPLAY", "WAYLAND_DISPLAY", "PIPEWIRE_REMOTE", "LANGUAGE"};
    QProcessEnvironment children = QProcessEnvironment::systemEnvironment();
    children.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (const auto &[name, value] : ours)
        children.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    for (const QByteArray &name : dropped)
        children.remove(QString::fromLatin1(name));
    for (const QString &variable : children.toStringList())
        environment_.push_back(variable.toUtf8());

    // The test's own clients reach this server and no other; the test
    // keeps its own home and folders.
    const QList<std::pair<QByteArray, QByteArray>> clients{
        {"PIPEWIRE_RUNTIME_DIR", run}, {"PULSE_SERVER", "unix:" + run + "/pulse/native"}, {"PIPEWIRE_REMOTE", {}}};
    for (const auto &[name, value] : clients) {
        // Recorded before the change below; the flag tells a variable that was unset from one that
        // was set to an empty string.
        previous_.push_back({name, {qEnvironmentVariableIsSet(name.constData()), qgetenv(name.constData())}});
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

void PrivatePipeWire::restoreEnvironment()
{
    for (const auto &[name, was] : previous_) {
        if (was.first)
            qputenv(name.constData(), was.second);
        else
            qunsetenv(name.constData());
    }
    previous_.clear();
}

bool PrivatePipeWire::start()
{
    stop();
    if (!canRun())
        return false;
    if (!startBus()) {
        whyNot_ = QStringLiteral("the private D-Bus session bus did not start");
        return false;
    }
    server_ = launch(privatePipeWireProgram("pipewire").toUtf8(), {});
    // The companions are clients that end when the server does not answer
    // yet (a service manager starts them once its socket listens).
    if (server_ > 0 && waitUntil([] {
            return privatePipeWireAsk("pw-cli", {QStringLiteral("info"), QStringLiteral("0")});
        })) {
        sessionManager_ = launch(privatePipeWireProgram("wireplumber").toUtf8(), {});
        pulse_ = launch(privatePipeWireProgram("pipewire-pulse").toUtf8(), {});
    }
    // The stop at the top left both pids at -1, so a server that never answered is caught here
    // too, as companions that were not launched.
    if (sessionManager_ <= 0 || pulse_ <= 0 || !waitUntilServing()) {
        whyNot_ = QStringLiteral("PipeWire did not serve the sink \"%1\" within %2 ms, or a part of it ended")
                      .arg(QString::fromLatin1(sinkName))
                      .arg(privatePipeWireStartMilliseconds);
        stop();
        return false;
    }
    whyNot_.clear();
    return true;
}

bool PrivatePipeWire::startBus()
{
    // A bus from an earlier start is kept: waitpid gives 0 while it runs. If it has ended, this
    // call reaps it and a new one is launched.
    if (bus_ > 0 && ::waitpid(bus_, nullptr, WNOHANG) == 0)
        return true;
    bus_ = -1;
    const QString socket = folder("run") + QStringLiteral("/bus");
    // The wait below takes the socket's existence as readiness, so a file left by an ended bus
    // would end it too early.
    QFile::remove(socket);
    bus_ = launch(privatePipeWireProgram("dbus-daemon").toUtf8(),
                  {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket.toUtf8()});
    for (int waited = 0; bus_ > 0 && waited < privatePipeWireStartMilliseconds; ++waited) {
        if (QFile::exists(socket))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool PrivatePipeWire::waitUntilServing()
{
    const QString sink = QString::fromLatin1(sinkName);
    const QString monitor = sink + QStringLiteral(".monitor");
    // The PulseAudio face answers once the server takes clients and the
    // sink is there; the session manager then follows what is chosen.
    bool chosen = false;
    return waitUntil([&] {
        QByteArray source;
        // Once all the pactl steps have succeeded in one round they are not run again; later
        // rounds only ask wpctl until the session manager reports the choice. A failed step makes
        // the next round begin with the first.
        chosen = chosen
                 || (privatePipeWireAsk("pactl", {QStringLiteral("set-default-sink"), sink})
                     && privatePipeWireAsk("pactl", {QStringLiteral("set-default-source"), monitor})
                     && privatePipeWireAsk("pactl", {QStringLiteral("get-default-source")}, &source)
                     && source == monitor.toUtf8());
        return chosen && privatePipeWireDefaultIsTheSink("@DEFAULT_AUDIO_SINK@")
               && privatePipeWireDefaultIsTheSink("@DEFAULT_AUDIO_SOURCE@");
    });
}

bool PrivatePipeWire::waitUntil(const std::function<bool()> &serving) const
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(privatePipeWireStartMilliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // The test for above zero matters: waitpid with -1 would reap any child of the test
        // process, the bus among them. The companions are still -1 during the first wait.
        for (const pid_t child : {server_, sessionManager_, pulse_}) {
            if (child > 0 && ::waitpid(child, nullptr, WNOHANG) != 0)
                return false; // it ended
        }
        if (serving())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void PrivatePipeWire::kill()
{
    // Leaves server_ at -1, so the stop that follows skips the server and ends only the tone and
    // the companions.
    end(server_, SIGKILL);
    stop();
}

void PrivatePipeWire::freeze()
{
    if (server_ > 0)
        ::kill(server_, SIGSTOP);
}

void PrivatePipeWire::resume()
{
    if (server_ > 0)
        ::kill(server_, SIGCONT);
}

void PrivatePipeWire::stop()
{
    resume(); // a stopped process takes no SIGTERM
    stopTone();
    end(pulse_, SIGTERM);
    end(sessionManager_, SIGTERM);
    end(server_, SIGTERM);
}

bool PrivatePipeWire::playTone()
{
    stopTone();
    int pipe[2] = {-1, -1};
    // Close-on-exec keeps stray copies of the pipe's ends out of both programs. A stray write end
    // would keep the player from seeing the end of its input; a stray read end would keep sox from
    // failing once the player is gone.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    // An hour of it, made as fast as it plays.
    toneMaker_ = launch(privatePipeWireProgram("sox").toUtf8(),
                        {"-n", "-t", "raw", "-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32", "-", "synth",
                         "3600", "sine", "1000", "gain", "-20"},
                        -1, pipe[1]);
    // Raw samples carry no header, so rate, channels and format must repeat what sox was told. The
    // pipe sets the pace: the player takes 48000 * 2 * 4 = 384000 bytes a second, and sox blocks
    // while the pipe is full.
    tonePlayer_ = launch(privatePipeWireProgram("pw-play").toUtf8(),
                         {"--target", sinkName, "--rate", "48000", "--channels", "2", "--format", "f32", "-"}, pipe[0]);
    ::close(pipe[0]);
    ::close(pipe[1]);
    if (toneMaker_ <= 0 || tonePlayer_ <= 0) {
        stopTone();
        return false;
    }
    return true;
}

void PrivatePipeWire::stopTone()
{
    end(tonePlayer_, SIGTERM);
    end(toneMaker_, SIGTERM);
}

// Returns as soon as the fork is made. A program that cannot be executed shows up later as a child
// that exits with 127, which waitUntil notices for the server and its companions.
pid_t PrivatePipeWire::launch(const QByteArray &program, const QList<QByteArray> &arguments, int input,
                              int output) const
{
    // Everything exec needs is made before the fork: only
    // async-signal-safe calls between fork and exec.
    QList<QByteArray> words{program};
    words += arguments;
    // argv and envp only point into words and environment_, so neither list may change before the
    // fork.
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const QByteArray &variable : environment_)
        envp.push_back(const_cast<char *>(variable.constData()));
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Stands in for an input or output left at -1. The dup2 copies do not carry close-on-exec,
        // so a pipe's end given here survives exec.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(input >= 0 ? input : null, STDIN_FILENO);
        ::dup2(output >= 0 ? output : null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execve(argv.front(), argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

void PrivatePipeWire::end(pid_t &child, int signal)
{
    // With -1, kill would signal every process the caller may signal, and with 0 its whole process
    // group.
    if (child <= 0)
        return;
    ::kill(child, signal);
    if (!waitForExit(child, privatePipeWireExitMilliseconds)) {
        ::kill(child, SIGKILL);
        waitForExit(child, privatePipeWireExitMilliseconds);
    }
    child = -1;
}

bool PrivatePipeWire::waitForExit(pid_t child, int milliseconds)
{
    for (int waited = 0; waited <= milliseconds; ++waited) {
        // Anything but 0 counts as ended, also the -1 for a child that waitUntil has already
        // reaped, so ending such a child does not use up the limit.
        if (::waitpid(child, nullptr, WNOHANG) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
