/*
 * Drives the ballistics pane with simulated clicks and typed text, then checks the widgets against
 * the shared list and the stored defaults. The fixture opens the pane for a test and requires the
 * list to hold something, so a test can take the front entry as a factory ballistic and the back
 * one as the newest. Amounts are factors in the model and decibels in the fields, so the tests
 * convert with -20 * log10(factor). Table rows stand in list order, which lets a row number double
 * as a list index.
 */
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "preferences/BallisticsPreferencesPane.h"
#include "preferences/PreferencesPanel.h"
#include "support/ControlPresses.h"
#include "support/PreferencesPaneFixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

class BallisticsPreferencesPaneTest : public PreferencesPaneFixture<BallisticsPreferencesPane>
{
protected:
    void SetUp() override
    {
        open(QStringLiteral("BallisticsPreferencesPane"));
        // A fatal failure here keeps the test body from running, so the later calls to front() and
        // back() never meet an empty list.
        ASSERT_GT(lists.countOfBallistics(), 0u);
    }

    QList<QLineEdit *> fields() const
    {
        return {pane->riseAmountText(), pane->riseTimeText(), pane->holdTimeText(), pane->fallAmountText(),
                pane->fallTimeText()};
    }
    // Adding appends, so after a click on the add button this is the ballistic just made. Look it
    // up again after a removal, as the back entry has then changed.
    std::shared_ptr<Ballistic> last() const { return lists.ballistics().back(); }
};

TEST_F(BallisticsPreferencesPaneTest, FactoryBallisticsAreShownReadOnly)
{
    EXPECT_EQ(pane->table()->count(), int(lists.countOfBallistics()));
    pane->table()->setCurrentRow(0);
    const auto factory = lists.ballistics().front();
    ASSERT_FALSE(factory->isCustom());
    // The fields stay readable for a factory ballistic; read-only blocks typing without hiding the
    // values.
    for (QLineEdit *field : fields())
        EXPECT_TRUE(field->isReadOnly());
    EXPECT_FALSE(pane->removeButton()->isEnabled());
    EXPECT_EQ(pane->riseTimeText()->text().toDouble(), factory->riseTime());
    // Without this flag the row cannot be renamed in place, which would change the identifier that
    // lookups use.
    EXPECT_FALSE(pane->table()->item(0)->flags() & Qt::ItemIsEditable);
}

// Clicking each factory ballistic shows its amounts to a hundredth of a
// dB, like the round ones beside them: the digital ballistic's rise
// factor 0.333 once read 9.551115.
TEST_F(BallisticsPreferencesPaneTest, FactoryAmountsShowToAHundredthOfADecibel)
{
    // Takes "20", "9.5" and "9.55" but refuses a third decimal, an exponent and an empty field.
    const QRegularExpression hundredths(QStringLiteral("^-?[0-9]+(\\.[0-9]{1,2})?$"));
    for (int row = 0; row < pane->table()->count(); ++row) {
        QListWidget &table = *pane->table();
        // visualItemRect gives viewport coordinates, so a row scrolled out of sight has to be
        // brought in before its centre can be clicked.
        table.scrollToItem(table.item(row));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualItemRect(table.item(row)).center());
        ASSERT_EQ(table.currentRow(), row);
        const auto ballistic = lists.objectInBallisticsAtIndex(quint64(row));
        const std::string what = ballistic->identifier().toStdString();
        for (const auto &[field, amount] : {std::pair(pane->riseAmountText(), ballistic->riseAmount()),
                                            std::pair(pane->fallAmountText(), ballistic->fallAmount())}) {
            EXPECT_TRUE(hundredths.match(field->text()).hasMatch()) << what << ": " << field->text().toStdString();
            // Half of a hundredth is the most that correct rounding can shift a value. A factor of
            // 0.1 gives -20 * log10(0.1) = 20 dB.
            EXPECT_NEAR(field->text().toDouble(), -20 * std::log10(amount), 0.005) << what;
        }
        if (ballistic->identifier() == QLatin1String("digital")) {
            EXPECT_EQ(pane->riseAmountText()->text(), QStringLiteral("9.55"));
            EXPECT_EQ(pane->fallAmountText()->text(), QStringLiteral("20"));
        }
    }
}

// A user's amount shows rounded too; confirming it unchanged keeps the
// exact factor, and a new value typed is taken.
TEST_F(BallisticsPreferencesPaneTest, ConfirmingARoundedAmountKeepsTheFactor)
{
    QTest::mouseClick(pane->addButton(), Qt::LeftButton);
    // Set on the model and not through the pane, so the next check also proves that the field
    // follows changes made elsewhere.
    last()->setRiseAmount(0.333);
    ASSERT_EQ(pane->riseAmountText()->text(), QStringLiteral("9.55"));
    // Converting the shown text back would give 10^(-9.55 / 20), about 0.33304, so the exact
    // comparison below fails if an unchanged text is written to the model.
    ControlPresses::type(pane->riseAmountText(), QStringLiteral("9.55"));
    EXPECT_EQ(last()->riseAmount(), 0.333);
    // One hundredth away from the shown text counts as a new value: 10^(-9.54 / 20) is about
    // 0.33343.
    ControlPresses::type(pane->riseAmountText(), QStringLiteral("9.54"));
    EXPECT_NEAR(last()->riseAmount(), std::pow(10.0, 9.54 / -20), 1e-12);
}

TEST_F(BallisticsPreferencesPaneTest, AddedBallisticIsSelectedEditableAndStored)
{
    // The count before adding is also the row index of the new entry.
    const int rows = pane->table()->count();
    QTest::mouseClick(pane->addButton(), Qt::LeftButton);
    ASSERT_EQ(pane->table()->count(), rows + 1);
    EXPECT_EQ(pane->table()->currentRow(), rows);
    EXPECT_EQ(pane->table()->item(rows)->text(), QStringLiteral("New Ballistic"));
    // 40 dB stands for a factor of 0.01, the value the refused inputs below must leave in place.
    EXPECT_EQ(pane->riseAmountText()->text(), QStringLiteral("40"));
    EXPECT_EQ(pane->fallAmountText()->text(), QStringLiteral("40"));
    EXPECT_EQ(pane->riseTimeText()->text(), QStringLiteral("0.3"));
    EXPECT_EQ(pane->holdTimeText()->text(), QStringLiteral("0"));
    for (QLineEdit *field : fields())
        EXPECT_FALSE(field->isReadOnly());
    EXPECT_TRUE(pane->removeButton()->isEnabled());

    ControlPresses::type(pane->riseAmountText(), QStringLiteral("20"));
    EXPECT_DOUBLE_EQ(last()->riseAmount(), 0.1);
    ControlPresses::type(pane->holdTimeText(), QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(last()->holdTime(), 1.5);
    // The first two are texts that a number parser may accept, and the third is too large for a
    // double. None gives a finite amount, so the model keeps 0.01 and the field goes back to "40".
    for (const QString &bad : {QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("-1e400")}) {
        ControlPresses::type(pane->fallAmountText(), bad);
        EXPECT_DOUBLE_EQ(last()->fallAmount(), 0.01) << bad.toStdString() << " is refused";
        EXPECT_EQ(pane->fallAmountText()->text(), QStringLiteral("40"));
    }
    // A missing key becomes an empty list, which the assertion below reports before last() is
    // called on it.
    const QVariantList stored = defaults.arrayForKey(ApplicationLists::Key::ballistics).value_or(QVariantList());
    ASSERT_FALSE(stored.isEmpty());
    // The defaults hold the factor 0.1, not the 20 dB that was typed.
    EXPECT_DOUBLE_EQ(stored.last().toMap().value(Ballistic::Key::riseAmount).toDouble(), 0.1);

    QTest::mouseClick(pane->removeButton(), Qt::LeftButton);
    EXPECT_EQ(pane->table()->count(), rows);
    // Removal selects no neighbour, so a second click cannot delete another ballistic by accident.
    EXPECT_EQ(pane->table()->currentRow(), -1);
    EXPECT_FALSE(pane->removeButton()->isEnabled());
}

TEST_F(BallisticsPreferencesPaneTest, RenamesAndNewBallisticsGetUniqueIdentifiers)
{
    QTest::mouseClick(pane->addButton(), Qt::LeftButton);
    QTest::mouseClick(pane->addButton(), Qt::LeftButton);
    const auto count = lists.countOfBallistics();
    // Two additions in a row start from the same default name; they need different identifiers
    // because ballistics are looked up by identifier.
    EXPECT_NE(lists.objectInBallisticsAtIndex(count - 1)->identifier(),
              lists.objectInBallisticsAtIndex(count - 2)->identifier());

    const QString factory = lists.ballistics().front()->identifier();
    QListWidgetItem *item = pane->table()->item(int(count - 1));
    pane->table()->setCurrentItem(item);
    pane->table()->editItem(item);
    // editItem opens a line edit inside the viewport, which can be found there while the edit is
    // in progress.
    auto *editor = pane->table()->viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    ControlPresses::type(editor, factory);
    EXPECT_NE(last()->identifier(), factory) << "a factory name is never shadowed";
    // Compares pointers: the name must still lead to the factory object itself and not to one with
    // equal values.
    EXPECT_EQ(lists.ballisticForIdentifier(factory), lists.ballistics().front());
    // The row shows the identifier that was really given, not the text that was typed.
    EXPECT_EQ(item->text(), last()->identifier());
}

} // namespace
