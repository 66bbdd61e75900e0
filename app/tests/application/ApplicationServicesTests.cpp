#include "application/Analytics.h"
#include "application/CrashReporter.h"
#include "assistant/MeterAssistant.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "player/Player.h"
#include "preferences/PreferencesPanel.h"
#include "stream/Stream.h"
#include "support/TestTool.h"
#include "ui/application/ZEPApplication.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The analytics log's entries, read by Python's json module.
QJsonArray readAnalytics()
{
    const QByteArray text = TestTool::run(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json, sys\nprint(json.dumps([json.loads(l) for l in open(sys.argv[1])]))"),
         Analytics::logPath()});
    return QJsonDocument::fromJson(text).array();
}

const QByteArray theirFileBytes = "the user's own file\n";

// A user's file, which a link planted at a log's path names.
bool writeTheirFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(theirFileBytes) == theirFileBytes.size();
}

void expectTheirFileUntouched(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), theirFileBytes);
}

} // namespace

TEST(Analytics, EventsAreJSONLinesInTheDataFolder)
{
    ASSERT_FALSE(Analytics::logPath().isEmpty());
    EXPECT_TRUE(Analytics::logPath().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    Analytics::send(QStringLiteral("Launched"),
                    {{QStringLiteral("Custom Ballistics"), QVariant::fromValue(quint64(3))}});
    const QJsonArray entries = readAnalytics();
    ASSERT_FALSE(entries.isEmpty());
    const QJsonObject last = entries.last().toObject();
    EXPECT_EQ(last["event"].toString(), QStringLiteral("Launched"));
    EXPECT_EQ(last["attributes"].toObject()["Custom Ballistics"].toInt(), 3);
    EXPECT_TRUE(QDateTime::fromString(last["time"].toString(), Qt::ISODateWithMs).isValid());
}

// A link planted at the log's path is replaced by the log; the file it
// named is never appended to.
TEST(Analytics, ALinkAtTheLogsPathIsReplacedNeverAppendedThrough)
{
    QTemporaryDir folder;
    const QString theirs = folder.filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(writeTheirFile(theirs));
    QFile::remove(Analytics::logPath());
    ASSERT_TRUE(QFile::link(theirs, Analytics::logPath()));
    Analytics::send(QStringLiteral("Launched"), {});
    expectTheirFileUntouched(theirs);
    EXPECT_FALSE(QFileInfo(Analytics::logPath()).isSymLink());
    const QJsonArray entries = readAnalytics();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().toObject()["event"].toString(), QStringLiteral("Launched"));
}

TEST(MeterAssistant, OpensOneCentredWindowAndLogsTheEvent)
{
    MeterAssistant::open({&Analytics::send, {}});
    QWidget *window = MeterAssistant::window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), ZEPLocalizedString(QStringLiteral("MeterAssistant_title")));
    MeterAssistant::open({&Analytics::send, {}});
    EXPECT_EQ(MeterAssistant::window(), window);
    EXPECT_EQ(readAnalytics().last().toObject()["event"].toString(), QStringLiteral("Opened Meter Assistant"));
    window->hide();
}

TEST(PreferencesPanel, OpensAtTheNamedPane)
{
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Test.plist")));
    PreferencesPanel panel(defaults, nullptr, nullptr);
    EXPECT_EQ(panel.window()->windowTitle(), QStringLiteral("Preferences"));
    panel.openPane(QStringLiteral("InputPreferencesPane"));
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_EQ(panel.currentPane(), QStringLiteral("InputPreferencesPane"));
    panel.openPane(QString());
    EXPECT_EQ(panel.currentPane(), QStringLiteral("InputPreferencesPane")) << "an empty name keeps the pane";
}

TEST(Player, WindowCarriesTheMainMenuAndRemembersBeingShownOrClosed)
{
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Test.plist")));
    ZEPApplication *application = ZEPApplication::sharedApplication();
    application->finishLaunching();
    const auto stream = Stream::make(nullptr); // the player takes its conductor
    {
        Player player(defaults, stream);
        EXPECT_EQ(player.window()->windowTitle(), QStringLiteral("Player"));
        EXPECT_FALSE(player.window()->isVisible());
        EXPECT_EQ(player.window()->menuBar()->actions(), application->mainMenu()->actions());
        player.showWindow();
        EXPECT_TRUE(player.window()->isVisible());
        EXPECT_TRUE(defaults.boolForKey(QStringLiteral("playerVisible")));
        // Without a conductor the transport commands do nothing.
        player.togglePlayback();
        player.previous();
        player.next();
    }
    Player shownAgain(defaults, stream);
    EXPECT_TRUE(shownAgain.window()->isVisible());

    // Closed (its close button sends the window a close event), it stays
    // closed at the next start.
    shownAgain.window()->close();
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("playerVisible")));
    Player afterClosing(defaults, stream);
    EXPECT_FALSE(afterClosing.window()->isVisible());
}

// The conductor calls from the render thread: the player only takes note.
TEST(Player, StopFromTheRenderThreadIsOnlyNoted)
{
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Test.plist")));
    const auto stream = Stream::make(nullptr);
    Player player(defaults, stream);
    std::thread render([&player] { player.conductorDidStop(nullptr); });
    render.join();
    EXPECT_TRUE(player.isStopPending());
}

namespace {

// The crash log holds the signal's number and a backtrace; it is removed
// for the next case.
void expectCrashLogged(const QString &log, int signalNumber)
{
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << signalNumber;
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Mirovan crashed with signal " + QByteArray::number(signalNumber)));
    EXPECT_TRUE(text.contains("Backtrace:\n"));
    EXPECT_GT(text.count('\n'), 3) << "frames follow";
    file.remove();
}

// A real fault: a write to a page that may not be written.
void writeToAProtectedPage()
{
    void *page = ::mmap(nullptr, std::size_t(::sysconf(_SC_PAGESIZE)), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int *>(page) = 1;
}

constexpr int handlerBeforeStatus = 42;

void handlerBefore(int)
{
    ::_exit(handlerBeforeStatus);
}

} // namespace

TEST(CrashReporter, CrashWritesABacktraceAndEndsWithTheSignal)
{
    // The child is forked at the statement; it only installs the handlers
    // and raises the signal, as a program that handled none before.
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("crash.log"));
    for (int signalNumber : {SIGSEGV, SIGABRT}) {
        EXPECT_EXIT(
            {
                std::signal(signalNumber, SIG_DFL);
                CrashReporter::start(log);
                std::raise(signalNumber);
            },
            ::testing::KilledBySignal(signalNumber), "");
        expectCrashLogged(log, signalNumber);
    }
}

// A handler that was there before (a sanitizer's, which reports the
// fault) still gets the crash once it is logged: for a raised signal and
// for a real fault, which happens again for it.
TEST(CrashReporter, CrashGoesOnToTheHandlerThatWasThereBefore)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("crash.log"));
    const struct
    {
        int signalNumber;
        std::function<void()> crash;
    } cases[] = {
        {SIGSEGV, writeToAProtectedPage},
        {SIGSEGV, [] { std::raise(SIGSEGV); }},
        {SIGABRT, [] { std::raise(SIGABRT); }},
    };
    for (const auto &each : cases) {
        EXPECT_EXIT(
            {
                std::signal(each.signalNumber, handlerBefore);
                CrashReporter::start(log);
                CrashReporter::start(log); // a second start keeps the handler before the first
                each.crash();
            },
            ::testing::ExitedWithCode(handlerBeforeStatus), "");
        expectCrashLogged(log, each.signalNumber);
    }
}

// A link planted at the crash log's path is replaced by the log; the file
// it named is never appended to.
TEST(CrashReporter, ALinkAtTheLogsPathIsReplacedNeverAppendedThrough)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("crash.log"));
    const QString theirs = folder.filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(writeTheirFile(theirs));
    ASSERT_TRUE(QFile::link(theirs, log));
    EXPECT_EXIT(
        {
            std::signal(SIGABRT, SIG_DFL);
            CrashReporter::start(log);
            std::raise(SIGABRT);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    expectTheirFileUntouched(theirs);
    EXPECT_FALSE(QFileInfo(log).isSymLink());
    expectCrashLogged(log, SIGABRT);
}
