/*
 * Opens a meter's settings popover with two traces, works its widgets through ControlPresses and
 * reads the result back from the meter or the trace. The path also runs the other way: some tests
 * call a setter on the model and expect the widget to follow without waiting. Parameterised suites
 * run what several meter classes share, and a small fixture per class adds typed access to the
 * meter and its traces. Trace 0 is the one the controls act on after opening, and trace 1 often
 * serves as the witness that must stay unchanged. Tests look controls up by object name, so a
 * renamed widget breaks them at run time, not at compile time.
 */
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/filters/FilteredMeterTrace.h"
#include "meters/measure/TwoSignalTrace.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/timedomain/correlation/CorrelationMeter.h"
#include "meters/timedomain/correlation/CorrelationMeterTrace.h"
#include "meters/timedomain/lissajous/LissajousMeter.h"
#include "meters/timedomain/lissajous/LissajousMeterTrace.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeter.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTrace.h"
#include "meters/timedomain/waveform/WaveformMeter.h"
#include "meters/timedomain/waveform/WaveformMeterTrace.h"
#include "meters/window/MeterPopoverController.h"
#include "widgets/ColorWell.h"

#include "support/ControlPresses.h"
#include "support/FamilyPopoverFixture.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The settings popovers of the time-domain families (and of the power
// balance, whose traces take two signals as the goniometer's do), pressed
// through their real controls with the real meter behind them: first what
// they do alike (one table over the families), then each family's own.

namespace {

// The parameter of the shared suites. The class name alone picks the meter to open, and with
// "Trace" appended it also gives the class expected of a new trace.
struct TimeDomainFamily
{
    const char *meterClass;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the raw bytes
// of the pointer would be shown. It has to stay in the namespace of TimeDomainFamily to be found
// by argument-dependent lookup.
std::ostream &operator<<(std::ostream &stream, const TimeDomainFamily &family)
{
    return stream << family.meterClass;
}

// The meter with two traces, shown by its popover; the delay unit the
// goniometer's popover may change is forgotten afterwards.
template <class Base>
class TimeDomainPopoverFixture : public PopoverFixture<Base>
{
protected:
    // Two traces are the least that can show both an edit landing in the current trace and the
    // other one being left alone.
    void open(const QString &meterClass)
    {
        this->showMeterWithTraces(meterClass, {QStringLiteral("trace 0"), QStringLiteral("trace 1")});
    }

    // The delay unit is kept in the user defaults, not in the meter, so it would outlive the
    // popover and change the texts a later test reads. It goes before the base class takes its own
    // part down.
    void TearDown() override
    {
        ZEPUserDefaults::standardUserDefaults().removeObjectForKey(DefaultsKey::delayUnits);
        PopoverFixture<Base>::TearDown();
    }

    // Chooses the colour in the well's dialog, as the user does.
    void chooseColor(const char *wellName, const QColor &color) const
    {
        // The base class depends on the template parameter, so its members need "this->", and
        // "template" tells the parser that the angle brackets open an argument list.
        ColorWell *well = this->template control<ColorWell>(wellName);
        ControlPresses::press(well);
        // The dialog is looked up among the well's children after the press, so the press must
        // return while the dialog is still open. The assertion leaves this helper only: the
        // calling test goes on, and fails at its own check of the colour.
        auto *dialog = well->template findChild<QColorDialog *>();
        ASSERT_TRUE(dialog);
        dialog->setCurrentColor(color);
        dialog->accept();
    }
};

// Runs once for each meter class listed at the instantiation below, so a test here may use only
// controls and settings which all those classes have.
class TimeDomainFamilyPopoverTest : public TimeDomainPopoverFixture<::testing::TestWithParam<TimeDomainFamily>>
{
protected:
    void SetUp() override { open(QString::fromLatin1(GetParam().meterClass)); }

    // Casting to a reference makes a trace of the wrong type throw std::bad_cast, which fails the
    // test, where a pointer cast would give null. The object belongs to the meter, so the
    // reference must not be used once the trace is removed.
    FilteredMeterTrace &trace(quint64 index) const
    {
        return dynamic_cast<FilteredMeterTrace &>(*meter->objectInTracesAtIndex(index));
    }
    // The colour is read through an interface of its own, reached by a cast from the trace object,
    // so that one helper serves each family.
    QColor colorOf(quint64 index) const
    {
        return dynamic_cast<MeterTraceColorProvider &>(*meter->objectInTracesAtIndex(index)).color();
    }
};

} // namespace

// Each row: what the user does in one control, and where it must land.
TEST_P(TimeDomainFamilyPopoverTest, EditsReachTheMeterAndTheCurrentTrace)
{
    // Taken once and captured by reference in the rows below, so trace 0 has to stay in the meter
    // until the last row has run.
    FilteredMeterTrace &current = trace(0);
    using namespace ControlPresses;
    const QColor orange(255, 128, 0); // the dialog works in 8-bit components
    // Each row holds the control's name, the action and the condition that must hold afterwards.
    // The actions are stored as functions, so nothing is pressed while the table is being built.
    const std::vector<PopoverEditRow> rows = {
        {"nameText", [&] { type(control<QLineEdit>("nameText"), "Desk"); }, [&] { return meter->name() == "Desk"; }},
        {"traceNameText", [&] { type(control<QLineEdit>("traceNameText"), "Left"); },
         [&] { return current.name() == "Left"; }},
        {"traceColorWell", [&] { chooseColor("traceColorWell", orange); }, [&] { return colorOf(0) == orange; }},
    };
    expectRowsLand(rows);
    expectRowsLand(filterAndSwitchRows(current));
    EXPECT_FALSE(trace(1).isFilterEnabled()) << "the other trace keeps its settings";
}

TEST_P(TimeDomainFamilyPopoverTest, TracesAreAddedAtTheEndAndRemovingTheLastDisablesTheTraceControls)
{
    using namespace ControlPresses;
    // The fixture brought two traces, so the new one must be the third, at index 2. For the
    // oscilloscope its class has to read "OscilloscopeMeterTrace".
    press(control<QPushButton>("addTraceButton"));
    ASSERT_EQ(meter->countOfTraces(), 3u);
    EXPECT_EQ(meter->objectInTracesAtIndex(2)->className(), QString::fromLatin1(GetParam().meterClass) + "Trace");
    EXPECT_EQ(control<QLineEdit>("traceNameText")->text(), meter->objectInTracesAtIndex(2)->name())
        << "the new trace is shown";
    // The count goes 3, 2, 1, 0 with no trace chosen in between. This works only if the popover
    // moves on to a remaining trace after each removal and keeps the button enabled until none is
    // left.
    for (int i = 0; i < 3; ++i)
        press(control<QPushButton>("removeTraceButton"));
    EXPECT_EQ(meter->countOfTraces(), 0u);
    for (const char *name : {"traceNameText", "traceFilterFrequencyText"})
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(control<QPushButton>("removeTraceButton")->isEnabled());
}

TEST_P(TimeDomainFamilyPopoverTest, ChangesMadeElsewhereShowAtOnce)
{
    // The setter is called on the trace itself and the field is read on the next line, with no
    // event loop run between them. An update that is queued for later would fail here.
    trace(0).setFilterFrequency(12000);
    EXPECT_EQ(control<QLineEdit>("traceFilterFrequencyText")->text(), "12000");
    meter->setName(QStringLiteral("Hall"));
    EXPECT_EQ(control<QLineEdit>("nameText")->text(), "Hall");
}

// The filter page's frequency and bandwidth fields, with their labels,
// show for the types that read them only, and take edits only while the
// current trace's filter is on: pressed, set elsewhere, or another trace
// chosen.
TEST_P(TimeDomainFamilyPopoverTest, FilterFieldsFollowTheTypeAndTheSwitch)
{
    using namespace ControlPresses;
    const QList<QWidget *> fields{control<QWidget>("traceFilterFrequencyText"),
                                  control<QWidget>("traceFilterBandwidthText")};
    ASSERT_FALSE(fields.contains(nullptr));
    // The labels carry no names here; they are reached through the form layout that pairs them
    // with the fields. Both fields must therefore sit in this one QFormLayout, or labelForField
    // gives null below.
    auto *form = qobject_cast<QFormLayout *>(fields[0]->parentWidget()->layout());
    ASSERT_TRUE(form);
    // The two conditions are not opposites: with one field enabled and the other disabled, both
    // are false, so a half-updated pair fails whichever is expected. isHidden tells whether the
    // field itself was hidden, whereas isVisible would also be false when only a parent is not
    // shown.
    const auto fieldsEnabled = [&] {
        return fields[0]->isEnabled() && fields[1]->isEnabled() && !fields[0]->isHidden();
    };
    const auto fieldsDisabled = [&] { return !fields[0]->isEnabled() && !fields[1]->isEnabled(); };
    EXPECT_TRUE(fieldsDisabled()) << "the filter starts off";
    press(control<QCheckBox>("traceFilterEnabledButton"));
    ASSERT_TRUE(trace(0).isFilterEnabled());
    EXPECT_TRUE(fieldsEnabled());

    // Only the low-pass, high-pass and band-pass types read the two values. The order mixes both
    // kinds, so the fields have to disappear and come back several times, not just once.
    const struct
    {
        const char *filterClass;
        bool readsFrequencyAndBandwidth;
    } types[] = {{"DCFilter", false},      {"LowpassFilter", true},     {"AWeightingFilter", false},
                 {"HighpassFilter", true}, {"BWeightingFilter", false}, {"CWeightingFilter", false},
                 {"BandpassFilter", true}, {"ITUR468Filter", false},    {"LeqMFilter", false},
                 {"LeqKFilter", false},    {"LeqRLBFilter", false}};
    for (const auto &type : types) {
        choose(control<QComboBox>("traceFilterTypePopup"), type.filterClass);
        ASSERT_EQ(trace(0).filterClassName(), type.filterClass);
        for (QWidget *field : fields) {
            EXPECT_EQ(!field->isHidden(), type.readsFrequencyAndBandwidth) << type.filterClass;
            QWidget *label = form->labelForField(field);
            ASSERT_TRUE(label);
            EXPECT_EQ(!label->isHidden(), type.readsFrequencyAndBandwidth) << type.filterClass;
        }
    }

    // The loop ends on a type that hides the fields. Choosing the low-pass filter brings them
    // back, which the later checks need, since fieldsEnabled also asks that the first field is not
    // hidden.
    choose(control<QComboBox>("traceFilterTypePopup"), "LowpassFilter");
    press(control<QCheckBox>("traceFilterEnabledButton"));
    ASSERT_FALSE(trace(0).isFilterEnabled());
    EXPECT_TRUE(fieldsDisabled()) << "switched off";
    // Read before the typing, so the check does not depend on a particular default. Exact
    // comparison of floats is right here because the value must not be written at all.
    const float frequency = trace(0).filterFrequency();
    type(control<QLineEdit>("traceFilterFrequencyText"), "250");
    EXPECT_EQ(trace(0).filterFrequency(), frequency) << "no edit while the filter is off";

    trace(0).setFilterEnabled(true);
    EXPECT_TRUE(fieldsEnabled()) << "switched on elsewhere";
    auto *traces = control<QComboBox>("tracesPopup");
    ASSERT_EQ(traces->currentIndex(), 0);
    // The arrow keys step from item 0 to item 1 and back, as a user would at the closed pop-up.
    // The name field is compared first, to prove that the popover really changed traces before the
    // filter fields are judged.
    QTest::keyClick(traces, Qt::Key_Down);
    ASSERT_EQ(control<QLineEdit>("traceNameText")->text(), meter->objectInTracesAtIndex(1)->name());
    EXPECT_TRUE(fieldsDisabled()) << "the other trace's filter is off";
    QTest::keyClick(traces, Qt::Key_Up);
    ASSERT_EQ(control<QLineEdit>("traceNameText")->text(), meter->objectInTracesAtIndex(0)->name());
    EXPECT_TRUE(fieldsEnabled()) << "back to the trace whose filter is on";
}

// A further family needs only its class name here, provided its popover has the shared controls
// under the same object names. The last argument makes the test names from the parameter.
INSTANTIATE_TEST_SUITE_P(Families, TimeDomainFamilyPopoverTest,
                         ::testing::Values(TimeDomainFamily{"OscilloscopeMeter"}, TimeDomainFamily{"LissajousMeter"},
                                           TimeDomainFamily{"PowerBalanceMeter"}, TimeDomainFamily{"WaveformMeter"},
                                           TimeDomainFamily{"CorrelationMeter"}),
                         familyName<TimeDomainFamily>);

// ---- the oscilloscope's own controls

namespace {

// Opens the oscilloscope and gives typed access to it, for the settings that the general meter and
// trace types do not offer.
class OscilloscopePopoverTest : public TimeDomainPopoverFixture<::testing::Test>
{
protected:
    void SetUp() override { open(QStringLiteral("OscilloscopeMeter")); }
    OscilloscopeMeter &scope() const { return dynamic_cast<OscilloscopeMeter &>(*meter); }
    OscilloscopeMeterTrace &trace(quint64 index) const
    {
        return dynamic_cast<OscilloscopeMeterTrace &>(*meter->objectInTracesAtIndex(index));
    }
};

} // namespace

TEST_F(OscilloscopePopoverTest, MeterControlsWriteTheirSettings)
{
    using namespace ControlPresses;
    const auto right = networkBundle("network_right");
    ASSERT_TRUE(right);
    choose(control<QComboBox>("gridTypePopup"), "frequency");
    EXPECT_EQ(scope().gridType(), "frequency");
    choose(control<QComboBox>("rulersPopup"), "large");
    EXPECT_EQ(scope().rulerSize(), "large");
    press(control<QPushButton>("displayControl1"));
    EXPECT_TRUE(scope().isDisplaySeparate());
    press(control<QCheckBox>("triggerEnabledButton"));
    EXPECT_TRUE(scope().isTriggerEnabled());
    press(control<QPushButton>("triggerDownControl1"));
    EXPECT_TRUE(scope().isTriggerDown());
    // Sliders hold whole numbers, so each setting has its own scale: 250 stands for a threshold of
    // 0.25 in thousandths, 150 below for a zoom of 1.5 in hundredths, and 25 for a line width of
    // 2.5 in tenths. A changed scale must be changed here too.
    slide(control<QSlider>("triggerThresholdSlider"), 250);
    EXPECT_FLOAT_EQ(scope().triggerThreshold(), 0.25f);
    slide(control<QSlider>("zoomHorizontalSlider"), 150);
    EXPECT_DOUBLE_EQ(scope().zoomHorizontal(), 1.5);
    choose(control<QComboBox>("traceBundlePopup"), QVariant::fromValue(right));
    EXPECT_EQ(trace(0).bundle(), right);
    type(control<QLineEdit>("traceGainText"), "-6");
    EXPECT_EQ(trace(0).gain(), -6.0);
    slide(control<QSlider>("traceLineWidthSlider"), 25);
    EXPECT_DOUBLE_EQ(trace(0).lineWidth(), 2.5);
}

// The pop-up lists "none" then every trace; choosing an item flags that
// trace alone, the first item none; renames and flags set elsewhere show.
TEST_F(OscilloscopePopoverTest, TheSyncMasterPopUpFollowsTheTraces)
{
    // With "none" first, a trace's item lies one past its index: trace 0 is item 1 and trace 1 is
    // item 2. Two traces make three items, and adding one makes four.
    auto *popup = control<QComboBox>("triggerSyncMasterPopup");
    ASSERT_EQ(popup->count(), 3);
    EXPECT_EQ(popup->currentIndex(), 0);
    ControlPresses::choose(popup, 2);
    EXPECT_TRUE(trace(1).isTriggerSyncMaster());
    EXPECT_FALSE(trace(0).isTriggerSyncMaster());
    ControlPresses::choose(popup, 0);
    EXPECT_FALSE(scope().triggerSyncMaster()) << "the first item is no master";

    trace(0).setTriggerSyncMaster(true);
    EXPECT_EQ(popup->currentIndex(), 1);
    trace(1).setName(QStringLiteral("Right"));
    EXPECT_EQ(popup->itemText(2), "Right");
    ControlPresses::press(control<QPushButton>("addTraceButton"));
    EXPECT_EQ(popup->count(), 4);
}

// ---- what the popovers of two-signal traces share

namespace {

// The delay controls belong to the traces with an X and a Y signal, so these tests reach the trace
// through TwoSignalTrace and run for more than one meter class.
class TwoSignalPopoverTest : public TimeDomainPopoverFixture<::testing::TestWithParam<TimeDomainFamily>>
{
protected:
    void SetUp() override { open(QString::fromLatin1(GetParam().meterClass)); }
    TwoSignalTrace &trace(quint64 index) const
    {
        return dynamic_cast<TwoSignalTrace &>(*meter->objectInTracesAtIndex(index));
    }
};

} // namespace

TEST_P(TwoSignalPopoverTest, TheDelayShowsAndTakesTheUsersUnit)
{
    using namespace ControlPresses;
    auto *field = control<QLineEdit>("traceDelayTimeText");
    auto *units = control<QComboBox>("traceDelayTimeUnitsPopup");
    // The unit is chosen before the delay is set, so the text does not depend on the default unit:
    // 0.0125 s reads 12.5 in milliseconds.
    choose(units, "ms");
    trace(0).setDelayTime(0.0125);
    EXPECT_EQ(field->text(), "12.5");
    // Metres are the distance sound travels at 340.29 m/s: 0.0125 s gives 0.0125 x 340.29 =
    // 4.253625. Typing 340.29 then stores exactly one second, and in feet that reads 340.29 /
    // 0.3048 = 1116.437.
    choose(units, "m");
    EXPECT_EQ(ZEPUserDefaults::standardUserDefaults().stringForKey(DefaultsKey::delayUnits), QStringLiteral("m"));
    EXPECT_EQ(field->text(), "4.253625") << "the shown delay is converted at once";
    EXPECT_EQ(trace(0).delayTime(), 0.0125) << "the stored seconds stay";
    type(field, "340.29");
    EXPECT_DOUBLE_EQ(trace(0).delayTime(), 1.0);
    choose(units, "ft");
    EXPECT_EQ(field->text(), "1116.437");
    press(control<QPushButton>("traceDelayChannelControl1"));
    EXPECT_FALSE(trace(0).isDelayChannelX()) << "segment 1 delays Y";
    press(control<QPushButton>("traceDelayChannelControl0"));
    EXPECT_TRUE(trace(0).isDelayChannelX());
}

INSTANTIATE_TEST_SUITE_P(Families, TwoSignalPopoverTest,
                         ::testing::Values(TimeDomainFamily{"LissajousMeter"}, TimeDomainFamily{"CorrelationMeter"}),
                         familyName<TimeDomainFamily>);

// ---- the goniometer's own controls

namespace {

// Opens the goniometer with typed access to its own meter and trace settings, beyond the delay
// controls tested above.
class LissajousPopoverTest : public TimeDomainPopoverFixture<::testing::Test>
{
protected:
    void SetUp() override { open(QStringLiteral("LissajousMeter")); }
    LissajousMeter &gonio() const { return dynamic_cast<LissajousMeter &>(*meter); }
    LissajousMeterTrace &trace(quint64 index) const
    {
        return dynamic_cast<LissajousMeterTrace &>(*meter->objectInTracesAtIndex(index));
    }
};

} // namespace

TEST_F(LissajousPopoverTest, MeterAndFigureControlsWriteTheirSettings)
{
    using namespace ControlPresses;
    const auto right = networkBundle("network_right");
    const auto stereo = networkBundle("network_stereo");
    // Both sources must exist. With a null stereo bundle the search at the end would find nothing
    // for the wrong reason and still pass.
    ASSERT_TRUE(right && stereo);
    press(control<QCheckBox>("showGridButton"));
    EXPECT_FALSE(gonio().showGrid());
    press(control<QCheckBox>("autozoomEnabledButton"));
    EXPECT_TRUE(gonio().isAutozoomEnabled());
    slide(control<QSlider>("zoomSlider"), 100);
    EXPECT_DOUBLE_EQ(gonio().zoom(), 1.0);
    choose(control<QComboBox>("traceModePopup"), "stereograph");
    EXPECT_EQ(trace(0).mode(), "stereograph");
    choose(control<QComboBox>("traceStylePopup"), "dots");
    EXPECT_EQ(trace(0).style(), "dots");
    auto *sourceX = control<BundlesPopUpButton>("traceSourceXPopup");
    choose(sourceX, QVariant::fromValue(right));
    EXPECT_EQ(trace(0).channelXBundle(), right);
    // findData gives -1 when no item holds the value. The one-channel source was chosen by the
    // same kind of value just before, so the comparison of bundles is known to work and the
    // absence is real.
    EXPECT_EQ(sourceX->findData(QVariant::fromValue(stereo)), -1) << "only one-channel sources are offered";
}

// ---- the waveform's own controls

namespace {

// Opens the waveform meter; as its traces hold bundle, gain and measurement, the test below checks
// both the meter's page and the current trace's.
class WaveformPopoverTest : public TimeDomainPopoverFixture<::testing::Test>
{
protected:
    void SetUp() override { open(QStringLiteral("WaveformMeter")); }
    WaveformMeter &waveform() const { return dynamic_cast<WaveformMeter &>(*meter); }
    WaveformMeterTrace &trace(quint64 index) const
    {
        return dynamic_cast<WaveformMeterTrace &>(*meter->objectInTracesAtIndex(index));
    }
};

} // namespace

TEST_F(WaveformPopoverTest, MeterAndTraceControlsWriteTheirSettings)
{
    using namespace ControlPresses;
    const auto right = networkBundle("network_right");
    ASSERT_TRUE(right);
    choose(control<QComboBox>("rulersPopup"), "medium");
    EXPECT_EQ(waveform().rulerSize(), "medium");
    choose(control<QComboBox>("labelsPopup"), "large");
    EXPECT_EQ(waveform().labelSize(), "large");
    press(control<QCheckBox>("showGridButton"));
    EXPECT_FALSE(waveform().showGrid());
    press(control<QPushButton>("styleControl1"));
    EXPECT_TRUE(waveform().isRectified());
    press(control<QPushButton>("scaleControl1"));
    EXPECT_TRUE(waveform().isLogarithmic());
    press(control<QPushButton>("displayControl0"));
    EXPECT_FALSE(waveform().isDisplaySeparate());
    // The speed slider counts in tenths: -10 is a speed of -1, and its maximum of 90 is a speed of
    // 9. The zoom slider below counts in hundredths, so 150 is 1.5.
    slide(control<QSlider>("speedSlider"), -10);
    EXPECT_DOUBLE_EQ(waveform().speed(), -1.0);
    EXPECT_EQ(control<QSlider>("speedSlider")->maximum(), 90) << "the speed stays within -1 ... 9";
    slide(control<QSlider>("zoomSlider"), 150);
    EXPECT_DOUBLE_EQ(waveform().zoom(), 1.5);
    choose(control<QComboBox>("traceMeasurementPopup"), "aes17");
    EXPECT_EQ(trace(0).measurement(), "aes17");
    choose(control<QComboBox>("traceBundlePopup"), QVariant::fromValue(right));
    EXPECT_EQ(trace(0).bundle(), right);
    type(control<QLineEdit>("traceGainText"), "-6");
    EXPECT_EQ(trace(0).gain(), -6.0);
    EXPECT_EQ(trace(1).measurement(), "peak") << "the other trace keeps its settings";

    // The earlier press left the meter rectified, so setting it back in the model must move the
    // checked state to segment 0.
    waveform().setRectified(false);
    EXPECT_TRUE(control<QPushButton>("styleControl0")->isChecked()) << "changes made elsewhere show";
}

// ---- the correlation history's own controls

namespace {

// Opens the correlation history, whose delay controls are covered by the two-signal suite above.
class CorrelationPopoverTest : public TimeDomainPopoverFixture<::testing::Test>
{
protected:
    void SetUp() override { open(QStringLiteral("CorrelationMeter")); }
    CorrelationMeter &correlation() const { return dynamic_cast<CorrelationMeter &>(*meter); }
    CorrelationMeterTrace &trace(quint64 index) const
    {
        return dynamic_cast<CorrelationMeterTrace &>(*meter->objectInTracesAtIndex(index));
    }
};

} // namespace

TEST_F(CorrelationPopoverTest, MeterAndTraceControlsWriteTheirSettings)
{
    using namespace ControlPresses;
    choose(control<QComboBox>("rulersPopup"), "small");
    EXPECT_EQ(correlation().rulerSize(), "small");
    press(control<QPushButton>("orientationControl1"));
    EXPECT_TRUE(correlation().isVertical());
    // Speed and line width both count in tenths here: 20 is a speed of 2.0 and 25 a width of 2.5.
    // The second trace must still have its width of 1.0 afterwards, which shows that the slider
    // writes to the current trace alone.
    slide(control<QSlider>("speedSlider"), 20);
    EXPECT_DOUBLE_EQ(correlation().speed(), 2.0);
    slide(control<QSlider>("traceLineWidthSlider"), 25);
    EXPECT_DOUBLE_EQ(trace(0).lineWidth(), 2.5);
    EXPECT_EQ(trace(1).lineWidth(), 1.0);
    correlation().setVertical(false);
    EXPECT_TRUE(control<QPushButton>("orientationControl0")->isChecked()) << "changes made elsewhere show";
}
