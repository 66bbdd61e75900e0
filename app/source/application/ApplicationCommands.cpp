#include "application/ApplicationCommands.h"

#include "application/Analytics.h"
#include "application/ApplicationDelegate.h"
#include "application/MeterSet.h"
#include "application/MeterWindows.h"
#include "application/UserGuide.h"
#include "assistant/MeterAssistant.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/settings/DefaultsKey.h"
#include "player/Player.h"
#include "preferences/PreferencesPanel.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

ApplicationCommands::ApplicationCommands(ApplicationDelegate &delegate, const MeterSet &set,
                                         const MeterWindows &windows)
    : delegate_(delegate), set_(set), windows_(windows), webPages_(delegate.defaults()), setFolder_(delegate.defaults())
{
}

void ApplicationCommands::findWindowsMenu(const ZEPApplication::WindowsMenuOrder &order)
{
    ZEPApplication *application = ZEPApplication::sharedApplication();
    QMenu *mainMenu = application ? application->mainMenu() : nullptr;
    if (!mainMenu)
        return;
    const QString title = ZEPLocalizedString(QStringLiteral("Commands_windowMenu_window"));
    for (QAction *item : mainMenu->actions())
        if (item->menu() && item->text() == title)
            application->setWindowsMenu(item->menu(), order);
}

// ---- the table ----

const QHash<QString, ApplicationCommands::Action> &ApplicationCommands::actions()
{
    using C = ApplicationCommands;
    static const QHash<QString, Action> table{
        {QStringLiteral("checkForUpdates:"), [](C &c, QObject *) { c.checkForUpdates(); }},
        {QStringLiteral("openPreferences:"), [](C &c, QObject *sender) { c.openPreferences(sender); }},
        {QStringLiteral("openWhatsNew:"), [](C &c, QObject *) { c.webPages_.open(DefaultsKey::whatsNewWebPage); }},
        {QStringLiteral("openSupport:"), [](C &c, QObject *) { c.webPages_.open(DefaultsKey::supportWebSite); }},
        // The guide that comes with the program, which has no electronic-book form.
        {QStringLiteral("openUserGuideAsiBooks:"), [](C &, QObject *) { UserGuide::tellNoElectronicBook(); }},
        {QStringLiteral("openUserGuideAsPDF:"), [](C &, QObject *) { UserGuide::open(); }},
        {QStringLiteral("openPlayer:"), [](C &c, QObject *) { c.openPlayer(); }},
        {QStringLiteral("openSet:"), [](C &c, QObject *) { c.openSet(); }},
        {QStringLiteral("saveSet:"), [](C &c, QObject *) { c.saveSet(); }},
        {QStringLiteral("saveSetAs:"), [](C &c, QObject *) { c.saveSetAs(); }},
        {QStringLiteral("createMeter:"), [](C &c, QObject *sender) { c.createMeter(sender); }},
        {QStringLiteral("openMeterAssistant:"),
         [](C &c, QObject *) {
             ApplicationDelegate &delegate = c.delegate_;
             MeterAssistant::open({&Analytics::send, [&delegate](const std::shared_ptr<Meter> &meter) {
                                       delegate.addMeterAndShowIt(meter);
                                   }});
         }},
        {QStringLiteral("toggleAppFullScreen:"), [](C &c, QObject *) { c.delegate_.toggleAppFullScreen(); }},
        {QStringLiteral("toggleAllTitleBars:"), [](C &c, QObject *) { c.delegate_.toggleAllTitleBars(); }},
        {QStringLiteral("togglePauseAll:"), [](C &c, QObject *) { c.delegate_.togglePauseAll(); }},
        {QStringLiteral("clearAll:"), [](C &c, QObject *) { c.delegate_.clearAll(); }},
        {QStringLiteral("togglePlayback:"), [](C &c, QObject *) { c.togglePlayback(); }},
        {QStringLiteral("previous:"), [](C &c, QObject *) { c.previous(); }},
        {QStringLiteral("next:"), [](C &c, QObject *) { c.next(); }},
    };
    return table;
}

bool ApplicationCommands::respondsToAction(const QString &action) const
{
    return actions().contains(action);
}

void ApplicationCommands::performAction(const QString &action, QObject *sender)
{
    if (const Action perform = actions().value(action))
        perform(*this, sender);
}

bool ApplicationCommands::validateAction(const QString &action, QAction *item) const
{
    const auto retitle = [item](const char *key) {
        if (!item)
            return;
        // The item's text carries its shortcut after a tab: keep it.
        const QString text = item->text();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        item->setText(ZEPLocalizedString(QString::fromLatin1(key)) + (tab >= 0 ? text.mid(tab) : QString()));
    };
    // A set is only written with meters in it: an empty one saved over a
    // document would lose every meter the document held.
    if (action == QStringLiteral("saveSet:") || action == QStringLiteral("saveSetAs:"))
        return set_.count() > 0;
    if (action == QStringLiteral("toggleAppFullScreen:"))
        retitle(delegate_.isFullScreen() ? "Commands_windowMenu_toggleFullScreen_exit"
                                         : "Commands_windowMenu_toggleFullScreen_enter");
    else if (action == QStringLiteral("toggleAllTitleBars:"))
        retitle(windows_.anyTitleBarShown() ? "Commands_windowMenu_toggleAllTitleBars_hide"
                                            : "Commands_windowMenu_toggleAllTitleBars_show");
    else if (action == QStringLiteral("togglePauseAll:"))
        retitle(set_.allRunning() ? "Commands_windowMenu_pauseAllMeters" : "Commands_windowMenu_unpauseAllMeters");
    return true;
}

QVariant ApplicationCommands::representedObjectOf(const QObject *sender)
{
    if (const auto *item = qobject_cast<const QAction *>(sender))
        return item->data();
    if (const auto *command = dynamic_cast<const ZEPCommand *>(sender))
        return command->representedObject();
    return {};
}

// ---- the commands ----

void ApplicationCommands::checkForUpdates()
{
    // Updates are never fetched or run here: the feed address tells which
    // release line the user follows, and the product page offers it.
    qInfo().noquote() << "Update feed:" << webPages_.updateFeedURL().toString();
    webPages_.open(DefaultsKey::productWebSite);
}

void ApplicationCommands::openPreferences(QObject *sender)
{
    delegate_.preferencesPanel().openPane(representedObjectOf(sender).toString());
}

void ApplicationCommands::openPlayer()
{
    if (Player *player = delegate_.player())
        player->showWindow();
}

void ApplicationCommands::openSet()
{
    const QUrl url =
        QFileDialog::getOpenFileUrl(nullptr, QString(), QUrl::fromLocalFile(setFolder_.folder(set_.fileURL())),
                                    ZEPLocalizedString(QStringLiteral("ApplicationDelegate_openSetFilter")));
    if (url.isEmpty())
        return;
    setFolder_.remember(url);
    delegate_.openSetsAfterAsking({url});
}

QWidget *ApplicationCommands::questionParent() const
{
    const QList<QWidget *> shown = windows_.shown();
    QWidget *active = QApplication::activeWindow();
    if (shown.contains(active) || shown.isEmpty())
        return active;
    return shown.constFirst();
}

bool ApplicationCommands::mayReplaceSet()
{
    if (!set_.hasUnsavedChanges())
        return true;
    const QUrl current = set_.fileURL();
    QMessageBox box(QMessageBox::Warning, QString(),
                    current.isEmpty() ? ZEPLocalizedString(QStringLiteral("ApplicationDelegate_saveChanges_untitled"))
                                      : ZEPStringWithFormat(
                                          ZEPLocalizedString(QStringLiteral("ApplicationDelegate_saveChanges_named")),
                                          current.fileName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, questionParent());
    box.setInformativeText(ZEPLocalizedString(QStringLiteral("ApplicationDelegate_saveChanges_message")));
    box.button(QMessageBox::Save)->setText(ZEPLocalizedString(QStringLiteral("ApplicationDelegate_saveChanges_save")));
    box.button(QMessageBox::Discard)
        ->setText(ZEPLocalizedString(QStringLiteral("ApplicationDelegate_saveChanges_dontSave")));
    box.button(QMessageBox::Cancel)
        ->setText(ZEPLocalizedString(QStringLiteral("ApplicationDelegate_saveChanges_cancel")));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Save))
        return saveSet();
    return box.clickedButton() == box.button(QMessageBox::Discard);
}

bool ApplicationCommands::saveSet()
{
    // A set never saved has no name yet: ask for one.
    if (set_.fileURL().isEmpty())
        return saveSetAs();
    ZEPErrorRef error;
    if (delegate_.saveSetToURL(set_.fileURL(), &error))
        return true;
    if (error)
        error->alert();
    return false;
}

bool ApplicationCommands::saveSetAs()
{
    const QUrl current = set_.fileURL();
    const QString folder = setFolder_.folder(current);
    // The open set's own name is offered, in its folder.
    const bool inItsFolder = current.isLocalFile() && QFileInfo(current.toLocalFile()).absolutePath() == folder;
    QFileDialog panel(nullptr, QString(), inItsFolder ? current.toLocalFile() : folder,
                      ZEPLocalizedString(QStringLiteral("ApplicationDelegate_saveSetFilter")));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setDefaultSuffix(QStringLiteral("2.set"));
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty())
        return false;
    const QUrl chosen = panel.selectedUrls().constFirst();
    setFolder_.remember(chosen);
    ZEPErrorRef error;
    if (delegate_.saveSetAsURL(chosen, &error))
        return true;
    if (error)
        error->alert();
    return false;
}

void ApplicationCommands::createMeter(QObject *sender)
{
    ZEPErrorRef error;
    if (!delegate_.createMeterOfClass(representedObjectOf(sender).toString(), &error) && error)
        error->alert();
}

void ApplicationCommands::togglePlayback()
{
    if (Player *player = delegate_.player())
        player->togglePlayback();
}

void ApplicationCommands::previous()
{
    if (Player *player = delegate_.player())
        player->previous();
}

void ApplicationCommands::next()
{
    if (Player *player = delegate_.player())
        player->next();
}
