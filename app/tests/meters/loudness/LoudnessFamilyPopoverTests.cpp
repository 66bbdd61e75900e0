#include "meters/loudness/LUHistoryMeter.h"
#include "meters/loudness/LUMeter.h"
#include "meters/loudness/LoudnessTrace.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/MeterPopoverController.h"

#include "support/ControlPresses.h"
#include "support/NetworkBundlesFixture.h"

#include <QComboBox>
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

class LoudnessFamilyPopoverTest : public NetworkBundlesFixture<::testing::TestWithParam<LoudnessFamily>>
{
protected:
    void SetUp() override
    {
        MeterCompanions::setFactory(nullptr);
        NetworkBundlesFixture::SetUp();
        const QString meterClass = QString::fromLatin1(GetParam().meterClass);
        meter = Meter::meterWithClassName(meterClass);
        ASSERT_TRUE(meter);
        trace = std::dynamic_pointer_cast<LoudnessTrace>(MeterTrace::traceWithClassName(meterClass + "Trace"));
        ASSERT_TRUE(trace);
        meter->insertObject(trace, 0);
        controller = MeterPopoverController::popoverControllerForMeterClass(meterClass);
        ASSERT_TRUE(controller);
        controller->setMeter(meter.get());
        controller->loadView();
        view.reset(controller->view());
    }
    void TearDown() override
    {
        view.reset();
        if (controller)
            controller->setMeter(nullptr);
        controller.reset();
        NetworkBundlesFixture::TearDown();
    }

    QWidget *control(const char *name) const
    {
        auto *found = view->findChild<QWidget *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QComboBox *popup(const char *name) const { return qobject_cast<QComboBox *>(control(name)); }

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

    std::shared_ptr<Meter> meter;
    std::shared_ptr<LoudnessTrace> trace;
    std::shared_ptr<MeterPopoverController> controller;
    std::unique_ptr<QWidget> view;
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
        {"nameText", [&] { type(qobject_cast<QLineEdit *>(control("nameText")), "Programme"); },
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
         [&] { return qobject_cast<QLineEdit *>(control("nameText"))->text() == "Hall"; }},
        {"scale", [&] { setScale("plus18"); }, [&] { return popup("scalePopup")->currentData() == "plus18"; }},
        {"bundle", [&] { trace->setBundle(left); },
         [&] { return dynamic_cast<BundlesPopUpButton *>(control("traceBundlePopup"))->value() == left; }},
        {"measurement", [&] { trace->setMeasurement("shortTerm"); },
         [&] { return popup("traceMeasurementPopup")->currentData() == "shortTerm"; }},
        {"gradient", [&] { trace->setGradient(white); },
         [&] { return dynamic_cast<GradientsPopUpButton *>(control("traceGradientPopup"))->value() == white; }},
    };
    for (const auto &row : rows) {
        row.change();
        EXPECT_TRUE(row.shown()) << row.key;
    }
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

INSTANTIATE_TEST_SUITE_P(Families, LoudnessFamilyPopoverTest,
                         ::testing::Values(LoudnessFamily{"LUMeter"}, LoudnessFamily{"LUHistoryMeter"}),
                         [](const ::testing::TestParamInfo<LoudnessFamily> &family) {
                             return std::string(family.param.meterClass);
                         });
