// Main-thread time of one display frame for 20 meter-sized layer views:
// every frame each view's layers are given their values again (as a meter
// does on each display-link tick), then the event loop paints whatever
// changed. Still views must cost next to nothing; views with one changed
// text layer each show the cost of a real repaint.
//
// Needs a display: run under xvfb-run -a (Mesa's software GL there is far
// slower than a real GPU, so read the changed case as an upper bound).

#include "ui/layers/ZEPGradientLayer.h"
#include "ui/layers/ZEPLayerView.h"
#include "ui/layers/ZEPShapeLayer.h"
#include "ui/layers/ZEPTextLayer.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int viewCount = 20;

QApplication &application()
{
    static int argc = 1;
    static char name[] = "LayerFrameBench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        ZEPLayerView::installDefaultSurfaceFormat();
        return new QApplication(argc, argv);
    }();
    return *app;
}

// One meter-like view: a background, a gradient bar, a scale path and a
// numeric readout.
struct MeterView
{
    ZEPLayerView view;
    std::shared_ptr<ZEPGradientLayer> bar = std::make_shared<ZEPGradientLayer>();
    std::shared_ptr<ZEPShapeLayer> scale = std::make_shared<ZEPShapeLayer>();
    std::shared_ptr<ZEPTextLayer> readout = std::make_shared<ZEPTextLayer>();

    explicit MeterView(int index)
    {
        view.resize(240, 160);
        view.move(20 + (index % 5) * 250, 20 + (index / 5) * 190);
        view.layer()->setBackgroundColor(QColor(20, 20, 24));
        bar->setColors({Qt::green, Qt::yellow, Qt::red});
        bar->setLocations({0, 0.7, 1});
        bar->setFrame({10, 10, 20, 140});
        QPainterPath ticks;
        for (int i = 0; i <= 20; ++i) {
            ticks.moveTo(35, 10 + i * 7);
            ticks.lineTo(45, 10 + i * 7);
        }
        scale->setPath(ticks);
        scale->setFrame({0, 0, 240, 160});
        scale->setStrokeColor(Qt::white);
        readout->setFrame({60, 60, 170, 40});
        readout->setFontSize(28);
        for (const std::shared_ptr<ZEPLayer> &layer :
             {std::shared_ptr<ZEPLayer>(bar), std::shared_ptr<ZEPLayer>(scale), std::shared_ptr<ZEPLayer>(readout)})
            view.layer()->addSublayer(layer);
        view.show();
    }

    void setValues(double level)
    {
        bar->setFrame({10, 10, 20, 140});
        scale->setStrokeColor(Qt::white);
        readout->setString(QString::number(level, 'f', 1) + QStringLiteral(" dB"));
    }
};

std::vector<std::unique_ptr<MeterView>> makeViews()
{
    application();
    std::vector<std::unique_ptr<MeterView>> views;
    views.reserve(viewCount);
    for (int i = 0; i < viewCount; ++i)
        views.push_back(std::make_unique<MeterView>(i));
    // Let the windows appear and paint their first frames.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QApplication::processEvents();
    return views;
}

void runFrames(benchmark::State &state, bool changing)
{
    auto views = makeViews();
    double level = -20;
    quint64 framesBefore = 0;
    for (const auto &meter : views)
        framesBefore += meter->view.frameCount();
    for (auto _ : state) {
        if (changing)
            level = level < 0 ? level + 0.1 : -20;
        for (const auto &meter : views)
            meter->setValues(level);
        QApplication::processEvents();
    }
    quint64 framesAfter = 0;
    for (const auto &meter : views)
        framesAfter += meter->view.frameCount();
    state.counters["repaints/frame"] = double(framesAfter - framesBefore) / double(state.iterations());
}

void TwentyStillViews(benchmark::State &state)
{
    runFrames(state, false);
}

void TwentyViewsOneChangedTextLayerEach(benchmark::State &state)
{
    runFrames(state, true);
}

BENCHMARK(TwentyStillViews)->Unit(benchmark::kMicrosecond);
BENCHMARK(TwentyViewsOneChangedTextLayerEach)->Unit(benchmark::kMicrosecond);

} // namespace
