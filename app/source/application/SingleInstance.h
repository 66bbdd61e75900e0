#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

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
    A message that fails a check is ignored. A start that does not finish
    its message within the stall limit is dropped; once it has, the
    documents are handed on after the socket's handler returns (opening
    them may ask the user first, for as long as the user takes), and the
    start is answered once they are open, if it still waits. A start that
    hands over while an earlier one's documents are still being opened, or
    while answers are held, is answered with that one, or once they are
    let go. Main thread.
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
    // How long a start may take to send its whole message (5 s unless set).
    void setStalledStartLimit(std::chrono::milliseconds limit) { stalledStartLimit_ = limit; }
    // While the documents handed on may still wait to be opened (a question
    // about them open), the starts that handed them over wait for their
    // answer: each hold is let go once; holds nest.
    void holdAnswers();
    void releaseAnswers();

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
    void readFrom(QLocalSocket &socket, QByteArray &buffer, QTimer &stallLimit);
    void handOn(const QStringList &documents, QLocalSocket &socket);
    void answerWaitingStarts();

    QLocalServer *server_ = nullptr;
    std::chrono::milliseconds stalledStartLimit_{5000};
    int lockFile_ = -1;
    // Holds under way (a hand-on, one inside another while a question is
    // open, or the receiver's) and the starts that wait for them.
    int holds_ = 0;
    QList<QPointer<QLocalSocket>> unanswered_;
};
