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
//
// A long playlist (`PlayerLongPlaylist`, 1,000 and 10,000 songs): the
// player window shown with its playlist, a drop of that many small WAVE
// files on the table (the model's drop, as the table hands it), and a
// start with as many stored songs (the player made as at the program's
// start). Each case reports the longest stretch of the main thread
// between two turns of its event loop (`longest_stretch_ms`, from a
// timer that ticks every millisecond), the main thread's CPU time until
// every song is read and stored (`main_thread_busy_ms`, the timer's own
// ticks included), the time until every song is read (the case's time)
// and the songs read per second. It fails unless every song is listed,
// read and stored.
//
// A start with a stored playlist of songs whose files are gone
// (`PlayerStoredMissingSongs`, 100,000 and 1,000,000 songs, as when the
// disk that held them went; a playlist holds at most 100,000): the player
// made as at the program's start, its window shown with its playlist,
// until the user is told of the songs left out. It reports the longest
// stretch of the main thread between two turns of its event loop
// (`longest_stretch_ms`), the main thread's CPU time (`main_thread_busy_ms`)
// and the time until told (the case's time). It fails unless the user is
// told once of the missing songs (and once of those past the limit) and no
// song is left listed.
//
// Removing every song of a long playlist (`PlayerLongPlaylistRemoveAll`,
// 10,000 songs, stored and read): the window shown with its playlist,
// every row selected and the Remove button clicked, as the user does it;
// `PlayerLongPlaylistSelectAllAndDelete` presses Ctrl+A and then Delete in
// the focused playlist instead, and also reports the Ctrl+A press's own
// time (`select_all_ms`). The figure: the longest stretch of the main
// thread from the click or the Delete key until the empty list is stored
// (`longest_stretch_ms`; the case's time is the click's or key's own). It
// fails unless every row was selected and the list is then empty and
// stored so.
#include "application/ApplicationDelegate.h"
#include "meters/settings/ApplicationLists.h"
#include "player/Player.h"
#include "player/PlayerPlaylistRestore.h"
#include "player/PlayerSong.h"
#include "player/PlayerSongBookmark.h"
#include "player/PlayerSongReader.h"
#include "player/PlayerWindow.h"
#include "stream/Stream.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/ProgramProcess.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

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
        player->addURLs(urls, [&read, &loop](const std::vector<PlayerSongReader::Failure> &) {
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

// `count` WAVE files of a hundredth of a second (one made by sox, copied).
QList<QUrl> playlistBenchShortFiles(int count)
{
    static QTemporaryDir folder;
    static QList<QUrl> urls;
    const QString first = folder.filePath(QStringLiteral("0.wav"));
    if (urls.isEmpty()) {
        QProcess::execute(QStringLiteral("/usr/bin/sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                           QStringLiteral("1"), first, QStringLiteral("synth"), QStringLiteral("0.01"),
                           QStringLiteral("sine"), QStringLiteral("440")});
        urls.append(QUrl::fromLocalFile(first));
    }
    for (qsizetype i = urls.size(); i < count; ++i) {
        const QString copy = folder.filePath(QString::number(i) + QStringLiteral(".wav"));
        QFile::copy(first, copy);
        urls.append(QUrl::fromLocalFile(copy));
    }
    return urls.mid(0, count);
}

// The stored playlist of `urls`, as the player keeps it.
QVariantList playlistBenchStored(const QList<QUrl> &urls)
{
    QVariantList stored;
    for (const QUrl &url : urls)
        stored.append(PlayerSongBookmark::bookmarkData(url).value_or(QByteArray()));
    return stored;
}

// The longest time the main thread spent between two ticks of a timer
// that asks for one every millisecond, while it lives.
class PlayerBenchStretchWatch
{
public:
    PlayerBenchStretchWatch()
    {
        ticks_.setTimerType(Qt::PreciseTimer);
        ticks_.setInterval(1);
        QObject::connect(&ticks_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        ticks_.start();
    }
    double longestMilliseconds() const { return double(longest_) / 1e6; }

private:
    QTimer ticks_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// The CPU time the calling thread has used, in milliseconds.
double playerBenchThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The player's window shown with its playlist, as the user sees it while
// songs come in.
void playerBenchShowPlaylist(Player &player)
{
    player.playerWindow()->show();
    if (!player.playerWindow()->playlistTable->isVisible())
        player.togglePlaylist();
    (void)spinMainLoopUntil([&player] { return !player.isResizingForPlaylist(); });
}

// The playlist stored, and the window and the playlist to be shown when
// the player is made.
void playerBenchStoreShownPlaylist(ZEPUserDefaults &defaults, const QVariantList &stored)
{
    (void)defaults.setObject(stored, Player::Key::playerPlaylist);
    (void)defaults.setObject(true, Player::Key::playerVisible);
    (void)defaults.setObject(true, Player::Key::playerPlaylistVisible);
}

// Whether every song is listed, read and stored.
bool playerBenchHoldsAll(const Player &player, const ZEPUserDefaults &defaults, int count)
{
    return player.songs().size() == std::size_t(count) && playerBenchAllRead(player)
           && defaults.objectForKey(Player::Key::playerPlaylist).toList().size() == count;
}

void PlayerLongPlaylist(benchmark::State &state, bool dropped)
{
    const int count = int(state.range(0));
    const QList<QUrl> urls = playlistBenchShortFiles(count);
    PlayerBenchProgram program;
    if (!program.stream) {
        state.SkipWithError("no stream");
        return;
    }
    const QVariantList stored = playlistBenchStored(urls);
    double longest = 0, seconds = 0, busy = 0;
    for (auto _ : state) {
        playerBenchStoreShownPlaylist(program.defaults, dropped ? QVariantList() : stored);
        std::optional<Player> player;
        if (dropped) {
            player.emplace(program.defaults, program.stream);
            playerBenchShowPlaylist(*player);
        }
        QMimeData data;
        data.setUrls(urls);
        QElapsedTimer clock;
        double busySince = 0;
        std::optional<PlayerBenchStretchWatch> watch;
        watch.emplace();
        // From the event loop, as the drop or the start comes.
        QTimer::singleShot(0, [&] {
            clock.start();
            busySince = playerBenchThreadMilliseconds();
            if (dropped)
                (void)player->playerWindow()->playlistTable->model()->dropMimeData(&data, Qt::CopyAction, 0, 0,
                                                                                   QModelIndex());
            else
                player.emplace(program.defaults, program.stream);
        });
        const bool read = spinMainLoopUntil(
            [&] { return player && player->songs().size() == std::size_t(count) && playerBenchAllRead(*player); },
            600000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        seconds += double(clock.nsecsElapsed()) / 1e9;
        // The store of the last songs read comes a moment later.
        (void)spinMainLoopUntil([&] { return playerBenchHoldsAll(*player, program.defaults, count); });
        busy += playerBenchThreadMilliseconds() - busySince;
        longest = std::max(longest, watch->longestMilliseconds());
        watch.reset();
        if (!read || !playerBenchHoldsAll(*player, program.defaults, count)) {
            state.SkipWithError("not every song was listed, read and stored");
            return;
        }
    }
    state.counters["longest_stretch_ms"] = longest;
    state.counters["main_thread_busy_ms"] = busy / double(state.iterations());
    state.counters["songs_per_second"] = double(count) * double(state.iterations()) / seconds;
}
// One round each: a round reads every song.
BENCHMARK_CAPTURE(PlayerLongPlaylist, Dropped, true)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(PlayerLongPlaylist, Stored, false)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PlayerStoredMissingSongs(benchmark::State &state)
{
    const qsizetype count = qsizetype(state.range(0));
    PlayerBenchProgram program;
    if (!program.stream) {
        state.SkipWithError("no stream");
        return;
    }
    QVariantList stored;
    stored.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        stored.append(PlayerSongBookmark::pathBookmarkData(
                          QUrl::fromLocalFile(program.folder.filePath(QStringLiteral("gone/%1.wav").arg(i))))
                          .value_or(QByteArray()));
    int told = 0;
    ZEPError::setPresenter([&told](const ZEPErrorRef &) { ++told; });
    double longest = 0, busy = 0;
    for (auto _ : state) {
        playerBenchStoreShownPlaylist(program.defaults, stored);
        (void)program.defaults.synchronize(); // the start finds the file saved
        told = 0;
        std::optional<Player> player;
        QElapsedTimer clock;
        double busySince = 0;
        std::optional<PlayerBenchStretchWatch> watch;
        watch.emplace();
        QTimer::singleShot(0, [&] {
            clock.start();
            busySince = playerBenchThreadMilliseconds();
            player.emplace(program.defaults, program.stream);
        });
        // The songs past the limit are told at once, the missing ones once read.
        const int toTell = count > PlayerPlaylistRestore::maximumSongs ? 2 : 1;
        const bool done = spinMainLoopUntil([&] { return told >= toTell; }, 600000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        busy += playerBenchThreadMilliseconds() - busySince;
        longest = std::max(longest, watch->longestMilliseconds());
        watch.reset();
        if (!done || told != toTell || !player->songs().empty()) {
            ZEPError::setPresenter(nullptr);
            state.SkipWithError("the songs left out were not told once");
            return;
        }
    }
    ZEPError::setPresenter(nullptr);
    state.counters["longest_stretch_ms"] = longest;
    state.counters["main_thread_busy_ms"] = busy / double(state.iterations());
}
BENCHMARK(BM_PlayerStoredMissingSongs)
    ->Arg(PlayerPlaylistRestore::maximumSongs)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// How the user removes every song: every row selected and the Remove
// button clicked, or Ctrl+A and the Delete key pressed in the focused
// playlist (the keys go through the application's routing, as the window
// system delivers them).
// Presses the key as the window system delivers it: to the window, where
// the application routes it.
void playerBenchPress(QWidget &window, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(window.windowHandle(), &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(window.windowHandle(), &up);
}

enum class PlayerBenchRemoval
{
    button,
    keys
};

void PlayerLongPlaylistRemoveAll(benchmark::State &state, PlayerBenchRemoval removal)
{
    const int count = int(state.range(0));
    const QList<QUrl> urls = playlistBenchShortFiles(count);
    PlayerBenchProgram program;
    if (!program.stream) {
        state.SkipWithError("no stream");
        return;
    }
    const QVariantList stored = playlistBenchStored(urls);
    double longest = 0, selectAll = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)program.defaults.setObject(stored, Player::Key::playerPlaylist);
        Player player(program.defaults, program.stream);
        playerBenchShowPlaylist(player);
        if (!spinMainLoopUntil([&] { return playerBenchHoldsAll(player, program.defaults, count); }, 600000)) {
            state.SkipWithError("not every song was listed, read and stored");
            return;
        }
        PlayerWindow &window = *player.playerWindow();
        QTableView &table = *window.playlistTable;
        if (removal == PlayerBenchRemoval::button) {
            table.selectAll();
        } else {
            QApplication::setActiveWindow(&window);
            table.setFocus();
            QElapsedTimer clock;
            clock.start();
            playerBenchPress(window, Qt::Key_A, Qt::ControlModifier);
            selectAll = std::max(selectAll, double(clock.nsecsElapsed()) / 1e6);
        }
        if (table.selectionModel()->selectedRows().size() != count) {
            state.SkipWithError("not every row was selected");
            return;
        }
        QElapsedTimer clock;
        std::optional<PlayerBenchStretchWatch> watch;
        watch.emplace();
        // From the event loop, as the click or the key comes.
        QTimer::singleShot(0, [&] {
            clock.start();
            if (removal == PlayerBenchRemoval::button)
                window.removeButton->click();
            else
                playerBenchPress(window, Qt::Key_Delete);
            state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        });
        const bool removed = spinMainLoopUntil([&] { return playerBenchHoldsAll(player, program.defaults, 0); });
        (void)waitForPostedEvents(); // the redraw after the removal
        longest = std::max(longest, watch->longestMilliseconds());
        watch.reset();
        state.ResumeTiming();
        if (!removed) {
            state.SkipWithError("the songs were not removed and the empty list stored");
            return;
        }
    }
    state.counters["longest_stretch_ms"] = longest;
    if (removal == PlayerBenchRemoval::keys)
        state.counters["select_all_ms"] = selectAll;
}

void BM_PlayerLongPlaylistRemoveAll(benchmark::State &state)
{
    PlayerLongPlaylistRemoveAll(state, PlayerBenchRemoval::button);
}
// One round: each reads every song first.
BENCHMARK(BM_PlayerLongPlaylistRemoveAll)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PlayerLongPlaylistSelectAllAndDelete(benchmark::State &state)
{
    PlayerLongPlaylistRemoveAll(state, PlayerBenchRemoval::keys);
}
BENCHMARK(BM_PlayerLongPlaylistSelectAllAndDelete)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
