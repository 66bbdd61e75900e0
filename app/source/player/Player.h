#pragma once

#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "files/playback/ZEPPreparedAudioFile.h"
#include "foundation/observation/ZEPObservations.h"
#include "foundation/system/ZEPError.h"
#include "graph/ZEPConductorAudioProcessorDelegate.h"
#include "player/PlayerSongReader.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PlayerPlaylistModel;
class PlayerPlaylistRestore;
class PlayerSong;
class PlayerTransport;
class PlayerWindow;
class QMainWindow;
class QMimeData;
class QPropertyAnimation;
class QTimer;
class QUrl;
class PlayerChain;
class ZEPAudioFileReader;
class ZEPConductorAudioProcessor;
class ZEPConductorLandmark;
class ZEPObservableUserDefaults;
class ZEPSettingBindings;
class ZEPUserDefaults;

/*
    The player: plays the songs of a persistent playlist through the
    meters as the "player" source of the stream. It owns the playlist
    (stored as bookmarks under "playerPlaylist"), its window (which
    carries the main menu as its menu bar) and drives two processors of
    the shared stream: the file playback generator "player" and the
    transport "conductor".

    A song change makes the song current at once (its title shows) and
    opens its file away from the main thread (`PlayerSongReader::open`:
    opened, its volume asked and its first buffer read), so that a slow or
    stalled disk holds no window; once the file is in,
    it stops and unbuilds the stream, gives the generator the file (and
    the converter its rate, the end landmark its length), then builds and
    starts the stream again, and starts the transport when the user asked
    for playback meanwhile (Play, Next or Previous while playing, a double
    click, the end of a song); the file it replaces is closed away from
    the main thread too. An opening overtaken by another choice, by the
    song's removal or by the player going is dropped. A file that cannot
    be opened (deleted or replaced since it was listed) is told as a song
    that cannot be read is; the song stays current without a file, so
    Next and Previous go on from its place, and Play tries it again. A
    song whose volume does not answer is told so, waits for it (the title
    says so) and plays once it answers, unless another song is chosen or
    Stop pressed meanwhile, which ends the wait as a failure does. The
    transport
    stops itself at the end of a song on the render thread: the player
    only notes it there, and handles it on the main thread when the
    transport announces that it stopped, by the repeat mode ("none",
    "all", "one"). Playing on from a place (Play after Pause, a song's
    start, a seek on the position bar) goes through `PlayerTransport`: the
    transport stands at the place until the generator has read it. While
    a song's file is opened or its place read, the title is followed by
    the "reading…" a row being read shows.

    What plays reaches only the meters whose traces measure a player
    bundle; while none does, the window says so (see updateSourceNote).

    Songs are read away from the main thread (`PlayerSongReader`): added,
    dropped and restored songs show at once, named by their files, as
    being read, and take their metadata when read; one that cannot be read
    leaves the list then. A song being read can be removed or moved, but
    not played: the transport passes over it. The stored playlist holds
    every song, read or not (an added one by its path until read). What
    was read comes back in batches: each takes one change of the table
    (its rows have one height, so no change measures them) and at most one
    store of the playlist a short while later, so the main thread's cost
    stays the same for each song however long the list.

    The delegate hands it the stream's chain (`PlayerChain`), which it
    holds weakly, and it shares the ownership of the chain's conductor,
    which stays the same through every rebuild of the stream (its position
    and running state too), so playback goes on across them. A song change holds the stream's
    control mutex for its whole stop ... start sequence, so no other
    rebuild runs between its steps. Should the stream go first, the
    player's controls drive a conductor that renders for no one.
    Main thread, except `conductorDidStop`.
*/
class Player : public QObject, public ZEPConductorAudioProcessorDelegate
{
    Q_OBJECT

public:
    struct Key
    {
        static inline const QString playerWidth = QStringLiteral("playerWidth");
        static inline const QString playerPlaylistVisible = QStringLiteral("playerPlaylistVisible");
        static inline const QString playerPlaylistHeight = QStringLiteral("playerPlaylistHeight");
        static inline const QString playerTopLeft = QStringLiteral("playerTopLeft");
        static inline const QString playerVisible = QStringLiteral("playerVisible");
        static inline const QString playerRepeatMode = QStringLiteral("playerRepeatMode");
        static inline const QString playerVolume = QStringLiteral("playerVolume");
        static inline const QString playerPlaylist = QStringLiteral("playerPlaylist");
    };
    // The player's registered defaults (the playlist has none).
    static QVariantMap registeredDefaults();

    // Registers the defaults, restores the playlist (listed a slice at a
    // time, its songs being read; the entries that cannot be read leave
    // the list and are told once, with their count, when all are read,
    // and the list is then stored without them: PlayerPlaylistRestore)
    // and shows the window when "playerVisible" is true.
    Player(ZEPUserDefaults &defaults, std::weak_ptr<PlayerChain> chain, QObject *parent = nullptr);
    ~Player() override;

    QMainWindow *window() const noexcept;
    PlayerWindow *playerWindow() const noexcept { return window_.get(); }
    // The chain's processors when there were (the generator while the
    // chain lives); null otherwise.
    ZEPConductorAudioProcessor *conductor() const noexcept { return conductor_.get(); }
    ZEPAudioFileAudioGenerator *generator() const noexcept;

    const std::vector<std::shared_ptr<PlayerSong>> &songs() const noexcept { return songs_; }
    PlayerSong *currentSong() const noexcept { return currentSong_; }
    // The song change (see above); the song must be in the playlist or null.
    // The transport starts with it only when asked for before it is in.
    void setCurrentSong(PlayerSong *song);
    // Whether the current song's file is being opened (or waits for its
    // volume).
    bool isOpeningSong() const noexcept { return opening_.has_value(); }
    // Whether this song is current and the transport runs or is about to
    // (its place being read).
    bool isPlaying(const PlayerSong *song) const noexcept;
    // Whether the transport runs, or starts once the song being opened is in.
    bool isPlayingOrAboutTo() const noexcept;
    // The playlist becomes `songs`, numbered from 1.
    void setSongs(std::vector<std::shared_ptr<PlayerSong>> songs);
    // Stores the playlist under "playerPlaylist": every song, an added one
    // by its path until it is read.
    void updatePlaylist();
    // The title line as shown, without its styles.
    QString titleText() const;
    // The remaining time of the current song: "-m:ss", or "--:--" without one.
    QString elapsedRemaining() const;
    void updateElapsedRemaining();
    // While the transport runs and no meter measures the player (each
    // trace keeps the source it was made with), the footer says how to
    // meter what plays; otherwise it says nothing.
    void updateSourceNote();

    // At quit: stores whether the window was shown before the quit closed
    // the windows, so it opens again at the next launch, and the playlist
    // when a store is due.
    void applicationWillTerminate();

    // Commands (buttons, menu items, shortcuts).
    void showWindow();
    void play();
    void stop();
    void togglePlayback();
    void previous();
    void next();
    void toggleRepeatMode();
    // Shows or hides the playlist; the window grows or shrinks below its
    // top edge by the playlist's stored height.
    void togglePlaylist();
    // Whether the window is still growing or shrinking for the playlist.
    bool isResizingForPlaylist() const;
    // Opens the file panel; the files chosen are added at the end, the
    // playlist shown, and those that cannot be read are told in one alert.
    void add();
    // Removes the selected rows.
    void remove();
    // Plays the song of the row from its start.
    void doubleClick(int row);

    // Appends songs being read of the files and stores the playlist; once
    // all are read, `whenRead` (may be null) gets the failures. Files past
    // what the playlist holds (PlayerPlaylistRestore::maximumSongs) are
    // not added, and told.
    void addURLs(const QList<QUrl> &urls, PlayerSongReader::Done whenRead = {});
    // The alert for songs added together that could not be read: the one
    // failure's own, or one that names each file with its reason. Null for
    // none.
    static ZEPErrorRef problemOfUnreadSongs(const std::vector<PlayerSongReader::Failure> &failures);
    // A drop between rows at `position`: files become songs being read
    // there, dragged rows move there. False for a payload it cannot take.
    bool acceptDrop(const QMimeData &data, quint64 position);

    // Render thread: notes the stop for the main thread and returns; it
    // allocates nothing and calls nothing on the conductor.
    void conductorDidStop(ZEPConductorAudioProcessor *conductor) noexcept override;
    // Whether a stop is noted and not yet handled.
    bool isStopPending() const noexcept { return stopPending_.load(std::memory_order_acquire); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectControls();
    void conductorRunningChanged();
    // Play or Pause, by whether the transport runs or is about to.
    void showPlayOrPause();
    // Makes the song current and opens its file; `startOnceOpened` runs
    // the transport from the start once it is in.
    void openSong(PlayerSong *song, bool startOnceOpened);
    void songOpened(quint64 opening, ZEPPreparedAudioFile file, const ZEPErrorRef &error);
    void volumeNotAnswering(quint64 opening, const ZEPErrorRef &error);
    // Stop while the current song waits for its volume: the opening is let go.
    void endWaitForVolume();
    // The current song's file could not be opened, or the wait for it ended.
    void keepFailedSong(bool askedToPlay);
    // Whether the chain holds the current song's file.
    bool isCurrentSongLoaded() const;
    static void tellNotOpened(const ZEPErrorRef &error);
    // Tells, as an opening that does not answer, each file played whose
    // read has waited longer than an opening's step may (a volume that
    // stopped answering while it played), once, also after it was let go.
    void tellStalledReads();
    // Tells once a song that its volume is slower than it, when the
    // transport paused for its audio a second time.
    void tellTooSlowOnce();
    // Watches the read of the file the chain holds now.
    void watchCurrentRead();
    // Gives the chain the file (none for none); false when the stream
    // could not be stopped, the chain then keeping what it had. The file
    // the chain lets go, or this one when not taken, is closed away from
    // the main thread.
    bool loadFile(ZEPPreparedAudioFile file);
    // The current song becomes `song` (null for none), its file accessed.
    void makeCurrent(PlayerSong *song);
    void songEnded();
    void startFromBeginning();
    // Back to the start of the song; one playing plays on from there.
    void rewind();
    void restoreFrame();
    void storeFrame();
    // The heights the user may give the window (see PlayerWindowLayout).
    void applyResizeLimits();
    void showTitle();
    void showRepeatMode();
    void removeRows(const QList<quint64> &rows);
    // Takes the songs at `positions` (ascending) out of the list, and only
    // their rows out of the table.
    void removeSongsAt(const std::vector<qsizetype> &positions);
    // Each song from `position` on numbered by its place, from 1.
    void numberSongsFrom(std::size_t position);
    // Found by the song's number first, so a song in the list costs the
    // same wherever it is.
    qsizetype positionOf(const PlayerSong *song) const;
    // The first song read from `position` on, going by `step` (1 or -1);
    // -1 when there is none.
    qsizetype readSongFrom(qsizetype position, qsizetype step) const;
    // Songs being read of the files, in their order.
    static std::vector<std::shared_ptr<PlayerSong>> songsToRead(const QList<QUrl> &urls);
    // Songs handed to the reader came back (see PlayerSongReader).
    void songsRead(const PlayerSongReader::Batch &batch);
    // Stores the playlist a short while from now, once for all the songs
    // read by then.
    void storePlaylistSoon();
    // Songs of the stored playlist being restored, at the end of the list.
    void appendSongs(const std::vector<std::shared_ptr<PlayerSong>> &songs);
    // The first of `urls` that the playlist has room for; the others are
    // told (logged and alerted).
    QList<QUrl> urlsThatFit(const QList<QUrl> &urls) const;

    ZEPUserDefaults &defaults_;
    std::weak_ptr<PlayerChain> chain_;
    // Before the window: its position bar uses the conductor to the end.
    std::shared_ptr<ZEPConductorAudioProcessor> conductor_;
    // Before the window too: its position bar starts the transport through it.
    std::unique_ptr<PlayerTransport> transport_;
    std::vector<std::shared_ptr<PlayerSong>> songs_;
    PlayerSong *currentSong_ = nullptr;
    // The song whose file the chain holds (the current one once opened).
    std::weak_ptr<PlayerSong> loadedSong_;
    // The opening of the current song's file under way: its number (only
    // the latest counts), whether the transport then starts, and whether
    // its volume was told not to answer.
    struct Opening
    {
        quint64 number = 0;
        bool start = false;
        bool waitingForVolume = false;
    };
    std::optional<Opening> opening_;
    quint64 openings_ = 0;
    // The current song failed to open when asked to play: Next and Previous
    // play on.
    bool failedAskedToPlay_ = false;
    // The reads of the files played, watched until their loads are gone.
    struct WatchedRead
    {
        std::weak_ptr<const ZEPAudioFileAudioGenerator::ReadingSince> since;
        QString fileName;
        bool told = false;
    };
    std::vector<WatchedRead> watchedReads_;
    // The file whose audio last ran out while it played, and how often.
    std::weak_ptr<ZEPAudioFileReader> slowFile_;
    int slowFileRanOut_ = 0;
    std::unique_ptr<PlayerWindow> window_;
    // Whether the window was last closed by a quit rather than by the user.
    bool closedByQuit_ = false;
    std::unique_ptr<PlayerPlaylistModel> playlistModel_;
    std::unique_ptr<ZEPObservableUserDefaults> observableDefaults_;
    std::unique_ptr<ZEPSettingBindings> bindings_;
    QTimer *timer_ = nullptr;
    // Runs while a store of the playlist is due.
    QTimer *playlistStore_ = nullptr;
    QPropertyAnimation *playlistAnimation_ = nullptr;
    std::shared_ptr<ZEPConductorLandmark> endLandmark_;
    std::atomic<bool> stopPending_{false};
    ZEPObservations observations_;
    // The stored playlist being listed and read at the start.
    std::unique_ptr<PlayerPlaylistRestore> restore_;
    // Last: destroyed first, so nothing read comes back to a player going.
    std::unique_ptr<PlayerSongReader> reader_;
};
