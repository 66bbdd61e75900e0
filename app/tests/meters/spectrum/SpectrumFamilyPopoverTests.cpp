#include "meters/model/Meter.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/spectrum/SpectrogramMeter.h"
#include "meters/spectrum/SpectrogramMeterTrace.h"
#include "meters/spectrum/SpectrumFrontEndTrace.h"

#include "support/ControlPresses.h"
#include "support/FamilyPopoverFixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

// The settings popovers of the spectrum family, pressed through their
// real controls with the real meter behind them: first what they do
// alike (one table over the family), then each meter's own.

namespace {

struct SpectrumFamily
{
    const char *meterClass;
};

std::ostream &operator<<(std::ostream &stream, const SpectrumFamily &family)
{
    return stream << family.meterClass;
}

class SpectrumFamilyPopoverTest : public FamilyPopoverFixture<SpectrumFamily>
{
protected:
    void SetUp() override { showMeterWithTraces({QStringLiteral("trace 0"), QStringLiteral("trace 1")}); }

    SpectrumFrontEndTrace &trace(quint64 index) const
    {
        return dynamic_cast<SpectrumFrontEndTrace &>(*meter->objectInTracesAtIndex(index));
    }
};

} // namespace

// Each row: what the user does in one control, and where it must land.
TEST_P(SpectrumFamilyPopoverTest, EditsReachTheMeterAndTheCurrentTrace)
{
    SpectrumFrontEndTrace &current = trace(0);
    ASSERT_TRUE(current.initializeForSampleRate(48000, 512));
    using namespace ControlPresses;
    const auto right = networkBundle("network_right");
    ASSERT_TRUE(right);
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
        {"traceResolutionPopup", [&] { choose(control<QComboBox>("traceResolutionPopup"), 13u); },
         [&] {
             return current.resolution() == 13 && control<QLineEdit>("traceFrequencyWidthText")->text() == "5.9Hz";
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
    press(control<QPushButton>("addTraceButton"));
    ASSERT_EQ(meter->countOfTraces(), 3u);
    EXPECT_EQ(meter->objectInTracesAtIndex(2)->className(), QString::fromLatin1(GetParam().meterClass) + "Trace");
    EXPECT_EQ(control<QLineEdit>("traceNameText")->text(), meter->objectInTracesAtIndex(2)->name())
        << "the new trace is shown";
    EXPECT_EQ(control<QComboBox>("tracesPopup")->count(), 3);
    press(control<QPushButton>("traceClearButton"));
    press(control<QPushButton>("removeTraceButton"));
    EXPECT_EQ(control<QLineEdit>("traceNameText")->text(), "trace 0") << "the first trace is shown";
    for (int i = 0; i < 2; ++i)
        press(control<QPushButton>("removeTraceButton"));
    EXPECT_EQ(meter->countOfTraces(), 0u);
    for (const char *name : {"traceNameText", "traceGainText", "traceResolutionPopup", "removeTraceButton"})
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name;
}

TEST_P(SpectrumFamilyPopoverTest, ChangesMadeElsewhereShowAtOnce)
{
    trace(0).setGain(12);
    EXPECT_EQ(control<QLineEdit>("traceGainText")->text(), "12");
    trace(1).setName(QStringLiteral("Right"));
    EXPECT_EQ(control<QComboBox>("tracesPopup")->itemText(1), "Right");
    EXPECT_EQ(control<QLineEdit>("traceNameText")->text(), "trace 0") << "the current trace's name stays";
    meter->setName(QStringLiteral("Hall"));
    EXPECT_EQ(control<QLineEdit>("nameText")->text(), "Hall");
    ControlPresses::press(control<QPushButton>("tracesAnalysisButton"));
    EXPECT_TRUE(control<QPushButton>("tracesAnalysisButton")->isChecked());
    EXPECT_FALSE(control<QPushButton>("tracesSourceButton")->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Families, SpectrumFamilyPopoverTest, ::testing::Values(SpectrumFamily{"SpectrogramMeter"}),
                         familyName<SpectrumFamily>);

// ---- the spectrogram's own controls

namespace {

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

TEST_F(SpectrogramPopoverTest, MeterAndPictureControlsWriteTheirSettings)
{
    using namespace ControlPresses;
    type(control<QLineEdit>("minimumFrequencyText"), "50");
    EXPECT_EQ(spectrogram().minimumFrequency(), 50);
    type(control<QLineEdit>("maximumFrequencyText"), "16000");
    EXPECT_EQ(spectrogram().maximumFrequency(), 16000);
    type(control<QLineEdit>("minimumFrequencyText"), "20000");
    EXPECT_EQ(spectrogram().minimumFrequency(), 50) << "a minimum past the maximum is refused";
    EXPECT_EQ(control<QLineEdit>("minimumFrequencyText")->text(), "50");
    type(control<QLineEdit>("maximumFrequencyText"), "10");
    EXPECT_EQ(spectrogram().maximumFrequency(), 16000);
    press(control<QCheckBox>("showGridButton"));
    EXPECT_FALSE(spectrogram().showGrid());
    slide(control<QSlider>("speedSlider"), 20);
    EXPECT_DOUBLE_EQ(spectrogram().speed(), 2.0);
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
    const int other = gradients->currentIndex() == 0 ? 1 : 0;
    const QVariant chosen = gradients->itemData(other);
    choose(gradients, chosen);
    EXPECT_EQ(QVariant::fromValue(trace().gradient()), chosen);
}
