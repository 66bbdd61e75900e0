/*
 * Drives the shortcuts preferences pane through its own widgets and checks what reaches the
 * application's commands and the plist files in the commands directory. The fixture loads a small
 * File menu from a plist in a temporary folder, then builds the pane on it. The pane's file
 * choosers and questions are answered by callbacks that read the fixture's fields, so a test sets
 * importFile or exportFile before it starts the action. The application object and the commands
 * directory are shared between tests, so both SetUp and TearDown empty that directory.
 */
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPRegularFile.h"
#include "support/CommandDictionaries.h"
#include "support/EventLoopWait.h"
#include "support/HostileFiles.h"
#include "support/TestTool.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/commands/ZEPCommandHierarchy.h"
#include "ui/preferences/ZEPCommandsPreferencesPane.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class ZEPCommandsPreferencesPaneTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application = ZEPApplication::sharedApplication();
        // A fatal failure here leaves SetUp, and the test body is then not run.
        ASSERT_NE(application, nullptr);
        // This has to come before loadCommandEquivalents() below, or a set stored by an earlier
        // test would still be there when the equivalents are loaded.
        QDir(ZEPCommandHierarchy::commandsDirectory().toLocalFile()).removeRecursively();
        // One group of three commands. The accented title serves the search test, and the keys s
        // and q give the conflict cases their holders. The counts of 3 in the tests depend on this
        // tree.
        const QVariantList tree{QVariantMap{
            {QStringLiteral("title"), QStringLiteral("File")},
            {QStringLiteral("isMenu"), true},
            {QStringLiteral("items"),
             QVariantList{commandDictionary(QStringLiteral("Révéler"), QStringLiteral("r"), QStringLiteral("command")),
                          commandDictionary(QStringLiteral("Save"), QStringLiteral("s"), QStringLiteral("command")),
                          commandDictionary(QStringLiteral("Quit"), QStringLiteral("q"), QStringLiteral("command"))}}}};
        const QString path = folder.filePath(QStringLiteral("commands.plist"));
        ASSERT_TRUE(ZEPPropertyList::writeFile(tree, path, ZEPPropertyList::Format::XML));
        application->loadDefaultCommands(path);
        application->loadCommandEquivalents();
        pane = std::make_unique<ZEPCommandsPreferencesPane>();
        // The callbacks read the fields when they are called, not when they are set, so a test can
        // change an answer after the pane is built. The last one agrees to whatever it is asked.
        pane->setPrompts({[this](QWidget *) { return importFile; },
                          [this](QWidget *, const QString &name) {
                              // Kept so that the export test can check the name the pane proposes.
                              suggested = name;
                              return exportFile;
                          },
                          [this](QWidget *, const QString &) { return replace; }, [](QWidget *) { return true; }});
        view = pane->view();
        view->show();
        table = view->findChild<QTreeView *>(QStringLiteral("table"));
        ASSERT_NE(table, nullptr);
    }

    void TearDown() override
    {
        // The pane goes before the application's default commands change beneath it, and while the
        // shared application it was built on is still in use.
        pane.reset();
        application->loadDefaultCommands(QStringLiteral(":/app/no-such-commands.plist"));
        QDir(ZEPCommandHierarchy::commandsDirectory().toLocalFile()).removeRecursively();
    }

    // Finds a command by its identifier, which in this tree equals the title. It gives null for an
    // unknown one, and the tests use the result unchecked, so the identifier must be one of those
    // in SetUp.
    ZEPCommand *command(const QString &identifier) const
    {
        for (ZEPCommand *candidate : application->commands()) {
            if (candidate->identifier() == identifier)
                return candidate;
        }
        return nullptr;
    }

    // The command titles the outline shows, in order.
    QStringList shownCommands() const
    {
        QStringList titles;
        const QAbstractItemModel *model = table->model();
        // Goes exactly two levels deep, groups and their rows, so commands in a nested submenu
        // would not be listed. It reads the model and not the painted rows, so a collapsed group
        // still counts.
        for (int group = 0; group < model->rowCount(); ++group) {
            const QModelIndex parent = model->index(group, 0);
            for (int row = 0; row < model->rowCount(parent); ++row)
                titles << model->index(row, 0, parent).data().toString();
        }
        return titles;
    }

    // A key press as the window system delivers it, to the sheet's window.
    void pressInSheet(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QDialog *sheet = pane->setCommandPanel();
        // The sheet must have been opened first. As this is a helper, a failed assertion returns
        // from it alone and the calling test goes on.
        ASSERT_TRUE(sheet && sheet->isVisible());
        sheet->activateWindow();
        // Makes the sheet Qt's active window at once, without waiting for the window system to
        // grant the activation asked for above.
        QApplication::setActiveWindow(sheet);
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        // Sent to the QWindow and not to the dialog, so that Qt picks the receiving widget as it
        // does for a real key. The window handle exists because the sheet is already visible.
        QCoreApplication::sendEvent(sheet->windowHandle(), &down);
    }

    // Looks the label up in the present sheet at each call, so the sheet must be open.
    QString footer() const
    {
        return pane->setCommandPanel()->findChild<QLabel *>(QStringLiteral("setCommandFooterText"))->text();
    }
    // A misspelt object name gives null, which the callers do not check.
    QPushButton *sheetButton(const char *name) const
    {
        return pane->setCommandPanel()->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Only builds the path. The name needs its extension, and the file need not exist.
    QString presetFile(const QString &name) const
    {
        return ZEPCommandHierarchy::commandsDirectory().toLocalFile() + QLatin1Char('/') + name;
    }

    ZEPApplication *application = nullptr;
    // A new folder for each test, deleted with the fixture. The commands directory lies outside
    // its care and is emptied by hand.
    QTemporaryDir folder;
    std::unique_ptr<ZEPCommandsPreferencesPane> pane;
    QWidget *view = nullptr;
    QTreeView *table = nullptr;
    QUrl importFile;
    QUrl exportFile;
    QString suggested;
    // The answer to the question about replacing a preset. The presets test relies on it staying
    // false when it saves the same name twice.
    bool replace = false;
};

TEST_F(ZEPCommandsPreferencesPaneTests, SearchIgnoresCaseAndAccentsAndExpandsTheGroups)
{
    EXPECT_EQ(shownCommands().size(), 3);
    auto *search = view->findChild<QLineEdit *>(QStringLiteral("searchText"));
    // Upper case and without accents, so the match with “Révéler” needs both differences ignored.
    // The result is checked with no wait, so the filter must act during the key events.
    QTest::keyClicks(search, QStringLiteral("REVE"));
    EXPECT_EQ(shownCommands(), QStringList{QStringLiteral("Révéler")});
    EXPECT_TRUE(table->isExpanded(table->model()->index(0, 0)));
    search->clear();
    EXPECT_EQ(shownCommands().size(), 3);
    // Clearing the search must also undo the expansion it caused, not only bring the rows back.
    EXPECT_FALSE(table->isExpanded(table->model()->index(0, 0)));
}

TEST_F(ZEPCommandsPreferencesPaneTests, TheSheetNamesConflictsAndReservedShortcutsAndSetsAFreeOne)
{
    ZEPCommand *save = command(QStringLiteral("Save"));
    pane->openSetCommandPanel(save);
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString footer;
        bool ok;
    };
    // All cases go to one open sheet, so each must replace the state left by the one before. The
    // free shortcut stands last because the OK button is clicked after the loop. Save's own Ctrl+S
    // is refused too, although Save is the command being edited.
    const Case cases[] = {
        {Qt::Key_S, Qt::ControlModifier, QStringLiteral("“Save” already uses this shortcut."), false},
        {Qt::Key_Q, Qt::ControlModifier, QStringLiteral("“Quit” already uses this shortcut."), false},
        {Qt::Key_Return, {}, QStringLiteral("The desktop keeps this shortcut for itself."), false},
        {Qt::Key_Escape, {}, QStringLiteral("The desktop keeps this shortcut for itself."), false},
        {Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, QString(), true},
    };
    for (const Case &c : cases) {
        pressInSheet(c.key, c.modifiers);
        EXPECT_EQ(footer(), c.footer) << c.key;
        EXPECT_EQ(sheetButton("setCommandOKButton")->isEnabled(), c.ok) << c.key;
        EXPECT_TRUE(pane->setCommandPanel()->isVisible()) << "Return and Escape press no button";
    }
    QTest::mouseClick(sheetButton("setCommandOKButton"), Qt::LeftButton);
    // The code is the lower-case letter even with Shift held; Shift is recorded in the modifiers
    // alone. Qt's Control modifier arrives as CommandKeyMask.
    EXPECT_EQ(save->keyEquivalentCode(), 'e');
    EXPECT_EQ(save->keyEquivalentModifiers(), ZEPCommand::CommandKeyMask | ZEPCommand::ShiftKeyMask);
    EXPECT_TRUE(QFile::exists(presetFile(QStringLiteral("_modified.plist"))));
}

TEST_F(ZEPCommandsPreferencesPaneTests, ClearOtherTakesTheShortcutFromItsHolder)
{
    ZEPCommand *save = command(QStringLiteral("Save"));
    pane->openSetCommandPanel(save);
    pressInSheet(Qt::Key_Q, Qt::ControlModifier);
    QTest::mouseClick(sheetButton("setCommandClearOtherButton"), Qt::LeftButton);
    // Quit loses its shortcut as soon as the button is clicked, before OK. Code 0 stands for no
    // shortcut.
    EXPECT_EQ(command(QStringLiteral("Quit"))->keyEquivalentCode(), 0);
    EXPECT_TRUE(sheetButton("setCommandOKButton")->isEnabled());
    QTest::mouseClick(sheetButton("setCommandOKButton"), Qt::LeftButton);
    EXPECT_EQ(save->keyEquivalentCode(), 'q');
}

TEST_F(ZEPCommandsPreferencesPaneTests, PresetsAreSavedListedLoadedRestoredAndExported)
{
    // Moves Save from s to w, so the preset differs from the defaults and loading it later can be
    // told from restoring them.
    command(QStringLiteral("Save"))->setKeyEquivalentCode('w');
    application->saveModifiedCommands();
    pane->savePreset();
    auto *name = pane->savePresetPanel()->findChild<QLineEdit *>(QStringLiteral("savePresetText"));
    auto *saveButton = pane->savePresetPanel()->findChild<QPushButton *>(QStringLiteral("savePresetSaveButton"));
    EXPECT_FALSE(saveButton->isEnabled());
    QTest::keyClicks(name, QStringLiteral("Mine/Two"));
    QTest::mouseClick(saveButton, Qt::LeftButton);
    // The slash becomes an underscore, so the typed name stays one file directly in the commands
    // directory instead of naming a subdirectory.
    EXPECT_TRUE(QFile::exists(presetFile(QStringLiteral("Mine_Two.plist"))));
    EXPECT_EQ(pane->presetsMenu()->actions().first()->text(), QStringLiteral("Mine_Two"));

    // The same name again, not replaced: the sheet stays with the name.
    pane->savePreset();
    // Fetched again, since the panel of the first save is not assumed to be the one now shown.
    name = pane->savePresetPanel()->findChild<QLineEdit *>(QStringLiteral("savePresetText"));
    QTest::keyClicks(name, QStringLiteral("Mine_Two"));
    QTest::mouseClick(pane->savePresetPanel()->findChild<QPushButton *>(QStringLiteral("savePresetSaveButton")),
                      Qt::LeftButton);
    EXPECT_TRUE(pane->savePresetPanel() && pane->savePresetPanel()->isVisible());
    pane->closeSavePresetPanel(0);

    // Restore the defaults, then load the preset from its menu item.
    pane->restoreDefaults();
    // Restoring removes the stored set from disk as well as resetting the commands in memory.
    EXPECT_FALSE(QFile::exists(presetFile(QStringLiteral("_modified.plist"))));
    EXPECT_EQ(command(QStringLiteral("Save"))->keyEquivalentCode(), 's');
    pane->presetsMenu()->actions().first()->trigger();
    EXPECT_EQ(command(QStringLiteral("Save"))->keyEquivalentCode(), 'w');

    // Exported for Python's plistlib, and a plistlib file imported.
    exportFile = QUrl::fromLocalFile(folder.filePath(QStringLiteral("out.plist")));
    pane->exportPreset();
    EXPECT_EQ(suggested, QStringLiteral("Mirovan Shortcuts"));
    // Prints the first exported entry, changes its key to x and writes the result as a binary
    // plist, so the import is tested with a format other than the XML used in SetUp.
    const QByteArray script = "import plistlib, sys\n"
                              "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                              "print(d[0]['identifier'], d[0]['keyEquivalentCode'])\n"
                              "d[0]['keyEquivalentCode'] = ord('x')\n"
                              "plistlib.dump(d, open(sys.argv[2], 'wb'), fmt=plistlib.FMT_BINARY)\n";
    const QString imported = folder.filePath(QStringLiteral("in.plist"));
    EXPECT_EQ(TestTool::run(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral("-c"), QString::fromLatin1(script), exportFile.toLocalFile(), imported})
                  .trimmed(),
              QByteArray("Save 119"));
    // Must be set before importPreset(), whose prompt callback returns this field. The expected
    // output above is “Save 119” because 119 is the code of w.
    importFile = QUrl::fromLocalFile(imported);
    pane->importPreset();
    EXPECT_EQ(command(QStringLiteral("Save"))->keyEquivalentCode(), 'x');
}

// A link planted where the current set is kept is replaced by the set a
// preset's menu item loads; the file it named stays as it was.
TEST_F(ZEPCommandsPreferencesPaneTests, LoadingAPresetReplacesALinkAtTheCurrentSetNeverWritingThroughIt)
{
    command(QStringLiteral("Save"))->setKeyEquivalentCode('w');
    application->saveModifiedCommands();
    pane->savePreset();
    QTest::keyClicks(pane->savePresetPanel()->findChild<QLineEdit *>(QStringLiteral("savePresetText")),
                     QStringLiteral("Mine"));
    QTest::mouseClick(pane->savePresetPanel()->findChild<QPushButton *>(QStringLiteral("savePresetSaveButton")),
                      Qt::LeftButton);
    // Besides bringing back s, this clears the stored set's path, which QFile::link() needs
    // because it does not overwrite an existing file.
    pane->restoreDefaults();
    ASSERT_EQ(command(QStringLiteral("Save"))->keyEquivalentCode(), 's');

    const QString theirs = folder.filePath(QStringLiteral("theirs.plist"));
    const QByteArray theirBytes = "the user's own file\n";
    {
        // The inner block closes the file, and so flushes it, before the link is made and the
        // preset is loaded.
        QFile out(theirs);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(theirBytes);
    }
    const QString current = presetFile(ZEPCommandHierarchy::modifiedCommandsFileName());
    ASSERT_TRUE(QFile::link(theirs, current));
    // Makes sure the item triggered next is the preset and not one of the menu's other entries.
    ASSERT_EQ(pane->presetsMenu()->actions().first()->text(), QStringLiteral("Mine"));
    pane->presetsMenu()->actions().first()->trigger();

    EXPECT_EQ(command(QStringLiteral("Save"))->keyEquivalentCode(), 'w');
    QFile kept(theirs);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), theirBytes);
    EXPECT_FALSE(QFileInfo(current).isSymLink());
    // The stored set must be a regular file with the same bytes as the preset, not merely
    // something that yields the same shortcut.
    EXPECT_EQ(ZEPRegularFile::contents(current, ZEPCommandHierarchy::MaximumCommandsFileSize),
              ZEPRegularFile::contents(presetFile(QStringLiteral("Mine.plist")),
                                       ZEPCommandHierarchy::MaximumCommandsFileSize));
}

// Import refuses a FIFO, a link to /dev/zero and an oversized file at once,
// with one alert each, and the current shortcuts stay.
TEST_F(ZEPCommandsPreferencesPaneTests, ImportRefusesFIFOsDevicesAndOversizedFilesKeepingTheShortcuts)
{
    command(QStringLiteral("Save"))->setKeyEquivalentCode('w');
    application->saveModifiedCommands();
    // The stored bytes before any import, compared after each refusal. A file that cannot be
    // opened gives an empty array, which the assertion below turns into a failure.
    const QByteArray stored = [&] {
        QFile file(presetFile(ZEPCommandHierarchy::modifiedCommandsFileName()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(stored.isEmpty());
    QAction *import = nullptr;
    for (QAction *item : pane->presetsMenu()->actions())
        if (item->text() == QStringLiteral("Import…"))
            import = item;
    ASSERT_TRUE(import);
    QList<qint64> alerts;
    // The presenter holds a reference to the local list, so it must not outlive this test and is
    // taken off at the end.
    ZEPError::setPresenter([&alerts](const ZEPErrorRef &error) { alerts << error->code(); });
    // Given the same size limit the commands file has, so that the oversized case is measured
    // against the limit the import applies.
    const HostileFiles hostile(folder.path(), QStringLiteral("shortcuts"), ZEPCommandHierarchy::MaximumCommandsFileSize,
                               QStringLiteral(".plist"));
    ASSERT_TRUE(hostile.made());
    for (const HostileFiles::Case &hostileCase : hostile.cases()) {
        SCOPED_TRACE(hostileCase.what);
        importFile = QUrl::fromLocalFile(hostileCase.path);
        alerts.clear();
        {
            HostileFiles::Guard guard(hostile.fifos());
            import->trigger();
            EXPECT_FALSE(guard.released());
        }
        // Runs the event loop until an alert has come, so the test does not depend on the alert
        // being raised before trigger() returns.
        EXPECT_TRUE(spinMainLoopUntil([&] { return !alerts.isEmpty(); }));
        // Comparing the whole list checks the count as well as the code: a second alert for the
        // same file would fail here.
        EXPECT_EQ(alerts,
                  QList<qint64>{QByteArray(hostileCase.what) == "large" ? ZEPRegularFile::TooLargeError
                                                                        : ZEPRegularFile::NotARegularFileError});
        EXPECT_EQ(command(QStringLiteral("Save"))->keyEquivalentCode(), 'w');
        QFile file(presetFile(ZEPCommandHierarchy::modifiedCommandsFileName()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), stored);
    }
    ZEPError::setPresenter(nullptr);
}

} // namespace
