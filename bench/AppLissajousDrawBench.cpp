// The cost of one display frame of a goniometer figure: the trace fed
// 800 frames a frame (48 kHz at 60 Hz, in 512-frame blocks), then the
// layer's update and, when its picture changed, the repaint, in a window
// of 337 x 337 points, the goniometer's own, with the settings New Meter
// gives it ("vector", lines, zoom 0). CPU time of the whole process per
// frame (Mesa's software GL draws on threads of its own), so the figure
// holds on a busy machine better than a wall time; read it as an upper
// bound of a GPU's. Counter "painted": the share of frames that painted.
//
// LissajousFrame/0 feeds programme-like stereo sound made here (a chord
// with vibrato over low-passed noise under a tremolo, the sides partly
// alike; RMS about -24 dBFS, peaks near -6 dBFS), on which nearly every
// frame paints; LissajousFrame/F a steady sine of F Hz on both sides at
// -20 dBFS, on which a settled figure paints nothing. Counters "strips",
// "vertices" and "dots": what a frame hands to OpenGL, on average.
//
// Mesa's software OpenGL (llvmpipe) rasterises on as many threads as the
// program lets it: the program chooses ZEPApplication's
// `softwareRasteriserThreads` before Qt starts unless the environment
// names a count, and so does this benchmark, which makes a QApplication
// of its own, so that its figure is the program's.
//
// Run: scripts/test/with_display.sh build/bench/AppLissajousDrawBench

#include "audio/ZEPAudioBufferList.h"
#include "meters/settings/Bundle.h"
#include "meters/timedomain/lissajous/LissajousMeter.h"
#include "meters/timedomain/lissajous/LissajousMeterTrace.h"
#include "meters/timedomain/lissajous/LissajousMeterTraceLayer.h"

#include "ui/application/ZEPApplication.h"
#include "ui/layers/ZEPLayerView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>

namespace {

constexpr double drawRate = 48000;
constexpr quint64 drawBlockFrames = 512;
constexpr quint64 framesPerDisplayFrame = 800;
constexpr int windowPoints = 337;

QApplication &application()
{
    static int argc = 1;
    static char name[] = "AppLissajousDrawBench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        // As ZEPApplication does before Qt starts; a count the user set stays.
        ::setenv("LP_NUM_THREADS", ZEPApplication::softwareRasteriserThreads, 0);
        ZEPLayerView::installDefaultSurfaceFormat();
        return new QApplication(argc, argv);
    }();
    return *app;
}

std::shared_ptr<Bundle> channelBundle(quint64 channel)
{
    auto bundle = Bundle::bundle();
    bundle->addChannelIndex(channel);
    bundle->setAvailable(true);
    return bundle;
}

// Stereo sound a frame at a time: a steady sine on both sides, or
// programme-like sound (frequency 0).
class Sound
{
public:
    explicit Sound(double frequency) : frequency_(frequency) {}

    void next(float &x, float &y)
    {
        const double t = double(frame_++) / drawRate;
        constexpr double twoPi = 2 * std::numbers::pi;
        if (frequency_ > 0) {
            x = y = float(0.1 * std::sin(twoPi * frequency_ * t));
            return;
        }
        const double vibrato = 1 + 0.006 * std::sin(twoPi * 5 * t);
        double chord = 0;
        for (double note : {220.0, 277.18, 329.63})
            chord += std::sin(twoPi * note * vibrato * t);
        // Low-passed noise, one stream shared and one of each side's own.
        shared_ += 0.05 * (noise_(random_) - shared_);
        left_ += 0.05 * (noise_(random_) - left_);
        right_ += 0.05 * (noise_(random_) - right_);
        const double tremolo = 0.6 + 0.4 * std::sin(twoPi * 3 * t);
        x = float(tremolo * (0.025 * chord + 0.6 * shared_ + 0.3 * left_));
        y = float(tremolo * (0.02 * chord + 0.6 * shared_ + 0.3 * right_));
    }

private:
    double frequency_;
    quint64 frame_ = 0;
    std::minstd_rand random_{2024};
    std::normal_distribution<double> noise_{0.0, 1.0};
    double shared_ = 0, left_ = 0, right_ = 0;
};

// A goniometer as New Meter makes it, its trace on channels 0 and 1, and
// the trace's layer over a window of its own.
struct Scene
{
    std::shared_ptr<LissajousMeter> meter = Meter::make<LissajousMeter>();
    std::shared_ptr<LissajousMeterTrace> trace = MeterTrace::trace<LissajousMeterTrace>();
    std::shared_ptr<LissajousMeterTraceLayer> layer = std::make_shared<LissajousMeterTraceLayer>();
    std::shared_ptr<ZEPAudioBufferList> block = ZEPAudioBufferList::create(2, drawBlockFrames);
    ZEPLayerView view;
    quint64 fed = 0;

    bool prepare()
    {
        trace->setChannelXBundle(channelBundle(0));
        trace->setChannelYBundle(channelBundle(1));
        trace->setMode(QStringLiteral("vector"));
        meter->insertObject(trace, 0);
        if (!meter->initializeForSampleRate(drawRate, drawBlockFrames))
            return false;
        layer->setMeter(meter.get());
        layer->setTrace(trace);
        layer->setFrame({0, 0, double(windowPoints), double(windowPoints)});
        view.resize(windowPoints, windowPoints);
        view.layer()->addSublayer(layer);
        view.show();
        while (view.frameCount() == 0)
            QApplication::processEvents();
        return true;
    }

    // Blocks until `frames` frames in all were fed.
    void feedUpTo(quint64 frames, Sound &sound)
    {
        for (; fed + drawBlockFrames <= frames; fed += drawBlockFrames) {
            for (quint64 i = 0; i < drawBlockFrames; ++i)
                sound.next(block->channel(0)[i], block->channel(1)[i]);
            meter->analyze(*block);
        }
    }

    // One display frame: the layer's update and, when it changed, its
    // repaint; whether it painted.
    bool frame()
    {
        layer->update(view.devicePixelRatioF());
        if (!layer->needsDisplay())
            return false;
        const quint64 frames = view.frameCount();
        while (view.frameCount() == frames)
            QApplication::processEvents();
        return true;
    }

    ~Scene() { layer->setTrace(nullptr); }
};

void LissajousFrame(benchmark::State &state)
{
    application();
    Scene scene;
    if (!scene.prepare()) {
        state.SkipWithError("the goniometer could not be readied for 48 kHz");
        return;
    }
    Sound sound(double(state.range(0)));
    quint64 frames = 0;
    // A second to settle: the span filled, a steady figure drawn once.
    for (int i = 0; i < 60; ++i) {
        scene.feedUpTo(++frames * framesPerDisplayFrame, sound);
        (void)scene.frame();
    }
    quint64 painted = 0, measured = 0, strips = 0, vertices = 0, dots = 0;
    for (auto _ : state) {
        scene.feedUpTo(++frames * framesPerDisplayFrame, sound);
        painted += scene.frame() ? 1 : 0;
        ++measured;
        const LissajousFigureDrawing &drawing = scene.layer->drawing();
        strips += drawing.stripCounts().size();
        vertices += drawing.stripVertices().size() / 2;
        dots += drawing.dotVertices().size() / 2;
    }
    const double measuredFrames = double(std::max<quint64>(measured, 1));
    state.counters["painted"] = double(painted) / measuredFrames;
    state.counters["strips"] = double(strips) / measuredFrames;
    state.counters["vertices"] = double(vertices) / measuredFrames;
    state.counters["dots"] = double(dots) / measuredFrames;
}

} // namespace

BENCHMARK(LissajousFrame)->Arg(0)->Arg(50)->MeasureProcessCPUTime()->MinTime(2)->Unit(benchmark::kMicrosecond);
