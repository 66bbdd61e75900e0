#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class ZEPDispatchQueue;
class ZEPDatabaseConnection;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPDatabaseError, CannotOpen = 1, CannotPrepare = 2, CannotBind = 3, CannotStep = 4,
                             StatementReturnsRows = 5, StillBusy = 6, MoreThanOneStatement = 7, NotAnAbsolutePath = 8,
                             UnsupportedValue = 9, WrongArgumentCount = 10)

/*
    One prepared SQL statement of a connection: arguments bound by index
    (counted from 0), stepped, and the current row's columns read.

        if (!query.setValue(5, 0, &error) || !(rows = query.evaluatedRows(&error)))
            ...

    Values map to SQLite's types: a string is text, a double or float a
    real, any integer (and bool) a 64-bit integer, a byte array a blob, a
    null variant null; an unsigned number above the largest 64-bit signed
    one and values of other types are refused, never stored as something
    else. Integers read back as 64-bit. Text is always bound as a value,
    never spliced into the SQL, so what a user typed cannot change the
    statement.

    Each step waits while another connection holds the database (SQLite's
    busy answer), retrying for at most the connection's `busyLimit`, then
    fails. Every failure is logged with SQLite's result code and stored in
    the error out-argument.

    Owned by its connection (`finishedWithQuery` ends it); used only on the
    connection's thread.
*/
class ZEPDatabaseQuery
{
public:
    ZEPDatabaseQuery(sqlite3_stmt *statement, ZEPDatabaseConnection *connection) noexcept
        : statement_(statement), connection_(connection)
    {
    }
    ~ZEPDatabaseQuery();
    ZEPDatabaseQuery(const ZEPDatabaseQuery &) = delete;
    ZEPDatabaseQuery &operator=(const ZEPDatabaseQuery &) = delete;

    int numberOfArguments() const noexcept;
    // Clears every binding (to null).
    void resetArguments() noexcept;
    // Rewinds the statement to run it again; bindings are kept.
    void reset() noexcept;

    [[nodiscard]] bool setValue(const QVariant &value, quint64 index, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setIntValue(qint32 value, quint64 index, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setLongLongValue(qint64 value, quint64 index, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setDoubleValue(double value, quint64 index, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setStringValue(const QString &value, quint64 index, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setDataValue(const QByteArray &value, quint64 index, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setNullValue(quint64 index, ZEPErrorRef *error = nullptr);
    // Binds one value per argument, in order; the count must match.
    [[nodiscard]] bool setArguments(const QVariantList &arguments, ZEPErrorRef *error = nullptr);

    // Runs a statement that returns no rows to its end; a row is a misuse
    // and stops it.
    [[nodiscard]] bool execute(ZEPErrorRef *error = nullptr);
    // Steps to the next row: true with a row; false at the end (no error)
    // or on failure (the error set).
    [[nodiscard]] bool evaluateNextRow(ZEPErrorRef *error = nullptr);
    // Every remaining row as a dictionary from column name to value; none
    // on failure.
    [[nodiscard]] std::optional<QVariantList> evaluatedRows(ZEPErrorRef *error = nullptr);

    // The current row's columns, counted from 0. `valueAtColumn` gives a
    // qint64, double, QString or QByteArray, a variant holding nullptr for
    // SQL null, and an invalid variant for anything else; a column past the
    // last reads as an invalid variant, 0 or empty.
    int numberOfColumns() const noexcept;
    QString nameOfColumn(int column) const;
    QVariant valueAtColumn(int column) const;
    qint32 intValueAtColumn(int column) const noexcept;
    qint64 longLongValueAtColumn(int column) const noexcept;
    double doubleValueAtColumn(int column) const noexcept;
    // Empty for null text.
    QString stringValueAtColumn(int column) const;
    QByteArray dataValueAtColumn(int column) const;

    // The row ID of the connection's latest insert.
    qint64 lastInsertedRowID() const noexcept;
    // The statement's SQL.
    QString description() const;

private:
    bool hasColumn(int column) const noexcept;
    [[nodiscard]] bool checkBind(int result, const char *binder, ZEPErrorRef *error) const;
    int step(ZEPErrorRef *error);

    sqlite3_stmt *statement_;
    ZEPDatabaseConnection *connection_;
};

/*
    One open SQLite database handle. Every thread has its own connection to
    each database (`connectionForCurrentThread`, kept until the thread ends
    and keyed by the file's full path), so statements on several threads
    never share a handle; they contend through SQLite's file locks, which
    the queries' busy retry absorbs.

    Opens only absolute paths (a name starting "file:" would otherwise be
    read as a URI with options), read-write, created when missing.
*/
class ZEPDatabaseConnection
{
public:
    static constexpr std::chrono::milliseconds defaultBusyLimit{5000};

    [[nodiscard]] static std::shared_ptr<ZEPDatabaseConnection> connectionWithPath(const QString &path,
                                                                                   ZEPErrorRef *error = nullptr);
    // This thread's connection to the database at the file URL, opened on
    // first use.
    [[nodiscard]] static std::shared_ptr<ZEPDatabaseConnection>
    connectionForCurrentThread(const QUrl &url, ZEPErrorRef *error = nullptr);
    // The key connections are kept under: the absolute, cleaned path, with
    // the folder's symbolic links resolved; empty for anything but an
    // absolute file path.
    static QString databasePath(const QUrl &url);

    ~ZEPDatabaseConnection();
    ZEPDatabaseConnection(const ZEPDatabaseConnection &) = delete;
    ZEPDatabaseConnection &operator=(const ZEPDatabaseConnection &) = delete;

    // A new query for the statement, owned by the connection until
    // `finishedWithQuery`; null when it cannot be prepared, or when the text
    // holds more than one statement.
    [[nodiscard]] ZEPDatabaseQuery *queryWithStatement(const QString &sql, ZEPErrorRef *error = nullptr);
    void finishedWithQuery(ZEPDatabaseQuery *query);

    sqlite3 *connection() const noexcept { return connection_; }
    const QString &path() const noexcept { return path_; }

    // How long a prepare or a step waits for a busy database in all.
    std::chrono::milliseconds busyLimit() const noexcept { return busyLimit_; }
    void setBusyLimit(std::chrono::milliseconds limit) noexcept { busyLimit_ = limit; }

    // Runs `attempt` (a prepare or a step returning SQLite's result code)
    // again while it answers busy, within the busy limit.
    int retryWhileBusy(const std::function<int()> &attempt) const;

private:
    ZEPDatabaseConnection(sqlite3 *connection, const QString &path) noexcept : connection_(connection), path_(path) {}

    sqlite3 *connection_;
    QString path_;
    std::chrono::milliseconds busyLimit_ = defaultBusyLimit;
    std::vector<std::unique_ptr<ZEPDatabaseQuery>> queries_;
};

/*
    Runs SQL statements against one database file, at once on the caller's
    thread or on a queue, each with the connection of the thread that runs
    it.

        controller.executeStatement(QStringLiteral("SELECT name FROM t WHERE id = ?1"), {id}, nullptr,
                                    [&](ZEPDatabaseQuery &query) { rows = query.evaluatedRows(); });

    Outside values go in as arguments, bound in order before the handler
    runs: SQL is never built from them. Failures are logged (the queued run
    has no one to answer); a handler is not called when the database cannot
    be opened, the statement cannot be prepared or an argument cannot be
    bound. Thread-safe.
*/
class ZEPDatabaseController
{
public:
    using QueryHandler = std::function<void(ZEPDatabaseQuery &query)>;

    explicit ZEPDatabaseController(const QUrl &url) : url_(url) {}

    QUrl URL() const;
    void setURL(const QUrl &url);
    // The busy limit of the connections the controller's statements use.
    std::chrono::milliseconds busyLimit() const;
    void setBusyLimit(std::chrono::milliseconds limit);

    // With a queue, returns at once and runs there later; without, runs
    // before it returns. Without a handler the statement is executed.
    // Arguments, when given, must match the statement's parameters; without
    // them the handler binds what it needs.
    void executeStatement(const QString &sql, ZEPDispatchQueue *queue, QueryHandler handler);
    void executeStatement(const QString &sql, const QVariantList &arguments, ZEPDispatchQueue *queue,
                          QueryHandler handler);

private:
    static void run(const QUrl &url, std::chrono::milliseconds busyLimit, const QString &sql,
                    const QVariantList &arguments, const QueryHandler &handler);

    mutable std::mutex mutex_;
    QUrl url_;
    std::chrono::milliseconds busyLimit_ = ZEPDatabaseConnection::defaultBusyLimit;
};
