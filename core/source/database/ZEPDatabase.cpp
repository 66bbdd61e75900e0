/*
 * Opens SQLite databases, prepares statements with bound arguments and reads their results as Qt
 * values. The controller copies its URL and busy limit under its mutex; run then takes the
 * connection of the thread it is on, prepares a query, binds the arguments and passes the query to
 * the handler or executes it. A query borrows its connection's handle and busy limit at each step,
 * while the connection owns the query, so the connection must outlive it. Arguments are bound
 * before stepping, and columns are read only while the latest step has given a row.
 */
#include "database/ZEPDatabase.h"

#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "foundation/text/ZEPFormat.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <thread>

namespace {

// The log line of every SQLite failure: where, and SQLite's own words.
void logDatabaseFailure(const char *operation, const QString &message)
{
    qWarning().noquote() << ZEPStringWithFormat("ZEPDatabase %s: %@", operation, message);
}

// Logs first, so a failure leaves a trace even when the caller passed no error pointer. Binders
// and execute return this result as their own, so it has to be the failure value.
bool reportDatabaseFailure(ZEPErrorRef *error, ZEPDatabaseError::Code code, const char *operation,
                           const QString &message)
{
    logDatabaseFailure(operation, message);
    return ZEPDatabaseError::report(error, code, "ZEPDatabase_action_running");
}

// SQLite's parameters are counted from 1; an index it cannot take is sent
// past the end, where SQLite answers with its range error.
int databaseParameterNumber(quint64 index)
{
    // Index 0 becomes parameter 1, and 2147483646 becomes 2147483647, the largest int. From
    // 2147483647 on, index + 1 would overflow int, so 0 is given, which is no valid parameter
    // number.
    return index < quint64(std::numeric_limits<int>::max()) ? int(index + 1) : 0;
}

} // namespace

// ---------------------------------------------------------------- query

ZEPDatabaseQuery::~ZEPDatabaseQuery()
{
    sqlite3_finalize(statement_);
}

int ZEPDatabaseQuery::numberOfArguments() const noexcept
{
    return sqlite3_bind_parameter_count(statement_);
}

void ZEPDatabaseQuery::resetArguments() noexcept
{
    sqlite3_clear_bindings(statement_);
}

void ZEPDatabaseQuery::reset() noexcept
{
    // A statement that has been stepped must be reset before it takes new values, or SQLite
    // answers the bind with SQLITE_MISUSE. The result is dropped because sqlite3_reset only
    // repeats the failure of the last step, which step() has already reported.
    sqlite3_reset(statement_);
}

bool ZEPDatabaseQuery::checkBind(int result, const char *binder, ZEPErrorRef *error) const
{
    if (result == SQLITE_OK)
        return true;
    return reportDatabaseFailure(error, ZEPDatabaseError::CannotBind, binder,
                                 ZEPStringWithFormat("%s failed: %d", binder, result));
}

bool ZEPDatabaseQuery::setIntValue(qint32 value, quint64 index, ZEPErrorRef *error)
{
    return checkBind(sqlite3_bind_int(statement_, databaseParameterNumber(index), value), "sqlite3_bind_int", error);
}

bool ZEPDatabaseQuery::setLongLongValue(qint64 value, quint64 index, ZEPErrorRef *error)
{
    return checkBind(sqlite3_bind_int64(statement_, databaseParameterNumber(index), value), "sqlite3_bind_int64",
                     error);
}

bool ZEPDatabaseQuery::setDoubleValue(double value, quint64 index, ZEPErrorRef *error)
{
    return checkBind(sqlite3_bind_double(statement_, databaseParameterNumber(index), value), "sqlite3_bind_double",
                     error);
}

bool ZEPDatabaseQuery::setStringValue(const QString &value, quint64 index, ZEPErrorRef *error)
{
    const QByteArray text = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; text is a local and is gone
    // before the statement is stepped. The length is counted in UTF-8 bytes, not in QString
    // characters.
    return checkBind(sqlite3_bind_text64(statement_, databaseParameterNumber(index), text.constData(),
                                         sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8),
                     "sqlite3_bind_text", error);
}

bool ZEPDatabaseQuery::setDataValue(const QByteArray &value, quint64 index, ZEPErrorRef *error)
{
    const int number = databaseParameterNumber(index);
    // A blob bound from a null pointer would be SQL null: an empty one stays a blob.
    const int result = value.isEmpty() ? sqlite3_bind_zeroblob(statement_, number, 0)
                                       : sqlite3_bind_blob64(statement_, number, value.constData(),
                                                             sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
    return checkBind(result, "sqlite3_bind_blob", error);
}

bool ZEPDatabaseQuery::setNullValue(quint64 index, ZEPErrorRef *error)
{
    return checkBind(sqlite3_bind_null(statement_, databaseParameterNumber(index)), "sqlite3_bind_null", error);
}

bool ZEPDatabaseQuery::setValue(const QVariant &value, quint64 index, ZEPErrorRef *error)
{
    // The choice follows the variant's stored type, not what it could be converted to: the text
    // "5" is bound as text, and the integer 5 as an integer. An invalid variant becomes SQL null.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return setNullValue(index, error);
    case QMetaType::QString:
        return setStringValue(value.toString(), index, error);
    case QMetaType::Double:
    case QMetaType::Float:
        return setDoubleValue(value.toDouble(), index, error);
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return setLongLongValue(value.toLongLong(), index, error);
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // 9223372036854775807 still fits and is bound; 9223372036854775808 would turn negative in
        // the cast, so it leaves the switch and is reported as unsupported.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return setLongLongValue(qint64(value.toULongLong()), index, error);
        break;
    case QMetaType::QByteArray:
        return setDataValue(value.toByteArray(), index, error);
    default:
        break;
    }
    return reportDatabaseFailure(error, ZEPDatabaseError::UnsupportedValue, "setValue",
                                 ZEPStringWithFormat("cannot store a value of type %s", value.typeName()));
}

bool ZEPDatabaseQuery::setArguments(const QVariantList &arguments, ZEPErrorRef *error)
{
    // SQLite counts up to the highest parameter number, not the places where parameters appear: "a
    // = ?1 OR b = ?1" takes one argument. The count is checked before anything is bound.
    if (arguments.size() != numberOfArguments())
        return reportDatabaseFailure(
            error, ZEPDatabaseError::WrongArgumentCount, "setArguments",
            ZEPStringWithFormat("%ld arguments for %d parameters", long(arguments.size()), numberOfArguments()));
    // Stops at the first value that cannot be bound; the arguments before it stay bound, so a
    // failed call leaves the statement partly filled.
    for (qsizetype index = 0; index < arguments.size(); ++index)
        if (!setValue(arguments[index], quint64(index), error))
            return false;
    return true;
}

int ZEPDatabaseQuery::step(ZEPErrorRef *error)
{
    // Only a busy answer is tried again; a row, the end or another error comes back at once.
    // SQLITE_BUSY here therefore means that the whole busy limit has passed.
    const int result = connection_->retryWhileBusy([this] { return sqlite3_step(statement_); });
    if (result == SQLITE_ROW || result == SQLITE_DONE)
        return result;
    // The message belongs to the handle and later calls on it may replace it, so it is fetched
    // straight after the step.
    const char *message = sqlite3_errmsg(connection_->connection());
    if (result == SQLITE_BUSY)
        reportDatabaseFailure(
            error, ZEPDatabaseError::StillBusy, "step",
            ZEPStringWithFormat("the database stayed busy for %ld ms", long(connection_->busyLimit().count())));
    else
        reportDatabaseFailure(error, ZEPDatabaseError::CannotStep, "step",
                              ZEPStringWithFormat("sqlite3_step failed: %d [%d] (%s)", result,
                                                  sqlite3_extended_errcode(connection_->connection()), message));
    return result;
}

bool ZEPDatabaseQuery::execute(ZEPErrorRef *error)
{
    // A failed step has already been reported by step(), so only the unexpected row needs a report
    // here. An INSERT with a RETURNING clause counts as such a statement.
    const int result = step(error);
    if (result == SQLITE_ROW)
        return reportDatabaseFailure(error, ZEPDatabaseError::StatementReturnsRows, "execute",
                                     QStringLiteral("execute: misuse. Should not return rows."));
    return result == SQLITE_DONE;
}

bool ZEPDatabaseQuery::evaluateNextRow(ZEPErrorRef *error)
{
    // Stepping again after the end starts the statement over with the same bindings, since
    // sqlite3_step resets a finished statement itself. A loop must therefore stop at the first
    // false.
    return step(error) == SQLITE_ROW;
}

std::optional<QVariantList> ZEPDatabaseQuery::evaluatedRows(ZEPErrorRef *error)
{
    QVariantList rows;
    for (;;) {
        const int result = step(error);
        if (result == SQLITE_DONE)
            return rows;
        // step() has reported the failure; the rows gathered so far are dropped, so a partial
        // result can't be taken for a full one.
        if (result != SQLITE_ROW)
            return std::nullopt;
        QVariantMap row;
        for (int column = 0; column < numberOfColumns(); ++column) {
            const QVariant value = valueAtColumn(column);
            // SQL null passes this test, because a variant holding nullptr is valid, so its key
            // stays in the row. The map holds one value per name: of two columns both named id,
            // the later one replaces the earlier.
            if (value.isValid())
                row.insert(nameOfColumn(column), value);
        }
        rows.append(row);
    }
}

int ZEPDatabaseQuery::numberOfColumns() const noexcept
{
    return sqlite3_column_count(statement_);
}

QString ZEPDatabaseQuery::nameOfColumn(int column) const
{
    return hasColumn(column) ? QString::fromUtf8(sqlite3_column_name(statement_, column)) : QString();
}

bool ZEPDatabaseQuery::hasColumn(int column) const noexcept
{
    // SQLite leaves the result undefined for a column outside the row, so the column readers ask
    // here before they call it.
    return column >= 0 && column < numberOfColumns();
}

QVariant ZEPDatabaseQuery::valueAtColumn(int column) const
{
    if (!hasColumn(column))
        return {};
    // The type belongs to the value, not the column, so one column may give a qint64 in one row
    // and a QString in the next. It is asked before the value is read, because SQLite no longer
    // defines the type once a read has converted the value.
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return longLongValueAtColumn(column);
    case SQLITE_FLOAT:
        return doubleValueAtColumn(column);
    case SQLITE_TEXT:
        return stringValueAtColumn(column);
    case SQLITE_BLOB:
        return dataValueAtColumn(column);
    case SQLITE_NULL:
        return QVariant::fromValue(nullptr);
    default:
        return {};
    }
}

qint32 ZEPDatabaseQuery::intValueAtColumn(int column) const noexcept
{
    // A larger integer keeps only its low 32 bits: 4294967301, which is 2^32 + 5, reads as 5. Use
    // longLongValueAtColumn for row IDs and other values that may exceed the range.
    return hasColumn(column) ? sqlite3_column_int(statement_, column) : 0;
}

qint64 ZEPDatabaseQuery::longLongValueAtColumn(int column) const noexcept
{
    return hasColumn(column) ? sqlite3_column_int64(statement_, column) : 0;
}

double ZEPDatabaseQuery::doubleValueAtColumn(int column) const noexcept
{
    return hasColumn(column) ? sqlite3_column_double(statement_, column) : 0.0;
}

QString ZEPDatabaseQuery::stringValueAtColumn(int column) const
{
    const auto *text =
        hasColumn(column) ? reinterpret_cast<const char *>(sqlite3_column_text(statement_, column)) : nullptr;
    // The text is fetched before its size, since fetching may convert the value to UTF-8 and so
    // change the byte count. QString takes its own copy, because SQLite's pointer ends with the
    // next step, reset or finalize.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement_, column)) : QString(QLatin1String(""));
}

QByteArray ZEPDatabaseQuery::dataValueAtColumn(int column) const
{
    const auto *bytes =
        hasColumn(column) ? static_cast<const char *>(sqlite3_column_blob(statement_, column)) : nullptr;
    // SQLite gives a null pointer for a blob of length zero as well as for SQL null, so both read
    // as an empty array here; valueAtColumn tells them apart by type.
    return bytes ? QByteArray(bytes, sqlite3_column_bytes(statement_, column)) : QByteArray("");
}

qint64 ZEPDatabaseQuery::lastInsertedRowID() const noexcept
{
    // The value is kept per connection, not per query, so read it before another query on this
    // connection inserts. It is 0 when the connection has inserted nothing yet.
    return sqlite3_last_insert_rowid(connection_->connection());
}

QString ZEPDatabaseQuery::description() const
{
    // This is the text as prepared, with its placeholders; bound values do not appear in it.
    return QString::fromUtf8(sqlite3_sql(statement_));
}

// ---------------------------------------------------------------- connection

QString ZEPDatabaseConnection::databasePath(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    if (!QDir::isAbsolutePath(path))
        return {};
    const QFileInfo file(QDir::cleanPath(path));
    // Only the folder is resolved, as the database file may not exist yet. If /data/x links to
    // /vol, then /data/./x/a.db is cleaned to /data/x/a.db and becomes /vol/a.db, so both
    // spellings share one connection. A missing folder resolves to an empty string, and the
    // cleaned path is used instead.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? file.absoluteFilePath() : QDir(folder).filePath(file.fileName());
}

std::shared_ptr<ZEPDatabaseConnection> ZEPDatabaseConnection::connectionWithPath(const QString &path,
                                                                                 ZEPErrorRef *error)
{
    if (!QDir::isAbsolutePath(path)) {
        reportDatabaseFailure(error, ZEPDatabaseError::NotAnAbsolutePath, "open",
                              ZEPStringWithFormat("Could not open database: %@ is not an absolute path", path));
        return nullptr;
    }
    sqlite3 *handle = nullptr;
    // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the handle, so two threads must not
    // use one connection at the same time. connectionForCurrentThread keeps to this by giving each
    // thread its own.
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        reportDatabaseFailure(error, ZEPDatabaseError::CannotOpen, "open",
                              ZEPStringWithFormat("Could not open database %@: %d (%s)", path, result,
                                                  handle ? sqlite3_errmsg(handle) : sqlite3_errstr(result)));
        // A failed open usually still yields a handle that has to be closed, and closing null does
        // nothing. The report comes first because its message is read from the handle.
        sqlite3_close(handle);
        return nullptr;
    }
    // SQLite waits briefly itself; the queries' retry waits the rest.
    sqlite3_busy_timeout(handle, 1);
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<ZEPDatabaseConnection>(new ZEPDatabaseConnection(handle, path));
}

std::shared_ptr<ZEPDatabaseConnection> ZEPDatabaseConnection::connectionForCurrentThread(const QUrl &url,
                                                                                         ZEPErrorRef *error)
{
    // Closed when the thread ends.
    thread_local std::map<QString, std::shared_ptr<ZEPDatabaseConnection>> connections;
    const QString path = databasePath(url);
    if (path.isEmpty()) {
        reportDatabaseFailure(
            error, ZEPDatabaseError::NotAnAbsolutePath, "open",
            ZEPStringWithFormat("Could not open database: %@ is not an absolute file path", url.toString()));
        return nullptr;
    }
    // The first request for a path adds an empty entry. If opening fails, the entry stays null and
    // the next call tries again, so a failure is not remembered.
    std::shared_ptr<ZEPDatabaseConnection> &connection = connections[path];
    if (!connection)
        connection = connectionWithPath(path, error);
    return connection;
}

ZEPDatabaseConnection::~ZEPDatabaseConnection()
{
    // The member would otherwise be destroyed only after this body, and sqlite3_close refuses with
    // SQLITE_BUSY and leaves the handle open while statements remain.
    queries_.clear(); // statements are finalized before their database closes
    sqlite3_close(connection_);
}

ZEPDatabaseQuery *ZEPDatabaseConnection::queryWithStatement(const QString &sql, ZEPErrorRef *error)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    // Preparing may have to read the schema from the file, so it can meet a lock just as a step
    // does. text must stay alive until the end of the method, because tail points into it.
    const int result = retryWhileBusy(
        [&] { return sqlite3_prepare_v2(connection_, text.constData(), int(text.size()), &statement, &tail); });
    // Blank or comment-only text prepares without error but yields no statement; it is refused
    // here too, with result 0 in the message.
    if (result != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        reportDatabaseFailure(
            error, ZEPDatabaseError::CannotPrepare, "queryWithStatement",
            ZEPStringWithFormat("sqlite3_prepare_v2 failed: %d (%s)", result, sqlite3_errmsg(connection_)));
        return nullptr;
    }
    // A second statement would be dropped unseen: refuse the text instead.
    // (What is left may be blanks and comments, which prepare to nothing.)
    sqlite3_stmt *following = nullptr;
    // For "SELECT 1; SELECT 2", 18 bytes long, tail stands after the semicolon at offset 9, so
    // rest is 9 and the second SELECT is prepared into following. For "SELECT 1; -- x" the rest is
    // a comment and following stays null.
    const qsizetype rest = text.constData() + text.size() - tail;
    sqlite3_prepare_v2(connection_, tail, int(rest), &following, nullptr);
    if (following) {
        sqlite3_finalize(following);
        sqlite3_finalize(statement);
        reportDatabaseFailure(error, ZEPDatabaseError::MoreThanOneStatement, "queryWithStatement",
                              QStringLiteral("the text holds more than one statement"));
        return nullptr;
    }
    // The vector holds pointers, so its growth does not move the queries, and the raw pointer
    // handed out stays valid until finishedWithQuery or the connection's end.
    queries_.push_back(std::make_unique<ZEPDatabaseQuery>(statement, this));
    return queries_.back().get();
}

void ZEPDatabaseConnection::finishedWithQuery(ZEPDatabaseQuery *query)
{
    // Erasing the entry destroys the query and finalizes its statement, so the caller's pointer is
    // dead afterwards. A pointer that is not in the list changes nothing.
    std::erase_if(queries_, [query](const std::unique_ptr<ZEPDatabaseQuery> &kept) { return kept.get() == query; });
}

int ZEPDatabaseConnection::retryWhileBusy(const std::function<int()> &attempt) const
{
    // The deadline is set once for all attempts, on a clock that system time changes do not move.
    // The first attempt runs even with a limit of 0. The total wait can slightly exceed the limit,
    // because time is checked only after an attempt.
    const auto giveUp = std::chrono::steady_clock::now() + busyLimit_;
    for (;;) {
        const int result = attempt();
        if (result != SQLITE_BUSY || std::chrono::steady_clock::now() >= giveUp)
            return result;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

// ---------------------------------------------------------------- controller

QUrl ZEPDatabaseController::URL() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return url_;
}

void ZEPDatabaseController::setURL(const QUrl &url)
{
    std::lock_guard<std::mutex> lock(mutex_);
    url_ = url;
}

std::chrono::milliseconds ZEPDatabaseController::busyLimit() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return busyLimit_;
}

void ZEPDatabaseController::setBusyLimit(std::chrono::milliseconds limit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    busyLimit_ = limit;
}

void ZEPDatabaseController::executeStatement(const QString &sql, ZEPDispatchQueue *queue, QueryHandler handler)
{
    // The empty list makes run skip setArguments and its count check, leaving the binding to the
    // handler.
    executeStatement(sql, {}, queue, std::move(handler));
}

void ZEPDatabaseController::executeStatement(const QString &sql, const QVariantList &arguments, ZEPDispatchQueue *queue,
                                             QueryHandler handler)
{
    // The run takes copies, so the controller may go before a queued run.
    const QUrl url = URL();
    const std::chrono::milliseconds limit = busyLimit();
    if (!queue) {
        run(url, limit, sql, arguments, handler);
        return;
    }
    // A later setURL or setBusyLimit does not reach a run that is already queued. The handler is
    // called after this method has returned, so anything it captures by reference must still be
    // alive then.
    queue->async(
        [url, limit, sql, arguments, handler = std::move(handler)] { run(url, limit, sql, arguments, handler); });
}

void ZEPDatabaseController::run(const QUrl &url, std::chrono::milliseconds busyLimit, const QString &sql,
                                const QVariantList &arguments, const QueryHandler &handler)
{
    // Looked up here, not in executeStatement, so that a queued run gets the connection of the
    // thread it runs on.
    const std::shared_ptr<ZEPDatabaseConnection> connection = ZEPDatabaseConnection::connectionForCurrentThread(url);
    if (!connection)
        return;
    // Set on each run because controllers with the same database share a thread's connection, and
    // another may have left its own limit there.
    connection->setBusyLimit(busyLimit);
    ZEPDatabaseQuery *query = connection->queryWithStatement(sql);
    if (!query)
        return;
    // Without arguments the handler binds what it needs itself.
    if (arguments.isEmpty() || query->setArguments(arguments)) {
        if (handler)
            handler(*query);
        else
            (void)query->execute(); // a failure is logged; a queued run has no one to tell
    }
    // Ends the query on both paths; without it, statements would pile up in the thread's
    // connection until the thread ends. A handler must not keep its reference to the query beyond
    // its call.
    connection->finishedWithQuery(query);
}
