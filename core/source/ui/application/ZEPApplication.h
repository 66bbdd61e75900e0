#pragma once

#include "ui/commands/ZEPCommandHierarchy.h"
#include "ui/commands/ZEPResponder.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>

class QKeyEvent;
class QMenu;
class QMenuBar;
class QWidget;
class ZEPCommand;
class ZEPCommandGroup;

// An object that may consume key presses before they are matched against
// the commands' shortcuts.
class ZEPApplicationKeyDownEvent
{
public:
    virtual ~ZEPApplicationKeyDownEvent() = default;
    // True when the event was consumed.
    virtual bool handleKeyDownEvent(QKeyEvent *event) = 0;
};

// A window controller or focus widget that takes every key press while it
// is in front (a set-shortcut sheet, a shortcut recorder), before any
// other routing.
class ZEPApplicationRawKeyReceiver
{
public:
    virtual ~ZEPApplicationRawKeyReceiver() = default;
    virtual void receiveKeyDownEvent(QKeyEvent *event) = 0;
};

/*
    The framework's application: owns the command tree (loaded from the
    application's "commands" resource), builds the main menu from it, keeps
    the user's keyboard shortcuts, and routes every key press.

    Key routing runs once per press, when it reaches the window. A modifier
    key pressed alone is no key press, and an open popup menu keeps its
    keys. In the active window, in order: a raw-key receiver (window
    controller, then focus widget) takes the press; save dialogs, other
    dialogs that are not tool windows, and text fields get Qt's own
    handling plus the menus' shortcuts (unless the focus widget claims the
    press, as a text field does for typing and copying); arrows without
    Ctrl, Alt or Meta reach tree views, and up and down reach table and
    list views; then the key-down delegates may consume it. Otherwise the
    first enabled command whose shortcut matches performs it, and only then
    does Qt handle it. Ctrl stands for command, Alt for option, Meta for
    control.

    Menu items show their shortcut but carry no Qt shortcut, so this
    routing decides. Linux has no single menu bar: the main menu is shown
    as the menu bar of chosen windows and as the context menu of others.

    The application answers the platform's standard actions on the
    responder chain: "terminate:" quits, "orderFrontStandardAboutPanel:"
    shows the about box (`aboutText`), "performClose:" and "performMiniaturize:" act on
    the active window, and the edit actions ("cut:", "copy:", "paste:",
    "delete:", "selectAll:", "undo:", "redo:") reach the focused text field.
    A list whose rows are selected many at a time answers "selectAll:" and
    "delete:" itself, as the first responder (`ZEPListTableView`), so the
    Edit menu's items and their shortcuts reach it the same way.

    Main thread only.
*/
class ZEPApplication : public QApplication, public ZEPResponder
{
    Q_OBJECT

public:
    // Before Qt starts, chooses Mesa's software rasteriser threads
    // (`softwareRasteriserThreads`) unless the environment names a count.
    ZEPApplication(int &argc, char **argv);
    ~ZEPApplication() override;

    // The running application, or null when the application object is not
    // a ZEPApplication.
    static ZEPApplication *sharedApplication();

    // Start-up: seeds random(), loads the command tree, builds the main
    // menu, calls `willFinishLaunching` (the delegate's turn to find its
    // menus), then applies the user's shortcuts.
    void finishLaunching(const std::function<void()> &willFinishLaunching = {});

    QList<ZEPCommandGroup *> commandHierarchy() const;
    QList<ZEPCommandGroup *> commandGroups() const;
    QList<ZEPCommand *> commands() const;

    // Replaces the tree by the resource's (the application's
    // "commands.plist" unless another file is named); a missing or
    // unreadable resource leaves no commands.
    void loadDefaultCommands(const QString &path = commandsResourcePath());
    // Sets every command to its default shortcut, then applies the user's
    // changed ones from "_modified.plist" in the "Commands" folder.
    void loadCommandEquivalents();
    // Stores the shortcuts that differ from their defaults; failures are
    // ignored (the shortcuts stay in effect for this run).
    void saveModifiedCommands();
    // The shortcut file's contents for the current shortcuts: the commands
    // whose shortcut differs from their default.
    QVariantList modifiedCommands() const;

    // Builds the main menu from the top-level menu groups; nothing when
    // the tree is empty.
    void buildMainMenu();
    // A new menu for the group (owned by `parent`): separators, submenus
    // for subgroups and the commands' items, validated along the responder
    // chain each time the menu is about to show.
    QMenu *menuForCommandGroup(ZEPCommandGroup &group, QWidget *parent = nullptr);
    // Appends a top-level group; the menu is not rebuilt.
    void addCommandGroup(std::unique_ptr<ZEPCommandGroup> group);

    // The main menu; null before buildMainMenu or with an empty tree.
    QMenu *mainMenu() const;
    // Shows the main menu's menus in the bar (the player window's).
    void showMainMenuInMenuBar(QMenuBar &menuBar) const;
    // Makes the main menu the window's context menu (meter windows). While
    // it is open, and for the item chosen from it, that window is the one
    // "performClose:" and "performMiniaturize:" act on, active or not.
    void showMainMenuAsContextMenu(QWidget &window);
    // The window those window actions act on: the window whose context
    // menu is open, else the active window; null when there is neither.
    QWidget *targetWindow() const;

    // The menu that lists the windows: each time it opens, its own items
    // are followed by one item per visible titled window, which brings
    // that window to the front (a check marks the active one). The windows
    // `order` returns head the list in its order (the documents' windows in
    // their list's order); the others follow.
    using WindowsMenuOrder = std::function<QList<QWidget *>()>;
    QMenu *windowsMenu() const;
    void setWindowsMenu(QMenu *menu, WindowsMenuOrder order = {});
    // Keeps a window out of the Windows menu (panels, the background).
    static void setExcludedFromWindowsMenu(QWidget &window, bool excluded);

    // The application's delegate: the last responder of the responder
    // chain (not owned).
    QObject *delegate() const;
    void setDelegate(QObject *delegate);

    // Key-down delegates are asked in no defined order; not owned. A null
    // delegate is ignored.
    void addKeyDownDelegate(ZEPApplicationKeyDownEvent *delegate);
    void removeKeyDownDelegate(ZEPApplicationKeyDownEvent *delegate);

    // Routes a key press (see above); true when it was consumed and must
    // not reach Qt's handling.
    bool sendKeyDownEvent(QKeyEvent &event);

    // One look for every window: the Fusion style with `darkPalette`, so
    // panels, popovers, tables and menus match the dark meters, and checked
    // buttons in the highlight colour (`ZEPDarkStyle`). Call once, right
    // after construction.
    void useDarkAppearance();

    // Keeps every menu bar inside its window (the player window carries
    // the main menu) instead of handing it to a desktop's global menu, which
    // Qt looks for over the session bus on a thread of its own. Call before
    // the application object is made.
    static void useMenuBarsInTheirWindows();
    // Light text on dark greys, with a dimmed text for disabled controls.
    static QPalette darkPalette();

    // The licence named by the about box ("GPL-3.0-or-later"); empty
    // names none.
    QString license() const { return license_; }
    void setLicense(const QString &license) { license_ = license; }
    // The about box's text: the application's name and version, its
    // licence and the framework's version, one a line.
    QString aboutText() const;
    // ZEPCore's version, as the build gave it.
    static QString frameworkVersion();

    QUrl launchFilePath() const { return launchFilePath_; }
    void setLaunchFilePath(const QUrl &url) { launchFilePath_ = url; }

    // The application's command tree resource.
    static QString commandsResourcePath();

    // Mesa's software OpenGL (llvmpipe) hands every draw to this many
    // rasteriser threads ("0": it rasterises on the drawing thread). The
    // layers' draws are small, so waking the threads and waiting for them
    // costs more than their pixels. The application object puts it in
    // LP_NUM_THREADS when that is unset; hardware drivers ignore it.
    static constexpr const char *softwareRasteriserThreads = "0";

    // ZEPResponder: the standard actions above.
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

    // True while a quit closes the windows (Qt closes them all before the
    // application's loop ends): a window closed now is closed by the quit,
    // not by the user, and what it stores at quit is what the user saw
    // before. False when the application is no ZEPApplication.
    static bool isClosingWindowsToQuit();

protected:
    bool notify(QObject *receiver, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Whether only Qt's own handling and the menus' shortcuts apply: save
    // dialogs, other dialogs that are not tool windows, text fields.
    static bool isForPlatform(const QWidget &window, const QWidget *focus);
    // Sends the action of the first menu item showing the shortcut, when
    // its target validates it; false when none does.
    bool performMenuKeyEquivalent(quint16 code, quint64 flags);
    // Replaces the window items at the end of the Windows menu.
    void listWindowsInWindowsMenu();

    ZEPCommandHierarchy hierarchy_;
    QSet<ZEPApplicationKeyDownEvent *> keyDownEventDelegates_;
    QUrl launchFilePath_;
    QString license_;
    std::unique_ptr<QMenu> mainMenu_;
    QPointer<QMenu> windowsMenu_;
    QPointer<QWidget> contextMenuWindow_;
    WindowsMenuOrder windowsMenuOrder_;
    QList<QPointer<QAction>> windowItems_;
    QPointer<QObject> delegate_;
    bool closingWindowsToQuit_ = false;
};
