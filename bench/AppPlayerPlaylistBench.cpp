// Adding 1,000 files to the player's playlist at once (the open panel's
// answer): each file is opened for its metadata and bookmarked, the table
// reloads once and the playlist is stored. The files are one short WAVE
// copied 1,000 times in the temporary folder. The goal: well under a
// second for the 1,000. The player is made as the application makes it,
// over the stream of a delegate with private defaults (the stream is not
// started: adding files does not touch the chain).
//
// Dropping a folder of 100,000 files on the playlist (the model's drop, as
// the table hands it), alone and with a DDP image's files among them: the
// folder is no DDP image (more items than any holds) and is refused after
// one listing cut at 10,001 items. The goal: no noticeable hold of the
// main thread. The case fails when the folder is added.
#include "application/ApplicationDelegate.h"
#include "meters/settings/ApplicationLists.h"
#include "player/Player.h"
#include "stream/Stream.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "support/ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QList<QUrl> &playlistBenchFiles()
{
    static QTemporaryDir folder;
    static const QList<QUrl> urls = [] {
        const QString first = folder.filePath(QStringLiteral("0.wav"));
        QProcess::execute(QStringLiteral("/usr/bin/sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                           QStringLiteral("2"), first, QStringLiteral("synth"), QStringLiteral("1"),
                           QStringLiteral("sine"), QStringLiteral("440")});
        QList<QUrl> list{QUrl::fromLocalFile(first)};
        for (int i = 1; i < 1000; ++i) {
            const QString copy = folder.filePath(QString::number(i) + QStringLiteral(".wav"));
            QFile::copy(first, copy);
            list.append(QUrl::fromLocalFile(copy));
        }
        return list;
    }();
    return urls;
}

// The application's parts a player stands on, with private defaults; the
// stream is made but not started.
struct PlayerBenchProgram
{
    // First: the parts below stand on the application.
    ZEPApplication &application = programprocess::application("AppPlayerPlaylistBench");
    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    ApplicationDelegate delegate{defaults};
    std::shared_ptr<Stream> stream;

    PlayerBenchProgram()
    {
        delegate.lists().load();
        stream = Stream::make(&delegate);
    }
};

void BM_PlayerAddThousandFiles(benchmark::State &state)
{
    const QList<QUrl> &urls = playlistBenchFiles();
    PlayerBenchProgram program;
    if (!program.stream) {
        state.SkipWithError("no stream");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto player = std::make_unique<Player>(program.defaults, program.stream);
        player->setSongs({});
        state.ResumeTiming();
        benchmark::DoNotOptimize(player->addURLs(urls));
        state.PauseTiming();
        if (player->songs().size() != std::size_t(urls.size()))
            state.SkipWithError("not every file was added");
        player.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * urls.size());
}
BENCHMARK(BM_PlayerAddThousandFiles)->Unit(benchmark::kMillisecond);

// A folder of 100,000 empty files, with a DDP image's identifier and map
// among them when `withImage`.
QUrl crowdedFolder(bool withImage)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(withImage ? QStringLiteral("image") : QStringLiteral("songs"));
    if (!QDir(path).exists()) {
        QDir().mkpath(path);
        for (int i = 0; i < 100000; ++i)
            QFile(path + QStringLiteral("/take%1.wav").arg(i)).open(QIODevice::WriteOnly);
        if (withImage)
            for (const char *name : {"DDPID", "DDPMS"})
                QFile(path + '/' + QLatin1String(name)).open(QIODevice::WriteOnly);
    }
    return QUrl::fromLocalFile(path);
}

void PlayerDropCrowdedFolder(benchmark::State &state, bool withImage)
{
    const QUrl url = crowdedFolder(withImage);
    PlayerBenchProgram program;
    if (!program.stream) {
        state.SkipWithError("no stream");
        return;
    }
    Player player(program.defaults, program.stream);
    player.setSongs({});
    QMimeData dropped;
    dropped.setUrls({url});
    for (auto _ : state) {
        benchmark::DoNotOptimize(player.acceptDrop(dropped, 0));
        if (!player.songs().empty()) {
            state.SkipWithError("the folder was added");
            return;
        }
    }
}
BENCHMARK_CAPTURE(PlayerDropCrowdedFolder, Songs, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlayerDropCrowdedFolder, WithDDPImage, true)->Unit(benchmark::kMillisecond);

} // namespace
