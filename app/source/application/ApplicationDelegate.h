#pragma once

#include "application/SetDocument.h"
#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservation.h"
#include "foundation/system/ZEPError.h"
#include "meters/model/MeterList.h"
#include "meters/settings/DefaultsKey.h"
#include "stream/StreamModel.h"
#include "ui/commands/ZEPResponder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class ApplicationCommands;
class ApplicationLists;
class ApplicationListsKeeper;
class EmptyState;
class EmptyStateWindow;
class FullScreenBackground;
class Meter;
class MeterSet;
class MeterWindows;
class Player;
class PreferencesPanel;
class QAction;
class QWidget;
class SingleInstance;
class Stream;
class ZEPApplication;
class ZEPUserDefaults;

/*
    The application's one delegate: it registers the user defaults,
    prepares the user's Music folder, owns the ordered list of open meters
    (the model the processing graph follows: each change is one observable
    change of "meters", with the old and new values), the lists of
    ballistics, gradients and bundles, the stream, the black background
    window that carries full screen, the player and the preferences panel.
    It opens and saves set documents and answers the application-wide menu
    commands.

    The delegate is the hub that makes its parts, hands them to one
    another and keeps the order of launch and quit; each concern is a class
    of its own that the delegate owns, and a new capability adds a part:
    `MeterSet` (the meters list, its stored forms, set documents, new
    meters), `MeterWindows` (showing the meters' windows, their title
    bars), `FullScreenBackground`, `EmptyState` (the empty-state window),
    `ApplicationListsKeeper` (the lists and the device-list changes),
    `ApplicationCommands` (the menu commands' table and validation),
    `ProductWebPages` and `ApplicationDefaults` (the registered defaults).
    The public operations below stay the delegate's: they forward to the
    part, or join several.

    Start-up (`launch`, which the program and the tests run): construction,
    the application's finishLaunching with `applicationWillFinishLaunching`,
    the file arguments opened together (`openFiles`), then
    `applicationDidFinishLaunching`, which also tells the user when the
    stored settings could not be read; `applicationWillTerminate` runs
    when the application is about to quit and stores the meters.

    Set documents (`SetDocument`, read and written by `MeterSet`): opening
    one either replaces the meters or leaves them as they are, and tells
    the user in one alert what it could not open (one alert, too, for
    documents opened together). Windows whose meters bring no frame are
    placed as new windows are.

    While no meter window is shown (all closed, or none to restore), the
    empty-state window carries the main menu; closing it quits.

    Main thread only; the device-list notification, which arrives on the
    device listener thread, is handed to the main thread.
*/
class ApplicationDelegate : public QObject,
                            public ZEPObservable,
                            public MeterList,
                            public StreamModel,
                            public ZEPResponder
{
    Q_OBJECT

public:
    struct Key
    {
        // The observed meters list, and the user default that stores it.
        static inline const QString &meters = DefaultsKey::meters;
    };

    // Finds the default devices, registers the defaults in `defaults`
    // (which must outlive the delegate), creates the Music folder and the
    // empty lists. The last delegate made is the shared one.
    explicit ApplicationDelegate(ZEPUserDefaults &defaults, QObject *parent = nullptr);
    ~ApplicationDelegate() override;

    // Runs the application's start-up with a new delegate: the delegate
    // becomes the application's, `fileArguments` are opened as set
    // documents between the two launch steps, and the meters are stored
    // when the application is about to quit.
    static std::unique_ptr<ApplicationDelegate> launch(ZEPApplication &application, const QStringList &fileArguments,
                                                       ZEPUserDefaults &defaults);
    // The program's file arguments: every argument after the program's
    // name that is not an option (options start with "-"; "--" ends them).
    static QStringList fileArguments(const QStringList &arguments);

    // ---- defaults ----

    // The registered defaults for the given default devices (null when
    // there is none); see the application's settings for the keys.
    static QVariantMap registrationDefaults(const QString &inputDeviceUID, qint64 outputDeviceID,
                                            const QString &outputDeviceUID, qint64 outputChannels);
    // The stored router that ties input i to output i for i below the
    // smaller of `outputChannels` and 48 (none for a failed count).
    static QVariantMap defaultRouterProperties(qint64 outputChannels);
    // The user's Music folder + "Mirovan".
    static QUrl musicFolder();

    // ---- launch and quit ----

    void applicationWillFinishLaunching();
    // Opens the file as a set document; always true. Only a document that
    // opened sets didOpenFileFromFinder (a failed one leaves the stored
    // meters to be restored).
    bool applicationOpenFile(const QString &path);
    // Opens the files as set documents one after the other, as
    // applicationOpenFile does, and tells in one alert what each that
    // failed (wholly or in part) could not open. When that would lose
    // changes to the open meters, first asks whether to save them
    // (openSetsAfterAsking), and opens nothing when the user cancels.
    void openFiles(const QStringList &paths);
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive() {}
    bool applicationShouldOpenUntitledFile() const noexcept { return false; }
    // Stores the meters' properties, in list order, under "meters".
    void applicationWillTerminate();

    // ---- the meters list ----

    // The meters, in the order their processors are chained.
    const Meters &meters() const noexcept override;
    ZEPObservation observeMeters(ZEPObservable::Callback callback) const override;
    quint64 countOfMeters() const override;
    // Null beyond the list.
    std::shared_ptr<Meter> objectInMetersAtIndex(quint64 index) const;
    // -1 when the meter is not in the list.
    qint64 indexOfObjectInMeters(const Meter *meter) const override;
    // Insertion indexes are ascending positions after the insertion,
    // removal indexes positions before it; a call with an index out of
    // range, mismatched counts or a null meter changes nothing.
    void insertObject(const std::shared_ptr<Meter> &meter, quint64 index) override { insertMeters({meter}, {index}); }
    void insertMeters(const Meters &meters, const QList<quint64> &indexes);
    void removeObjectFromMetersAtIndex(quint64 index) override { removeMetersAtIndexes({index}); }
    void removeMetersAtIndexes(const QList<quint64> &indexes);
    // The background window while it is in full screen, else null.
    QWidget *fullScreenWindow() const override;

    // Meters from stored dictionaries, the class named under "class" (or
    // an older "Class"). An entry that is no dictionary, names no known
    // class or cannot be made is logged and skipped (and counted in
    // `skips`); a meter that does not take its dictionary is logged and
    // kept.
    static Meters metersFromDictionaries(const QVariantList &dictionaries, SetDocument::Skips *skips = nullptr);

    // ---- set documents ----

    // Replaces the meters with those of a set document, makes the URL the
    // current one and shows the meters' windows. A document that gives no
    // meter (unreadable, neither form, none stored, every entry left out) changes
    // neither the meters nor the current document. One alert names the
    // file and the reason when nothing opened, when entries were left out
    // or when a newer version wrote it. True when the meters were replaced.
    bool openSetAtURL(const QUrl &url);
    // Writes the current set document atomically; false with the error.
    [[nodiscard]] bool saveSetToURL(const QUrl &url, ZEPErrorRef *error = nullptr);
    // Saves under a new name; the URL becomes the current one whether or
    // not the save succeeded. False with the error.
    [[nodiscard]] bool saveSetAsURL(const QUrl &url, ZEPErrorRef *error = nullptr);
    // The current set document; empty at launch.
    QUrl fileURL() const;
    void setFileURL(const QUrl &url);
    // The set document's dictionary for these meters.
    static QVariantMap setDocument(const Meters &meters);

    // Creates a meter of the class with the class's stored default
    // settings, else its factory "default" preset, appends it and shows its
    // window. Null with the error (the meter is discarded).
    [[nodiscard]] std::shared_ptr<Meter> createMeterOfClass(const QString &className, ZEPErrorRef *error = nullptr);
    // Adds a meter made elsewhere (the meter assistant) at the end of the
    // list and shows its window where it covers the least of the others.
    void addMeterAndShowIt(const std::shared_ptr<Meter> &meter);

    // Replaces the meters with the sets at `urls`, opened one after the
    // other with one alert for what could not be opened; when that would
    // lose changes to the meters, first asks whether to save them
    // (ApplicationCommands::mayReplaceSet), and opens nothing when the user
    // cancels. Sets handed over while that question is open join it: the
    // one answer opens them after these, in the order they came, or none.
    // True when a set replaced the meters.
    bool openSetsAfterAsking(const QList<QUrl> &urls);

    // Opens what `instance` (which must outlive the delegate or be
    // destroyed first) hands over with openHandedOverDocuments; a start is
    // answered once its documents are open, also when they joined a
    // question that was open already.
    void takeHandOversFrom(SingleInstance &instance);
    // Opens documents that another start of the program handed over, as
    // the command line's are opened, and brings the windows to the front
    // (before too, so that a question about the meters stands over them).
    // Documents handed over while a question about the meters is open (a
    // hand-over's or the user's own) join it and bring nothing to the front.
    void openHandedOverDocuments(const QStringList &paths);

    // ---- commands ----

    // ZEPResponder: the application-wide menu actions.
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    // Every item is enabled except "saveSet:" without a current document;
    // the full-screen, title-bar and pause items get the title of what
    // they would do.
    bool validateAction(const QString &action, QAction *item) override;

    // Hides every meter window's title bar when one shows it, else shows
    // them all.
    void toggleAllTitleBars();
    // Pauses every meter when all run, else sets every meter running.
    void togglePauseAll();
    // Clears every trace of every meter, each meter under its traces lock.
    void clearAll();
    // Enters or leaves full screen with the background window.
    void toggleAppFullScreen();
    bool isFullScreen() const;

    // The background window and the meter windows that enter full screen;
    // the windows that leave it.
    QList<QWidget *> customWindowsToEnterFullScreen() const;
    QList<QWidget *> customWindowsToExitFullScreen() const;
    // Keeps the shown meter windows above the background and fades it in
    // over `duration` seconds; nothing with fewer than two windows.
    void startCustomAnimationToEnterFullScreen(double duration);
    // Lets the meter windows go and fades the background out.
    void startCustomAnimationToExitFullScreen(double duration);

    // The update feed for the user default "releaseChannel" ("beta" gives
    // the beta feed, anything else the stable one).
    QUrl updateFeedURL() const;
    // A web page of the product site (path below its base address).
    QUrl productPageURL(const QString &path) const;

    // ---- parts ----

    ApplicationLists &lists() const noexcept override;
    ZEPUserDefaults &defaults() const noexcept override { return defaults_; }
    // The stream; null when it could not be made.
    Stream *stream() const noexcept { return stream_.get(); }
    // Made by applicationWillFinishLaunching.
    QWidget *backgroundWindow() const noexcept;
    // Made at the end of applicationDidFinishLaunching.
    Player *player() const noexcept { return player_.get(); }
    // Made on first use.
    PreferencesPanel &preferencesPanel();
    // Whether the desktop (a file manager, the command line) handed over a
    // document to open; launching then leaves the stored meters alone.
    bool didOpenFileFromFinder() const noexcept { return didOpenFileFromFinder_; }
    // Made when first needed after launching; shown while no meter window is.
    EmptyStateWindow *emptyStateWindow() const noexcept;

private:
    // Opens the set as the public openSetAtURL does and hands back the
    // alert it needs instead of showing it.
    bool openSetAtURL(const QUrl &url, ZEPErrorRef &problem);
    // openSetsAfterAsking once it may replace the meters: true when a set
    // replaced them.
    bool openSets(const QList<QUrl> &urls);
    static void presentError(const ZEPErrorRef &error);

    // The parts go in the reverse order: the commands and the windows
    // before the stream, the stream before the lists and the meters it
    // follows.
    ZEPUserDefaults &defaults_;
    std::unique_ptr<MeterSet> meterSet_;
    std::unique_ptr<ApplicationListsKeeper> lists_;
    std::shared_ptr<Stream> stream_;
    std::unique_ptr<FullScreenBackground> fullScreen_;
    std::unique_ptr<MeterWindows> meterWindows_;
    std::unique_ptr<EmptyState> emptyState_;
    std::unique_ptr<ApplicationCommands> commands_;
    bool didOpenFileFromFinder_ = false;
    // While a question whether to replace the meters is open: the starts
    // that handed over meanwhile, and their sets.
    struct HandedOverWhileAsking
    {
        int starts;
        QList<QUrl> sets;
    };
    std::optional<HandedOverWhileAsking> handedOverWhileAsking_;
    QPointer<SingleInstance> handOvers_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<PreferencesPanel> preferencesPanel_;
    // Lets a call from the stream's alerts find out that the delegate went.
    std::shared_ptr<ApplicationDelegate *> alive_;
};
