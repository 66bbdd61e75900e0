/*
 * Checks that declared rows turn into a form page whose widgets are named, labelled and bound both
 * ways to a trace. The fixture holds one trace, makes it the model of the bindings, and builds a
 * page from a list of rows on request. Tests then find the widgets by object name, edit them and
 * read the trace, or change the trace and read the widgets. A page must be made before a control
 * or a label is looked up, since both searches start from it.
 */
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "meters/window/SettingRow.h"
#include "ui/settings/ZEPSettingBindings.h"

#include "support/ControlPresses.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace ControlPresses;

// Builds the pages and also gives the expected label texts, so the tests hold only keys such as
// "gain" and not the wording shown.
const PopoverPageBuilder strings(QStringLiteral("LevelMeterPopoverController_"));

// A form page of declared rows over one trace.
class SettingRowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The model is in place before a page is made, so rows are bound with a trace already
        // there.
        trace = MeterTrace::trace<LevelMeterTrace>();
        bindings.setModel(trace.get());
    }

    void TearDown() override
    {
        // The trace is detached while the bound widgets still exist; the page goes next, before
        // the bindings it was built with.
        bindings.setModel(nullptr);
        page.reset();
    }

    // Takes ownership of the new page. It is built before the old one is deleted, so a second call
    // in one test would briefly have both bound.
    void makePage(const std::vector<SettingRow> &rows) { page.reset(strings.form(bindings, rows)); }

    template <class Widget>
    Widget *control(const char *name) const
    {
        // Searches all descendants and matches the type as well as the name; a miss is recorded as
        // a failure and gives null.
        auto *widget = page->findChild<Widget *>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    // The label text of the form's row of the widget; empty for none.
    QString labelOf(QWidget *widget) const
    {
        // The cast relies on the page's own layout being the form, which holds for pages made by
        // makePage.
        auto *form = static_cast<QFormLayout *>(page->layout());
        auto *label = qobject_cast<QLabel *>(form->labelForField(widget));
        return label ? label->text() : QString();
    }

    std::shared_ptr<LevelMeterTrace> trace;
    ZEPSettingBindings bindings;
    std::unique_ptr<QWidget> page;
};

} // namespace

// Each row is one control: made, named, labelled in its order, bound, so
// an edit through the widget reaches the model and the model's change
// shows in the widget.
TEST_F(SettingRowTest, ARowMakesItsControlItsFormRowAndItsBinding)
{
    const LevelTraceControls level;
    makePage({level.gainRow(), level.measurementRow(LevelMeterTrace::Names::measurements), MeterRows::traceHidden(),
              SettingRow::segments("orientation", QStringLiteral("enabledControl"), {"horizontal", "vertical"},
                                   MeterTrace::Key::enabled,
                                   ZEPSettingBinding::segmentFlag(&MeterTrace::isEnabled, &MeterTrace::setEnabled))});
    auto *form = static_cast<QFormLayout *>(page->layout());
    ASSERT_EQ(form->rowCount(), 4);
    // The two segment buttons share one binding, so four rows give four bindings, not five.
    EXPECT_EQ(bindings.bindings().size(), 4u);

    // The value set by change differs from the one left by edit (gain -6.5, then 3), so shown
    // cannot pass on what the edit left in the widget.
    const struct
    {
        // The object name. A segments row carries the plain name, and its buttons add their index:
        // enabledControl0 is "horizontal" (false), enabledControl1 is "vertical" (true).
        const char *name;
        const char *label; // null: the control stands alone
        std::function<void()> edit;
        std::function<bool()> landed;
        std::function<void()> change;
        std::function<bool()> shown;
    } rows[] = {
        {"traceGainText", "gain", [&] { type(control<QLineEdit>("traceGainText"), "-6.5"); },
         [&] { return trace->gain() == -6.5; }, [&] { trace->setGain(3); },
         [&] { return control<QLineEdit>("traceGainText")->text() == "3"; }},
        {"traceMeasurementPopup", "measurement",
         [&] { choose(control<QComboBox>("traceMeasurementPopup"), QStringLiteral("rms")); },
         [&] { return trace->measurement() == "rms"; }, [&] { trace->setMeasurement(QStringLiteral("peak")); },
         [&] { return control<QComboBox>("traceMeasurementPopup")->currentData() == "peak"; }},
        {"traceHiddenButton", nullptr, [&] { press(control<QCheckBox>("traceHiddenButton")); },
         [&] { return trace->isHidden(); }, [&] { trace->setHidden(false); },
         [&] { return !control<QCheckBox>("traceHiddenButton")->isChecked(); }},
        {"enabledControl", "orientation", [&] { press(control<QPushButton>("enabledControl0")); },
         [&] { return !trace->isEnabled(); }, [&] { trace->setEnabled(true); },
         [&] { return control<QPushButton>("enabledControl1")->isChecked(); }},
    };
    for (const auto &row : rows) {
        auto *widget = control<QWidget>(row.name);
        // Stops here on a missing widget, since the steps below use it.
        ASSERT_TRUE(widget);
        EXPECT_EQ(labelOf(widget), row.label ? strings.text(row.label) : QString()) << row.name;
        row.edit();
        EXPECT_TRUE(row.landed()) << row.name << " reaches the model";
        // Runs after the edit was checked, as it overwrites the edited value in the trace.
        row.change();
        EXPECT_TRUE(row.shown()) << row.name << " shows the model";
    }
}

// A row of segments is enabled as a whole: its row is the widget its
// binding lists (the trace list enables the bound widgets).
TEST_F(SettingRowTest, SegmentsAreListedAsTheirRow)
{
    makePage({SettingRow::segments("orientation", QStringLiteral("enabledControl"), {"horizontal", "vertical"},
                                   MeterTrace::Key::enabled,
                                   ZEPSettingBinding::segmentFlag(&MeterTrace::isEnabled, &MeterTrace::setEnabled))});
    // One entry for two buttons: the list holds the row widget, not its segments.
    EXPECT_EQ(bindings.widgets(), QList<QWidget *>{control<QWidget>("enabledControl")});
}

// A laid-out control is not bound; a kept handle is the made widget; a
// row bound under a second key follows either.
TEST_F(SettingRowTest, ControlsHandlesAndSecondKeys)
{
    auto *button = new QPushButton;
    // Filled by the time makePage returns, and emptied by Qt when the page deletes the widget.
    QPointer<QLineEdit> gain;
    makePage({SettingRow::control("clear", button), LevelTraceControls().gainRow().keep(gain),
              MeterRows::traceName().alsoBoundTo(LevelMeterTrace::Key::barIdentifier)});
    EXPECT_EQ(labelOf(button), strings.text("clear"));
    EXPECT_EQ(gain.data(), control<QLineEdit>("traceGainText"));
    // One binding for the gain and two for the name, which has a second key.
    ASSERT_EQ(bindings.bindings().size(), 3u) << "the button is bound to nothing";

    auto *name = control<QLineEdit>("traceNameText");
    EXPECT_EQ(bindings.bindingForKey(MeterTrace::Key::name)->widget(), name);
    EXPECT_EQ(bindings.bindingForKey(LevelMeterTrace::Key::barIdentifier)->widget(), name);
    // Set through the first key only: the second binding on the same widget must not keep the new
    // name from showing.
    trace->setName(QStringLiteral("Kick"));
    EXPECT_EQ(name->text(), QStringLiteral("Kick"));
}
