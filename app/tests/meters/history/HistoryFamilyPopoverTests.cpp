/*
 * Runs the same popover checks once for the level history and once for Leq, as both share one set
 * of controls. Edits go through the real widgets and are read back from the meter or from the
 * trace being edited. The fixture shows a meter with two traces before a test begins, and the
 * first is the edited one until a button changes that. Only the class name and the slow end of the
 * speed range differ between the two runs.
 */
#include "meters/filters/FilteredMeterTrace.h"
#include "meters/history/HistoryMeter.h"
#include "meters/history/HistoryPipelineTrace.h"
#include "meters/window/MeterPopoverController.h"

#include "support/ControlPresses.h"
#include "support/FamilyPopoverFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>

// What the settings popovers of the history family (level history, Leq)
// do alike, pressed through their real controls with the real meter behind.

namespace {

struct HistoryFamily
{
    // Also the stem of the trace's class name: "LevelHistoryMeter" gives "LevelHistoryMeterTrace".
    const char *meterClass;
    // In tenths of a speed unit, so -10 is speed -1 and -30 is speed -3.
    int slowestSpeedStep; // the speed slider's minimum
};

// GoogleTest finds this operator beside the type and prints the parameter with it in failure
// messages, instead of its raw bytes.
std::ostream &operator<<(std::ostream &stream, const HistoryFamily &family)
{
    return stream << family.meterClass;
}

class HistoryFamilyPopoverTest : public FamilyPopoverFixture<HistoryFamily>
{
protected:
    void SetUp() override { showMeterWithTraces({QStringLiteral("trace 0"), QStringLiteral("trace 1")}); }

    // A cast to a reference throws on a wrong class, so a meter of another family fails the test
    // here instead of being read as a history.
    HistoryMeter &history() const { return dynamic_cast<HistoryMeter &>(*meter); }
    HistoryPipelineTrace &trace(quint64 index) const
    {
        return dynamic_cast<HistoryPipelineTrace &>(*meter->objectInTracesAtIndex(index));
    }
};

} // namespace

// Each row: what the user does in one control, and where it must land.
TEST_P(HistoryFamilyPopoverTest, EditsReachTheMeterAndTheCurrentTrace)
{
    HistoryPipelineTrace &current = trace(0);
    using namespace ControlPresses;
    // The rows run in order on one meter and their edits add up. The sliders count in tenths: 20
    // lands as speed 2 and 30 as a line width of 3.
    const struct
    {
        const char *control;
        std::function<void()> edit;
        std::function<bool()> landed;
    } rows[] = {
        {"nameText", [&] { type(control<QLineEdit>("nameText"), "Hall"); }, [&] { return meter->name() == "Hall"; }},
        {"speedSlider", [&] { control<QSlider>("speedSlider")->setValue(20); }, [&] { return history().speed() == 2; }},
        {"labelsPopup", [&] { choose(control<QComboBox>("labelsPopup"), "medium"); },
         [&] { return history().labelSize() == "medium"; }},
        {"rulersPopup", [&] { choose(control<QComboBox>("rulersPopup"), "large"); },
         [&] { return history().rulerSize() == "large"; }},
        {"showGridButton", [&] { press(control<QCheckBox>("showGridButton")); }, [&] { return !history().showGrid(); }},
        {"traceGainText", [&] { type(control<QLineEdit>("traceGainText"), "-6"); },
         [&] { return current.gain() == -6; }},
        {"traceFilterTypePopup", [&] { choose(control<QComboBox>("traceFilterTypePopup"), "AWeightingFilter"); },
         [&] { return current.filterClassName() == "AWeightingFilter"; }},
        {"traceNameText", [&] { type(control<QLineEdit>("traceNameText"), "Left"); },
         [&] { return current.name() == "Left"; }},
        {"traceFillPopup", [&] { choose(control<QComboBox>("traceFillPopup"), "solid"); },
         [&] { return current.fill() == "solid"; }},
        {"traceLineWidthSlider", [&] { control<QSlider>("traceLineWidthSlider")->setValue(30); },
         [&] { return current.lineWidth() == 3; }},
        {"traceHiddenButton", [&] { press(control<QCheckBox>("traceHiddenButton")); },
         [&] { return current.isHidden(); }},
    };
    for (const auto &row : rows) {
        row.edit();
        EXPECT_TRUE(row.landed()) << row.control;
    }
    // Trace 0 was set to "solid" above, so an edit applied to both traces would show here.
    EXPECT_EQ(trace(1).fill(), QStringLiteral("none")) << "other traces keep their settings";
    EXPECT_EQ(control<QSlider>("speedSlider")->minimum(), GetParam().slowestSpeedStep);
    EXPECT_EQ(control<QSlider>("speedSlider")->maximum(), 90);
}

// The trace list's buttons add a trace of the family's class that the
// controls then edit, and remove the edited one; without traces the trace
// controls are off. The page buttons show their page.
TEST_P(HistoryFamilyPopoverTest, TracesAndPagesFollowTheirButtons)
{
    const QString traceClass = QString::fromLatin1(GetParam().meterClass) + QStringLiteral("Trace");
    ControlPresses::press(control<QPushButton>("addTraceButton"));
    // The two traces of the fixture and the new one. Stop here if the count is wrong, since index
    // 2 is read next.
    ASSERT_EQ(meter->countOfTraces(), 3u);
    EXPECT_EQ(trace(2).className(), traceClass);
    EXPECT_FALSE(trace(2).name().contains(QLatin1Char('_'))) << "named from the strings";
    ControlPresses::choose(control<QComboBox>("traceFillPopup"), "faded");
    EXPECT_EQ(trace(2).fill(), QStringLiteral("faded")) << "the new trace is the edited one";
    ControlPresses::press(control<QPushButton>("removeTraceButton"));
    ASSERT_EQ(meter->countOfTraces(), 2u);
    // Takes away the last two traces, so neither trace(0) nor trace(1) may be used from here on.
    meter->removeTracesAtIndexes({0, 1});
    for (const char *name : {"traceGainText", "traceFillPopup", "traceClearButton", "removeTraceButton"})
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name << " without a trace to edit";

    const QList<QPushButton *> buttons = controller->pageButtons();
    ASSERT_EQ(buttons.size(), 4);
    // Each page is pressed once, in an order in which neighbouring presses are never for
    // neighbouring numbers in sequence, so a button that merely steps to the next page would fail.
    for (int pressed : {3, 1, 0, 2}) {
        ControlPresses::press(buttons[pressed]);
        EXPECT_EQ(controller->pagesView()->currentIndex(), pressed);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, HistoryFamilyPopoverTest,
                         ::testing::Values(HistoryFamily{"LevelHistoryMeter", -10}, HistoryFamily{"LeqMeter", -30}),
                         familyName<HistoryFamily>);
