// Reading a 10-minute 24-bit stereo WAVE file into float samples, whole,
// in 4096-frame blocks: our WAVE reader against libsndfile on the same
// file (made once by sox in the temporary folder). The goal: ours at least
// as fast. Both read through the system's file cache after the first pass,
// so the figures compare the readers, not the disk.
#include "files/ZEPAudioFileWAVEContent.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <vector>

namespace {

constexpr int blockFrames = 4096;

// The file, made on first use.
const QString &benchFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        QString file = folder.filePath(QStringLiteral("ten-minutes.wav"));
        QProcess::execute(QStringLiteral("/usr/bin/sox"),
                          {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                           QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("24"), file,
                           QStringLiteral("synth"), QStringLiteral("600"), QStringLiteral("whitenoise"),
                           QStringLiteral("gain"), QStringLiteral("-6")});
        return file;
    }();
    return path;
}

void BM_ZEPWAVERead(benchmark::State &state)
{
    const QUrl url = QUrl::fromLocalFile(benchFile());
    ZEPAudioFileWAVEContent content;
    content.setURL(url);
    if (!content.parse()) {
        state.SkipWithError("the file could not be read");
        return;
    }
    auto block = ZEPAudioBufferList::create(content.numberOfChannels(), blockFrames);
    for (auto _ : state) {
        for (quint64 frame = 0; frame < content.frames(); frame += blockFrames) {
            (void)block->setFrames(blockFrames); // within the capacity
            if (!content.getAudio(*block, frame)) {
                state.SkipWithError("a read failed");
                return;
            }
            benchmark::DoNotOptimize(block->channel(0));
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(content.frames()));
}

void BM_libsndfileRead(benchmark::State &state)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(benchFile()).constData(), SFM_READ, &info);
    if (!file) {
        state.SkipWithError("the file could not be read");
        return;
    }
    std::vector<float> block(std::size_t(blockFrames) * std::size_t(info.channels));
    for (auto _ : state) {
        sf_seek(file, 0, SEEK_SET);
        while (sf_readf_float(file, block.data(), blockFrames) > 0)
            benchmark::DoNotOptimize(block.data());
    }
    sf_close(file);
    state.SetItemsProcessed(state.iterations() * qint64(info.frames));
}

BENCHMARK(BM_ZEPWAVERead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libsndfileRead)->Unit(benchmark::kMillisecond);

} // namespace
