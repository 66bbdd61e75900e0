#pragma once

#include "application/ProductWebPages.h"
#include "application/SetDialogFolder.h"
#include "ui/application/ZEPApplication.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

class ApplicationDelegate;
class MeterSet;
class MeterWindows;
class QAction;
class QObject;
class QWidget;

/*
    The application-wide menu commands, which reach the delegate as the
    last responder: sets (open, save, save as), new meters, full screen,
    the title bars, pause and clear all, the player's transport, the
    preferences, the meter assistant, the product's web pages and the
    user guide. Opening a set over meters that were changed since they
    were last opened or saved first asks whether to save them, over their
    windows. The open and save panels start where `SetDialogFolder` says.
    Each
    action is one row of a table; validation enables every item except
    "saveSet:" and "saveSetAs:" while no meter is open, so that no set
    without meters is ever written (a set never saved saves as a new
    document, as "saveSetAs:" does), and gives the full-screen,
    title-bar and pause items the title of what they would do. The main
    menu itself is built by the application from the commands resource;
    here the delegate's Window menu is found in it. Main thread.
*/
class ApplicationCommands
{
public:
    // All three must outlive the commands; the commands carry out what
    // they ask through the delegate's own operations.
    ApplicationCommands(ApplicationDelegate &delegate, const MeterSet &set, const MeterWindows &windows);

    // Tells the application which item of its main menu is the Window menu,
    // and the windows that head its list in their order.
    static void findWindowsMenu(const ZEPApplication::WindowsMenuOrder &order);

    // Before the meters are replaced (a set opened): when that would lose
    // something (`MeterSet::hasUnsavedChanges`), asks whether to save them
    // first. True to go on: nothing to lose, "Don't Save", or "Save" and
    // the set was saved; false for "Cancel" and for a save that was
    // cancelled or failed (its error shown).
    bool mayReplaceSet();

    bool respondsToAction(const QString &action) const;
    void performAction(const QString &action, QObject *sender);
    bool validateAction(const QString &action, QAction *item) const;

private:
    using Action = std::function<void(ApplicationCommands &commands, QObject *sender)>;
    static const QHash<QString, Action> &actions();
    // The object the sending menu item or command carries.
    static QVariant representedObjectOf(const QObject *sender);

    void checkForUpdates();
    void openPreferences(QObject *sender);
    void openPlayer();
    void openSet();
    // True when the set was written.
    bool saveSet();
    bool saveSetAs();
    void createMeter(QObject *sender);
    // The window the question about the meters stands over: the active
    // meter window, else the first shown; else the active window.
    QWidget *questionParent() const;
    void togglePlayback();
    void previous();
    void next();

    ApplicationDelegate &delegate_;
    const MeterSet &set_;
    const MeterWindows &windows_;
    ProductWebPages webPages_;
    SetDialogFolder setFolder_;
};
