#include "meters/loudness/LUHistoryMeter.h"
#include "meters/loudness/LUMeter.h"
#include "meters/loudness/LoudnessTrace.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"

#include "support/ControlPresses.h"
#include "support/FamilyPopoverFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// What the loudness family's popovers (the dial's and the history's) do
// alike, pressed through their real controls with the real meter behind
// them: each edits the meter's name and scale and its one trace's
// bundle, measurement and gradient.

namespace {

struct LoudnessFamily
{
    const char *meterClass;
};

std::ostream &operator<<(std::ostream &stream, const LoudnessFamily &family)
{
    return stream << family.meterClass;
}

// A meter of the family with its one trace, shown by its popover.
class LoudnessFamilyPopoverTest : public FamilyPopoverFixture<LoudnessFamily>
{
protected:
    void SetUp() override
    {
        showMeterWithTraces({QStringLiteral("Loudness")});
        if (meter)
            trace = std::dynamic_pointer_cast<LoudnessTrace>(meter->objectInTracesAtIndex(0));
        ASSERT_TRUE(trace);
    }

    QWidget *widget(const char *name) const { return control<QWidget>(name); }
    QComboBox *popup(const char *name) const { return control<QComboBox>(name); }

    // The scale of either meter of the family.
    QString scale() const
    {
        if (const auto *dial = dynamic_cast<const LUMeter *>(meter.get()))
            return dial->scale();
        return dynamic_cast<const LUHistoryMeter &>(*meter).scale();
    }
    void setScale(const QString &scale) const
    {
        if (auto *dial = dynamic_cast<LUMeter *>(meter.get()))
            dial->setScale(scale);
        else
            dynamic_cast<LUHistoryMeter &>(*meter).setScale(scale);
    }

    std::shared_ptr<LoudnessTrace> trace;
};

} // namespace

// Each row: what the user does in one control, and where it must land.
TEST_P(LoudnessFamilyPopoverTest, EditsReachTheMeterAndItsTrace)
{
    const auto stereo = networkBundle("network_stereo");
    const auto green = lists.gradientForIdentifier(QStringLiteral("green"));
    const auto white = lists.gradientForIdentifier(QStringLiteral("white"));
    ASSERT_TRUE(stereo && green && white);
    const auto other = trace->gradient() == green ? white : green;
    using namespace ControlPresses;
    const struct
    {
        const char *control;
        std::function<void()> edit;
        std::function<bool()> landed;
    } rows[] = {
        {"nameText", [&] { type(qobject_cast<QLineEdit *>(widget("nameText")), "Programme"); },
         [&] { return meter->name() == "Programme"; }},
        {"scalePopup", [&] { choose(popup("scalePopup"), "plus18"); }, [&] { return scale() == "plus18"; }},
        {"traceBundlePopup", [&] { choose(popup("traceBundlePopup"), QVariant::fromValue(stereo)); },
         [&] { return trace->bundle() == stereo; }},
        {"traceMeasurementPopup", [&] { choose(popup("traceMeasurementPopup"), "integrated"); },
         [&] { return trace->measurement() == "integrated"; }},
        {"traceGradientPopup", [&] { choose(popup("traceGradientPopup"), QVariant::fromValue(other)); },
         [&] { return trace->gradient() == other; }},
    };
    for (const auto &row : rows) {
        row.edit();
        EXPECT_TRUE(row.landed()) << row.control;
    }
}

// Each row: a change made to the model elsewhere, and what the control shows.
TEST_P(LoudnessFamilyPopoverTest, ModelChangesReachTheControls)
{
    const auto white = lists.gradientForIdentifier(QStringLiteral("white"));
    const auto left = networkBundle("network_stereo");
    ASSERT_TRUE(white && left);
    const struct
    {
        const char *key;
        std::function<void()> change;
        std::function<bool()> shown;
    } rows[] = {
        {"name", [&] { meter->setName("Hall"); },
         [&] { return qobject_cast<QLineEdit *>(widget("nameText"))->text() == "Hall"; }},
        {"scale", [&] { setScale("plus18"); }, [&] { return popup("scalePopup")->currentData() == "plus18"; }},
        {"bundle", [&] { trace->setBundle(left); },
         [&] { return dynamic_cast<BundlesPopUpButton *>(widget("traceBundlePopup"))->value() == left; }},
        {"measurement", [&] { trace->setMeasurement("shortTerm"); },
         [&] { return popup("traceMeasurementPopup")->currentData() == "shortTerm"; }},
        {"gradient", [&] { trace->setGradient(white); },
         [&] { return dynamic_cast<GradientsPopUpButton *>(widget("traceGradientPopup"))->value() == white; }},
    };
    for (const auto &row : rows) {
        row.change();
        EXPECT_TRUE(row.shown()) << row.key;
    }
}

// A measurement chosen in the pop-up renames a trace whose name only
// named it (the kind's new trace name, or the default name of the
// measurement it showed), so the dial's tag says what it shows; a name
// the user gave stays, and so do the names documents store.
TEST_P(LoudnessFamilyPopoverTest, AChosenMeasurementNamesATraceThatOnlyNamedIt)
{
    using namespace ControlPresses;
    ASSERT_EQ(trace->name(), QStringLiteral("Loudness"));
    const struct
    {
        const char *measurement;
        const char *name;
    } rows[] = {{"shortTerm", "Short-term"}, {"integrated", "Integrated"}, {"momentary", "Momentary"}};
    for (const auto &row : rows) {
        choose(popup("traceMeasurementPopup"), row.measurement);
        EXPECT_EQ(trace->measurement(), QLatin1String(row.measurement));
        EXPECT_EQ(trace->name(), QLatin1String(row.name)) << row.measurement;
    }
    trace->setName(QStringLiteral("Programme"));
    choose(popup("traceMeasurementPopup"), "integrated");
    EXPECT_EQ(trace->name(), QStringLiteral("Programme"));

    QVariantMap stored = trace->properties();
    stored.insert(QStringLiteral("name"), QStringLiteral("Momentary"));
    stored.insert(QStringLiteral("measurement"), QStringLiteral("shortTerm"));
    trace->setProperties(stored);
    EXPECT_EQ(trace->name(), QStringLiteral("Momentary")) << "a document keeps its name";
}

// The fixed pop-ups list the models' names in their order, each titled;
// the bundles offered are the stereo and surround ones only.
TEST_P(LoudnessFamilyPopoverTest, PopUpsOfferWhatTheModelsTake)
{
    const struct
    {
        const char *control;
        const QStringList &names;
    } fixed[] = {{"scalePopup", LUScale::names}, {"traceMeasurementPopup", LoudnessTrace::Names::measurements}};
    for (const auto &row : fixed) {
        QStringList listed;
        for (int i = 0; i < popup(row.control)->count(); ++i) {
            listed << popup(row.control)->itemData(i).toString();
            EXPECT_FALSE(popup(row.control)->itemText(i).contains(QLatin1Char('_'))) << row.control;
        }
        EXPECT_EQ(listed, row.names) << row.control;
    }
    QComboBox *bundles = popup("traceBundlePopup");
    QList<std::shared_ptr<Bundle>> offered;
    for (int i = 0; i < bundles->count(); ++i)
        offered << bundles->itemData(i).value<std::shared_ptr<Bundle>>();
    EXPECT_TRUE(offered.contains(networkBundle("network_stereo")));
    EXPECT_FALSE(offered.contains(networkBundle("network_left"))) << "a one-channel bundle is not offered";
}

// The popover edits the meter's one trace and lists no traces to select,
// so the note under the source pop-up says what it sets: the source the
// meter measures, not a selected trace's.
TEST_P(LoudnessFamilyPopoverTest, TheSourceNoteSaysWhatThePopUpSets)
{
    EXPECT_FALSE(view->findChild<QComboBox *>(QStringLiteral("tracesPopup"))) << "no list of traces";
    auto *note = control<QLabel>("traceBundlePopupNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QStringLiteral("Sets the source the meter measures"));
}

INSTANTIATE_TEST_SUITE_P(Families, LoudnessFamilyPopoverTest,
                         ::testing::Values(LoudnessFamily{"LUMeter"}, LoudnessFamily{"LUHistoryMeter"}),
                         familyName<LoudnessFamily>);
