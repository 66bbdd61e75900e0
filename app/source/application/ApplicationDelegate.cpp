#include "application/ApplicationDelegate.h"

#include "application/Analytics.h"
#include "application/ApplicationCommands.h"
#include "application/ApplicationDefaults.h"
#include "application/ApplicationListsKeeper.h"
#include "application/CrashReporter.h"
#include "application/EmptyState.h"
#include "application/FullScreenBackground.h"
#include "application/MeterSet.h"
#include "application/MeterWindows.h"
#include "application/ProductWebPages.h"
#include "application/SingleInstance.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/model/Meter.h"
#include "player/Player.h"
#include "preferences/PreferencesPanel.h"
#include "stream/Stream.h"
#include "ui/application/ZEPApplication.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <utility>

namespace {

QList<QUrl> fileURLs(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    return urls;
}

} // namespace

// ---- construction ----

ApplicationDelegate::ApplicationDelegate(ZEPUserDefaults &defaults, QObject *parent)
    : QObject(parent),
      defaults_(defaults),
      meterSet_(std::make_unique<MeterSet>(*this, defaults)),
      alive_(std::make_shared<ApplicationDelegate *>(this))
{
    announceOnMainThreadOnly();
    ApplicationDefaults::registerForDefaultDevices(defaults_);
    ApplicationDefaults::makeMusicFolder();

    lists_ = std::make_unique<ApplicationListsKeeper>(defaults);
    fullScreen_ = std::make_unique<FullScreenBackground>([this] { return meterWindows_->shown(); });
    meterWindows_ = std::make_unique<MeterWindows>(*meterSet_, *fullScreen_);
    emptyState_ = std::make_unique<EmptyState>(*meterSet_, *meterWindows_);
    commands_ = std::make_unique<ApplicationCommands>(*this, *meterSet_, *meterWindows_);
    MeterList::setShared(this);
}

ApplicationDelegate::~ApplicationDelegate()
{
    alive_.reset();
    // The render thread stops before anything it renders into is released.
    if (stream_)
        (void)stream_->stop(); // every head stops even when one fails, and there is no one left to tell
    // The meters' windows and the player go before the stream they use.
    meterSet_->clearWithoutAnnouncing();
    player_.reset();
    if (MeterList::shared() == this)
        MeterList::setShared(nullptr);
}

std::unique_ptr<ApplicationDelegate>
ApplicationDelegate::launch(ZEPApplication &application, const QStringList &fileArguments, ZEPUserDefaults &defaults)
{
    auto delegate = std::make_unique<ApplicationDelegate>(defaults);
    ApplicationDelegate *raw = delegate.get();
    application.setDelegate(raw);
    application.finishLaunching([raw] { raw->applicationWillFinishLaunching(); });
    raw->openFiles(fileArguments);
    raw->applicationDidFinishLaunching();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, raw, [raw] { raw->applicationWillTerminate(); });
    // The last meter window closing leaves the empty-state window, whose
    // closing quits; Qt's own rule would quit with the meter window.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return delegate;
}

QStringList ApplicationDelegate::fileArguments(const QStringList &arguments)
{
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!optionsEnded && argument == QStringLiteral("--"))
            optionsEnded = true;
        else if (optionsEnded || !argument.startsWith(QLatin1Char('-')))
            files.append(argument);
    }
    return files;
}

// ---- defaults ----

QVariantMap ApplicationDelegate::defaultRouterProperties(qint64 outputChannels)
{
    return ApplicationDefaults::defaultRouterProperties(outputChannels);
}

QVariantMap ApplicationDelegate::registrationDefaults(const QString &inputDeviceUID, qint64 outputDeviceID,
                                                      const QString &outputDeviceUID, qint64 outputChannels)
{
    return ApplicationDefaults::registrationDefaults(inputDeviceUID, outputDeviceID, outputDeviceUID, outputChannels);
}

QUrl ApplicationDelegate::musicFolder()
{
    return ApplicationDefaults::musicFolder();
}

// ---- launch and quit ----

void ApplicationDelegate::applicationWillFinishLaunching()
{
    lists_->start();
    std::weak_ptr<ApplicationDelegate *> alive = alive_;
    // The meters' windows in the meters list's order.
    ApplicationCommands::findWindowsMenu([alive] {
        const auto delegate = alive.lock();
        return delegate ? (*delegate)->meterWindows_->shown() : QList<QWidget *>();
    });
    StreamError::setPreferencesPanelOpener([alive](const QString &pane) {
        if (auto delegate = alive.lock())
            (*delegate)->preferencesPanel().openPane(pane);
    });
    ZEPErrorRef error;
    stream_ = Stream::make(this, &error);
    if (!stream_)
        presentError(error);

    fullScreen_->makeWindow();
}

bool ApplicationDelegate::applicationOpenFile(const QString &path)
{
    openFiles({path});
    return true;
}

void ApplicationDelegate::openFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // Only a document that opened takes the place of the stored meters: a
    // failed one must not leave an empty list to be stored at quit.
    if (openSetsAfterAsking(fileURLs(paths)))
        didOpenFileFromFinder_ = true;
}

bool ApplicationDelegate::openSetsAfterAsking(const QList<QUrl> &urls)
{
    // Only one question is open at a time: what comes meanwhile waits for
    // its answer.
    if (handedOverWhileAsking_) {
        handedOverWhileAsking_->sets.append(urls);
        return false;
    }
    // The starts that hand over meanwhile are answered once their sets,
    // too, are open.
    QPointer<SingleInstance> handOvers = handOvers_;
    if (handOvers)
        handOvers->holdAnswers();
    handedOverWhileAsking_ = HandedOverWhileAsking{0, {}};
    const bool mayReplace = commands_->mayReplaceSet();
    const HandedOverWhileAsking joined = *std::exchange(handedOverWhileAsking_, std::nullopt);
    const bool opened = mayReplace && openSets(urls + joined.sets);
    // What a hand-over does once its own question is answered.
    if (joined.starts > 0) {
        emptyState_->update();
        emptyState_->bringWindowsToFront();
    }
    if (handOvers)
        handOvers->releaseAnswers();
    return opened;
}

bool ApplicationDelegate::openSets(const QList<QUrl> &urls)
{
    bool opened = false;
    QList<ZEPErrorRef> problems;
    for (const QUrl &url : urls) {
        ZEPErrorRef problem;
        opened = openSetAtURL(url, problem) || opened;
        if (problem)
            problems.append(problem);
    }
    // One alert, not a stack of them to click away one by one.
    presentError(SetDocument::problemOfSeveral(problems));
    return opened;
}

void ApplicationDelegate::applicationDidFinishLaunching()
{
    CrashReporter::start();
    Analytics::send(QStringLiteral("Launched"), lists_->customEntryCounts());
    if (!didOpenFileFromFinder_)
        meterSet_->restore();
    meterWindows_->showAll();
    // What was restored is what there is to lose, once the windows are placed.
    meterSet_->takeAsUnchanged();
    player_ = std::make_unique<Player>(defaults_, stream_);
    emptyState_->start();
    // Settings that could not be read were set aside and the meters start
    // afresh: the user learns why, and where the old file is.
    presentError(defaults_.loadProblem());
}

void ApplicationDelegate::applicationWillTerminate()
{
    meterSet_->store();
    if (player_)
        player_->applicationWillTerminate();
}

void ApplicationDelegate::takeHandOversFrom(SingleInstance &instance)
{
    handOvers_ = &instance;
    connect(&instance, &SingleInstance::documentsReceived, this, &ApplicationDelegate::openHandedOverDocuments);
}

void ApplicationDelegate::openHandedOverDocuments(const QStringList &paths)
{
    // A question about the meters is open (a hand-over's, or the user's
    // own): the documents join it, and nothing comes in front of it. The
    // one answer covers them all and opens them in the order they came, so
    // the newest set is the one left open.
    if (handedOverWhileAsking_) {
        ++handedOverWhileAsking_->starts;
        handedOverWhileAsking_->sets.append(fileURLs(paths));
        return;
    }
    // A question about the meters is asked over them.
    emptyState_->bringWindowsToFront();
    openFiles(paths);
    emptyState_->update();
    emptyState_->bringWindowsToFront();
}

// ---- the meters list ----

const ApplicationDelegate::Meters &ApplicationDelegate::meters() const noexcept
{
    return meterSet_->meters();
}

ZEPObservation ApplicationDelegate::observeMeters(ZEPObservable::Callback callback) const
{
    return meterSet_->observe(std::move(callback));
}

quint64 ApplicationDelegate::countOfMeters() const
{
    return meterSet_->count();
}

std::shared_ptr<Meter> ApplicationDelegate::objectInMetersAtIndex(quint64 index) const
{
    return meterSet_->at(index);
}

qint64 ApplicationDelegate::indexOfObjectInMeters(const Meter *meter) const
{
    return meterSet_->indexOf(meter);
}

void ApplicationDelegate::insertMeters(const Meters &meters, const QList<quint64> &indexes)
{
    meterSet_->insert(meters, indexes);
}

void ApplicationDelegate::removeMetersAtIndexes(const QList<quint64> &indexes)
{
    meterSet_->remove(indexes);
}

QWidget *ApplicationDelegate::fullScreenWindow() const
{
    return isFullScreen() ? fullScreen_->window() : nullptr;
}

ApplicationDelegate::Meters ApplicationDelegate::metersFromDictionaries(const QVariantList &dictionaries,
                                                                        SetDocument::Skips *skips)
{
    return MeterSet::metersFromDictionaries(dictionaries, skips);
}

// ---- set documents ----

bool ApplicationDelegate::openSetAtURL(const QUrl &url)
{
    ZEPErrorRef problem;
    const bool opened = openSetAtURL(url, problem);
    presentError(problem);
    return opened;
}

bool ApplicationDelegate::openSetAtURL(const QUrl &url, ZEPErrorRef &problem)
{
    const bool opened = meterSet_->open(url, problem);
    meterWindows_->showAll();
    // The set as read, with its windows placed, is what there is to lose.
    if (opened)
        meterSet_->takeAsUnchanged();
    return opened;
}

bool ApplicationDelegate::saveSetToURL(const QUrl &url, ZEPErrorRef *error)
{
    return meterSet_->saveToURL(url, error);
}

bool ApplicationDelegate::saveSetAsURL(const QUrl &url, ZEPErrorRef *error)
{
    return meterSet_->saveAsURL(url, error);
}

QUrl ApplicationDelegate::fileURL() const
{
    return meterSet_->fileURL();
}

void ApplicationDelegate::setFileURL(const QUrl &url)
{
    meterSet_->setFileURL(url);
}

QVariantMap ApplicationDelegate::setDocument(const Meters &meters)
{
    return MeterSet::setDocument(meters);
}

std::shared_ptr<Meter> ApplicationDelegate::createMeterOfClass(const QString &className, ZEPErrorRef *error)
{
    auto meter = meterSet_->create(className, error);
    if (meter)
        meterWindows_->show(*meter, true);
    return meter;
}

void ApplicationDelegate::addMeterAndShowIt(const std::shared_ptr<Meter> &meter)
{
    insertObject(meter, countOfMeters());
    meterWindows_->show(*meter, true);
}

// ---- commands ----

bool ApplicationDelegate::respondsToAction(const QString &action) const
{
    return commands_->respondsToAction(action);
}

void ApplicationDelegate::performAction(const QString &action, QObject *sender)
{
    commands_->performAction(action, sender);
}

bool ApplicationDelegate::validateAction(const QString &action, QAction *item)
{
    return commands_->validateAction(action, item);
}

void ApplicationDelegate::toggleAllTitleBars()
{
    meterWindows_->toggleAllTitleBars();
}

void ApplicationDelegate::togglePauseAll()
{
    meterSet_->togglePauseAll();
}

void ApplicationDelegate::clearAll()
{
    meterSet_->clearAll();
}

// ---- full screen ----

bool ApplicationDelegate::isFullScreen() const
{
    return fullScreen_->isFullScreen();
}

void ApplicationDelegate::toggleAppFullScreen()
{
    fullScreen_->toggle();
}

QList<QWidget *> ApplicationDelegate::customWindowsToEnterFullScreen() const
{
    return fullScreen_->windowsToEnter();
}

QList<QWidget *> ApplicationDelegate::customWindowsToExitFullScreen() const
{
    return fullScreen_->windowsToExit();
}

void ApplicationDelegate::startCustomAnimationToEnterFullScreen(double duration)
{
    fullScreen_->startEntering(duration);
}

void ApplicationDelegate::startCustomAnimationToExitFullScreen(double duration)
{
    fullScreen_->startExiting(duration);
}

// ---- web pages ----

QUrl ApplicationDelegate::updateFeedURL() const
{
    return ProductWebPages(defaults_).updateFeedURL();
}

QUrl ApplicationDelegate::productPageURL(const QString &path) const
{
    return ProductWebPages(defaults_).productPageURL(path);
}

// ---- parts ----

ApplicationLists &ApplicationDelegate::lists() const noexcept
{
    return lists_->lists();
}

QWidget *ApplicationDelegate::backgroundWindow() const noexcept
{
    return fullScreen_->window();
}

EmptyStateWindow *ApplicationDelegate::emptyStateWindow() const noexcept
{
    return emptyState_->window();
}

PreferencesPanel &ApplicationDelegate::preferencesPanel()
{
    if (!preferencesPanel_)
        preferencesPanel_ = std::make_unique<PreferencesPanel>(defaults_, &lists(), stream_.get());
    return *preferencesPanel_;
}

void ApplicationDelegate::presentError(const ZEPErrorRef &error)
{
    if (error)
        error->alert();
}
