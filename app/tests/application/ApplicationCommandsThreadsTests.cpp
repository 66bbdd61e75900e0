/*
 * Runs the shared application object with the program's commands resource and checks the commands,
 * the main menu built from them and the shortcuts the user changed. Commands have to be loaded
 * before the menu is built; two tests do both steps themselves, while the launch test leaves them
 * to finishLaunching(). Because the application object outlives each test, every one loads the
 * commands it needs and ends by loading from a different path than the program's resource.
 */
#include "foundation/archives/ZEPPropertyList.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/commands/ZEPCommandHierarchy.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

#include <gtest/gtest.h>

// The framework's application with the program's own commands resource
// (the main menu, its meters and shortcuts), which only the application's
// resources hold.

TEST(ZEPApplicationResource, CommandsResourceNamesMenusAndMeters)
{
    ZEPApplication *application = ZEPApplication::sharedApplication();
    ASSERT_NE(application, nullptr);
    application->loadDefaultCommands();
    application->buildMainMenu();
    ASSERT_NE(application->mainMenu(), nullptr);

    QStringList titles;
    for (QAction *item : application->mainMenu()->actions())
        titles << item->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Window")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Meters")));

    QStringList meters;
    // Identifiers must be unique: stored shortcut changes name their command by identifier alone,
    // so a duplicate would make the target ambiguous.
    QSet<QString> identifiers;
    QStringList actions;
    for (ZEPCommand *command : application->commands()) {
        actions << command->action();
        EXPECT_FALSE(identifiers.contains(command->identifier())) << command->identifier().toStdString();
        identifiers.insert(command->identifier());
        // Titles are looked up by keys that begin with "Commands_"; a title that still does so
        // found no localized text.
        EXPECT_FALSE(command->title().startsWith(QStringLiteral("Commands_"))) << command->title().toStdString();
        EXPECT_FALSE(ZEPCommand::isReservedForKeyCode(command->keyEquivalentCode(), command->keyEquivalentModifiers()))
            << command->identifier().toStdString();
        // The createMeter: commands share one action and differ in their represented object, the
        // class name of the meter to make. The comparison below is exact, so adding, removing or
        // reordering a kind in the resource needs the same change here.
        if (command->action() == QStringLiteral("createMeter:"))
            meters << command->representedObject().toString();
    }
    EXPECT_EQ(meters, (QStringList{"LevelMeter",        "VUMeter",           "BBCMeter",
                                   "NumericalMeter",    "SpectrographMeter", "HighEndMeter",
                                   "LowEndMeter",       "SpectrogramMeter",  "LUMeter",
                                   "LUHistoryMeter",    "OscilloscopeMeter", "LissajousMeter",
                                   "LevelHistoryMeter", "LeqMeter",          "PowerBalanceMeter",
                                   "WaveformMeter",     "CorrelationMeter",  "CompareSpectraMeter",
                                   "CoherenceMeter",    "ComparePhaseMeter"}));
    for (const char *page : {"openUserGuideAsPDF:", "openUserGuideAsiBooks:", "openWhatsNew:", "openSupport:"})
        EXPECT_TRUE(actions.contains(QString::fromLatin1(page))) << page;
    application->loadDefaultCommands(QStringLiteral(":/app/no-such-commands.plist"));
}

// Stores a changed shortcut where the application looks for the user's changes, launches, and
// expects it both in the command and in its menu item; then it restores the default and checks
// what is saved.
TEST(ZEPApplicationLaunch, LaunchAppliesTheUsersShortcutsAfterTheMenu)
{
    ZEPApplication *application = ZEPApplication::sharedApplication();
    ASSERT_NE(application, nullptr);
    const QUrl folder = ZEPCommandHierarchy::commandsDirectory();
    ASSERT_FALSE(folder.isEmpty());
    QDir().mkpath(folder.toLocalFile());
    const QString path = folder.toLocalFile() + QStringLiteral("/_modified.plist");
    // Just the changed command is listed, with its key and modifiers: the character g with the
    // option mask, which is displayed as "Alt+G".
    const QVariantList changed{
        QVariantMap{{QStringLiteral("identifier"), QStringLiteral("fileMenu_openSet")},
                    {QStringLiteral("keyEquivalentCode"), qint64('g')},
                    {QStringLiteral("keyEquivalentModifiers"), qint64(ZEPCommand::OptionKeyMask)}}};
    ASSERT_TRUE(ZEPPropertyList::writeFile(changed, path, ZEPPropertyList::Format::XML));

    bool menuWasThere = false;
    // The callback runs during the launch. The flag starts false, so it ends true only if the
    // callback was called and the main menu existed by then.
    application->finishLaunching([&] { menuWasThere = application->mainMenu() != nullptr; });
    EXPECT_TRUE(menuWasThere);
    ZEPCommand *openSet = nullptr;
    for (ZEPCommand *command : application->commands()) {
        if (command->identifier() == QStringLiteral("fileMenu_openSet"))
            openSet = command;
    }
    ASSERT_NE(openSet, nullptr);
    EXPECT_EQ(openSet->displayString(), QStringLiteral("Alt+G"));
    // The item's text carries the shortcut after a tab, so the stored change has to reach the menu
    // item and not the command alone.
    EXPECT_TRUE(openSet->menuItem()->text().endsWith(QStringLiteral("\tAlt+G")));

    // Back to the default: saving stores nothing for it any more.
    openSet->setKeyEquivalentCode(openSet->defaultKeyEquivalentCode());
    openSet->setKeyEquivalentModifiers(openSet->defaultKeyEquivalentModifiers());
    application->saveModifiedCommands();
    // With nothing changed, the file is rewritten as an empty list, not left with the old entry.
    EXPECT_EQ(ZEPPropertyList::readFile(path), QVariant(QVariantList()));
    // Removed so that a later launch in the same user folder does not read it.
    QFile::remove(path);
    application->loadDefaultCommands(QStringLiteral(":/app/no-such-commands.plist"));
}

TEST(ZEPApplicationLaunch, MainMenuServesMenuBarsAndContextMenus)
{
    ZEPApplication *application = ZEPApplication::sharedApplication();
    ASSERT_NE(application, nullptr);
    application->loadDefaultCommands();
    application->buildMainMenu();
    QMenuBar bar;
    application->showMainMenuInMenuBar(bar);
    // Compares action pointers: the bar shows the main menu's own items, not copies, so a change
    // of title or state appears in both.
    EXPECT_EQ(bar.actions(), application->mainMenu()->actions());
    QWidget meterWindow;
    application->showMainMenuAsContextMenu(meterWindow);
    // Under this policy Qt emits customContextMenuRequested on a right click instead of calling
    // the widget's own handler, which leaves opening the menu to whoever is connected.
    EXPECT_EQ(meterWindow.contextMenuPolicy(), Qt::CustomContextMenu);
    application->loadDefaultCommands(QStringLiteral(":/app/no-such-commands.plist"));
}
