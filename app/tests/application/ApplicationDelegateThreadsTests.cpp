#include "application/ApplicationDelegate.h"
#include "application/EmptyStateWindow.h"
#include "application/QuitSignals.h"
#include "application/SetDocument.h"
#include "application/SingleInstance.h"
#include "audio/ZEPAudioBufferList.h"
#include "devices/ZEPALSAAudioBackend.h"
#include "devices/ZEPAudioDevice.h"
#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPOSXHardwareAudioProcessor.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "graph/ZEPChannelRouter.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/loudness/LoudnessTrace.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/model/Meter.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowController.h"
#include "meters/window/MeterWindowTitlebar.h"
#include "meters/window/MeterWindowTitlebarButton.h"
#include "meters/window/WindowButton.h"
#include "meters/window/WindowButtonsView.h"
#include "player/Player.h"
#include "player/PlayerPlaylistRestore.h"
#include "player/PlayerSong.h"
#include "player/PlayerSongBookmark.h"
#include "player/PlayerWindow.h"
#include "preferences/InputPreferencesPane.h"
#include "preferences/PreferencesPanel.h"
#include "stream/NetworkAudioGenerator.h"
#include "stream/NetworkAudioGeneratorEditor.h"
#include "stream/Stream.h"
#include "support/AlertAnswers.h"
#include "support/ControlPresses.h"
#include "support/DisplayFrames.h"
#include "support/EventLoopWait.h"
#include "support/GaplessVirtualClock.h"
#include "support/HeldSongReadings.h"
#include "support/HeldUDPPort.h"
#include "support/HostileFiles.h"
#include "support/JACKFeeder.h"
#include "support/MeterWindowOf.h"
#include "support/NetworkSourcePort.h"
#include "support/PlayerAddPanel.h"
#include "support/PlayerSongsRead.h"
#include "support/PrivateJACKServer.h"
#include "support/PrivateJACKServerName.h"
#include "support/PrivatePipeWire.h"
#include "support/SecondStart.h"
#include "support/TestTool.h"
#include "support/TestToolSpawn.h"
#include "support/WarningLog.h"
#include "support/WebBrowserStandIn.h"
#include "ui/application/ZEPAlertExtension.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"
#include "units/ZEPNetworkReceiveAudioUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// The meter kinds of the "defaultSet" resource, in its order.
const QStringList defaultSetClasses{"LevelMeter", "VUMeter",        "BBCMeter",         "NumericalMeter",
                                    "LUMeter",    "LissajousMeter", "SpectrographMeter"};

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

double decibels(const LevelPipelineTrace &trace)
{
    return 20 * std::log10(double(trace.floatValue()));
}

// The -20 dBFS sine's reading and its tolerance: peak -20 dBFS, RMS 3.01
// dB below; the RMS window fills within a second of audio, however long
// the machine takes to play it.
std::pair<double, double> sineReading(const LevelPipelineTrace &trace)
{
    return trace.measurement() == QStringLiteral("peak") ? std::pair(-20.0, 0.05) : std::pair(-23.01, 0.1);
}

bool readsTheSine(const std::shared_ptr<LevelPipelineTrace> &trace)
{
    return std::abs(decibels(*trace) - sineReading(*trace).first) <= sineReading(*trace).second;
}

// The loudness dial's momentary loudness of the same sine on both
// channels: by BS.1770, -23.01 dB RMS per channel, +0.69 dB of K weighting
// at 1 kHz, +3.01 dB for two channels, -0.691 dB: -20.0 LUFS, which the
// dial reads as +3.0 LU over its -23 LUFS reference.
bool loudnessReadsTheSine(const LoudnessTrace &trace)
{
    return std::abs(trace.loudness() - 3.0f) <= 0.1f;
}

// Every "deviceUID" in a stored form: the sources its traces' bundles name.
void collectDeviceUIDs(const QVariant &stored, QStringList &uids)
{
    if (ZEPPlist::isArray(stored))
        for (const QVariant &entry : stored.toList())
            collectDeviceUIDs(entry, uids);
    if (!ZEPPlist::isDictionary(stored))
        return;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.key() == QStringLiteral("deviceUID"))
            uids.append(it.value().toString());
        else
            collectDeviceUIDs(it.value(), uids);
}

std::string alertTexts(const AlertAnswers &answers)
{
    QStringList texts;
    for (const AlertAnswers::Alert &alert : answers.alerts())
        texts.append(alert.text);
    return texts.join(QLatin1Char('\n')).toStdString();
}

class ApplicationDelegateTest : public ::testing::Test
{
protected:
    // Meters are made without windows unless a test installs them.
    void SetUp() override
    {
        defaults = std::make_unique<ZEPUserDefaults>(folder.filePath(QStringLiteral("defaults/Test.plist")));
        // Alerts are taken note of, not shown: a modal alert would stop the test.
        ZEPError::setPresenter([this](const ZEPErrorRef &error) { alerts.append(error->localizedDescription()); });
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
        ZEPError::setPresenter(nullptr);
    }

    // The alerts presented so far (the queued ones are presented first).
    QStringList presentedAlerts()
    {
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        return alerts;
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

    // Quits and starts again, which tells nothing, and gives the settings
    // file as then saved.
    QVariantMap storedAfterAQuietRestart()
    {
        alerts.clear();
        relaunch();
        EXPECT_TRUE(waitForPostedEvents());
        EXPECT_EQ(presentedAlerts(), QStringList());
        EXPECT_TRUE(defaults->synchronize());
        return ZEPPropertyList::readFile(defaults->path()).toMap();
    }

    // The default set's level meter's and numerical meter's peak and RMS
    // traces.
    std::vector<std::shared_ptr<LevelPipelineTrace>> defaultSetLevelTraces() const
    {
        std::vector<std::shared_ptr<LevelPipelineTrace>> traces;
        for (const auto &meter : delegate->meters())
            if (meter->className() == QStringLiteral("LevelMeter")
                || meter->className() == QStringLiteral("NumericalMeter"))
                for (const auto &trace : meter->traces())
                    if (auto level = std::dynamic_pointer_cast<LevelPipelineTrace>(trace);
                        level
                        && (level->measurement() == QStringLiteral("peak")
                            || level->measurement() == QStringLiteral("rms")))
                        traces.push_back(level);
        return traces;
    }
    std::shared_ptr<LoudnessTrace> defaultSetLoudness() const
    {
        for (const auto &meter : delegate->meters())
            if (meter->className() == QStringLiteral("LUMeter"))
                return std::dynamic_pointer_cast<LoudnessTrace>(meter->traces().front());
        return nullptr;
    }
    // The level, numerical and loudness meters of the default set settle
    // on the -20 dBFS sine's readings.
    void expectTheDefaultSetReadsTheSine() const
    {
        const auto traces = defaultSetLevelTraces();
        spinMainLoopUntil([&] { return std::all_of(traces.begin(), traces.end(), readsTheSine); });
        for (const auto &trace : traces)
            EXPECT_NEAR(decibels(*trace), sineReading(*trace).first, sineReading(*trace).second)
                << trace->name().toStdString();
        const std::shared_ptr<LoudnessTrace> loudness = defaultSetLoudness();
        ASSERT_TRUE(loudness);
        spinMainLoopUntil([&] { return loudnessReadsTheSine(*loudness); });
        EXPECT_NEAR(loudness->loudness(), 3.0, 0.1);
    }

    // A launch whose meters have windows, starting with `stored`.
    ApplicationDelegate &launchWithWindows(const QVariantList &stored)
    {
        MeterWindowCompanions::install();
        EXPECT_TRUE(defaults->setObject(stored, QStringLiteral("meters")));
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
    QStringList alerts;
};

} // namespace

// ---- defaults ----

TEST(ApplicationDefaults, RouterTiesEachChannelToItselfUpToFortyEight)
{
    const struct
    {
        qint64 outputChannels;
        qint64 ties;
    } cases[] = {{2, 2}, {64, 48}, {48, 48}, {0, 0}, {ZEPAudioDeviceNotFound, 0}};
    for (const auto &entry : cases) {
        const auto router =
            ZEPAudioRouter::routerWithProperties(ApplicationDelegate::defaultRouterProperties(entry.outputChannels));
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
    const auto router = defaults->dictionaryForKey(QStringLiteral("outputDeviceRouter_") + output->UID());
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
    EXPECT_TRUE(defaults->synchronize());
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
    EXPECT_EQ(delegate->meters()[3]->countOfTraces(), 3u);
    // Becoming active changes nothing, and no empty set is ever opened.
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(classNames(delegate->meters()), defaultSetClasses);
    EXPECT_FALSE(delegate->applicationShouldOpenUntitledFile());
    EXPECT_TRUE(delegate->fileURL().isEmpty());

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
    ASSERT_EQ(defaultSetLevelTraces().size(), 6u) << "level: two peaks and two RMS; numerical: one of each";
    expectTheDefaultSetReadsTheSine();
}

// JACK is the stored input and output on a fresh configuration, and no
// server runs when the program starts: the default set meters the test
// signal of the virtual input that stands in, and the first alert says
// that the server is not running; the user leaves it open. A server starts
// then, and a client of it plays the -20 dBFS sine into Mirovan:in_1 and
// in_2: the alert goes, the news that JACK is back shows alone, and once
// the user dismisses it nothing shows again; the default set reads JACK's
// silence, then the client's sine, as it does with the server there from
// the start; and the set stored at quit names JACK's bundles. (Both
// directions on JACK, so that nothing is lost between two devices' clocks;
// the stand-in and the virtual output before it play on a clock that never
// skips a block.)
TEST_F(ApplicationDelegateTest, AJACKServerThatStartsAfterTheProgramIsMeteredByTheDefaultSet)
{
    if (MIROVAN_TEST_UNDER_TSAN)
        GTEST_SKIP() << "starting jackd forks, which the ThreadSanitizer runtime does not survive";
    const QByteArray serverName = qgetenv("JACK_DEFAULT_SERVER");
    ASSERT_TRUE(PrivateJACKServerName::isPoolName(serverName))
        << "the program holds no name of the test servers' pool: " << serverName.constData();
    const QString jack = QStringLiteral("jack:default");
    ASSERT_FALSE(ZEPAudioDevice::deviceWithUID(jack)) << "no server runs yet";
    ASSERT_TRUE(defaults->setObject(jack, QStringLiteral("inputDeviceUID")));
    ASSERT_TRUE(defaults->setObject(jack, QStringLiteral("outputDeviceUID")));
    GaplessVirtualClock clock;
    ASSERT_TRUE(clock.isRunning());
    PrivateJACKServer server(serverName);
    WarningLog log;

    // The first alert is answered by what happens while it is open; should
    // it stay open (JACK not taken), the user answers it after a while.
    bool standInRead = false;
    bool serverStarted = false;
    bool answeredFirst = false;
    bool leftOpen = false;
    // Opened as the server starts, before the program sees it: it counts
    // the server's xruns (a loaded machine can make any client miss its
    // cycle, and then the loss is true) and later plays the sine.
    std::optional<JACKFeeder> feeder;
    AlertAnswers answers([&](const QString &) -> QString {
        if (std::exchange(answeredFirst, true))
            return ZEPLocalizedString(QStringLiteral("ZEPError_ok"));
        const auto traces = defaultSetLevelTraces();
        standInRead = traces.size() == 6u
                      && spinMainLoopUntil([&] { return std::all_of(traces.begin(), traces.end(), readsTheSine); });
        serverStarted = server.start(48000);
        if (serverStarted)
            feeder.emplace(serverName);
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            QTimer::singleShot(waitGuardMilliseconds, box, [box, &leftOpen] {
                leftOpen = box->isVisible();
                if (leftOpen)
                    box->buttons().front()->click();
            });
        return {};
    });
    launch();
    ASSERT_TRUE(delegate->stream() && delegate->stream()->isRunning());
    const auto traces = defaultSetLevelTraces();
    ASSERT_EQ(traces.size(), 6u);
    ASSERT_TRUE(spinMainLoopUntil([&] { return answeredFirst; }));
    ASSERT_TRUE(spinMainLoopUntil([&] { return answers.alerts().size() >= 2 && !QApplication::activeModalWidget(); }));
    ASSERT_TRUE(serverStarted) << "jackd (Debian's jackd2) must run";
    EXPECT_FALSE(leftOpen) << "the alert stayed open: JACK's return was not taken";
    EXPECT_TRUE(standInRead) << "the default set reads the test signal of the virtual input standing in";
    ASSERT_EQ(answers.alerts().size(), 2u) << "the out-of-date alert shows again: " << alertTexts(answers);
    EXPECT_EQ(answers.alerts()[0].text.toStdString(),
              "Metering the input failed because “JACK” is not running: the meters show the test signal of "
              "“Virtual Input” in its place until “JACK” starts.");
    EXPECT_EQ(answers.alerts()[1].text.toStdString(), "“JACK” is back: the meters show its input from now on, in "
                                                      "place of the test signal of “Virtual Input”.");
    EXPECT_EQ(answers.alerts()[1].icon, QMessageBox::Information);

    auto *inputHead = dynamic_cast<ZEPOSXHardwareAudioProcessor *>(
        delegate->stream()->processorWithIdentifier(QStringLiteral("inputHardware")));
    ASSERT_TRUE(inputHead && inputHead->device());
    EXPECT_EQ(inputHead->device()->UID(), jack);
    const auto silent = [](const std::shared_ptr<LevelPipelineTrace> &trace) { return decibels(*trace) < -90.0; };
    EXPECT_TRUE(spinMainLoopUntil([&] { return std::all_of(traces.begin(), traces.end(), silent); }))
        << "JACK's capture ports carry the dummy driver's silence";
    ASSERT_TRUE(feeder && feeder->isOpen() && feeder->connect("Mirovan:in_1") && feeder->connect("Mirovan:in_2"));
    expectTheDefaultSetReadsTheSine();
    if (feeder->xruns() == 0) {
        EXPECT_FALSE(log.text().contains(QStringLiteral("Input lost")))
            << "input lost while the server ran every cycle whole: " << log.text().toStdString();
    }

    delegate->applicationWillTerminate();
    QStringList sources;
    collectDeviceUIDs(defaults->arrayForKey(QStringLiteral("meters")).value_or(QVariantList()), sources);
    sources.removeDuplicates();
    EXPECT_EQ(sources.join(QStringLiteral(", ")).toStdString(), jack.toStdString())
        << "every stored trace names JACK's bundles";
    delegate.reset(); // the program goes before its server
}

// The ALSA default device, which is PipeWire's, is the stored input and
// output, and the default set reads the tone played into PipeWire's
// default sink. PipeWire dies (as a crash, an update or a restart of the
// user's service ends it): the user is told once that the device is gone
// and the virtual input's test signal stands in, and the meters read the
// stand-in. PipeWire starts again: the news that the device is back, the
// meters read the sink's silence, then the tone played into it again.
TEST_F(ApplicationDelegateTest, APipeWireThatStopsUnderTheALSADefaultDeviceIsToldAndMeteredAgainWhenBack)
{
    ZEPALSAAudioBackend *alsa = ZEPAudioHardware::shared().alsaBackend();
    ASSERT_TRUE(alsa);
    // However the test ends, the PCMs are then offered as the machine
    // offers them (the test's PipeWire, made after this, is gone first),
    // as they were before.
    const std::unique_ptr<ZEPALSAAudioBackend, void (*)(ZEPALSAAudioBackend *)> relist(
        alsa, [](ZEPALSAAudioBackend *backend) { backend->rescan(); });
    const QString alsaDefault = QStringLiteral("alsa:pcm:default");
    const auto offered = [&] { return ZEPAudioDevice::deviceWithUID(alsaDefault) != nullptr; };
    alsa->rescan();
    const bool offeredBefore = offered();
    std::optional<PrivatePipeWire> running;
    PrivatePipeWire &pipeWire = running.emplace();
    if (!pipeWire.canRun())
        GTEST_SKIP() << pipeWire.whyNot().toStdString();
    ASSERT_TRUE(pipeWire.start()) << pipeWire.whyNot().toStdString();
    ASSERT_TRUE(pipeWire.playTone());
    // The PCMs of the test's own PipeWire, which did not run when the
    // program listed its devices.
    alsa->rescan();
    const ZEPAudioDeviceRef device = ZEPAudioDevice::deviceWithUID(alsaDefault);
    ASSERT_TRUE(device && device->isValid()) << "pipewire-alsa makes ALSA's default device PipeWire's";
    const QString title = device->title();
    ASSERT_TRUE(defaults->setObject(alsaDefault, QStringLiteral("inputDeviceUID")));
    ASSERT_TRUE(defaults->setObject(alsaDefault, QStringLiteral("outputDeviceUID")));
    AlertAnswers answers([](const QString &) { return ZEPLocalizedString(QStringLiteral("ZEPError_ok")); });
    WarningLog log;
    launch();
    ASSERT_TRUE(delegate->stream() && delegate->stream()->isRunning());
    auto *inputHead = dynamic_cast<ZEPOSXHardwareAudioProcessor *>(
        delegate->stream()->processorWithIdentifier(QStringLiteral("inputHardware")));
    ASSERT_TRUE(inputHead && inputHead->device());
    const auto reads = [&](const QString &uid) { return inputHead->device() && inputHead->device()->UID() == uid; };
    ASSERT_TRUE(reads(alsaDefault));
    const auto traces = defaultSetLevelTraces();
    ASSERT_EQ(traces.size(), 6u);
    expectTheDefaultSetReadsTheSine();
    ASSERT_TRUE(answers.alerts().empty()) << alertTexts(answers);

    pipeWire.kill();
    ASSERT_TRUE(spinMainLoopUntil([&] { return reads(QStringLiteral("virtual:input")) && !answers.alerts().empty(); }))
        << "the input was not taken from the device that went: " << alertTexts(answers);
    EXPECT_EQ(answers.alerts()[0].text.toStdString(),
              QStringLiteral("Metering the input failed because “%1” is gone: the meters show the test signal of "
                             "“Virtual Input” in its place until “%1” comes back.")
                  .arg(title)
                  .toStdString());
    EXPECT_EQ(answers.alerts()[0].icon, QMessageBox::Warning);
    expectTheDefaultSetReadsTheSine(); // the stand-in's, as the alert says

    ASSERT_TRUE(pipeWire.start()) << pipeWire.whyNot().toStdString();
    ASSERT_TRUE(spinMainLoopUntil([&] { return reads(alsaDefault) && answers.alerts().size() >= 2; }))
        << "the device did not come back with PipeWire: " << alertTexts(answers);
    ASSERT_EQ(answers.alerts().size(), 2u) << alertTexts(answers);
    EXPECT_EQ(answers.alerts()[1].text.toStdString(),
              QStringLiteral("“%1” is back: the meters show its input from now on, in place of the test signal of "
                             "“Virtual Input”.")
                  .arg(title)
                  .toStdString());
    EXPECT_EQ(answers.alerts()[1].icon, QMessageBox::Information) << "news, not a failure";
    const auto silent = [](const std::shared_ptr<LevelPipelineTrace> &trace) { return decibels(*trace) < -90.0; };
    EXPECT_TRUE(spinMainLoopUntil([&] { return std::all_of(traces.begin(), traces.end(), silent); }))
        << "the sink plays nothing yet";
    ASSERT_TRUE(pipeWire.playTone());
    expectTheDefaultSetReadsTheSine();
    EXPECT_TRUE(log.text().contains(QStringLiteral("ALSA: “%1” opens again").arg(title))) << log.text().toStdString();

    delegate->applicationWillTerminate();
    delegate.reset(); // the program goes before its server
    running.reset();
    alsa->rescan();
    EXPECT_TRUE(spinMainLoopUntil([&] { return offered() == offeredBefore; }))
        << "the PCMs are not offered as before the test's PipeWire";
}

// Settings that cannot be read are moved aside; the default set opens and
// the user is told once where the old file went.
TEST_F(ApplicationDelegateTest, UnreadableSettingsAreToldOnceWithWhereTheyWent)
{
    const QString file = defaults->path();
    defaults.reset();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("bplist00 torn off");
    damaged.close();
    defaults = std::make_unique<ZEPUserDefaults>(file);

    launch();
    EXPECT_EQ(classNames(delegate->meters()), defaultSetClasses);
    EXPECT_EQ(presentedAlerts(),
              QStringList{QStringLiteral("Reading your settings failed because the data is not a valid property "
                                         "list; the file is kept as “%1.corrupt”, and the settings start from their "
                                         "defaults.")
                              .arg(file)});
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".corrupt")));

    // The next start reads what this one stored, and says nothing.
    delegate->applicationWillTerminate();
    delegate.reset();
    defaults = std::make_unique<ZEPUserDefaults>(file);
    alerts.clear();
    launch();
    EXPECT_EQ(classNames(delegate->meters()), defaultSetClasses);
    EXPECT_EQ(presentedAlerts(), QStringList());
}

// Settings edited by hand into another kind than theirs (the input
// device's UID a list, the playlist a dictionary, the repeat mode a
// number, the set panels' folder a flag) are told once when the program
// starts, each by its key; their defaults are used, the other settings
// kept, and the file saved holds none of them: the next start says
// nothing.
TEST_F(ApplicationDelegateTest, SettingsOfAnotherKindAreToldOnceAndTheirDefaultsUsed)
{
    const QString file = defaults->path();
    defaults.reset();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    const QStringList bad{"inputDeviceUID", "lastSetFolder", "playerPlaylist", "playerRepeatMode"};
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"inputDeviceUID", QVariantList{"x"}},
                                                       {"lastSetFolder", true},
                                                       {"playerPlaylist", QVariantMap{{"a", 1}}},
                                                       {"playerRepeatMode", qint64(5)},
                                                       {"meters", QVariantList{testMeter}},
                                                       {"gridBrightness", 0.5}},
                                           file, ZEPPropertyList::Format::Binary));
    defaults = std::make_unique<ZEPUserDefaults>(file);
    launch();
    ASSERT_TRUE(waitForPostedEvents());
    QStringList told = presentedAlerts();
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    for (const QString &key : bad)
        EXPECT_TRUE(told[0].contains(QStringLiteral("the stored %1 “").arg(key))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("the stored playerRepeatMode “5” is not valid, so the default is "
                                                "used: none")))
        << told[0].toStdString();
    EXPECT_EQ(classNames(delegate->meters()), QStringList{"DelegateTestMeter"});
    EXPECT_TRUE(delegate->player()->songs().empty());
    const ZEPAudioDeviceRef input = ZEPAudioDevice::defaultInputDevice();
    ASSERT_TRUE(input);
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("inputDeviceUID")), input->UID());

    const QVariantMap stored = storedAfterAQuietRestart();
    for (const QString &key : bad)
        EXPECT_FALSE(stored.contains(key)) << key.toStdString();
    EXPECT_EQ(stored.value("gridBrightness"), QVariant(0.5));
    EXPECT_EQ(storedClassNames(stored.value("meters").toList()), QStringList{"DelegateTestMeter"});
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("playerRepeatMode")), QStringLiteral("none"));
}

// One value too large for a settings file (2,000,000 strings) costs only
// itself at the start: the user is told which one and where the file as
// it was is kept, the meters and the other settings are read, and the
// file saved at quit holds them all but that one.
TEST_F(ApplicationDelegateTest, AnOversizedSettingCostsOnlyItself)
{
    const QString file = defaults->path();
    defaults.reset();
    QTemporaryDir hostile;
    TestTool::script("hostile_plist.py", {hostile.path(), "oversized-settings-binary"});
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(QFile::copy(hostile.filePath("oversized-settings-binary.plist"), file));
    defaults = std::make_unique<ZEPUserDefaults>(file);
    launch();
    ASSERT_TRUE(waitForPostedEvents());
    const QStringList told = presentedAlerts();
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Reading your settings failed because the stored Big holds more "
                                                  "values than your settings may hold together")))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("“%1.corrupt”").arg(file))) << told[0].toStdString();
    EXPECT_EQ(classNames(delegate->meters()), defaultSetClasses);
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("Name")), QStringLiteral("kept"));

    const QVariantMap stored = storedAfterAQuietRestart();
    EXPECT_FALSE(stored.contains("Big"));
    EXPECT_EQ(stored.value("Name"), QVariant("kept"));
    EXPECT_EQ(stored.value("Rate"), QVariant(qint64(30)));
    EXPECT_EQ(storedClassNames(stored.value("meters").toList()), defaultSetClasses);
}

// A stored playlist longer than a playlist holds (1,048,300 songs, one
// file listed again and again) is cut to the limit at the start and told
// at once, and the settings are saved at quit with it and the meters.
TEST_F(ApplicationDelegateTest, APlaylistPastTheLimitIsCutSoTheSettingsAreSaved)
{
    const QString song = path(QStringLiteral("song.wav"));
    (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                        {"-n", "-r", "48000", "-c", "2", song, "synth", "0.1", "sine", "440"});
    const std::optional<QByteArray> bookmark = PlayerSongBookmark::bookmarkData(QUrl::fromLocalFile(song));
    ASSERT_TRUE(bookmark);
    constexpr qsizetype stored = 1048300;
    ASSERT_TRUE(defaults->setObject(QVariantList(stored, *bookmark), Player::Key::playerPlaylist));
    ASSERT_TRUE(defaults->setObject(QVariantList{testMeter}, QStringLiteral("meters")));
    ASSERT_TRUE(defaults->synchronize());
    defaults = std::make_unique<ZEPUserDefaults>(defaults->path());
    launch();
    ASSERT_TRUE(spinMainLoopUntil([this] { return !presentedAlerts().isEmpty(); }));
    EXPECT_EQ(presentedAlerts(), QStringList{"Restoring the playlist failed because 948300 songs past the first 100000 "
                                             "are left out, as a playlist holds at most that many."});
    delegate->applicationWillTerminate();
    ZEPErrorRef error;
    ASSERT_TRUE(defaults->synchronize(&error)) << error->description().toStdString();
    const QVariantMap saved = ZEPPropertyList::readFile(defaults->path()).toMap();
    EXPECT_EQ(saved.value(Player::Key::playerPlaylist).toList().size(), PlayerPlaylistRestore::maximumSongs);
    EXPECT_EQ(storedClassNames(saved.value("meters").toList()), QStringList{"DelegateTestMeter"});
}

// A change the user makes that cannot be saved (the settings' folder
// became a file) is told: once for the stretch of failing saves, not at
// every change; once saves succeed again, a new failure is told again.
TEST_F(ApplicationDelegateTest, AFailingSaveIsToldOncePerStretch)
{
    launch();
    ASSERT_TRUE(waitForPostedEvents());
    ASSERT_EQ(presentedAlerts(), QStringList());
    const QString settingsFolder = QFileInfo(defaults->path()).absolutePath();
    const auto block = [&] {
        QDir(settingsFolder).removeRecursively();
        QFile blocker(settingsFolder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    QPushButton *repeat = delegate->player()->playerWindow()->repeatModeButton;
    block();
    ControlPresses::press(repeat);
    ASSERT_TRUE(spinMainLoopUntil([&] { return !presentedAlerts().isEmpty(); })) << "the delayed save tells";
    for (int press = 0; press < 2; ++press) {
        ControlPresses::press(repeat);
        defaults->synchronizeLoggingNewFailure(true); // as the delayed save does
    }
    ASSERT_TRUE(waitForPostedEvents());
    QStringList told = presentedAlerts();
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Saving your settings to “%1” failed").arg(defaults->path())))
        << told[0].toStdString();

    ASSERT_TRUE(QFile::remove(settingsFolder));
    ControlPresses::press(repeat);
    const quint64 saved = defaults->saveCount();
    ASSERT_TRUE(spinMainLoopUntil([&] { return defaults->saveCount() > saved; }));
    block();
    ControlPresses::press(repeat);
    ASSERT_TRUE(spinMainLoopUntil([&] { return presentedAlerts().size() == 2; }));
    QFile::remove(settingsFolder);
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
    EXPECT_TRUE(defaults->setObject(QVariantList{QVariantMap{{"class", "NoSuchMeter"}},
                                                 QVariantMap{{"class", "NumericalMeter"}}, QString("not a meter")},
                                    QStringLiteral("meters")));
    launch();
    EXPECT_EQ(classNames(delegate->meters()), QStringList{"NumericalMeter"});

    delegate.reset();
    EXPECT_TRUE(defaults->setObject(QVariantList(), QStringLiteral("meters")));
    launch();
    EXPECT_EQ(delegate->countOfMeters(), 0u) << "an empty stored list is a value: no default set";
}

TEST_F(ApplicationDelegateTest, LaunchWithASetDocumentOpensItInsteadOfTheStoredMeters)
{
    const QString set = path(QStringLiteral("launch.2.set"));
    ASSERT_TRUE(ZEPPropertyList::writeFile(
        QVariantMap{{"version", 1}, {"meters", QVariantList{QVariantMap{{"class", "NumericalMeter"}}}}}, set,
        ZEPPropertyList::Format::Binary));
    EXPECT_TRUE(defaults->setObject(QVariantList{QVariantMap{{"class", "LevelMeter"}}}, QStringLiteral("meters")));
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

    std::thread listener(
        [] { ZEPNotificationCenter::defaultCenter().post(QStringLiteral("ZEPAudioDeviceDevicesChanged")); });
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
    for (const auto &meter : root["meters"].toArray())
        classes.append(meter.toObject()["class"].toString());
    EXPECT_EQ(classes, defaultSetClasses);

    QVariantList before;
    for (const auto &meter : delegate->meters())
        before.append(meter->properties());
    ASSERT_GT(delegate->countOfMeters(), 0u);
    EXPECT_EQ(delegate->objectInMetersAtIndex(0), delegate->meters().front());
    EXPECT_EQ(delegate->objectInMetersAtIndex(delegate->countOfMeters()), nullptr) << "beyond the list";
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
    EXPECT_TRUE(defaults->setObject(QVariantList(), QStringLiteral("meters")));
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

// Older documents chose a trace's channels with an index set archived in
// the non-keyed form: two indexes meant stereo, the left or right channel
// id one side; anything else, unreadable bytes included, no bundle.
TEST_F(ApplicationDelegateTest, OlderSetOpensWithTheChannelsOfItsArchivedChannelSets)
{
    launch();
    const auto channelSet = [](const QStringList &runs) {
        const QByteArray hex = TestTool::script(QStringLiteral("typedstream_tool.py"),
                                                QStringList{"index-set", "little", "groups"} + runs);
        return QJsonObject{{"Input Channel Set", QJsonObject{{"$data", QString::fromLatin1(hex.trimmed())}}}};
    };
    const QJsonArray traces{
        channelSet({"1094464325:1", "1161573185:1"}),
        channelSet({"1161573185:1"}),
        channelSet({"1094464325:1"}),
        channelSet({"7:1"}),
        channelSet({"0:3"}),
        QJsonObject{{"Input Channel Set", QJsonObject{{"$data", "040b73747265616d7479706564"}}}},
    };
    const QString set = path(QStringLiteral("channels.1.set"));
    TestTool::plistTool({QStringLiteral("xml"), set},
                        QJsonDocument(QJsonArray{QJsonObject{{"Class", "QVNumerical"}, {"Traces", traces}}}).toJson());
    delegate->openSetAtURL(QUrl::fromLocalFile(set));

    ASSERT_EQ(delegate->countOfMeters(), 1u);
    QList<QList<quint64>> channels;
    for (const auto &trace : delegate->meters().front()->traces()) {
        const auto level = std::dynamic_pointer_cast<LevelPipelineTrace>(trace);
        ASSERT_TRUE(level);
        channels.append(level->bundle() ? level->bundle()->channelIndexes() : QList<quint64>());
    }
    EXPECT_EQ(channels, (QList<QList<quint64>>{{0, 1}, {0}, {1}, {}, {}, {}}))
        << "stereo, left, right; another id, three indexes and cut bytes give none";
}

TEST_F(ApplicationDelegateTest, OtherVersionIsLoggedAndOpensWithOneAlertForANewerOne)
{
    launch();
    const QString set = path(QStringLiteral("later.2.set"));
    ASSERT_TRUE(ZEPPropertyList::writeFile(
        QVariantMap{{"version", 2}, {"meters", QVariantList{QVariantMap{{"class", "NumericalMeter"}}}}}, set,
        ZEPPropertyList::Format::Binary));
    WarningLog log;
    EXPECT_TRUE(delegate->openSetAtURL(QUrl::fromLocalFile(set)));
    EXPECT_TRUE(log.contains(QStringLiteral("wrong version")));
    EXPECT_EQ(classNames(delegate->meters()), QStringList{"NumericalMeter"});
    const QStringList shown = presentedAlerts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().contains(QStringLiteral("“later.2.set”"))) << shown.front().toStdString();
    EXPECT_TRUE(shown.front().contains(QStringLiteral("was written by a newer version")))
        << shown.front().toStdString();
}

TEST_F(ApplicationDelegateTest, OpeningFiveOverThreeIsOneRemovalAndOneInsertion)
{
    launch();
    delegate->removeMetersAtIndexes({0, 1, 4, 5, 6});
    addTestMeter();
    ASSERT_EQ(delegate->countOfMeters(), 3u);
    const QString set = path(QStringLiteral("five.2.set"));
    QVariantList five;
    for (int i = 0; i < 5; ++i)
        five.append(QVariantMap{{"class", "NumericalMeter"}});
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"version", 1}, {"meters", five}}, set,
                                           ZEPPropertyList::Format::Binary));

    std::vector<ZEPObservedChange> changes;
    auto observation = delegate->observe(QStringLiteral("meters"),
                                         [&](const ZEPObservedChange &change) { changes.push_back(change); });
    delegate->openSetAtURL(QUrl::fromLocalFile(set));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].oldValues.size(), 3);
    EXPECT_EQ(changes[1].newValues.size(), 5);
    EXPECT_EQ(delegate->countOfMeters(), 5u);
}

// Saving after a failed open must not write over the file that failed.
TEST_F(ApplicationDelegateTest, UnreadableSetKeepsTheMetersAndTheCurrentDocument)
{
    launch();
    const QString set = path(QStringLiteral("broken.2.set"));
    QFile file(set);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a property list");
    file.close();
    EXPECT_FALSE(delegate->openSetAtURL(QUrl::fromLocalFile(set)));
    EXPECT_EQ(classNames(delegate->meters()), defaultSetClasses);
    EXPECT_TRUE(delegate->fileURL().isEmpty());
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
    EXPECT_TRUE(defaults->setObject(QVariantMap{{"class", "DelegateTestMeter"}, {"name", "Stored"}}, defaultKey));
    ASSERT_TRUE(delegate->createMeterOfClass(QStringLiteral("DelegateTestMeter")));
    EXPECT_EQ(delegate->meters().back()->name(), QStringLiteral("Stored"));

    // Neither: the meter refuses the missing settings and is not added.
    defaults->removeObjectForKey(defaultKey);
    MeterPopoverController::setResourceRoot(path(QStringLiteral("nothing")));
    ZEPErrorRef error;
    EXPECT_FALSE(delegate->createMeterOfClass(QStringLiteral("DelegateTestMeter"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MeterError::PropertiesOfAnotherClass);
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

TEST_F(ApplicationDelegateTest, SaveItemsAreEnabledOnlyWithMetersToSave)
{
    EXPECT_TRUE(defaults->setObject(QVariantList(), QStringLiteral("meters")));
    launch();
    QAction item;
    const QString saveActions[] = {QStringLiteral("saveSet:"), QStringLiteral("saveSetAs:")};
    ASSERT_TRUE(delegate->meters().empty());
    for (const QString &action : saveActions)
        EXPECT_FALSE(delegate->validateAction(action, &item)) << action.toStdString() << ": nothing to save";
    (void)addTestMeter();
    for (const QString &action : saveActions)
        EXPECT_TRUE(delegate->validateAction(action, &item)) << action.toStdString() << ": a new set to save";
    ASSERT_TRUE(delegate->saveSetAsURL(QUrl::fromLocalFile(path(QStringLiteral("named.2.set")))));
    EXPECT_TRUE(delegate->validateAction(QStringLiteral("saveSet:"), &item));
}

TEST_F(ApplicationDelegateTest, TitlesKeepTheShortcutText)
{
    launch();
    QAction item(QStringLiteral("Enter Full Screen\tCtrl+F"));
    delegate->validateAction(QStringLiteral("togglePauseAll:"), &item);
    EXPECT_EQ(item.text(),
              ZEPLocalizedString(QStringLiteral("Commands_windowMenu_pauseAllMeters")) + QStringLiteral("\tCtrl+F"));
}

// Before the launch there is no background: no window enters or leaves
// full screen, even with a meter window on screen.
TEST_F(ApplicationDelegateTest, BeforeTheLaunchNoWindowEntersOrLeavesFullScreen)
{
    EXPECT_TRUE(defaults->setObject(testMeter,
                                    MeterPopoverController::defaultSettingsKey(QStringLiteral("DelegateTestMeter"))));
    MeterWindowCompanions::install();
    ApplicationDelegate unlaunched(*defaults);
    auto meter = unlaunched.createMeterOfClass(QStringLiteral("DelegateTestMeter"));
    ASSERT_TRUE(meter);
    ASSERT_TRUE(windowOf(*meter)->isVisible());
    EXPECT_TRUE(unlaunched.customWindowsToExitFullScreen().isEmpty());
    EXPECT_TRUE(unlaunched.customWindowsToEnterFullScreen().isEmpty());
    unlaunched.toggleAppFullScreen();
    EXPECT_FALSE(unlaunched.isFullScreen());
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
    EXPECT_TRUE(defaults->setObject(testMeter,
                                    MeterPopoverController::defaultSettingsKey(QStringLiteral("DelegateTestMeter"))));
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
    EXPECT_TRUE(defaults->setObject(QStringLiteral("https://mirovan.example.org"), QStringLiteral("productWebSite")));
    EXPECT_EQ(delegate->updateFeedURL(), QUrl(QStringLiteral("https://mirovan.example.org/sufeed.rss")));
    EXPECT_TRUE(defaults->setObject(QStringLiteral("beta"), QStringLiteral("releaseChannel")));
    EXPECT_EQ(delegate->updateFeedURL(), QUrl(QStringLiteral("https://mirovan.example.org/sufeed-beta.rss")));
}

TEST_F(ApplicationDelegateTest, RespondsToEveryCommandOfTheTreeItOwns)
{
    launch();
    for (const char *action :
         {"checkForUpdates:", "openPreferences:", "openWhatsNew:", "openSupport:", "openUserGuideAsiBooks:",
          "openUserGuideAsPDF:", "openPlayer:", "openSet:", "saveSet:", "saveSetAs:", "createMeter:",
          "openMeterAssistant:", "toggleAppFullScreen:", "toggleAllTitleBars:", "togglePauseAll:", "clearAll:",
          "togglePlayback:", "previous:", "next:"})
        EXPECT_TRUE(delegate->respondsToAction(QString::fromLatin1(action))) << action;
    EXPECT_FALSE(delegate->respondsToAction(QStringLiteral("copy:")));
    // Each of them reaches the delegate from the main menu.
    QStringList actions;
    for (ZEPCommand *command : ZEPApplication::sharedApplication()->commands())
        actions.append(command->action());
    EXPECT_TRUE(actions.contains(QStringLiteral("openUserGuideAsiBooks:")));
}

// ---- documents that cannot be opened ----

namespace {

// A bad set document, made at test time; `reason` is part of the alert.
struct BadDocument
{
    const char *name;
    const char *reason;
};

// plistlib writes the property lists; the rest are plain bytes.
const char *badDocumentsScript = R"(
import os, plistlib, sys
folder = sys.argv[1]
def save(name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
binary = lambda value: plistlib.dumps(value, fmt=plistlib.FMT_BINARY)
whole = binary({"version": 1, "meters": [{"class": "NumericalMeter", "name": "Loudness " * 20}]})
save("garbage.2.set", bytes((i * 37 + 11) % 256 for i in range(600)))
save("empty.2.set", b"")
save("notes.2.set", "These are my notes about meters.\n".encode())
save("truncated.2.set", whole[: len(whole) // 2])
save("meters-text.2.set", binary({"version": 1, "meters": "not a list"}))
save("kind-number.2.set", binary({"meters": [{"class": 5}]}))
save("no-set.2.set", binary({"title": "a dictionary of something else"}))
save("legacy-text.1.set", plistlib.dumps(["QVLevel", 7], fmt=plistlib.FMT_XML))
save("unknown-kind.2.set", binary({"version": 1, "meters": [{"class": "TeleporterMeter"}]}))
save("no-meter.2.set", binary({"version": 1, "meters": []}))
save("version-only.2.set", binary({"version": 1}))
save("no-meter.1.set", plistlib.dumps([], fmt=plistlib.FMT_XML))
save("newer.2.set", binary({"version": 3, "meters": [{"class": "HologramMeter", "beam": 2}]}))
save("too-many.2.set", binary({"version": 1, "meters": [{"class": "NumericalMeter"}] * 257}))
# Each frame is held to the screen (1920 x 1080 on the test displays, about
# 8 MB of window image): 140 of them need more than 1 GiB.
huge = {"class": "NumericalMeter", "frame": "{{0, 0}, {100000, 100000}}"}
save("huge-windows.2.set", binary({"version": 1, "meters": [huge] * 140}))
# Ninety full-HD windows fit; a window without a frame opens at its kind's
# size (640 x 320 for a spectrograph), and every window costs about 1 MiB.
full_hd = {"class": "NumericalMeter", "frame": "{{0, 0}, {1920, 1080}}"}
save("frameless-windows.2.set", binary({"version": 1, "meters": [full_hd] * 90 + [{"class": "SpectrographMeter"}] * 166}))
# One byte over the 16 MiB a set may take (sparse: no disk used).
with open(os.path.join(folder, "oversized.2.set"), "wb") as f:
    f.truncate(16 * 1024 * 1024 + 1)
os.mkdir(os.path.join(folder, "folder.2.set"))
os.mkfifo(os.path.join(folder, "fifo.2.set"))
os.symlink("/dev/zero", os.path.join(folder, "zero.2.set"))
)";

const BadDocument badDocuments[] = {
    {"garbage.2.set", "is not a Mirovan set"},
    {"empty.2.set", "is not a Mirovan set"},
    {"notes.2.set", "is not a Mirovan set"},
    {"truncated.2.set", "is not a Mirovan set"},
    {"meters-text.2.set", "is not a Mirovan set"},
    {"kind-number.2.set", "is not a Mirovan set"},
    {"no-set.2.set", "is not a Mirovan set"},
    {"legacy-text.1.set", "is not a Mirovan set"},
    {"unknown-kind.2.set", "names an unknown meter kind ‘TeleporterMeter’"},
    // Opening a set without meters would close every window without a word.
    {"no-meter.2.set", "it holds no meter"},
    {"version-only.2.set", "it holds no meter"},
    {"no-meter.1.set", "it holds no meter"},
    {"newer.2.set", "was written by a newer version"},
    {"too-many.2.set", "holds more than 256 meters"},
    {"huge-windows.2.set", "its windows together would need more than 1024 MiB of memory"},
    {"frameless-windows.2.set", "its windows together would need more than 1024 MiB of memory"},
    {"oversized.2.set", "it is larger than a file of its kind can be"},
};

// Bad only when named on the command line: an open panel cannot choose them.
const BadDocument badCommandLineDocuments[] = {
    {"missing.2.set", "does not exist"},
    {"folder.2.set", "is a folder, not a Mirovan set"},
    {"fifo.2.set", "it is not a regular file"},
    {"zero.2.set", "it is not a regular file"},
};

const QVariantList namedTestMeters{QVariantMap{{"class", "DelegateTestMeter"}, {"name", "first"}},
                                   QVariantMap{{"class", "DelegateTestMeter"}, {"name", "second"}}};

// Writes a set document of these meters, as the program saves one.
bool writeTestSet(const QString &file, const QVariantList &meters)
{
    return ZEPPropertyList::writeFile(SetDocument::dictionary(meters), file, ZEPPropertyList::Format::Binary);
}

QStringList meterNames(const ApplicationDelegate::Meters &meters)
{
    QStringList names;
    for (const auto &meter : meters)
        names.append(meter->name());
    return names;
}

// The main menu's item that sends `action` (and, when given, carries
// `representedObject`).
QAction *mainMenuItem(const QString &action, const QString &representedObject = QString())
{
    for (ZEPCommand *command : ZEPApplication::sharedApplication()->commands())
        if (command->action() == action
            && (representedObject.isEmpty() || command->representedObject().toString() == representedObject))
            return command->menuItem();
    return nullptr;
}

// The item of the main menu titled `title` (without its shortcut) in the
// menu titled by the localized text of `menuKey`.
QAction *menuItemTitled(const char *menuKey, const QString &title)
{
    for (QAction *item : ZEPApplication::sharedApplication()->mainMenu()->actions())
        if (item->menu() && item->text() == ZEPLocalizedString(QString::fromLatin1(menuKey)))
            for (QAction *action : item->menu()->actions())
                if (action->text().section(QLatin1Char('\t'), 0, 0) == title)
                    return action;
    return nullptr;
}

// The menu that holds the item; null when none does.
QMenu *menuHolding(const QAction &item)
{
    QMenu *menu = nullptr;
    for (QObject *holder : item.associatedObjects())
        if (auto *candidate = qobject_cast<QMenu *>(holder))
            menu = candidate;
    return menu;
}

// Opens the menu that holds the item and clicks the item, as the user does.
void clickMenuItem(QAction &item)
{
    QMenu *menu = menuHolding(item);
    ASSERT_TRUE(menu) << item.text().toStdString();
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, waitGuardMilliseconds));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(&item).center());
    EXPECT_FALSE(menu->isVisible());
}

// Opens the menu that holds the item as the user does, which has the
// responder chain validate its items, and closes it again.
void openAndCloseMenuOf(QAction &item)
{
    QMenu *menu = menuHolding(item);
    ASSERT_TRUE(menu) << item.text().toStdString();
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, waitGuardMilliseconds));
    menu->hide();
}

// The Help menu's user guide shows the guide that comes with the program
// (the README as a web page in the cache folder); with no viewer, an alert
// tells where the page is. There is no electronic book: its item says so.
TEST_F(ApplicationDelegateTest, UserGuideShowsTheGuideThatComesWithTheProgram)
{
    launch();
    QAction *guide = menuItemTitled("Commands_helpMenu", QStringLiteral("Mirovan User Guide"));
    ASSERT_TRUE(guide);
    {
        WebBrowserStandIn viewer({QStringLiteral("file"), QStringLiteral("https"), QStringLiteral("http")});
        guide->trigger();
        ASSERT_EQ(viewer.pages.size(), 1);
        const QUrl page = viewer.pages.front();
        ASSERT_TRUE(page.isLocalFile()) << page.toString().toStdString();
        EXPECT_TRUE(page.toLocalFile().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
        QFile file(page.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        for (const char *text : {"<html", "<title>Mirovan User Guide</title>", "Using it",
                                 "Mirovan measures and shows audio in real time", "What it does not do"})
            EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text;
        EXPECT_TRUE(presentedAlerts().isEmpty());

        // The page is the program's own: a link planted at its path is
        // replaced, and the file it names stays as it was.
        const QString theirs = page.toLocalFile() + QStringLiteral(".theirs");
        {
            QFile out(theirs);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("the user's own file\n");
        }
        ASSERT_TRUE(QFile::remove(page.toLocalFile()));
        ASSERT_TRUE(QFile::link(theirs, page.toLocalFile()));
        guide->trigger();
        QFile kept(theirs);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the user's own file\n"));
        EXPECT_FALSE(QFileInfo(page.toLocalFile()).isSymLink());
    }
    {
        NoWebBrowser none;
        guide->trigger();
    }
    QStringList shown = presentedAlerts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().contains(QStringLiteral("Mirovan User Guide.html"))) << shown.front().toStdString();
    alerts.clear();

    QAction *book = menuItemTitled("Commands_helpMenu", QStringLiteral("Mirovan User Guide (Electronic Book)"));
    ASSERT_TRUE(book);
    {
        WebBrowserStandIn viewer({QStringLiteral("file"), QStringLiteral("https"), QStringLiteral("http")});
        book->trigger();
        EXPECT_TRUE(viewer.pages.isEmpty());
    }
    shown = presentedAlerts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front(), QStringLiteral("Showing the user guide failed because it is not available as an "
                                            "electronic book; “Mirovan User Guide” in the Help menu shows it."));
}

// No web site is run for the program: until the user sets its address, an
// item that needs one opens nothing and says that none is set. With an
// address set, the item opens its page, or tells the address when no
// browser can be started.
TEST_F(ApplicationDelegateTest, WebItemsSayNoSiteIsSetUntilOneIs)
{
    launch();
    const struct
    {
        const char *menuKey;
        const char *title;
        const char *setting;
        const char *site;
        const char *address;
    } items[] = {
        {"Commands_helpMenu", "What’s New", "whatsNewWebPage", "what’s-new web page", "https://example.org/new"},
        {"Commands_helpMenu", "Support", "supportWebSite", "support web site", "https://support.example.org"},
        {"Commands_applicationMenu", "Check for Updates…", "productWebSite", "product web site",
         "https://mirovan.example.org"},
    };
    for (const auto &item : items) {
        SCOPED_TRACE(item.title);
        QAction *action = menuItemTitled(item.menuKey, QString::fromUtf8(item.title));
        ASSERT_TRUE(action);
        {
            WebBrowserStandIn browser;
            action->trigger();
            EXPECT_TRUE(browser.pages.isEmpty());
        }
        QStringList shown = presentedAlerts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.front(), QStringLiteral("Opening the %1 failed because no web site is set for it (the "
                                                "setting “%2” holds none).")
                                     .arg(QString::fromUtf8(item.site), QString::fromLatin1(item.setting)));
        alerts.clear();

        const QUrl address(QString::fromLatin1(item.address));
        EXPECT_TRUE(defaults->setObject(address.toString(), QString::fromLatin1(item.setting)));
        {
            WebBrowserStandIn browser;
            action->trigger();
            EXPECT_EQ(browser.pages, QList<QUrl>{address});
            EXPECT_TRUE(presentedAlerts().isEmpty());
        }
        {
            NoWebBrowser none;
            action->trigger();
        }
        shown = presentedAlerts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.front().contains(address.toString())) << shown.front().toStdString();
        EXPECT_TRUE(shown.front().contains(QStringLiteral("no web browser"))) << shown.front().toStdString();
        alerts.clear();
    }
}

// Once `find` gives a widget of the modal (or popup) loop that the next
// call runs, `act` answers it as the user would.
template <class Widget>
class NextModalAnswer
{
public:
    NextModalAnswer(const std::function<QWidget *()> &find, const std::function<void(Widget &)> &act)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this, find, act] {
            if (auto *widget = qobject_cast<Widget *>(find())) {
                poll_.stop();
                answered_ = true;
                act(*widget);
            }
        });
        poll_.start(5);
    }
    bool answered() const { return answered_; }

private:
    QTimer poll_;
    bool answered_ = false;
};

// Chooses `file` in the next file dialog (or the next save panel only)
// and presses its Open (or, in a save panel, Save) button.
NextModalAnswer<QFileDialog> *chooseInNextFileDialog(const QString &file, bool savePanelOnly = false)
{
    return new NextModalAnswer<QFileDialog>(
        [savePanelOnly]() -> QWidget * {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            return dialog && (!savePanelOnly || dialog->acceptMode() == QFileDialog::AcceptSave) ? dialog : nullptr;
        },
        [file](QFileDialog &dialog) {
            dialog.selectFile(file);
            auto *box = dialog.findChild<QDialogButtonBox *>();
            QPushButton *accept =
                box ? box->button(dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                 : QDialogButtonBox::Open)
                    : nullptr;
            if (accept && accept->isEnabled())
                accept->click();
            else
                dialog.reject();
        });
}

class BadDocumentTest : public ApplicationDelegateTest
{
protected:
    void makeBadDocuments()
    {
        TestTool::run(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"), QString::fromLatin1(badDocumentsScript), folder.path()});
    }

    // Exactly one alert since the last check, naming the file and the reason.
    void expectOneAlertNaming(const BadDocument &bad)
    {
        const QStringList shown = presentedAlerts();
        alerts.clear();
        ASSERT_EQ(shown.size(), 1) << bad.name;
        EXPECT_TRUE(shown.front().contains(QStringLiteral("“%1”").arg(QString::fromUtf8(bad.name))))
            << shown.front().toStdString();
        EXPECT_TRUE(shown.front().contains(QString::fromUtf8(bad.reason))) << shown.front().toStdString();
    }
};

} // namespace

TEST_F(BadDocumentTest, FromTheCommandLineItKeepsTheStoredMetersWithOneAlert)
{
    makeBadDocuments();
    EXPECT_TRUE(defaults->setObject(namedTestMeters, QStringLiteral("meters")));
    launch();
    delegate->applicationWillTerminate();
    const QVariantList stored = defaults->arrayForKey(QStringLiteral("meters")).value_or(QVariantList());
    ASSERT_EQ(storedClassNames(stored), (QStringList{"DelegateTestMeter", "DelegateTestMeter"}));
    delegate.reset();

    std::vector<BadDocument> cases(std::begin(badDocuments), std::end(badDocuments));
    cases.insert(cases.end(), std::begin(badCommandLineDocuments), std::end(badCommandLineDocuments));
    alerts.clear();
    for (const BadDocument &bad : cases) {
        HostileFiles::Guard guard({path(QStringLiteral("fifo.2.set"))}, std::chrono::seconds(60), qint64(1) << 30);
        launch({path(QString::fromUtf8(bad.name))});
        EXPECT_FALSE(guard.released()) << bad.name;
        EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"})) << bad.name;
        EXPECT_FALSE(delegate->didOpenFileFromFinder()) << bad.name;
        EXPECT_TRUE(delegate->fileURL().isEmpty()) << bad.name;
        expectOneAlertNaming(bad);
        delegate->applicationWillTerminate();
        EXPECT_EQ(defaults->arrayForKey(QStringLiteral("meters")), stored) << bad.name;
        delegate.reset();
    }
}

// Started with many documents, a good one among them: it opens, and one
// alert lists the others, each with its reason.
TEST_F(BadDocumentTest, SeveralFromTheCommandLineGiveOneAlertThatListsThem)
{
    makeBadDocuments();
    const QString good = path(QStringLiteral("good.2.set"));
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"version", 1}, {"meters", namedTestMeters}}, good,
                                           ZEPPropertyList::Format::Binary));
    std::vector<BadDocument> bad(std::begin(badDocuments), std::end(badDocuments));
    bad.insert(bad.end(), std::begin(badCommandLineDocuments), std::end(badCommandLineDocuments));
    QStringList files;
    for (const BadDocument &each : bad)
        files.append(path(QString::fromUtf8(each.name)));
    files.insert(files.size() / 2, good);

    {
        HostileFiles::Guard guard({path(QStringLiteral("fifo.2.set"))}, std::chrono::seconds(60), qint64(1) << 30);
        launch(files);
        EXPECT_FALSE(guard.released());
    }
    EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"}));
    EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(good));
    const QStringList shown = presentedAlerts();
    ASSERT_EQ(shown.size(), 1);
    const QStringList lines = shown.front().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), qsizetype(bad.size()) + 1) << shown.front().toStdString();
    EXPECT_EQ(lines.front(), QStringLiteral("Opening %1 documents failed because of these problems:").arg(bad.size()));
    for (std::size_t i = 0; i < bad.size(); ++i) {
        const QString &line = lines.at(qsizetype(i) + 1);
        EXPECT_TRUE(line.startsWith(
            QStringLiteral("• Opening the set “%1” failed because ").arg(QString::fromUtf8(bad[i].name))))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(bad[i].reason))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(i + 1 < bad.size() ? QLatin1Char(';') : QLatin1Char('.'))) << line.toStdString();
    }
}

TEST_F(BadDocumentTest, FromOpenSetItKeepsTheMetersWithOneAlert)
{
    makeBadDocuments();
    launchWithWindows(namedTestMeters);
    delegate->applicationWillTerminate();
    const QVariantList stored = defaults->arrayForKey(QStringLiteral("meters")).value_or(QVariantList());
    QAction *openSet = mainMenuItem(QStringLiteral("openSet:"));
    ASSERT_TRUE(openSet);

    alerts.clear();
    for (const BadDocument &bad : badDocuments) {
        std::unique_ptr<NextModalAnswer<QFileDialog>> answer(chooseInNextFileDialog(path(QString::fromUtf8(bad.name))));
        openSet->trigger();
        ASSERT_TRUE(answer->answered()) << bad.name;
        EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"})) << bad.name;
        for (const auto &meter : delegate->meters())
            EXPECT_TRUE(windowOf(*meter)->isVisible()) << bad.name;
        EXPECT_TRUE(delegate->fileURL().isEmpty()) << bad.name;
        expectOneAlertNaming(bad);
        EXPECT_EQ(defaults->arrayForKey(QStringLiteral("meters")), stored) << bad.name;
        delegate->applicationWillTerminate();
        EXPECT_EQ(defaults->arrayForKey(QStringLiteral("meters")), stored) << bad.name;
    }
}

TEST_F(ApplicationDelegateTest, PartlyReadableDocumentOpensWhatItCanAndSaysWhatItSkipped)
{
    launch();
    const QString set = path(QStringLiteral("partial.2.set"));
    TestTool::run(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import plistlib, sys; open(sys.argv[1], 'wb').write(plistlib.dumps({'version': 1, "
                                  "'meters': [{'class': 'NumericalMeter'}, {'class': 'TeleporterMeter'}, 'no meter', "
                                  "{'class': 'VUMeter'}]}, fmt=plistlib.FMT_BINARY))"),
                   set});
    EXPECT_TRUE(delegate->openSetAtURL(QUrl::fromLocalFile(set)));
    EXPECT_EQ(classNames(delegate->meters()), (QStringList{"NumericalMeter", "VUMeter"}));
    EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(set));
    EXPECT_EQ(presentedAlerts(),
              QStringList{"Opening 2 of the 4 meters in the set “partial.2.set” failed because it names an unknown "
                          "meter kind ‘TeleporterMeter’."});
}

// ---- the empty state ----

TEST_F(ApplicationDelegateTest, EmptyStateWindowOffersNewMeterUntilAMeterWindowShowsAndAfterTheLastCloses)
{
    launchWithWindows({});
    EmptyStateWindow *empty = delegate->emptyStateWindow();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    auto *bar = empty->findChild<QMenuBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->actions(), ZEPApplication::sharedApplication()->mainMenu()->actions());
    EXPECT_EQ(empty->newMeterButton()->text(), QStringLiteral("New Meter"));
    EXPECT_EQ(empty->openSetButton()->text(), QStringLiteral("Open Set"));

    // In the middle of the screen, with every menu in its bar (none folded
    // behind "»") and its buttons at their full size.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((empty->frameGeometry().center() - screen.center()).manhattanLength(), 2);
    ASSERT_TRUE(spinMainLoopUntil([&] { return bar->isVisible() && bar->width() > 0; }));
    for (QAction *menu : bar->actions())
        EXPECT_TRUE(bar->rect().contains(bar->actionGeometry(menu))) << menu->text().toStdString();
    auto *fold = bar->findChild<QWidget *>(QStringLiteral("qt_menubar_ext_button"));
    EXPECT_TRUE(!fold || !fold->isVisible()) << "no menus folded away";
    for (QPushButton *button : {empty->newMeterButton(), empty->openSetButton()}) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        EXPECT_TRUE(empty->rect().contains(button->geometry())) << button->text().toStdString();
    }

    // New Meter opens the menu of meter kinds; the user picks one.
    NextModalAnswer<QMenu> pick(
        [] { return QApplication::activePopupWidget(); },
        [](QMenu &menu) {
            for (QAction *item : menu.actions())
                if (item == mainMenuItem(QStringLiteral("createMeter:"), QStringLiteral("NumericalMeter")))
                    menu.setActiveAction(item);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(&menu, &enter);
        });
    empty->newMeterButton()->click();
    ASSERT_TRUE(pick.answered());
    ASSERT_EQ(classNames(delegate->meters()), QStringList{"NumericalMeter"});
    EXPECT_TRUE(windowOf(*delegate->meters().front())->isVisible());
    EXPECT_TRUE(spinMainLoopUntil([&] { return !empty->isVisible(); }));

    // Closing the last meter window brings it back.
    windowOf(*delegate->meters().front())->close();
    EXPECT_TRUE(spinMainLoopUntil([&] { return empty->isVisible(); }));
    EXPECT_EQ(delegate->countOfMeters(), 0u);
}

TEST_F(ApplicationDelegateTest, EmptyStateOpenSetOpensTheChosenDocument)
{
    const QString set = path(QStringLiteral("two.2.set"));
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"version", 1}, {"meters", namedTestMeters}}, set,
                                           ZEPPropertyList::Format::Binary));
    // A failed start leaves nothing to show but the empty state.
    EXPECT_TRUE(defaults->setObject(QVariantList(), QStringLiteral("meters")));
    MeterWindowCompanions::install();
    launch({path(QStringLiteral("missing.2.set"))});
    EXPECT_EQ(presentedAlerts().size(), 1);
    ASSERT_TRUE(delegate->emptyStateWindow());
    EXPECT_TRUE(delegate->emptyStateWindow()->isVisible());

    std::unique_ptr<NextModalAnswer<QFileDialog>> answer(chooseInNextFileDialog(set));
    delegate->emptyStateWindow()->openSetButton()->click();
    ASSERT_TRUE(answer->answered());
    EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"}));
    EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(set));
    EXPECT_TRUE(spinMainLoopUntil([&] { return !delegate->emptyStateWindow()->isVisible(); }));
}

namespace {

// Answers the next question whether to save the meters with the button
// titled `button`, keeping the question.
class SaveQuestionAnswer
{
public:
    explicit SaveQuestionAnswer(const QString &button)
        : answer_([] { return QApplication::activeModalWidget(); },
                  [this, button](QMessageBox &box) {
                      question_ = box.text();
                      for (QAbstractButton *each : box.buttons())
                          if (each->text() == button)
                              each->click();
                  })
    {
    }
    bool asked() const { return answer_.answered(); }
    const QString &question() const { return question_; }

private:
    QString question_;
    NextModalAnswer<QMessageBox> answer_;
};

// An answer to the question whether to save the meters, the meters then
// open, and what the first set's file then holds.
struct SaveQuestionCase
{
    const char *button;
    QStringList metersAfter;
    QStringList firstFileAfter;
};

QStringList metersInSetFile(const QString &file)
{
    QStringList names;
    for (const QVariant &meter : ZEPPropertyList::readFile(file).toMap().value(QStringLiteral("meters")).toList())
        names.append(meter.toMap().value(QStringLiteral("name")).toString());
    return names;
}

} // namespace

// Closing a set's every window by its close button closes the set: Save
// Set and Save Set As… are unavailable until a meter is open again, the
// empty state's Open Set then opens another without asking, and nothing is
// written over the document.
TEST_F(ApplicationDelegateTest, ClosingEveryWindowClosesTheSetAndWritesNothingOverIt)
{
    const QString two = path(QStringLiteral("two.2.set"));
    const QString other = path(QStringLiteral("other.2.set"));
    ASSERT_TRUE(writeTestSet(two, namedTestMeters));
    ASSERT_TRUE(writeTestSet(other, {QVariantMap{{"class", "DelegateTestMeter"}, {"name", "other"}}}));
    const auto bytesOf = [](const QString &file) {
        QFile opened(file);
        return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
    };
    const QByteArray twoBytes = bytesOf(two);
    ASSERT_FALSE(twoBytes.isEmpty());
    MeterWindowCompanions::install();
    launch({two});
    ASSERT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"}));
    ASSERT_EQ(delegate->fileURL(), QUrl::fromLocalFile(two));

    QList<WindowButton *> closeButtons;
    for (const auto &meter : delegate->meters())
        closeButtons.append(windowOf(*meter)->titlebar()->windowButtons()->closeButton());
    for (WindowButton *close : closeButtons)
        QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(spinMainLoopUntil([&] {
        return delegate->countOfMeters() == 0 && delegate->emptyStateWindow()
               && delegate->emptyStateWindow()->isVisible();
    }));
    EXPECT_TRUE(delegate->fileURL().isEmpty());

    // With no meter there is no set to write: the save items are disabled,
    // and Save Set As…'s shortcut opens no save panel.
    QAction *const saveItems[] = {mainMenuItem(QStringLiteral("saveSet:")), mainMenuItem(QStringLiteral("saveSetAs:"))};
    for (QAction *item : saveItems) {
        ASSERT_TRUE(item);
        openAndCloseMenuOf(*item);
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    }
    const QString copy = path(QStringLiteral("copy.2.set"));
    const auto pressSaveSetAs = [&copy](QWidget &window) {
        std::unique_ptr<NextModalAnswer<QFileDialog>> panel(chooseInNextFileDialog(copy, true));
        QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(waitForPostedEvents());
        return panel->answered();
    };
    ASSERT_FALSE(pressSaveSetAs(*delegate->emptyStateWindow()));
    ASSERT_FALSE(QFile::exists(copy));

    SaveQuestionAnswer answer(QStringLiteral("Save"));
    std::unique_ptr<NextModalAnswer<QFileDialog>> choice(chooseInNextFileDialog(other));
    delegate->emptyStateWindow()->openSetButton()->click();
    ASSERT_TRUE(choice->answered());
    EXPECT_FALSE(answer.asked()) << answer.question().toStdString();
    EXPECT_EQ(meterNames(delegate->meters()), QStringList{"other"});
    EXPECT_EQ(bytesOf(two), twoBytes);
    EXPECT_TRUE(presentedAlerts().isEmpty());

    // A meter open again: both items are offered, and the same shortcut
    // saves it.
    for (QAction *item : saveItems) {
        openAndCloseMenuOf(*item);
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    }
    EXPECT_TRUE(pressSaveSetAs(*windowOf(*delegate->meters().front())));
    EXPECT_EQ(metersInSetFile(copy), QStringList{"other"});
}

// File > Open Set… over meters that changed since their set was opened or
// saved asks first: Cancel opens nothing, Don't Save opens the chosen set
// and leaves the file as it was, Save writes the changes, then opens. Over
// meters just opened or saved it asks nothing.
TEST_F(ApplicationDelegateTest, OpenSetAsksToSaveChangesFirst)
{
    const QString first = path(QStringLiteral("first.2.set"));
    const QString other = path(QStringLiteral("other.2.set"));
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"version", 1}, {"meters", namedTestMeters}}, first,
                                           ZEPPropertyList::Format::Binary));
    const QVariantList otherMeters{QVariantMap{{"class", "DelegateTestMeter"}, {"name", "other"}}};
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"version", 1}, {"meters", otherMeters}}, other,
                                           ZEPPropertyList::Format::Binary));
    EXPECT_TRUE(defaults->setObject(namedTestMeters, QStringLiteral("meters")));
    MeterWindowCompanions::install();
    launch();
    QAction *openSet = mainMenuItem(QStringLiteral("openSet:"));
    ASSERT_TRUE(openSet);
    // Opens `file` through the menu item, answering a question with `button`.
    const auto openThroughTheMenu = [&](const QString &file, const QString &button) {
        SaveQuestionAnswer answer(button);
        std::unique_ptr<NextModalAnswer<QFileDialog>> choice(chooseInNextFileDialog(file));
        openSet->trigger();
        EXPECT_TRUE(choice->answered());
        return answer.asked() ? answer.question() : QString();
    };

    // Freshly restored, the meters have nothing to lose.
    EXPECT_EQ(openThroughTheMenu(first, QStringLiteral("Cancel")), QString());
    EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"}));

    const SaveQuestionCase answers[] = {
        {"Cancel", {"first", "second", "added"}, {"first", "second"}},
        {"Don’t Save", {"other"}, {"first", "second"}},
        {"Save", {"other"}, {"first", "second", "added"}},
    };
    for (const auto &answer : answers) {
        SCOPED_TRACE(answer.button);
        ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"version", 1}, {"meters", namedTestMeters}}, first,
                                               ZEPPropertyList::Format::Binary));
        // Back to the first set as it was, whatever the case before left.
        openThroughTheMenu(first, QStringLiteral("Don’t Save"));
        ASSERT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"}));
        addTestMeter()->setName(QStringLiteral("added"));
        const QString question = openThroughTheMenu(other, QString::fromUtf8(answer.button));
        EXPECT_TRUE(question.contains(QStringLiteral("“first.2.set”"))) << question.toStdString();
        EXPECT_EQ(meterNames(delegate->meters()), answer.metersAfter);
        EXPECT_EQ(metersInSetFile(first), answer.firstFileAfter);
        EXPECT_TRUE(presentedAlerts().isEmpty());
    }

    // Moving a window is a change too; saving it leaves nothing to lose.
    windowOf(*delegate->meters().front())->move(windowOf(*delegate->meters().front())->pos() + QPoint(40, 30));
    const QString moved = openThroughTheMenu(first, QStringLiteral("Cancel"));
    EXPECT_TRUE(moved.contains(QStringLiteral("“other.2.set”"))) << moved.toStdString();
    QAction *saveSet = mainMenuItem(QStringLiteral("saveSet:"));
    ASSERT_TRUE(saveSet);
    saveSet->trigger();
    EXPECT_EQ(openThroughTheMenu(first, QStringLiteral("Cancel")), QString());
    EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second", "added"})) << "as the Save case saved it";
}

// The default set, measuring and drawing, changes nothing of its own
// stored form: opening a set over it asks nothing.
TEST_F(ApplicationDelegateTest, MetersThatRunAndDrawHaveNothingToLose)
{
    const QString other = path(QStringLiteral("other.2.set"));
    const QVariantList otherMeters{QVariantMap{{"class", "DelegateTestMeter"}, {"name", "other"}}};
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"version", 1}, {"meters", otherMeters}}, other,
                                           ZEPPropertyList::Format::Binary));
    MeterWindowCompanions::install();
    launch();
    ASSERT_EQ(classNames(delegate->meters()), defaultSetClasses);
    for (const auto &meter : delegate->meters())
        ASSERT_TRUE(waitForDisplayFrames(*windowOf(*meter)));
    SaveQuestionAnswer answer(QStringLiteral("Cancel"));
    std::unique_ptr<NextModalAnswer<QFileDialog>> choice(chooseInNextFileDialog(other));
    mainMenuItem(QStringLiteral("openSet:"))->trigger();
    EXPECT_FALSE(answer.asked()) << answer.question().toStdString();
    EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"other"}));
}

// Meters never saved as a set: Save asks for a name first; cancelling that
// opens nothing.
TEST_F(ApplicationDelegateTest, OpenSetOverUnsavedMetersSavesThemUnderANewName)
{
    const QString other = path(QStringLiteral("other.2.set"));
    const QVariantList otherMeters{QVariantMap{{"class", "DelegateTestMeter"}, {"name", "other"}}};
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"version", 1}, {"meters", otherMeters}}, other,
                                           ZEPPropertyList::Format::Binary));
    EXPECT_TRUE(defaults->setObject(namedTestMeters, QStringLiteral("meters")));
    MeterWindowCompanions::install();
    launch();
    addTestMeter()->setName(QStringLiteral("added"));
    QAction *openSet = mainMenuItem(QStringLiteral("openSet:"));
    ASSERT_TRUE(openSet);

    const QString saved = path(QStringLiteral("saved.2.set"));
    {
        SaveQuestionAnswer answer(QStringLiteral("Save"));
        std::unique_ptr<NextModalAnswer<QFileDialog>> choice(chooseInNextFileDialog(other));
        // The save panel that follows is cancelled.
        NextModalAnswer<QFileDialog> cancel(
            [] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                return dialog && dialog->acceptMode() == QFileDialog::AcceptSave ? dialog : nullptr;
            },
            [](QFileDialog &dialog) { dialog.reject(); });
        openSet->trigger();
        ASSERT_TRUE(answer.asked());
        EXPECT_TRUE(cancel.answered());
        EXPECT_TRUE(answer.question().contains(QStringLiteral("save the open meters as a set")))
            << answer.question().toStdString();
    }
    EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second", "added"}));
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_TRUE(delegate->fileURL().isEmpty());
    {
        SaveQuestionAnswer answer(QStringLiteral("Save"));
        std::unique_ptr<NextModalAnswer<QFileDialog>> choice(chooseInNextFileDialog(other));
        std::unique_ptr<NextModalAnswer<QFileDialog>> name(chooseInNextFileDialog(saved, true));
        openSet->trigger();
        ASSERT_TRUE(answer.asked());
        EXPECT_TRUE(name->answered());
    }
    EXPECT_EQ(metersInSetFile(saved), (QStringList{"first", "second", "added"}));
    EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"other"}));
    EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(other));
    EXPECT_TRUE(presentedAlerts().isEmpty());
}

// ---- quitting ----

namespace {

// A stop running the program: the user's own quit, or the guard.
int runApplicationUntilQuit(const std::function<void()> &whenRunning)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(20000);
    QTimer::singleShot(0, &guard, whenRunning);
    return QApplication::exec();
}

// An alert with two buttons and so no escape button.
class TwoChoiceTestError : public ZEPError
{
    ZEP_ERROR_CLASS(TwoChoiceTestError, ZEPError)
    static QStringList recoveryOptions() { return {QStringLiteral("OK"), QStringLiteral("Open Preferences")}; }
};

} // namespace

TEST_F(ApplicationDelegateTest, ClosingTheEmptyStateWindowQuitsAndStoresNoMeters)
{
    launchWithWindows({});
    EXPECT_TRUE(defaults->setObject(namedTestMeters, QStringLiteral("meters")));
    ASSERT_TRUE(delegate->emptyStateWindow());
    EXPECT_EQ(runApplicationUntilQuit([&] { delegate->emptyStateWindow()->close(); }), 0);
    EXPECT_EQ(defaults->arrayForKey(QStringLiteral("meters")), QVariantList());
}

TEST_F(ApplicationDelegateTest, SessionEndQuitsWhileATwoButtonAlertIsOpenAndStoresTheMeters)
{
    launchWithWindows(namedTestMeters);
    EXPECT_TRUE(defaults->setObject(QVariantList(), QStringLiteral("meters")));
    ZEPError::setPresenter(&ZEPAlertExtension::presentError); // the real alert
    std::unique_ptr<QuitSignals> quitSignals(QuitSignals::install());
    ASSERT_TRUE(quitSignals);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            watch.stop();
            std::raise(SIGTERM);
        }
    });
    const int status = runApplicationUntilQuit([&] {
        TwoChoiceTestError::errorWithCode(1, QStringLiteral("Testing"))->alert();
        watch.start(5);
    });
    EXPECT_EQ(status, 0) << "the guard ended the run: the quit was refused";
    QStringList names;
    for (const QVariant &entry : defaults->arrayForKey(QStringLiteral("meters")).value_or(QVariantList()))
        names.append(entry.toMap().value(QStringLiteral("name")).toString());
    EXPECT_EQ(names, (QStringList{"first", "second"}));
}

// A quit by Ctrl+Q closes every window before the program ends: the next
// start shows what the user saw before it, the meters and the player window
// that was shown (Ctrl+Shift+P); one the user closed before stays closed.
TEST_F(ApplicationDelegateTest, QuitKeepsTheWindowsTheUserSaw)
{
    launchWithWindows(namedTestMeters);
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "closed");
        ASSERT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"}));
        QWindow *meterWindow = windowOf(*delegate->meters().front())->windowHandle();
        ASSERT_TRUE(meterWindow);
        QTest::keyClick(meterWindow, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QWidget *playerWindow = delegate->player()->window();
        ASSERT_TRUE(playerWindow->isVisible());
        if (!shown)
            playerWindow->close();
        QWindow *inFront = shown ? playerWindow->windowHandle() : meterWindow;
        EXPECT_EQ(runApplicationUntilQuit([inFront] { QTest::keyClick(inFront, Qt::Key_Q, Qt::ControlModifier); }), 0);
        EXPECT_EQ(defaults->boolForKey(Player::Key::playerVisible), shown);
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        launch();
        EXPECT_EQ(delegate->player()->window()->isVisible(), shown);
        EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"}));
    }
}

// ---- a second start ----

TEST_F(ApplicationDelegateTest, SecondStartHandsItsDocumentToTheRunningCopyWhichOpensIt)
{
    QTemporaryDir runtime;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString set = path(QStringLiteral("handed.2.set"));
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"version", 1}, {"meters", namedTestMeters}}, set,
                                           ZEPPropertyList::Format::Binary));
    launchWithWindows({});
    SingleInstance first;
    ASSERT_FALSE(first.handOverOrListen({}));
    ASSERT_TRUE(first.isListening());
    QObject::connect(&first, &SingleInstance::documentsReceived, delegate.get(),
                     [this](const QStringList &paths) { delegate->openHandedOverDocuments(paths); });

    auto second = secondStart({set});
    ASSERT_TRUE(spinMainLoopUntil([&] { return hasEnded(second); }));
    EXPECT_TRUE(second.get());
    // The second start ends once the running copy has opened the set.
    EXPECT_EQ(delegate->countOfMeters(), 2);
    EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"}));
    EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(set));
    for (const auto &meter : delegate->meters())
        EXPECT_TRUE(windowOf(*meter)->isVisible());

    // A FIFO, a link to /dev/zero or an oversized file handed over is
    // refused at once with one alert: the running copy keeps its set and
    // goes on answering.
    const HostileFiles hostile(folder.path(), QStringLiteral("handed"), SetDocument::maximumFileSize,
                               QStringLiteral(".2.set"));
    ASSERT_TRUE(hostile.made());
    for (const HostileFiles::Case &hostileCase : hostile.cases()) {
        SCOPED_TRACE(hostileCase.what);
        alerts.clear();
        HostileFiles::Guard guard(hostile.fifos(), std::chrono::seconds(60), qint64(1) << 30);
        auto handed = secondStart({hostileCase.path});
        ASSERT_TRUE(spinMainLoopUntil([&] { return hasEnded(handed); }));
        EXPECT_FALSE(guard.released());
        EXPECT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"}));
        EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(set));
        EXPECT_TRUE(spinMainLoopUntil([&] { return !presentedAlerts().isEmpty(); }));
        EXPECT_EQ(presentedAlerts().size(), 1);
    }

    // Handed over while the meters have changes to lose, the set waits for
    // the user's answer: Cancel keeps the meters, Don't Save opens it.
    alerts.clear();
    addTestMeter()->setName(QStringLiteral("added"));
    const std::pair<const char *, QStringList> answers[] = {{"Cancel", {"first", "second", "added"}},
                                                            {"Don’t Save", {"first", "second"}}};
    for (const auto &[button, metersAfter] : answers) {
        SCOPED_TRACE(button);
        SaveQuestionAnswer answer(QString::fromUtf8(button));
        auto handed = secondStart({set});
        ASSERT_TRUE(spinMainLoopUntil([&] { return hasEnded(handed); }));
        EXPECT_TRUE(answer.asked());
        EXPECT_EQ(meterNames(delegate->meters()), metersAfter);
    }
    EXPECT_TRUE(presentedAlerts().isEmpty());
    qputenv("XDG_RUNTIME_DIR", previous);
}

namespace {

// A second start that hands its documents (absolute paths) over and ends
// without waiting for the answer (one the user interrupted, or that waited
// no longer). The result is true when the whole message was written.
std::future<bool> secondStartThatDoesNotWait(QStringList documents)
{
    return std::async(std::launch::async, [documents = std::move(documents)] {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::serverPath(SingleInstance::runtimeFolder()));
        if (!socket.waitForConnected(5000))
            return false;
        socket.write(SingleInstance::message(documents));
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(5000))
                return false;
        socket.disconnectFromServer();
        return true;
    });
}

// Answers the questions whether to save the meters with the button titled
// `button`, once `answerNow` holds: it is told how long the first question
// has waited. Notes the window the first question stood over, and the most
// questions open at once.
class LateSaveQuestionAnswer
{
public:
    LateSaveQuestionAnswer(const QString &button, const std::function<bool(std::chrono::milliseconds)> &answerNow)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this, button, answerNow] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!waited_.isValid())
                waited_.start();
            mostOpen_ = std::max(mostOpen_, openQuestions());
            if (!answerNow(std::chrono::milliseconds(waited_.elapsed())))
                return;
            if (!answered_) {
                over_ = box->parentWidget();
                overlaps_ = over_ && box->frameGeometry().intersects(over_->frameGeometry());
            }
            answered_ = true;
            for (QAbstractButton *each : box->buttons())
                if (each->text() == button)
                    each->click();
        });
        poll_.start(5);
    }
    bool asked() const { return waited_.isValid(); }
    // The window the question was asked over (it may have gone since: only
    // compare it), and whether the question covered part of it.
    const QWidget *over() const { return over_; }
    bool overlapsIt() const { return overlaps_; }
    int mostOpenAtOnce() const { return mostOpen_; }

private:
    static int openQuestions()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return int(std::count_if(windows.begin(), windows.end(), [](const QWidget *window) {
            return window->isVisible() && qobject_cast<const QMessageBox *>(window);
        }));
    }

    QTimer poll_;
    QElapsedTimer waited_;
    const QWidget *over_ = nullptr;
    bool overlaps_ = false;
    bool answered_ = false;
    int mostOpen_ = 0;
};

} // namespace

// Handed over while the meters have changes to lose, a set waits for the
// user's answer however long it takes, past the limit on a start that
// stalls, and whether or not the start still waits: the answer is carried
// out, asked over the meters' windows, and the running copy goes on.
TEST_F(ApplicationDelegateTest, HandedOverSetWaitsForAnAnswerPastTheStallLimit)
{
    QTemporaryDir runtime;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString set = path(QStringLiteral("handed.2.set"));
    ASSERT_TRUE(writeTestSet(set, {QVariantMap{{"class", "DelegateTestMeter"}, {"name", "handed"}}}));
    launchWithWindows(namedTestMeters);
    addTestMeter()->setName(QStringLiteral("added"));
    const QList<const QWidget *> meterWindows{windowOf(*delegate->meters().at(0)), windowOf(*delegate->meters().at(1))};
    constexpr std::chrono::milliseconds stallLimit(200);
    SingleInstance first;
    first.setStalledStartLimit(stallLimit);
    ASSERT_FALSE(first.handOverOrListen({}));
    ASSERT_TRUE(first.isListening());
    QObject::connect(&first, &SingleInstance::documentsReceived, delegate.get(),
                     [this](const QStringList &paths) { delegate->openHandedOverDocuments(paths); });

    const struct
    {
        const char *button;
        bool startWaits;
        QStringList metersAfter;
    } cases[] = {
        {"Cancel", true, {"first", "second", "added"}},
        {"Don’t Save", false, {"handed"}},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.button);
        // Another window has the keyboard, as when the set comes from the
        // file manager: the question is not asked over that one.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(spinMainLoopUntil([&] { return QApplication::activeWindow() == &elsewhere; }));
        std::future<bool> start;
        bool startWaitedForTheAnswer = false;
        LateSaveQuestionAnswer answer(QString::fromUtf8(each.button), [&](std::chrono::milliseconds waited) {
            // A start that does not wait has gone before the answer.
            if (waited < 3 * stallLimit || (!each.startWaits && !hasEnded(start)))
                return false;
            startWaitedForTheAnswer = !hasEnded(start);
            return true;
        });
        start = each.startWaits ? secondStart({set}) : secondStartThatDoesNotWait({set});
        ASSERT_TRUE(spinMainLoopUntil([&] { return answer.asked() && !QApplication::activeModalWidget(); }));
        ASSERT_TRUE(spinMainLoopUntil([&] { return hasEnded(start); }));
        EXPECT_TRUE(start.get());
        EXPECT_EQ(startWaitedForTheAnswer, each.startWaits);
        EXPECT_EQ(meterNames(delegate->meters()), each.metersAfter);
        EXPECT_TRUE(meterWindows.contains(answer.over()));
        EXPECT_TRUE(answer.overlapsIt());
    }
    // The running copy still takes what later starts hand over.
    auto later = secondStart({});
    ASSERT_TRUE(spinMainLoopUntil([&] { return hasEnded(later); }));
    EXPECT_TRUE(later.get());
    EXPECT_TRUE(presentedAlerts().isEmpty());
    qputenv("XDG_RUNTIME_DIR", previous);
}

// A later start hands a set over while the question for an earlier one's
// set is open: no second question stacks on the first. The one answer
// covers both sets (Don't Save opens them in the order they came, which
// leaves the newest open; Cancel keeps the meters), and the later start,
// too, is answered only once that answer is carried out.
TEST_F(ApplicationDelegateTest, ASetHandedOverWhileTheQuestionIsOpenJoinsIt)
{
    QTemporaryDir runtime;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString older = path(QStringLiteral("older.2.set")), newer = path(QStringLiteral("newer.2.set"));
    ASSERT_TRUE(writeTestSet(older, {QVariantMap{{"class", "DelegateTestMeter"}, {"name", "older"}}}));
    ASSERT_TRUE(writeTestSet(newer, {QVariantMap{{"class", "DelegateTestMeter"}, {"name", "newer"}}}));
    launchWithWindows(namedTestMeters);
    addTestMeter()->setName(QStringLiteral("added"));
    SingleInstance first;
    ASSERT_FALSE(first.handOverOrListen({}));
    ASSERT_TRUE(first.isListening());
    // Counted before the delegate hears of them, so a hand-over that asks
    // is counted while its question is open.
    int handOvers = 0;
    QElapsedTimer sinceTheLaterOne;
    QObject::connect(&first, &SingleInstance::documentsReceived, [&] {
        if (++handOvers == 2)
            sinceTheLaterOne.start();
    });
    QObject::connect(&first, &SingleInstance::documentsReceived, delegate.get(),
                     [this](const QStringList &paths) { delegate->openHandedOverDocuments(paths); });

    const std::pair<const char *, QStringList> answers[] = {{"Cancel", {"first", "second", "added"}},
                                                            {"Don’t Save", {"newer"}}};
    for (const auto &[button, metersAfter] : answers) {
        SCOPED_TRACE(button);
        handOvers = 0;
        sinceTheLaterOne.invalidate();
        std::future<bool> later;
        bool laterEndedBeforeTheAnswer = false;
        // The later start comes once the question is open (its dialog's
        // own event loop runs until the answer); the answer waits a while
        // after that start's hand-over, time enough for a start answered
        // early to end.
        LateSaveQuestionAnswer answer(QString::fromUtf8(button), [&](std::chrono::milliseconds) {
            if (!later.valid())
                later = secondStart({newer});
            if (!sinceTheLaterOne.isValid() || sinceTheLaterOne.elapsed() < 200)
                return false;
            laterEndedBeforeTheAnswer = laterEndedBeforeTheAnswer || hasEnded(later);
            return true;
        });
        auto earlier = secondStart({older});
        ASSERT_TRUE(spinMainLoopUntil([&] { return later.valid() && hasEnded(earlier) && hasEnded(later); }));
        EXPECT_TRUE(earlier.get());
        EXPECT_TRUE(later.get());
        EXPECT_EQ(handOvers, 2);
        EXPECT_EQ(answer.mostOpenAtOnce(), 1) << "one question for both sets";
        EXPECT_FALSE(laterEndedBeforeTheAnswer);
        EXPECT_EQ(meterNames(delegate->meters()), metersAfter);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(newer));
    EXPECT_TRUE(presentedAlerts().isEmpty());
    qputenv("XDG_RUNTIME_DIR", previous);
}

// A set handed over while the user's own question from File > Open Set…
// is open joins it, as it joins a hand-over's: no second question, nothing
// comes in front of the question, and nothing it stands over goes while it
// is open. The one answer covers both sets (Save and Don't Save open the
// chosen set, then the handed-over one, which is left open; Cancel opens
// neither), and the start is answered once that answer is carried out.
TEST_F(ApplicationDelegateTest, ASetHandedOverWhileTheUsersOwnQuestionIsOpenJoinsIt)
{
    QTemporaryDir runtime;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString first = path(QStringLiteral("first.2.set")), chosen = path(QStringLiteral("chosen.2.set")),
                  handed = path(QStringLiteral("handed.2.set"));
    ASSERT_TRUE(writeTestSet(chosen, {QVariantMap{{"class", "DelegateTestMeter"}, {"name", "chosen"}}}));
    ASSERT_TRUE(writeTestSet(handed, {QVariantMap{{"class", "DelegateTestMeter"}, {"name", "handed"}}}));
    launchWithWindows({});
    SingleInstance running;
    ASSERT_FALSE(running.handOverOrListen({}));
    ASSERT_TRUE(running.isListening());
    delegate->takeHandOversFrom(running);
    int handOvers = 0;
    QElapsedTimer sinceTheHandOver;
    QObject::connect(&running, &SingleInstance::documentsReceived, [&] {
        ++handOvers;
        sinceTheHandOver.start();
    });
    QAction *openSet = mainMenuItem(QStringLiteral("openSet:"));
    ASSERT_TRUE(openSet);

    const SaveQuestionCase answers[] = {
        {"Cancel", {"first", "second", "added"}, {"first", "second"}},
        {"Don’t Save", {"handed"}, {"first", "second"}},
        {"Save", {"handed"}, {"first", "second", "added"}},
    };
    for (const auto &each : answers) {
        SCOPED_TRACE(each.button);
        ASSERT_TRUE(writeTestSet(first, namedTestMeters));
        {
            SaveQuestionAnswer dontSave(QStringLiteral("Don’t Save"));
            std::unique_ptr<NextModalAnswer<QFileDialog>> choice(chooseInNextFileDialog(first));
            openSet->trigger();
        }
        ASSERT_EQ(meterNames(delegate->meters()), (QStringList{"first", "second"}));
        addTestMeter()->setName(QStringLiteral("added"));

        handOvers = 0;
        std::future<bool> start;
        bool questionOnTop = false, startEndedBeforeTheAnswer = false;
        // The start hands over once the question is open; the answer waits
        // a while after that, time enough for a start answered early to end.
        LateSaveQuestionAnswer answer(QString::fromUtf8(each.button), [&](std::chrono::milliseconds) {
            if (!start.valid())
                start = secondStart({handed});
            if (handOvers == 0 || sinceTheHandOver.elapsed() < 200)
                return false;
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            questionOnTop = box && QApplication::topLevelAt(box->frameGeometry().center()) == box;
            startEndedBeforeTheAnswer = hasEnded(start);
            return true;
        });
        std::unique_ptr<NextModalAnswer<QFileDialog>> choice(chooseInNextFileDialog(chosen));
        openSet->trigger();
        EXPECT_TRUE(choice->answered());
        ASSERT_TRUE(start.valid());
        ASSERT_TRUE(spinMainLoopUntil([&] { return hasEnded(start); }));
        EXPECT_TRUE(start.get());
        EXPECT_EQ(handOvers, 1);
        EXPECT_EQ(answer.mostOpenAtOnce(), 1) << "one question for both sets";
        EXPECT_TRUE(questionOnTop);
        EXPECT_FALSE(startEndedBeforeTheAnswer);
        EXPECT_EQ(meterNames(delegate->meters()), each.metersAfter);
        EXPECT_EQ(metersInSetFile(first), each.firstFileAfter);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(handed));
    EXPECT_TRUE(presentedAlerts().isEmpty());
    qputenv("XDG_RUNTIME_DIR", previous);
}

// ---- clearing ----

namespace {

// The largest magnitude a trace's value holds: a number, or the samples
// of a display (lists of numbers).
float readingOf(const QVariant &value)
{
    // A spectrum reads a list of floats, one per band.
    if (value.metaType() == QMetaType::fromType<QList<float>>()) {
        float largest = 0;
        for (float band : value.value<QList<float>>())
            largest = std::max(largest, std::fabs(band));
        return largest;
    }
    if (value.typeId() != QMetaType::QVariantList)
        return std::fabs(value.toFloat());
    float largest = 0;
    for (const QVariant &entry : value.toList())
        largest = std::max(largest, readingOf(entry));
    return largest;
}

// What a trace of the class reads before it measured anything.
float freshReading(const MeterTrace &trace)
{
    const auto fresh = MeterTrace::traceWithClassName(trace.className());
    return fresh ? readingOf(fresh->value()) : 0.0f;
}

// Every trace of the meter reads blocks of half-scale samples on eight
// channels (the graph is stopped, so nothing else writes the readings),
// enough for every kind to read (the loudness traces step every 100 ms,
// others measure whole blocks of 512 frames).
bool giveReadings(Meter &meter)
{
    // The stopped graph let go of what the spectrum traces gather blocks
    // in: every trace is readied again for these blocks.
    if (!meter.initializeForSampleRate(48000, 256))
        return false;
    auto block = ZEPAudioBufferList::create(8, 256);
    for (quint64 channel = 0; channel < 8; ++channel)
        std::fill(block->channel(channel), block->channel(channel) + 256, 0.5f);
    // Enough blocks for the longest analysis of the default set (the
    // analyser's 8192 frames) to finish once.
    for (int blocks = 0; blocks < 8192 / 256 + 8; ++blocks)
        meter.analyze(*block);
    return std::any_of(meter.traces().begin(), meter.traces().end(),
                       [](const auto &trace) { return readingOf(trace->value()) != freshReading(*trace); });
}

bool readingsCleared(const Meter &meter)
{
    return std::all_of(meter.traces().begin(), meter.traces().end(),
                       [](const auto &trace) { return readingOf(trace->value()) == freshReading(*trace); });
}

// A call queued now is handled: the main thread did not freeze.
bool eventLoopAnswers()
{
    bool answered = false;
    QTimer::singleShot(0, QCoreApplication::instance(), [&answered] { answered = true; });
    return spinMainLoopUntil([&answered] { return answered; });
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

    QAction *clearAll = mainMenuItem(QStringLiteral("clearAll:"));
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

// ---- the menu commands through the real menu ----

// Each command clicked in its menu reaches the delegate's commands and,
// through them, the meters and their windows; the menu, opened again,
// names what the item would do next.
TEST_F(ApplicationDelegateTest, MenuItemsReachTheMetersAndNameWhatTheyWouldDoNext)
{
    launchWithWindows({testMeter, testMeter});
    const auto every = [this](const std::function<bool(const Meter &)> &holds) {
        return std::all_of(delegate->meters().begin(), delegate->meters().end(),
                           [&holds](const auto &meter) { return holds(*meter); });
    };
    const auto running = [](const Meter &meter) { return meter.isRunning(); };
    const auto paused = [](const Meter &meter) { return !meter.isRunning(); };
    const auto barHidden = [](const Meter &meter) { return windowOf(meter)->isTitleBarHidden(); };
    const auto barShown = [](const Meter &meter) { return !windowOf(meter)->isTitleBarHidden(); };
    const auto overBackground = [this](const Meter &meter) {
        return windowOf(meter)->windowHandle()->transientParent() == delegate->backgroundWindow()->windowHandle();
    };
    const struct
    {
        const char *action;
        std::function<bool()> done;
        const char *nextTitle;
    } rows[] = {
        {"togglePauseAll:", [&] { return every(paused); }, "Commands_windowMenu_unpauseAllMeters"},
        {"togglePauseAll:", [&] { return every(running); }, "Commands_windowMenu_pauseAllMeters"},
        {"toggleAllTitleBars:", [&] { return every(barHidden); }, "Commands_windowMenu_toggleAllTitleBars_show"},
        {"toggleAllTitleBars:", [&] { return every(barShown); }, "Commands_windowMenu_toggleAllTitleBars_hide"},
        {"toggleAppFullScreen:", [&] { return delegate->isFullScreen() && every(overBackground); },
         "Commands_windowMenu_toggleFullScreen_exit"},
        {"toggleAppFullScreen:", [&] { return !delegate->isFullScreen(); },
         "Commands_windowMenu_toggleFullScreen_enter"},
    };
    for (const auto &row : rows) {
        QAction *item = mainMenuItem(QString::fromLatin1(row.action));
        ASSERT_TRUE(item) << row.action;
        clickMenuItem(*item);
        // Leaving full screen ends when the background has faded out.
        EXPECT_TRUE(spinMainLoopUntil(row.done)) << row.action;
        openAndCloseMenuOf(*item);
        EXPECT_TRUE(item->text().startsWith(ZEPLocalizedString(QString::fromLatin1(row.nextTitle))))
            << row.action << ": " << item->text().toStdString();
    }

    // Save Set is offered for a set of meters never saved, and asks for
    // its name as Save Set As... does; then it saves under that name.
    QAction *saveSet = mainMenuItem(QStringLiteral("saveSet:"));
    ASSERT_TRUE(saveSet);
    openAndCloseMenuOf(*saveSet);
    ASSERT_TRUE(saveSet->isEnabled());
    const QString named = path(QStringLiteral("current.2.set"));
    {
        std::unique_ptr<NextModalAnswer<QFileDialog>> answer(chooseInNextFileDialog(named));
        clickMenuItem(*saveSet);
        ASSERT_TRUE(answer->answered());
    }
    EXPECT_EQ(delegate->fileURL(), QUrl::fromLocalFile(named));
    ASSERT_TRUE(QFile::exists(named));
    ASSERT_TRUE(QFile::remove(named));
    openAndCloseMenuOf(*saveSet);
    EXPECT_TRUE(saveSet->isEnabled());
    clickMenuItem(*saveSet);
    EXPECT_TRUE(QFile::exists(named)) << "saved again under its name, without asking";
}

// The player's menu bar is the main menu: its transport items reach the
// player through the delegate.
// Open Set… and Save Set As… start in the open set's folder, else in the
// folder a set was last chosen in (also after a relaunch, while it is
// there), else in the program's folder in the Music folder.
TEST_F(ApplicationDelegateTest, SetPanelsStartInTheSetsFolderElseTheLastUsedElseTheMusicFolder)
{
    const QString music = ApplicationDelegate::musicFolder().toLocalFile();
    ASSERT_FALSE(music.isEmpty());
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("chosen"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("handed"))));
    const QString chosen = path(QStringLiteral("chosen/chosen.2.set"));
    const QString handed = path(QStringLiteral("handed/handed.2.set"));
    for (const QString &set : {chosen, handed})
        ASSERT_TRUE(writeTestSet(set, namedTestMeters));
    EXPECT_TRUE(defaults->setObject(namedTestMeters, QStringLiteral("meters")));
    MeterWindowCompanions::install();
    launch();

    // Where the panel of each item starts; the user then cancels it. Save
    // Set As… is only offered with meters open.
    const auto expectPanelsStartIn = [this](const QString &expected) {
        QStringList actions{QStringLiteral("openSet:")};
        if (delegate->countOfMeters() > 0)
            actions.append(QStringLiteral("saveSetAs:"));
        for (const QString &action : actions) {
            SCOPED_TRACE(action.toStdString());
            QString started;
            NextModalAnswer<QFileDialog> look([] { return QApplication::activeModalWidget(); },
                                              [&started](QFileDialog &panel) {
                                                  started = panel.directory().absolutePath();
                                                  panel.reject();
                                              });
            clickMenuItem(*mainMenuItem(action));
            ASSERT_TRUE(look.answered());
            EXPECT_EQ(started.toStdString(), expected.toStdString());
        }
    };
    {
        SCOPED_TRACE("nothing opened or chosen yet");
        expectPanelsStartIn(music);
    }
    {
        SCOPED_TRACE("a set chosen in Open Set…");
        std::unique_ptr<NextModalAnswer<QFileDialog>> choice(chooseInNextFileDialog(chosen));
        clickMenuItem(*mainMenuItem(QStringLiteral("openSet:")));
        ASSERT_TRUE(choice->answered());
        ASSERT_EQ(delegate->fileURL(), QUrl::fromLocalFile(chosen));
        expectPanelsStartIn(path(QStringLiteral("chosen")));
    }
    {
        SCOPED_TRACE("a set opened from elsewhere");
        delegate->openHandedOverDocuments({handed});
        ASSERT_EQ(delegate->fileURL(), QUrl::fromLocalFile(handed));
        expectPanelsStartIn(path(QStringLiteral("handed")));
    }
    {
        SCOPED_TRACE("the set closed with its windows");
        for (const auto &meter : delegate->meters())
            windowOf(*meter)->close();
        ASSERT_TRUE(spinMainLoopUntil([&] { return delegate->countOfMeters() == 0; }));
        expectPanelsStartIn(path(QStringLiteral("chosen")));
        SCOPED_TRACE("a new meter, never saved");
        (void)addTestMeter();
        expectPanelsStartIn(path(QStringLiteral("chosen")));
    }
    {
        SCOPED_TRACE("relaunched");
        relaunch();
        expectPanelsStartIn(path(QStringLiteral("chosen")));
    }
    {
        SCOPED_TRACE("the folder last used is gone");
        ASSERT_TRUE(QDir(path(QStringLiteral("chosen"))).removeRecursively());
        expectPanelsStartIn(music);
    }
}

TEST_F(ApplicationDelegateTest, PlayerMenuItemsDriveThePlayer)
{
    launch();
    Player *player = delegate->player();
    ASSERT_TRUE(player && player->conductor());
    QAction *toggle = mainMenuItem(QStringLiteral("togglePlayback:"));
    QAction *next = mainMenuItem(QStringLiteral("next:"));
    QAction *previous = mainMenuItem(QStringLiteral("previous:"));
    ASSERT_TRUE(toggle && next && previous);
    for (QAction *item : {toggle, next, previous}) {
        bool inPlayerBar = false;
        for (QAction *menu : player->window()->menuBar()->actions())
            inPlayerBar = inPlayerBar || (menu->menu() && menu->menu()->actions().contains(item));
        EXPECT_TRUE(inPlayerBar) << item->text().toStdString();
    }

    QList<QUrl> songs;
    for (const char *name : {"first.wav", "second.wav"}) {
        const QString file = path(QString::fromLatin1(name));
        (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                            {"-n", "-r", "48000", "-c", "2", file, "synth", "20", "sine", "440"});
        songs.append(QUrl::fromLocalFile(file));
    }
    EXPECT_FALSE(playersongsread::addAndRead(*player, songs));
    toggle->trigger();
    ASSERT_TRUE(playersongsread::waitUntilOpened(*player));
    EXPECT_TRUE(player->conductor()->isRunning());
    EXPECT_EQ(player->currentSong(), player->songs()[0].get());
    next->trigger();
    EXPECT_EQ(player->currentSong(), player->songs()[1].get());
    previous->trigger();
    EXPECT_EQ(player->currentSong(), player->songs()[0].get());
    ASSERT_TRUE(playersongsread::waitUntilOpened(*player));
    EXPECT_TRUE(player->conductor()->isRunning());
    toggle->trigger();
    EXPECT_FALSE(player->conductor()->isRunning());
    EXPECT_TRUE(presentedAlerts().isEmpty()) << presentedAlerts().join(QLatin1Char('\n')).toStdString();

    // Quitting with the window shown opens it again at the next launch.
    mainMenuItem(QStringLiteral("openPlayer:"))->trigger();
    ASSERT_TRUE(player->window()->isVisible());
    EXPECT_TRUE(defaults->setObject(false, QStringLiteral("playerVisible")));
    relaunch();
    EXPECT_TRUE(delegate->player()->window()->isVisible());
}

// After a song that fails to open, its file gone or its volume not
// answering, Ctrl+Right and Ctrl+Left (the Player menu's Next and
// Previous) go on from its place in the playlist, and the song there
// plays. The volume that does not answer is told once; chosen again, it is
// told at once.
TEST_F(ApplicationDelegateTest, NextAndPreviousKeysGoOnFromASongThatFailedToOpen)
{
    QList<QUrl> songs;
    for (const char *name : {"a.wav", "failing.wav", "c.wav"}) {
        const QString file = path(QString::fromLatin1(name));
        (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                            {"-n", "-r", "48000", "-c", "2", file, "synth", "20", "sine", "440"});
        songs.append(QUrl::fromLocalFile(file));
    }
    const QString failing = songs[1].toLocalFile();
    for (const bool volumeAnswers : {false, true}) {
        SCOPED_TRACE(volumeAnswers ? "its file gone" : "its volume not answering");
        alerts.clear();
        // Made before the player, whose reader then opens through it.
        std::optional<HeldSongReadings> held;
        if (!volumeAnswers)
            held.emplace(QStringList{failing}, HeldSongReadings::Step::opening);
        EXPECT_TRUE(defaults->setObject(QVariantList(), Player::Key::playerPlaylist));
        // The player's reader keeps the limit it was made with.
        PlayerSongReader::setAnswerLimit(std::chrono::seconds(2));
        launch();
        PlayerSongReader::setAnswerLimit(std::chrono::milliseconds::zero());
        Player *player = delegate->player();
        ASSERT_TRUE(player && player->conductor());
        ASSERT_FALSE(playersongsread::addAndRead(*player, songs));
        if (volumeAnswers) {
            ASSERT_TRUE(QFile::remove(failing));
        }
        PlayerWindow &window = *player->playerWindow();
        mainMenuItem(QStringLiteral("openPlayer:"))->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, waitGuardMilliseconds));
        QApplication::setActiveWindow(&window);

        const std::pair<Qt::Key, std::size_t> keys[] = {{Qt::Key_Right, 2}, {Qt::Key_Left, 0}};
        for (const auto &[key, plays] : keys) {
            const qsizetype told = presentedAlerts().size();
            player->doubleClick(1);
            ASSERT_TRUE(spinMainLoopUntil([&] { return presentedAlerts().size() > told; }));
            EXPECT_TRUE(presentedAlerts().back().contains(QStringLiteral("failing.wav")));
            ASSERT_EQ(player->currentSong(), player->songs()[1].get());
            QTest::keyClick(window.windowHandle(), key, Qt::ControlModifier);
            EXPECT_EQ(player->currentSong(), player->songs()[plays].get());
            ASSERT_TRUE(playersongsread::waitUntilOpened(*player));
            EXPECT_TRUE(player->conductor()->isRunning());
            EXPECT_EQ(player->generator()->audioFile()->URL(), songs[qsizetype(plays)]);
        }
        EXPECT_EQ(presentedAlerts().size(), 2) << presentedAlerts().join(QLatin1Char('\n')).toStdString();
        player->stop();
        delegate.reset();
        if (held) {
            held->release();
            EXPECT_TRUE(held->waitUntilLetGo());
            EXPECT_FALSE(held->outlasted());
        }
    }
}

namespace {

// The playlist's selected rows, in order.
QList<int> selectedPlaylistRows(const PlayerWindow &window)
{
    QList<int> rows;
    for (const QModelIndex &index : window.playlistTable->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// With the playlist focused, the Edit menu's Select All and Delete act on
// its songs, chosen in the menu or pressed as keys (Ctrl+A, Shift+End,
// Delete): the songs leave the player, the playing one stops, and the
// stored playlist follows. Then the user adds a song again and plays it.
TEST_F(ApplicationDelegateTest, PlaylistSongsAreSelectedAndDeletedByTheEditMenuAndItsKeys)
{
    launch();
    Player *player = delegate->player();
    ASSERT_TRUE(player && player->conductor());
    QList<QUrl> songs;
    for (const char *name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        const QString file = path(QString::fromLatin1(name));
        (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                            {"-n", "-r", "48000", "-c", "2", file, "synth", "20", "sine", "440"});
        songs.append(QUrl::fromLocalFile(file));
    }
    ASSERT_FALSE(playersongsread::addAndRead(*player, songs));
    PlayerWindow &window = *player->playerWindow();
    mainMenuItem(QStringLiteral("openPlayer:"))->trigger();
    if (!window.playlistTable->isVisible())
        QTest::mouseClick(window.playlistButton, Qt::LeftButton);
    ASSERT_TRUE(spinMainLoopUntil([player] { return !player->isResizingForPlaylist(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, waitGuardMilliseconds));
    QApplication::setActiveWindow(&window);
    const auto clickRow = [&window](int row) {
        QTableView &table = *window.playlistTable;
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          table.visualRect(table.model()->index(row, 1)).center());
    };
    const auto press = [&window](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window.windowHandle(), key, modifiers);
    };
    QAction *selectAll = mainMenuItem(QStringLiteral("selectAll:"));
    QAction *remove = mainMenuItem(QStringLiteral("delete:"));
    ASSERT_TRUE(selectAll && remove);

    player->doubleClick(1);
    ASSERT_TRUE(playersongsread::waitUntilOpened(*player));
    ASSERT_TRUE(player->conductor()->isRunning());
    clickRow(0);
    ASSERT_EQ(QApplication::focusWidget(), window.playlistTable);
    clickMenuItem(*selectAll);
    EXPECT_EQ(selectedPlaylistRows(window), (QList<int>{0, 1, 2, 3}));
    clickMenuItem(*remove);
    EXPECT_TRUE(player->songs().empty());
    EXPECT_EQ(window.playlistTable->model()->rowCount(), 0);
    EXPECT_EQ(player->currentSong(), nullptr);
    EXPECT_FALSE(player->conductor()->isRunning()) << "the playing song was deleted";
    EXPECT_TRUE(defaults->objectForKey(Player::Key::playerPlaylist).toList().isEmpty());
    openAndCloseMenuOf(*selectAll);
    EXPECT_FALSE(selectAll->isEnabled()) << "nothing left to select";
    EXPECT_FALSE(remove->isEnabled());

    // The keys: Shift+End from the second song, Delete, then Ctrl+A.
    ASSERT_FALSE(playersongsread::addAndRead(*player, songs));
    clickRow(1);
    press(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(selectedPlaylistRows(window), (QList<int>{1, 2, 3}));
    press(Qt::Key_Delete);
    ASSERT_EQ(player->songs().size(), 1u);
    EXPECT_EQ(player->songs()[0]->title(), QStringLiteral("a.wav"));
    EXPECT_EQ(defaults->objectForKey(Player::Key::playerPlaylist).toList().size(), 1);
    ASSERT_FALSE(playersongsread::addAndRead(*player, {songs[3]}));
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedPlaylistRows(window), (QList<int>{0, 1}));
    press(Qt::Key_Delete);
    EXPECT_TRUE(player->songs().empty());
    EXPECT_TRUE(defaults->objectForKey(Player::Key::playerPlaylist).toList().isEmpty());

    // The next song added plays from the Play button.
    ASSERT_FALSE(playersongsread::addAndRead(*player, {songs[2]}));
    QTest::mouseClick(window.playButton, Qt::LeftButton);
    ASSERT_TRUE(playersongsread::waitUntilOpened(*player));
    EXPECT_TRUE(player->conductor()->isRunning());
    EXPECT_EQ(player->currentSong(), player->songs()[0].get());
    EXPECT_TRUE(presentedAlerts().isEmpty()) << presentedAlerts().join(QLatin1Char('\n')).toStdString();
}

// A start whose stored playlist holds a song that its disk holds back
// (a stalled mount) shows its windows as a start with an empty playlist
// does, the song being read meanwhile; quitting then waits for no
// reading, and the next start reads the song.
TEST_F(ApplicationDelegateTest, StartAndQuitWaitForNoSongOfTheStoredPlaylist)
{
    const QString held = path(QStringLiteral("held.wav"));
    (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                        {"-n", "-r", "48000", "-c", "2", held, "synth", "1", "sine", "440"});
    const std::optional<QByteArray> bookmark = PlayerSongBookmark::bookmarkData(QUrl::fromLocalFile(held));
    ASSERT_TRUE(bookmark);
    EXPECT_TRUE(defaults->setObject(QVariantList{*bookmark}, Player::Key::playerPlaylist));
    EXPECT_TRUE(defaults->setObject(true, Player::Key::playerVisible));
    {
        HeldSongReadings readings({held});
        launch();
        ASSERT_TRUE(readings.waitUntilHeld(1));
        const Player &player = *delegate->player();
        ASSERT_EQ(player.songs().size(), 1u);
        EXPECT_TRUE(player.songs()[0]->isBeingRead());
        EXPECT_EQ(player.songs()[0]->title(), QStringLiteral("held.wav"));
        ASSERT_TRUE(player.window()->isVisible());
        EXPECT_TRUE(waitForDisplayFrames(*player.window())) << "the windows paint while the song is read";
        delegate->applicationWillTerminate();
        delegate.reset();
        readings.release();
        EXPECT_TRUE(readings.waitUntilLetGo());
        EXPECT_FALSE(readings.outlasted()) << "the start or the quit waited for the reading";
    }
    launch();
    ASSERT_TRUE(playersongsread::waitUntilAllRead(*delegate->player()));
    ASSERT_EQ(delegate->player()->songs().size(), 1u);
    EXPECT_EQ(delegate->player()->songs()[0]->lengthText(), QStringLiteral("0:01"));
    EXPECT_TRUE(presentedAlerts().isEmpty()) << presentedAlerts().join(QLatin1Char('\n')).toStdString();
}

// Songs added with "Add…" and not yet read when the user quits are
// stored in their order after the stored songs not yet read either; the
// next start lists them all and reads them.
TEST_F(ApplicationDelegateTest, SongsNotYetReadAtQuitComeBackAtTheNextStart)
{
    const QStringList names{"stored1.wav", "stored2.wav", "added1.wav", "added2.wav"};
    QStringList paths;
    QVariantList stored;
    for (const QString &name : names) {
        paths.append(path(name));
        (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                            {"-n", "-r", "48000", "-c", "2", paths.back(), "synth", "1", "sine", "440"});
        if (stored.size() < 2)
            stored.append(PlayerSongBookmark::bookmarkData(QUrl::fromLocalFile(paths.back())).value_or(QByteArray()));
    }
    EXPECT_TRUE(defaults->setObject(stored, Player::Key::playerPlaylist));
    EXPECT_TRUE(defaults->setObject(true, Player::Key::playerVisible));
    const auto titles = [](const Player &player) {
        QStringList list;
        for (const auto &song : player.songs())
            list.append(song->title());
        return list;
    };
    {
        HeldSongReadings readings(paths);
        launch();
        ASSERT_TRUE(readings.waitUntilHeld(1));
        choosePlayerFilesInAddPanel(*delegate->player()->playerWindow(), folder.path(), {"added1.wav", "added2.wav"});
        ASSERT_TRUE(readings.waitUntilHeld(2));
        ASSERT_EQ(titles(*delegate->player()), names);
        EXPECT_EQ(runApplicationUntilQuit([] { mainMenuItem(QStringLiteral("terminate:"))->trigger(); }), 0);
        delegate.reset();
        readings.release();
        EXPECT_TRUE(readings.waitUntilLetGo());
    }
    launch();
    ASSERT_TRUE(playersongsread::waitUntilAllRead(*delegate->player()));
    EXPECT_EQ(titles(*delegate->player()), names);
    for (const auto &song : delegate->player()->songs())
        EXPECT_EQ(song->lengthText(), QStringLiteral("0:01")) << song->title().toStdString();
    EXPECT_TRUE(presentedAlerts().isEmpty()) << presentedAlerts().join(QLatin1Char('\n')).toStdString();
}

// The first start shows the default set as it is stored: no window grows
// to fit its content, and none covers another, on a 1920 x 1080 screen
// and on a 1366 x 768 one (stored frames count from the bottom left, so a
// lower screen only moves them all up alike).
TEST_F(ApplicationDelegateTest, TheDefaultSetsWindowsKeepTheirFramesAndCoverNoOther)
{
    const QVariantList stored = ZEPPropertyList::readFile(QStringLiteral(":/app/defaultSet.plist")).toList();
    MeterWindowCompanions::install();
    launch();
    ASSERT_EQ(qsizetype(delegate->countOfMeters()), stored.size());
    QList<QRectF> frames;
    QList<QRect> shown;
    for (std::size_t i = 0; i < delegate->countOfMeters(); ++i) {
        const auto &meter = delegate->meters()[i];
        const std::string why = meter->name().toStdString();
        const auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions());
        ASSERT_TRUE(companions && companions->window() && companions->window()->isVisible()) << why;
        const QRectF frame = companions->frame();
        if (meter->className() != QStringLiteral("LevelMeter")) { // fits its window to its bars
            EXPECT_EQ(meter->properties().value(QStringLiteral("frame")),
                      stored[qsizetype(i)].toMap().value(QStringLiteral("frame")))
                << why << " opened " << frame.height() << " tall";
        }
        EXPECT_TRUE(QRectF(0, 0, 1366, 768).contains(frame)) << why;
        frames << frame;
        shown << companions->window()->frameGeometry();
    }
    for (qsizetype i = 0; i < frames.size(); ++i)
        for (qsizetype j = i + 1; j < frames.size(); ++j) {
            EXPECT_FALSE(frames[i].intersects(frames[j])) << "stored frames " << i << " and " << j;
            EXPECT_FALSE(shown[i].intersects(shown[j])) << "windows " << i << " and " << j;
        }
}

// The meters' windows head the Windows menu's list in the meters list's
// order, whatever order the window system keeps them in.
TEST_F(ApplicationDelegateTest, TheWindowsMenuListsTheMetersInTheMetersListsOrder)
{
    MeterWindowCompanions::install();
    launch(); // the default set
    QStringList names;
    for (const auto &meter : delegate->meters()) {
        const auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions());
        ASSERT_TRUE(companions && companions->window() && companions->window()->isVisible());
        const MeterWindow *window = companions->window();
        names << window->windowTitle();
    }
    ASSERT_GT(names.size(), 2);
    QMenu *windows = ZEPApplication::sharedApplication()->windowsMenu();
    ASSERT_TRUE(windows);
    Q_EMIT windows->aboutToShow();
    QStringList listed; // after the last separator
    for (const QAction *item : windows->actions()) {
        if (item->isSeparator())
            listed.clear();
        else
            listed << item->text();
    }
    EXPECT_EQ(listed.mid(0, names.size()), names);
}

// The preferences' input pane, opened as its toolbar item opens it.
InputPreferencesPane *openInputPane(PreferencesPanel &panel)
{
    panel.openPane(QStringLiteral("InputPreferencesPane"));
    return dynamic_cast<InputPreferencesPane *>(panel.paneNamed(QStringLiteral("InputPreferencesPane")));
}

// The network source's settings open in a sheet over the input pane,
// holding the network receiver's editor: at the window's own size every
// row and Done stand within the window, nothing of the pane shows
// through, a click on Done closes it, and closing the window closes it
// too, leaving the pane's controls to the user again.
TEST_F(ApplicationDelegateTest, NetworkSettingsOpenInASheetThatItsButtonCloses)
{
    launch();
    ASSERT_TRUE(delegate->stream());
    setNetworkSourcePort(*delegate->stream());
    PreferencesPanel &panel = delegate->preferencesPanel();
    auto *pane = openInputPane(panel);
    ASSERT_TRUE(pane);
    QWidget *window = panel.window();
    const QSize ownSize = window->size();
    if (!pane->networkEnabledButton()->isChecked())
        ControlPresses::press(pane->networkEnabledButton());
    ASSERT_TRUE(pane->networkConfigureButton()->isEnabled());
    ControlPresses::press(pane->networkConfigureButton());
    QWidget *sheet = pane->networkConfigureSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->findChild<NetworkAudioGeneratorEditor *>());
    auto *done = sheet->findChild<QPushButton *>(QStringLiteral("closeNetworkConfigureSheet"));
    ASSERT_TRUE(done);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    const QRect inWindow = window->rect();
    for (const char *name : {"address", "source", "port", "interface", "numberOfChannels", "encoding", "jitterDepth",
                             "closeNetworkConfigureSheet"}) {
        auto *control = sheet->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_TRUE(control) << name;
        EXPECT_TRUE(control->isVisible()) << name;
        EXPECT_TRUE(inWindow.contains(QRect(control->mapTo(window, QPoint()), control->size()))) << name;
        QWidget *top = window->childAt(control->mapTo(window, control->rect().center()));
        EXPECT_TRUE(top == control || control->isAncestorOf(top)) << name << " is on top";
    }
    EXPECT_FALSE(pane->defaultInputButton()->isEnabled()) << "the pane takes no input under the sheet";
    // Opaque: the sheet's pixels are the same with the pane's controls
    // under it as without them.
    const QRect sheetPlace = sheet->geometry();
    const QImage over = window->grab(sheetPlace).toImage();
    pane->view()->hide();
    const QImage alone = window->grab(sheetPlace).toImage();
    pane->view()->show();
    EXPECT_EQ(over, alone);

    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, done->mapTo(window, done->rect().center()));
    EXPECT_EQ(pane->networkConfigureSheet(), nullptr);
    EXPECT_EQ(window->size(), ownSize);
    EXPECT_TRUE(pane->defaultInputButton()->isEnabled());

    // Closing the window closes the sheet; the pane opens again without it.
    ControlPresses::press(pane->networkConfigureButton());
    QPointer<QWidget> closing = pane->networkConfigureSheet();
    ASSERT_TRUE(closing);
    window->close();
    EXPECT_EQ(pane->networkConfigureSheet(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull()) << "the editor goes with its sheet";
    panel.openPane(QStringLiteral("InputPreferencesPane"));
    EXPECT_EQ(window->size(), ownSize);
    EXPECT_TRUE(pane->defaultInputButton()->isEnabled());
    window->close();
}

// The network input switched on where it cannot receive: the alert says
// why. A port another program holds is named, with where another is
// chosen; another failure of the socket gives the system's reason.
TEST_F(ApplicationDelegateTest, NetworkInputThatCannotReceiveSaysWhyInItsAlert)
{
    const HeldUDPPort held;
    ASSERT_NE(held.port(), 0);
    const struct
    {
        const char *address;
        quint16 port;
        QString reason;
    } cases[] = {
        {"0.0.0.0", held.port(),
         QStringLiteral("UDP port %1 is taken by another program; choose another under Preferences › Input › "
                        "Network › Settings… › UDP port")
             .arg(held.port())},
        {"192.0.2.1", 0, QStringLiteral("the system reports: Cannot assign requested address (error 99)")},
    };
    launch();
    ASSERT_TRUE(delegate->stream());
    PreferencesPanel &panel = delegate->preferencesPanel();
    auto *pane = openInputPane(panel);
    ASSERT_TRUE(pane);
    ASSERT_FALSE(pane->networkEnabledButton()->isChecked());
    ZEPError::setPresenter(&ZEPAlertExtension::presentError); // the real alert
    QStringList shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown.append(box->text());
            box->accept();
        }
    });
    watch.start(5);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        shown.clear();
        auto *network = delegate->stream()->processorWithIdentifier(QStringLiteral("network"));
        ASSERT_TRUE(network);
        // As the network settings would have it before the input is on.
        ASSERT_TRUE(network->setSettings(
            {{QStringLiteral("configuration"), QVariantMap{{QStringLiteral("address"), QString::fromLatin1(c.address)},
                                                           {QStringLiteral("port"), qint64(c.port)}}}}));
        ControlPresses::press(pane->networkEnabledButton());
        ASSERT_TRUE(spinMainLoopUntil([&shown] { return !shown.isEmpty(); }));
        EXPECT_TRUE(waitForPostedEvents());
        EXPECT_EQ(shown, QStringList{QStringLiteral("Preparing the audio unit failed because %1.").arg(c.reason)});
        ControlPresses::press(pane->networkEnabledButton());
        EXPECT_TRUE(waitForPostedEvents());
    }
    panel.window()->close();
}

namespace {

QString portTakenAlert(quint16 port)
{
    return QStringLiteral("Preparing the audio unit failed because UDP port %1 is taken by another program; choose "
                          "another under Preferences › Input › Network › Settings… › UDP port.")
        .arg(port);
}

ZEPNetworkReceiveAudioUnit &networkUnit(const Stream &stream)
{
    auto *network = dynamic_cast<NetworkAudioGenerator *>(stream.processorWithIdentifier(QStringLiteral("network")));
    return dynamic_cast<ZEPNetworkReceiveAudioUnit &>(*network->audioUnit());
}

qint32 receiveError(const ZEPNetworkReceiveAudioUnit &unit)
{
    qint32 error = -1;
    quint32 size = sizeof error;
    EXPECT_EQ(
        unit.getProperty(ZEPNetworkReceiveAudioUnit::ReceiveErrorProperty, ZEPAudioUnit::GlobalScope, 0, &error, &size),
        ZEPAudioUnit::NoError);
    return error;
}

QVariantMap networkConfiguration(const Stream &stream)
{
    return stream.processorWithIdentifier(QStringLiteral("network"))
        ->settings()
        .value(QStringLiteral("configuration"))
        .toMap();
}

// Types the value into the spin box as a user does and presses Return.
void typeValue(QSpinBox *box, int value)
{
    ASSERT_TRUE(box);
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Return);
}

// The network on, on the port, as its Settings sheet stores it.
void storeNetworkOnPort(ZEPUserDefaults &defaults, quint16 port)
{
    ASSERT_TRUE(defaults.setObject(true, QStringLiteral("networkEnabled")));
    ASSERT_TRUE(defaults.setObject(QVariantMap{{"address", "0.0.0.0"}, {"port", port}},
                                   QStringLiteral("networkConfiguration")));
}

// The Settings sheet of the input pane, opened with its button.
QWidget *openNetworkSheet(PreferencesPanel &panel)
{
    auto *pane = openInputPane(panel);
    if (!pane || !pane->networkConfigureButton()->isEnabled())
        return nullptr;
    ControlPresses::press(pane->networkConfigureButton());
    return pane->networkConfigureSheet();
}

// The network source switched on in the input pane as the user does, on a
// port the system picks, and its Settings sheet opened over the window,
// shown.
QWidget *openNetworkSheetWithTheSourceOn(ZEPAudioStream &stream, PreferencesPanel &panel)
{
    setNetworkSourcePort(stream);
    auto *pane = openInputPane(panel);
    if (!pane)
        return nullptr;
    if (!pane->networkEnabledButton()->isChecked())
        ControlPresses::press(pane->networkEnabledButton());
    QWidget *sheet = openNetworkSheet(panel);
    return sheet && QTest::qWaitForWindowExposed(panel.window()) ? sheet : nullptr;
}

} // namespace

// A start with the network on and its port taken: the alert comes once,
// and the device input and the player meter on; the network's channels
// are silent.
TEST_F(ApplicationDelegateTest, ANetworkSourceThatCannotStartLeavesTheInputAndThePlayerMetering)
{
    const HeldUDPPort held;
    ASSERT_NE(held.port(), 0);
    storeNetworkOnPort(*defaults, held.port());
    launch(); // the default set, on the virtual input's -20 dBFS sine
    ASSERT_TRUE(delegate->stream() && delegate->stream()->isRunning());
    EXPECT_EQ(presentedAlerts(), QStringList{portTakenAlert(held.port())});

    std::vector<std::shared_ptr<LevelPipelineTrace>> peaks;
    for (const auto &meter : delegate->meters())
        if (meter->className() == QStringLiteral("LevelMeter"))
            for (const auto &trace : meter->traces())
                if (auto level = std::dynamic_pointer_cast<LevelPipelineTrace>(trace);
                    level && level->measurement() == QStringLiteral("peak"))
                    peaks.push_back(level);
    ASSERT_EQ(peaks.size(), 2u);
    const auto readsTheSine = [](const std::shared_ptr<LevelPipelineTrace> &trace) {
        // Near the sine's -20 dBFS: a loaded machine's lost input only
        // delays it.
        return std::abs(20 * std::log10(double(trace->floatValue())) + 20) <= 0.5;
    };
    EXPECT_TRUE(spinMainLoopUntil([&] { return std::all_of(peaks.begin(), peaks.end(), readsTheSine); }))
        << "the device input's peaks read " << peaks[0]->floatValue() << ", " << peaks[1]->floatValue();

    // The player plays a song: its clock runs.
    Player *player = delegate->player();
    ASSERT_TRUE(player && player->conductor());
    const QString song = path(QStringLiteral("song.wav"));
    (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                        {"-n", "-r", "48000", "-c", "2", song, "synth", "20", "sine", "440"});
    EXPECT_FALSE(playersongsread::addAndRead(*player, {QUrl::fromLocalFile(song)}));
    mainMenuItem(QStringLiteral("togglePlayback:"))->trigger();
    ASSERT_TRUE(playersongsread::waitUntilOpened(*player));
    EXPECT_TRUE(spinMainLoopUntil([&] { return player->conductor()->location() >= 0.25; }))
        << "the song stands at " << player->conductor()->location() << " s";
    EXPECT_TRUE(player->conductor()->isRunning());

    // Rebuilds try the source again and tell the same cause no more.
    delegate->stream()->devicesChanged();
    EXPECT_TRUE(delegate->stream()->isRunning());
    EXPECT_EQ(presentedAlerts().size(), 1);
    mainMenuItem(QStringLiteral("togglePlayback:"))->trigger();
}

// After the taken port's alert the user chooses another port in the
// Settings sheet, as the alert says: the source receives at once. A port
// another program holds, chosen while it receives, is told as at start,
// and the unit's error is that port's.
TEST_F(ApplicationDelegateTest, APortChosenInTheSettingsSheetTakesEffectAtOnce)
{
    const HeldUDPPort held;
    ASSERT_NE(held.port(), 0);
    storeNetworkOnPort(*defaults, held.port());
    launch();
    ASSERT_TRUE(delegate->stream() && delegate->stream()->isRunning());
    EXPECT_EQ(presentedAlerts(), QStringList{portTakenAlert(held.port())});
    ZEPNetworkReceiveAudioUnit &unit = networkUnit(*delegate->stream());
    EXPECT_EQ(receiveError(unit), EADDRINUSE);

    PreferencesPanel &panel = delegate->preferencesPanel();
    QWidget *sheet = openNetworkSheet(panel);
    ASSERT_TRUE(sheet);
    auto *port = sheet->findChild<QSpinBox *>(QStringLiteral("port"));
    typeValue(port, 0); // one the system picks
    ASSERT_TRUE(spinMainLoopUntil([&] { return unit.boundPort() != 0; }));
    EXPECT_EQ(receiveError(unit), 0);
    const QString sender = QStringLiteral("import socket, struct\n"
                                          "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                          "for k in range(20):\n"
                                          "    header = struct.pack('>BBHII', 0x80, 96, k, 480 * k, 0x4321)\n"
                                          "    s.sendto(header + bytes(480 * 2 * 3), ('127.0.0.1', %1))\n")
                               .arg(unit.boundPort());
    TestTool::python(sender);
    EXPECT_TRUE(spinMainLoopUntil([&] { return unit.packetsAccepted() >= 20; }))
        << unit.packetsAccepted() << " accepted, " << unit.packetsRejected() << " rejected";
    EXPECT_EQ(presentedAlerts().size(), 1);

    typeValue(port, held.port());
    ASSERT_TRUE(spinMainLoopUntil([&] { return presentedAlerts().size() == 2; }));
    EXPECT_EQ(presentedAlerts().last(), portTakenAlert(held.port()));
    EXPECT_EQ(receiveError(unit), EADDRINUSE);
    EXPECT_EQ(unit.boundPort(), 0);
    EXPECT_EQ(port->value(), held.port()) << "the field shows the port the alert names";
    EXPECT_TRUE(delegate->stream()->isRunning());
    panel.window()->close();
}

// The Settings sheet, open while thousands of datagrams that are no RTP
// and then an L16 stream (to the L24 default) reach the source's real
// socket: the counts' line, four digits and more, and the advice stand
// whole within the sheet and the window, and Done is still there.
TEST_F(ApplicationDelegateTest, TheNetworkSheetShowsItsCountsAndAdviceWhole)
{
    launch();
    ASSERT_TRUE(delegate->stream());
    PreferencesPanel &panel = delegate->preferencesPanel();
    QWidget *sheet = openNetworkSheetWithTheSourceOn(*delegate->stream(), panel);
    ASSERT_TRUE(sheet);
    QWidget *window = panel.window();
    ZEPNetworkReceiveAudioUnit &unit = networkUnit(*delegate->stream());
    ASSERT_TRUE(spinMainLoopUntil([&] { return unit.boundPort() != 0; }));
    const QString sender = QStringLiteral("import socket, struct, time\n"
                                          "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                          "for k in range(5000):\n"
                                          "    s.sendto(b'not rtp', ('127.0.0.1', %1))\n"
                                          "    if k % 50 == 49: time.sleep(0.001)\n"
                                          "for k in range(100):\n"
                                          "    header = struct.pack('>BBHII', 0x80, 96, k, 48 * k, 0x4321)\n"
                                          "    s.sendto(header + bytes(48 * 2 * 2), ('127.0.0.1', %1))\n"
                                          "    time.sleep(0.001)\n")
                               .arg(unit.boundPort());
    TestTool::python(sender);
    auto *reception = sheet->findChild<QLabel *>(QStringLiteral("reception"));
    auto *mismatch = sheet->findChild<QLabel *>(QStringLiteral("mismatch"));
    ASSERT_TRUE(reception && mismatch);
    ASSERT_TRUE(spinMainLoopUntil([&] { return unit.packetsRejected() >= 1000 && mismatch->isVisible(); }))
        << unit.packetsRejected() << " refused";
    ASSERT_TRUE(spinMainLoopUntil([&] {
        return reception->text().contains(QStringLiteral("refused: %1").arg(unit.packetsRejected()));
    })) << reception->text().toStdString();
    EXPECT_EQ(mismatch->text(), "Packets of 48 frames by their timestamps, 32 as L24 stereo: the sender may send L16.");

    const QRect inWindow = window->rect();
    const QRect inSheet = sheet->rect();
    const auto place = [](QWidget *widget, QWidget *in) { return QRect(widget->mapTo(in, QPoint()), widget->size()); };
    EXPECT_GE(reception->width(), reception->sizeHint().width()) << reception->text().toStdString();
    EXPECT_GE(mismatch->height(), mismatch->heightForWidth(mismatch->width()));
    auto *done = sheet->findChild<QPushButton *>(QStringLiteral("closeNetworkConfigureSheet"));
    ASSERT_TRUE(done);
    for (QWidget *shown : std::initializer_list<QWidget *>{reception, mismatch, done}) {
        SCOPED_TRACE(shown->objectName().toStdString());
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(inSheet.contains(place(shown, sheet)));
        EXPECT_TRUE(inWindow.contains(place(shown, window)));
    }
    for (QWidget *row : sheet->findChildren<QWidget *>()) {
        if (row->isVisible() && row != reception && row->parentWidget() == reception->parentWidget()) {
            EXPECT_FALSE(place(row, sheet).intersects(place(reception, sheet))) << row->objectName().toStdString();
        }
    }
    panel.window()->close();
}

// PipeWire's RTP sink sends 320-frame packets (6.7 ms), longer than the
// default jitter buffer of 5 ms. With L16 chosen in the Settings sheet, as
// the user opens it, and its packets at the source's real socket, the
// sheet shows beside the 5 ms chosen the 13.3 ms in use (two packets),
// and the 5 ms stays chosen and stored; a depth the user then chooses
// above that is the one in use.
TEST_F(ApplicationDelegateTest, TheNetworkSheetShowsTheDepthInUseBesideTheOneChosen)
{
    launch();
    ASSERT_TRUE(delegate->stream());
    PreferencesPanel &panel = delegate->preferencesPanel();
    QWidget *sheet = openNetworkSheetWithTheSourceOn(*delegate->stream(), panel);
    ASSERT_TRUE(sheet);
    QWidget *window = panel.window();
    auto *chosen = sheet->findChild<QSpinBox *>(QStringLiteral("jitterDepth"));
    auto *inUse = sheet->findChild<QLabel *>(QStringLiteral("jitterDepthInUse"));
    auto *encoding = sheet->findChild<QComboBox *>(QStringLiteral("encoding"));
    ASSERT_TRUE(chosen && inUse && encoding);
    EXPECT_EQ(chosen->value(), 5);
    EXPECT_TRUE(spinMainLoopUntil([&] { return inUse->text() == "in use: 5.0 ms"; })) << inUse->text().toStdString();
    EXPECT_TRUE(inUse->isVisible());
    EXPECT_TRUE(window->rect().contains(QRect(inUse->mapTo(window, QPoint()), inUse->size())));
    QTest::keyClick(encoding, Qt::Key_Up); // from L24, the default, to L16 above it
    ASSERT_EQ(encoding->currentText(), "L16");

    ZEPNetworkReceiveAudioUnit &unit = networkUnit(*delegate->stream());
    ASSERT_TRUE(spinMainLoopUntil([&] { return unit.boundPort() != 0; }));
    const QString sender = QStringLiteral("import socket, struct\n"
                                          "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                          "for k in range(20):\n"
                                          "    header = struct.pack('>BBHII', 0x80, 127, k, 320 * k, 0x2727)\n"
                                          "    s.sendto(header + bytes(320 * 2 * 2), ('127.0.0.1', %1))\n")
                               .arg(unit.boundPort());
    TestTool::python(sender);
    EXPECT_TRUE(spinMainLoopUntil([&] { return inUse->text() == "in use: 13.3 ms"; }))
        << inUse->text().toStdString() << "; " << unit.packetsAccepted() << " packets played";
    EXPECT_EQ(chosen->value(), 5) << "the depth chosen stays";
    EXPECT_EQ(networkConfiguration(*delegate->stream()).value(QStringLiteral("jitterDepth")), 5);

    typeValue(chosen, 40);
    EXPECT_TRUE(spinMainLoopUntil([&] { return inUse->text() == "in use: 40.0 ms"; })) << inUse->text().toStdString();
    EXPECT_EQ(networkConfiguration(*delegate->stream()).value(QStringLiteral("jitterDepth")), 40);
    panel.window()->close();
}

// What the Settings sheet sets comes back at the next start; a stored
// value the source refuses is told, by name and value, and the default
// takes its place while the other values are kept.
TEST_F(ApplicationDelegateTest, NetworkSettingsSurviveARestartAndABadStoredOneIsReplaced)
{
    launch();
    setNetworkSourcePort(*delegate->stream()); // one the system picks, at this start and the next
    PreferencesPanel &panel = delegate->preferencesPanel();
    auto *pane = openInputPane(panel);
    ASSERT_TRUE(pane);
    ControlPresses::press(pane->networkEnabledButton());
    QWidget *sheet = openNetworkSheet(panel);
    ASSERT_TRUE(sheet);
    ControlPresses::type(sheet->findChild<QLineEdit *>(QStringLiteral("address")), QStringLiteral("127.0.0.1"));
    typeValue(sheet->findChild<QSpinBox *>(QStringLiteral("numberOfChannels")), 8);
    typeValue(sheet->findChild<QSpinBox *>(QStringLiteral("jitterDepth")), 40);
    auto *encoding = sheet->findChild<QComboBox *>(QStringLiteral("encoding"));
    ASSERT_TRUE(encoding);
    QTest::keyClick(encoding, Qt::Key_Up); // from L24, the default, to L16 above it
    ControlPresses::press(sheet->findChild<QPushButton *>(QStringLiteral("closeNetworkConfigureSheet")));
    const QVariantMap set{{"address", "127.0.0.1"}, {"source", ""},      {"interface", ""},  {"port", 0},
                          {"numberOfChannels", 8},  {"jitterDepth", 40}, {"encoding", "L16"}};
    EXPECT_EQ(networkConfiguration(*delegate->stream()), set);
    panel.window()->close();

    relaunch();
    EXPECT_EQ(networkConfiguration(*delegate->stream()), set);
    EXPECT_NE(networkUnit(*delegate->stream()).boundPort(), 0) << "on a port the system picked";
    EXPECT_TRUE(presentedAlerts().isEmpty()) << presentedAlerts().join(QLatin1Char('\n')).toStdString();

    const struct
    {
        const char *what;
        QVariant stored;
        QVariantMap restored;
        QString alert;
    } cases[] = {
        {"values out of range or of another type",
         QVariantMap{{"address", "127.0.0.1"},
                     {"port", 70000},
                     {"numberOfChannels", 4},
                     {"encoding", "L20"},
                     {"jitterDepth", "ten"}},
         QVariantMap{{"address", "127.0.0.1"},
                     {"source", ""},
                     {"interface", ""},
                     {"port", 5004},
                     {"numberOfChannels", 4},
                     {"jitterDepth", 5},
                     {"encoding", "L24"}},
         QStringLiteral("Restoring the network settings failed because the stored UDP port “70000” is not valid, so "
                        "the default is used: 5004; the stored encoding “L20” is not valid, so the default is used: "
                        "L24; the stored jitter buffer “ten” is not valid, so the default is used: 5.")},
        {"not a dictionary", QStringLiteral("port=5006"),
         QVariantMap{{"address", "0.0.0.0"},
                     {"source", ""},
                     {"interface", ""},
                     {"port", 5004},
                     {"numberOfChannels", 2},
                     {"jitterDepth", 5},
                     {"encoding", "L24"}},
         QStringLiteral("Restoring the network settings failed because the stored settings are not a dictionary, so "
                        "the defaults are used.")},
    };
    // Off, so that no start receives on the default port.
    ASSERT_TRUE(defaults->setObject(false, QStringLiteral("networkEnabled")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(defaults->setObject(c.stored, QStringLiteral("networkConfiguration")));
        alerts.clear();
        relaunch();
        EXPECT_EQ(presentedAlerts(), QStringList{c.alert});
        EXPECT_EQ(networkConfiguration(*delegate->stream()), c.restored);
        EXPECT_EQ(defaults->dictionaryForKey(QStringLiteral("networkConfiguration")), c.restored)
            << "stored as restored";
        alerts.clear();
        relaunch();
        EXPECT_TRUE(presentedAlerts().isEmpty()) << "told once";
        EXPECT_EQ(networkConfiguration(*delegate->stream()), c.restored);
    }
}

TEST_F(ApplicationDelegateTest, PreferencesOpenFromTheMenuAndFromTheStreamErrorsRecovery)
{
    launch();
    QAction *preferences = mainMenuItem(QStringLiteral("openPreferences:"));
    ASSERT_TRUE(preferences);
    preferences->trigger();
    PreferencesPanel &panel = delegate->preferencesPanel();
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_EQ(panel.currentPane(), QStringLiteral("GeneralPreferencesPane"));
    if (QMenu *windows = ZEPApplication::sharedApplication()->windowsMenu()) {
        Q_EMIT windows->aboutToShow();
        for (const QAction *item : windows->actions())
            EXPECT_NE(item->text(), panel.window()->windowTitle()) << "never in the Windows menu";
    }

    const auto error =
        StreamError::errorWithCode(StreamError::NoSourceEnabled, QStringLiteral("Initializing the stream"));
    EXPECT_TRUE(error->attemptRecovery(1));
    EXPECT_EQ(panel.currentPane(), QStringLiteral("InputPreferencesPane")) << "even with another pane current";
    EXPECT_EQ(&delegate->preferencesPanel(), &panel) << "one panel for the process";
    panel.window()->close();
}

// With the player as the default input, the meters of a first launch (the
// default set, restored) and a level meter made from the Meters menu
// straight after launch measure the player: their presets name bundles by
// description only ("left", "stereo"), which the player's bundles answer
// once they have their channels. None measures the input device.
TEST_F(ApplicationDelegateTest, MetersMadeAtLaunchFindThePlayerWhenItIsTheDefaultInput)
{
    const struct
    {
        const char *path;
        std::optional<QVariantList> storedMeters; // none: the default set is restored
        const char *newMeterClass; // made from the Meters menu after launch when given
    } cases[] = {
        {"default set restored at launch", std::nullopt, nullptr},
        {"new meter right after launch", QVariantList(), "LevelMeter"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.path);
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        defaults = std::make_unique<ZEPUserDefaults>(path(QString::fromLatin1(entry.path) + QStringLiteral(".plist")));
        ASSERT_TRUE(defaults->setObject(QStringLiteral("player"), QStringLiteral("defaultInput")));
        if (entry.storedMeters) {
            ASSERT_TRUE(defaults->setObject(*entry.storedMeters, QStringLiteral("meters")));
        }
        MeterWindowCompanions::install();
        launch();
        if (entry.newMeterClass) {
            QAction *newMeter = mainMenuItem(QStringLiteral("createMeter:"), QString::fromLatin1(entry.newMeterClass));
            ASSERT_TRUE(newMeter);
            clickMenuItem(*newMeter);
        }
        ASSERT_FALSE(delegate->meters().empty());

        // The source of each bundle an enabled trace measures ("none" for
        // a trace without one).
        std::set<std::string> sources;
        for (const auto &meter : delegate->meters())
            for (const auto &trace : meter->traces()) {
                if (!trace->isEnabled())
                    continue;
                for (const Bundle *bundle : trace->measuredBundles()) {
                    sources.insert(bundle ? bundle->deviceUID().toStdString() : "none");
                    if (bundle) {
                        EXPECT_TRUE(bundle->isAvailable() && bundle->countOfChannelIndexes() > 0)
                            << bundle->identifier().toStdString();
                    }
                }
            }
        EXPECT_EQ(sources, std::set<std::string>{"player"});
    }
}
