#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <netinet/in.h>

#include <memory>
#include <utility>

/*
    A Python peer of the network message pipe (scripts/test/pipe_peer.py)
    on loopback. Made with the peer's part and its arguments, it listens on
    127.0.0.1 at a free port and starts the peer, which connects there;
    `acceptSocket` hands over the connection (ours to close). `result` waits
    for the peer to end and reads what it printed. Both wait with the main
    loop running, so pipes on the main thread go on working meanwhile.
*/
class PipePeer
{
public:
    explicit PipePeer(const QStringList &partAndArguments);
    // A peer that listens on 127.0.0.1 itself (`pipe_peer.py listen`) and
    // plays its part with the first connection; `listeningPort` tells where.
    static std::unique_ptr<PipePeer> listening(const QStringList &partAndArguments);
    // A peer that connects to 127.0.0.1 at `port` (a listener not ours).
    static std::unique_ptr<PipePeer> connectingTo(quint16 port, const QStringList &partAndArguments);
    ~PipePeer();
    PipePeer(const PipePeer &) = delete;
    PipePeer &operator=(const PipePeer &) = delete;

    // The listening peer's port, or 0 (and a test failure).
    quint16 listeningPort();
    // The accepted connection, or -1 (and a test failure).
    int acceptSocket();
    // The peer's JSON answer; empty (and a test failure) when it failed.
    QJsonObject result();

    // 127.0.0.1 at `port` (0: any).
    static sockaddr_in loopbackAddress(quint16 port = 0);
    // A connected loopback TCP socket whose peer is a plain socket of
    // ours: {ours, theirs}, or -1s.
    static std::pair<int, int> loopbackPair();

private:
    PipePeer() = default;
    void start(const QStringList &arguments);

    int listener_ = -1;
    QByteArray output_;
    QProcess process_;
};
