/*
 * Drives the schemes preferences pane with mouse and key events and checks the outcome on three
 * levels: the table, the scheme list and the stored defaults. A change runs from a widget through
 * the table model into the list, which writes it to a defaults file in a temporary folder. The
 * folder is new for each test, so a test starts from the four locked schemes whatever another one
 * added or switched off.
 */
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/text/ZEPAudioFilenameSchemes.h"
#include "support/EventLoopWait.h"
#include "ui/preferences/ZEPSchemesPreferencesPane.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Declaration order matters: the defaults need the folder, the schemes need the defaults, and
// destruction runs backwards, so the folder outlives what writes into it.
class ZEPSchemesPreferencesPaneTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pane.setSchemes(schemes);
        view = pane.view();
        view->show();
        table = view->findChild<QTableView *>(QStringLiteral("table"));
        removeButton = view->findChild<QPushButton *>(QStringLiteral("removeButton"));
        // A fatal failure in SetUp keeps the test body from running, so the tests use both
        // pointers without checking them again.
        ASSERT_TRUE(table && removeButton);
    }

    // Clicks the cell the way the user does.
    void click(int row, int column)
    {
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the table around it.
        const QRect cell = table->visualRect(table->model()->index(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Reads through the defaults and not through the scheme list, so a change that reached the
    // list but was not written shows up.
    QVariantList stored() const { return defaults.arrayForKey(ZEPAudioFilenameSchemes::Key::storedSchemes).value(); }

    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    ZEPAudioFilenameSchemes schemes{defaults};
    ZEPSchemesPreferencesPane pane;
    QWidget *view = nullptr;
    QTableView *table = nullptr;
    QPushButton *removeButton = nullptr;
};

TEST_F(ZEPSchemesPreferencesPaneTests, LockedSchemesSwitchButNeitherEditNorGo)
{
    ASSERT_EQ(table->model()->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        click(row, 1);
        EXPECT_FALSE(removeButton->isEnabled()) << row;
        EXPECT_FALSE(table->model()->flags(table->model()->index(row, 1)) & Qt::ItemIsEditable) << row;
    }
    // The check box switches the scheme off, and the list stores it.
    const QModelIndex enabled = table->model()->index(2, 0);
    EXPECT_TRUE(table->model()->setData(enabled, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(schemes.objectInSchemesAtIndex(2)->isEnabled());
    EXPECT_FALSE(stored().at(2).toMap().value(QStringLiteral("enabled")).toBool());
}

TEST_F(ZEPSchemesPreferencesPaneTests, AddingOpensTheNewExpressionAndTypingStoresIt)
{
    QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("addButton")), Qt::LeftButton);
    ASSERT_EQ(schemes.countOfSchemes(), 5U);
    EXPECT_EQ(schemes.objectInSchemesAtIndex(4)->expression(), QStringLiteral("./ext/"));
    EXPECT_TRUE(removeButton->isEnabled());
    auto *editor = table->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // The first key replaces selected text. Without the selection the typed expression would be
    // joined to the "./ext/" already there.
    EXPECT_TRUE(editor->hasSelectedText());
    QTest::keyClicks(editor, QStringLiteral("_/abbr/./ext/"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitForPostedEvents()); // the view commits after the key
    EXPECT_EQ(schemes.objectInSchemesAtIndex(4)->expression(), QStringLiteral("_/abbr/./ext/"));
    EXPECT_EQ(stored().at(4).toMap().value(QStringLiteral("expression")).toString(), QStringLiteral("_/abbr/./ext/"));
}

TEST_F(ZEPSchemesPreferencesPaneTests, RemovingDuringAnEditRemovesTheRowAndLeavesNoSelection)
{
    QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("addButton")), Qt::LeftButton);
    // The editor has to be open at this point, or the removal below would not happen during an
    // edit.
    ASSERT_NE(table->findChild<QLineEdit *>(), nullptr);
    QTest::mouseClick(removeButton, Qt::LeftButton);
    EXPECT_EQ(schemes.countOfSchemes(), 4U);
    EXPECT_EQ(stored().size(), 4);
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(removeButton->isEnabled());
}

} // namespace
