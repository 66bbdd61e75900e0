// Main-thread cost of one display frame of a bar level meter: two bars,
// each with an RMS fill and a peak line, whose levels change every frame.
// A frame is the display loop's update of the bars plus the repaint.
// Run on a display (xvfb-run -a); Mesa's software GL there is slower than
// a GPU, so read the result as an upper bound.

#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterBarsLayer.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/level/bars/LevelMeterViewController.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "ui/layers/ZEPLayerView.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr quint64 blockFrames = 512;

QApplication &application()
{
    static int argc = 1;
    static char name[] = "AppLevelMeterDrawBench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        ZEPLayerView::installDefaultSurfaceFormat();
        return new QApplication(argc, argv);
    }();
    return *app;
}

void BarLevelMeterFrame(benchmark::State &state)
{
    application();
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    ApplicationLists lists(defaults);
    lists.load();
    lists.install();
    auto mono = Bundle::bundle();
    mono->addChannelIndex(0);
    mono->setAvailable(true);

    auto meter = Meter::make<LevelMeter>();
    ZEPLayerView view;
    view.resize(410, 127);
    auto stack = std::make_shared<LevelMeterBarsLayer>();
    stack->setMeter(meter.get());
    view.layer()->addSublayer(stack);
    for (int b = 0; b < 2; ++b) {
        auto bar = LevelMeterBar::bar();
        meter->insertObject(bar, meter->countOfBars());
        for (const char *measurement : {"rms", "peak"}) {
            auto trace = MeterTrace::trace<LevelMeterTrace>();
            trace->setBundle(mono);
            trace->setMeasurement(QString::fromLatin1(measurement));
            trace->setBallistic(lists.ballisticForIdentifier(QStringLiteral("none")));
            trace->setStyle(QString::fromLatin1(measurement[0] == 'r' ? "solidBar" : "peakBar"));
            trace->setBarIdentifier(bar->identifier());
            if (!trace->initializeForSampleRate(48000, blockFrames)) {
                state.SkipWithError("a trace could not be initialised");
                return;
            }
            meter->Meter::insertObject(trace, meter->countOfTraces());
        }
    }
    stack->setFrame(LevelMeterViewController::barsFrame({0, 0, 410, 127}, 2, false));
    view.show();
    while (view.frameCount() == 0)
        QApplication::processEvents();

    auto block = ZEPAudioBufferList::create(1, blockFrames);
    float amplitude = 0.01f;
    for (auto _ : state) {
        amplitude = amplitude < 1 ? amplitude * 1.05f : 0.01f;
        std::fill(block->channel(0), block->channel(0) + blockFrames, amplitude);
        for (const auto &trace : meter->traces())
            trace->analyze(*block);
        stack->updateBars();
        const quint64 frames = view.frameCount();
        while (view.frameCount() == frames)
            QApplication::processEvents();
    }
    stack->setMeter(nullptr);
}

BENCHMARK(BarLevelMeterFrame)->Unit(benchmark::kMicrosecond);

} // namespace
