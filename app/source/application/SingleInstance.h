#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

/*
    Mirovan runs once per user. A start first asks the running copy, over
    a local socket in the user's runtime folder, to take its documents
    (and to come to the front); when one answers, the start ends there.
    Otherwise this copy becomes the one that answers: it listens, taking
    over a socket file that a copy which ended abruptly left behind.

    The folder is $XDG_RUNTIME_DIR, else a private folder of the user's
    under /tmp (made with mode 0700, refused when it is a link, someone
    else's or open to others). Only the user may connect. A lock file
    beside the socket lets copies started together agree on one server.

    The message is a 32-bit big-endian length, then as many bytes: per
    document a 32-bit big-endian length and the absolute path in UTF-8.
    A message that fails a check is ignored. Main thread.
*/
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // A message larger than this is refused before it is read.
    static constexpr qint64 maximumMessageSize = 1 << 20;
    static constexpr qsizetype maximumDocuments = 1024;

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Hands `documents` (made absolute here) to the running copy: true when
    // it took them, and this start should end. Else false, and this copy
    // listens (or, with no usable folder or socket, runs on its own).
    bool handOverOrListen(const QStringList &documents);
    bool isListening() const;

    // The runtime folder (see above); empty when none can be used.
    static QString runtimeFolder();
    // The socket's path in that folder, named for the user.
    static QString serverPath(const QString &folder);

    static QByteArray message(const QStringList &absolutePaths);
    // The documents of one whole message; none when it fails a check
    // (lengths, sizes, counts, UTF-8, paths that are not absolute).
    static std::optional<QStringList> documentsInMessage(const QByteArray &message);

signals:
    // Another start handed these over (none: it only asked to come to the
    // front).
    void documentsReceived(const QStringList &documents);

private:
    static bool send(const QString &path, const QByteArray &message);
    bool takeLock(const QString &folder);
    bool listen(const QString &path);
    void acceptConnections();
    void readFrom(QLocalSocket &socket, QByteArray &buffer);

    QLocalServer *server_ = nullptr;
    int lockFile_ = -1;
};
