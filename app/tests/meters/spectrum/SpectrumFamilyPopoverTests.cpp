/*
 * Drives each settings popover by its named widgets and then reads the result back from the meter
 * or trace model. Some tests go the other way: they change the model directly and read the
 * widgets. A parameterised fixture runs the shared tests once per meter class, while two plain
 * fixtures cover controls that only some meters have. A meter has to be shown before control(),
 * view or a trace accessor is used, which happens in SetUp or through open(). Steps within a test
 * build on each other, since values typed earlier become the limits or starting state of later
 * checks.
 */
#include "meters/model/Meter.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/spectrum/analyser/SpectrumAnalysisTrace.h"
#include "meters/spectrum/analyser/SpectrumFrontEndTrace.h"
#include "meters/spectrum/analyser/SpectrumTraceControls.h"
#include "meters/spectrum/highend/HighEndMeter.h"
#include "meters/spectrum/lowend/LowEndMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
#include "meters/spectrum/spectrograph/SpectrographMeter.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "widgets/ColorWell.h"

#include "support/ControlPresses.h"
#include "support/EventLoopWait.h"
#include "support/FamilyPopoverFixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <climits>

// The settings popovers of the spectrum family, pressed through their
// real controls with the real meter behind them: first what they do
// alike (one table over the family), then each meter's own.

namespace {

// The test parameter, one per meter class. It holds a bare pointer, so the name must outlive the
// tests, as the string literals given at the instantiation do.
struct SpectrumFamily
{
    const char *meterClass;
};

// Lets googletest print a parameter as its class name in failure messages instead of as raw bytes.
// It is found by argument-dependent lookup, so it has to stay in the same namespace as the struct.
std::ostream &operator<<(std::ostream &stream, const SpectrumFamily &family)
{
    return stream << family.meterClass;
}

// Starts each shared test with two traces, so that a test can edit the one on display and check
// that the other is left alone.
class SpectrumFamilyPopoverTest : public FamilyPopoverFixture<SpectrumFamily>
{
protected:
    void SetUp() override { showMeterWithTraces({QStringLiteral("trace 0"), QStringLiteral("trace 1")}); }

    // The cast is to a reference, so a trace of another type throws std::bad_cast and fails the
    // test instead of handing back a null pointer.
    SpectrumFrontEndTrace &trace(quint64 index) const
    {
        return dynamic_cast<SpectrumFrontEndTrace &>(*meter->objectInTracesAtIndex(index));
    }
};

} // namespace

// Each row: what the user does in one control, and where it must land.
TEST_P(SpectrumFamilyPopoverTest, EditsReachTheMeterAndTheCurrentTrace)
{
    // Trace 0 is the one the popover shows after SetUp, so the trace controls below act on it.
    SpectrumFrontEndTrace &current = trace(0);
    // The bin width text expected in the resolution row depends on the sample rate, so the trace
    // needs its 48 kHz before the rows run.
    ASSERT_TRUE(current.initializeForSampleRate(48000, 512));
    using namespace ControlPresses;
    // A bundle fetched from the fixture by name. It is checked first because the bundle row uses
    // it both as the item to choose and as the expected value.
    const auto right = networkBundle("network_right");
    ASSERT_TRUE(right);
    // Each row pairs an action with a check, both stored as lambdas that run only once the table
    // is handed on. They capture by reference, so they see the state at that moment, and current
    // and right must stay alive until the rows are done.
    const std::vector<PopoverEditRow> rows = {
        {"nameText", [&] { type(control<QLineEdit>("nameText"), "Desk"); }, [&] { return meter->name() == "Desk"; }},
        {"traceBundlePopup", [&] { choose(control<QComboBox>("traceBundlePopup"), QVariant::fromValue(right)); },
         [&] { return current.bundle() == right; }},
        {"traceCombinePopup", [&] { choose(control<QComboBox>("traceCombinePopup"), "difference"); },
         [&] { return current.combine() == "difference"; }},
        {"traceGainText", [&] { type(control<QLineEdit>("traceGainText"), "-6.5"); },
         [&] { return current.gain() == -6.5; }},
        {"traceWindowTypePopup", [&] { choose(control<QComboBox>("traceWindowTypePopup"), "flatTop"); },
         [&] { return current.windowType() == "flatTop"; }},
        {"traceResolutionPopup", [&] { choose(control<QComboBox>("traceResolutionPopup"), 12u); },
         [&] {
             // The bin width shows where the traces have a band grid.
             const auto *width = view->findChild<QLineEdit *>("traceFrequencyWidthText");
             // Resolution 12 stands for 2^12 = 4096 samples, and 48000 / 4096 = 11.72, shown as
             // 11.7Hz. In a popover without the width field the lookup gives null and only the
             // resolution is checked.
             return current.resolution() == 12 && (!width || width->text() == "11.7Hz");
         }},
        {"traceWeightingControl1", [&] { press(control<QPushButton>("traceWeightingControl1")); },
         [&] { return current.weighting() == "pink"; }},
        {"traceWeightingControl0", [&] { press(control<QPushButton>("traceWeightingControl0")); },
         [&] { return current.weighting() == "white"; }},
        {"traceNameText", [&] { type(control<QLineEdit>("traceNameText"), "Left"); },
         [&] { return current.name() == "Left" && control<QComboBox>("tracesPopup")->itemText(0) == "Left"; }},
        {"traceEnabledButton", [&] { press(control<QCheckBox>("traceEnabledButton")); },
         [&] { return !current.isEnabled(); }},
        {"traceHiddenButton", [&] { press(control<QCheckBox>("traceHiddenButton")); },
         [&] { return current.isHidden(); }},
    };
    expectRowsLand(rows);
    EXPECT_EQ(trace(1).name(), "trace 1") << "the other trace keeps its settings";
    EXPECT_TRUE(trace(1).isEnabled());
}

TEST_P(SpectrumFamilyPopoverTest, TracesAreAddedRemovedAndCleared)
{
    using namespace ControlPresses;
    // SetUp made two traces, so the new one is the third and sits at index 2.
    press(control<QPushButton>("addTraceButton"));
    ASSERT_EQ(meter->countOfTraces(), 3u);
    // The trace's class name must be the meter's plus "Trace", for example SpectrogramMeterTrace
    // for SpectrogramMeter.
    EXPECT_EQ(meter->objectInTracesAtIndex(2)->className(), QString::fromLatin1(GetParam().meterClass) + "Trace");
    EXPECT_EQ(control<QLineEdit>("traceNameText")->text(), meter->objectInTracesAtIndex(2)->name())
        << "the new trace is shown";
    EXPECT_EQ(control<QComboBox>("tracesPopup")->count(), 3);
    press(control<QPushButton>("traceClearButton"));
    // Removes the trace just added, because that is the one on show. Two traces remain, which the
    // loop below takes away.
    press(control<QPushButton>("removeTraceButton"));
    EXPECT_EQ(control<QLineEdit>("traceNameText")->text(), "trace 0") << "the first trace is shown";
    for (int i = 0; i < 2; ++i)
        press(control<QPushButton>("removeTraceButton"));
    EXPECT_EQ(meter->countOfTraces(), 0u);
    // With no trace left the controls stay in the popover but are disabled, the remove button
    // included, so it can't be pressed on an empty list.
    for (const char *name : {"traceNameText", "traceGainText", "traceResolutionPopup", "removeTraceButton"})
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name;
}

TEST_P(SpectrumFamilyPopoverTest, ChangesMadeElsewhereShowAtOnce)
{
    // Set on the model, not through the control. No event loop is run before the check, so the
    // field has to follow within the setter call.
    trace(0).setGain(12);
    EXPECT_EQ(control<QLineEdit>("traceGainText")->text(), "12");
    // Trace 1 is not on display, so its new name may reach only its entry in the pop-up and not
    // the name field.
    trace(1).setName(QStringLiteral("Right"));
    EXPECT_EQ(control<QComboBox>("tracesPopup")->itemText(1), "Right");
    EXPECT_EQ(control<QLineEdit>("traceNameText")->text(), "trace 0") << "the current trace's name stays";
    meter->setName(QStringLiteral("Hall"));
    EXPECT_EQ(control<QLineEdit>("nameText")->text(), "Hall");
    // The two tab buttons exclude each other: checking Analysis has to uncheck Source.
    ControlPresses::press(control<QPushButton>("tracesAnalysisButton"));
    EXPECT_TRUE(control<QPushButton>("tracesAnalysisButton")->isChecked());
    EXPECT_FALSE(control<QPushButton>("tracesSourceButton")->isChecked());
}

// Runs the three shared tests for each of the four meters, twelve in all. A further meter of the
// family joins by adding its class name here.
INSTANTIATE_TEST_SUITE_P(Families, SpectrumFamilyPopoverTest,
                         ::testing::Values(SpectrumFamily{"SpectrogramMeter"}, SpectrumFamily{"SpectrographMeter"},
                                           SpectrumFamily{"HighEndMeter"}, SpectrumFamily{"LowEndMeter"}),
                         familyName<SpectrumFamily>);

// ---- the spectrogram's own controls

namespace {

// For controls that only the spectrogram has, so the meter class is fixed and one trace is enough.
class SpectrogramPopoverTest : public PopoverFixture<::testing::Test>
{
protected:
    void SetUp() override { showMeterWithTraces(QStringLiteral("SpectrogramMeter"), {QStringLiteral("trace 0")}); }
    SpectrogramMeter &spectrogram() const { return dynamic_cast<SpectrogramMeter &>(*meter); }
    SpectrogramMeterTrace &trace() const
    {
        return dynamic_cast<SpectrogramMeterTrace &>(*meter->objectInTracesAtIndex(0));
    }
};

} // namespace

// The order matters for the frequency limits: 50 and 16000 are set first, and the refused values
// are then judged against them.
TEST_F(SpectrogramPopoverTest, MeterAndPictureControlsWriteTheirSettings)
{
    using namespace ControlPresses;
    type(control<QLineEdit>("minimumFrequencyText"), "50");
    EXPECT_EQ(spectrogram().minimumFrequency(), 50);
    type(control<QLineEdit>("maximumFrequencyText"), "16000");
    EXPECT_EQ(spectrogram().maximumFrequency(), 16000);
    // 20000 lies above the maximum of 16000, so the meter keeps 50. The field must return to 50 as
    // well, or it would show a value the meter does not have.
    type(control<QLineEdit>("minimumFrequencyText"), "20000");
    EXPECT_EQ(spectrogram().minimumFrequency(), 50) << "a minimum past the maximum is refused";
    EXPECT_EQ(control<QLineEdit>("minimumFrequencyText")->text(), "50");
    // The same rule from the other side: 10 lies below the minimum of 50, so the maximum stays at
    // 16000.
    type(control<QLineEdit>("maximumFrequencyText"), "10");
    EXPECT_EQ(spectrogram().maximumFrequency(), 16000);
    press(control<QCheckBox>("showGridButton"));
    EXPECT_FALSE(spectrogram().showGrid());
    slide(control<QSlider>("speedSlider"), 20);
    EXPECT_DOUBLE_EQ(spectrogram().speed(), 2.0);
    // The low end of the slider has to land exactly on the meter's minimum speed.
    slide(control<QSlider>("speedSlider"), -40);
    EXPECT_DOUBLE_EQ(spectrogram().speed(), SpectrogramMeter::minimumSpeed);
    choose(control<QComboBox>("labelsPopup"), "large");
    EXPECT_EQ(spectrogram().labelSize(), "large");
    choose(control<QComboBox>("rulersPopup"), "medium");
    EXPECT_EQ(spectrogram().rulerSize(), "medium");

    choose(control<QComboBox>("traceInterpolationPopup"), 31u);
    EXPECT_EQ(trace().interpolation(), 31u);
    auto *gradients = control<GradientsPopUpButton>("traceGradientPopup");
    ASSERT_GE(gradients->count(), 2);
    // Picks an entry that is not the current one, so the check can pass only if the choice reached
    // the trace. That is why at least two gradients are required above.
    const int other = gradients->currentIndex() == 0 ? 1 : 0;
    const QVariant chosen = gradients->itemData(other);
    choose(gradients, chosen);
    EXPECT_EQ(QVariant::fromValue(trace().gradient()), chosen);
}

// ---- the analysers' own controls

namespace {

// Has no SetUp of its own because its tests need different meters. Each test calls open() with a
// class name before it touches a control or the trace.
class AnalyserPopoverTest : public PopoverFixture<::testing::Test>
{
protected:
    void open(const char *meterClass)
    {
        showMeterWithTraces(QString::fromLatin1(meterClass), {QStringLiteral("trace 0")});
    }
    SpectrumAnalysisTrace &trace() const
    {
        return dynamic_cast<SpectrumAnalysisTrace &>(*meter->objectInTracesAtIndex(0));
    }
    // Chooses the item of the ballistics pop-up standing for the value.
    void chooseBallistic(const QVariant &value) const
    {
        auto *popup = control<BallisticsPopUpButton>("traceBallisticPopup");
        for (int i = 0; i < popup->count(); ++i)
            if (popup->itemData(i) == value) {
                ControlPresses::choose(popup, popup->itemData(i));
                return;
            }
        ADD_FAILURE() << "no item for " << value.toString().toStdString();
    }
};

} // namespace

TEST_F(AnalyserPopoverTest, TheSpectrumAnalyserEditsItsAxisAndItsTracesDisplay)
{
    open("SpectrographMeter");
    auto &spectrograph = dynamic_cast<SpectrographMeter &>(*meter);
    using namespace ControlPresses;
    choose(control<QComboBox>("gridTypePopup"), "musical");
    EXPECT_EQ(spectrograph.gridType(), "musical");
    type(control<QLineEdit>("minimumFrequencyText"), "40");
    EXPECT_EQ(spectrograph.minimumFrequency(), 40);
    type(control<QLineEdit>("maximumFrequencyText"), "12000");
    EXPECT_EQ(spectrograph.maximumFrequency(), 12000);
    // 60 is typed while the maximum has not been edited yet and is kept as it is. The maximum of
    // -12 set next then lies below it, unlike the frequency limits of the spectrogram, which
    // refuse such a pair.
    type(control<QLineEdit>("minimumAmplitudeText"), "60");
    EXPECT_EQ(spectrograph.minimumAmplitude(), 60) << "neither ordered nor clamped";
    type(control<QLineEdit>("maximumAmplitudeText"), "-12");
    EXPECT_EQ(spectrograph.maximumAmplitude(), -12);
    choose(control<QComboBox>("rulersPopup"), "large");
    EXPECT_EQ(spectrograph.rulerSize(), "large");
    choose(control<QComboBox>("labelsPopup"), "medium");
    EXPECT_EQ(spectrograph.labelSize(), "medium");

    auto &current = dynamic_cast<SpectrographMeterTrace &>(trace());
    choose(control<QComboBox>("traceInterpolationPopup"), 0u);
    EXPECT_EQ(current.interpolation(), 0u);
    choose(control<QComboBox>("traceStylePopup"), "peakBars");
    EXPECT_EQ(current.style(), "peakBars");
    choose(control<QComboBox>("traceFillPopup"), "faded");
    EXPECT_EQ(current.fill(), "faded");
    // The slider holds whole numbers, so position 25 stands for a width of 2.5, and in the speed
    // slider below 50 stands for 0.5.
    slide(control<QSlider>("traceLineWidthSlider"), 25);
    EXPECT_DOUBLE_EQ(current.lineWidth(), 2.5);
    slide(control<QSlider>("traceSpeedSlider"), 50);
    EXPECT_DOUBLE_EQ(current.speed(), 0.5);
    ColorWell *well = control<ColorWell>("traceColorWell");
    // The press must return while the dialog is still open, because the dialog is then looked up
    // as a child of the well. A dialog that blocked in its own loop would hang the test here.
    press(well);
    auto *dialog = well->findChild<QColorDialog *>();
    ASSERT_TRUE(dialog);
    const QColor orange(255, 128, 0);
    dialog->setCurrentColor(orange);
    dialog->accept();
    EXPECT_EQ(current.color(), orange);
}

// An averaging item clears the ballistic, a ballistic the averaging; the
// pop-up shows what the trace has.
TEST_F(AnalyserPopoverTest, OnePopUpChoosesTheBallisticOrAnAveragingTime)
{
    open("SpectrographMeter");
    auto *popup = control<BallisticsPopUpButton>("traceBallisticPopup");
    // The trace must start with a ballistic, otherwise the check that an averaging time clears it
    // would prove nothing.
    ASSERT_TRUE(trace().ballistic());
    chooseBallistic(QVariant(5.0));
    EXPECT_FALSE(trace().ballistic());
    EXPECT_EQ(trace().averaging(), 5.0f);
    // The first item is expected to carry a ballistic, not an averaging time, and the assertion
    // below makes sure of it before the item is used.
    const QVariant ballistic = popup->itemData(0);
    ASSERT_TRUE(ballistic.value<std::shared_ptr<Ballistic>>());
    chooseBallistic(ballistic);
    EXPECT_EQ(trace().averaging(), 0.0f);
    EXPECT_EQ(QVariant::fromValue(trace().ballistic()), ballistic);
    // Both values are set on the trace itself, with the ballistic removed first, so the pop-up has
    // to pick up the averaging time without being touched.
    trace().setBallistic(nullptr);
    trace().setAveraging(10);
    EXPECT_EQ(popup->value(), QVariant(10.0)) << "a change made elsewhere shows";
}

// The zoom meters show a grid switch, and the low-end meter no minimum
// frequency.
// The High End meter's rows stand at even distances, with no empty gap
// between its frequency rows and the others.
TEST_F(AnalyserPopoverTest, TheHighEndMetersRowsStandEvenly)
{
    open("HighEndMeter");
    view->show();
    // Positions are read only once the view is visible, since the layout may not have placed the
    // rows before that.
    ASSERT_TRUE(spinMainLoopUntil([this] { return view->isVisible(); }));
    // Listed from top to bottom, because each gap is measured between a row and the one before it.
    QList<QRect> rows;
    for (const char *name : {"nameText", "showGridButton", "labelsPopup", "rulersPopup", "minimumFrequencyText",
                             "maximumFrequencyText", "minimumAmplitudeText", "maximumAmplitudeText"}) {
        const QWidget *row = control<QWidget>(name);
        ASSERT_TRUE(row);
        // Maps each control into the view's coordinates, so controls with different parents can be
        // compared.
        rows << QRect(row->mapTo(view.get(), QPoint()), row->size());
    }
    // The starting values are the opposite extremes, so the first gap replaces both.
    int smallest = INT_MAX;
    int largest = INT_MIN;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // QRect::bottom() is top + height - 1, so each gap reads one pixel too large. The offset
        // is the same for every row and drops out of the difference tested below.
        const int gap = rows[i].top() - rows[i - 1].bottom();
        smallest = std::min(smallest, gap);
        largest = std::max(largest, gap);
    }
    // Allows two pixels of spread. Gaps of 6, 7 and 8 pass, while an empty row that widens one gap
    // from 6 to 30 gives 24 and fails.
    EXPECT_LE(largest - smallest, 2) << "gaps from " << smallest << " to " << largest;
}

TEST_F(AnalyserPopoverTest, TheZoomMetersEditTheirRanges)
{
    using namespace ControlPresses;
    for (const char *meterClass : {"HighEndMeter", "LowEndMeter"}) {
        SCOPED_TRACE(meterClass);
        // Closes the meter of the previous round before the next one opens. It also runs before
        // the first open, and the framework calls it again after the test, so TearDown must cope
        // with having nothing open and with repeated calls.
        TearDown();
        open(meterClass);
        auto &zoom = dynamic_cast<ZoomSpectrumMeter &>(*meter);
        // Remembers the state first, so the test holds whichever way the grid switch starts.
        const bool wasShown = zoom.showGrid();
        press(control<QCheckBox>("showGridButton"));
        EXPECT_NE(zoom.showGrid(), wasShown);
        type(control<QLineEdit>("maximumFrequencyText"), "150");
        EXPECT_EQ(zoom.maximumFrequency(), 150);
        type(control<QLineEdit>("maximumAmplitudeText"), "-6");
        EXPECT_EQ(zoom.maximumAmplitude(), -6);
        // Uses findChild directly, since it returns null for a missing widget and the absence is
        // what is being tested.
        EXPECT_EQ(view->findChild<QComboBox *>("traceInterpolationPopup"), nullptr) << "no band grid";
        auto *minimum = view->findChild<QLineEdit *>("minimumFrequencyText");
        // The pointer cast gives null for the low-end meter, which sends it to the branch that
        // expects no minimum field.
        if (auto *highEnd = dynamic_cast<HighEndMeter *>(&zoom)) {
            ASSERT_TRUE(minimum);
            // The maximum is still 150 from above, so this also shows that the high-end meter
            // accepts a minimum beyond its maximum.
            type(minimum, "8000");
            EXPECT_EQ(highEnd->minimumFrequency(), 8000);
        } else {
            EXPECT_FALSE(minimum) << "the low-end meter has no minimum";
        }
    }
}

// The second argument is the exponent of a power of two: 13 means 8192 samples, and 48000 / 8192 =
// 5.86 reads as 5.9Hz. At 44100 and 12 it is 44100 / 4096 = 10.77, so 10.8Hz.
TEST(SpectrumTraceControlsTest, TheBinWidthReadsTheRateOverTheLength)
{
    EXPECT_EQ(SpectrumTraceControls::binWidthText(48000, 13), "5.9Hz");
    EXPECT_EQ(SpectrumTraceControls::binWidthText(44100, 12), "10.8Hz");
    // The shortest length tried, two samples, gives half the rate. The text keeps its one decimal
    // and stays in Hz even for large values.
    EXPECT_EQ(SpectrumTraceControls::binWidthText(48000, 1), "24000.0Hz");
}
