/*
 * Checks the SQLite layer against real database files in temporary folders. A controller names a
 * file, prepares a statement, binds its arguments and passes the query to a handler, inline when
 * no queue is given. The handler is not called when the text or the arguments are refused, so many
 * tests keep a flag to tell whether it ran. Results are cross-checked with programs that share no
 * code with the layer: the sqlite3 command line reads what was written, and Python writes data to
 * read or holds a lock.
 */
#include "database/ZEPDatabase.h"

#include "foundation/dispatch/ZEPDispatchQueue.h"

#include "support/EventLoopWait.h"
#include "support/TestTool.h"
#include "support/WarningLog.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace {

// The folder must outlive the users of the URL, since QTemporaryDir deletes its contents when it
// is destroyed.
QUrl databaseFileURL(const QTemporaryDir &folder, const QString &name = QStringLiteral("test.db"))
{
    return QUrl::fromLocalFile(folder.filePath(name));
}

// The sqlite3 command-line program's answer to one query, as text.
QString sqliteAnswer(const QUrl &database, const QString &sql)
{
    return QString::fromUtf8(TestTool::run(QStringLiteral("/usr/bin/sqlite3"), {database.toLocalFile(), sql}))
        .trimmed();
}

// Runs a statement inline, expecting it to work.
void databaseExecute(ZEPDatabaseController &controller, const QString &sql, const QVariantList &arguments = {})
{
    // Stays false when the handler is never called, as after a refused text or argument; the
    // expectation inside the handler cannot notice that, the one after the call does.
    bool ran = false;
    controller.executeStatement(sql, arguments, nullptr, [&](ZEPDatabaseQuery &query) {
        ZEPErrorRef error;
        ran = query.execute(&error);
        EXPECT_TRUE(ran) << sql.toStdString() << ": " << (error ? error->description().toStdString() : "");
    });
    EXPECT_TRUE(ran) << sql.toStdString();
}

// The rows of a query run inline, each a map from column name to value; empty when the handler was
// never called.
std::optional<QVariantList> databaseRows(ZEPDatabaseController &controller, const QString &sql,
                                         const QVariantList &arguments = {})
{
    std::optional<QVariantList> rows;
    controller.executeStatement(sql, arguments, nullptr,
                                [&](ZEPDatabaseQuery &query) { rows = query.evaluatedRows(); });
    return rows;
}

// A Python process holding an exclusive lock on the database for a while.
class ExclusiveLockHolder
{
public:
    ExclusiveLockHolder(const QUrl &database, double seconds)
    {
        // The script needs a table t with one column: it inserts a 1 under the lock, and commits
        // it only after the sleep. It prints "locked" once the lock is held, flushed at once
        // because Python buffers output to a pipe.
        TestTool::start(process_, QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import sqlite3, sys, time\n"
                                        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                        "c.execute('BEGIN EXCLUSIVE')\n"
                                        "c.execute('INSERT INTO t VALUES (1)')\n"
                                        "print('locked', flush=True)\n"
                                        "time.sleep(float(sys.argv[2]))\n"
                                        "c.execute('COMMIT')\n"),
                         database.toLocalFile(), QString::number(seconds)});
    }
    // Lets the script commit and exit by itself; destroying a running QProcess would kill it. A
    // holder declared after its folder is also finished before the folder is deleted.
    ~ExclusiveLockHolder() { process_.waitForFinished(30000); }
    ExclusiveLockHolder(const ExclusiveLockHolder &) = delete;
    ExclusiveLockHolder &operator=(const ExclusiveLockHolder &) = delete;

    bool waitUntilLocked()
    {
        return spinMainLoopUntil([this] {
            // Output is collected over the calls, since a pipe may deliver the word in pieces.
            output_ += process_.readAllStandardOutput();
            return output_.contains("locked");
        });
    }

private:
    QProcess process_;
    QByteArray output_;
};

} // namespace

// With a null queue the handler has run by the time executeStatement returns; with a queue the
// call returns first and the handler runs there later.
TEST(ZEPDatabaseController, RunsInlineWithoutAQueueAndLaterOnOne)
{
    QTemporaryDir folder;
    ZEPDatabaseController controller(databaseFileURL(folder));
    bool ranInline = false;
    controller.executeStatement("CREATE TABLE t (x)", nullptr,
                                [&](ZEPDatabaseQuery &query) { ranInline = query.execute(); });
    EXPECT_TRUE(ranInline);

    ZEPDispatchQueue queue(QStringLiteral("database test"));
    std::atomic<bool> release = false;
    std::atomic<bool> ranQueued = false;
    // Keeps the queue busy until release is set, so the insert behind it cannot run early and the
    // check that it has not run does not depend on timing.
    queue.async([&] {
        while (!release)
            std::this_thread::yield();
    });
    controller.executeStatement("INSERT INTO t VALUES (1)", &queue,
                                [&](ZEPDatabaseQuery &query) { ranQueued = query.execute(); });
    EXPECT_FALSE(ranQueued) << "returned before the queue ran it";
    release = true;
    // Waiting here also keeps the flags alive that the queued handlers capture by reference.
    ASSERT_TRUE(spinMainLoopUntil([&] { return ranQueued.load(); }));
    EXPECT_EQ(sqliteAnswer(controller.URL(), "SELECT count(*) FROM t"), "1");
}

// Connections are kept per thread and per file, the file being told by its whole normalized path
// rather than by its name or the spelling of the URL.
TEST(ZEPDatabaseConnection, EachThreadHasItsOwnConnectionToEachFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("one") && QDir(folder.path()).mkpath("two"));
    const QUrl one = databaseFileURL(folder, "one/cache.db");
    const QUrl two = databaseFileURL(folder, "two/cache.db");
    const auto here = ZEPDatabaseConnection::connectionForCurrentThread(one);
    ASSERT_TRUE(here);
    EXPECT_EQ(ZEPDatabaseConnection::connectionForCurrentThread(one), here) << "the same thread reuses it";
    EXPECT_EQ(ZEPDatabaseConnection::connectionForCurrentThread(databaseFileURL(folder, "two/../one/cache.db")), here)
        << "the same file by another spelling";
    EXPECT_NE(ZEPDatabaseConnection::connectionForCurrentThread(two), here) << "same file name, other folder";
    std::shared_ptr<ZEPDatabaseConnection> there;
    // The join makes it well defined to read the other thread's pointer here. As the first
    // connection is still held, the second cannot have been given the same address.
    std::thread([&] { there = ZEPDatabaseConnection::connectionForCurrentThread(one); }).join();
    EXPECT_NE(there, here);

    // Statements reach the file their URL names.
    ZEPDatabaseController first(one);
    ZEPDatabaseController second(two);
    databaseExecute(first, "CREATE TABLE only_in_one (x)");
    databaseExecute(second, "CREATE TABLE only_in_two (x)");
    // A table's name in only one of the two files shows that neither controller wrote through the
    // other's connection.
    EXPECT_EQ(sqliteAnswer(one, "SELECT name FROM sqlite_schema"), "only_in_one");
    EXPECT_EQ(sqliteAnswer(two, "SELECT name FROM sqlite_schema"), "only_in_two");
}

TEST(ZEPDatabaseConnection, OpensOnlyAbsoluteFilePaths)
{
    // A relative path, a relative file URL with a query, a URL that is not a file, and an empty
    // one: each is refused with the same code.
    for (const QUrl &url : {QUrl::fromLocalFile("relative.db"), QUrl("file:relative.db?mode=memory"),
                            QUrl("https://example.invalid/x.db"), QUrl()}) {
        ZEPErrorRef error;
        WarningLog log;
        EXPECT_FALSE(ZEPDatabaseConnection::connectionForCurrentThread(url, &error)) << url.toString().toStdString();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPDatabaseError::NotAnAbsolutePath);
    }
    ZEPErrorRef error;
    WarningLog log;
    // The path is absolute, so it passes the check above and fails in SQLite itself, which creates
    // a missing file but not a missing folder.
    EXPECT_FALSE(ZEPDatabaseConnection::connectionWithPath("/nonexistent-folder/x.db", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPDatabaseError::CannotOpen);
    EXPECT_TRUE(log.contains("Could not open database"));
}

TEST(ZEPDatabaseQuery, BindsEachKindOfValueAsSQLiteSeesIt)
{
    QTemporaryDir folder;
    ZEPDatabaseController controller(databaseFileURL(folder));
    // The column has no declared type, hence no affinity: SQLite keeps each value in the type it
    // was bound with. A TEXT or INTEGER column could convert it and hide a wrong binding.
    databaseExecute(controller, "CREATE TABLE t (v)");
    struct Row
    {
        const char *why;
        QVariant value;
        QString typeAndHex; // sqlite3's typeof and hex
    };
    // 5000000000 is above 2^32, so a binding cut to 32 bits would show as 705032704. The text is
    // five bytes, 61 00 62 C3 A9; a length found by searching for the NUL would leave only 61.
    const Row rows[] = {
        {"a double", 2.5, "real|2.5"},
        {"a 64-bit integer", qint64(5000000000), "integer|5000000000"},
        {"an unsigned 64-bit integer that fits", quint64(5000000000), "integer|5000000000"},
        {"a 32-bit integer", 7, "integer|7"},
        {"a bool", true, "integer|1"},
        {"a null variant", QVariant(), "null|"},
        {"an explicit null", QVariant::fromValue(nullptr), "null|"},
        {"text with a NUL inside keeps its length", QString::fromUtf8("a\0b\xC3\xA9", 5), "text|610062C3A9"},
        {"a blob", QByteArray("\x00\xFF", 2), "blob|00FF"},
        {"an empty blob stays a blob", QByteArray(), "blob|"},
    };
    for (const Row &row : rows)
        databaseExecute(controller, "INSERT INTO t VALUES (?1)", {row.value});
    // Text and blobs are printed in hex so that NUL and other unprintable bytes survive the
    // command line, and the rowid order matches the order of the inserts.
    const QStringList seen =
        sqliteAnswer(controller.URL(),
                     "SELECT typeof(v) || '|' || CASE typeof(v) WHEN 'real' THEN v WHEN 'integer' THEN v "
                     "ELSE hex(v) END FROM t ORDER BY rowid")
            .split('\n');
    // Fatal, because the loop uses the same index for both lists and a surplus line would read
    // past the end of rows.
    ASSERT_EQ(seen.size(), qsizetype(std::size(rows)));
    for (qsizetype index = 0; index < seen.size(); ++index)
        EXPECT_EQ(seen[index], rows[index].typeAndHex) << rows[index].why;
}

TEST(ZEPDatabaseQuery, RefusesValuesItCannotStoreFaithfully)
{
    QTemporaryDir folder;
    ZEPDatabaseController controller(databaseFileURL(folder));
    databaseExecute(controller, "CREATE TABLE t (v)");
    // The first value is 2^64 - 1, above SQLite's largest integer 2^63 - 1; the other two have
    // types that SQLite has no storage class for.
    const QVariant refused[] = {QVariant(std::numeric_limits<quint64>::max()), QVariant(QDateTime::currentDateTime()),
                                QVariant(QStringList{"a"})};
    for (const QVariant &value : refused) {
        WarningLog log;
        bool handled = false;
        controller.executeStatement("INSERT INTO t VALUES (?1)", {value}, nullptr,
                                    [&](ZEPDatabaseQuery &) { handled = true; });
        EXPECT_FALSE(handled) << value.typeName();
        EXPECT_TRUE(log.contains("cannot store")) << log.text().toStdString();
    }
    EXPECT_EQ(sqliteAnswer(controller.URL(), "SELECT count(*) FROM t"), "0");

    // An index past the statement's parameters: SQLite's range error.
    bool bound = false;
    // No arguments are passed, so the statement reaches the handler with its parameter unbound,
    // and the handler can try a binding itself.
    controller.executeStatement("INSERT INTO t VALUES (?1)", nullptr, [&](ZEPDatabaseQuery &query) {
        bound = true;
        WarningLog log;
        ZEPErrorRef error;
        // The value comes first, then the index, which counts from 0: index 1 would be a second
        // parameter, and the statement has one.
        EXPECT_FALSE(query.setIntValue(1, 1, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPDatabaseError::CannotBind);
        EXPECT_TRUE(log.contains("sqlite3_bind_int failed: 25")) << log.text().toStdString();
        EXPECT_EQ(query.numberOfArguments(), 1);
    });
    EXPECT_TRUE(bound);
    bool handled = false;
    WarningLog log;
    controller.executeStatement("INSERT INTO t VALUES (?1)", {1, 2}, nullptr,
                                [&](ZEPDatabaseQuery &) { handled = true; });
    EXPECT_FALSE(handled) << "two arguments for one parameter";
}

TEST(ZEPDatabaseQuery, ReadsWhatPythonWroteWithItsTypes)
{
    QTemporaryDir folder;
    const QUrl url = databaseFileURL(folder);
    // The doubled backslashes leave the escapes for Python to read, so it stores the name with one
    // non-ASCII letter and a blob of two bytes, the first of them zero.
    TestTool::run("/usr/bin/python3",
                  {"-c",
                   "import sqlite3, sys\n"
                   "c = sqlite3.connect(sys.argv[1])\n"
                   "c.execute('CREATE TABLE t (id INTEGER, big INTEGER, real REAL, empty TEXT, missing TEXT, "
                   "name TEXT, data BLOB)')\n"
                   "c.execute('INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)',"
                   " (5, 5000000000, -0.125, '', None, 'G\\u00f6ran', b'\\x00\\x01'))\n"
                   "c.execute('INSERT INTO t VALUES (6, 0, 0, NULL, NULL, ?, NULL)', ('other',))\n"
                   "c.commit()\n",
                   url.toLocalFile()});
    ZEPDatabaseController controller(url);
    bool read = false;
    controller.executeStatement("SELECT * FROM t WHERE id = ?1", {5}, nullptr, [&](ZEPDatabaseQuery &query) {
        // ASSERT leaves only the handler, not the test, so the flag set after it records that a
        // row was really there to check.
        ASSERT_TRUE(query.evaluateNextRow());
        read = true;
        ASSERT_EQ(query.numberOfColumns(), 7);
        EXPECT_EQ(query.nameOfColumn(1), "big");
        EXPECT_EQ(query.valueAtColumn(0), QVariant(qint64(5)));
        EXPECT_EQ(query.valueAtColumn(1), QVariant(qint64(5000000000))) << "64 bits, not the low 32";
        EXPECT_EQ(query.longLongValueAtColumn(1), 5000000000);
        EXPECT_EQ(query.intValueAtColumn(0), 5);
        // 5000000000 - 4294967296 = 705032704, which fits a signed 32-bit integer.
        EXPECT_EQ(query.intValueAtColumn(1), qint32(5000000000 - (qint64(1) << 32))) << "its low 32 bits";
        EXPECT_EQ(query.intValueAtColumn(7), 0) << "no such column";
        EXPECT_EQ(query.valueAtColumn(2), QVariant(-0.125));
        EXPECT_EQ(query.valueAtColumn(3), QVariant(QString("")));
        EXPECT_EQ(query.valueAtColumn(4).typeId(), QMetaType::Nullptr) << "SQL null";
        EXPECT_EQ(query.stringValueAtColumn(3), "");
        EXPECT_EQ(query.stringValueAtColumn(4), "") << "null text reads as empty";
        EXPECT_EQ(query.valueAtColumn(5), QVariant(QString::fromUtf8("G\xC3\xB6ran")));
        EXPECT_EQ(query.valueAtColumn(6), QVariant(QByteArray("\x00\x01", 2)));
        EXPECT_EQ(query.valueAtColumn(7), QVariant()) << "no such column";
        EXPECT_FALSE(query.evaluateNextRow()) << "one row only";
    });
    EXPECT_TRUE(read);

    // Both rows, 5 and 6, pass the condition, and the ORDER BY fixes which comes first.
    const std::optional<QVariantList> rows =
        databaseRows(controller, "SELECT name FROM t WHERE id > ?1 ORDER BY id", {4});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->at(0).toMap(), (QVariantMap{{"name", QString::fromUtf8("G\xC3\xB6ran")}}));
    EXPECT_EQ(rows->at(1).toMap(), (QVariantMap{{"name", "other"}}));
}

TEST(ZEPDatabaseQuery, StoresHostileTextAsTextAndRunsOneStatementOnly)
{
    QTemporaryDir folder;
    ZEPDatabaseController controller(databaseFileURL(folder));
    databaseExecute(controller, "CREATE TABLE t (name TEXT)");
    const QString hostile = "x'); DROP TABLE t;--";
    // The text is bound to a parameter and never becomes part of the SQL, so its quote and DROP
    // TABLE are stored like other characters.
    databaseExecute(controller, "INSERT INTO t VALUES (?1)", {hostile});
    EXPECT_EQ(sqliteAnswer(controller.URL(), "SELECT name FROM t"), hostile);

    // Only one statement is run from a text; a second one is refused, not dropped unseen.
    WarningLog log;
    bool handled = false;
    controller.executeStatement("INSERT INTO t VALUES ('a'); DROP TABLE t", nullptr,
                                [&](ZEPDatabaseQuery &) { handled = true; });
    EXPECT_FALSE(handled);
    EXPECT_TRUE(log.contains("more than one statement"));
    // The count is still the one row from above: the first statement of the refused pair did not
    // run either, and the table is still there.
    EXPECT_EQ(sqliteAnswer(controller.URL(), "SELECT count(*) FROM t"), "1");
    databaseExecute(controller, "INSERT INTO t VALUES ('b'); -- a comment after it is fine");
}

TEST(ZEPDatabaseQuery, ExecuteRefusesAStatementThatReturnsRows)
{
    QTemporaryDir folder;
    ZEPDatabaseController controller(databaseFileURL(folder));
    databaseExecute(controller, "CREATE TABLE t (x)");
    databaseExecute(controller, "INSERT INTO t VALUES (1)");
    controller.executeStatement("SELECT x FROM t", nullptr, [](ZEPDatabaseQuery &query) {
        WarningLog log;
        ZEPErrorRef error;
        // execute is for statements without a result; rows are read with evaluateNextRow or
        // evaluatedRows instead.
        EXPECT_FALSE(query.execute(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPDatabaseError::StatementReturnsRows);
        EXPECT_TRUE(log.contains("execute: misuse. Should not return rows."));
        EXPECT_EQ(query.description(), "SELECT x FROM t");
    });
    controller.executeStatement("INSERT INTO t VALUES (?1)", {2}, nullptr, [](ZEPDatabaseQuery &query) {
        ASSERT_TRUE(query.execute());
        // The second row in a table without a key of its own, so SQLite numbers it 2; that it also
        // holds the value 2 is incidental.
        EXPECT_EQ(query.lastInsertedRowID(), 2);
    });
}

// A statement that meets a lock is tried again until the controller's busy limit has passed, then
// fails with an error of its own.
TEST(ZEPDatabaseQuery, WaitsForAnotherProgramsLockAndGivesUpAfterItsLimit)
{
    QTemporaryDir folder;
    ZEPDatabaseController controller(databaseFileURL(folder));
    databaseExecute(controller, "CREATE TABLE t (x)");
    {
        // Held for a moment: the insert waits and goes in after it.
        ExclusiveLockHolder holder(controller.URL(), 0.3);
        // Python's start takes time; without this wait the insert could run before the lock is
        // taken and prove nothing.
        ASSERT_TRUE(holder.waitUntilLocked());
        databaseExecute(controller, "INSERT INTO t VALUES (2)");
    }
    // The holder's 1 comes before the 2, so the insert went in after the holder's commit.
    EXPECT_EQ(sqliteAnswer(controller.URL(), "SELECT group_concat(x) FROM t ORDER BY rowid"), "1,2");

    // Held beyond the limit: the statement fails instead of spinning on.
    controller.setBusyLimit(std::chrono::milliseconds(200));
    // The lock lasts 1.5 s against a limit of 200 ms, so the statement gives up long before the
    // lock is released.
    ExclusiveLockHolder holder(controller.URL(), 1.5);
    ASSERT_TRUE(holder.waitUntilLocked());
    WarningLog log;
    ZEPErrorRef error;
    controller.executeStatement("INSERT INTO t VALUES (3)", nullptr,
                                [&](ZEPDatabaseQuery &query) { EXPECT_FALSE(query.execute(&error)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPDatabaseError::StillBusy);
    EXPECT_TRUE(log.contains("busy")) << log.text().toStdString();
}

TEST(ZEPDatabaseQuery, AFailedStepCarriesSQLitesCodes)
{
    QTemporaryDir folder;
    ZEPDatabaseController controller(databaseFileURL(folder));
    databaseExecute(controller, "CREATE TABLE t (x UNIQUE)");
    databaseExecute(controller, "INSERT INTO t VALUES (1)");
    WarningLog log;
    ZEPErrorRef error;
    controller.executeStatement("INSERT INTO t VALUES (?1)", {1}, nullptr,
                                [&](ZEPDatabaseQuery &query) { EXPECT_FALSE(query.execute(&error)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPDatabaseError::CannotStep);
    // SQLITE_CONSTRAINT, and its extended code SQLITE_CONSTRAINT_UNIQUE.
    EXPECT_TRUE(log.contains("sqlite3_step failed: 19 [2067]")) << log.text().toStdString();
    // The refused duplicate left the table as it was.
    EXPECT_EQ(sqliteAnswer(controller.URL(), "SELECT count(*) FROM t"), "1");
}

// The handler may run one prepared statement several times, with a reset between the runs: SQLite
// refuses new bindings on a statement that has been stepped and not reset.
TEST(ZEPDatabaseQuery, RunsAgainAfterAResetWithItsBindingsOrWithoutThem)
{
    QTemporaryDir folder;
    ZEPDatabaseController controller(databaseFileURL(folder));
    databaseExecute(controller, "CREATE TABLE t (a, b)");
    controller.executeStatement("INSERT INTO t VALUES (?1, ?2)", nullptr, [](ZEPDatabaseQuery &query) {
        ASSERT_EQ(query.numberOfArguments(), 2);
        ASSERT_TRUE(query.setStringValue("first", 0) && query.setDoubleValue(0.5, 1));
        ASSERT_TRUE(query.execute());
        query.reset(); // the bindings stay
        // Only the first argument is bound anew; the 0.5 bound before the reset goes into the
        // second row too.
        ASSERT_TRUE(query.setStringValue("second", 0));
        ASSERT_TRUE(query.execute());
        query.reset();
        query.resetArguments(); // every binding back to null
        ASSERT_TRUE(query.execute());
    });
    // quote() writes a null as the word NULL; joined as it is, a null would make the whole line
    // null.
    EXPECT_EQ(sqliteAnswer(controller.URL(), "SELECT quote(a) || ',' || quote(b) FROM t ORDER BY rowid"),
              "'first',0.5\n'second',0.5\nNULL,NULL");
}
