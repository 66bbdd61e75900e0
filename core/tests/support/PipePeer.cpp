#include "support/PipePeer.h"

#include "support/EventLoopWait.h"
#include "support/TestTool.h"

#include <QJsonDocument>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket on 127.0.0.1 at a free port, and that port.
std::pair<int, quint16> pipePeerListener()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = PipePeer::loopbackAddress();
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel pick a free port, and getsockname then writes the chosen
    // one back into `address`.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 4) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return {-1, 0};
    }
    return {listener, ntohs(address.sin_port)};
}

bool pipePeerReadable(int socket)
{
    // A timeout of 0 makes this a check that returns at once, so it can serve as a condition while
    // the main loop spins.
    pollfd watched{socket, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
}

} // namespace

PipePeer::PipePeer(const QStringList &partAndArguments)
{
    quint16 port = 0;
    std::tie(listener_, port) = pipePeerListener();
    if (listener_ < 0) {
        ADD_FAILURE() << "no loopback listener";
        return;
    }
    // The port goes in right after the part: {"send", "3"} with port 40000 becomes "send 40000 3".
    start(QStringList{partAndArguments.value(0), QString::number(port)} + partAndArguments.mid(1));
}

void PipePeer::start(const QStringList &arguments)
{
    process_.setStandardInputFile(QProcess::nullDevice());
    TestTool::start(process_, QStringLiteral("/usr/bin/python3"),
                    QStringList{TestTool::scriptPath(QStringLiteral("pipe_peer.py"))} + arguments);
}

std::unique_ptr<PipePeer> PipePeer::listening(const QStringList &partAndArguments)
{
    std::unique_ptr<PipePeer> peer(new PipePeer);
    peer->start(QStringList{"listen", "0"} + partAndArguments);
    return peer;
}

std::unique_ptr<PipePeer> PipePeer::connectingTo(quint16 port, const QStringList &partAndArguments)
{
    std::unique_ptr<PipePeer> peer(new PipePeer);
    peer->start(QStringList{partAndArguments.value(0), QString::number(port)} + partAndArguments.mid(1));
    return peer;
}

quint16 PipePeer::listeningPort()
{
    const bool told = spinMainLoopUntil([this] {
        output_ += process_.readAllStandardOutput();
        // The exit of the process also ends the wait, so a script that fails early is reported
        // without waiting for the time limit.
        return output_.contains('\n') || process_.state() == QProcess::NotRunning;
    });
    const QByteArray line = output_.left(output_.indexOf('\n'));
    if (!told || !line.startsWith("port ")) {
        ADD_FAILURE() << "the peer did not listen: " << process_.readAllStandardError().toStdString();
        return 0;
    }
    // Only the port line is taken out; anything read after it stays for `result`. For "port
    // 40123", mid(5) leaves "40123".
    output_.remove(0, line.size() + 1);
    return quint16(line.mid(5).toUInt());
}

PipePeer::~PipePeer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
    if (listener_ >= 0)
        ::close(listener_);
}

int PipePeer::acceptSocket()
{
    // Only the public constructor opens a listener, so peers from `listening` and `connectingTo`
    // fail here at once. Waiting for readability first keeps accept4 from blocking the main loop.
    if (listener_ < 0 || !spinMainLoopUntil([this] { return pipePeerReadable(listener_); })) {
        ADD_FAILURE() << "the peer did not connect: " << process_.readAllStandardError().toStdString();
        return -1;
    }
    return ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
}

QJsonObject PipePeer::result()
{
    if (!spinMainLoopUntil([this] { return process_.state() == QProcess::NotRunning; }, 60000)
        || process_.exitCode() != 0) {
        ADD_FAILURE() << "the peer failed: " << process_.readAllStandardError().toStdString();
        return {};
    }
    output_ += process_.readAllStandardOutput();
    // The answer is the last line, so earlier prints are ignored. Splitting empty output still
    // gives one empty element, which keeps last() valid and yields an empty object.
    const QList<QByteArray> lines = output_.trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

sockaddr_in PipePeer::loopbackAddress(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

std::pair<int, int> PipePeer::loopbackPair()
{
    const auto [listener, port] = pipePeerListener();
    if (listener < 0)
        return {-1, -1};
    const int theirs = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(port);
    const bool connected =
        theirs >= 0 && ::connect(theirs, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    // One thread can do both ends because the kernel completes the connect from the listen
    // backlog. Without a connection accept4 would block, so it is skipped.
    const int ours = connected ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    ::close(listener);
    if (ours < 0) {
        if (theirs >= 0)
            ::close(theirs);
        return {-1, -1};
    }
    return {ours, theirs};
}
