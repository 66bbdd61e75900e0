/*
 * Checks how a preferences panel places its toolbar buttons, switches between panes and hangs
 * sheets below the toolbar, using small panes of fixed size. The panes are registered by class
 * name, and TestPanel hands the panel the list of names to build from. Their front hooks write to
 * one list shared by the whole process, so a test clears it just before the step it examines. The
 * expected sizes come from buttons placed 84 apart, 13 more for the row's width, and 51 above the
 * pane for the toolbar and its line.
 */
#include "foundation/system/ZEPClassRegistry.h"
#include "ui/preferences/ZEPPreferencesPane.h"
#include "ui/preferences/ZEPPreferencesPaneToolbarButton.h"
#include "ui/preferences/ZEPPreferencesPanel.h"
#include "ui/preferences/ZEPPreferencesPanelToolbarView.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Every front hook a pane heard, as "<pane>.<hook>".
QStringList &hooksHeard()
{
    static QStringList heard;
    return heard;
}

class RecordingPane : public ZEPPreferencesPane
{
public:
    // The default size lets the class be made without arguments. With the toolbar's 51, a pane 120
    // high gives a window 171 high.
    explicit RecordingPane(QSize size = {100, 120}) : size_(size) {}

    void paneWillBecomeFront() override { record(QStringLiteral("willBecome")); }
    void paneDidBecomeFront() override { record(QStringLiteral("didBecome")); }
    void paneWillResignFront() override { record(QStringLiteral("willResign")); }
    void paneDidResignFront() override { record(QStringLiteral("didResign")); }

protected:
    QWidget *loadView() override
    {
        auto *view = new QWidget;
        // A fixed size makes the window sizes expected below exact, whatever the style or font.
        view->setFixedSize(size_);
        return view;
    }

private:
    // className() tells the subclasses apart, so a WidePane is recorded under its own name
    // although the hooks are written once, here.
    void record(const QString &hook) { hooksHeard() << className() + QLatin1Char('.') + hook; }

    QSize size_;
};

class WidePane : public RecordingPane
{
public:
    // Wider than the row of two buttons, which needs 181, so showing this pane has to widen the
    // window.
    WidePane() : RecordingPane({900, 200}) {}
};

class FieldPane : public RecordingPane
{
public:
    // Null until loadView() has run, so a test opens the pane before it reads this. The field is a
    // child of the view and is deleted with it.
    QLineEdit *field = nullptr;

protected:
    QWidget *loadView() override
    {
        QWidget *view = RecordingPane::loadView();
        field = new QLineEdit(view);
        return view;
    }
};

// The tests name panes by these class names. A name that is not registered is left out of the
// panel.
ZEP_REGISTER_CLASS(ZEPPreferencesPane, RecordingPane)
ZEP_REGISTER_CLASS(ZEPPreferencesPane, WidePane)
ZEP_REGISTER_CLASS(ZEPPreferencesPane, FieldPane)

class TestPanel : public ZEPPreferencesPanel
{
public:
    // build() is called here and not left to the base constructor, because a virtual call made
    // there would not reach paneClassNames() in this class, and names_ would not exist yet.
    explicit TestPanel(QStringList names) : names_(std::move(names)) { build(); }

protected:
    QStringList paneClassNames() const override { return names_; }

private:
    QStringList names_;
};

// Gives the x of each visible pane's button in pane order, so a gap or a wrong order shows up as a
// different list.
QList<int> buttonPositions(const ZEPPreferencesPanel &panel)
{
    QList<int> xs;
    for (const auto &pane : panel.panes())
        if (!pane->isHidden())
            xs << pane->toolbarButton()->x();
    return xs;
}

TEST(ZEPPreferencesPanelTest, SevenPanesMakeARowOfOverlappingButtons)
{
    const QStringList names(7, QStringLiteral("RecordingPane"));
    // Seven panes of one class are enough for the geometry; the first is current.
    TestPanel panel(names);
    ASSERT_EQ(panel.panes().size(), 7u);
    // 7 × 84 + 13 = 601. The buttons start at 6, so the seventh stands at 6 + 6 × 84 = 510.
    EXPECT_EQ(panel.window()->width(), 601);
    EXPECT_EQ(buttonPositions(panel), (QList<int>{6, 90, 174, 258, 342, 426, 510}));
    EXPECT_TRUE(panel.panes().front()->toolbarButton()->isSelected());
    EXPECT_EQ(panel.window()->height(), 120 + 51) << "the pane under the toolbar and its line";
}

TEST(ZEPPreferencesPanelTest, UnknownNamesAreLeftOut)
{
    TestPanel panel({QStringLiteral("RecordingPane"), QStringLiteral("NoSuchPane"), QStringLiteral("WidePane")});
    EXPECT_EQ(panel.panes().size(), 2u);
    // Two buttons, 84 × 2 + 13 = 181: the unknown name in the middle takes no place in the row.
    EXPECT_EQ(panel.window()->width(), 84 * 2 + 13);
}

TEST(ZEPPreferencesPanelTest, PressingAButtonSwitchesPanesWithTheirHooksAndFitsTheWindow)
{
    TestPanel panel({QStringLiteral("RecordingPane"), QStringLiteral("WidePane")});
    panel.openPane(QString());
    const QPoint topLeft = panel.window()->pos();
    // Drops whatever hooks opening the panel called, so the list holds only those of the click.
    hooksHeard().clear();

    QTest::mouseClick(panel.paneNamed(QStringLiteral("WidePane"))->toolbarButton(), Qt::LeftButton);
    EXPECT_EQ(panel.currentPane(), QStringLiteral("WidePane"));
    // The old pane gets both of its hooks before the new one gets its first.
    EXPECT_EQ(hooksHeard(), (QStringList{"RecordingPane.willResign", "RecordingPane.didResign", "WidePane.willBecome",
                                         "WidePane.didBecome"}));
    // 900 is the pane's width, larger than the row's 181, and 251 is its height of 200 plus 51.
    EXPECT_EQ(panel.window()->size(), QSize(900, 251)) << "a wider pane widens the window";
    EXPECT_FALSE(panel.panes().front()->view()->isVisible());
    EXPECT_TRUE(panel.panes().back()->view()->isVisible());

    hooksHeard().clear();
    panel.openPane(QStringLiteral("WidePane"));
    EXPECT_TRUE(hooksHeard().isEmpty()) << "the current pane again calls no hook";

    QTest::mouseClick(panel.paneNamed(QStringLiteral("RecordingPane"))->toolbarButton(), Qt::LeftButton);
    EXPECT_EQ(panel.window()->size(), QSize(84 * 2 + 13, 171)) << "back to the row's width";
    EXPECT_EQ(panel.window()->pos(), topLeft);
    const QWidget *view = panel.panes().front()->view();
    // 181 / 2 is 90 in whole numbers, less half the pane's 100, so x is 40. The odd pixel falls to
    // the right.
    EXPECT_EQ(view->x(), (84 * 2 + 13) / 2 - 50) << "centred";
    EXPECT_EQ(view->mapTo(panel.window(), QPoint(0, view->height())).y(), panel.window()->height())
        << "standing on the bottom";
    panel.window()->close();
}

TEST(ZEPPreferencesPanelTest, ReleasingOutsideThePressedButtonSwitchesNothing)
{
    TestPanel panel({QStringLiteral("RecordingPane"), QStringLiteral("WidePane")});
    panel.openPane(QString());
    auto *button = panel.paneNamed(QStringLiteral("WidePane"))->toolbarButton();
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(button->isHighlighted());
    // The point is in the button's own coordinates and lies beyond its right edge. Both the move
    // and the release go there, as in a real drag off the button.
    QTest::mouseMove(button, QPoint(200, 25));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 25));
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(panel.currentPane(), QStringLiteral("RecordingPane"));
    panel.openPane(QStringLiteral("NoSuchPane"));
    EXPECT_EQ(panel.currentPane(), QStringLiteral("RecordingPane")) << "an unknown name keeps the pane";
    EXPECT_TRUE(panel.panes().front()->view()->isVisible());
    panel.window()->close();
}

TEST(ZEPPreferencesPanelTest, HiddenPanesLeaveNoGapAndComeBackInOrder)
{
    TestPanel panel({QStringLiteral("RecordingPane"), QStringLiteral("WidePane"), QStringLiteral("FieldPane")});
    panel.paneNamed(QStringLiteral("WidePane"))->setHidden(true);
    // FieldPane moves up into the freed place at 90, with no call needed to lay the row out again.
    EXPECT_EQ(buttonPositions(panel), (QList<int>{6, 90}));
    EXPECT_EQ(panel.paneNamed(QStringLiteral("FieldPane"))->toolbarButton()->x(), 90);
    panel.paneNamed(QStringLiteral("WidePane"))->setHidden(false);
    EXPECT_EQ(buttonPositions(panel), (QList<int>{6, 90, 174}));
    EXPECT_EQ(panel.paneNamed(QStringLiteral("FieldPane"))->toolbarButton()->x(), 174);
}

TEST(ZEPPreferencesPanelTest, SheetsHangFromTheToolbarLine)
{
    TestPanel panel({QStringLiteral("RecordingPane")});
    const int width = panel.window()->width();
    // The width is read from the window because the row is not the only measure: one button needs
    // 97, less than the pane's 100. The height is 0, as the rectangle only marks where the sheet
    // hangs.
    EXPECT_EQ(panel.sheetRect({50, 80}), QRect(width / 2 - 25, 51, 50, 0));
    EXPECT_EQ(panel.sheetRect({1000, 80}), QRect(0, 51, width, 0)) << "no wider than the window";
}

// A sheet taller and wider than the window: the window grows to hold it
// whole, the sheet hides what is under it, only it takes input, and its
// end (by the caller, or by closing the window) gives the window back its
// pane's size and tells the caller once.
TEST(ZEPPreferencesPanelTest, ASheetGrowsTheWindowHidesThePaneAndEndsWithTheWindow)
{
    TestPanel panel({QStringLiteral("FieldPane")});
    panel.openPane(QString());
    const QSize paneSize = panel.window()->size();
    // The cast holds because FieldPane is the only name given, and the field exists because
    // openPane() has loaded the view.
    QLineEdit *field = static_cast<FieldPane *>(panel.panes().front().get())->field;
    field->setText(QStringLiteral("under the sheet"));
    const QSize sheetSize{paneSize.width() + 40, paneSize.height() + 100};
    enum class Ending
    {
        Caller,
        ClosedWindow
    };
    for (const Ending ending : {Ending::Caller, Ending::ClosedWindow}) {
        SCOPED_TRACE(int(ending));
        // Shows the panel in each round, so a round does not depend on how the one before it
        // ended.
        panel.openPane(QString());
        auto *sheet = new QWidget; // no child: only its background shows
        sheet->setMinimumSize(sheetSize);
        int ended = 0;
        panel.beginSheet(sheet, [&ended] { ++ended; });
        EXPECT_EQ(panel.sheet(), sheet);
        const QRect inWindow = sheet->geometry();
        EXPECT_EQ(inWindow.size(), sheetSize);
        EXPECT_EQ(inWindow.top(), 51);
        EXPECT_TRUE(panel.window()->rect().contains(inWindow)) << "every row within the window";
        EXPECT_FALSE(field->isEnabled()) << "the pane takes no input under a sheet";
        // Opaque: the field under the sheet leaves no pixel in it.
        const QImage withField = panel.window()->grab(inWindow).toImage();
        // Grabs the same area with the field shown and hidden. If the sheet let anything through,
        // the two images would differ.
        field->hide();
        const QImage withoutField = panel.window()->grab(inWindow).toImage();
        field->show();
        EXPECT_EQ(withField, withoutField);
        EXPECT_EQ(withField.pixelColor(withField.rect().center()), sheet->palette().color(QPalette::Window));

        if (ending == Ending::Caller)
            panel.endSheet(sheet);
        else
            panel.window()->close();
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(panel.sheet(), nullptr);
        // Ending a sheet takes it out of the window, so the caller owns it again and deletes it
        // below.
        EXPECT_EQ(sheet->parent(), nullptr);
        EXPECT_EQ(panel.window()->size(), paneSize);
        EXPECT_TRUE(field->isEnabled());
        // Ending it a second time must do nothing; the count stays at 1.
        panel.endSheet(sheet);
        EXPECT_EQ(ended, 1) << "an ended sheet ends once";
        delete sheet;
    }
    panel.window()->close();
}

// Another pane shown (by the program: the toolbar takes no click under a
// sheet) ends the sheet of the pane it was opened over.
TEST(ZEPPreferencesPanelTest, ASheetEndsWhenAnotherPaneIsShown)
{
    TestPanel panel({QStringLiteral("RecordingPane"), QStringLiteral("FieldPane")});
    panel.openPane(QStringLiteral("FieldPane"));
    auto *sheet = new QWidget(panel.window());
    // 400 plus the toolbar's 51 is the 451 checked below, well over the 171 the pane alone needs.
    sheet->setMinimumSize(50, 400);
    int ended = 0;
    panel.beginSheet(sheet, [&ended] { ++ended; });
    panel.openPane(QStringLiteral("FieldPane"));
    EXPECT_EQ(ended, 0) << "the same pane keeps its sheet";
    // The click is sent straight to the button, yet it must neither switch the pane nor end the
    // sheet.
    QTest::mouseClick(panel.paneNamed(QStringLiteral("RecordingPane"))->toolbarButton(), Qt::LeftButton);
    EXPECT_EQ(panel.currentPane(), QStringLiteral("FieldPane")) << "the buttons take no click under a sheet";
    EXPECT_EQ(ended, 0);
    EXPECT_GE(panel.window()->height(), 451);
    // Called from code, the switch does go through: the sheet ends first-hand, its callback runs
    // once, and the window shrinks to the new pane's height.
    panel.openPane(QStringLiteral("RecordingPane"));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(panel.sheet(), nullptr);
    EXPECT_EQ(panel.window()->height(), 120 + 51);
    delete sheet;
    panel.window()->close();
}

TEST(ZEPPreferencesPanelTest, ClosingTheWindowEndsTheEditInAField)
{
    TestPanel panel({QStringLiteral("FieldPane")});
    panel.openPane(QString());
    QLineEdit *field = static_cast<FieldPane *>(panel.panes().front().get())->field;
    bool committed = false;
    QObject::connect(field, &QLineEdit::editingFinished, [&] { committed = true; });
    // A widget has keyboard focus only in the active window, so without this the focus assertion
    // below could fail.
    QApplication::setActiveWindow(panel.window());
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // No Return is typed, so the edit is still open, and the signal can only come from the field
    // losing focus as the window closes.
    QTest::keyClicks(field, QStringLiteral("12"));
    panel.window()->close();
    EXPECT_TRUE(committed);
    EXPECT_FALSE(panel.window()->isVisible());
    ASSERT_EQ(panel.panes().size(), 1u) << "the panes outlive the closed window";
}

} // namespace
