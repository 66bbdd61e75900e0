#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/layers/labels/LabelsLayer.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterCompanions.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "meters/window/PlotViewController.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The views that plot traces under crosshairs, through their real windows:
// what their shared base builds, how the view's mouse reaches the
// crosshairs and the window, and the teardown.

namespace {

struct PlotView
{
    const char *meterClass;
    bool labels;
};
const PlotView plotViews[] = {
    {"SpectrographMeter", true}, {"LevelHistoryMeter", true}, {"OscilloscopeMeter", true},
    {"WaveformMeter", true},     {"SpectrogramMeter", false}, {"LUHistoryMeter", false},
};

class PlotViewTest : public ::testing::Test
{
protected:
    void SetUp() override { MeterWindowCompanions::install(); }
    void TearDown() override
    {
        close();
        MeterCompanions::setFactory(nullptr);
    }

    // Opens the class's meter in its window, shown and drawn at least once.
    bool open(const QString &meterClass)
    {
        meter = Meter::meterWithClassName(meterClass);
        if (!companions())
            return false;
        window().setFrame({100, 100, 480, 300});
        window().show();
        return spinMainLoopUntil([this] { return view().frameCount() > 0 && view().width() > 0; });
    }
    void close()
    {
        meter.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MeterWindowCompanions *companions() const
    {
        return meter ? dynamic_cast<MeterWindowCompanions *>(meter->companions()) : nullptr;
    }
    MeterWindow &window() const { return *companions()->window(); }
    MeterWindowContentView &view() const { return *window().contentView(); }
    PlotViewController *controller() const
    {
        return dynamic_cast<PlotViewController *>(companions()->viewController());
    }

    // Runs the check on each plot view's controller, its window open.
    template <class Check>
    void forEachPlotView(Check check)
    {
        for (const PlotView &row : plotViews) {
            SCOPED_TRACE(row.meterClass);
            ASSERT_TRUE(open(QLatin1String(row.meterClass)));
            PlotViewController *plot = controller();
            ASSERT_TRUE(plot);
            check(row, *plot);
            close();
        }
    }

    std::shared_ptr<Meter> meter;
};

} // namespace

// Each view has the shared layers: the meter layer on the root, the
// labels on it where the family shows them, the crosshairs with the view
// and the controller as their delegate.
TEST_F(PlotViewTest, EveryPlotViewBuildsTheSharedLayers)
{
    forEachPlotView([this](const PlotView &row, PlotViewController &plot) {
        ASSERT_TRUE(plot.meterLayer());
        EXPECT_EQ(plot.meterLayer()->superlayer(), view().layer().get());
        EXPECT_EQ(bool(plot.labelsLayer()), row.labels);
        if (plot.labelsLayer()) {
            EXPECT_EQ(plot.labelsLayer()->superlayer(), plot.meterLayer().get());
            EXPECT_EQ(plot.labelsLayer()->corner(), QStringLiteral("topLeft"));
        }
        ASSERT_TRUE(plot.crosshairsLayer());
        EXPECT_TRUE(plot.crosshairsLayer()->superlayer());
    });
}

// A left press in the plot shows the crosshairs; a press at the window's
// bottom right corner still reaches the window, which resizes by hand.
TEST_F(PlotViewTest, ThePlotsPressReachesTheCrosshairsAndTheWindowsEdgeStillResizes)
{
    forEachPlotView([this](const PlotView &, PlotViewController &plot) {
        ASSERT_TRUE(plot.crosshairsLayer()->isHidden());
        QTest::mousePress(&view(), Qt::LeftButton, Qt::NoModifier, view().rect().center());
        EXPECT_FALSE(plot.crosshairsLayer()->isHidden()) << "the press reached the crosshairs";
        QTest::mouseRelease(&view(), Qt::LeftButton, Qt::NoModifier, view().rect().center());

        const QSize before = window().size();
        const QPoint corner = view().mapFrom(&window(), QPoint(before.width() - 2, before.height() - 2));
        QTest::mousePress(&view(), Qt::LeftButton, Qt::NoModifier, corner);
        QTest::mouseMove(&view(), corner + QPoint(40, 30));
        QTest::mouseRelease(&view(), Qt::LeftButton, Qt::NoModifier, corner + QPoint(40, 30));
        EXPECT_TRUE(spinMainLoopUntil([&] { return window().size() != before; })) << "the corner drag resized";
    });
}

// Taking the layers down leaves none of the shared ones in the view, and
// the view's later presses reach no crosshairs.
TEST_F(PlotViewTest, TearingDownLetsTheSharedLayersGo)
{
    forEachPlotView([this](const PlotView &, PlotViewController &plot) {
        const std::shared_ptr<CrosshairsLayer> crosshairs = plot.crosshairsLayer();
        const std::shared_ptr<ZEPLayer> meterLayer = plot.meterLayer();
        plot.destroyLayers();
        EXPECT_FALSE(plot.meterLayer());
        EXPECT_FALSE(plot.crosshairsLayer());
        EXPECT_FALSE(plot.labelsLayer());
        EXPECT_FALSE(meterLayer->superlayer());
        EXPECT_FALSE(crosshairs->superlayer());
        QTest::mousePress(&view(), Qt::LeftButton, Qt::NoModifier, view().rect().center());
        EXPECT_TRUE(crosshairs->isHidden()) << "no event reaches a crosshairs layer let go";
        QTest::mouseRelease(&view(), Qt::LeftButton, Qt::NoModifier, view().rect().center());
    });
}
