#include "meters/spectrum/SpectrumWindowFixture.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/layers/frequency/AmplitudeRulerLayer.h"
#include "meters/layers/frequency/FrequencyGridLayer.h"
#include "meters/layers/frequency/FrequencyRulerLayer.h"
#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/layers/labels/LayerText.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/spectrum/spectrograph/SpectrographMeter.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTraceLayer.h"
#include "meters/spectrum/spectrograph/SpectrographMeterViewController.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "support/ControlPresses.h"
#include "support/EventLoopWait.h"
#include "support/WindowRedraw.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

class SpectrographWindowTest : public SpectrumWindowFixture<SpectrographMeter, SpectrographMeterViewController>
{
protected:
    std::shared_ptr<SpectrographMeterTrace> addTrace()
    {
        auto trace = std::make_shared<SpectrographMeterTrace>();
        trace->setColor(QColor(0, 255, 0));
        trace->setStyle(QStringLiteral("lines"));
        trace->setFill(QStringLiteral("none"));
        trace->setLineWidth(2);
        trace->setAveraging(1);
        prepare(*trace);
        meter->insertObject(trace, meter->countOfTraces());
        return trace;
    }
    // Shows the window and waits for a frame drawn after the traces were
    // marked. A display link tick may have taken the marks in before the
    // test's own display frame, which then has nothing new to draw: the
    // view is asked for the frame.
    QImage drawnFrame()
    {
        window().show();
        ZEPLayerView &view = *window().contentView();
        EXPECT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0 && view.width() > 0; }));
        viewController().updateWithDuration(1.0 / 60);
        const quint64 frames = view.frameCount();
        view.update();
        EXPECT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; }));
        return view.grabFramebuffer();
    }
    void TearDown() override
    {
        popoverView_.reset();
        if (popover_)
            popover_->setMeter(nullptr);
        popover_.reset();
        SpectrumWindowFixture::TearDown();
    }
    // The control of that name in the meter's settings popover.
    template <class Control>
    Control *popoverControl(const char *name)
    {
        if (!popover_) {
            popover_ = MeterPopoverController::popoverControllerForMeterClass(QStringLiteral("SpectrographMeter"));
            EXPECT_TRUE(popover_);
            if (!popover_)
                return nullptr;
            popover_->setMeter(meter.get());
            popover_->loadView();
            popoverView_.reset(popover_->view());
        }
        auto *control = popoverView_->findChild<Control *>(QLatin1String(name));
        EXPECT_TRUE(control) << name;
        return control;
    }
    // Lays the window out at its size and gives the rulers' labels.
    template <class Ruler>
    std::vector<RulerLabel> labelsOf(const Ruler &ruler)
    {
        window().show();
        ZEPLayerView &view = *window().contentView();
        EXPECT_TRUE(spinMainLoopUntil([&] { return view.width() > 0; }));
        view.layer()->layoutIfNeeded();
        return ruler.placedLabels();
    }

private:
    std::shared_ptr<MeterPopoverController> popover_;
    std::unique_ptr<QWidget> popoverView_;
};

// The value a ruler's label reads ("-18.75", "1.1k").
double labelValue(const QString &text)
{
    return text.endsWith(QLatin1Char('k')) ? text.chopped(1).toDouble() * 1000 : text.toDouble();
}

bool isTrace(QColor color)
{
    return color.green() > 150 && color.red() < 100 && color.blue() < 100;
}

} // namespace

// The view lays a trace layer per trace over the plot, inside the rulers'
// margins, and takes it away with its trace.
TEST_F(SpectrographWindowTest, TraceLayersFollowTheTracesAndTheRulerSize)
{
    window().setFrame({100, 100, 640, 340});
    window().show();
    auto trace = addTrace();
    ASSERT_EQ(viewController().traceLayers().size(), 1u);
    EXPECT_EQ(viewController().traceLayers()[0]->drawnTrace(), trace.get());
    meter->setRulerSize(QStringLiteral("medium"));
    ZEPLayer &root = *window().contentView()->layer();
    ASSERT_TRUE(spinMainLoopUntil([&] { return viewController().meterLayer()->frame().left() == 17; }));
    const QRectF bounds = root.bounds();
    EXPECT_EQ(viewController().meterLayer()->frame(), QRectF(17, 0, bounds.width() - 34, bounds.height() - 17));
    EXPECT_EQ(viewController().traceLayers()[0]->frame(), viewController().meterLayer()->bounds());
    meter->setRulerSize(QStringLiteral("none"));
    ASSERT_TRUE(spinMainLoopUntil([&] { return viewController().meterLayer()->frame() == bounds; }));
    meter->removeObjectFromTracesAtIndex(0);
    EXPECT_TRUE(viewController().traceLayers().empty());
}

// A 1 kHz sine drawn in a real window peaks at the grid's 1 kHz line.
TEST_F(SpectrographWindowTest, ASinePeaksAtItsGridLine)
{
    window().setFrame({100, 100, 900, 360});
    meter->setRulerSize(QStringLiteral("small"));
    auto trace = addTrace();
    feed(*trace, sine(1000, 48000, 0.5));
    const QImage image = drawnFrame();
    ZEPLayerView &view = *window().contentView();
    const qreal ratio = view.devicePixelRatioF();
    const QRectF plot = viewController().meterLayer()->frame();
    const double gridX =
        plot.left()
        + FrequencyScale::logPosition(1000, meter->minimumFrequency(), meter->maximumFrequency()) * plot.width();

    int peakColumn = -1;
    int peakRow = image.height();
    for (int x = int(plot.left() * ratio); x < int(plot.right() * ratio); ++x)
        for (int y = 0; y < peakRow; ++y)
            if (isTrace(image.pixelColor(x, y))) {
                peakRow = y;
                peakColumn = x;
                break;
            }
    ASSERT_GE(peakColumn, 0) << "the trace is drawn";
    // Bands are a twelfth of an octave, each drawn between its edges.
    const double band =
        std::log10(2.0) / 12 / std::log10(meter->maximumFrequency() / meter->minimumFrequency()) * plot.width();
    EXPECT_NEAR(peakColumn / ratio, gridX, band / 2 + 2);

    // The grid's line stands there in its grey, below the trace's foot.
    const QColor line = image.pixelColor(int(std::trunc(gridX) * ratio), int((view.height() - 5) * ratio));
    const QColor beside = image.pixelColor(int((std::trunc(gridX) + 3) * ratio), int((view.height() - 5) * ratio));
    EXPECT_GT(line.red(), beside.red() + 15) << "a grey line on black";
    EXPECT_EQ(line.red(), line.blue());
}

// A spectrum that stands still (no new audio) paints no frame however
// often the display asks; new audio and every setting that changes its
// picture paint one.
TEST_F(SpectrographWindowTest, AStillSpectrumPaintsNothingAndEveryChangePaints)
{
    using windowredraw::updatePaints;
    window().setFrame({100, 100, 640, 340});
    auto trace = addTrace();
    trace->setResolution(13);
    feed(*trace, sine(1000, 48000, 0.5));
    (void)drawnFrame();
    windowredraw::stopDisplayLink(*meter);
    (void)updatePaints(*meter); // whatever the first frames left
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(updatePaints(*meter)) << "nothing changed, frame " << frame;
    windowredraw::expectEachChangePaintsOnce(
        *meter, {
                    {"new audio", [&] { feed(*trace, sine(2000, 8192, 0.5)); }},
                    {"the colour", [&] { trace->setColor(QColor(0, 200, 0)); }},
                    {"the style", [&] { trace->setStyle(QStringLiteral("bars")); }},
                    {"the fill", [&] { trace->setFill(QStringLiteral("solid")); }},
                    {"the line width", [&] { trace->setLineWidth(3); }},
                    {"the amplitude range", [&] { meter->setMinimumAmplitude(meter->minimumAmplitude() - 10); }},
                    {"the frequency range", [&] { meter->setMaximumFrequency(meter->maximumFrequency() / 2); }},
                    {"hiding the trace", [&] { trace->setHidden(true); }},
                });
}

// A spectrum wholly below the plot's floor shows nothing: its levels
// moving there paint no frame, in any style, until it comes into sight.
TEST_F(SpectrographWindowTest, ASpectrumBelowTheFloorPaintsNothingWhileItMoves)
{
    using windowredraw::updatePaints;
    window().setFrame({100, 100, 640, 340});
    meter->setMinimumAmplitude(-60);
    auto trace = addTrace();
    trace->setResolution(13);
    trace->setFill(QStringLiteral("solid"));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> amplitude(-1e-5f, 1e-5f);
    const auto quietNoise = [&] {
        std::vector<float> samples(8192);
        for (float &sample : samples)
            sample = amplitude(random);
        return samples;
    };
    feed(*trace, quietNoise());
    (void)drawnFrame();
    windowredraw::stopDisplayLink(*meter);
    for (const char *style : {"lines", "curves", "bars"}) {
        trace->setStyle(QLatin1String(style));
        (void)updatePaints(*meter); // the new style
        for (int frame = 0; frame < 4; ++frame) {
            feed(*trace, quietNoise());
            EXPECT_FALSE(updatePaints(*meter)) << style << ", new levels below the floor, frame " << frame;
        }
    }
    feed(*trace, sine(1000, 8192, 0.5));
    EXPECT_TRUE(updatePaints(*meter)) << "a tone in sight";
}

// The grid type chooses the lines and the labels; "none" draws nothing,
// an unknown type the rows only, and a range that is not increasing no
// vertical lines.
TEST_F(SpectrographWindowTest, GridTypesChooseLinesAndLabels)
{
    using Controller = SpectrographMeterViewController;
    meter->setMinimumFrequency(20);
    meter->setMaximumFrequency(24000);
    struct Case
    {
        const char *gridType;
        std::size_t lines;
        const char *firstLabel;
    } cases[] = {{"linear", 31, "20"}, {"critical", 25, "50"}, {"musical", 0, "A-4"}, {"logarithmic", 50, "20"}};
    for (const Case &c : cases) {
        meter->setGridType(QLatin1String(c.gridType));
        const auto lines = Controller::gridLinesFor(*meter, 614);
        ASSERT_TRUE(lines) << c.gridType;
        if (c.lines) {
            EXPECT_EQ(lines->size(), c.lines) << c.gridType;
        }
        const auto labels = Controller::rulerLabelsFor(*meter, 640);
        ASSERT_FALSE(labels.empty()) << c.gridType;
        EXPECT_EQ(labels.front().text, QLatin1String(c.firstLabel)) << c.gridType;
        EXPECT_GE(labels.front().position, 0.0) << c.gridType << ": within the range";
    }
    meter->setGridType(QStringLiteral("none"));
    EXPECT_FALSE(Controller::gridLinesFor(*meter, 614));
    EXPECT_TRUE(Controller::rulerLabelsFor(*meter, 640).empty());
    meter->setGridType(QStringLiteral("plaid"));
    ASSERT_TRUE(Controller::gridLinesFor(*meter, 614));
    EXPECT_TRUE(Controller::gridLinesFor(*meter, 614)->empty());
    meter->setGridType(QStringLiteral("logarithmic"));
    meter->setMinimumFrequency(5000);
    meter->setMaximumFrequency(100);
    EXPECT_TRUE(Controller::gridLinesFor(*meter, 614)->empty()) << "minimum above maximum";
    EXPECT_TRUE(Controller::rulerLabelsFor(*meter, 640).empty());
}

// A press in the view shows the crosshairs; the readouts read the plot's
// frequency and level laws.
TEST_F(SpectrographWindowTest, CrosshairsReadFrequencyAndLevel)
{
    window().setFrame({100, 100, 640, 340});
    meter->setRulerSize(QStringLiteral("none"));
    meter->setMinimumFrequency(20);
    meter->setMaximumFrequency(20000);
    meter->setMinimumAmplitude(-96);
    meter->setMaximumAmplitude(0);
    window().show();
    ZEPLayerView &view = *window().contentView();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0 && view.width() > 0; }));
    SpectrographMeterViewController &controller = viewController();
    ASSERT_TRUE(spinMainLoopUntil([&] { return controller.meterLayer()->bounds().width() == view.width(); }));
    const QRectF plot = controller.meterLayer()->bounds();
    EXPECT_EQ(controller.stringForXPosition(0), QStringLiteral("20.0"));
    EXPECT_EQ(controller.stringForXPosition(plot.width() / 3), QStringLiteral("200.0")) << "a decade a third";
    EXPECT_EQ(controller.stringForYPosition(plot.height()), QStringLiteral("+0.0"));
    EXPECT_EQ(controller.stringForYPosition(plot.height() / 2), QStringLiteral("-48.0"));
    EXPECT_EQ(controller.stringForDeltaY1Position(0, plot.height() / 4), QStringLiteral("\u0394 24.0"));
    EXPECT_EQ(controller.stringForXUnits(), QStringLiteral("Hz"));

    ASSERT_TRUE(controller.crosshairsLayer()->isHidden());
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_FALSE(controller.crosshairsLayer()->isHidden()) << "the press reached the crosshairs";
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(controller.crosshairsLayer()->isHidden());
}

// A tone at a band's centre stands at that centre on the frequency axis,
// and its bar between the band's own edges, at every
// fractional-octave grid chosen in the popover, one after another in one
// analyser whose other grids and frequency ranges were chosen in between.
TEST_F(SpectrographWindowTest, ABandIsDrawnBetweenItsOwnEdges)
{
    window().setFrame({100, 100, 900, 360});
    auto trace = addTrace();
    trace->setStyle(QStringLiteral("bars"));
    auto *bands = popoverControl<QComboBox>("traceInterpolationPopup");
    auto *lowest = popoverControl<QLineEdit>("minimumFrequencyText");
    auto *highest = popoverControl<QLineEdit>("maximumFrequencyText");
    ASSERT_TRUE(bands && lowest && highest);
    using namespace ControlPresses;

    const double anchor = 440 * std::exp2(-105.0 / 12);
    struct Case
    {
        unsigned perOctave;
        double near; // the band holding this frequency is played
        unsigned before; // the grid chosen before
        const char *low;
        const char *high;
    } cases[] = {{24, 1000, 31, "100", "5000"}, {12, 300, 0, "20", "24000"},   {1, 880, 15, "600", "1300"},
                 {3, 880, 25, "200", "2000"},   {3, 3000, 6, "1000", "20000"}, {1, 100, 12, "20", "24000"}};
    for (const Case &c : cases) {
        const std::string where = std::to_string(c.perOctave) + " per octave near " + std::to_string(int(c.near));
        choose(bands, c.before);
        feed(*trace, sine(c.near * 1.3, 8192, 0.5));
        type(lowest, QLatin1String(c.low));
        type(highest, QLatin1String(c.high));
        choose(bands, c.perOctave);
        ASSERT_EQ(trace->interpolation(), c.perOctave) << where;
        const double k = std::floor(std::log2(c.near / anchor) * c.perOctave);
        const auto edge = [&](double band) { return anchor * std::exp2(band / c.perOctave); };
        feed(*trace, sine(edge(k + 0.5), 48000, 0.5));
        (void)drawnFrame();

        SpectrographMeterTraceLayer &layer =
            *dynamic_cast<SpectrographMeterTraceLayer *>(viewController().traceLayers().at(0).get());
        const auto &levels = layer.levels();
        ASSERT_GT(levels.size(), std::size_t(k)) << where;
        const auto peak = std::size_t(std::max_element(levels.begin(), levels.end()) - levels.begin());
        ASSERT_EQ(peak, std::size_t(k)) << where << ": the band holding the tone reads it";
        const auto position = [&](double frequency) {
            return FrequencyScale::logPosition(frequency, meter->minimumFrequency(), meter->maximumFrequency());
        };
        EXPECT_NEAR(layer.positions()[peak], position(edge(k + 0.5)), 1e-4) << where;
        // The bar's corners: bottom left, top left, top right, bottom right.
        const SpectrumTraceGeometry::Vertices &bars = layer.vertices();
        ASSERT_EQ(bars.count(), 4 * levels.size()) << where;
        EXPECT_NEAR(bars.x(4 * peak), position(edge(k)), 1e-4) << where << ": the lower edge";
        EXPECT_NEAR(bars.x(4 * peak + 2), position(edge(k + 1)), 1e-4) << where << ": the upper edge";
    }
}

// A band grid chosen in the popover starts the display afresh: under the
// ballistic, which falls slowly, the last grid's peak does not stand on as
// a tone in a band of the new grid that holds no such tone (880 Hz in the
// two-thirds-octave table's band 8, then band 8 of "Octaves" at 262 to
// 523 Hz).
TEST_F(SpectrographWindowTest, ANewBandGridStartsTheDisplayAfresh)
{
    window().setFrame({100, 100, 900, 360});
    auto trace = addTrace();
    trace->setAveraging(0);
    ASSERT_TRUE(trace->ballistic()) << "the analyser's ballistic steps the display";
    auto *bands = popoverControl<QComboBox>("traceInterpolationPopup");
    ASSERT_TRUE(bands);
    ControlPresses::choose(bands, 15u);
    feed(*trace, sine(880, 48000, 0.5));
    const auto shown = [&] {
        std::vector<float> levels;
        trace->shownBands().copyChannel(0, levels);
        return levels;
    };
    ASSERT_GT(decibels(double(shown().at(8))), -10) << "880 Hz in the table's band 8";

    ControlPresses::choose(bands, 1u);
    ASSERT_EQ(trace->interpolation(), 1u);
    feed(*trace, sine(880, 8192 * 2, 0.5));
    const std::vector<float> levels = shown();
    ASSERT_GT(levels.size(), 10u);
    EXPECT_GT(decibels(double(levels[9])), -10) << "880 Hz in the octave from 523 Hz";
    for (std::size_t band = 0; band < 9; ++band)
        EXPECT_LT(decibels(double(levels[band])), -60) << "band " << band << " holds no tone";
}

// The level ruler labels each of its lines with that line's level, to the
// decimals the step needs, for ranges typed in the popover that are not
// whole steps of a decibel: each label's value stands on its line.
TEST_F(SpectrographWindowTest, LevelLabelsReadTheirLinesLevels)
{
    window().setFrame({100, 100, 420, 900});
    using namespace ControlPresses;
    choose(popoverControl<QComboBox>("rulersPopup"), "small");
    const struct
    {
        const char *minimum;
        const char *maximum;
        const char *shown; // one of the labels the range shows
    } ranges[] = {{"-30", "-15", "-18.75"}, {"-100", "-3", "-63.625"}, {"-50", "10", "-27.5"},
                  {"-20", "0", "-7.5"},     {"-96", "0", "-48"},       {"-60.5", "-0.5", "-30.5"}};
    for (const auto &range : ranges) {
        const std::string where = std::string(range.minimum) + " to " + range.maximum + " dB";
        type(popoverControl<QLineEdit>("minimumAmplitudeText"), QLatin1String(range.minimum));
        type(popoverControl<QLineEdit>("maximumAmplitudeText"), QLatin1String(range.maximum));
        const AmplitudeRulerLayer &ruler = *viewController().amplitudeRuler();
        const auto labels = labelsOf(ruler);
        ASSERT_EQ(labels.size(), 9u) << where << ": a label on every line of a tall ruler";
        const double low = meter->minimumAmplitude();
        const double span = meter->maximumAmplitude() - low;
        const double height = ruler.bounds().height();
        const QFont font = LayerText::systemFont(ruler.bounds().width() - 3);
        bool shown = false;
        for (std::size_t k = 0; k < labels.size(); ++k) {
            const QString &text = labels[k].text;
            shown = shown || text == QLatin1String(range.shown);
            EXPECT_NEAR(labelValue(text), low + span * double(k) / 8, 1e-9) << where << ": " << text.toStdString();
            if (k > 0 && k < 8) {
                const double centre = labels[k].start + LayerText::size(text, font).width() / 2;
                EXPECT_NEAR(centre, height * double(k) / 8, 0.5) << where << ": " << text.toStdString();
            }
        }
        EXPECT_TRUE(shown) << where << ": " << range.shown;
    }
}

// The rulers keep their labels while nothing they show changes, and every
// change a user makes (the amplitude range, the frequency range, the grid,
// the window's size, the ruler size and with it the font) reaches the
// window's pixels: after each, the window shows what a window opened
// with the settings it now has shows.
TEST_F(SpectrographWindowTest, RulerChangesReachTheWindowsPixels)
{
    using Change = std::function<void(SpectrographMeter &)>;
    // The meter's window shown at the frame with small rulers and then the
    // changes, made before it shows.
    const auto framed = [](SpectrographMeter &shown, QRect frame, const std::vector<Change> &made) {
        shown.setRulerSize(QStringLiteral("small"));
        for (const auto &make : made)
            make(shown);
        auto &companions = *dynamic_cast<MeterWindowCompanions *>(shown.companions());
        companions.window()->setFrame(frame);
        companions.window()->show();
        ZEPLayerView &view = *companions.window()->contentView();
        EXPECT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0 && view.width() > 0; }));
        return &view;
    };
    const auto painted = [](ZEPLayerView &view) {
        const quint64 frames = view.frameCount();
        view.update();
        EXPECT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; }));
        return view.grabFramebuffer();
    };
    QRect frame(100, 100, 640, 340);
    ZEPLayerView *view = framed(*meter, frame, {});
    const AmplitudeRulerLayer &amplitudeRuler = *viewController().amplitudeRuler();
    const FrequencyRulerLayer &frequencyRuler = *viewController().frequencyRuler();
    (void)painted(*view);
    const quint64 amplitudePlaced = amplitudeRuler.placeCount();
    const quint64 frequencyPlaced = frequencyRuler.placeCount();
    (void)painted(*view);
    (void)painted(*view);
    EXPECT_EQ(amplitudeRuler.placeCount(), amplitudePlaced) << "a still ruler places its labels once";
    EXPECT_EQ(frequencyRuler.placeCount(), frequencyPlaced) << "a still ruler places its labels once";

    const struct
    {
        const char *change;
        Change make;
        QSize size; // the window's, when the change resizes it
    } changes[] = {
        {"amplitude range", [](SpectrographMeter &m) { m.setMinimumAmplitude(-120); }, {}},
        {"frequency range", [](SpectrographMeter &m) { m.setMinimumFrequency(200); }, {}},
        {"grid type", [](SpectrographMeter &m) { m.setGridType(QStringLiteral("musical")); }, {}},
        {"window size", [](SpectrographMeter &) {}, {420, 700}},
        {"ruler size", [](SpectrographMeter &m) { m.setRulerSize(QStringLiteral("large")); }, {}},
    };
    std::vector<Change> made;
    for (const auto &change : changes) {
        change.make(*meter);
        made.push_back(change.make);
        if (change.size.isValid()) {
            frame.setSize(change.size);
            window().setFrame(frame);
        }
        const QImage changed = painted(*view);
        auto fresh = Meter::make<SpectrographMeter>();
        ZEPLayerView *freshView = framed(*fresh, frame, made);
        const QImage expected = painted(*freshView);
        ASSERT_EQ(changed.size(), expected.size()) << change.change;
        EXPECT_TRUE(changed == expected) << "after a change of the " << change.change;
    }
}

// A narrow frequency range typed in the popover labels its lines across
// the axis, each label on its line: 600 Hz to 1.3 kHz past 1.0k too.
TEST_F(SpectrographWindowTest, ANarrowFrequencyRangeLabelsItsLinesAcrossTheAxis)
{
    window().setFrame({100, 100, 640, 340});
    using namespace ControlPresses;
    choose(popoverControl<QComboBox>("gridTypePopup"), "logarithmic");
    choose(popoverControl<QComboBox>("rulersPopup"), "small");
    type(popoverControl<QLineEdit>("minimumFrequencyText"), "600");
    type(popoverControl<QLineEdit>("maximumFrequencyText"), "1300");
    const FrequencyRulerLayer &ruler = *viewController().frequencyRuler();
    const auto labels = labelsOf(ruler);
    const double width = ruler.bounds().width();
    const double thickness = ruler.bounds().height();
    const QFont font = LayerText::systemFont(thickness - 3);
    std::vector<double> values;
    for (const RulerLabel &label : labels) {
        const double value = labelValue(label.text);
        values.push_back(value);
        const double textWidth = LayerText::size(label.text, font).width();
        const double line = thickness + FrequencyScale::logPosition(value, 600, 1300) * (width - 2 * thickness);
        // Centred on its line, but moved inside the band at its ends.
        const double centre = std::clamp(line, textWidth / 2, width - textWidth / 2);
        EXPECT_NEAR(label.start + textWidth / 2, centre, 1) << label.text.toStdString();
    }
    for (const double expected : {600.0, 700.0, 800.0, 900.0, 1000.0, 1100.0, 1200.0})
        EXPECT_TRUE(std::find(values.begin(), values.end(), expected) != values.end()) << expected << " Hz";
}
