// Adding 1,000 files to the player's playlist at once (the open panel's
// answer): the main thread lists them as songs being read and the table
// reloads once; a queue of their own reads each file's bookmark and
// metadata away from the main thread, and each song takes what was read
// when it comes back, the added ones stored. Two figures: the main
// thread's hold for the add (`BM_PlayerAddThousandFiles`) and the time
// until every song is read, the main loop turning
// (`BM_PlayerAddThousandFilesUntilRead`). The files are one short WAVE
// copied 1,000 times in the temporary folder. The player is made as the
// application makes it, over the stream of a delegate with private
// defaults (the stream is not started: adding files does not touch the
// chain).
//
// Dropping a folder of 100,000 files on the playlist (the model's drop, as
// the table hands it), alone and with a DDP image's files among them: the
// folder is no DDP image (more items than any holds) and is refused, once
// read, after one listing cut at 10,001 items. The figure: the main
// thread's hold for the drop. The case fails when the folder is added.
//
// Dropping a file whose reading a stalled disk holds (held here until the
// drop has returned and the reading has begun): the main thread's hold
// for the drop. The case fails when the song was read before the drop
// returned.
#include "application/ApplicationDelegate.h"
#include "meters/settings/ApplicationLists.h"
#include "player/Player.h"
#include "player/PlayerSong.h"
#include "player/PlayerSongReader.h"
#include "stream/Stream.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/ProgramProcess.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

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

bool playerBenchAllRead(const Player &player)
{
    return std::none_of(player.songs().begin(), player.songs().end(),
                        [](const auto &song) { return song->isBeingRead(); });
}

// The main thread's hold for the add, or with `untilRead` the time until
// every song is read.
void PlayerAddThousandFiles(benchmark::State &state, bool untilRead)
{
    const QList<QUrl> &urls = playlistBenchFiles();
    PlayerBenchProgram program;
    if (!program.stream) {
        state.SkipWithError("no stream");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // No songs of the last round are restored, to be read meanwhile.
        (void)program.defaults.setObject(QVariantList{}, Player::Key::playerPlaylist);
        auto player = std::make_unique<Player>(program.defaults, program.stream);
        bool read = false;
        QEventLoop loop;
        state.ResumeTiming();
        player->addURLs(urls, [&read, &loop](const ZEPErrorRef &) {
            read = true;
            loop.quit();
        });
        if (untilRead && !read)
            loop.exec();
        state.PauseTiming();
        if (!read && !spinMainLoopUntil([&read] { return read; }))
            state.SkipWithError("the songs were not read");
        if (player->songs().size() != std::size_t(urls.size()) || !playerBenchAllRead(*player))
            state.SkipWithError("not every file was added");
        player.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * urls.size());
}

void BM_PlayerAddThousandFiles(benchmark::State &state)
{
    PlayerAddThousandFiles(state, false);
}
// A fixed count: each round's reading, not timed, takes far longer than
// the add, and the count Google Benchmark would pick for the add alone
// would take hours.
BENCHMARK(BM_PlayerAddThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PlayerAddThousandFilesUntilRead(benchmark::State &state)
{
    PlayerAddThousandFiles(state, true);
}
BENCHMARK(BM_PlayerAddThousandFilesUntilRead)->Unit(benchmark::kMillisecond);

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
        state.PauseTiming();
        const bool read = spinMainLoopUntil([&player] { return playerBenchAllRead(player); });
        state.ResumeTiming();
        if (!read || !player.songs().empty()) {
            state.SkipWithError("the folder was added");
            return;
        }
    }
}
// Fixed counts, as for the add above.
BENCHMARK_CAPTURE(PlayerDropCrowdedFolder, Songs, false)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(PlayerDropCrowdedFolder, WithDDPImage, true)->Unit(benchmark::kMillisecond)->Iterations(10);

// Holds every reading of the players made while it is installed until
// `release`; counts the readings held.
class PlayerBenchStalledDisk
{
public:
    PlayerBenchStalledDisk()
    {
        PlayerSongReader::setReading([state = state_](const PlayerSong::Source &source, ZEPErrorRef *error) {
            std::unique_lock lock(state->mutex);
            ++state->held;
            state->changed.wait(lock, [&state] { return state->released; });
            lock.unlock();
            return PlayerSong::songReadFrom(source, error);
        });
    }
    ~PlayerBenchStalledDisk()
    {
        release();
        PlayerSongReader::setReading(nullptr);
    }
    int held() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->held;
    }
    void hold()
    {
        std::lock_guard lock(state_->mutex);
        state_->released = false;
    }
    void release()
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->released = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int held = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

void BM_PlayerDropStalledFile(benchmark::State &state)
{
    const QList<QUrl> &urls = playlistBenchFiles();
    PlayerBenchProgram program;
    if (!program.stream) {
        state.SkipWithError("no stream");
        return;
    }
    PlayerBenchStalledDisk disk;
    Player player(program.defaults, program.stream);
    QMimeData dropped;
    dropped.setUrls({urls.front()});
    for (auto _ : state) {
        disk.hold();
        const int heldBefore = disk.held();
        benchmark::DoNotOptimize(player.acceptDrop(dropped, 0));
        state.PauseTiming();
        const bool heldWhileDropped = player.songs().size() == 1 && player.songs()[0]->isBeingRead()
                                      && spinMainLoopUntil([&disk, heldBefore] { return disk.held() > heldBefore; });
        disk.release();
        if (!heldWhileDropped || !spinMainLoopUntil([&player] { return playerBenchAllRead(player); })) {
            state.SkipWithError("the reading was not held while the drop ran");
            return;
        }
        player.setSongs({});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayerDropStalledFile)->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace
