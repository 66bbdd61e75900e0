// The file playback generator's real-time render: 512-frame blocks played
// forward through a 60-second stereo file (made once by sox), with the
// prefetch loading on the disk thread meanwhile. The goal: well under a
// microsecond a frame and no allocation on the render side (a block that
// allocates fails the run). Instructions per block: run under
//   valgrind --tool=callgrind build-bench/bench/FilePlaybackBench
#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "graph/ZEPAudioBus.h"
#include "graph/ZEPAudioConnection.h"
#include "support/AllocationCounter.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr quint64 playbackBlockFrames = 512;

const QString &playbackBenchFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        QString file = folder.filePath(QStringLiteral("minute.wav"));
        QProcess::execute(QStringLiteral("/usr/bin/sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                           QStringLiteral("2"), file, QStringLiteral("synth"), QStringLiteral("60"),
                           QStringLiteral("sine"), QStringLiteral("1000")});
        return file;
    }();
    return path;
}

void BM_FilePlaybackRender(benchmark::State &state)
{
    std::shared_ptr<ZEPAudioFileReader> reader =
        ZEPAudioFileReader::readerWithURL(QUrl::fromLocalFile(playbackBenchFile()));
    if (!reader) {
        state.SkipWithError("the file could not be read");
        return;
    }
    ZEPAudioConnection output;
    output.setSampleRate(48000);
    output.setNumberOfChannels(2);
    output.setMaxFrames(playbackBlockFrames);
    auto generator = ZEPAudioProcessor::make<ZEPAudioFileAudioGenerator>();
    generator->outputBus()->setConnection(&output);
    generator->setAudioFile(reader);
    if (!generator->initializeForRender()) {
        state.SkipWithError("the generator could not be initialised");
        return;
    }
    auto block = ZEPAudioBufferList::create(2, playbackBlockFrames);
    ZEPAudioStreamRenderInfo info;
    info.setRunning(true);
    generator->prepareForPlaybackFromFrame(0);
    qint64 frame = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        AllocationCounter counter;
        info.setSampleTime(frame);
        generator->render(*block, *generator->outputBus(), info);
        allocations += counter.count();
        benchmark::DoNotOptimize(block->channel(0));
        frame = (frame + qint64(playbackBlockFrames)) % qint64(reader->frames());
    }
    if (allocations != 0)
        state.SkipWithError("the render allocated");
    state.SetItemsProcessed(state.iterations() * qint64(playbackBlockFrames));
    (void)generator->uninitialize();
}
BENCHMARK(BM_FilePlaybackRender);

} // namespace
