/*
 * Drives the level meter's popover through its own widgets against a live meter and checks that
 * the two stay in step. The fixture builds a meter with four bars and three traces, gives it to
 * the controller and loads the view; the tests then edit on one side and read the other. Bars
 * appear in three places, the meter, the table and the trace's bar pop-up, so tests that change
 * bars compare several of them. Traces refer to bars by identifier, which is why renaming or
 * moving a bar leaves them alone while removing it takes its traces along.
 */
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterBarsTableModel.h"
#include "meters/level/bars/LevelMeterPopoverController.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "support/ControlPresses.h"
#include "support/NetworkBundlesFixture.h"
#include "support/TestTool.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The fields that take edits only while the trace's filter is on.
bool isFilterParameterField(const QWidget &control)
{
    // Matched by object name, so renaming either field in the view makes the tests expect it to be
    // enabled and fail.
    return control.objectName() == QLatin1String("traceFilterFrequencyText")
           || control.objectName() == QLatin1String("traceFilterBandwidthText");
}

// What the user does to a control, through the control.
using ControlPresses::choose;
using ControlPresses::type;

QStringList titles(const QComboBox *popup)
{
    QStringList items;
    for (int i = 0; i < popup->count(); ++i)
        items.append(popup->itemText(i));
    return items;
}

// A level meter with the bars A, B, C, D (identifiers "idA" ...) and
// traces drawn in A, B and B, shown by a popover whose settings pop-ups
// list the factory ballistics and gradients and the network's bundles.
class LevelMeterPopoverTest : public NetworkBundlesFixture<>
{
protected:
    // The order counts: the factory is cleared before the meter is made, and the controller has
    // its meter before loadView, so the view is filled from these bars and traces when it is
    // built.
    void SetUp() override
    {
        MeterCompanions::setFactory(nullptr);
        NetworkBundlesFixture::SetUp();

        meter = Meter::make<LevelMeter>();
        ASSERT_TRUE(meter);
        for (const char *name : {"A", "B", "C", "D"}) {
            auto bar = LevelMeterBar::bar();
            bar->setIdentifier(QStringLiteral("id") + QLatin1String(name));
            bar->setName(QLatin1String(name));
            meter->insertObject(bar, meter->countOfBars());
        }
        // Two traces share B, so removing that one bar has to take two traces with it.
        for (const char *bar : {"idA", "idB", "idB"})
            addTrace(QLatin1String(bar));
        controller.setMeter(meter.get());
        controller.loadView();
        // The fixture owns the view from here on; control() searches in it.
        view.reset(controller.view());
    }

    // The widgets go first, while the controller behind them still exists, and then the controller
    // lets go of the meter before the base fixture takes down what it set up.
    void TearDown() override
    {
        view.reset();
        controller.setMeter(nullptr);
        NetworkBundlesFixture::TearDown();
    }

    std::shared_ptr<LevelMeterTrace> addTrace(const QString &barIdentifier)
    {
        auto trace = MeterTrace::trace<LevelMeterTrace>();
        // The count is read before the insertion, so the names run from "trace 0" and match the
        // indexes.
        trace->setName(QStringLiteral("trace %1").arg(meter->countOfTraces()));
        trace->setBarIdentifier(barIdentifier);
        // The cast to the base pointer picks the overload of insertObject that takes traces; the
        // same name also inserts bars.
        meter->insertObject(std::shared_ptr<MeterTrace>(trace), meter->countOfTraces());
        return trace;
    }

    // A control of the popover by its name, pressed as the user does.
    template <class Widget>
    Widget *control(const char *name) const
    {
        // Looks through all descendants by object name and type, so a widget of the right name but
        // another class counts as missing. EXPECT is used because ASSERT cannot stand in a
        // function that returns a value.
        auto *widget = view->findChild<Widget *>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    QPushButton *traceButton(const char *name) const { return control<QPushButton>(name); }

    // The pointer is borrowed from the meter, and null if the trace is of another class. Indexes
    // shift when traces are removed, so tests ask again after such a change.
    LevelMeterTrace *trace(quint64 index) const
    {
        return dynamic_cast<LevelMeterTrace *>(meter->objectInTracesAtIndex(index).get());
    }

    // One string such as "ABCD" shows number and order together, and can be compared directly with
    // tableNames(), which reads the table's model instead of the meter.
    QString barNames() const
    {
        QString names;
        for (const auto &bar : meter->bars())
            names += bar->name();
        return names;
    }

    QString tableNames() const
    {
        QString names;
        LevelMeterBarsTableModel *model = controller.barsTableModel();
        for (int row = 0; row < model->rowCount(); ++row)
            names += model->data(model->index(row, 0), Qt::DisplayRole).toString();
        return names;
    }

    // Clears first, so an empty list means no selection. It leaves the current index unset, which
    // matters to keys that extend a selection.
    void selectRows(std::initializer_list<int> rows)
    {
        QTableView *table = controller.barsTable();
        table->selectionModel()->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // A drag of the rows as the table writes it.
    std::unique_ptr<QMimeData> dragOfRows(std::initializer_list<int> rows) const
    {
        // The indexes keep the caller's order, so a test can hand rows over out of order and see
        // that the model sorts them.
        QModelIndexList indexes;
        for (int row : rows)
            indexes.append(controller.barsTableModel()->index(row, 0));
        return std::unique_ptr<QMimeData>(controller.barsTableModel()->mimeData(indexes));
    }

    // Members are destroyed from the last to the first: the view, then the controller, then the
    // meter. Keep this order, as the controller works on the meter through a plain pointer.
    std::shared_ptr<LevelMeter> meter;
    LevelMeterPopoverController controller;
    std::unique_ptr<QWidget> view;
};

TEST_F(LevelMeterPopoverTest, MadeByClassNameForTheLevelMeter)
{
    auto made = MeterPopoverController::popoverControllerForMeterClass(QStringLiteral("LevelMeter"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(dynamic_cast<LevelMeterPopoverController *>(made.get()));
}

TEST_F(LevelMeterPopoverTest, ViewShowsTheMeterAndItsFirstTrace)
{
    // Named after the view was loaded, so the text can only arrive because the controller follows
    // the meter.
    meter->setName(QStringLiteral("Desk"));
    EXPECT_EQ(control<QLineEdit>("nameText")->text(), QStringLiteral("Desk"));
    EXPECT_EQ(control<QComboBox>("scalePopup")->currentData().toString(), QStringLiteral("standard"));
    EXPECT_EQ(controller.orientationControl()->checkedId(), 0);
    EXPECT_EQ(titles(controller.tracesPopup()), (QStringList{"trace 0", "trace 1", "trace 2"}));
    EXPECT_EQ(titles(controller.traceBarPopup()), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(tableNames(), QStringLiteral("ABCD"));
    EXPECT_EQ(controller.currentTrace(), trace(0));
    EXPECT_EQ(controller.traceBarPopup()->currentData().toString(), QStringLiteral("idA"));
    // Counts the controls tied to the current trace. Adding one to the view changes this number,
    // and the loop below then expects it to be enabled unless it is a filter field.
    EXPECT_EQ(controller.traceControls().size(), 17);
    // Every trace control takes edits, but the filter's frequency and
    // bandwidth while the trace's filter is off.
    ASSERT_FALSE(trace(0)->isFilterEnabled());
    for (QWidget *control : controller.traceControls())
        EXPECT_EQ(control->isEnabled(), !isFilterParameterField(*control)) << control->objectName().toStdString();
    // The settings pop-ups come from the installed lists.
    EXPECT_GT(control<QComboBox>("traceBallisticPopup")->count(), 0);
    EXPECT_GT(control<QComboBox>("traceGradientPopup")->count(), 0);
    // findData returns -1 for a missing item, so 0 or more means the bundle is listed.
    EXPECT_GE(control<QComboBox>("traceBundlePopup")->findData(QVariant::fromValue(networkBundle("network_right"))), 0);
}

// The shown page's button and the chosen orientation stand out from the
// others in the highlight colour, whichever the user pressed last.
TEST_F(LevelMeterPopoverTest, ShownPageAndChosenSegmentAreMarked)
{
    // The fill beside the text: blue for a marked button, grey otherwise.
    const auto isMarked = [](QAbstractButton *button) {
        const QImage image = button->grab().toImage();
        const QColor fill = image.pixelColor(5, image.height() / 2);
        // Grey has about equal red and blue, so the difference stays near 0; a fill with red 40
        // and blue 200 gives 160. The wide margin leaves room for shading and differing themes.
        return fill.blue() - fill.red() > 60;
    };
    // Returns the indexes of all marked buttons, so comparing with a list of one also proves that
    // the others are not marked.
    const auto markedButtons = [&](const QList<QAbstractButton *> &buttons) {
        QList<int> marked;
        for (qsizetype i = 0; i < buttons.size(); ++i)
            if (isMarked(buttons[i]))
                marked.append(int(i));
        return marked;
    };
    QList<QAbstractButton *> pages;
    for (QPushButton *button : controller.pageButtons())
        pages.append(button);
    ASSERT_GE(pages.size(), 2);
    const QList<QAbstractButton *> segments = controller.orientationControl()->buttons();
    EXPECT_EQ(markedButtons(pages), QList<int>{0});
    EXPECT_EQ(markedButtons(segments), QList<int>{0}) << "lying";
    // Pressing the second button of each group must mark it and unmark the first; the lists
    // checked below cover both.
    ControlPresses::press(pages[1]);
    ControlPresses::press(segments[1]);
    EXPECT_EQ(markedButtons(pages), QList<int>{1});
    EXPECT_EQ(markedButtons(segments), QList<int>{1}) << "standing";
    // A checkable button would switch itself off when pressed a second time, which would leave a
    // shown page without a marked button.
    ControlPresses::press(pages[1]);
    EXPECT_EQ(markedButtons(pages), QList<int>{1}) << "the shown page's button stays marked when pressed again";
}

// Each row: what the user does in one of the bar meter's own controls, and
// where it must land (the settings every level family shares are pressed
// in LevelFamilyPopoverTests).
TEST_F(LevelMeterPopoverTest, EditsReachTheModel)
{
    LevelMeterTrace *current = trace(0);
    // The lambdas capture by reference and look up their control when called. The rows share one
    // meter and run from top to bottom, so each starts from what the earlier ones left.
    struct Row
    {
        const char *control;
        std::function<void()> edit;
        std::function<bool()> landed;
    } rows[] = {
        {"scalePopup", [&] { choose(control<QComboBox>("scalePopup"), "EBUPPM"); },
         [&] { return meter->scale() == "EBUPPM"; }},
        {"orientationControl", [&] { ControlPresses::press(controller.orientationControl()->button(1)); },
         [&] { return meter->isVertical(); }},
        {"rangeSlider", [&] { ControlPresses::slide(control<QSlider>("rangeSlider"), 500); },
         [&] { return meter->displayRange() == 0.5; }},
        {"traceNameText", [&] { type(control<QLineEdit>("traceNameText"), "Kick"); },
         [&] { return current->name() == "Kick"; }},
        {"traceBarPopup", [&] { choose(controller.traceBarPopup(), "idC"); },
         [&] { return current->barIdentifier() == "idC"; }},
        {"traceStylePopup", [&] { choose(control<QComboBox>("traceStylePopup"), "triangle"); },
         [&] { return current->style() == "triangle"; }},
    };
    for (const Row &row : rows) {
        row.edit();
        EXPECT_TRUE(row.landed()) << row.control;
    }
    // Other traces keep their settings.
    EXPECT_EQ(trace(1)->name(), QStringLiteral("trace 1"));
    // The fixture sets no style, so this is the value a new trace starts with, and it shows that
    // the style chosen above went to the current trace alone.
    EXPECT_EQ(trace(1)->style(), QStringLiteral("solidBar"));
}

// Each row: a change made to the model elsewhere, and what the bar meter's
// own control shows.
TEST_F(LevelMeterPopoverTest, ModelChangesReachTheControls)
{
    LevelMeterTrace *current = trace(0);
    // The slider counts in thousandths of the range: 0.25 shows as 250, and 500 in the test above
    // lands as 0.5. Both fractions are exact in binary, so they can be compared with ==.
    struct Row
    {
        const char *key;
        std::function<void()> change;
        std::function<bool()> shown;
    } rows[] = {
        {"scale", [&] { meter->setScale("K14"); },
         [&] { return control<QComboBox>("scalePopup")->currentData() == "K14"; }},
        {"vertical", [&] { meter->setVertical(true); },
         [&] { return controller.orientationControl()->checkedId() == 1; }},
        {"displayRange", [&] { meter->setDisplayRange(0.25); },
         [&] { return control<QSlider>("rangeSlider")->value() == 250; }},
        {"name", [&] { current->setName("Snare"); },
         [&] {
             // A trace's name shows in two places, its text field and its item in the traces
             // pop-up, and both must follow.
             return control<QLineEdit>("traceNameText")->text() == "Snare"
                    && controller.tracesPopup()->itemText(0) == "Snare";
         }},
        {"barIdentifier", [&] { current->setBarIdentifier("idD"); },
         [&] { return controller.traceBarPopup()->currentData() == "idD"; }},
        {"style", [&] { current->setStyle("overLight"); },
         [&] { return control<QComboBox>("traceStylePopup")->currentData() == "overLight"; }},
    };
    for (const Row &row : rows) {
        row.change();
        EXPECT_TRUE(row.shown()) << row.key;
    }
}

TEST_F(LevelMeterPopoverTest, ChangesToOtherTracesKeepShowingTheCurrentOne)
{
    // Trace 0 is the current one, so this change must leave the style pop-up and name field alone.
    // The traces pop-up lists every trace, so its second item does follow the new name.
    trace(1)->setStyle(QStringLiteral("triangle"));
    trace(1)->setName(QStringLiteral("Other"));
    EXPECT_EQ(control<QComboBox>("traceStylePopup")->currentData().toString(), QStringLiteral("solidBar"));
    EXPECT_EQ(control<QLineEdit>("traceNameText")->text(), QStringLiteral("trace 0"));
    EXPECT_EQ(controller.tracesPopup()->itemText(1), QStringLiteral("Other"));

    // The pop-up's items carry the trace object as their data, and the choice is made by that and
    // not by the name, which need not be unique.
    choose(controller.tracesPopup(), QVariant::fromValue(meter->objectInTracesAtIndex(1)));
    EXPECT_EQ(controller.currentTrace(), trace(1));
    EXPECT_EQ(control<QComboBox>("traceStylePopup")->currentData().toString(), QStringLiteral("triangle"));
    EXPECT_EQ(controller.traceBarPopup()->currentData().toString(), QStringLiteral("idB"));
}

// The drop cases: rows 1 and 2 of A, B, C, D dragged above row r.
TEST_F(LevelMeterPopoverTest, DraggingBarRowsReordersTheBars)
{
    struct Case
    {
        // Counts the gap before the move: 0 is above A, 3 lies between C and D, 4 is below D. With
        // B and C taken out, a drop at 4 puts them after D, giving ADBC, and a drop at 3 puts them
        // back where they were.
        int dropRow;
        const char *expected;
    } cases[] = {
        {3, "ABCD"}, // just below themselves: nothing moves
        {4, "ADBC"}, // after the last row (Qt reports -1 there too)
        {0, "BCAD"},
        {-1, "ADBC"},
    };
    LevelMeterBarsTableModel *model = controller.barsTableModel();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dropRow);
        // Each row starts from these four bars. The dictionary names no
        // class, so the meter refuses the rest as another class's after
        // taking the bars, which are all this row needs.
        (void)meter->setProperties(
            {{QStringLiteral("bars"), QVariantList{QVariantMap{{"identifier", "idA"}, {"name", "A"}},
                                                   QVariantMap{{"identifier", "idB"}, {"name", "B"}},
                                                   QVariantMap{{"identifier", "idC"}, {"name", "C"}},
                                                   QVariantMap{{"identifier", "idD"}, {"name", "D"}}}}});
        // Handed over as 2, 1, yet B must still come before C afterwards: the moved bars keep
        // their order in the table, not the order of selection.
        const auto drag = dragOfRows({2, 1});
        // Qt asks first and drops afterwards, so both answers are checked with the same arguments.
        ASSERT_TRUE(model->canDropMimeData(drag.get(), Qt::MoveAction, c.dropRow, 0, QModelIndex()));
        EXPECT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, c.dropRow, 0, QModelIndex()));
        EXPECT_EQ(barNames(), QLatin1String(c.expected));
        EXPECT_EQ(tableNames(), QLatin1String(c.expected));
        // The bar pop-up has to be reordered with the table, or its items would no longer match
        // the bars by position.
        EXPECT_EQ(titles(controller.traceBarPopup()).join(QString()), QLatin1String(c.expected));
    }
    // Traces name their bars by identifier: untouched by a move.
    EXPECT_EQ(trace(0)->barIdentifier(), QStringLiteral("idA"));
    EXPECT_EQ(controller.traceBarPopup()->currentData().toString(), QStringLiteral("idA"));
}

TEST_F(LevelMeterPopoverTest, BarRowDragIsAPropertyListOfAscendingRows)
{
    // Given in descending order, so the [1, 3] expected at the end shows that the rows are sorted
    // when written.
    const auto drag = dragOfRows({3, 1});
    ASSERT_TRUE(drag->hasFormat(LevelMeterPopoverController::barIndexesType()));
    // Read back by python's plistlib, a reader we did not write.
    QProcess python;
    TestTool::start(
        python, QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import plistlib,sys; print(plistlib.loads(sys.stdin.buffer.read()))")});
    python.write(drag->data(LevelMeterPopoverController::barIndexesType()));
    // The script reads its input to the end, so it would wait for more and time out if the channel
    // stayed open.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("[1, 3]"));
}

TEST_F(LevelMeterPopoverTest, RefusedDropsChangeNothing)
{
    LevelMeterBarsTableModel *model = controller.barsTableModel();
    const auto drag = dragOfRows({1});
    // Qt reports a drop onto a row as row and column -1 with that row as parent. A drop between
    // rows comes with an invalid parent.
    const QModelIndex onRow = model->index(2, 0);
    EXPECT_FALSE(model->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, onRow)) << "onto a row";
    EXPECT_FALSE(model->dropMimeData(drag.get(), Qt::MoveAction, -1, -1, onRow));

    QMimeData text;
    text.setText(QStringLiteral("A"));
    EXPECT_FALSE(model->canDropMimeData(&text, Qt::MoveAction, 0, 0, QModelIndex()));
    // The two answers differ on purpose of the check: plain text is refused while hovering, but
    // the drop itself returns true and moves nothing.
    EXPECT_TRUE(model->dropMimeData(&text, Qt::MoveAction, 0, 0, QModelIndex())) << "acknowledged";

    // Drags from elsewhere naming rows this table does not have.
    for (const QVariant &rows : {QVariant(QVariantList{1, 7}), QVariant(QVariantList{-1}),
                                 QVariant(QVariantList{QStringLiteral("1")}), QVariant(QStringLiteral("1"))}) {
        // The four inputs are a list with one row past the end, a negative row, a row given as
        // text and a value that is no list. The valid 1 beside the 7 must not move either, so one
        // bad entry refuses the whole drop.
        QMimeData hostile;
        hostile.setData(LevelMeterPopoverController::barIndexesType(),
                        ZEPPropertyList::write(rows, ZEPPropertyList::Format::XML));
        EXPECT_FALSE(model->dropMimeData(&hostile, Qt::MoveAction, 0, 0, QModelIndex()));
    }
    // With four bars the last gap is 4, so 5 is the first target out of range.
    EXPECT_FALSE(controller.moveBars({1}, 5)) << "beyond the end";
    EXPECT_EQ(barNames(), QStringLiteral("ABCD"));
    EXPECT_EQ(tableNames(), QStringLiteral("ABCD"));
}

TEST_F(LevelMeterPopoverTest, AddingAndRemovingBars)
{
    controller.addBar();
    ASSERT_EQ(meter->countOfBars(), 5u);
    const QString added = meter->objectInBarsAtIndex(4)->name();
    // Compared with the localized text and not a literal, so the test holds in whatever language
    // it runs.
    EXPECT_EQ(added, ZEPLocalizedString(QStringLiteral("LevelMeterBar_newName")));
    EXPECT_EQ(tableNames(), QStringLiteral("ABCD") + added);
    EXPECT_EQ(controller.traceBarPopup()->count(), 5);

    // B holds traces 1 and 2; A's trace stays, drawn in A. Pressed as the
    // user presses it.
    selectRows({1, 4});
    // Removes B and the bar just added in one go. The rows are not adjacent, so removing them one
    // by one from the top would shift the second index from 4 to 3.
    controller.removeBarButton()->click();
    EXPECT_EQ(barNames(), QStringLiteral("ACD"));
    EXPECT_EQ(tableNames(), QStringLiteral("ACD"));
    EXPECT_EQ(titles(controller.traceBarPopup()), (QStringList{"A", "C", "D"}));
    // Checked with ASSERT because trace(0) below needs a trace to be left.
    ASSERT_EQ(meter->countOfTraces(), 1u);
    EXPECT_EQ(trace(0)->barIdentifier(), QStringLiteral("idA"));
    EXPECT_EQ(titles(controller.tracesPopup()), QStringList{"trace 0"});
    EXPECT_EQ(controller.traceBarPopup()->currentData().toString(), QStringLiteral("idA"));

    selectRows({});
    // Called directly, so the controller itself has to cope with an empty selection, whatever
    // state the button is in.
    controller.removeBar();
    EXPECT_EQ(meter->countOfBars(), 3u) << "nothing selected";
}

// The bars' table is a list the Edit menu's Select All and Delete reach
// (ZEPListTableView): Shift+End selects down to the last bar and Delete
// removes the bars with their traces, as the Remove button does; Select
// All then takes what is left.
TEST_F(LevelMeterPopoverTest, BarsAreSelectedAndDeletedByTheListsKeys)
{
    ZEPListTableView &table = *controller.barsTable();
    selectRows({1});
    // Shift+End extends from the current index, which selectRows does not set. From row 1 it
    // reaches row 3, so Delete takes B, C and D and leaves A.
    table.setCurrentIndex(table.model()->index(1, 0));
    QTest::keyClick(&table, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(barNames(), QStringLiteral("A"));
    EXPECT_EQ(tableNames(), QStringLiteral("A"));
    EXPECT_EQ(titles(controller.traceBarPopup()), QStringList{"A"});
    ASSERT_EQ(meter->countOfTraces(), 1u);
    EXPECT_EQ(trace(0)->barIdentifier(), QStringLiteral("idA"));

    controller.addBar();
    // Goes through the action name the menu uses. With A and the new bar in the table, two
    // selected rows means all of them.
    table.performAction(QStringLiteral("selectAll:"), nullptr);
    EXPECT_EQ(table.selectionModel()->selectedRows().size(), 2);
}

TEST_F(LevelMeterPopoverTest, RenamingBars)
{
    // In the table: the bar, its pop-up item and its row follow.
    LevelMeterBarsTableModel *model = controller.barsTableModel();
    // Sets the name through the model with the edit role, as the table's cell editor does when an
    // edit is finished.
    EXPECT_TRUE(model->setData(model->index(1, 0), QStringLiteral("Bass"), Qt::EditRole));
    EXPECT_EQ(meter->objectInBarsAtIndex(1)->name(), QStringLiteral("Bass"));
    EXPECT_EQ(controller.traceBarPopup()->itemText(1), QStringLiteral("Bass"));
    EXPECT_EQ(tableNames(), QStringLiteral("ABassCD"));

    // Elsewhere: the table and the pop-up follow.
    meter->objectInBarsAtIndex(3)->setName(QStringLiteral("Dry"));
    EXPECT_EQ(controller.traceBarPopup()->itemText(3), QStringLiteral("Dry"));
    EXPECT_EQ(tableNames(), QStringLiteral("ABassCDry"));

    selectRows({});
    // The edited name belongs to the selected row, so without one it must be dropped and not land
    // on some other bar.
    controller.barNameDidChange(QStringLiteral("Lost"));
    EXPECT_EQ(barNames(), QStringLiteral("ABassCDry")) << "no selected row";
}

TEST_F(LevelMeterPopoverTest, AddingAndRemovingTraces)
{
    ControlPresses::press(traceButton("addTraceButton"));
    ASSERT_EQ(meter->countOfTraces(), 4u);
    LevelMeterTrace *added = trace(3);
    EXPECT_EQ(added->name(), QStringLiteral("New Trace"));
    EXPECT_EQ(added->barIdentifier(), QStringLiteral("idA"));
    EXPECT_EQ(controller.currentTrace(), added);
    EXPECT_EQ(controller.tracesPopup()->currentText(), QStringLiteral("New Trace"));

    ControlPresses::press(traceButton("removeTraceButton"));
    EXPECT_EQ(meter->countOfTraces(), 3u);
    // The removed trace was the current one, so the controller has to pick another; it goes back
    // to the start of the list and not to the neighbour.
    EXPECT_EQ(controller.currentTrace(), trace(0)) << "the first remaining";
    EXPECT_EQ(controller.tracesPopup()->count(), 3);

    // Ends only because each press removes the current trace and the controller then picks one
    // that is left, until there is none. The controls must then be disabled, having nothing to
    // edit.
    while (controller.currentTrace())
        ControlPresses::press(traceButton("removeTraceButton"));
    EXPECT_EQ(meter->countOfTraces(), 0u);
    EXPECT_EQ(controller.tracesPopup()->count(), 0);
    for (QWidget *control : controller.traceControls())
        EXPECT_FALSE(control->isEnabled());

    // A meter without bars gets a trace in no bar.
    meter->removeBarsAtIndexes({0, 1, 2, 3});
    ControlPresses::press(traceButton("addTraceButton"));
    EXPECT_TRUE(trace(0)->barIdentifier().isEmpty());
    // With a trace to edit again the controls come back, the two filter fields excepted, as a new
    // trace starts with its filter off.
    for (QWidget *control : controller.traceControls())
        EXPECT_EQ(control->isEnabled(), !isFilterParameterField(*control)) << control->objectName().toStdString();
}

TEST_F(LevelMeterPopoverTest, PresetReplacesBarsAndTraces)
{
    const QList<QAction *> presets = controller.presetsPopup()->menu()->actions();
    // The number is fixed first because the test reaches for the second action by index.
    ASSERT_EQ(presets.size(), 2);
    EXPECT_EQ(presets[1]->text(), QStringLiteral("Default"));
    controller.loadFactoryPreset(presets[1]);
    ASSERT_EQ(meter->countOfBars(), 2u);
    ASSERT_EQ(meter->countOfTraces(), 4u);
    EXPECT_EQ(titles(controller.traceBarPopup()), (QStringList{"L", "R"}));
    EXPECT_EQ(tableNames(), QStringLiteral("LR"));
    EXPECT_EQ(controller.tracesPopup()->count(), 4);
    // The traces shown before are gone with the preset, so the current one must be the first of
    // the new set and not a leftover.
    EXPECT_EQ(controller.currentTrace(), trace(0));
    EXPECT_EQ(controller.traceBarPopup()->currentText(), QStringLiteral("L"));
    // Compared with the bar's own identifier and not a literal: traces 0 to 3 only work if the
    // preset's traces name bars that came with it.
    EXPECT_EQ(trace(2)->barIdentifier(), meter->objectInBarsAtIndex(1)->identifier());
}

TEST_F(LevelMeterPopoverTest, ObservationsMoveWithTheMeter)
{
    auto other = Meter::make<LevelMeter>();
    ASSERT_TRUE(other);
    other->setName(QStringLiteral("Other"));
    // Fetched before the switch. The first meter still holds this trace, so it can be changed
    // below to see whether the controller still listens.
    LevelMeterTrace *old = trace(0);
    controller.setMeter(other.get());
    EXPECT_EQ(control<QLineEdit>("nameText")->text(), QStringLiteral("Other"));
    EXPECT_EQ(controller.tracesPopup()->count(), 0);
    EXPECT_FALSE(controller.currentTrace());

    // Changes the old meter, its trace and its bar in turn, because each is an object of its own
    // that the controller could have gone on observing.
    meter->setName(QStringLiteral("Old"));
    old->setStyle(QStringLiteral("triangle"));
    meter->objectInBarsAtIndex(0)->setName(QStringLiteral("Gone"));
    EXPECT_EQ(control<QLineEdit>("nameText")->text(), QStringLiteral("Other"));
    EXPECT_EQ(controller.traceBarPopup()->count(), 0);

    // Shows the other half: the new meter is observed, so a bar inserted after the switch appears
    // in the pop-up without a reload.
    other->insertObject(LevelMeterBar::bar(), 0);
    EXPECT_EQ(controller.traceBarPopup()->count(), 1);
}

} // namespace
