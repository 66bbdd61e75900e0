#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/filters/Filter.h"
#include "meters/filters/FilteredMeterTrace.h"
#include "meters/history/LevelHistoryMeterTrace.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/level/needle/NeedleMeterTrace.h"
#include "meters/level/numerical/NumericalMeterTrace.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/MeterPopoverController.h"

#include "support/ControlPresses.h"
#include "support/FamilyPopoverFixture.h"
#include "support/LocaleScope.h"
#include "support/MonoBlock.h"
#include "support/NetworkBundlesFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

// What the settings popovers of the level-measuring families (bar level,
// VU, BBC/EBU, numerical, level history) do alike, pressed through their real controls
// with the real meter behind them.

namespace {

struct Family
{
    const char *meterClass;
    int pages;
    const QStringList *measurements; // the trace model's names
};

std::ostream &operator<<(std::ostream &stream, const Family &family)
{
    return stream << family.meterClass;
}

// A meter of the family with two traces, shown by its popover; the
// settings pop-ups list the factory ballistics and gradients and the
// network's bundles.
class LevelFamilyPopoverTest : public FamilyPopoverFixture<Family>
{
protected:
    void SetUp() override { showMeterWithTraces({QStringLiteral("trace 0"), QStringLiteral("trace 1")}); }

    LevelPipelineTrace &trace(quint64 index) const
    {
        return dynamic_cast<LevelPipelineTrace &>(*meter->objectInTracesAtIndex(index));
    }
};

// The families whose traces follow an RMS sample by sample (a history
// reads each of its entries whole).
class RmsFollowingFamilyTest : public LevelFamilyPopoverTest
{};

} // namespace

// Each row: what the user does in one control, and where it must land.
TEST_P(LevelFamilyPopoverTest, EditsReachTheMeterAndTheCurrentTrace)
{
    LevelPipelineTrace &current = trace(0);
    const QString otherCombine = trace(1).combine();
    const auto vu = lists.ballisticForIdentifier(QStringLiteral("VU"));
    const auto green = lists.gradientForIdentifier(QStringLiteral("green"));
    const auto right = networkBundle("network_right");
    ASSERT_TRUE(vu && green && right);
    using namespace ControlPresses;
    const std::vector<PopoverEditRow> rows = {
        {"nameText", [&] { type(control<QLineEdit>("nameText"), "Stage"); }, [&] { return meter->name() == "Stage"; }},
        {"traceBundlePopup", [&] { choose(control<QComboBox>("traceBundlePopup"), QVariant::fromValue(right)); },
         [&] { return current.bundle() == right; }},
        {"traceCombinePopup", [&] { choose(control<QComboBox>("traceCombinePopup"), "difference"); },
         [&] { return current.combine() == "difference"; }},
        {"traceGainText", [&] { type(control<QLineEdit>("traceGainText"), "-6.5"); },
         [&] { return current.gain() == -6.5; }},
        {"traceMeasurementPopup", [&] { choose(control<QComboBox>("traceMeasurementPopup"), "aes17"); },
         [&] { return current.measurement() == "aes17"; }},
        {"traceBallisticPopup", [&] { choose(control<QComboBox>("traceBallisticPopup"), QVariant::fromValue(vu)); },
         [&] { return current.ballistic() == vu; }},
        {"traceGradientPopup", [&] { choose(control<QComboBox>("traceGradientPopup"), QVariant::fromValue(green)); },
         [&] { return current.gradient() == green; }},
    };
    expectRowsLand(rows);
    expectRowsLand(filterAndSwitchRows(current));
    EXPECT_EQ(trace(1).name(), QStringLiteral("trace 1")) << "other traces keep their settings";
    EXPECT_EQ(trace(1).combine(), otherCombine);
}

// Each row: a change made to the model elsewhere, and what the control shows.
TEST_P(LevelFamilyPopoverTest, ModelChangesReachTheControls)
{
    LevelPipelineTrace &current = trace(0);
    const auto nordic = lists.ballisticForIdentifier(QStringLiteral("nordic"));
    const auto white = lists.gradientForIdentifier(QStringLiteral("white"));
    const auto left = networkBundle("network_left");
    ASSERT_TRUE(nordic && white && left);
    const auto data = [&](const char *name) { return control<QComboBox>(name)->currentData(); };
    const auto text = [&](const char *name) { return control<QLineEdit>(name)->text(); };
    const auto checked = [&](const char *name) { return control<QCheckBox>(name)->isChecked(); };
    const struct
    {
        const char *key;
        std::function<void()> change;
        std::function<bool()> shown;
    } rows[] = {
        {"name", [&] { meter->setName("Hall"); }, [&] { return text("nameText") == "Hall"; }},
        {"bundle", [&] { current.setBundle(left); },
         [&] { return control<BundlesPopUpButton>("traceBundlePopup")->value() == left; }},
        {"combine", [&] { current.setCombine("average"); }, [&] { return data("traceCombinePopup") == "average"; }},
        {"gain", [&] { current.setGain(-12); }, [&] { return text("traceGainText") == "-12"; }},
        {"measurement", [&] { current.setMeasurement("rms"); }, [&] { return data("traceMeasurementPopup") == "rms"; }},
        {"ballistic", [&] { current.setBallistic(nordic); },
         [&] { return data("traceBallisticPopup") == QVariant::fromValue(nordic); }},
        {"filterEnabled", [&] { current.setFilterEnabled(true); }, [&] { return checked("traceFilterEnabledButton"); }},
        {"filterClassName", [&] { current.setFilterClassName("AWeightingFilter"); },
         [&] { return data("traceFilterTypePopup") == "AWeightingFilter"; }},
        {"filterFrequency", [&] { current.setFilterFrequency(12000); },
         [&] { return text("traceFilterFrequencyText") == "12000"; }},
        {"filterBandwidth", [&] { current.setFilterBandwidth(0.25f); },
         [&] { return text("traceFilterBandwidthText") == "0.25"; }},
        {"gradient", [&] { current.setGradient(white); },
         [&] { return control<GradientsPopUpButton>("traceGradientPopup")->value() == white; }},
        {"enabled", [&] { current.setEnabled(false); }, [&] { return !checked("traceEnabledButton"); }},
        {"hidden", [&] { current.setHidden(true); }, [&] { return checked("traceHiddenButton"); }},
    };
    for (const auto &row : rows) {
        row.change();
        EXPECT_TRUE(row.shown()) << row.key;
    }
    trace(1).setCombine(QStringLiteral("difference"));
    EXPECT_EQ(data("traceCombinePopup"), QStringLiteral("average")) << "another trace's change shows nowhere";
}

// Every family's trace list: a pressed add button appends a trace of the
// family's own class that the trace controls then edit; the remove button
// takes the edited trace out, and a trace removed elsewhere is edited no more.
TEST_P(LevelFamilyPopoverTest, TheTraceListAddsAndRemovesThroughItsButtons)
{
    const QString traceClass = QString::fromLatin1(GetParam().meterClass) + QStringLiteral("Trace");
    const auto firstGain = trace(0).gain();
    ControlPresses::press(control<QPushButton>("addTraceButton"));
    ASSERT_EQ(meter->countOfTraces(), 3u);
    LevelPipelineTrace &added = trace(2);
    EXPECT_EQ(added.className(), traceClass);
    ControlPresses::type(control<QLineEdit>("traceGainText"), "-4");
    EXPECT_EQ(added.gain(), -4) << "the new trace is the edited one";
    EXPECT_EQ(trace(0).gain(), firstGain);

    ControlPresses::press(control<QPushButton>("removeTraceButton"));
    ASSERT_EQ(meter->countOfTraces(), 2u);
    EXPECT_EQ(trace(0).name(), QStringLiteral("trace 0"));
    EXPECT_EQ(trace(1).name(), QStringLiteral("trace 1"));

    meter->removeTracesAtIndexes({0, 1});
    for (const char *name : {"traceGainText", "traceCombinePopup", "traceClearButton", "removeTraceButton"})
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name << " without a trace to edit";
    EXPECT_TRUE(control<QPushButton>("addTraceButton")->isEnabled());
}

// Every number field reads the user's locale (the C locale too); text that
// is no finite number changes nothing and shows the model's value again.
TEST_P(LevelFamilyPopoverTest, NumberFieldsReadOneWayAndRefuseWhatIsNoNumber)
{
    QLineEdit *gain = control<QLineEdit>("traceGainText");
    trace(0).setGain(-3);
    for (const char *typed : {"loud", "inf", "nan", ""}) {
        ControlPresses::type(gain, QString::fromLatin1(typed));
        EXPECT_EQ(trace(0).gain(), -3) << typed;
        EXPECT_EQ(gain->text(), QStringLiteral("-3")) << "the model's value shows again: " << typed;
    }

    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    const struct
    {
        const char *typed;
        double gain;
        const char *shown;
    } cases[] = {{"1,5", 1.5, "1,5"}, {"2.5", 2.5, "2,5"}, {"-0,25", -0.25, "-0,25"}, {"laut", -0.25, "-0,25"}};
    for (const auto &c : cases) {
        ControlPresses::type(gain, QString::fromUtf8(c.typed));
        EXPECT_EQ(trace(0).gain(), c.gain) << c.typed;
        EXPECT_EQ(gain->text(), QString::fromUtf8(c.shown)) << c.typed;
    }
}

// A page button shows its page and is the only one on, also when pressed
// again on the page it shows.
TEST_P(LevelFamilyPopoverTest, PageButtonsPickTheirPage)
{
    const QList<QPushButton *> buttons = controller->pageButtons();
    QTabWidget *pages = controller->pagesView();
    ASSERT_TRUE(pages);
    const int last = GetParam().pages - 1;
    ASSERT_EQ(buttons.size(), GetParam().pages);
    ASSERT_EQ(pages->count(), GetParam().pages);
    EXPECT_TRUE(buttons[0]->isChecked()) << "the first page shows first";
    for (int pressed : {last, last, 0, 1, last - 1}) {
        ControlPresses::press(buttons[pressed]);
        EXPECT_EQ(pages->currentIndex(), pressed);
        for (int i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(buttons[i]->isChecked(), i == pressed) << "pressed " << pressed << ", button " << i;
    }
}

// The fixed pop-ups list the models' names, in the models' order, each
// titled from the strings tables; every item chosen lands in the model.
TEST_P(LevelFamilyPopoverTest, FixedPopUpsListTheModelsNames)
{
    LevelPipelineTrace &current = trace(0);
    const struct
    {
        const char *control;
        const QStringList &names;
        std::function<QString()> modelValue;
    } rows[] = {
        {"traceCombinePopup", LevelPipelineTrace::Names::combines, [&] { return current.combine(); }},
        {"traceMeasurementPopup", *GetParam().measurements, [&] { return current.measurement(); }},
        {"traceFilterTypePopup", FilteredMeterTrace::Names::filterClasses, [&] { return current.filterClassName(); }},
    };
    for (const auto &row : rows) {
        QComboBox *popup = control<QComboBox>(row.control);
        ASSERT_TRUE(popup);
        QStringList listed;
        for (int i = 0; i < popup->count(); ++i) {
            listed << popup->itemData(i).toString();
            EXPECT_FALSE(popup->itemText(i).contains(QLatin1Char('_')))
                << "untitled: " << popup->itemText(i).toStdString();
        }
        EXPECT_EQ(listed, row.names) << row.control;
        for (const QString &name : row.names) {
            ControlPresses::choose(popup, name);
            EXPECT_EQ(row.modelValue(), name) << row.control;
        }
    }
}

// The Source page names its pop-up "Source" in every family, and says
// under it that it sets the trace selected in the list, not the meter.
TEST_P(LevelFamilyPopoverTest, TheSourcePageSaysItSetsTheSelectedTracesSource)
{
    auto *popup = control<QWidget>("traceBundlePopup");
    ASSERT_TRUE(popup && popup->parentWidget());
    auto *form = qobject_cast<QFormLayout *>(popup->parentWidget()->layout());
    ASSERT_TRUE(form);
    auto *label = qobject_cast<QLabel *>(form->labelForField(popup));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Source"));
    auto *note = control<QLabel>("traceBundlePopupNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QStringLiteral("Sets the selected trace’s source"));
    EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("LEDBundlePopupNote"))) << "the lamp has one trace";
}

INSTANTIATE_TEST_SUITE_P(Families, LevelFamilyPopoverTest,
                         ::testing::Values(Family{"LevelMeter", 4, &LevelMeterTrace::Names::measurements},
                                           Family{"VUMeter", 4, &NeedleMeterTrace::Names::measurements},
                                           Family{"BBCMeter", 4, &NeedleMeterTrace::Names::measurements},
                                           Family{"NumericalMeter", 5, &NumericalMeterTrace::Names::measurements},
                                           Family{"LevelHistoryMeter", 4,
                                                  &LevelHistoryMeterTrace::Names::measurements}),
                         familyName<Family>);

// A trace whose measurement or ballistic takes it off the RMS it followed
// and back (Peak and back to RMS; "none", which reads each block's own
// RMS, and back to VU) follows the RMS from silence again: not from the
// loud tone it read before, though the tone has been quiet since.
TEST_P(RmsFollowingFamilyTest, BackToTheRmsItFollowsFromSilence)
{
    LevelPipelineTrace &current = trace(0);
    auto mono = Bundle::bundle();
    mono->addChannelIndex(0);
    mono->setAvailable(true);
    current.setBundle(mono);
    ASSERT_TRUE(current.initializeForSampleRate(48000, 480));
    const auto tone = [](double amplitude) {
        std::vector<float> samples(480);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * double(i) / 48));
        return blockOf(samples);
    };
    const auto loud = tone(0.5);
    const auto quiet = tone(0.001);
    const float quietRms = 0.001f / std::numbers::sqrt2_v<float>;
    const auto vu = QVariant::fromValue(lists.ballisticForIdentifier(QStringLiteral("VU")));
    const auto none = QVariant::fromValue(lists.ballisticForIdentifier(QStringLiteral("none")));
    using ControlPresses::choose;
    const struct
    {
        const char *away;
        std::function<void()> leave;
        std::function<void()> comeBack;
    } rows[] = {
        {"peak", [&] { choose(control<QComboBox>("traceMeasurementPopup"), "peak"); },
         [&] { choose(control<QComboBox>("traceMeasurementPopup"), "rms"); }},
        {"none", [&] { choose(control<QComboBox>("traceBallisticPopup"), none); },
         [&] { choose(control<QComboBox>("traceBallisticPopup"), vu); }},
    };
    for (const auto &row : rows) {
        choose(control<QComboBox>("traceMeasurementPopup"), "rms");
        choose(control<QComboBox>("traceBallisticPopup"), vu);
        for (int block = 0; block < 100; ++block)
            current.analyze(*loud);
        ASSERT_GT(current.floatValue(), 0.3f) << row.away << ": the loud tone's RMS";
        row.leave();
        for (int block = 0; block < 100; ++block)
            current.analyze(*quiet);
        row.comeBack();
        current.analyze(*quiet);
        EXPECT_LT(current.floatValue(), quietRms) << "back from " << row.away << ": rising from silence";
    }
}

INSTANTIATE_TEST_SUITE_P(Families, RmsFollowingFamilyTest,
                         ::testing::Values(Family{"LevelMeter", 4, &LevelMeterTrace::Names::measurements},
                                           Family{"VUMeter", 4, &NeedleMeterTrace::Names::measurements},
                                           Family{"BBCMeter", 4, &NeedleMeterTrace::Names::measurements},
                                           Family{"NumericalMeter", 5, &NumericalMeterTrace::Names::measurements}),
                         familyName<Family>);
