#include "application/SingleInstance.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <memory>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype lengthBytes = 4;
constexpr int connectMilliseconds = 1000;
constexpr int writeMilliseconds = 3000;
// How long a later start waits for the running copy to say it has opened
// the documents (an alert it shows meanwhile can hold it up).
constexpr int acknowledgementMilliseconds = 10000;
const char acknowledgement = 1;
// A copy that holds the lock is about to listen: ask it again for a while.
constexpr int startingCopyAttempts = 50;
constexpr unsigned long startingCopyPauseMilliseconds = 100;

// A folder of the user's own that nobody else may enter, and no link.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat info = {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
           && (info.st_mode & 077) == 0;
}

quint32 lengthAt(const QByteArray &bytes, qsizetype offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

void appendLength(QByteArray &bytes, quint32 length)
{
    char encoded[lengthBytes];
    qToBigEndian(length, encoded);
    bytes.append(encoded, lengthBytes);
}

std::optional<QString> absolutePath(const QByteArray &utf8)
{
    // A byte-order mark stays, so no path can hide behind one.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString path = decoder(utf8);
    if (decoder.hasError() || !path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return std::nullopt;
    return path;
}

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock, so a start never finds the lock free
    // and the socket still there.
    if (server_)
        server_->close();
    if (lockFile_ >= 0)
        ::close(lockFile_);
}

QString SingleInstance::runtimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QByteArray fallback = "/tmp/mirovan-" + QByteArray::number(::getuid());
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(fallback) ? QFile::decodeName(fallback) : QString();
}

QString SingleInstance::serverPath(const QString &folder)
{
    return folder + QStringLiteral("/mirovan-") + QString::number(::getuid());
}

bool SingleInstance::handOverOrListen(const QStringList &documents)
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        qWarning("No private runtime folder: this copy of Mirovan runs on its own");
        return false;
    }
    QStringList absolute;
    for (const QString &document : documents)
        absolute.append(QFileInfo(document).absoluteFilePath());
    const QString path = serverPath(folder);
    const QByteArray request = message(absolute);
    if (send(path, request))
        return true;
    if (!takeLock(folder)) {
        for (int attempt = 0; attempt < startingCopyAttempts; ++attempt) {
            QThread::msleep(startingCopyPauseMilliseconds);
            if (send(path, request))
                return true;
        }
        qWarning("Another copy of Mirovan holds the lock but does not answer: this one runs on its own");
        return false;
    }
    listen(path);
    return false;
}

bool SingleInstance::isListening() const
{
    return server_ && server_->isListening();
}

QByteArray SingleInstance::message(const QStringList &absolutePaths)
{
    // Documents beyond what a message may hold are left out.
    QByteArray body;
    for (qsizetype i = 0; i < absolutePaths.size() && i < maximumDocuments; ++i) {
        const QByteArray utf8 = absolutePaths.at(i).toUtf8();
        if (body.size() + lengthBytes + utf8.size() > maximumMessageSize)
            break;
        appendLength(body, quint32(utf8.size()));
        body.append(utf8);
    }
    QByteArray whole;
    appendLength(whole, quint32(body.size()));
    return whole + body;
}

std::optional<QStringList> SingleInstance::documentsInMessage(const QByteArray &message)
{
    if (message.size() < lengthBytes)
        return std::nullopt;
    const quint32 length = lengthAt(message, 0);
    if (length > maximumMessageSize || message.size() != lengthBytes + qsizetype(length))
        return std::nullopt;
    QStringList documents;
    for (qsizetype at = lengthBytes; at < message.size();) {
        if (message.size() - at < lengthBytes || documents.size() >= maximumDocuments)
            return std::nullopt;
        const quint32 pathLength = lengthAt(message, at);
        at += lengthBytes;
        if (pathLength == 0 || pathLength > quint64(message.size() - at))
            return std::nullopt;
        const std::optional<QString> path = absolutePath(message.mid(at, qsizetype(pathLength)));
        if (!path)
            return std::nullopt;
        documents.append(*path);
        at += qsizetype(pathLength);
    }
    return documents;
}

bool SingleInstance::send(const QString &path, const QByteArray &message)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(connectMilliseconds))
        return false;
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(writeMilliseconds))
            return false;
    // Ending only once the running copy has opened the documents keeps the
    // order a user (or a script) sees: what was handed over is open.
    socket.waitForReadyRead(acknowledgementMilliseconds);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::takeLock(const QString &folder)
{
    const QByteArray path = QFile::encodeName(serverPath(folder) + QStringLiteral(".lock"));
    lockFile_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFile_ < 0)
        return true; // no agreement possible: listen all the same
    if (::flock(lockFile_, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(lockFile_);
    lockFile_ = -1;
    return false;
}

bool SingleInstance::listen(const QString &path)
{
    // Nobody answered there: what is left is a socket of a copy that ended
    // abruptly.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    if (server_->listen(path))
        return true;
    qWarning().noquote() << "Mirovan cannot listen for later starts:" << server_->errorString();
    return false;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        // A start that never finishes its message is dropped.
        auto *stallLimit = new QTimer(socket);
        stallLimit->setSingleShot(true);
        connect(stallLimit, &QTimer::timeout, socket, &QLocalSocket::abort);
        stallLimit->start(stalledStartLimit_);
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, buffer, stallLimit] { readFrom(*socket, *buffer, *stallLimit); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readFrom(*socket, *buffer, *stallLimit);
    }
}

void SingleInstance::readFrom(QLocalSocket &socket, QByteArray &buffer, QTimer &stallLimit)
{
    // Never more than one whole message is taken in.
    if (buffer.size() < lengthBytes)
        buffer.append(socket.read(lengthBytes - buffer.size()));
    if (buffer.size() < lengthBytes)
        return;
    const quint32 length = lengthAt(buffer, 0);
    if (length > maximumMessageSize) {
        socket.abort();
        return;
    }
    const qsizetype whole = lengthBytes + qsizetype(length);
    buffer.append(socket.read(whole - buffer.size()));
    if (buffer.size() < whole)
        return;
    // Disconnecting lets go of the reader that owns `buffer`.
    const QByteArray received = buffer;
    socket.disconnect(this);
    const std::optional<QStringList> documents = documentsInMessage(received);
    if (!documents) {
        socket.disconnectFromServer();
        return;
    }
    // The message is whole: however long the answer takes, the start is no
    // longer stalled.
    stallLimit.stop();
    handOn(*documents, socket);
}

void SingleInstance::handOn(const QStringList &documents, QLocalSocket &socket)
{
    // Opening may ask the user first, in a dialog of its own event loop:
    // that runs once this socket's handler has returned, never inside it.
    QMetaObject::invokeMethod(
        this,
        [this, documents, socket = QPointer<QLocalSocket>(&socket)] {
            unanswered_.append(socket);
            // A start that came while an earlier one's documents were still
            // being opened (their question open) may have joined them: it is
            // answered with that one, once all of them are open.
            holdAnswers();
            emit documentsReceived(documents);
            releaseAnswers();
        },
        Qt::QueuedConnection);
}

void SingleInstance::holdAnswers()
{
    ++holds_;
}

void SingleInstance::releaseAnswers()
{
    if (holds_ > 0 && --holds_ == 0)
        answerWaitingStarts();
}

void SingleInstance::answerWaitingStarts()
{
    for (const QPointer<QLocalSocket> &socket : std::exchange(unanswered_, {})) {
        // The start may have stopped waiting meanwhile, its connection
        // closed and gone.
        if (!socket)
            continue;
        socket->write(&acknowledgement, 1);
        socket->disconnectFromServer();
    }
}
