#include "foundation/observation/ZEPUserDefaults.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPObservableUserDefaults.h"

#include "support/EventLoopWait.h"
#include "support/HostileFiles.h"
#include "support/OwnFileStarts.h"
#include "support/TestTool.h"
#include "support/WarningLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

namespace {

class ZEPUserDefaultsTest : public ::testing::Test
{
protected:
    // Not yet created: the store makes its folder when it first saves.
    QString path() const { return directory_.filePath(QStringLiteral("Mirovan/Test.plist")); }

    void writeFile(const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray readFile(const QString &name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs the event loop until the store has saved `count` times (the
    // bound only keeps a broken build from hanging).
    static void spinUntilSaved(const ZEPUserDefaults &defaults, quint64 count)
    {
        spinMainLoopUntil([&] { return defaults.saveCount() >= count; });
        ASSERT_EQ(defaults.saveCount(), count);
    }

private:
    QTemporaryDir directory_;
};

// Alerts are noted, not shown, while it lives.
class ZEPUserDefaultsAlerts
{
public:
    ZEPUserDefaultsAlerts()
    {
        ZEPError::setPresenter([this](const ZEPErrorRef &error) { texts.append(error->localizedDescription()); });
    }
    ~ZEPUserDefaultsAlerts() { ZEPError::setPresenter(nullptr); }
    ZEPUserDefaultsAlerts(const ZEPUserDefaultsAlerts &) = delete;
    ZEPUserDefaultsAlerts &operator=(const ZEPUserDefaultsAlerts &) = delete;

    // Those presented once what was posted before has run.
    const QStringList &presented()
    {
        waitForPostedEvents();
        waitForPostedEvents(); // the report posts its alert
        return texts;
    }

    QStringList texts;
};

} // namespace

TEST_F(ZEPUserDefaultsTest, PersistentValuesOverRegisteredDefaults)
{
    {
        ZEPUserDefaults defaults(path());
        defaults.registerDefaults({{"Rate", 30}, {"Name", "Meter"}});
        EXPECT_EQ(defaults.integerForKey("Rate"), 30);

        EXPECT_TRUE(defaults.setObject(60, "Rate"));
        EXPECT_EQ(defaults.integerForKey("Rate"), 60);
        defaults.removeObjectForKey("Rate");
        EXPECT_EQ(defaults.integerForKey("Rate"), 30); // the registered value shows again

        EXPECT_TRUE(defaults.setObject("Scope", "Name"));
        EXPECT_TRUE(defaults.setObject(QVariant(), "Name")); // an invalid value removes
        EXPECT_EQ(defaults.stringForKey("Name"), "Meter");

        EXPECT_TRUE(defaults.setObject(QVariantList{1, "two"}, "List"));
        EXPECT_TRUE(defaults.setObject(QByteArray("\x00\x01", 2), "Blob"));
    } // destruction writes what is pending

    ZEPUserDefaults reopened(path());
    EXPECT_EQ(reopened.objectForKey("Rate"), QVariant()); // registrations are never saved
    EXPECT_EQ(reopened.arrayForKey("List"), (QVariantList{qint64(1), "two"}));
    EXPECT_EQ(reopened.objectForKey("Blob"), QVariant(QByteArray("\x00\x01", 2)));
}

TEST_F(ZEPUserDefaultsTest, TypedGettersFallBackOnWrongTypes)
{
    ZEPUserDefaults defaults(path());
    defaults.registerDefaults({{"Count", 7}, {"Title", "Default"}, {"Items", QVariantList{"a"}}});
    for (const char *key : {"Count", "Title", "Items", "Map", "Flag", "Level"})
        EXPECT_TRUE(defaults.setObject(QVariantMap{{"unexpected", true}}, key));
    EXPECT_TRUE(defaults.setObject("not a list", "Map"));

    // Each row: what the stored value of the wrong type gives.
    EXPECT_EQ(defaults.integerForKey("Count"), 7); // the registered default
    EXPECT_EQ(defaults.stringForKey("Title"), "Default");
    EXPECT_EQ(defaults.arrayForKey("Items"), QVariantList{"a"});
    EXPECT_EQ(defaults.dictionaryForKey("Map"), std::nullopt); // none registered
    EXPECT_FALSE(defaults.boolForKey("Flag"));
    EXPECT_EQ(defaults.doubleForKey("Level"), 0.0);
    EXPECT_EQ(defaults.stringForKey("Absent"), std::nullopt);
    EXPECT_EQ(defaults.objectForKey("Count"), QVariant(QVariantMap{{"unexpected", true}})); // untyped: as stored

    // Compatible types convert as the property-list accessors do.
    EXPECT_TRUE(defaults.setObject(3, "Level"));
    EXPECT_TRUE(defaults.setObject(2, "Flag"));
    EXPECT_EQ(defaults.doubleForKey("Level"), 3.0);
    EXPECT_TRUE(defaults.boolForKey("Flag"));
    EXPECT_TRUE(defaults.setObject(2.5, "Count"));
    EXPECT_EQ(defaults.integerForKey("Count"), 7); // a real is not an integer
}

TEST_F(ZEPUserDefaultsTest, ValuesAPropertyListCannotHoldAreRefused)
{
    ZEPUserDefaults defaults(path());
    EXPECT_TRUE(defaults.setObject(1, "Kept"));
    ZEPErrorRef error;
    EXPECT_FALSE(defaults.setObject(QVariantList{QPoint(1, 2)}, "Kept", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPPropertyList::WriteInvalidError);
    EXPECT_EQ(defaults.integerForKey("Kept"), 1);
    EXPECT_TRUE(defaults.synchronize()); // the rest still saves
}

// A list of plain values is taken by counting its bytes, not by writing
// it; what the file cannot hold is still refused, and what it can hold is
// still taken when the count alone would not vouch for it (shared data).
TEST_F(ZEPUserDefaultsTest, ListsAreTakenExactlyWhenTheFileCanHoldThem)
{
    QVariantList bookmarks;
    for (int i = 0; i < 10000; ++i)
        bookmarks.append(QByteArray(150, char(i)) + QByteArray::number(i));
    const QVariantList shared(300, QByteArray(1 << 20, 'x'));
    const struct
    {
        const char *what;
        QVariant value;
        bool taken;
    } cases[] = {
        {"10,000 data values", bookmarks, true},
        {"strings, numbers, flags and a date",
         QVariantList{"é", qint64(-1), 2.5, true, QDateTime::currentDateTimeUtc()}, true},
        {"1 MiB shared 300 times", shared, true},
        {"an invalid date", QVariantList{1, QDateTime()}, false},
        {"a value with no form in a nested list", QVariantList{1, QVariantList{QPoint(1, 2)}}, false},
    };
    ZEPUserDefaults defaults(path());
    qsizetype kept = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(!ZEPPropertyList::write(c.value, ZEPPropertyList::Format::Binary).isEmpty(), c.taken);
        EXPECT_EQ(defaults.setObject(c.value, "List"), c.taken);
        kept = c.taken ? c.value.toList().size() : kept;
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(ZEPUserDefaults(path()).objectForKey("List").toList().size(), kept)
            << "the file holds the last list taken";
    }
}

TEST_F(ZEPUserDefaultsTest, ObserversSeeOldAndNewEffectiveValues)
{
    ZEPUserDefaults defaults(path());
    std::vector<std::pair<QVariant, QVariant>> seen;
    const auto token = defaults.addObserver("Rate", [&](const QVariant &oldValue, const QVariant &newValue) {
        // Called outside the lock: reading the store here must not deadlock.
        EXPECT_EQ(defaults.objectForKey("Rate"), newValue);
        seen.emplace_back(oldValue, newValue);
    });
    defaults.addObserver("Other", [&](const QVariant &, const QVariant &) { ADD_FAILURE() << "wrong key"; });

    defaults.registerDefaults({{"Rate", 30}});
    EXPECT_TRUE(defaults.setObject(60, "Rate"));
    EXPECT_TRUE(defaults.setObject(60, "Rate")); // no change, no call
    defaults.registerDefaults({{"Rate", 5}}); // hidden by the stored value: no call
    defaults.removeObjectForKey("Rate");
    defaults.removeObjectForKey("Rate"); // nothing left to remove
    defaults.removeObserver(token);
    EXPECT_TRUE(defaults.setObject(90, "Rate"));

    const std::vector<std::pair<QVariant, QVariant>> expected = {
        {QVariant(), 30},
        {30, 60},
        {60, 5},
    };
    EXPECT_EQ(seen, expected);
}

// The observable adapter announces every change of a followed key's
// effective value as the key's change, wherever it was made, and nothing
// for other keys or once it is gone.
TEST_F(ZEPUserDefaultsTest, ObservableAdapterAnnouncesFollowedKeys)
{
    ZEPUserDefaults defaults(path());
    std::vector<std::pair<QVariant, QVariant>> seen;
    {
        ZEPObservableUserDefaults model(defaults, {"Rate", "Rate"});
        model.follow("Rate"); // followed once, however often asked
        const ZEPObservation rate = model.observe("Rate", [&](const ZEPObservedChange &change) {
            EXPECT_EQ(change.kind, ZEPObservedChange::Kind::Setting);
            EXPECT_EQ(change.object, &model);
            seen.emplace_back(change.oldValue, change.newValue);
        });
        const ZEPObservation other =
            model.observe("Other", [&](const ZEPObservedChange &) { ADD_FAILURE() << "a key not followed"; });

        defaults.registerDefaults({{"Rate", 30}});
        EXPECT_TRUE(defaults.setObject(60, "Rate"));
        EXPECT_TRUE(defaults.setObject("x", "Other"));
        defaults.removeObjectForKey("Rate");
    }
    EXPECT_TRUE(defaults.setObject(90, "Rate")) << "the adapter that is gone follows nothing";

    const std::vector<std::pair<QVariant, QVariant>> expected = {{QVariant(), 30}, {30, 60}, {60, 30}};
    EXPECT_EQ(seen, expected);
}

// A burst of changes is one write, on the owning thread's event loop, of
// a binary property list that plistlib reads.
TEST_F(ZEPUserDefaultsTest, BurstOfChangesIsOneAtomicWrite)
{
    ZEPUserDefaults defaults(path());
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(defaults.setObject(i, QStringLiteral("Key %1").arg(i % 10)));
    EXPECT_TRUE(defaults.setObject(QVariantMap{{"Level", 0.5}, {"On", true}}, "Meter"));
    EXPECT_EQ(defaults.saveCount(), 0u);
    EXPECT_FALSE(QFile::exists(path()));

    spinUntilSaved(defaults, 1);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.saveCount(), 1u); // nothing was left pending
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files), QStringList{"Test.plist"});

    const QJsonObject dumped = TestTool::plistTool({"dump", path()}).object();
    EXPECT_EQ(dumped["format"].toString(), "binary");
    const QJsonObject value = dumped["value"].toObject();
    EXPECT_EQ(value.size(), 11);
    EXPECT_EQ(value["Key 3"].toInt(), 93);
    EXPECT_EQ(value["Meter"].toObject(), (QJsonObject{{"Level", 0.5}, {"On", true}}));

    // A change after the save starts the next burst.
    EXPECT_TRUE(defaults.setObject(1, "Key 0"));
    spinUntilSaved(defaults, 2);
}

// The settings are the program's own file: a link at their path (to a
// user's file, or dangling) is replaced by the settings, never written
// through.
TEST_F(ZEPUserDefaultsTest, SavesOverALinkNeverThroughIt)
{
    forEachOwnFileStart(QStringLiteral("Test.plist"), [](const OwnFileFolders &folders) {
        auto defaults = std::make_shared<ZEPUserDefaults>(folders.path);
        return [defaults, path = folders.path] {
            EXPECT_TRUE(defaults->setObject(30, QStringLiteral("Rate")));
            spinUntilSaved(*defaults, 1);
            EXPECT_EQ(ZEPPropertyList::readFile(path), QVariant(QVariantMap{{"Rate", qint64(30)}}));
        };
    });
}

// A save that keeps failing for one cause is logged once, naming the
// file; a new cause is logged, and so is the old one again after a save
// succeeded. The first failure comes from the delayed save, the last
// attempt from destruction.
TEST_F(ZEPUserDefaultsTest, AFailedSaveIsLoggedOncePerCauseNamingTheFile)
{
    const QString folder = QFileInfo(path()).absolutePath();
    const auto fileInTheFoldersPlace = [&] {
        QDir(folder).removeRecursively();
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const auto folderInTheFilesPlace = [&] {
        QFile::remove(folder);
        QFile::remove(path());
        ASSERT_TRUE(QDir().mkpath(path()));
    };
    const auto nothingInTheWay = [&] {
        QDir(folder).removeRecursively();
        QFile::remove(folder);
    };
    struct Step
    {
        std::function<void()> place;
        const char *what;
        bool saved;
        int logged; // failures logged after the step, in all
    };
    const Step steps[] = {
        {fileInTheFoldersPlace, "a file where the folder belongs", false, 1},
        {fileInTheFoldersPlace, "the same cause again", false, 1},
        {folderInTheFilesPlace, "another cause", false, 2},
        {folderInTheFilesPlace, "that cause again", false, 2},
        {nothingInTheWay, "a save that succeeds", true, 2},
        {folderInTheFilesPlace, "the last cause after a success", false, 3},
    };
    ZEPUserDefaultsAlerts alerts; // the delayed save's alert is not a log line
    WarningLog log;
    const auto failuresLogged = [&] {
        return int(std::count_if(WarningLog::lines().cbegin(), WarningLog::lines().cend(), [&](const QString &line) {
            return line.contains(QStringLiteral("“%1”").arg(path()));
        }));
    };
    {
        ZEPUserDefaults defaults(path());
        int value = 0;
        for (const Step &step : steps) {
            step.place();
            EXPECT_TRUE(defaults.setObject(++value, "Rate"));
            if (value == 1)
                ASSERT_TRUE(spinMainLoopUntil([&] { return failuresLogged() == 1; })) << "the delayed save";
            else
                defaults.synchronizeLoggingNewFailure();
            EXPECT_EQ(ZEPPropertyList::readFile(path()).toMap().value("Rate") == QVariant(qint64(value)), step.saved)
                << step.what;
            EXPECT_EQ(failuresLogged(), step.logged) << step.what << "\n" << WarningLog::text().toStdString();
        }
        EXPECT_TRUE(defaults.setObject(++value, "Rate"));
    }
    EXPECT_EQ(failuresLogged(), 3) << "destruction tried the same cause again\n" << WarningLog::text().toStdString();
    EXPECT_EQ(WarningLog::lines().size(), 3) << WarningLog::text().toStdString();
}

TEST_F(ZEPUserDefaultsTest, ChangesFromAnotherThread)
{
    ZEPUserDefaults defaults(path());
    std::thread::id observerThread;
    defaults.addObserver("Rate",
                         [&](const QVariant &, const QVariant &) { observerThread = std::this_thread::get_id(); });
    std::thread worker([&] {
        for (int i = 1; i <= 50; ++i)
            EXPECT_TRUE(defaults.setObject(i, "Rate"));
    });
    const std::thread::id workerThread = worker.get_id();
    worker.join();
    EXPECT_EQ(observerThread, workerThread); // observers run on the changing thread

    spinUntilSaved(defaults, 1); // the save itself runs on the owning thread's loop
    EXPECT_EQ(ZEPPropertyList::readFile(path()).toMap().value("Rate"), QVariant(qint64(50)));
}

// A file that cannot be read may be the user's only copy of their
// settings: it is moved aside, never overwritten.
TEST_F(ZEPUserDefaultsTest, UnreadableFileIsKeptAside)
{
    struct Case
    {
        QByteArray contents;
        const char *why;
    };
    // Lists that once crashed every start, hung it or took gigabytes.
    QTemporaryDir hostile;
    TestTool::script("hostile_plist.py", {hostile.path(), "nul-xml", "deep-binary", "shared-binary", "wide-binary"});
    const auto fixture = [&](const char *kind) {
        return readFile(hostile.filePath(QString::fromLatin1(kind) + ".plist"));
    };
    const Case cases[] = {
        {"bplist00\x01\x02garbage", "damaged binary"},
        {"<?xml version=\"1.0\"?><plist><dict><key>a</key>", "truncated XML"},
        {"(\"a list\", \"not a dictionary\")", "not a dictionary"},
        {fixture("nul-xml"), "NUL in an XML string"},
        {fixture("deep-binary"), "100,000 nested arrays"},
        {fixture("shared-binary"), "shared references expanding to millions"},
        {fixture("wide-binary"), "more elements than a list may hold"},
    };
    int keptFiles = 0;
    for (const Case &c : cases) {
        writeFile(c.contents);
        {
            ZEPUserDefaults defaults(path());
            defaults.registerDefaults({{"Rate", 30}});
            EXPECT_EQ(defaults.integerForKey("Rate"), 30) << c.why;
            EXPECT_FALSE(QFile::exists(path())) << c.why;
            const QString kept = path() + (keptFiles == 0 ? ".corrupt" : QStringLiteral(".corrupt.%1").arg(keptFiles));
            EXPECT_EQ(readFile(kept), c.contents) << c.why;
            ++keptFiles;
            // What the user is told names where the file went.
            ASSERT_TRUE(defaults.loadProblem()) << c.why;
            EXPECT_EQ(defaults.loadProblem()->code(), ZEPUserDefaultsError::UnreadableFileKept) << c.why;
            EXPECT_TRUE(defaults.loadProblem()->localizedDescription().contains(QStringLiteral("“%1”").arg(kept)))
                << defaults.loadProblem()->localizedDescription().toStdString();

            EXPECT_TRUE(defaults.setObject(60, "Rate"));
            EXPECT_TRUE(defaults.synchronize()) << c.why;
        }
        const ZEPUserDefaults next(path());
        EXPECT_EQ(next.integerForKey("Rate"), 60) << c.why;
        EXPECT_FALSE(next.loadProblem()) << c.why;
    }
}

// Settings of 1 MiB that hold one 1 MiB data value 1,000 times read as
// that value shared, and are written back as large as they were: the next
// start reads them, every setting kept.
TEST_F(ZEPUserDefaultsTest, SharedDataIsWrittenBackAtTheSizeItWasRead)
{
    QTemporaryDir hostile;
    TestTool::script("hostile_plist.py", {hostile.path(), "shared-data-binary"});
    const QByteArray original = readFile(hostile.filePath("shared-data-binary.plist"));
    ASSERT_GT(original.size(), 1 << 20);
    writeFile(original);
    {
        ZEPUserDefaults defaults(path());
        ASSERT_FALSE(defaults.loadProblem());
        EXPECT_TRUE(defaults.setObject(60, "Rate"));
        ZEPErrorRef error;
        ASSERT_TRUE(defaults.synchronize(&error)) << error->description().toStdString();
    }
    EXPECT_LT(QFileInfo(path()).size(), original.size() + 4096);
    const ZEPUserDefaults next(path());
    EXPECT_FALSE(next.loadProblem());
    EXPECT_EQ(next.integerForKey("Rate"), 60);
    const std::optional<QVariantList> blobs = next.arrayForKey("Blobs");
    ASSERT_TRUE(blobs);
    ASSERT_EQ(blobs->size(), 1000);
    EXPECT_EQ(blobs->front().toByteArray().size(), 1 << 20);
    EXPECT_TRUE(std::all_of(blobs->cbegin(), blobs->cend(),
                            [&](const QVariant &blob) { return blob.toByteArray() == blobs->front().toByteArray(); }));
}

// A FIFO or a link to /dev/zero in the settings file's place is refused at
// once, not waited on or read without end, and moved aside like any file
// that cannot be read.
TEST_F(ZEPUserDefaultsTest, FIFOOrDeviceInTheFilesPlaceIsRefusedAtOnceAndKeptAside)
{
    writeFile("placeholder");
    ASSERT_TRUE(QFile::remove(path()));
    const HostileFiles hostile(QFileInfo(path()).path(), QStringLiteral("hostile"), 0);
    ASSERT_TRUE(hostile.made());
    for (const QString &each : {hostile.fifo(), hostile.zero()}) {
        (void)QFile::remove(path()); // what the last round saved
        ASSERT_TRUE(QFile::rename(each, path()));
        HostileFiles::Guard guard({path()});
        ZEPUserDefaults defaults(path());
        EXPECT_FALSE(guard.released());
        defaults.registerDefaults({{"Rate", 30}});
        EXPECT_EQ(defaults.integerForKey("Rate"), 30);
        ASSERT_TRUE(defaults.loadProblem());
        EXPECT_EQ(defaults.loadProblem()->code(), ZEPUserDefaultsError::UnreadableFileKept);
        EXPECT_FALSE(QFileInfo(path()).exists() || QFileInfo(path()).isSymLink());
    }
}

TEST_F(ZEPUserDefaultsTest, ReadsEveryPropertyListFormat)
{
    struct Case
    {
        QByteArray contents;
        QVariant expected;
    } cases[] = {
        {ZEPPropertyList::write(QVariantMap{{"Rate", 25}}, ZEPPropertyList::Format::XML), qint64(25)},
        {"{ Rate = 25; }", "25"}, // the text form has only strings
    };
    for (const Case &c : cases) {
        writeFile(c.contents);
        EXPECT_EQ(ZEPUserDefaults(path()).objectForKey("Rate"), c.expected);
    }
}

TEST_F(ZEPUserDefaultsTest, PathFollowsTheConfigurationFolder)
{
    EXPECT_EQ(ZEPUserDefaults::standardUserDefaults().path(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/Mirovan/Mirovan.plist");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(ZEPUserDefaults::pathForDomain(), "/somewhere/config/Mirovan/Mirovan.plist");
    EXPECT_EQ(ZEPUserDefaults::pathForDomain("Other"), "/somewhere/config/Mirovan/Other.plist");
    qputenv("XDG_CONFIG_HOME", "relative/config"); // not absolute: ignored
    EXPECT_EQ(ZEPUserDefaults::pathForDomain(), QDir::homePath() + "/.config/Mirovan/Mirovan.plist");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ZEPUserDefaults::pathForDomain(), QDir::homePath() + "/.config/Mirovan/Mirovan.plist");
    qputenv("XDG_CONFIG_HOME", saved);
}

// Values stored in another kind than their setting's (a file edited by
// hand) are taken out when the setting is registered or declared: the
// default is used, the user told once, naming each, and the file saved
// without them; kinds the getters read alike (a flag as 0 or 1, a real as
// an integer) are kept.
TEST_F(ZEPUserDefaultsTest, ValuesOfAnotherKindAreToldOnceAndTheDefaultUsed)
{
    writeFile(ZEPPropertyList::write(QVariantMap{{"JACK Ports", "two"},
                                                 {"JACK Connections", qint64(5)},
                                                 {"inputDeviceUID", QVariantList{"a", "b"}},
                                                 {"playerPlaylist", QVariantMap{{"a", 1}}},
                                                 {"Enabled", qint64(0)},
                                                 {"Brightness", qint64(1)},
                                                 {"Name", "kept"}},
                                     ZEPPropertyList::Format::Binary));
    ZEPUserDefaultsAlerts alerts;
    {
        ZEPUserDefaults defaults(path());
        defaults.registerDefaults({{"JACK Ports", qint64(2)},
                                   {"inputDeviceUID", "built-in"},
                                   {"Enabled", true},
                                   {"Brightness", 0.21},
                                   {"Name", "default"}});
        defaults.declareKinds({{"JACK Connections", QVariantList()}, {"playerPlaylist", QVariantList()}});
        EXPECT_EQ(defaults.integerForKey("JACK Ports"), 2);
        EXPECT_EQ(defaults.stringForKey("inputDeviceUID"), QStringLiteral("built-in"));
        EXPECT_FALSE(defaults.objectForKey("JACK Connections").isValid());
        EXPECT_FALSE(defaults.objectForKey("playerPlaylist").isValid());
        EXPECT_FALSE(defaults.boolForKey("Enabled"));
        EXPECT_EQ(defaults.doubleForKey("Brightness"), 1.0);
        EXPECT_EQ(alerts.presented().join('\n').toStdString(),
                  std::string("Reading your settings failed because the stored JACK Ports “two” is not valid, so the "
                              "default is used: 2; the stored inputDeviceUID “(a list)” is not valid, so the default "
                              "is used: built-in; the stored JACK Connections “5” is not valid, so the default is "
                              "used: none; the stored playerPlaylist “(a dictionary)” is not valid, so the default "
                              "is used: none."));
        spinUntilSaved(defaults, 1);
        // Registered again (another part, a later start of it): nothing more.
        defaults.registerDefaults({{"JACK Ports", qint64(2)}});
        EXPECT_EQ(alerts.presented().size(), 1);
    }
    EXPECT_EQ(ZEPPropertyList::readFile(path()).toMap(),
              (QVariantMap{{"Enabled", qint64(0)}, {"Brightness", qint64(1)}, {"Name", "kept"}}));
    ZEPUserDefaults next(path());
    next.registerDefaults({{"JACK Ports", qint64(2)}, {"Name", "default"}});
    next.declareKinds({{"playerPlaylist", QVariantList()}});
    EXPECT_EQ(alerts.presented().size(), 1) << "told once";
}

// A value past what settings may hold (2,000,000 strings, as the binary
// form and as XML) costs only itself: the others are read, the user told
// which one went and where the file as it was is kept, and the file is
// saved without it; the next start says nothing.
TEST_F(ZEPUserDefaultsTest, AValueTooLargeCostsOnlyItself)
{
    QTemporaryDir hostile;
    TestTool::script("hostile_plist.py", {hostile.path(), "oversized-settings-binary", "oversized-settings-xml"});
    int kept = 0;
    for (const char *kind : {"oversized-settings-binary", "oversized-settings-xml"}) {
        const QByteArray original = readFile(hostile.filePath(QString::fromLatin1(kind) + ".plist"));
        writeFile(original);
        ZEPUserDefaultsAlerts alerts;
        {
            ZEPUserDefaults defaults(path());
            EXPECT_FALSE(defaults.loadProblem()) << kind;
            EXPECT_EQ(defaults.stringForKey("Name"), QStringLiteral("kept")) << kind;
            EXPECT_EQ(defaults.integerForKey("Rate"), 30) << kind;
            EXPECT_FALSE(defaults.objectForKey("Big").isValid()) << kind;
            const QString copy = path() + (kept++ == 0 ? QStringLiteral(".corrupt") : QStringLiteral(".corrupt.1"));
            EXPECT_EQ(readFile(copy), original) << kind;
            EXPECT_EQ(alerts.presented().join('\n'),
                      QStringList{QStringLiteral("Reading your settings failed because the stored Big holds more "
                                                 "values than your settings may hold together (1048576), so it is "
                                                 "left out and its default is used; the file as it was is kept as "
                                                 "“%1”.")
                                      .arg(copy)}
                          .join('\n'))
                << kind;
            spinUntilSaved(defaults, 1);
        }
        EXPECT_EQ(ZEPPropertyList::readFile(path()).toMap(), (QVariantMap{{"Name", "kept"}, {"Rate", qint64(30)}}))
            << kind;
        const ZEPUserDefaults next(path());
        EXPECT_EQ(alerts.presented().size(), 1) << kind;
    }
}

// A failed save is told to the user by the delayed save once per stretch
// of failures: a save that succeeds ends the stretch, so the next failure
// is told again.
TEST_F(ZEPUserDefaultsTest, AFailedSaveIsToldOncePerStretchOfFailures)
{
    const QString folder = QFileInfo(path()).absolutePath();
    const auto block = [&] {
        QDir(folder).removeRecursively();
        QFile file(folder); // a file where the folder belongs
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const auto unblock = [&] { QFile::remove(folder); };
    ZEPUserDefaultsAlerts alerts;
    WarningLog log;
    ZEPUserDefaults defaults(path());
    int value = 0;
    block();
    EXPECT_TRUE(defaults.setObject(++value, "Rate"));
    ASSERT_TRUE(spinMainLoopUntil([&] { return !alerts.texts.isEmpty(); })) << "the delayed save tells";
    // More failing saves, as the delayed save makes them.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(defaults.setObject(++value, "Rate"));
        defaults.synchronizeLoggingNewFailure(true);
    }
    const QStringList first = alerts.presented();
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first.front().contains(QStringLiteral("“%1”").arg(path()))) << first.front().toStdString();
    unblock();
    EXPECT_TRUE(defaults.setObject(++value, "Rate"));
    defaults.synchronizeLoggingNewFailure(true);
    EXPECT_EQ(defaults.saveCount(), 1u);
    block();
    EXPECT_TRUE(defaults.setObject(++value, "Rate"));
    defaults.synchronizeLoggingNewFailure(true);
    EXPECT_EQ(alerts.presented().size(), 2);
    unblock();
}
