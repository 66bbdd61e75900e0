// Main-thread cost of one display frame of a spectrum analyser's trace
// drawn as a curve with a solid fill, at 2048 and at 32768 bands (one
// band per FFT bin): the vertex arrays alone, and the whole frame with
// the repaint. Run on a display (xvfb-run -a); Mesa's software GL there
// is slower than a GPU, so read the frame as an upper bound.
//
// AnalyserWindowFrame is the default set's spectrum analyser in its real
// window (its stored settings: rulers, grid, one trace of lines at 12
// bands an octave), fed programme-like sound made here (noise shaped
// into a falling spectrum whose bands swell and fade, a chord with
// vibrato, a burst every half second; 800 frames at 48 kHz a display
// frame): the view controller's update and, when a trace changed, the
// window's repaint. CPU time of the whole process a frame; counter
// "painted" the share of frames that painted, "frames_in_process" the
// frames measured in every run of the case so far (what callgrind counts
// with --toggle-collect='*measuredFrame*'). Under callgrind, set
// LP_NUM_THREADS=0 so that Mesa draws on the main thread.
// AnalyserRulerLabels is what the same window's rulers work out each
// time they draw: their labels, measured and placed.

#include "meters/layers/frequency/AmplitudeRulerLayer.h"
#include "meters/layers/frequency/FrequencyRulerLayer.h"
#include "meters/layers/frequency/SpectrumTraceLayer.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"
#include "meters/spectrum/spectrograph/SpectrographMeter.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTraceLayer.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "meters/window/SpectrumViewController.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "ui/layers/ZEPDisplayLink.h"
#include "ui/layers/ZEPLayerView.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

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

constexpr double windowRate = 48000;
constexpr quint64 windowBlockFrames = 512;
constexpr quint64 framesPerDisplayFrame = 800;

// Mono sound whose spectrum keeps moving, a frame at a time: four bands
// of noise (each a one-pole low pass of white noise, the lower ones
// louder) swelling and fading at rates of their own, a chord with
// vibrato, and a decaying burst of noise every half second.
class MovingSpectrumSound
{
public:
    float next()
    {
        const double t = double(frame_++) / windowRate;
        constexpr double twoPi = 2 * std::numbers::pi;
        double sample = 0;
        for (std::size_t band = 0; band < bands_.size(); ++band) {
            const double smoothing = 0.5 / double(1 << (2 * band));
            bands_[band] += smoothing * (noise_(random_) - bands_[band]);
            const double swell = 0.55 + 0.45 * std::sin(twoPi * (0.3 + 0.17 * double(band)) * t);
            sample += 0.3 * swell * bands_[band];
        }
        const double vibrato = 1 + 0.005 * std::sin(twoPi * 5.5 * t);
        for (double note : {196.0, 246.94, 293.66, 1174.66})
            sample += 0.04 * std::sin(twoPi * note * vibrato * t);
        const double sinceBurst = std::fmod(t, 0.5);
        sample += 0.5 * std::exp(-sinceBurst * 40) * noise_(random_);
        return float(sample);
    }

private:
    quint64 frame_ = 0;
    std::minstd_rand random_{1789};
    std::normal_distribution<double> noise_{0.0, 1.0};
    std::array<double, 4> bands_{};
};

// The default set's spectrum analyser in its own window, its ballistics
// found in the application's lists over private defaults, every trace on
// channel 0.
struct AnalyserWindow
{
    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    ApplicationLists lists{defaults};
    std::shared_ptr<Meter> meter;
    std::shared_ptr<ZEPAudioBufferList> block = ZEPAudioBufferList::create(1, windowBlockFrames);
    quint64 fed = 0;

    ~AnalyserWindow()
    {
        meter.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QVariantMap storedAnalyser()
    {
        const QVariantList set = ZEPPropertyList::readFile(QStringLiteral(":/app/defaultSet.plist")).toList();
        for (const QVariant &stored : set)
            if (stored.toMap().value(QStringLiteral("class")).toString() == QLatin1String("SpectrographMeter"))
                return stored.toMap();
        return {};
    }

    std::string prepare()
    {
        lists.load();
        lists.install();
        MeterWindowCompanions::install();
        const QVariantMap stored = storedAnalyser();
        if (stored.isEmpty())
            return "the default set holds no spectrum analyser";
        meter = Meter::meterWithClassName(QStringLiteral("SpectrographMeter"));
        if (!meter || !meter->setProperties(stored))
            return "the default set's analyser could not be made";
        auto mono = Bundle::bundle();
        mono->addChannelIndex(0);
        mono->setAvailable(true);
        for (const auto &trace : meter->traces())
            if (auto *spectrum = dynamic_cast<SpectrographMeterTrace *>(trace.get()))
                spectrum->setBundle(mono);
        if (!meter->initializeForSampleRate(windowRate, windowBlockFrames))
            return "the analyser could not be readied for 48 kHz";
        window().show();
        while (view().frameCount() == 0)
            QApplication::processEvents();
        // The bench is the display link: one update a frame, however slowly
        // the frame runs (under valgrind the link would tick many times).
        view().displayLink()->stop();
        return viewController() && !viewController()->traceLayers().empty() ? std::string()
                                                                            : "the analyser's window has no trace";
    }

    // Readies the window, or skips the benchmark with the reason it cannot.
    bool prepareOrSkip(benchmark::State &state)
    {
        const std::string failure = prepare();
        if (!failure.empty())
            state.SkipWithError(failure.c_str());
        return failure.empty();
    }

    MeterWindow &window() const { return *dynamic_cast<MeterWindowCompanions *>(meter->companions())->window(); }
    ZEPLayerView &view() const { return *window().contentView(); }
    SpectrumViewController *viewController() const
    {
        return dynamic_cast<SpectrumViewController *>(
            dynamic_cast<MeterWindowCompanions *>(meter->companions())->viewController());
    }

    void feedUpTo(quint64 frames, MovingSpectrumSound &sound)
    {
        for (; fed + windowBlockFrames <= frames; fed += windowBlockFrames) {
            std::generate_n(block->channel(0), windowBlockFrames, [&] { return sound.next(); });
            meter->analyze(*block);
        }
    }

    // The view controller's display frame and, when a trace changed, the
    // repaint; whether it painted.
    bool frame()
    {
        viewController()->updateWithDuration(1.0 / 60);
        const auto &layers = viewController()->traceLayers();
        if (std::none_of(layers.begin(), layers.end(), [](const auto &layer) { return layer->needsDisplay(); }))
            return false;
        const quint64 frames = view().frameCount();
        while (view().frameCount() == frames)
            QApplication::processEvents();
        return true;
    }
    // A frame measured: never inlined, so that callgrind can count the
    // measured frames alone (--toggle-collect='*measuredFrame*'), without
    // the settling ones that compile the software rasteriser's shaders.
    [[gnu::noinline]] bool measuredFrame() { return frame(); }
};

void AnalyserWindowFrame(benchmark::State &state)
{
    application();
    AnalyserWindow analyser;
    if (!analyser.prepareOrSkip(state))
        return;
    MovingSpectrumSound sound;
    quint64 frames = 0;
    // A second to settle: the first analyses made and drawn. A window that
    // drew none of them on moving sound measures nothing.
    quint64 settlingPainted = 0;
    for (int i = 0; i < 60; ++i) {
        analyser.feedUpTo(++frames * framesPerDisplayFrame, sound);
        settlingPainted += analyser.frame() ? 1 : 0;
    }
    if (settlingPainted == 0) {
        state.SkipWithError("the analyser drew no frame of the moving sound");
        return;
    }
    // Every run's measured frames in this process: what callgrind counts.
    static quint64 measuredInProcess = 0;
    quint64 painted = 0, measured = 0;
    for (auto _ : state) {
        analyser.feedUpTo(++frames * framesPerDisplayFrame, sound);
        painted += analyser.measuredFrame() ? 1 : 0;
        ++measured;
    }
    measuredInProcess += measured;
    state.counters["painted"] = double(painted) / double(std::max<quint64>(measured, 1));
    state.counters["frames_in_process"] = double(measuredInProcess);
}

// What the analyser's two rulers work out each time they draw onto the
// frame (a layer that draws quicker than composing its image draws anew
// every frame): their labels, measured and placed.
// Never inlined, so that callgrind can count it alone
// (--toggle-collect='*rulerLabelCount*').
[[gnu::noinline]] std::size_t rulerLabelCount(const SpectrumViewController &controller)
{
    return controller.amplitudeRuler()->placedLabels().size() + controller.frequencyRuler()->placedLabels().size();
}

void AnalyserRulerLabels(benchmark::State &state)
{
    application();
    AnalyserWindow analyser;
    if (!analyser.prepareOrSkip(state))
        return;
    const SpectrumViewController &controller = *analyser.viewController();
    std::size_t labels = 0;
    for (auto _ : state) {
        labels = rulerLabelCount(controller);
        benchmark::DoNotOptimize(labels);
    }
    state.counters["labels"] = double(labels);
}

// 2^12 / 2 = 2048 and 2^16 / 2 = 32768 bands.
BENCHMARK(SpectrumVertices)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpectrumFrame)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(AnalyserRulerLabels)->Unit(benchmark::kMicrosecond);
BENCHMARK(AnalyserWindowFrame)->MeasureProcessCPUTime()->MinTime(2)->Unit(benchmark::kMicrosecond);

} // namespace
