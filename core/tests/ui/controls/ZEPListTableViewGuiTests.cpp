#include "foundation/archives/ZEPPropertyList.h"
#include "support/CommandDictionaries.h"
#include "support/EventLoopWait.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/controls/ZEPListTableView.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

/*
    A window with a list of six rows (named by their first number) over a
    model whose rows the list's delete handler removes, as an owner does,
    and a text field; the application's commands are an Edit menu with
    Select All (Ctrl+A) and Delete, as the program's.
*/
class ZEPListTableViewTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application = ZEPApplication::sharedApplication();
        ASSERT_NE(application, nullptr);
        const QVariantList tree{
            QVariantMap{{QStringLiteral("title"), QStringLiteral("Edit")},
                        {QStringLiteral("isMenu"), true},
                        {QStringLiteral("items"),
                         QVariantList{commandDictionary(QStringLiteral("selectAll"), QStringLiteral("a"),
                                                        QStringLiteral("command")),
                                      QVariantMap{{QStringLiteral("identifier"), QStringLiteral("delete")},
                                                  {QStringLiteral("title"), QStringLiteral("delete")},
                                                  {QStringLiteral("action"), QStringLiteral("delete:")}}}}}};
        const QString resource = folder.filePath(QStringLiteral("commands.plist"));
        ASSERT_TRUE(ZEPPropertyList::writeFile(tree, resource, ZEPPropertyList::Format::XML));
        application->loadDefaultCommands(resource);
        application->buildMainMenu();

        fill(6);
        list.setModel(&model);
        list.setDeleteHandler([this] {
            // From the last row up, so the rows above keep their numbers.
            QModelIndexList rows = list.selectionModel()->selectedRows();
            std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.row() > b.row(); });
            for (const QModelIndex &row : rows)
                model.removeRow(row.row());
            ++deletes;
        });
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(&list);
        layout->addWidget(&field);
        window.resize(300, 400);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, waitGuardMilliseconds));
        list.setFocus();
        ASSERT_EQ(QApplication::focusWidget(), &list);
    }

    void TearDown() override { application->loadDefaultCommands(QStringLiteral(":/app/no-such-commands.plist")); }

    void fill(int rows)
    {
        model.clear();
        for (int row = 0; row < rows; ++row)
            model.appendRow({new QStandardItem(QString::number(row)), new QStandardItem(QStringLiteral("take"))});
    }

    // Presses a key as the window system delivers it: to the window, where
    // the application routes it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(window.windowHandle(), key, modifiers);
    }

    void clickRow(int row)
    {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(model.index(row, 0)).center());
    }

    // The selected rows by the names they show, in order.
    QStringList selected() const
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            if (list.selectionModel()->isRowSelected(row, {}))
                names.append(model.item(row)->text());
        return names;
    }
    QStringList remaining() const
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names.append(model.item(row)->text());
        return names;
    }

    // The Edit menu's item of the action, validated as the menu opens
    // before the user sees it.
    QAction *openedItem(const QString &action)
    {
        QMenu *edit = application->mainMenu()->actions().front()->menu();
        edit->popup(window.mapToGlobal(QPoint(10, 10)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(edit, waitGuardMilliseconds));
        for (QAction *item : edit->actions())
            if (ZEPCommand::actionOfMenuItem(*item) == action)
                return item;
        return nullptr;
    }
    // Opens the Edit menu and clicks the item; false when it is disabled
    // (the menu then stays open and is closed).
    bool choose(const QString &action)
    {
        QAction *item = openedItem(action);
        QMenu *edit = application->mainMenu()->actions().front()->menu();
        const bool enabled = item && item->isEnabled();
        if (enabled)
            QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(item).center());
        edit->hide();
        return enabled;
    }

    ZEPApplication *application = nullptr;
    QTemporaryDir folder;
    QWidget window;
    ZEPListTableView list;
    QLineEdit field{QStringLiteral("gain")};
    QStandardItemModel model;
    int deletes = 0;
};

} // namespace

// The keys a list takes, one after the other as a user presses them; Shift
// extends from where the selection began, as Qt's own keys do.
TEST_F(ZEPListTableViewTests, KeysSelectAndDeleteRows)
{
    clickRow(2);
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList selected;
        const char *why;
    } steps[] = {
        {Qt::Key_A, Qt::ControlModifier, {"0", "1", "2", "3", "4", "5"}, "Ctrl+A selects every row"},
        {Qt::Key_End, {}, {"5"}, "End goes to the last row, not the last column"},
        {Qt::Key_Home, {}, {"0"}, "Home to the first row"},
        {Qt::Key_Down, {}, {"1"}, "the arrows as before"},
        {Qt::Key_Down, {}, {"2"}, ""},
        {Qt::Key_End, Qt::ShiftModifier, {"2", "3", "4", "5"}, "Shift+End extends to the last row"},
        {Qt::Key_Up, Qt::ShiftModifier, {"2", "3", "4"}, "and Shift+Up takes one back"},
        {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, {"0", "1", "2"}, "Ctrl+Shift+Home extends up"},
        {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, {"2", "3", "4", "5"}, "Ctrl+Shift+End extends down"},
        {Qt::Key_Home, Qt::ControlModifier, {"0"}, "Ctrl+Home as Home"},
        {Qt::Key_End, Qt::ShiftModifier, {"0", "1", "2", "3", "4", "5"}, "from the first to the last row"},
    };
    for (const auto &step : steps) {
        press(step.key, step.modifiers);
        EXPECT_EQ(selected(), step.selected) << step.why;
    }

    // Delete and Backspace remove the selection; the next key goes on from
    // the rows that are left.
    clickRow(1);
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_Delete);
    EXPECT_EQ(remaining(), (QStringList{"0", "3", "4", "5"}));
    EXPECT_EQ(deletes, 1);
    clickRow(3);
    press(Qt::Key_Backspace);
    EXPECT_EQ(remaining(), (QStringList{"0", "3", "4"}));
    press(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_FALSE(selected().isEmpty());
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Delete);
    EXPECT_TRUE(remaining().isEmpty());
    EXPECT_EQ(deletes, 3);

    // In the text field beside it the keys are the field's.
    field.setFocus();
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Delete);
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(deletes, 3);
}

// Select All and Delete of the Edit menu reach the list with the focus,
// enabled only when they can act; a list that selects one row at a time
// takes no Select All.
TEST_F(ZEPListTableViewTests, EditMenuItemsActOnTheFocusedList)
{
    list.clearSelection();
    ASSERT_TRUE(openedItem(QStringLiteral("delete:")));
    EXPECT_FALSE(openedItem(QStringLiteral("delete:"))->isEnabled()) << "nothing selected";
    application->mainMenu()->actions().front()->menu()->hide();

    ASSERT_TRUE(choose(QStringLiteral("selectAll:")));
    EXPECT_EQ(selected().size(), 6);
    ASSERT_TRUE(choose(QStringLiteral("delete:")));
    EXPECT_TRUE(remaining().isEmpty());
    EXPECT_EQ(deletes, 1);
    EXPECT_FALSE(choose(QStringLiteral("selectAll:"))) << "an empty list has nothing to select";

    // The next rows: selected by the menu again.
    fill(3);
    ASSERT_TRUE(choose(QStringLiteral("selectAll:")));
    EXPECT_EQ(selected(), (QStringList{"0", "1", "2"}));

    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.clearSelection();
    EXPECT_FALSE(choose(QStringLiteral("selectAll:")));
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(selected().isEmpty());
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);

    // Without a delete handler the list answers no Delete.
    list.setDeleteHandler({});
    ASSERT_TRUE(choose(QStringLiteral("selectAll:")));
    EXPECT_FALSE(choose(QStringLiteral("delete:")));
    press(Qt::Key_Delete);
    EXPECT_EQ(remaining().size(), 3);
}
