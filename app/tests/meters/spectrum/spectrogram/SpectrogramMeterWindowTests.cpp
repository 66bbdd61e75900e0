#include "meters/spectrum/SpectrumWindowFixture.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/layers/labels/Label.h"
#include "meters/layers/labels/LayerText.h"
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/model/MeterFunctions.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterBitmapLayer.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterGridLayer.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterRulerLayers.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTraceLayer.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterViewController.h"
#include "meters/spectrum/spectrogram/SpectrogramScale.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "support/EventLoopWait.h"
#include "support/WindowRedraw.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// ---- the axes as pure functions

// Every row stands between its own band's edges on the panel's axis,
// whatever the grid: c bands per octave from the anchor (the last cut at
// half the rate), the tables' bands halfway between their centres, FFT
// bins half a bin either side of theirs.
TEST(SpectrogramScaleTest, RowsStandBetweenTheirBandsEdges)
{
    const double anchor = 440 * std::exp2(-105.0 / 12);
    constexpr quint64 n = 8192;
    // The edges of band k of the grid, worked out from its definition.
    const auto edges = [&](unsigned grid, quint64 k, double rate, quint64 rows) -> std::pair<double, double> {
        const auto table = [&](const QList<double> &centres) {
            const auto centre = [&](qint64 i) {
                return i < 0 ? 0.0 : i >= centres.size() ? rate / 2 : centres[qsizetype(i)];
            };
            const auto i = qint64(k);
            return std::pair{(centre(i - 1) + centre(i)) / 2, (centre(i) + centre(i + 1)) / 2};
        };
        switch (grid) {
        case 0:
            return {std::max(0.0, (double(k) - 0.5) * rate / n), (double(k) + 0.5) * rate / n};
        case 15:
            return table(twoThirdOctaveBandFrequencies());
        case 25:
            return table(criticalBandFrequencies());
        case 31:
            return table(thirdOctaveBandFrequencies());
        default:
            return {anchor * std::exp2(double(k) / grid),
                    k + 1 == rows ? std::min(anchor * std::exp2(double(k + 1) / grid), rate / 2)
                                  : anchor * std::exp2(double(k + 1) / grid)};
        }
    };
    for (const unsigned grid : {1u, 3u, 12u, 24u, 15u, 25u, 31u, 0u}) {
        for (const double rate : {44100.0, 48000.0, 96000.0}) {
            const auto rows = SpectrumBandGrid::bandCount(grid, n, rate);
            const auto spans = SpectrogramScale::rowSpans(20, 20000, rate, grid, n, rows);
            ASSERT_EQ(spans.size(), rows);
            ASSERT_GT(rows, 0u);
            for (const quint64 k : {quint64(1), rows / 2, rows - 1}) {
                const std::string where = "grid " + std::to_string(grid) + " at " + std::to_string(int(rate))
                                          + " Hz, row " + std::to_string(k);
                const auto [lower, upper] = edges(grid, k, rate, rows);
                EXPECT_NEAR(spans[k].bottom, FrequencyScale::logPosition(lower, 20, 20000), 1e-4) << where;
                EXPECT_NEAR(spans[k].top, FrequencyScale::logPosition(upper, 20, 20000), 1e-4) << where;
            }
        }
    }
    for (const auto &[low, high, rate] : {std::tuple{0.0, 100.0, 48000.0}, std::tuple{500.0, 500.0, 48000.0},
                                          std::tuple{900.0, 100.0, 48000.0}, std::tuple{20.0, 20000.0, 0.0}})
        EXPECT_TRUE(SpectrogramScale::rowSpans(low, high, rate, 12, n, 174).empty())
            << low << " " << high << " " << rate;
}

// Speed 0 at 48 kHz: lines and labels 93.75 points apart from the right
// edge; any speed and bound ends the loops.
TEST(SpectrogramScaleTest, TimeMarksStepBySecondsAndStayBounded)
{
    EXPECT_DOUBLE_EQ(SpectrogramScale::pointsPerSecond(48000, 0), 93.75);
    EXPECT_DOUBLE_EQ(SpectrogramScale::pointsPerSecond(0, 0), 0);
    const auto lines = SpectrogramScale::timeLines(627, 93.75);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_DOUBLE_EQ(lines.front(), 627);
    EXPECT_DOUBLE_EQ(lines.back(), 64.5);
    const auto marks = SpectrogramScale::timeMarks(640, 93.75);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.front().seconds, 1u);
    EXPECT_DOUBLE_EQ(marks.front().centre, 640 - 93.75);
    EXPECT_GT(marks.back().centre, -30);

    // Slowest stored speed and far beyond it: within the bound.
    const double slowest = SpectrogramScale::pointsPerSecond(48000, -1e30);
    EXPECT_DOUBLE_EQ(slowest, 48000.0 / 131072);
    for (double perSecond : {slowest, 1e-300, std::numeric_limits<double>::denorm_min()}) {
        EXPECT_LE(SpectrogramScale::timeLines(1e6, perSecond).size(), std::size_t(SpectrogramScale::mostTimeMarks));
        EXPECT_LE(SpectrogramScale::timeMarks(1e6, perSecond).size(), std::size_t(SpectrogramScale::mostTimeMarks));
    }
    for (double bad : {0.0, -5.0, std::nan("")}) {
        EXPECT_TRUE(SpectrogramScale::timeLines(640, bad).empty());
        EXPECT_TRUE(SpectrogramScale::timeMarks(640, bad).empty());
    }
}

// 1 to 10 times each power of ten up to half the rate, on the log axis.
TEST(SpectrogramScaleTest, FrequencyLinesFallOnTheLogAxis)
{
    const auto lines = SpectrogramScale::frequencyLines(300, 20, 20000, 48000);
    EXPECT_EQ(lines.size(), 42u) << "40 below 10 kHz, then 10 and 20 kHz";
    EXPECT_NEAR(lines.front(), -130.1, 0.05) << "1 Hz";
    const auto thousand = std::find_if(lines.begin(), lines.end(), [](double y) { return std::abs(y - 200) < 1e-3; });
    EXPECT_NE(thousand, lines.end()) << "1 kHz two thirds up";
    EXPECT_EQ(SpectrogramScale::frequencyLines(300, 20, 20000, 16000).size(), 38u) << "up to 8 kHz";
    EXPECT_TRUE(SpectrogramScale::frequencyLines(300, 20000, 20, 48000).empty());
    EXPECT_TRUE(SpectrogramScale::frequencyLines(300, 20, 20000, 0).empty());
}

// The readouts: time back from the right edge; the frequency on the axis
// of the panel under the pointer, whatever the number of panels.
TEST(SpectrogramScaleTest, ReadoutsFoldIntoThePanelUnderThePointer)
{
    EXPECT_EQ(QString::asprintf("%.2f", SpectrogramScale::secondsForPosition(0, 627, 48000, 0)), "6.69");
    EXPECT_DOUBLE_EQ(SpectrogramScale::secondsForPosition(627, 627, 48000, 0), 0);
    struct Case
    {
        double y;
        unsigned long long panels;
        double fraction;
    } cases[] = {{0, 1, 0},      {150, 1, 0.5},   {300, 1, 1},   {75, 2, 0.5}, {225, 2, 0.5},  {300, 2, 1},
                 {50, 3, 0.5},   {150, 3, 0.5},   {250, 3, 0.5}, {200, 3, 0},  {299, 3, 0.99}, {300, 3, 1},
                 {37.5, 4, 0.5}, {262.5, 4, 0.5}, {0, 5, 0},     {150, 0, 0.5}};
    for (const Case &c : cases)
        EXPECT_NEAR(SpectrogramScale::panelFraction(c.y, 300, c.panels), c.fraction, 1e-9)
            << c.y << " of 300 over " << c.panels;
    EXPECT_FLOAT_EQ(SpectrogramScale::frequencyForPosition(0, 300, 1, 20, 24000), 20.0f);
    EXPECT_FLOAT_EQ(SpectrogramScale::frequencyForPosition(300, 300, 1, 20, 24000), 24000.0f);
    EXPECT_NEAR(SpectrogramScale::frequencyForPosition(150, 300, 3, 10, 1000), 100.0, 1e-3)
        << "the middle of the middle panel";
    EXPECT_EQ(SpectrogramScale::frequencyForPosition(150, 300, 1, 1000, 10), 0.0f) << "no usable range";
}

// ---- the window

namespace {

class SpectrogramWindowTest : public SpectrumWindowFixture<SpectrogramMeter, SpectrogramMeterViewController>
{
protected:
    ZEPLayer &root() const { return *window().contentView()->layer(); }
    std::shared_ptr<SpectrogramMeterTrace> addTrace(const QString &name)
    {
        auto trace = std::make_shared<SpectrogramMeterTrace>();
        trace->setName(name);
        prepare(*trace);
        meter->insertObject(trace, meter->countOfTraces());
        return trace;
    }
    void showLaidOut()
    {
        window().show();
        ZEPLayerView &view = *window().contentView();
        ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0 && view.width() > 0; }));
        ASSERT_TRUE(spinMainLoopUntil([&] { return meter->width() == root().bounds().width(); }));
    }
    // One trace at 48 kHz in a window of that height, its picture under a
    // small ruler and no name tag, laid out.
    std::shared_ptr<SpectrogramMeterTrace> showOnePicture(int height)
    {
        window().setFrame({100, 100, 640, double(height)});
        meter->setRulerSize(QStringLiteral("small"));
        meter->setLabelSize(QStringLiteral("none"));
        auto trace = addTrace(QStringLiteral("Left"));
        EXPECT_TRUE(meter->initializeForSampleRate(48000, 512));
        showLaidOut();
        return trace;
    }
    // A frame drawn after the display was asked for one.
    QImage drawnFrame()
    {
        ZEPLayerView &view = *window().contentView();
        viewController().updateWithDuration(1.0 / 60);
        const quint64 frames = view.frameCount();
        EXPECT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; }));
        return view.grabFramebuffer();
    }
};

} // namespace

// Two traces under a small time ruler: equal panels from the top down,
// the crosshairs over the picture areas, the meter as wide as a panel; a
// new trace gets a panel at the bottom, a removed one loses its own.
TEST_F(SpectrogramWindowTest, PanelsStackBelowTheTimeRuler)
{
    meter->setRulerSize(QStringLiteral("small"));
    auto first = addTrace(QStringLiteral("Left"));
    auto second = addTrace(QStringLiteral("Right"));
    showLaidOut();
    const QRectF bounds = root().bounds();
    const double panel = (bounds.height() - 13) / 2;
    SpectrogramMeterViewController &controller = viewController();
    ASSERT_EQ(controller.traceLayers().size(), 2u);
    EXPECT_EQ(controller.traceLayers()[0]->trace(), first);
    EXPECT_EQ(controller.traceLayers()[0]->frame(), QRectF(0, panel, bounds.width(), panel));
    EXPECT_EQ(controller.traceLayers()[1]->frame(), QRectF(0, 0, bounds.width(), panel));
    EXPECT_EQ(controller.crosshairsLayer()->frame(), QRectF(13, 0, bounds.width() - 13, bounds.height() - 13));
    EXPECT_EQ(controller.timeRulerLayer()->frame(), QRectF(0, bounds.height() - 13, bounds.width(), 13));
    EXPECT_EQ(meter->width(), bounds.width());
    EXPECT_EQ(root().sublayers().back(), controller.crosshairsLayer()) << "the crosshairs on top";

    const SpectrogramMeterTraceLayer &top = *controller.traceLayers()[0];
    EXPECT_EQ(top.rulerLayer()->frame(), QRectF(0, 0, 13, panel));
    EXPECT_EQ(top.gridLayer()->frame(), QRectF(13, 0, bounds.width() - 13, panel));
    EXPECT_EQ(top.bitmapLayer()->frame(), top.gridLayer()->frame()) << "the picture fills the grid's place";
    EXPECT_EQ(top.labelLayer()->string(), "Left");
    EXPECT_EQ(top.labelLayer()->frame().left(), 15) << "2 points right of the ruler strip";
    EXPECT_EQ(top.labelLayer()->frame().top() + top.labelLayer()->frame().height(), panel - 2);

    auto third = addTrace(QStringLiteral("Side"));
    ASSERT_TRUE(spinMainLoopUntil([&] { return controller.traceLayers()[0]->frame().height() < panel; }));
    EXPECT_EQ(controller.traceLayers()[2]->trace(), third);
    EXPECT_EQ(controller.traceLayers()[2]->frame().top(), 0) << "the new panel at the bottom";
    meter->removeObjectFromTracesAtIndex(0);
    ASSERT_EQ(controller.traceLayers().size(), 2u);
    EXPECT_EQ(controller.traceLayers()[0]->trace(), second);
    EXPECT_FALSE(first->meter());

    // No ruler: one panel and the crosshairs cover the whole view.
    meter->setRulerSize(QStringLiteral("none"));
    meter->removeObjectFromTracesAtIndex(0);
    ASSERT_TRUE(spinMainLoopUntil([&] { return controller.crosshairsLayer()->frame() == bounds; }));
    EXPECT_EQ(controller.traceLayers()[0]->frame(), bounds);
}

// The readouts read the laws of the laid-out crosshairs.
TEST_F(SpectrogramWindowTest, CrosshairsReadTimeAndFrequency)
{
    meter->setRulerSize(QStringLiteral("small"));
    meter->setMinimumFrequency(20);
    meter->setMaximumFrequency(24000);
    addTrace(QStringLiteral("Left"));
    ASSERT_TRUE(meter->initializeForSampleRate(48000, 512));
    showLaidOut();
    SpectrogramMeterViewController &controller = viewController();
    const QRectF area = controller.crosshairsLayer()->bounds();
    EXPECT_EQ(controller.stringForXPosition(area.width()), "0.00");
    EXPECT_EQ(controller.stringForXPosition(area.width() - 93.75), "1.00");
    EXPECT_EQ(controller.stringForDeltaX1Position(area.width(), area.width() - 187.5), "2.00");
    EXPECT_EQ(controller.stringForYPosition(0), "20.0");
    EXPECT_EQ(controller.stringForYPosition(area.height()), "24000.0");
    EXPECT_EQ(controller.stringForXUnits(), "s");
    EXPECT_EQ(controller.stringForYUnits(), "Hz");

    ZEPLayerView &view = *window().contentView();
    ASSERT_TRUE(controller.crosshairsLayer()->isHidden());
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_FALSE(controller.crosshairsLayer()->isHidden()) << "the press reached the crosshairs";
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(controller.crosshairsLayer()->isHidden());
}

// The grid and the rulers draw what the meter's axis says, and nothing of
// it for an unusable range or with the grid off; the frame stays.
TEST_F(SpectrogramWindowTest, GridAndRulersFollowTheAxis)
{
    meter->setRulerSize(QStringLiteral("large"));
    meter->setMinimumFrequency(20);
    meter->setMaximumFrequency(20000);
    addTrace(QStringLiteral("Left"));
    ASSERT_TRUE(meter->initializeForSampleRate(48000, 512));
    showLaidOut();
    SpectrogramMeterViewController &controller = viewController();
    const SpectrogramMeterTraceLayer &panel = *controller.traceLayers()[0];
    const auto [xs, ys] = panel.gridLayer()->drawnLines();
    ASSERT_FALSE(xs.empty());
    const double width = panel.gridLayer()->bounds().width();
    EXPECT_DOUBLE_EQ(xs[0], std::trunc(width) + 0.5 / window().contentView()->devicePixelRatioF());
    EXPECT_NEAR(xs[0] - xs[1], 93.75, 1);
    EXPECT_EQ(ys.size(), 42u);

    std::vector<QString> frequencyTexts;
    for (const auto &label : panel.rulerLayer()->placedLabels())
        frequencyTexts.push_back(label.text);
    EXPECT_EQ(frequencyTexts, (std::vector<QString>{"100 Hz", "1 kHz", "10 kHz"})) << "10 Hz starts below the strip";
    const auto timeLabels = controller.timeRulerLayer()->placedLabels();
    ASSERT_FALSE(timeLabels.empty());
    EXPECT_EQ(timeLabels.front().text, "1s");

    meter->setMaximumFrequency(10);
    EXPECT_TRUE(panel.gridLayer()->drawnLines().second.empty());
    EXPECT_TRUE(panel.rulerLayer()->placedLabels().empty());
    meter->setMaximumFrequency(20000);
    meter->setShowGrid(false);
    EXPECT_TRUE(panel.gridLayer()->drawnLines().first.empty());
    EXPECT_TRUE(panel.rulerLayer()->placedLabels().empty());
    EXPECT_TRUE(controller.timeRulerLayer()->placedLabels().empty());
}

// A 1 kHz sine drawn in a real window: the picture's brightest row, at
// the newest columns, lies on the grid's 1 kHz line; hiding the trace
// leaves the panel black.
TEST_F(SpectrogramWindowTest, ASineShowsOnItsGridLine)
{
    auto trace = showOnePicture(360);
    ASSERT_TRUE(spinMainLoopUntil([&] { return !trace->bitmapSize().isEmpty(); }));
    feed(*trace, sine(1000, 48000, 0.5));

    ZEPLayerView &view = *window().contentView();
    const QImage image = drawnFrame();
    const qreal ratio = view.devicePixelRatioF();
    const SpectrogramMeterTraceLayer &panel = *viewController().traceLayers()[0];
    const QRectF area = panel.gridLayer()->frame();
    // Rows of the image count down from the view's top.
    const int column = int((area.right() - 2) * ratio);
    int brightest = -1;
    int brightness = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QColor color = image.pixelColor(column, y);
        if (color.red() + color.green() + color.blue() > brightness) {
            brightness = color.red() + color.green() + color.blue();
            brightest = y;
        }
    }
    const double lineY = area.height() * SpectrogramScale::logPosition(1000, 20, 24000);
    const double band = area.height() * std::log10(2.0) / 12 / std::log10(24000.0 / 20);
    EXPECT_NEAR(view.height() - brightest / ratio, panel.frame().top() + lineY, band + 2);
    EXPECT_GT(brightness, 300) << "a bright row";

    trace->setHidden(true);
    const QImage hidden = drawnFrame();
    const QColor at = hidden.pixelColor(column, brightest);
    EXPECT_LT(at.red() + at.green() + at.blue(), 150) << "only the grid's grey at most";
}

// A 1 kHz tone on every grid, read off the pixels: the lit rows of the
// newest column stand between the edges of the band (or bin) that holds
// 1 kHz, and the window's own ruler centres its "1 kHz" within them.
TEST_F(SpectrogramWindowTest, AToneLightsTheRowOfItsBandUnderTheRulersMark)
{
    auto trace = showOnePicture(600);
    ZEPLayerView &view = *window().contentView();
    const qreal ratio = view.devicePixelRatioF();
    for (const unsigned grid : {1u, 3u, 12u, 31u, 25u, 0u}) {
        const std::string where = "grid " + std::to_string(grid);
        trace->setInterpolation(grid);
        const auto rows = int(SpectrumBandGrid::bandCount(grid, trace->fftLength(), 48000));
        ASSERT_TRUE(spinMainLoopUntil([&] { return trace->bitmapSize().height() == rows; })) << where;
        feed(*trace, sine(1000, 48000, 0.5));
        const QImage image = drawnFrame();
        root().layoutIfNeeded();
        const SpectrogramMeterTraceLayer &panel = *viewController().traceLayers()[0];
        const QRectF area = panel.gridLayer()->frame();
        // The lit rows of the newest column, as heights up the view.
        const int column = int((area.right() - 2) * ratio);
        int brightness = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor color = image.pixelColor(column, y);
            brightness = std::max(brightness, color.red() + color.green() + color.blue());
        }
        EXPECT_GT(brightness, 300) << where << ": a bright row";
        double lowest = view.height();
        double highest = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor color = image.pixelColor(column, y);
            if (color.red() + color.green() + color.blue() >= brightness - 3) {
                lowest = std::min(lowest, view.height() - (y + 1) / ratio);
                highest = std::max(highest, view.height() - y / ratio);
            }
        }
        // Where the ruler centres its 1 kHz label, up the view.
        const SpectrogramMeterVerticalRulerLayer &ruler = *panel.rulerLayer();
        const QFont font = LayerText::systemFont(ruler.bounds().width() - 3);
        double mark = -1;
        for (const RulerLabel &label : ruler.placedLabels())
            if (label.text == QLatin1String("1 kHz"))
                mark = panel.frame().top() + ruler.frame().top() + label.start
                       + LayerText::size(label.text, font).width() / 2;
        ASSERT_GT(mark, 0) << where << ": the ruler shows 1 kHz";
        EXPECT_LE(lowest, mark + 0.5) << where;
        EXPECT_GE(highest, mark - 0.5) << where;
        // The band that holds 1 kHz (the bin nearest it), scaled as the
        // ruler's mark is.
        quint64 band = grid == 0 ? quint64(std::lround(1000.0 * double(trace->fftLength()) / 48000)) : 0;
        while (grid != 0 && SpectrumBandGrid::bandEdges(grid, band, 48000, trace->fftLength()).end <= 1000)
            ++band;
        const SpectrumBandGrid::Band edges = SpectrumBandGrid::bandEdges(grid, band, 48000, trace->fftLength());
        const auto height = [&](float frequency) {
            return mark
                   + area.height()
                         * (SpectrogramScale::logPosition(double(frequency), 20, 24000)
                            - SpectrogramScale::logPosition(1000, 20, 24000));
        };
        EXPECT_NEAR(lowest, height(edges.start), 1.5) << where << ": the lower edge";
        EXPECT_NEAR(highest, height(edges.end), 1.5) << where << ": the upper edge";
    }
}

// A paused spectrogram paints no frame however often the display asks;
// new audio and every change of where its picture stands paint one.
TEST_F(SpectrogramWindowTest, APausedPicturePaintsNothingAndEveryChangePaints)
{
    using windowredraw::updatePaints;
    window().setFrame({100, 100, 640, 360});
    auto trace = addTrace(QStringLiteral("Left"));
    ASSERT_TRUE(meter->initializeForSampleRate(48000, 512));
    showLaidOut();
    windowredraw::stopDisplayLink(*meter);
    ASSERT_TRUE(spinMainLoopUntil([&] { return !trace->bitmapSize().isEmpty(); }));
    feed(*trace, sine(1000, 8192, 0.5));
    EXPECT_TRUE(updatePaints(*meter)) << "new columns";
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(updatePaints(*meter)) << "nothing new, frame " << frame;
    windowredraw::expectEachChangePaintsOnce(
        *meter, {
                    {"new audio", [&] { feed(*trace, sine(3000, 8192, 0.5)); }},
                    {"the frequency range", [&] { meter->setMaximumFrequency(meter->maximumFrequency() / 2); }},
                    {"hiding the trace", [&] { trace->setHidden(true); }},
                });
}
