#include "audio/ZEPAudioBufferList.h"
#include "meters/history/LevelHistoryMeter.h"
#include "meters/history/LevelHistoryMeterTrace.h"
#include "meters/history/LevelHistoryMeterViewController.h"
#include "meters/layers/history/HistoryTraceLayer.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/Gradient.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"

#include "support/EventLoopWait.h"
#include "support/HistoryWindow.h"
#include "support/MonoBundleFixture.h"
#include "support/WindowRedraw.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

// What a history window draws, frame by frame: nothing while its picture
// stands still, a new frame for every change of what it shows, and, when
// the history scrolled, the same picture as drawing it whole.

namespace {

class HistoryRedrawTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        window = std::make_unique<HistoryWindow<LevelHistoryMeter>>(QStringLiteral("LevelHistoryMeter"));
        meter = window->meter();
        ASSERT_TRUE(meter);
        trace = MeterTrace::trace<LevelHistoryMeterTrace>();
        trace->setBundle(mono);
        meter->insertObject(trace, 0);
        meter->setSpeed(0); // an entry every 512 frames
        meter->setRulerSize(QStringLiteral("none")); // the time ruler moves on
        ASSERT_TRUE(window->show());
        windowredraw::stopDisplayLink(*meter);
        view = window->viewController<LevelHistoryMeterViewController>();
        ASSERT_TRUE(view);
        ASSERT_TRUE(meter->initializeForSampleRate(48000, 512));
    }
    void TearDown() override
    {
        trace.reset();
        window.reset();
    }

    // Blocks of a tone that swells and fades, an entry each.
    void feed(int blocks) { windowredraw::feedSwellingTone(*meter, blocks, block_); }

    ZEPLayerView &layerView() const { return *window->companions()->window()->contentView(); }

    bool updatePaints() const { return windowredraw::updatePaints(*meter); }

    std::unique_ptr<HistoryWindow<LevelHistoryMeter>> window;
    LevelHistoryMeter *meter = nullptr;
    std::shared_ptr<LevelHistoryMeterTrace> trace;
    LevelHistoryMeterViewController *view = nullptr;

private:
    quint64 block_ = 0;
};

int differingPixels(const QImage &one, const QImage &other)
{
    if (one.size() != other.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            differing += one.pixel(x, y) != other.pixel(x, y);
    return differing;
}

} // namespace

// A history that gets no new entry (a paused or silent input) paints no
// frame however often the display asks; a new entry and every setting
// that changes its picture paint one.
TEST_F(HistoryRedrawTest, AStillHistoryPaintsNothingAndEveryChangePaints)
{
    feed(40);
    EXPECT_TRUE(updatePaints()) << "new entries";
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(updatePaints()) << "nothing changed, frame " << frame;

    windowredraw::expectEachChangePaintsOnce(
        *meter, {
                    {"an entry", [&] { feed(1); }},
                    {"the fill", [&] { trace->setFill(QStringLiteral("faded")); }},
                    {"another fill", [&] { trace->setFill(QStringLiteral("translucent")); }},
                    {"the line width", [&] { trace->setLineWidth(3); }},
                    {"the window's height",
                     [&] {
                         QWidget *shown = window->companions()->window();
                         shown->resize(shown->width(), shown->height() + 20);
                         QCoreApplication::processEvents();
                     }},
                    {"a clear", [&] { trace->clearUnderTracesLock(); }},
                    {"hiding the trace", [&] { trace->setHidden(true); }},
                });
}

// Frame after frame of a scrolling history, the picture the window shows
// (its kept image moved and the new columns drawn) is the one drawing the
// whole history gives, for every fill and a thin and a wide line, in the
// colours of a gradient that changes along the line.
TEST_F(HistoryRedrawTest, AScrolledPictureIsTheWholeDrawing)
{
    trace->setGradient(lists.gradientForIdentifier(QStringLiteral("excitement")));
    ASSERT_TRUE(trace->gradient());
    ASSERT_GT(trace->gradient()->countOfStops(), 2U);
    struct Look
    {
        const char *fill;
        double lineWidth;
    };
    const Look looks[] = {{"none", 1}, {"none", 3}, {"solid", 1}, {"faded", 1}, {"translucent", 3}, {"faded", 6}};
    feed(300);
    for (const Look &look : looks) {
        trace->setFill(QLatin1String(look.fill));
        trace->setLineWidth(look.lineWidth);
        view->updateWithDuration(1.0 / 60);
        (void)layerView().grabFramebuffer();
        for (const int entries : {1, 2, 7}) {
            feed(entries);
            view->updateWithDuration(1.0 / 60);
            const QImage scrolled = layerView().grabFramebuffer();
            // A setting changed and put back: the next frame draws it whole.
            trace->setLineWidth(look.lineWidth + 1);
            view->updateWithDuration(1.0 / 60);
            trace->setLineWidth(look.lineWidth);
            view->updateWithDuration(1.0 / 60);
            const QImage whole = layerView().grabFramebuffer();
            EXPECT_EQ(scrolled, whole) << look.fill << " " << look.lineWidth << ", " << entries
                                       << " entries: " << differingPixels(scrolled, whole) << " pixels differ";
        }
    }
}

// The marker at the newest entry, standing still on the frames after its
// colour last changed, looks as it did on the frame of that change.
TEST_F(HistoryRedrawTest, TheMarkerLooksTheSameWhenItStandsStill)
{
    trace->setGradient(lists.gradientForIdentifier(QStringLiteral("excitement")));
    feed(300);
    QImage changing;
    for (int frame = 0; frame < 3; ++frame) {
        feed(1); // a new level, so a new colour
        view->updateWithDuration(1.0 / 60);
        changing = layerView().grabFramebuffer();
    }
    for (int frame = 0; frame < 3; ++frame) {
        view->updateWithDuration(1.0 / 60);
        const QImage still = layerView().grabFramebuffer();
        EXPECT_EQ(changing, still) << "frame " << frame << ": " << differingPixels(changing, still) << " pixels differ";
    }
}
