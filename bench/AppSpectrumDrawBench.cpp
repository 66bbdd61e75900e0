// Main-thread cost of one display frame of a spectrum analyser's trace
// drawn as a curve with a solid fill, at 2048 and at 32768 bands (one
// band per FFT bin): the vertex arrays alone, and the whole frame with
// the repaint. Run on a display (xvfb-run -a); Mesa's software GL there
// is slower than a GPU, so read the frame as an upper bound.

#include "meters/settings/Bundle.h"
#include "meters/spectrum/spectrograph/SpectrographMeter.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTraceLayer.h"

#include "ui/layers/ZEPLayerView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

QApplication &application()
{
    static int argc = 1;
    static char name[] = "AppSpectrumDrawBench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        ZEPLayerView::installDefaultSurfaceFormat();
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A meter, a raw-bin trace of 2^bits / 2 bands and its layer over a
// 1000-point plot.
struct SpectrumScene
{
    std::shared_ptr<SpectrographMeter> meter = Meter::make<SpectrographMeter>();
    std::shared_ptr<SpectrographMeterTrace> trace = std::make_shared<SpectrographMeterTrace>();
    std::shared_ptr<SpectrographMeterTraceLayer> layer = std::make_shared<SpectrographMeterTraceLayer>();

    bool prepare(unsigned bits)
    {
        auto mono = Bundle::bundle();
        mono->addChannelIndex(0);
        mono->setAvailable(true);
        trace->setBundle(mono);
        trace->setInterpolation(0);
        trace->setResolution(bits);
        trace->setStyle(QStringLiteral("curves"));
        trace->setFill(QStringLiteral("solid"));
        if (!trace->initializeForSampleRate(48000, 512))
            return false;
        layer->setMeter(meter.get());
        layer->setTrace(trace);
        layer->setFrame({0, 0, 1000, 400});
        return trace->bandCount() == (quint64(1) << bits) / 2;
    }
    ~SpectrumScene() { layer->detach(); }
};

void SpectrumVertices(benchmark::State &state)
{
    SpectrumScene scene;
    if (!scene.prepare(unsigned(state.range(0)))) {
        state.SkipWithError("the trace could not be laid out");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.layer->prepare());
    state.counters["bands"] = double(scene.trace->bandCount());
}

void SpectrumFrame(benchmark::State &state)
{
    application();
    SpectrumScene scene;
    if (!scene.prepare(unsigned(state.range(0)))) {
        state.SkipWithError("the trace could not be laid out");
        return;
    }
    ZEPLayerView view;
    view.resize(1000, 400);
    view.layer()->addSublayer(scene.layer);
    view.show();
    while (view.frameCount() == 0)
        QApplication::processEvents();
    for (auto _ : state) {
        scene.layer->setNeedsDisplay();
        const quint64 frames = view.frameCount();
        while (view.frameCount() == frames)
            QApplication::processEvents();
    }
    state.counters["bands"] = double(scene.trace->bandCount());
}

// 2^12 / 2 = 2048 and 2^16 / 2 = 32768 bands.
BENCHMARK(SpectrumVertices)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpectrumFrame)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace
