#include "application/ApplicationDelegate.h"

#include "application/Analytics.h"
#include "application/CrashReporter.h"
#include "application/EmptyStateWindow.h"
#include "application/SetDocument.h"
#include "assistant/MeterAssistant.h"
#include "devices/ZEPAudioDevice.h"
#include "foundation/ZEPFormat.h"
#include "foundation/ZEPLocalizedString.h"
#include "foundation/ZEPMainQueue.h"
#include "foundation/ZEPNotificationCenter.h"
#include "foundation/ZEPPropertyList.h"
#include "foundation/ZEPURLExtension.h"
#include "foundation/ZEPUserDefaults.h"
#include "graph/ZEPChannelRouter.h"
#include "meters/model/Meter.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Gradient.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowController.h"
#include "player/Player.h"
#include "preferences/PreferencesPanel.h"
#include "stream/Stream.h"
#include "ui/ZEPApplication.h"
#include "ui/ZEPCommand.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <algorithm>

namespace {

const QString defaultSetPath = QStringLiteral(":/app/defaultSet.plist");
constexpr qint64 maximumRouterTies = 48;
constexpr double fullScreenFadeSeconds = 0.3;

ApplicationDelegate *sharedDelegate = nullptr;

} // namespace

// ---- construction ----

ApplicationDelegate::ApplicationDelegate(ZEPUserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults), alive_(std::make_shared<ApplicationDelegate *>(this))
{
    const ZEPAudioDeviceRef output = ZEPAudioDevice::defaultOutputDevice();
    const ZEPAudioDeviceRef input = ZEPAudioDevice::defaultInputDevice();
    defaults_.registerDefaults(
        registrationDefaults(input ? input->UID() : QString(), output ? qint64(output->deviceID()) : -1,
                             output ? output->UID() : QString(), output ? output->numberOfOutputChannels() : 0));

    // A folder that cannot be made is no reason not to start.
    const QUrl music = musicFolder();
    if (!music.isEmpty() && !ZEPURLExtension::existsAsDirectory(music))
        (void)ZEPURLExtension::createDirectory(music);

    lists_ = std::make_unique<ApplicationLists>(defaults);
    sharedDelegate = this;
    MeterList::setShared(this);
}

ApplicationDelegate::~ApplicationDelegate()
{
    devicesChanged_.reset();
    alive_.reset();
    // The render thread stops before anything it renders into is released.
    if (stream_)
        (void)stream_->stop(); // every head stops even when one fails, and there is no one left to tell
    // The meters' windows and the player go before the stream they use.
    meters_.clearWithoutAnnouncing();
    player_.reset();
    if (MeterList::shared() == this)
        MeterList::setShared(nullptr);
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

ApplicationDelegate *ApplicationDelegate::shared() noexcept
{
    return sharedDelegate;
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
    // A failed count is ZEPAudioDeviceNotFound, never a size.
    const qint64 ties =
        outputChannels == ZEPAudioDeviceNotFound ? 0 : std::clamp<qint64>(outputChannels, 0, maximumRouterTies);
    auto router = ZEPAudioRouter::router();
    for (qint64 channel = 0; channel < ties; ++channel)
        router->tieInputChannel(quint64(channel), quint64(channel));
    return router->properties();
}

QVariantMap ApplicationDelegate::registrationDefaults(const QString &inputDeviceUID, qint64 outputDeviceID,
                                                      const QString &outputDeviceUID, qint64 outputChannels)
{
    QVariantMap defaults{
        {DefaultsKey::inputDeviceEnabled, true},
        {DefaultsKey::networkEnabled, false},
        {DefaultsKey::playerEnabled, true},
        {DefaultsKey::defaultInput, QStringLiteral("inputDevice")},
        {DefaultsKey::playerNumberOfChannels, qint64(2)},
        {DefaultsKey::networkNumberOfChannels, qint64(2)},
        {DefaultsKey::delayUnits, QStringLiteral("ms")},
        {DefaultsKey::gridBrightness, 0.21},
        {DefaultsKey::tipSize, QStringLiteral("medium")},
        {DefaultsKey::releaseChannel, QStringLiteral("stable")},
        {DefaultsKey::bundles, ApplicationLists::defaultBundles()},
        {DefaultsKey::productWebSite, QStringLiteral("https://mirovan.norvastel-engineering.com")},
        {DefaultsKey::supportWebSite, QStringLiteral("https://support.norvastel-engineering.com")},
        {DefaultsKey::whatsNewWebPage, QStringLiteral("https://mirovan.norvastel-engineering.com/whats-new")},
    };
    if (!inputDeviceUID.isEmpty())
        defaults.insert(DefaultsKey::inputDeviceUID, inputDeviceUID);
    if (outputDeviceID >= 0) {
        if (!outputDeviceUID.isEmpty())
            defaults.insert(DefaultsKey::outputDeviceUID, outputDeviceUID);
        defaults.insert(DefaultsKey::outputDeviceRouterPrefix + QString::number(outputDeviceID),
                        defaultRouterProperties(outputChannels));
    }
    return defaults;
}

QUrl ApplicationDelegate::musicFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return music.isEmpty() ? QUrl() : QUrl::fromLocalFile(music + QStringLiteral("/Mirovan"));
}

// ---- launch and quit ----

void ApplicationDelegate::applicationWillFinishLaunching()
{
    lists_->load();
    lists_->install();

    // The notification comes on the device listener thread; the lists
    // belong to the main thread.
    std::weak_ptr<ApplicationDelegate *> alive = alive_;
    devicesChanged_ = ZEPNotificationCenter::defaultCenter().observe(
        QStringLiteral("ZEPAudioDeviceDevicesChanged"), nullptr, [alive](const ZEPNotification &) {
            ZEPMainQueue::async([alive] {
                if (auto delegate = alive.lock())
                    (*delegate)->lists().validateBundlesForAudioDevices();
            });
        });

    findWindowsMenu();

    StreamError::setPreferencesPanelOpener([alive](const QString &pane) {
        if (auto delegate = alive.lock())
            (*delegate)->preferencesPanel().openPane(pane);
    });
    ZEPErrorRef error;
    stream_ = Stream::make(this, &error);
    if (!stream_)
        presentError(error);

    makeBackgroundWindow();
}

bool ApplicationDelegate::applicationOpenFile(const QString &path)
{
    openFiles({path});
    return true;
}

void ApplicationDelegate::openFiles(const QStringList &paths)
{
    QList<ZEPErrorRef> problems;
    for (const QString &path : paths) {
        ZEPErrorRef problem;
        // Only a document that opened takes the place of the stored meters: a
        // failed one must not leave an empty list to be stored at quit.
        if (openSetAtURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), problem))
            didOpenFileFromFinder_ = true;
        if (problem)
            problems.append(problem);
    }
    // One alert, not a stack of them to click away one by one.
    presentError(SetDocument::problemOfSeveral(problems));
}

void ApplicationDelegate::applicationDidFinishLaunching()
{
    CrashReporter::start();
    const auto customCount = [](const auto &list) {
        return quint64(std::count_if(list.begin(), list.end(), [](const auto &entry) { return entry->isCustom(); }));
    };
    Analytics::send(QStringLiteral("Launched"),
                    {{QStringLiteral("Custom Ballistics"), QVariant::fromValue(customCount(lists_->ballistics()))},
                     {QStringLiteral("Custom Gradients"), QVariant::fromValue(customCount(lists_->gradients()))}});
    if (!didOpenFileFromFinder_)
        restoreMeters();
    showMeterWindows();
    player_ = std::make_unique<Player>(defaults_);
    didFinishLaunching_ = true;
    updateEmptyState();
    // Settings that could not be read were set aside and the meters start
    // afresh: the user learns why, and where the old file is.
    presentError(defaults_.loadProblem());
}

void ApplicationDelegate::applicationWillTerminate()
{
    // Quitting goes on; the log keeps why the meters were not stored.
    ZEPErrorRef error;
    if (!defaults_.setObject(storedMeters(meters()), Key::meters, &error) && error)
        error->log();
    if (!defaults_.synchronize(&error) && error)
        error->log();
}

void ApplicationDelegate::restoreMeters()
{
    std::optional<QVariantList> stored = defaults_.arrayForKey(Key::meters);
    if (!stored) {
        const QVariant resource = ZEPPropertyList::readFile(defaultSetPath);
        stored = ZEPPlist::isArray(resource) ? resource.toList() : QVariantList();
    }
    const Meters restored = metersFromDictionaries(*stored);
    insertMeters(restored, ZEPListIndexes::allIndexes(restored.size()));
}

void ApplicationDelegate::findWindowsMenu() const
{
    ZEPApplication *application = ZEPApplication::sharedApplication();
    QMenu *mainMenu = application ? application->mainMenu() : nullptr;
    if (!mainMenu)
        return;
    const QString title = ZEPLocalizedString(QStringLiteral("Commands_windowMenu_window"));
    for (QAction *item : mainMenu->actions())
        if (item->menu() && item->text() == title)
            application->setWindowsMenu(item->menu());
}

void ApplicationDelegate::makeBackgroundWindow()
{
    backgroundWindow_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    backgroundWindow_->setAttribute(Qt::WA_QuitOnClose, false);
    QPalette palette = backgroundWindow_->palette();
    palette.setColor(QPalette::Window, Qt::black);
    backgroundWindow_->setPalette(palette);
    backgroundWindow_->setAutoFillBackground(true);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        backgroundWindow_->setGeometry(screen->geometry());
    backgroundWindow_->setWindowOpacity(0);
}

// ---- the empty state ----

void ApplicationDelegate::scheduleEmptyStateUpdate()
{
    if (!didFinishLaunching_ || emptyStateUpdatePending_)
        return;
    emptyStateUpdatePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            emptyStateUpdatePending_ = false;
            updateEmptyState();
        },
        Qt::QueuedConnection);
}

void ApplicationDelegate::updateEmptyState()
{
    const bool noMeterWindow = shownMeterWindows().isEmpty();
    if (noMeterWindow && !emptyStateWindow_)
        emptyStateWindow_ = std::make_unique<EmptyStateWindow>();
    if (emptyStateWindow_)
        emptyStateWindow_->setVisible(noMeterWindow);
}

void ApplicationDelegate::bringWindowsToFront() const
{
    QList<QWidget *> windows = shownMeterWindows();
    if (emptyStateWindow_ && emptyStateWindow_->isVisible())
        windows.append(emptyStateWindow_.get());
    for (QWidget *window : windows)
        window->raise();
    if (!windows.isEmpty())
        windows.constLast()->activateWindow();
}

// ---- the meters list ----

void ApplicationDelegate::insertMeters(const Meters &meters, const QList<quint64> &indexes)
{
    if (meters_.insert(meters, indexes))
        scheduleEmptyStateUpdate();
}

void ApplicationDelegate::removeMetersAtIndexes(const QList<quint64> &indexes)
{
    // Observers still hold the removed meters through the change's values.
    if (!meters_.remove(indexes).empty())
        scheduleEmptyStateUpdate();
}

QWidget *ApplicationDelegate::fullScreenWindow() const
{
    return isFullScreen() ? backgroundWindow_.get() : nullptr;
}

ApplicationDelegate::Meters ApplicationDelegate::metersFromDictionaries(const QVariantList &dictionaries,
                                                                        SetDocument::Skips *skips)
{
    Meters meters;
    SetDocument::Skips skipped;
    for (const QVariant &entry : dictionaries) {
        const QVariantMap properties = entry.toMap();
        const QString className = ZEPPlist::isDictionary(entry) ? Meter::storedClassName(properties) : QString();
        ZEPErrorRef error;
        auto meter = className.isEmpty() ? nullptr : Meter::meterWithClassName(className, &error);
        if (!meter) {
            if (error)
                error->log();
            else
                qWarning("A stored meter is no dictionary naming its kind; skipped");
            ++skipped.count;
            if (skipped.unknownKind.isEmpty() && !className.isEmpty() && !MeterRegistry::shared().contains(className))
                skipped.unknownKind = className;
            continue;
        }
        // A meter that does not take its settings keeps its defaults.
        if (!meter->setProperties(properties, &error) && error)
            error->log();
        meters.push_back(meter);
    }
    if (skips)
        *skips = skipped;
    return meters;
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
    const QString fileName = url.fileName();
    ZEPErrorRef fileError;
    const SetDocument document = SetDocument::fromFile(url.toLocalFile(), &fileError);
    bool opened = false;
    if (fileError) {
        problem = SetDocument::unreadableFileProblem(fileName, fileError);
    } else if (document.isReadable()) {
        SetDocument::Skips skips;
        const Meters made = metersFromDictionaries(document.meters(), &skips);
        // A document whose every meter was left out opens nothing: the
        // open meters stay, and so does the current document.
        opened = !made.empty() || skips.count == 0;
        if (opened) {
            removeMetersAtIndexes(ZEPListIndexes::allIndexes(meters_.count()));
            insertMeters(made, ZEPListIndexes::allIndexes(made.size()));
            fileURL_ = url;
        }
        problem = document.openingProblem(fileName, qsizetype(made.size()), skips);
    } else {
        problem = document.openingProblem(fileName, 0, {});
    }
    showMeterWindows();
    return opened;
}

void ApplicationDelegate::openHandedOverDocuments(const QStringList &paths)
{
    openFiles(paths);
    updateEmptyState();
    bringWindowsToFront();
}

QVariantList ApplicationDelegate::storedMeters(const Meters &meters)
{
    QVariantList stored;
    for (const auto &meter : meters)
        stored.append(meter->properties());
    return stored;
}

QVariantMap ApplicationDelegate::setDocument(const Meters &meters)
{
    return SetDocument::dictionary(storedMeters(meters));
}

bool ApplicationDelegate::saveSetToURL(const QUrl &url, ZEPErrorRef *error) const
{
    return ZEPPropertyList::writeFile(setDocument(meters()), url.toLocalFile(), ZEPPropertyList::Format::Binary, error);
}

bool ApplicationDelegate::saveSetAsURL(const QUrl &url, ZEPErrorRef *error)
{
    const bool saved = saveSetToURL(url, error);
    fileURL_ = url;
    return saved;
}

std::shared_ptr<Meter> ApplicationDelegate::createMeterOfClass(const QString &className, ZEPErrorRef *error)
{
    auto meter = Meter::meterWithClassName(className, error);
    if (!meter
        || !meter->setProperties(MeterPopoverController::defaultSettings(className, defaults_).value_or(QVariantMap()),
                                 error))
        return nullptr;
    insertObject(meter, countOfMeters());
    showMeterWindow(*meter, true);
    return meter;
}

// ---- windows ----

QWidget *ApplicationDelegate::meterWindow(const Meter &meter) const
{
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter.companions());
    return companions ? companions->window() : nullptr;
}

void ApplicationDelegate::showMeterWindow(Meter &meter, bool placeNew) const
{
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter.companions());
    if (!companions || !companions->window() || !companions->windowController())
        return;
    MeterWindow *window = companions->window();
    if (isFullScreen())
        attachToFullScreen(*window);
    // A new window goes where it hides the least of the others.
    if (placeNew)
        companions->windowController()->placeWhereItCoversLeast();
    companions->windowController()->showWindow();
}

void ApplicationDelegate::showMeterWindows() const
{
    // Without stored frames a set's windows would all stand where new
    // windows start, one on top of another: they are placed as new ones.
    std::vector<Meter *> unplaced;
    for (const auto &meter : meters_) {
        auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions());
        if (companions && companions->window() && !companions->window()->isVisible() && !companions->hasStoredFrame())
            unplaced.push_back(meter.get());
        else
            showMeterWindow(*meter);
    }
    for (Meter *meter : unplaced)
        showMeterWindow(*meter, true);
}

void ApplicationDelegate::attachToFullScreen(QWidget &window) const
{
    window.winId(); // both need their platform windows
    backgroundWindow_->winId();
    window.windowHandle()->setTransientParent(backgroundWindow_->windowHandle());
    window.raise();
}

QList<QWidget *> ApplicationDelegate::shownMeterWindows() const
{
    QList<QWidget *> windows;
    for (const auto &meter : meters_)
        if (QWidget *window = meterWindow(*meter); window && window->isVisible())
            windows.append(window);
    return windows;
}

bool ApplicationDelegate::anyTitleBarShown() const
{
    return std::any_of(meters_.begin(), meters_.end(), [this](const auto &meter) {
        auto *window = qobject_cast<MeterWindow *>(meterWindow(*meter));
        return window && !window->isTitleBarHidden();
    });
}

bool ApplicationDelegate::allMetersRunning() const
{
    return std::all_of(meters_.begin(), meters_.end(), [](const auto &meter) { return meter->isRunning(); });
}

void ApplicationDelegate::toggleAllTitleBars()
{
    const bool hide = anyTitleBarShown();
    for (const auto &meter : meters_)
        if (auto *window = qobject_cast<MeterWindow *>(meterWindow(*meter)))
            window->setTitleBarHidden(hide);
}

void ApplicationDelegate::togglePauseAll()
{
    const bool running = !allMetersRunning();
    for (const auto &meter : meters_)
        meter->setRunning(running);
}

void ApplicationDelegate::clearAll()
{
    for (const auto &meter : meters_)
        MeterWindowController::clearTraces(*meter);
}

// ---- full screen ----

bool ApplicationDelegate::isFullScreen() const
{
    return backgroundWindow_ && backgroundWindow_->isFullScreen();
}

void ApplicationDelegate::toggleAppFullScreen()
{
    if (!backgroundWindow_)
        return;
    if (isFullScreen()) {
        startCustomAnimationToExitFullScreen(fullScreenFadeSeconds);
    } else {
        backgroundWindow_->setWindowOpacity(0);
        backgroundWindow_->showFullScreen();
        startCustomAnimationToEnterFullScreen(fullScreenFadeSeconds);
    }
}

QList<QWidget *> ApplicationDelegate::customWindowsToEnterFullScreen() const
{
    QList<QWidget *> windows{backgroundWindow_.get()};
    windows.append(shownMeterWindows());
    return windows;
}

QList<QWidget *> ApplicationDelegate::customWindowsToExitFullScreen() const
{
    QList<QWidget *> windows;
    for (QWidget *window : shownMeterWindows())
        if (window->windowHandle() && window->windowHandle()->transientParent() == backgroundWindow_->windowHandle())
            windows.prepend(window);
    windows.append(backgroundWindow_.get());
    return windows;
}

void ApplicationDelegate::startCustomAnimationToEnterFullScreen(double duration)
{
    const QList<QWidget *> meterWindows = shownMeterWindows();
    // The background alone stays transparent.
    if (!backgroundWindow_ || meterWindows.isEmpty())
        return;
    for (QWidget *window : meterWindows)
        attachToFullScreen(*window);
    fadeBackground(duration, 1.0, false);
}

void ApplicationDelegate::startCustomAnimationToExitFullScreen(double duration)
{
    if (!backgroundWindow_)
        return;
    for (QWidget *window : shownMeterWindows())
        if (window->windowHandle())
            window->windowHandle()->setTransientParent(nullptr);
    fadeBackground(duration, 0.0, true);
}

void ApplicationDelegate::fadeBackground(double duration, double opacity, bool leaveFullScreen)
{
    QWidget *background = backgroundWindow_.get();
    const auto finish = [background, leaveFullScreen] {
        if (leaveFullScreen) {
            background->hide();
            background->setWindowState(background->windowState() & ~Qt::WindowFullScreen);
        }
    };
    if (duration <= 0) {
        background->setWindowOpacity(opacity);
        finish();
        return;
    }
    auto *animation = new QPropertyAnimation(background, "windowOpacity", background);
    animation->setDuration(int(duration * 1000));
    animation->setEndValue(opacity);
    QObject::connect(animation, &QPropertyAnimation::finished, background, finish);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- web pages and updates ----

QUrl ApplicationDelegate::webAddress(const QString &baseKey, const QString &path) const
{
    return QUrl(defaults_.stringForKey(baseKey).value_or(QString()) + path);
}

QUrl ApplicationDelegate::productPageURL(const QString &path) const
{
    return webAddress(DefaultsKey::productWebSite, path);
}

QUrl ApplicationDelegate::updateFeedURL() const
{
    const bool beta = defaults_.stringForKey(DefaultsKey::releaseChannel) == QStringLiteral("beta");
    return productPageURL(beta ? QStringLiteral("/sufeed-beta.rss") : QStringLiteral("/sufeed.rss"));
}

void ApplicationDelegate::openWebPage(const QString &baseKey, const QString &path) const
{
    const QUrl url = webAddress(baseKey, path);
    // Only web pages: a changed setting must not make us open a local file
    // or another program's scheme.
    if (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http"))
        QDesktopServices::openUrl(url);
}

// ---- commands ----

const QHash<QString, ApplicationDelegate::Action> &ApplicationDelegate::actions()
{
    using D = ApplicationDelegate;
    static const QHash<QString, Action> table{
        {QStringLiteral("checkForUpdates:"), [](D &d, QObject *) { d.checkForUpdates(); }},
        {QStringLiteral("openPreferences:"), [](D &d, QObject *sender) { d.openPreferences(sender); }},
        {QStringLiteral("openWhatsNew:"), [](D &d, QObject *) { d.openWebPage(DefaultsKey::whatsNewWebPage); }},
        {QStringLiteral("openSupport:"), [](D &d, QObject *) { d.openWebPage(DefaultsKey::supportWebSite); }},
        {QStringLiteral("openUserGuideAsiBooks:"),
         [](D &d, QObject *) {
             d.openWebPage(DefaultsKey::productWebSite, QStringLiteral("/downloads/MirovanUserGuide.ibooks"));
         }},
        {QStringLiteral("openUserGuideAsPDF:"),
         [](D &d, QObject *) {
             d.openWebPage(DefaultsKey::productWebSite, QStringLiteral("/downloads/MirovanUserGuide.pdf"));
         }},
        {QStringLiteral("openPlayer:"),
         [](D &d, QObject *) {
             if (d.player_)
                 d.player_->showWindow();
         }},
        {QStringLiteral("openSet:"), [](D &d, QObject *) { d.openSet(); }},
        {QStringLiteral("saveSet:"), [](D &d, QObject *) { d.saveSet(); }},
        {QStringLiteral("saveSetAs:"), [](D &d, QObject *) { d.saveSetAs(); }},
        {QStringLiteral("createMeter:"), [](D &d, QObject *sender) { d.createMeter(sender); }},
        {QStringLiteral("openMeterAssistant:"), [](D &, QObject *) { MeterAssistant::open(&Analytics::send); }},
        {QStringLiteral("toggleAppFullScreen:"), [](D &d, QObject *) { d.toggleAppFullScreen(); }},
        {QStringLiteral("toggleAllTitleBars:"), [](D &d, QObject *) { d.toggleAllTitleBars(); }},
        {QStringLiteral("togglePauseAll:"), [](D &d, QObject *) { d.togglePauseAll(); }},
        {QStringLiteral("clearAll:"), [](D &d, QObject *) { d.clearAll(); }},
        {QStringLiteral("togglePlayback:"),
         [](D &d, QObject *) {
             if (d.player_)
                 d.player_->togglePlayback();
         }},
        {QStringLiteral("previous:"),
         [](D &d, QObject *) {
             if (d.player_)
                 d.player_->previous();
         }},
        {QStringLiteral("next:"),
         [](D &d, QObject *) {
             if (d.player_)
                 d.player_->next();
         }},
    };
    return table;
}

bool ApplicationDelegate::respondsToAction(const QString &action) const
{
    return actions().contains(action);
}

void ApplicationDelegate::performAction(const QString &action, QObject *sender)
{
    if (const Action perform = actions().value(action))
        perform(*this, sender);
}

bool ApplicationDelegate::validateAction(const QString &action, QAction *item)
{
    const auto retitle = [item](const char *key) {
        if (!item)
            return;
        // The item's text carries its shortcut after a tab: keep it.
        const QString text = item->text();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        item->setText(ZEPLocalizedString(QString::fromLatin1(key)) + (tab >= 0 ? text.mid(tab) : QString()));
    };
    if (action == QStringLiteral("saveSet:"))
        return !fileURL_.isEmpty();
    if (action == QStringLiteral("toggleAppFullScreen:"))
        retitle(isFullScreen() ? "Commands_windowMenu_toggleFullScreen_exit"
                               : "Commands_windowMenu_toggleFullScreen_enter");
    else if (action == QStringLiteral("toggleAllTitleBars:"))
        retitle(anyTitleBarShown() ? "Commands_windowMenu_toggleAllTitleBars_hide"
                                   : "Commands_windowMenu_toggleAllTitleBars_show");
    else if (action == QStringLiteral("togglePauseAll:"))
        retitle(allMetersRunning() ? "Commands_windowMenu_pauseAllMeters" : "Commands_windowMenu_unpauseAllMeters");
    return true;
}

QVariant ApplicationDelegate::representedObjectOf(const QObject *sender)
{
    if (const auto *item = qobject_cast<const QAction *>(sender))
        return item->data();
    if (const auto *command = dynamic_cast<const ZEPCommand *>(sender))
        return command->representedObject();
    return {};
}

void ApplicationDelegate::presentError(const ZEPErrorRef &error)
{
    if (error)
        error->alert();
}

PreferencesPanel &ApplicationDelegate::preferencesPanel()
{
    if (!preferencesPanel_)
        preferencesPanel_ = std::make_unique<PreferencesPanel>();
    return *preferencesPanel_;
}

void ApplicationDelegate::checkForUpdates()
{
    // Updates are never fetched or run here: the feed address tells which
    // release line the user follows, and the product page offers it.
    qInfo().noquote() << "Update feed:" << updateFeedURL().toString();
    openWebPage(DefaultsKey::productWebSite);
}

void ApplicationDelegate::openPreferences(QObject *sender)
{
    preferencesPanel().openPane(representedObjectOf(sender).toString());
}

void ApplicationDelegate::openSet()
{
    const QUrl url = QFileDialog::getOpenFileUrl(
        nullptr, QString(), QUrl(), ZEPLocalizedString(QStringLiteral("ApplicationDelegate_openSetFilter")));
    if (!url.isEmpty())
        openSetAtURL(url);
}

void ApplicationDelegate::saveSet()
{
    ZEPErrorRef error;
    if (!saveSetToURL(fileURL_, &error))
        presentError(error);
}

void ApplicationDelegate::saveSetAs()
{
    QFileDialog panel(nullptr, QString(), fileURL_.isEmpty() ? QString() : fileURL_.toLocalFile(),
                      ZEPLocalizedString(QStringLiteral("ApplicationDelegate_saveSetFilter")));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setDefaultSuffix(QStringLiteral("2.set"));
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty())
        return;
    ZEPErrorRef error;
    if (!saveSetAsURL(panel.selectedUrls().constFirst(), &error))
        presentError(error);
}

void ApplicationDelegate::createMeter(QObject *sender)
{
    ZEPErrorRef error;
    if (!createMeterOfClass(representedObjectOf(sender).toString(), &error))
        presentError(error);
}
