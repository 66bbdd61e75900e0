/*
 * Drives two zoomed spectrum meters from the menu item that creates them to the layers in their
 * windows. The fixture triggers the item, waits until the content view has drawn a frame, and
 * reaches the view controller through the meter's companions. The tests then change the meter and
 * read the result off the controller's grid and trace layers. Checks that depend on layout first
 * run the main loop until a width is known.
 */
#include "meters/layers/frequency/FrequencyGridLayer.h"
#include "meters/layers/frequency/SpectrumTraceLayer.h"
#include "meters/spectrum/highend/HighEndMeter.h"
#include "meters/spectrum/lowend/LowEndMeter.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "meters/window/SpectrumViewController.h"
#include "support/EventLoopWait.h"
#include "support/NewMeterWindowFixture.h"

#include <gtest/gtest.h>

namespace {

class ZoomSpectrumWindowTest : public NewMeterWindowFixture
{
protected:
    // The meter of the class from its menu item, its window shown and laid out.
    Meter &newMeter(const QString &meterClass)
    {
        QAction *item = menuItem(QStringLiteral("createMeter:"), meterClass);
        EXPECT_NE(item, nullptr);
        item->trigger();
        // The new meter is taken to be the last in the delegate's list, and is read straight after
        // the trigger without running the event loop.
        Meter &meter = *delegate->meters().back();
        ZEPLayerView &view = *window(meter).contentView();
        EXPECT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0 && view.width() > 0; }));
        return meter;
    }
    static MeterWindowCompanions &companions(Meter &meter)
    {
        return *dynamic_cast<MeterWindowCompanions *>(meter.companions());
    }
    static MeterWindow &window(Meter &meter) { return *companions(meter).window(); }
    static SpectrumViewController &viewController(Meter &meter)
    {
        return *dynamic_cast<SpectrumViewController *>(companions(meter).viewController());
    }
};

} // namespace

TEST_F(ZoomSpectrumWindowTest, TheLowEndGridStepsTenHertzOnALinearAxis)
{
    // A cast to a reference throws if the menu item made another class, so the test fails here
    // rather than going on with the wrong meter.
    auto &lowEnd = dynamic_cast<LowEndMeter &>(newMeter(QStringLiteral("LowEndMeter")));
    SpectrumViewController &controller = viewController(lowEnd);
    ASSERT_EQ(controller.traceLayers().size(), 1u);
    lowEnd.setShowGrid(true);
    lowEnd.setMaximumFrequency(200);
    // Line positions scale with the layer's width, so they are read only once it is above zero.
    ASSERT_TRUE(spinMainLoopUntil([&] { return controller.gridLayer()->bounds().width() > 0; }));
    const auto lines = controller.gridLayer()->drawnLines();
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->first.size(), 20u) << "0 .. 190 Hz, none on the right edge";
    const double width = controller.gridLayer()->bounds().width();
    // With lines every 10 Hz from 0, index 10 is 100 Hz, and 100 / 200 is half the width only on a
    // linear axis.
    EXPECT_NEAR(lines->first[10], width / 2, 1.0) << "100 Hz halfway";
    EXPECT_FALSE(controller.gridLayer()->isHidden());
    lowEnd.setShowGrid(false);
    EXPECT_TRUE(controller.gridLayer()->isHidden());
}

TEST_F(ZoomSpectrumWindowTest, TheHighEndViewHandsItsPlotWidthOnAndDrawsItsTrace)
{
    auto &highEnd = dynamic_cast<HighEndMeter &>(newMeter(QStringLiteral("HighEndMeter")));
    SpectrumViewController &controller = viewController(highEnd);
    ASSERT_EQ(controller.traceLayers().size(), 1u);
    // The view being laid out, which newMeter waits for, does not yet mean the meter has its
    // width, so this waits separately.
    ASSERT_TRUE(spinMainLoopUntil([&] { return highEnd.width() > 0; }));
    EXPECT_EQ(highEnd.width(), controller.meterLayer()->bounds().width());
    EXPECT_TRUE(controller.traceLayers()[0]->prepare()) << "a band per point to draw";
    EXPECT_NEAR(controller.traceLayers()[0]->positions().front(), 0.0, 1e-6) << "band 0 at the minimum";
    // The trace layer must go within this call, since the event loop does not run before the next
    // check.
    highEnd.removeObjectFromTracesAtIndex(0);
    EXPECT_TRUE(controller.traceLayers().empty());
}
