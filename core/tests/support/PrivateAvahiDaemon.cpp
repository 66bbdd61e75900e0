/*
 * Starts an avahi-daemon that is kept to the loopback interface, with a D-Bus system bus of its
 * own, for tests of service discovery. The constructor goes through its steps in order: root
 * check, network namespace, bus, then daemon, each needing the ones before it. A step that fails
 * puts its reason in `whyNot_` and the later ones are not tried. Each process counts as started
 * only once its own output says so, and the destructor stops them in reverse order.
 */
#include "support/PrivateAvahiDaemon.h"

#include "support/EventLoopWait.h"
#include "support/TestTool.h"

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

bool privateAvahiWrite(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Anyone on this private bus may own and call anything.
QByteArray privateAvahiBusConfiguration(const QString &socket)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>unix:path="
           + socket.toUtf8()
           + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
             "<allow user=\"*\"/><allow own=\"*\"/><allow send_type=\"method_call\"/><allow send_type=\"signal\"/>"
             "<allow send_type=\"method_return\"/><allow send_type=\"error\"/><allow receive_type=\"method_call\"/>"
             "<allow receive_type=\"signal\"/><allow receive_type=\"method_return\"/>"
             "<allow receive_type=\"error\"/></policy></busconfig>\n";
}

// The daemon answers on `lo` alone and publishes no workstation or host information records of its
// own, so tests see fewer entries they did not make.
const QByteArray privateAvahiConfiguration = "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                                             "enable-dbus=yes\nratelimit-interval-usec=0\n"
                                             "[wide-area]\nenable-wide-area=no\n"
                                             "[publish]\npublish-workstation=no\npublish-hinfo=no\n";

// Asks the process to end first, which lets it clean up, and kills it only if it is still there
// after 5 seconds. A process that never started returns at once.
void privateAvahiStop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

PrivateAvahiDaemon::PrivateAvahiDaemon()
{
    if (::geteuid() != 0) {
        whyNot_ = QStringLiteral("making a network namespace and a mount for avahi-daemon needs root");
        return;
    }
    // This comes before either process is started, because a child process inherits the network
    // namespace of the thread that starts it.
    loopback_ = std::make_unique<MulticastLoopback>();
    if (!loopback_->isolated()) {
        whyNot_ = QStringLiteral("no private network namespace could be made");
        return;
    }
    if (!folder_.isValid() || !startBus() || !startDaemon())
        return;
}

PrivateAvahiDaemon::~PrivateAvahiDaemon()
{
    // The daemon is a client of the bus, so it goes first, while its connection still works.
    privateAvahiStop(daemon_);
    privateAvahiStop(bus_);
}

QString PrivateAvahiDaemon::usePrivateBus()
{
    // Both statics live as long as the program, so every call gives the same socket path and the
    // variable is set once. A client that read the address earlier therefore finds a later bus at
    // the same place. Call this before anything in the process connects to the system bus, since a
    // changed variable does not move an existing connection.
    static QTemporaryDir folder;
    static const QString socket = [] {
        QString path = folder.filePath(QStringLiteral("system_bus_socket"));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + path.toUtf8());
        return path;
    }();
    return socket;
}

bool PrivateAvahiDaemon::startBus()
{
    const QString configuration = folder_.filePath(QStringLiteral("bus.conf"));
    const QString socket = usePrivateBus();
    QFile::remove(socket); // left by a bus that was killed
    if (!privateAvahiWrite(configuration, privateAvahiBusConfiguration(socket))) {
        whyNot_ = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    // With --nofork the bus stays the very process that `bus_` holds, so its state can be watched
    // and it can be stopped. The address it prints ends in a newline, which marks it as ready.
    TestTool::start(bus_, QStringLiteral("/usr/bin/dbus-daemon"),
                    {"--config-file=" + configuration, "--nofork", "--nopidfile", "--print-address"});
    QByteArray address;
    spinMainLoopUntil([&] {
        address += bus_.readAllStandardOutput();
        return address.contains('\n') || bus_.state() == QProcess::NotRunning;
    });
    if (!address.contains('\n')) {
        whyNot_ = QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(bus_.readAllStandardError());
        return false;
    }
    return true;
}

bool PrivateAvahiDaemon::startDaemon()
{
    const QString configuration = folder_.filePath(QStringLiteral("avahi.conf"));
    if (!privateAvahiWrite(configuration, privateAvahiConfiguration)) {
        whyNot_ = QStringLiteral("cannot write the daemon's configuration");
        return false;
    }
    // The daemon keeps its pid file and socket in /run/avahi-daemon: a
    // private /run keeps them apart from the machine's.
    const QString script = QStringLiteral("mount -t tmpfs tmpfs /run && mkdir -p /run/avahi-daemon && exec "
                                          "/usr/sbin/avahi-daemon --file=\"$0\" --no-drop-root --no-chroot "
                                          "--no-rlimits --no-proc-title");
    // With `sh -c`, the argument after the script becomes $0, so the configuration path needs no
    // quoting inside the script. The exec calls leave avahi-daemon as the process `daemon_` holds,
    // and terminating it reaches the daemon directly. The tmpfs is mounted only in the mount
    // namespace that unshare makes.
    TestTool::start(daemon_, QStringLiteral("/usr/bin/unshare"), {"--mount", "/bin/sh", "-c", script, configuration});
    QByteArray log;
    spinMainLoopUntil([&] {
        // The log is gathered across reads because the startup message may arrive in pieces; on
        // failure all of it goes into the reason.
        log += daemon_.readAllStandardError();
        return log.contains("Server startup complete") || daemon_.state() == QProcess::NotRunning;
    });
    if (!log.contains("Server startup complete")) {
        whyNot_ = QStringLiteral("avahi-daemon did not start: ") + QString::fromLocal8Bit(log);
        return false;
    }
    return true;
}
