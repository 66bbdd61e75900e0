/*
 * Drives the settings popover of each two-signal meter kind and checks both directions: an edit in
 * a control must reach the meter or its single trace, and a change in the model must show in the
 * controls. The fixture puts up a meter with one trace, and the tests fetch controls by object
 * name and press, type, choose or slide them. The suite runs once per row of the family table at
 * the end, whose flags say which optional controls that kind has. Delay units live in the user
 * defaults, which outlast a test, so the teardown removes them.
 */
#include "audio/ZEPAudioBufferList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/measure/TwoSignalTraceControls.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/transfer/CompareSpectraMeter.h"
#include "meters/transfer/TransferMeter.h"
#include "meters/transfer/TransferMeterTrace.h"
#include "widgets/ColorWell.h"

#include "support/ControlPresses.h"
#include "support/FamilyPopoverFixture.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// The transfer meters' settings popovers, pressed through their real
// controls with the real meter behind them: one table over the three
// kinds, then what only some of them offer.

namespace {

// One row of the parameter table: the meter class to open and which optional controls its popover
// is expected to have.
struct TransferFamily
{
    const char *meterClass;
    // Whether the popover has the amplitude range field.
    bool amplitudeRange;
    // Whether the popover has the averaging pop-up.
    bool averaging;
};

// GoogleTest prints parameters through this operator; without it a failing test would show the
// struct as raw bytes.
std::ostream &operator<<(std::ostream &stream, const TransferFamily &family)
{
    return stream << family.meterClass;
}

class TransferPopoverTest : public FamilyPopoverFixture<TransferFamily>
{
protected:
    // One trace is enough, since trace() reads index 0 and nothing here needs a second.
    void SetUp() override { showMeterWithTraces({QStringLiteral("trace 0")}); }
    void TearDown() override
    {
        // Tests that choose a unit write this key; left behind, it would decide the unit the next
        // test starts with.
        ZEPUserDefaults::standardUserDefaults().removeObjectForKey(DefaultsKey::delayUnits);
        FamilyPopoverFixture<TransferFamily>::TearDown();
    }

    // Both accessors look the object up anew on each call, so they follow a trace that was
    // replaced during the test. A wrong type throws instead of giving null.
    TransferMeter &transfer() const { return dynamic_cast<TransferMeter &>(*meter); }
    TransferMeterTrace &trace() const { return dynamic_cast<TransferMeterTrace &>(*meter->objectInTracesAtIndex(0)); }
};

} // namespace

TEST_P(TransferPopoverTest, EditsReachTheMeterAndTheTrace)
{
    using namespace ControlPresses;
    const auto right = networkBundle("network_right");
    ASSERT_TRUE(right);
    const QColor orange(255, 128, 0);
    // Each row is a control's name, an edit and a check on the model; the lambdas fetch the
    // control only when they run. Delay channel 1 is pressed before channel 0, so the flag has to
    // go off and then come back on. The sliders show their scales: 50 gives a speed of 0.5, while
    // 25 gives a line width of 2.5.
    const std::vector<PopoverEditRow> rows = {
        {"nameText", [&] { type(control<QLineEdit>("nameText"), "Desk"); }, [&] { return meter->name() == "Desk"; }},
        {"minimumFrequencyText", [&] { type(control<QLineEdit>("minimumFrequencyText"), "40"); },
         [&] { return transfer().minimumFrequency() == 40; }},
        {"maximumFrequencyText", [&] { type(control<QLineEdit>("maximumFrequencyText"), "16000"); },
         [&] { return transfer().maximumFrequency() == 16000; }},
        {"gridTypePopup", [&] { choose(control<QComboBox>("gridTypePopup"), "musical"); },
         [&] { return transfer().gridType() == "musical"; }},
        {"labelsPopup", [&] { choose(control<QComboBox>("labelsPopup"), "small"); },
         [&] { return transfer().labelSize() == "small"; }},
        {"rulersPopup", [&] { choose(control<QComboBox>("rulersPopup"), "large"); },
         [&] { return transfer().rulerSize() == "large"; }},
        {"traceSourceXPopup",
         [&] { choose(control<BundlesPopUpButton>("traceSourceXPopup"), QVariant::fromValue(right)); },
         [&] { return trace().channelXBundle() == right; }},
        {"traceSourceYPopup",
         [&] { choose(control<BundlesPopUpButton>("traceSourceYPopup"), QVariant::fromValue(right)); },
         [&] { return trace().channelYBundle() == right; }},
        {"traceDelayChannelControl1", [&] { press(control<QPushButton>("traceDelayChannelControl1")); },
         [&] { return !trace().isDelayChannelX(); }},
        {"traceDelayChannelControl0", [&] { press(control<QPushButton>("traceDelayChannelControl0")); },
         [&] { return trace().isDelayChannelX(); }},
        {"traceWindowTypePopup", [&] { choose(control<QComboBox>("traceWindowTypePopup"), "hanning"); },
         [&] { return trace().windowType() == "hanning"; }},
        {"traceResolutionPopup", [&] { choose(control<QComboBox>("traceResolutionPopup"), 16u); },
         [&] { return trace().resolution() == 16; }},
        {"traceInterpolationPopup", [&] { choose(control<QComboBox>("traceInterpolationPopup"), 31u); },
         [&] { return trace().interpolation() == 31; }},
        {"traceSpeedSlider", [&] { slide(control<QSlider>("traceSpeedSlider"), 50); },
         [&] { return trace().speed() == 0.5; }},
        {"traceNameText", [&] { type(control<QLineEdit>("traceNameText"), "Mic"); },
         [&] { return trace().name() == "Mic"; }},
        {"traceStylePopup", [&] { choose(control<QComboBox>("traceStylePopup"), "bars"); },
         [&] { return trace().style() == "bars"; }},
        {"traceFillPopup", [&] { choose(control<QComboBox>("traceFillPopup"), "faded"); },
         [&] { return trace().fill() == "faded"; }},
        {"traceLineWidthSlider", [&] { slide(control<QSlider>("traceLineWidthSlider"), 25); },
         [&] { return trace().lineWidth() == 2.5; }},
        {"traceColorWell",
         [&] {
             // The colour dialog is found as a child of the well after the press, so the press
             // must return while the dialog is still open. Accepting it is what hands the colour
             // over.
             ColorWell *well = control<ColorWell>("traceColorWell");
             press(well);
             auto *dialog = well->findChild<QColorDialog *>();
             ASSERT_TRUE(dialog);
             dialog->setCurrentColor(orange);
             dialog->accept();
         },
         [&] { return trace().color() == orange; }},
        {"traceEnabledButton", [&] { press(control<QCheckBox>("traceEnabledButton")); },
         [&] { return !trace().isEnabled(); }},
        {"traceHiddenButton", [&] { press(control<QCheckBox>("traceHiddenButton")); },
         [&] { return trace().isHidden(); }},
    };
    expectRowsLand(rows);
}

// The width of one bin follows the resolution: 48 kHz at resolution 13
// is 5.9 Hz, 44.1 kHz at 13 is 5.4 Hz, 96 kHz at 16 is 1.5 Hz.
TEST_P(TransferPopoverTest, TheBinWidthFollowsTheResolution)
{
    using namespace ControlPresses;
    // The width is the sample rate divided by two to the power of the resolution: 48000 / 8192 =
    // 5.86, shown as 5.9Hz, and 96000 / 65536 = 1.46, shown as 1.5Hz.
    auto *width = control<QLineEdit>("traceFrequencyWidthText");
    EXPECT_TRUE(width->isReadOnly());
    const struct
    {
        double rate;
        unsigned resolution;
        const char *shown;
    } rows[] = {{48000, 13, "5.9Hz"}, {44100, 13, "5.4Hz"}, {96000, 16, "1.5Hz"}};
    for (const auto &row : rows) {
        ASSERT_TRUE(trace().initializeForSampleRate(row.rate, 512));
        // Starting from 12, a value no row uses, makes every choice below a real change; the first
        // two rows both choose 13.
        trace().setResolution(12);
        choose(control<QComboBox>("traceResolutionPopup"), row.resolution);
        EXPECT_EQ(width->text(), row.shown) << row.rate;
    }
}

// The delay shows in the user's unit and converts at once when the unit
// changes; what is typed is taken in it.
TEST_P(TransferPopoverTest, TheDelayShowsAndTakesTheUsersUnit)
{
    using namespace ControlPresses;
    auto *field = control<QLineEdit>("traceDelayTimeText");
    auto *units = control<QComboBox>("traceDelayTimeUnitsPopup");
    // The unit is chosen first, so the figures below do not depend on what the user defaults hold.
    choose(units, "ms");
    trace().setDelayTime(0.1);
    EXPECT_EQ(field->text(), "100");
    type(field, "10");
    EXPECT_DOUBLE_EQ(trace().delayTime(), 0.01);
    trace().setDelayTime(0.1);
    choose(units, "m");
    // The distance is the delay times a sound speed of 340.29 metres per second: 0.1 s gives
    // 34.029 m. In feet that is 34.029 / 0.3048 = 111.6437.
    EXPECT_EQ(field->text(), "34.029") << "converted at once";
    EXPECT_EQ(trace().delayTime(), 0.1) << "the stored seconds stay";
    type(field, "34.029");
    // The way back divides by the same speed, so typing the figure just shown must give the same
    // delay again.
    EXPECT_DOUBLE_EQ(trace().delayTime(), 0.1);
    choose(units, "ft");
    EXPECT_EQ(field->text(), "111.6437");
}

// Only the difference meter has a range; the coherence meter has no
// averaging, the others offer an endless one both ways.
TEST_P(TransferPopoverTest, KindsOfferTheirOwnControls)
{
    using namespace ControlPresses;
    // findChild returns null for an absent control, so this one line checks presence and absence
    // alike.
    EXPECT_EQ(bool(view->findChild<QLineEdit *>("amplitudeRangeText")), GetParam().amplitudeRange);
    if (GetParam().amplitudeRange) {
        type(control<QLineEdit>("amplitudeRangeText"), "36");
        // This cast holds only because the one family with the range flag set is
        // CompareSpectraMeter.
        EXPECT_EQ(dynamic_cast<CompareSpectraMeter &>(*meter).amplitudeRange(), 36);
    }
    auto *averaging = view->findChild<QComboBox *>("traceAveragingPopup");
    EXPECT_EQ(bool(averaging), GetParam().averaging);
    if (!averaging)
        return;
    const float endless = std::numeric_limits<float>::infinity();
    choose(averaging, endless);
    EXPECT_EQ(trace().averaging(), endless);
    // A finite value between the two infinities moves the selection away from the endless item;
    // otherwise the check after setting negative infinity would pass without any update.
    choose(averaging, 2.0f);
    EXPECT_EQ(trace().averaging(), 2.0f);
    trace().setAveraging(-endless);
    EXPECT_EQ(averaging->currentData().toFloat(), endless) << "either infinity selects the endless item";
}

// Traces are neither added nor removed here; a change made elsewhere
// (a preset, a document) shows at once.
TEST_P(TransferPopoverTest, TheTraceIsEditedNotAddedAndChangesElsewhereShow)
{
    EXPECT_FALSE(view->findChild<QPushButton *>("addTraceButton"));
    EXPECT_FALSE(view->findChild<QPushButton *>("removeTraceButton"));
    EXPECT_FALSE(view->findChild<QComboBox *>("traceFilterTypePopup")) << "the traces have no filter";
    ASSERT_TRUE(view->findChild<QPushButton *>("tracesAnalysisButton"));
    trace().setWindowType(QStringLiteral("flatTop"));
    EXPECT_EQ(control<QComboBox>("traceWindowTypePopup")->currentData(), "flatTop");
    transfer().setMaximumFrequency(12000);
    EXPECT_EQ(control<QLineEdit>("maximumFrequencyText")->text(), "12000");
    // A trace class is named after its meter class with "Trace" added, for example
    // "CoherenceMeterTrace".
    auto replacement = MeterTrace::traceWithClassName(meter->className() + "Trace");
    replacement->setName(QStringLiteral("from a preset"));
    // The old trace goes before the new one comes, so the popover passes through a state with no
    // trace at all and must then pick up the newcomer at index 0.
    meter->removeObjectFromTracesAtIndex(0);
    meter->insertObject(replacement, 0);
    EXPECT_EQ(control<QLineEdit>("traceNameText")->text(), "from a preset");
}

// The fixed pop-ups list the models' names, in the models' order, each
// titled from the strings tables; every item chosen lands in the model.
// The numbered pop-ups are titled too.
TEST_P(TransferPopoverTest, FixedPopUpsListTheModelsNames)
{
    using Trace = TransferMeterTrace;
    const struct
    {
        const char *control;
        // A reference to the models' own list, so a name added there is expected in the pop-up
        // without a change here.
        const QStringList &names;
        std::function<QString()> modelValue;
    } rows[] = {
        {"gridTypePopup", TransferMeter::Names::gridTypes, [&] { return transfer().gridType(); }},
        {"labelsPopup", TransferMeter::Names::sizes, [&] { return transfer().labelSize(); }},
        {"rulersPopup", TransferMeter::Names::sizes, [&] { return transfer().rulerSize(); }},
        {"traceWindowTypePopup", Trace::Names::windowTypes, [&] { return trace().windowType(); }},
        {"traceStylePopup", Trace::Names::styles, [&] { return trace().style(); }},
        {"traceFillPopup", Trace::Names::fills, [&] { return trace().fill(); }},
        {"traceDelayTimeUnitsPopup", DelayUnits::names,
         [&] { return ZEPUserDefaults::standardUserDefaults().stringForKey(DefaultsKey::delayUnits).value_or(""); }},
    };
    // A title lacking in the strings tables shows as its key, and keys contain underscores, so an
    // underscore gives it away.
    const auto untitled = [](const QComboBox &popup) {
        for (int i = 0; i < popup.count(); ++i)
            EXPECT_FALSE(popup.itemText(i).contains(QLatin1Char('_'))) << popup.itemText(i).toStdString();
    };
    for (const auto &row : rows) {
        QComboBox *popup = control<QComboBox>(row.control);
        ASSERT_TRUE(popup);
        // The item data, not the visible title, is compared with the names, and as a list, so a
        // wrong order or an extra item fails too.
        QStringList listed;
        for (int i = 0; i < popup->count(); ++i)
            listed << popup->itemData(i).toString();
        untitled(*popup);
        EXPECT_EQ(listed, row.names) << row.control;
        for (const QString &name : row.names) {
            ControlPresses::choose(popup, name);
            EXPECT_EQ(row.modelValue(), name) << row.control;
        }
    }
    for (const char *numbered : {"traceResolutionPopup", "traceInterpolationPopup"})
        untitled(*control<QComboBox>(numbered));
    // The coherence meter has no averaging pop-up, hence the null check.
    if (auto *averaging = view->findChild<QComboBox *>("traceAveragingPopup"))
        untitled(*averaging);
}

// The clear button forgets what the trace measured: its display reads
// zeros until the next analysis.
TEST_P(TransferPopoverTest, ClearForgetsWhatTheTraceMeasured)
{
    // Y: half of X, a radian later.
    std::shared_ptr<Bundle> channels[2];
    // Each bundle carries one channel, 0 for X and 1 for Y, matching the two channels of the block
    // built below.
    for (quint64 c = 0; c < 2; ++c) {
        channels[c] = Bundle::bundle();
        channels[c]->addChannelIndex(c);
        channels[c]->setAvailable(true);
    }
    trace().setChannelXBundle(channels[0]);
    trace().setChannelYBundle(channels[1]);
    // Resolution 10 means 1024 samples; the eight blocks of 512 fed below make 4096, enough to
    // fill that length four times.
    trace().setResolution(10);
    ASSERT_TRUE(trace().initializeForSampleRate(48000, 512));
    auto block = ZEPAudioBufferList::create(2, 512);
    for (quint64 i = 0; i < 512; ++i) {
        // 0.3 radians a sample is about 2292 Hz at 48 kHz. The half level and the shift of one
        // radian keep both the level difference and the phase difference of the signals away from
        // zero.
        block->channel(0)[i] = float(std::sin(0.3 * double(i)));
        block->channel(1)[i] = float(0.5 * std::sin(0.3 * double(i) + 1));
    }
    for (int i = 0; i < 8; ++i)
        meter->analyze(*block);
    std::vector<float> shown;
    trace().display().copyChannel(0, shown);
    // Without something non-zero beforehand, the check after the clear would prove nothing; it
    // would even pass on an empty vector.
    ASSERT_TRUE(std::any_of(shown.begin(), shown.end(), [](float v) { return v != 0; }));
    ControlPresses::press(control<QPushButton>("traceClearButton"));
    trace().display().copyChannel(0, shown);
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](float v) { return v == 0; }));
}

// The flags are the range field first, then averaging. A new kind gets the whole suite by adding a
// row.
INSTANTIATE_TEST_SUITE_P(Families, TransferPopoverTest,
                         ::testing::Values(TransferFamily{"CompareSpectraMeter", true, true},
                                           TransferFamily{"CoherenceMeter", false, false},
                                           TransferFamily{"ComparePhaseMeter", false, true}),
                         familyName<TransferFamily>);
