#include "ApplicationDelegate.h"
#include "ApplicationLists.h"
#include "Bundle.h"
#include "Meter.h"
#include "MeterPopoverController.h"
#include "MeterWindow.h"
#include "MeterWindowCompanions.h"
#include "MeterWindowController.h"
#include "MeterWindowTitlebar.h"
#include "MeterWindowTitlebarButton.h"
#include "Stream.h"
#include "meters/level/LevelMeter.h"
#include "meters/level/LevelPipelineTrace.h"
#include "platform/ZEPNotificationCenter.h"
#include "platform/ZEPPropertyList.h"
#include "platform/ZEPUserDefaults.h"
#include "shared/ZEPApplication.h"
#include "shared/ZEPAudioBufferList.h"
#include "shared/ZEPAudioDevice.h"
#include "shared/ZEPChannelRouter.h"
#include "shared/ZEPCommand.h"
#include "shared/ZEPLocalizedString.h"
#include "shared/ZEPURLExtension.h"
#include "support/EventLoopWait.h"
#include "support/TestTool.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

// A meter with a window (the meter families' window controllers come
// with their views).
class DelegateTestMeter : public Meter
{
    METER_CLASS(DelegateTestMeter)
};

class DelegateTestMeterWindowController : public MeterWindowController
{
    METER_WINDOW_CONTROLLER_CLASS(DelegateTestMeterWindowController)
};

REGISTER_METER(DelegateTestMeter)
REGISTER_METER_WINDOW_CONTROLLER(DelegateTestMeterWindowController)

namespace {

const QVariantMap testMeter{{"class", "DelegateTestMeter"}};

// Collects the warnings written while it lives.
class WarningLog
{
public:
    WarningLog() { previous_ = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    bool contains(const QString &text) const { return lines().join(QLatin1Char('\n')).contains(text); }

private:
    static QStringList &lines()
    {
        static QStringList collected;
        return collected;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }
    QtMessageHandler previous_ = nullptr;
};

// The meter kinds of the "defaultSet" resource, in its order.
const QStringList defaultSetClasses{"LevelMeter", "VUMeter", "BBCMeter", "NumericalMeter"};

QStringList classNames(const ApplicationDelegate::Meters &meters)
{
    QStringList names;
    for (const auto &meter : meters)
        names.append(meter->className());
    return names;
}

QStringList storedClassNames(const QVariantList &dictionaries)
{
    QStringList names;
    for (const QVariant &entry : dictionaries)
        names.append(entry.toMap().value(QStringLiteral("class")).toString());
    return names;
}

MeterWindow *windowOf(const Meter &meter)
{
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter.companions());
    return companions ? companions->window() : nullptr;
}

class ApplicationDelegateTest : public ::testing::Test
{
protected:
    // Meters are made without windows unless a test installs them.
    void SetUp() override
    {
        defaults = std::make_unique<ZEPUserDefaults>(folder.filePath(QStringLiteral("defaults/Test.plist")));
    }

    void TearDown() override
    {
        delegate.reset();
        MeterPopoverController::setResourceRoot(QStringLiteral(":/app"));
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Presented errors wait as queued calls; their modal alerts would
        // stop later tests.
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }

    ApplicationDelegate &launch(const QStringList &files = {})
    {
        delegate = ApplicationDelegate::launch(*ZEPApplication::sharedApplication(), files, *defaults);
        return *delegate;
    }

    // Quits the running delegate as the application would and launches a
    // new one over the same defaults.
    ApplicationDelegate &relaunch()
    {
        delegate->applicationWillTerminate();
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return launch();
    }

    QString path(const QString &name) const { return folder.filePath(name); }

    // A launch whose meters have windows, starting with `stored`.
    ApplicationDelegate &launchWithWindows(const QVariantList &stored)
    {
        MeterWindowCompanions::install();
        defaults->setObject(stored, QStringLiteral("meters"));
        return launch();
    }

    std::shared_ptr<Meter> addTestMeter()
    {
        auto meter = Meter::meterWithClassName(QStringLiteral("DelegateTestMeter"));
        delegate->insertObject(meter, delegate->countOfMeters());
        return meter;
    }

    QString validatedTitle(const QString &action)
    {
        QAction item(QStringLiteral("untitled"));
        EXPECT_TRUE(delegate->validateAction(action, &item));
        return item.text();
    }

    QTemporaryDir folder;
    std::unique_ptr<ZEPUserDefaults> defaults;
    std::unique_ptr<ApplicationDelegate> delegate;
};

} // namespace

// ---- defaults ----

TEST(ApplicationDefaults, RouterTiesEachChannelToItselfUpToFortyEight)
{
    const struct {
        qint64 outputChannels;
        qint64 ties;
    } cases[] = {{2, 2}, {64, 48}, {48, 48}, {0, 0}, {ZEPAudioDeviceNotFound, 0}};
    for (const auto &entry : cases) {
        const auto router = ZEPAudioRouter::routerWithProperties(
            ApplicationDelegate::defaultRouterProperties(entry.outputChannels));
        ASSERT_EQ(qint64(router->ties().size()), entry.ties) << entry.outputChannels;
        for (qint64 i = 0; i < entry.ties; ++i) {
            EXPECT_EQ(router->ties()[std::size_t(i)]->inputChannel(), quint64(i));
            EXPECT_EQ(router->ties()[std::size_t(i)]->outputChannel(), quint64(i));
        }
    }
}

TEST(ApplicationDefaults, NoOutputDeviceRegistersNoDeviceKeys)
{
    const QVariantMap defaults = ApplicationDelegate::registrationDefaults(QString(), -1, QString(), 0);
    EXPECT_FALSE(defaults.contains(QStringLiteral("outputDeviceUID")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("inputDeviceUID")));
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        EXPECT_FALSE(it.key().startsWith(QStringLiteral("outputDeviceRouter_"))) << it.key().toStdString();
    EXPECT_EQ(defaults.value(QStringLiteral("bundles")).toList().size(), 16);
    EXPECT_EQ(defaults.value(QStringLiteral("gridBrightness")), QVariant(0.21));
}

TEST_F(ApplicationDelegateTest, LaunchRegistersTheDefaultDevicesAndMakesTheMusicFolder)
{
    launch();
    const ZEPAudioDeviceRef output = ZEPAudioDevice::defaultOutputDevice();
    ASSERT_TRUE(output);
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("outputDeviceUID")), output->UID());
    const auto router = defaults->dictionaryForKey(QStringLiteral("outputDeviceRouter_")
                                                   + QString::number(output->deviceID()));
    ASSERT_TRUE(router);
    EXPECT_EQ(qint64(ZEPAudioRouter::routerWithProperties(*router)->ties().size()),
              std::min<qint64>(output->numberOfOutputChannels(), 48));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("releaseChannel")), QStringLiteral("stable"));
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("playerNumberOfChannels")), 2);

    // The private home's Music folder.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    EXPECT_TRUE(music.startsWith(qEnvironmentVariable("HOME")));
    EXPECT_TRUE(QFileInfo(music + QStringLiteral("/Mirovan")).isDir());

    // Registered values are never written.
    defaults->synchronize();
    EXPECT_FALSE(ZEPPropertyList::readFile(defaults->path()).toMap().contains(QStringLiteral("releaseChannel")));
}

TEST_F(ApplicationDelegateTest, LaunchFindsTheWindowsMenuAndMakesTheHiddenBackgroundAndPlayer)
{
    launch();
    ZEPApplication *application = ZEPApplication::sharedApplication();
    ASSERT_TRUE(application->windowsMenu());
    EXPECT_EQ(application->windowsMenu()->title(), ZEPLocalizedString(QStringLiteral("Commands_windowMenu_window")));
    EXPECT_EQ(application->delegate(), delegate.get());
    ASSERT_TRUE(delegate->backgroundWindow());
    EXPECT_FALSE(delegate->backgroundWindow()->isVisible());
    EXPECT_EQ(delegate->backgroundWindow()->windowOpacity(), 0.0);
    EXPECT_TRUE(delegate->stream());
    EXPECT_TRUE(delegate->player());
    EXPECT_TRUE(delegate->fileURL().isEmpty());
}

// ---- restoring and storing the meters ----

TEST_F(ApplicationDelegateTest, FirstLaunchRestoresTheDefaultSetAndQuitStoresIt)
{
    launch();
    ASSERT_EQ(classNames(delegate->meters()), defaultSetClasses);
    auto level = std::dynamic_pointer_cast<LevelMeter>(delegate->meters().front());
    ASSERT_TRUE(level);
    EXPECT_EQ(level->countOfBars(), 2u);
    EXPECT_EQ(level->countOfTraces(), 4u);
    EXPECT_EQ(delegate->meters().back()->countOfTraces(), 3u);

    relaunch();
    EXPECT_EQ(classNames(delegate->meters()), defaultSetClasses);
    const auto stored = defaults->arrayForKey(QStringLiteral("meters"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(storedClassNames(*stored), defaultSetClasses);
}

// The whole path at work: the default set on the virtual input, which
// plays a 1 kHz sine at -20 dBFS; after about a second the level meter's
// and the numerical meter's traces read its peak and RMS levels.
TEST_F(ApplicationDelegateTest, DefaultSetMeasuresTheVirtualInput)
{
    launch();
    ASSERT_TRUE(delegate->stream() && delegate->stream()->isRunning());
    std::vector<std::shared_ptr<LevelPipelineTrace>> traces;
    for (const auto &meter : delegate->meters())
        if (meter->className() == QStringLiteral("LevelMeter") || meter->className() == QStringLiteral("NumericalMeter"))
            for (const auto &trace : meter->traces())
                if (auto level = std::dynamic_pointer_cast<LevelPipelineTrace>(trace);
                    level && (level->measurement() == QStringLiteral("peak") || level->measurement() == QStringLiteral("rms")))
                    traces.push_back(level);
    ASSERT_EQ(traces.size(), 6u) << "level: two peaks and two RMS; numerical: one of each";
    ASSERT_TRUE(spinMainLoopUntil([&] { return traces.front()->floatValue() > 0.05f; }));
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    for (const auto &trace : traces) {
        const double decibels = 20 * std::log10(double(trace->floatValue()));
        if (trace->measurement() == QStringLiteral("peak"))
            EXPECT_NEAR(decibels, -20.0, 0.05) << trace->name().toStdString();
        else
            EXPECT_NEAR(decibels, -23.01, 0.1) << trace->name().toStdString();
    }
}

TEST_F(ApplicationDelegateTest, QuitStoresTheListOrderNotTheWindowOrder)
{
    launchWithWindows({QVariantMap{{"class", "DelegateTestMeter"}, {"name", "first"}},
                       QVariantMap{{"class", "DelegateTestMeter"}, {"name", "second"}}});
    ASSERT_EQ(delegate->countOfMeters(), 2u);
    for (const auto &meter : delegate->meters())
        EXPECT_TRUE(windowOf(*meter)->isVisible());
    windowOf(*delegate->meters().front())->raise();
    delegate->applicationWillTerminate();
    QStringList names;
    for (const QVariant &entry : defaults->arrayForKey(QStringLiteral("meters")).value_or(QVariantList()))
        names.append(entry.toMap().value(QStringLiteral("name")).toString());
    EXPECT_EQ(names, (QStringList{"first", "second"}));
}

TEST_F(ApplicationDelegateTest, StoredMetersOfUnknownClassesAreSkipped)
{
    defaults->setObject(QVariantList{QVariantMap{{"class", "NoSuchMeter"}}, QVariantMap{{"class", "NumericalMeter"}},
                                     QString("not a meter")},
                        QStringLiteral("meters"));
    launch();
    EXPECT_EQ(classNames(delegate->meters()), QStringList{"NumericalMeter"});

    delegate.reset();
    defaults->setObject(QVariantList(), QStringLiteral("meters"));
    launch();
    EXPECT_EQ(delegate->countOfMeters(), 0u) << "an empty stored list is a value: no default set";
}

TEST_F(ApplicationDelegateTest, LaunchWithASetDocumentOpensItInsteadOfTheStoredMeters)
{
    const QString set = path(QStringLiteral("launch.2.set"));
    ASSERT_TRUE(ZEPPropertyList::writeFile(
        QVariantMap{{"version", 1}, {"meters", QVariantList{QVariantMap{{"class", "NumericalMeter"}}}}}, set,
        ZEPPropertyList::Format::Binary));
    defaults->setObject(QVariantList{QVariantMap{{"class", "LevelMeter"}}}, QStringLiteral("meters"));
    launch({set});
    EXPECT_TRUE(delegate->didOpenFileFromFinder());
    EXPECT_EQ(classNames(delegate->meters()), QStringList{"NumericalMeter"});
    EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(set));
}

TEST(ApplicationLaunch, FileArgumentsAreTheArgumentsThatAreNoOptions)
{
    EXPECT_EQ(ApplicationDelegate::fileArguments({"mirovan", "a.2.set", "-v", "--", "-b.1.set"}),
              (QStringList{"a.2.set", "-b.1.set"}));
}

// The device-list notification arrives on the listener thread; the
// bundle list belongs to the main thread.
TEST_F(ApplicationDelegateTest, DeviceListChangesReachTheBundlesOnTheMainThread)
{
    launch();
    ApplicationLists &lists = delegate->lists();
    const QString inputUID = ZEPAudioDevice::defaultInputDevice()->UID();
    for (qint64 i = qint64(lists.countOfBundles()) - 1; i >= 0; --i)
        if (lists.objectInBundlesAtIndex(quint64(i))->deviceUID() == inputUID)
            lists.removeObjectFromBundlesAtIndex(quint64(i));
    const quint64 withoutDevice = lists.countOfBundles();

    std::thread listener([] {
        ZEPNotificationCenter::defaultCenter().post(QStringLiteral("ZEPAudioDeviceDevicesChanged"));
    });
    listener.join();
    EXPECT_EQ(lists.countOfBundles(), withoutDevice) << "nothing changed on the listener thread";
    // Only the main thread's event loop runs the bundles' validation.
    EXPECT_TRUE(spinMainLoopUntil([&] { return lists.countOfBundles() > withoutDevice; }));
}

// ---- set documents ----

TEST_F(ApplicationDelegateTest, SavedSetIsABinaryPropertyListThatOpensAgain)
{
    launch();
    const QString set = path(QStringLiteral("saved.2.set"));
    ZEPErrorRef error;
    ASSERT_TRUE(delegate->saveSetToURL(QUrl::fromLocalFile(set), &error))
        << (error ? error->description().toStdString() : "");

    const QJsonObject dumped = TestTool::plistTool({QStringLiteral("dump"), set}).object();
    EXPECT_EQ(dumped["format"].toString(), QStringLiteral("binary"));
    const QJsonObject root = dumped["value"].toObject();
    EXPECT_EQ(root["version"].toInt(), 1);
    QStringList classes;
    for (const QJsonValue &meter : root["meters"].toArray())
        classes.append(meter.toObject()["class"].toString());
    EXPECT_EQ(classes, defaultSetClasses);

    QVariantList before;
    for (const auto &meter : delegate->meters())
        before.append(meter->properties());
    delegate->removeMetersAtIndexes({0, 1, 2, 3});
    delegate->openSetAtURL(QUrl::fromLocalFile(set));
    QVariantList after;
    for (const auto &meter : delegate->meters())
        after.append(meter->properties());
    EXPECT_EQ(after, before);
    EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(set));
}

TEST_F(ApplicationDelegateTest, EmptyListSavesAnEmptySet)
{
    defaults->setObject(QVariantList(), QStringLiteral("meters"));
    launch();
    const QString set = path(QStringLiteral("empty.2.set"));
    ASSERT_TRUE(delegate->saveSetToURL(QUrl::fromLocalFile(set)));
    const QJsonObject root = TestTool::plistTool({QStringLiteral("dump"), set}).object()["value"].toObject();
    EXPECT_EQ(root, (QJsonObject{{"version", 1}, {"meters", QJsonArray()}}));
}

TEST_F(ApplicationDelegateTest, LegacySetNamesItsClassesTheOlderWay)
{
    launch();
    const QString set = path(QStringLiteral("older.1.set"));
    TestTool::plistTool({QStringLiteral("xml"), set},
                        R"([{"Class": "QVLevel"}, {"Class": "LevelMeter"}, {"Class": "QVNothing"},
                            {"Class": "QVNumerical"}])");
    delegate->openSetAtURL(QUrl::fromLocalFile(set));
    EXPECT_EQ(classNames(delegate->meters()), (QStringList{"LevelMeter", "LevelMeter", "NumericalMeter"}));
}

TEST_F(ApplicationDelegateTest, OtherVersionIsLoggedAndOpens)
{
    launch();
    const QString set = path(QStringLiteral("later.2.set"));
    ASSERT_TRUE(ZEPPropertyList::writeFile(
        QVariantMap{{"version", 2}, {"meters", QVariantList{QVariantMap{{"class", "NumericalMeter"}}}}}, set,
        ZEPPropertyList::Format::Binary));
    WarningLog log;
    delegate->openSetAtURL(QUrl::fromLocalFile(set));
    EXPECT_TRUE(log.contains(QStringLiteral("wrong version")));
    EXPECT_EQ(classNames(delegate->meters()), QStringList{"NumericalMeter"});
}

TEST_F(ApplicationDelegateTest, OpeningFiveOverThreeIsOneRemovalAndOneInsertion)
{
    launch();
    delegate->removeMetersAtIndexes({0, 1});
    addTestMeter();
    ASSERT_EQ(delegate->countOfMeters(), 3u);
    const QString set = path(QStringLiteral("five.2.set"));
    QVariantList five;
    for (int i = 0; i < 5; ++i)
        five.append(QVariantMap{{"class", "NumericalMeter"}});
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"version", 1}, {"meters", five}}, set,
                                           ZEPPropertyList::Format::Binary));

    std::vector<ZEPObservedChange> changes;
    auto observation = delegate->observe(QStringLiteral("meters"), this,
                                         [&](const ZEPObservedChange &change) { changes.push_back(change); });
    delegate->openSetAtURL(QUrl::fromLocalFile(set));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].oldValues.size(), 3);
    EXPECT_EQ(changes[1].newValues.size(), 5);
    EXPECT_EQ(delegate->countOfMeters(), 5u);
}

TEST_F(ApplicationDelegateTest, UnreadableSetKeepsTheMetersAndBecomesCurrent)
{
    launch();
    const QString set = path(QStringLiteral("broken.2.set"));
    QFile file(set);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a property list");
    file.close();
    delegate->openSetAtURL(QUrl::fromLocalFile(set));
    EXPECT_EQ(classNames(delegate->meters()), defaultSetClasses);
    EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(set));
}

TEST_F(ApplicationDelegateTest, FailedSaveAsReportsAndStillMakesTheURLCurrent)
{
    launch();
    // A folder that cannot hold files whoever runs the test: a file.
    const QString notAFolder = path(QStringLiteral("file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QUrl url = QUrl::fromLocalFile(notAFolder + QStringLiteral("/set.2.set"));
    ZEPErrorRef error;
    EXPECT_FALSE(delegate->saveSetAsURL(url, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<ZEPFileError>());
    EXPECT_EQ(delegate->fileURL(), url);
    EXPECT_EQ(classNames(delegate->meters()), defaultSetClasses);
}

// ---- new meters ----

TEST_F(ApplicationDelegateTest, NewMeterTakesTheStoredDefaultElseTheFactoryPreset)
{
    launchWithWindows({});
    const QString folderName = QStringLiteral("presets/DelegateTestMeter Presets");
    QDir(folder.path()).mkpath(folderName);
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"class", "DelegateTestMeter"}, {"name", "Preset"}},
                                           path(folderName + QStringLiteral("/default.plist")),
                                           ZEPPropertyList::Format::Binary));
    MeterPopoverController::setResourceRoot(path(QStringLiteral("presets")));

    QAction item;
    item.setData(QStringLiteral("DelegateTestMeter"));
    delegate->performAction(QStringLiteral("createMeter:"), &item);
    ASSERT_EQ(delegate->countOfMeters(), 1u);
    EXPECT_EQ(delegate->meters().back()->name(), QStringLiteral("Preset"));
    EXPECT_TRUE(windowOf(*delegate->meters().back())->isVisible());

    const QString defaultKey = MeterPopoverController::defaultSettingsKey(QStringLiteral("DelegateTestMeter"));
    defaults->setObject(QVariantMap{{"class", "DelegateTestMeter"}, {"name", "Stored"}}, defaultKey);
    ASSERT_TRUE(delegate->createMeterOfClass(QStringLiteral("DelegateTestMeter")));
    EXPECT_EQ(delegate->meters().back()->name(), QStringLiteral("Stored"));

    // Neither: the meter refuses the missing settings and is not added.
    defaults->removeObjectForKey(defaultKey);
    MeterPopoverController::setResourceRoot(path(QStringLiteral("nothing")));
    ZEPErrorRef error;
    EXPECT_FALSE(delegate->createMeterOfClass(QStringLiteral("DelegateTestMeter"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 4);
    EXPECT_EQ(delegate->countOfMeters(), 2u);
}

// ---- commands ----

TEST_F(ApplicationDelegateTest, ToggleCommandsFollowTheMetersAndTitleThemselves)
{
    launchWithWindows({});
    const QString pauseAll = ZEPLocalizedString(QStringLiteral("Commands_windowMenu_pauseAllMeters"));
    const QString resumeAll = ZEPLocalizedString(QStringLiteral("Commands_windowMenu_unpauseAllMeters"));
    const QString showBars = ZEPLocalizedString(QStringLiteral("Commands_windowMenu_toggleAllTitleBars_show"));
    const QString hideBars = ZEPLocalizedString(QStringLiteral("Commands_windowMenu_toggleAllTitleBars_hide"));

    // No meter: pause all, show the title bars; both do nothing.
    EXPECT_EQ(validatedTitle(QStringLiteral("togglePauseAll:")), pauseAll);
    EXPECT_EQ(validatedTitle(QStringLiteral("toggleAllTitleBars:")), showBars);
    delegate->performAction(QStringLiteral("togglePauseAll:"), nullptr);
    delegate->performAction(QStringLiteral("toggleAllTitleBars:"), nullptr);

    // One meter: pauses it and hides its title bar.
    auto first = addTestMeter();
    EXPECT_EQ(validatedTitle(QStringLiteral("toggleAllTitleBars:")), hideBars);
    delegate->performAction(QStringLiteral("togglePauseAll:"), nullptr);
    EXPECT_FALSE(first->isRunning());
    EXPECT_EQ(validatedTitle(QStringLiteral("togglePauseAll:")), resumeAll);
    delegate->performAction(QStringLiteral("toggleAllTitleBars:"), nullptr);
    EXPECT_TRUE(windowOf(*first)->isTitleBarHidden());
    EXPECT_EQ(validatedTitle(QStringLiteral("toggleAllTitleBars:")), showBars);

    // Three meters, one paused and one title bar shown: all run, all hide.
    auto second = addTestMeter();
    auto third = addTestMeter();
    windowOf(*third)->setTitleBarHidden(true);
    first->setRunning(true);
    third->setRunning(false);
    EXPECT_EQ(validatedTitle(QStringLiteral("togglePauseAll:")), resumeAll);
    delegate->performAction(QStringLiteral("togglePauseAll:"), nullptr);
    for (const auto &meter : delegate->meters())
        EXPECT_TRUE(meter->isRunning());
    EXPECT_EQ(validatedTitle(QStringLiteral("toggleAllTitleBars:")), hideBars);
    delegate->performAction(QStringLiteral("toggleAllTitleBars:"), nullptr);
    for (const auto &meter : delegate->meters())
        EXPECT_TRUE(windowOf(*meter)->isTitleBarHidden());
    delegate->performAction(QStringLiteral("toggleAllTitleBars:"), nullptr);
    for (const auto &meter : delegate->meters())
        EXPECT_FALSE(windowOf(*meter)->isTitleBarHidden());
}

TEST_F(ApplicationDelegateTest, SaveSetIsEnabledOnlyWithACurrentDocument)
{
    launch();
    QAction item;
    EXPECT_FALSE(delegate->validateAction(QStringLiteral("saveSet:"), &item));
    EXPECT_TRUE(delegate->validateAction(QStringLiteral("saveSetAs:"), &item));
    ASSERT_TRUE(delegate->saveSetAsURL(QUrl::fromLocalFile(path(QStringLiteral("named.2.set")))));
    EXPECT_TRUE(delegate->validateAction(QStringLiteral("saveSet:"), &item));
}

TEST_F(ApplicationDelegateTest, TitlesKeepTheShortcutText)
{
    launch();
    QAction item(QStringLiteral("Enter Full Screen\tCtrl+F"));
    delegate->validateAction(QStringLiteral("togglePauseAll:"), &item);
    EXPECT_EQ(item.text(), ZEPLocalizedString(QStringLiteral("Commands_windowMenu_pauseAllMeters"))
                               + QStringLiteral("\tCtrl+F"));
}

TEST_F(ApplicationDelegateTest, FullScreenCarriesTheMeterWindowsOverTheBackground)
{
    launchWithWindows({testMeter, testMeter});
    QWidget *background = delegate->backgroundWindow();
    EXPECT_EQ(validatedTitle(QStringLiteral("toggleAppFullScreen:")),
              ZEPLocalizedString(QStringLiteral("Commands_windowMenu_toggleFullScreen_enter")));
    EXPECT_EQ(delegate->fullScreenWindow(), nullptr);

    delegate->performAction(QStringLiteral("toggleAppFullScreen:"), nullptr);
    EXPECT_TRUE(delegate->isFullScreen());
    EXPECT_EQ(delegate->fullScreenWindow(), background);
    EXPECT_EQ(validatedTitle(QStringLiteral("toggleAppFullScreen:")),
              ZEPLocalizedString(QStringLiteral("Commands_windowMenu_toggleFullScreen_exit")));
    EXPECT_EQ(delegate->customWindowsToEnterFullScreen().size(), 3);
    for (const auto &meter : delegate->meters())
        EXPECT_EQ(windowOf(*meter)->windowHandle()->transientParent(), background->windowHandle());

    // A meter made now joins them.
    defaults->setObject(testMeter, MeterPopoverController::defaultSettingsKey(QStringLiteral("DelegateTestMeter")));
    auto added = delegate->createMeterOfClass(QStringLiteral("DelegateTestMeter"));
    ASSERT_TRUE(added);
    EXPECT_EQ(windowOf(*added)->windowHandle()->transientParent(), background->windowHandle());
    EXPECT_EQ(delegate->customWindowsToExitFullScreen().back(), background);

    delegate->startCustomAnimationToExitFullScreen(0);
    EXPECT_FALSE(delegate->isFullScreen());
    EXPECT_FALSE(background->isVisible());
    for (const auto &meter : delegate->meters()) {
        QWindow *handle = windowOf(*meter)->windowHandle();
        EXPECT_TRUE(!handle || handle->transientParent() == nullptr);
    }
}

TEST_F(ApplicationDelegateTest, FullScreenWithOnlyTheBackgroundLeavesItTransparent)
{
    launchWithWindows({});
    delegate->backgroundWindow()->showFullScreen();
    delegate->startCustomAnimationToEnterFullScreen(0);
    EXPECT_EQ(delegate->backgroundWindow()->windowOpacity(), 0.0);
    delegate->startCustomAnimationToExitFullScreen(0);
}

TEST_F(ApplicationDelegateTest, UpdateFeedFollowsTheReleaseChannel)
{
    launch();
    EXPECT_TRUE(delegate->updateFeedURL().path().endsWith(QStringLiteral("/sufeed.rss")));
    defaults->setObject(QStringLiteral("beta"), QStringLiteral("releaseChannel"));
    EXPECT_TRUE(delegate->updateFeedURL().path().endsWith(QStringLiteral("/sufeed-beta.rss")));
    EXPECT_EQ(delegate->updateFeedURL().scheme(), QStringLiteral("https"));
}

TEST_F(ApplicationDelegateTest, RespondsToEveryCommandOfTheTreeItOwns)
{
    launch();
    for (const char *action : {"checkForUpdates:", "openPreferences:", "openWhatsNew:", "openSupport:",
                               "openUserGuideAsiBooks:", "openUserGuideAsPDF:", "openPlayer:", "openSet:", "saveSet:",
                               "saveSetAs:", "createMeter:", "openMeterAssistant:", "toggleAppFullScreen:",
                               "toggleAllTitleBars:", "togglePauseAll:", "clearAll:", "togglePlayback:",
                               "previous:", "next:"})
        EXPECT_TRUE(delegate->respondsToAction(QString::fromLatin1(action))) << action;
    EXPECT_FALSE(delegate->respondsToAction(QStringLiteral("copy:")));
    // Each of them reaches the delegate from the main menu.
    QStringList actions;
    for (ZEPCommand *command : ZEPApplication::sharedApplication()->commands())
        actions.append(command->action());
    EXPECT_TRUE(actions.contains(QStringLiteral("openUserGuideAsiBooks:")));
}

// ---- clearing ----

namespace {

// Every trace of the meter reads a block of half-scale samples on eight
// channels (the graph is stopped, so nothing else writes the readings).
bool giveReadings(Meter &meter)
{
    auto block = ZEPAudioBufferList::create(8, 256);
    for (quint64 channel = 0; channel < 8; ++channel)
        std::fill(block->channel(channel), block->channel(channel) + 256, 0.5f);
    meter.analyze(*block);
    return std::any_of(meter.traces().begin(), meter.traces().end(),
                       [](const auto &trace) { return trace->value().toFloat() != 0.0f; });
}

bool readingsCleared(const Meter &meter)
{
    return std::all_of(meter.traces().begin(), meter.traces().end(),
                       [](const auto &trace) { return trace->value().toFloat() == 0.0f; });
}

// A call queued now is handled: the main thread did not freeze.
bool eventLoopAnswers()
{
    bool answered = false;
    QTimer::singleShot(0, QCoreApplication::instance(), [&answered] { answered = true; });
    return spinMainLoopUntil([&answered] { return answered; });
}

QAction *menuItemForAction(const QString &action)
{
    for (ZEPCommand *command : ZEPApplication::sharedApplication()->commands())
        if (command->action() == action)
            return command->menuItem();
    return nullptr;
}

// Opens the menu that holds the item and clicks the item, as the user does.
void clickMenuItem(QAction &item)
{
    QMenu *menu = nullptr;
    for (QObject *holder : item.associatedObjects())
        if (auto *candidate = qobject_cast<QMenu *>(holder))
            menu = candidate;
    ASSERT_TRUE(menu) << item.text().toStdString();
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(&item).center());
    EXPECT_FALSE(menu->isVisible());
}

} // namespace

// The title bar's clear button of every meter kind, and "Clear All
// Meters" by its shortcut and its menu item: the readings go to zero and
// the program goes on answering (the clear command holds the meter's
// traces lock while the traces clear themselves without it).
TEST_F(ApplicationDelegateTest, ClearButtonShortcutAndMenuItemClearEveryMeterKind)
{
    MeterWindowCompanions::install();
    launch();
    ASSERT_EQ(classNames(delegate->meters()), defaultSetClasses);
    ASSERT_TRUE(delegate->stream() && delegate->stream()->stop());

    for (const auto &meter : delegate->meters()) {
        MeterWindow *window = windowOf(*meter);
        ASSERT_TRUE(window && window->isVisible()) << meter->className().toStdString();
        ASSERT_TRUE(giveReadings(*meter)) << meter->className().toStdString();
        QTest::mouseClick(window->titlebar()->clearButton(), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(eventLoopAnswers()) << meter->className().toStdString();
        EXPECT_TRUE(readingsCleared(*meter)) << meter->className().toStdString();
    }

    QAction *clearAll = menuItemForAction(QStringLiteral("clearAll:"));
    ASSERT_TRUE(clearAll);
    const std::function<void()> presses[] = {
        [&] { QTest::keyClick(windowOf(*delegate->meters().front())->windowHandle(), Qt::Key_K, Qt::ControlModifier); },
        [&] { clickMenuItem(*clearAll); },
    };
    for (const auto &press : presses) {
        for (const auto &meter : delegate->meters())
            ASSERT_TRUE(giveReadings(*meter)) << meter->className().toStdString();
        press();
        ASSERT_TRUE(eventLoopAnswers());
        for (const auto &meter : delegate->meters())
            EXPECT_TRUE(readingsCleared(*meter)) << meter->className().toStdString();
    }
}
