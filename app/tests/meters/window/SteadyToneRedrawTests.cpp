#include "application/ApplicationDelegate.h"
#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPVirtualAudioBackend.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "stream/Stream.h"
#include "support/DisplayFrames.h"
#include "support/EventLoopWait.h"
#include "support/NewMeterWindowFixture.h"

#include <gtest/gtest.h>

namespace {

using Signal = ZEPVirtualAudioSignal::Kind;

// Display frames in a stretch that must pass without a painted frame, and
// the most stretches a meter may take to settle on the tone (its needle's
// or bar's ballistics, a peak hold, the analysis filling).
constexpr int stillFrames = 60;
constexpr int settlingStretches = 40;

// A meter made as the Meters menu makes it ("New Meter": its kind's
// default preset, reading the inputs that names), on the virtual input's
// steady 1 kHz tone at -20 dBFS.
class SteadyToneRedrawTest : public NewMeterWindowFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void TearDown() override
    {
        if (input_)
            (void)ZEPAudioHardware::shared().virtualBackend()->setSignal(input_, Signal::Sine);
        NewMeterWindowFixture::TearDown();
    }

    ZEPLayerView &newMeterView(const QString &meterClass)
    {
        QAction *item = menuItem(QStringLiteral("createMeter:"), meterClass);
        EXPECT_NE(item, nullptr) << "a menu item for " << meterClass.toStdString();
        if (item)
            item->trigger();
        Meter &meter = *delegate->meters().back();
        EXPECT_EQ(meter.className(), meterClass);
        ZEPLayerView &view = *dynamic_cast<MeterWindowCompanions *>(meter.companions())->window()->contentView();
        EXPECT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0 && view.width() > 0; }));
        return view;
    }

    // Whether a stretch of display frames passes without the view painting.
    static bool staysStill(ZEPLayerView &view)
    {
        const quint64 frames = view.frameCount();
        return waitForDisplayFrames(view, stillFrames) && view.frameCount() == frames;
    }

    // Whether two stretches in a row pass without a painted frame, within
    // the settling stretches (a stretch in which the input was held up, on
    // a loaded machine, moves the level and paints).
    static bool settles(ZEPLayerView &view)
    {
        int still = 0;
        for (int stretch = 0; stretch < settlingStretches && still < 2; ++stretch)
            still = staysStill(view) ? still + 1 : 0;
        return still == 2;
    }

    // The input the meters read plays `signal` from its next block on.
    bool play(Signal signal)
    {
        ZEPAudioHardware &hardware = ZEPAudioHardware::shared();
        if (!input_ && (hardware.defaultInputDevice(input_) != kZEPAudioHardwareNoError || !hardware.virtualBackend()))
            return false;
        return hardware.virtualBackend()->setSignal(input_, signal);
    }

private:
    ZEPAudioObjectID input_ = 0;
};

} // namespace

// Once its ballistics settled on a steady tone, a meter's picture stands
// still and its window paints no frame however long the display asks;
// when the level moves (the tone stops) it paints again.
TEST_P(SteadyToneRedrawTest, ASteadyTonePaintsNothingOnceSettledAndALevelChangePaints)
{
    ZEPLayerView &view = newMeterView(QLatin1String(GetParam()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return delegate->stream() && delegate->stream()->isRunning(); }));
    EXPECT_TRUE(settles(view)) << GetParam() << " paints on a steady tone";

    const quint64 frames = view.frameCount();
    ASSERT_TRUE(play(Signal::Silence));
    EXPECT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; })) << GetParam() << " on silence";
}

// The kinds that painted on a steady tone: the VU needle (its ballistic's
// ripple), the goniometer (each block retraces the figure from another
// phase) and the analyser (its bands wavering by less than can be seen).
INSTANTIATE_TEST_SUITE_P(MeterKinds, SteadyToneRedrawTest,
                         ::testing::Values("VUMeter", "LissajousMeter", "SpectrographMeter"),
                         [](const ::testing::TestParamInfo<const char *> &kind) { return std::string(kind.param); });
