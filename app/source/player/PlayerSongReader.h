#pragma once

#include "files/playback/ZEPPreparedAudioFile.h"
#include "foundation/system/ZEPError.h"
#include "player/PlayerSong.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class ZEPAudioFileReader;

/*
    Reads the player's songs away from the main thread, so that a file on
    a slow or stalled disk holds no window: the songs handed in together
    (being read) are read one after the other on a serial queue of their
    own, so a stalled file holds back only those handed in with it. What
    was read comes back on the main thread to the callback given at
    creation in batches: all that came back since the main thread last
    took it, in the order each queue read it, so the main thread's cost
    stays with the songs, however fast they are read. A queue ends itself,
    from its own thread, once its songs are read.

        PlayerSongReader reader([this](const PlayerSongReader::Batch &batch) { songsRead(batch); });
        reader.read(songs, [](const std::vector<PlayerSongReader::Failure> &failures) { ... });

    The file of a song to play is opened the same way, on a thread of its
    own: opened, its volume asked and its first buffer read
    (ZEPPreparedAudioFile, in pieces), so that giving it to the player's
    chain touches no disk. Each choice of another file opens at once,
    whatever an earlier opening waits for; an opening overtaken (or whose
    choice was dropped) stops at its next step and lets its file go, and
    only the newest choice comes back, to the callback handed in with it,
    with the file or why it could not be opened:

        reader.open(*song, [this](ZEPPreparedAudioFile file, const ZEPErrorRef &error) { ... },
                    [this](const ZEPErrorRef &notAnswering) { ... });

    A file chosen again while it is being opened is not opened twice: its
    opening serves the newest choice. An opening whose volume has
    delivered nothing for `answerLimit` (no step begun, no piece of the
    first buffer read: the limit starts again whenever the volume
    delivers, so a slow volume is waited for) is told to its choice, once
    (the second callback: PlayerSongError::NotAnswering, naming the
    file), even when a newer choice overtook it. The opening goes on: once
    the volume answers, the file comes back to the newest choice of it,
    as any file opened does; an overtaken one is let go. A choice of a
    file whose opening was so told is told again at once and served by
    that opening. So each opening a volume holds keeps one thread, however
    many choices are made.

    Files let go (the one the player's chain held, one opened too late or
    overtaken, one kept for a reader gone) close on a queue of their
    volume's (`release`; the volume noted when the file was opened), never
    on the main thread nor on an opening's thread: a close that a stalled
    volume holds waits there without holding an opening or a close on
    another volume.

    The queue reads from copies of each song's `source` and never touches
    the songs: a song let go meanwhile is left out of its batch.

    Destroying the reader waits for no reading: nothing comes back after
    it, readings and openings not yet begun are never begun (files handed
    back are still closed), and a queue's thread that a stalled file
    holds is left to finish on its own (it holds only what it shares with
    the reader). Main thread.
*/
class PlayerSongReader
{
public:
    // A song handed in and what was read of it: the song read (null when
    // its file could not be read) or the reason.
    struct Outcome
    {
        std::shared_ptr<PlayerSong> song;
        std::shared_ptr<PlayerSong> read;
        ZEPErrorRef error;
    };
    using Batch = std::vector<Outcome>;
    using Delivery = std::function<void(const Batch &batch)>;
    // A song whose file could not be read, named by its URL, and why.
    struct Failure
    {
        QUrl URL;
        ZEPErrorRef error;
    };
    // Once every song of one `read` came back: the failures among them, in
    // their order.
    using Done = std::function<void(const std::vector<Failure> &failures)>;
    // What reads one song on the queue: `PlayerSong::songReadFrom` unless
    // replaced. Tests put in one that holds a reading back; a reader keeps
    // the one set when it was made. Null sets the default again.
    using Reading = std::function<std::shared_ptr<PlayerSong>(const PlayerSong::Source &source, ZEPErrorRef *error)>;
    static void setReading(Reading reading);
    // The steps of opening a song's file to play, and of letting one go;
    // `firstBufferPiece` comes before each piece of the first buffer after
    // the first.
    enum class Step
    {
        opening,
        volume,
        firstBuffer,
        firstBufferPiece,
        release
    };
    // Runs on the opening queue before each step of the file at `url`
    // (`file`: the file opened, null before it is); nothing unless set.
    // Tests hold a step back with it, as a stalled volume would. Replaced
    // as `setReading`.
    using StepWait = std::function<void(Step step, const QUrl &url, const std::shared_ptr<ZEPAudioFileReader> &file)>;
    static void setStepWait(StepWait wait);
    // How long an opening may go without its volume delivering anything
    // before the volume is told not to answer. Tests shorten it; set as
    // `setReading`, zero setting the default again.
    static constexpr std::chrono::milliseconds answerLimit{8000};
    static void setAnswerLimit(std::chrono::milliseconds limit);
    // The answer limit this reader was made with.
    std::chrono::milliseconds notAnsweringAfter() const;

    explicit PlayerSongReader(Delivery delivery);
    ~PlayerSongReader();

    PlayerSongReader(const PlayerSongReader &) = delete;
    PlayerSongReader &operator=(const PlayerSongReader &) = delete;

    // Reads the songs in their order; `done` (may be null) follows them.
    void read(const std::vector<std::shared_ptr<PlayerSong>> &songs, Done done = {});
    // The file opened to play, or (its reader null) why it could not be.
    using Opened = std::function<void(ZEPPreparedAudioFile file, const ZEPErrorRef &error)>;
    // The file's volume has delivered nothing for the answer limit; its
    // opening goes on.
    using NotAnswering = std::function<void(const ZEPErrorRef &error)>;
    // Opens the song's file; `opened` gets it on the main thread unless a
    // newer choice of another file overtakes it or the choice is dropped;
    // `notAnswering` is told of a volume that does not answer, even then.
    void open(const PlayerSong &song, Opened opened, NotAnswering notAnswering = {});
    // Drops the newest choice: its opening stops at its next step, and its
    // file, once in, is let go.
    void dropChoice();
    // Closes the file on the closing queue of its volume (null: nothing).
    void release(std::shared_ptr<ZEPAudioFileReader> file);

private:
    // A song read on a queue, kept for the main thread; or, with `then`,
    // what follows the songs of one `read`; or, with `opened`, a file
    // opened to play (or why it could not be) for that callback. The file
    // is kept apart from the callback, so one not handed over is let go
    // to its queue.
    struct Kept
    {
        std::weak_ptr<PlayerSong> song;
        std::shared_ptr<PlayerSong> read;
        ZEPErrorRef error;
        std::function<void()> then;
        ZEPPreparedAudioFile file;
        Opened opened;
    };
    class Shared;

    std::shared_ptr<Shared> shared_;
};
