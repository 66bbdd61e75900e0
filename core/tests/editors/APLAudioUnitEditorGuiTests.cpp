/*
 * Works the preset editor through its own widgets (the menus, the save and manage panels, the
 * bar's switch) and checks the outcome on the limiter, in the user's preset folder and in the list
 * of alerts. The fixture derives that folder from the running test's name, and openInWindow()
 * gives the editor its container, prompts and processor before menus or panels are used. Errors
 * reach the list by way of the event loop, so tests wait for posted events before they read it.
 */
#include "editors/APLAudioUnitEditor.h"
#include "editors/APLAudioUnitEditorBarView.h"
#include "foundation/system/ZEPError.h"
#include "support/EventLoopWait.h"
#include "ui/controls/ZEPPopover.h"
#include "units/APLAudioUnitPreset.h"
#include "units/APLPeakLimiterAudioProcessor.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The titles of a menu's items, in order.
QStringList titles(const QMenu &menu)
{
    QStringList list;
    for (const QAction *action : menu.actions())
        list << action->text();
    return list;
}

// Finds the first item with this title. The result is null both when no item matches and when the
// item opens no submenu, so a caller that dereferences it relies on the menu being there.
QMenu *submenu(const QMenu &menu, const QString &title)
{
    for (const QAction *action : menu.actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Makes an empty file and the folders above it; an existing file is emptied. A failed ASSERT
// leaves only this helper: the test itself goes on with the failure recorded.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class APLAudioUnitEditorTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        limiter = ZEPAudioProcessor::make<APLPeakLimiterAudioProcessor>();
        ASSERT_TRUE(limiter);
        // A maker and unit of its own, so each test starts without presets.
        limiter->setManufacturer(QStringLiteral("Tests"));
        limiter->setName(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder is worked out from the manufacturer and the name, so both are set before this
        // line. Removing it clears what a run cut short before TearDown() left behind.
        userFolder = APLAudioUnitPreset::userFolder(limiter->manufacturer(), limiter->name()).toLocalFile();
        QDir(userFolder).removeRecursively();
        ZEPError::setPresenter([this](const ZEPErrorRef &error) { alerts << error->code(); });
    }

    void TearDown() override
    {
        // The presenter captures `this`; an error shown after the fixture is gone would write to a
        // destroyed list.
        ZEPError::setPresenter(nullptr);
        QDir(userFolder).removeRecursively();
    }

    // The editor in a window, shown.
    void openInWindow()
    {
        editor.setParent(&window);
        editor.setContainer(&window);
        // The first prompt answers for the file chooser, the second for the question whether to
        // replace a preset. Both read the members when called, so a test can change `chosenFile`
        // or `replace` between two steps.
        editor.setPrompts({[this](QWidget *) { return chosenFile; },
                           [this](QWidget *, const QString &name) {
                               asked << name;
                               return replace;
                           }});
        editor.setProcessor(limiter.get());
        // Sized after setProcessor(), since the editor's height follows from the view made for the
        // processor.
        window.resize(editor.size());
        window.show();
    }

    // Looked up anew on each call, so a test sees the presets as they stand after a save or a
    // rename.
    QMenu &userMenu() { return *submenu(*editor.presetsMenu(), QStringLiteral("My Presets")); }

    // Saves through the panel, typing `name` and pressing Save.
    void saveAs(const QString &name)
    {
        // This shows the panel that the next lines fill in. Whether the save went through is left
        // to the caller to check: a refused or cancelled one leaves the panel open.
        editor.savePreset();
        QDialog *panel = editor.savePresetPanel();
        ASSERT_TRUE(panel && panel->isVisible());
        panel->findChild<QLineEdit *>(QStringLiteral("savePresetText"))->setText(name);
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("savePresetButton")), Qt::LeftButton);
    }

    std::shared_ptr<APLPeakLimiterAudioProcessor> limiter;
    QString userFolder;
    QWidget window;
    // Declared after the window and the limiter, so it is destroyed before them. It becomes the
    // window's child, and a window destroyed first would delete it although it is a member and not
    // on the heap.
    APLAudioUnitEditor editor;
    QUrl chosenFile;
    bool replace = false;
    QStringList asked;
    QList<qint64> alerts;
};

TEST_F(APLAudioUnitEditorTests, InAWindowTheBarSitsAboveTheGenericView)
{
    openInWindow();
    QWidget *view = editor.contentView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->findChildren<QSlider *>().size(), 3); // attack, decay, pre-gain
    // The bar takes the top 40 pixels and the view starts right below it.
    EXPECT_EQ(editor.height(), view->height() + 40);
    EXPECT_EQ(view->y(), 40);
    EXPECT_EQ(window.windowTitle(), limiter->name());
    EXPECT_TRUE(editor.findChild<APLAudioUnitEditorBarView *>()->isVisible());
    EXPECT_FALSE(editor.snapshot().isNull());

    // The view grows by 100: so do the editor and the window.
    const int before = window.height();
    view->resize(view->width(), view->height() + 100);
    EXPECT_EQ(window.height(), before + 100);
}

TEST_F(APLAudioUnitEditorTests, InAPopoverTheBarIsHiddenAndTheViewHasRoomAboveAndBelow)
{
    ZEPPopover popover;
    editor.setContainer(&popover);
    editor.setProcessor(limiter.get());
    QWidget *view = editor.contentView();
    ASSERT_NE(view, nullptr);
    // 40 pixels above the view and 40 below, although no bar is shown.
    EXPECT_EQ(editor.height(), view->height() + 80);
    EXPECT_EQ(view->y(), 40);
    // The test does not show the popover, and isVisible() is false for a child of anything
    // unshown. isHidden() tells that the bar itself was hidden.
    EXPECT_TRUE(editor.findChild<APLAudioUnitEditorBarView *>()->isHidden());
}

TEST_F(APLAudioUnitEditorTests, TheSwitchAndTheProcessorFollowEachOther)
{
    openInWindow();
    auto *button = editor.findChild<QCheckBox *>(QStringLiteral("enabledButton"));
    ASSERT_TRUE(button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(limiter->isEnabled());
    EXPECT_FALSE(button->isChecked());
    // No event loop runs before the check, so the button has to follow within this call.
    limiter->setEnabled(true); // from elsewhere
    EXPECT_TRUE(button->isChecked());
}

TEST_F(APLAudioUnitEditorTests, SavingListsThePresetAndLoadingItSetsTheUnit)
{
    openInWindow();
    EXPECT_EQ(titles(*submenu(*editor.presetsMenu(), QStringLiteral("Factory Presets"))),
              QStringList{QStringLiteral("None")});
    EXPECT_EQ(titles(userMenu()), QStringList{QStringLiteral("None")});

    // A value other than the one set before loading, so that only the preset can bring it back.
    limiter->setPreGain(4.0F);
    saveAs(QStringLiteral("Bass/Lead"));
    // The slash becomes an underscore, so a typed name cannot reach into a subfolder; the menu
    // then shows the file's name without its extension.
    EXPECT_TRUE(QFile::exists(userFolder + QStringLiteral("/Bass_Lead.aupreset")));
    EXPECT_FALSE(editor.savePresetPanel()->isVisible());
    EXPECT_EQ(titles(userMenu()), QStringList{QStringLiteral("Bass_Lead")});

    limiter->setPreGain(0.0F);
    userMenu().actions().first()->trigger();
    EXPECT_FLOAT_EQ(limiter->preGain(), 4.0F);
    EXPECT_EQ(editor.presentPresetName(), QStringLiteral("Bass_Lead"));
    // The generic view shows the loaded value at once: 4 dB of -40..40.
    const auto *slider = editor.contentView()->findChild<QSlider *>(QStringLiteral("preGain"));
    ASSERT_NE(slider, nullptr);
    // 4 dB lies 44 of 80 dB above the lower end, which is 0.55 of the way and 550 on the slider.
    EXPECT_EQ(slider->value(), 550);
}

TEST_F(APLAudioUnitEditorTests, AnExistingNameAsksFirstAndCancellingKeepsThePanel)
{
    openInWindow();
    limiter->setPreGain(1.0F);
    saveAs(QStringLiteral("Warm"));
    limiter->setPreGain(2.0F);
    replace = false;
    saveAs(QStringLiteral("Warm"));
    // One entry only: the first save found no such file and did not ask.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Warm")});
    EXPECT_TRUE(editor.savePresetPanel()->isVisible());
    replace = true;
    // The name is still in the field, so pressing Save again is enough; this time the prompt
    // agrees.
    QTest::mouseClick(editor.savePresetPanel()->findChild<QPushButton *>(QStringLiteral("savePresetButton")),
                      Qt::LeftButton);
    EXPECT_FALSE(editor.savePresetPanel()->isVisible());
    // Moved away from both saved values; reading 2 dB afterwards proves that the second save
    // replaced the file.
    limiter->setPreGain(0.0F);
    editor.loadPresetFromURL(QUrl::fromLocalFile(userFolder + QStringLiteral("/Warm.aupreset")));
    EXPECT_FLOAT_EQ(limiter->preGain(), 2.0F);
    // "." is no name: refused with an alert, the panel stays.
    saveAs(QStringLiteral("."));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(alerts, QList<qint64>{APLAudioUnitPresetError::InvalidName});
    EXPECT_TRUE(editor.savePresetPanel()->isVisible());
}

TEST_F(APLAudioUnitEditorTests, FolderTreeShowsOnlyFoldersWithPresetsAndAnyCase)
{
    // Made before the editor opens, so the menu is first filled from these files.
    touch(userFolder + QStringLiteral("/Loud.AUPRESET"));
    touch(userFolder + QStringLiteral("/Notes/readme.txt"));
    touch(userFolder + QStringLiteral("/Drums/Deep/Kick.aupreset"));
    openInWindow();
    QMenu &menu = userMenu();
    // Loud and Drums. Notes holds no preset and gets no submenu, while Drums is listed for the
    // preset one folder further down.
    EXPECT_EQ(titles(menu).size(), 2);
    EXPECT_TRUE(titles(menu).contains(QStringLiteral("Loud")));
    QMenu *drums = submenu(menu, QStringLiteral("Drums"));
    ASSERT_NE(drums, nullptr);
    QMenu *deep = submenu(*drums, QStringLiteral("Deep"));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(titles(*deep), QStringList{QStringLiteral("Kick")});
}

TEST_F(APLAudioUnitEditorTests, ManagePanelRenamesInsideTheFolderAndDeletesOnlyByDeleteKeyOnFileRows)
{
    openInWindow();
    saveAs(QStringLiteral("Bright"));
    touch(userFolder + QStringLiteral("/Sub/Inner.aupreset"));
    editor.manageUserPresets();
    QDialog *panel = editor.managePanel();
    ASSERT_TRUE(panel && panel->isVisible());
    auto *table = panel->findChild<QListWidget *>(QStringLiteral("manageTable"));
    QListWidgetItem *file = table->findItems(QStringLiteral("Bright"), Qt::MatchExactly).value(0);
    ASSERT_NE(file, nullptr);

    // Changing the item's text does what editing the row in place does: the list reports a changed
    // item and the file is renamed.
    file->setText(QStringLiteral("Warm"));
    EXPECT_TRUE(QFile::exists(userFolder + QStringLiteral("/Warm.aupreset")));
    EXPECT_TRUE(titles(userMenu()).contains(QStringLiteral("Warm")));
    file = table->findItems(QStringLiteral("Warm"), Qt::MatchExactly).value(0);
    // Each slash is replaced, so the result is an oddly named file in the same folder and not one
    // two levels up.
    file->setText(QStringLiteral("../../Escaped"));
    EXPECT_TRUE(QFile::exists(userFolder + QStringLiteral("/.._.._Escaped.aupreset")));

    // Other keys, a folder row, no selection: nothing is deleted.
    const QString kept = userFolder + QStringLiteral("/.._.._Escaped.aupreset");
    QListWidgetItem *folderRow = table->findItems(QStringLiteral("Sub"), Qt::MatchExactly).value(0);
    ASSERT_NE(folderRow, nullptr);
    table->setCurrentItem(folderRow);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_TRUE(QDir(userFolder + QStringLiteral("/Sub")).exists());
    file = table->findItems(QStringLiteral(".._.._Escaped"), Qt::MatchExactly).value(0);
    table->setCurrentItem(file);
    QTest::keyClick(table, Qt::Key_X);
    EXPECT_TRUE(QFile::exists(kept));
    // Backspace deletes a file row just as Delete does.
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_FALSE(QFile::exists(kept));

    // Once the panel is closed, keys delete nothing.
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("closeManageButton")), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    table->setCurrentRow(0);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_TRUE(QFile::exists(userFolder + QStringLiteral("/Sub/Inner.aupreset")));
}

TEST_F(APLAudioUnitEditorTests, AnUnreadablePresetIsAlertedAndChangesNothing)
{
    openInWindow();
    touch(userFolder + QStringLiteral("/Empty.aupreset"));
    // Set before loading, so a load that reset or partly applied the unit's state would show.
    limiter->setPreGain(1.5F);
    chosenFile = QUrl::fromLocalFile(userFolder + QStringLiteral("/Empty.aupreset"));
    editor.loadPreset();
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(alerts, QList<qint64>{APLAudioUnitPresetError::Unreadable});
    EXPECT_FLOAT_EQ(limiter->preGain(), 1.5F);
}

TEST_F(APLAudioUnitEditorTests, AFailedWriteIsShownNotOnlyLogged)
{
    openInWindow();
    // A folder where the preset file would go: the write cannot succeed.
    QDir().mkpath(userFolder + QStringLiteral("/Blocked.aupreset"));
    saveAs(QStringLiteral("Blocked"));
    ASSERT_TRUE(waitForPostedEvents());
    // The folder is still a folder afterwards: the failed save did not clear it away to make room.
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(QFileInfo(userFolder + QStringLiteral("/Blocked.aupreset")).isDir());
}

} // namespace
