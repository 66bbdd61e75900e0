#pragma once

#include "foundation/system/ZEPError.h"
#include "player/PlayerSong.h"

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

    The file of a song to play is opened the same way, each on a queue of
    its own (a stalled one holds back no later choice), and comes back to
    the callback handed in with it:

        reader.open(*song, [this](const auto &file) { songOpened(file); });

    The queue reads from copies of each song's `source` and never touches
    the songs: a song let go meanwhile is left out of its batch.

    Destroying the reader waits for no reading: nothing comes back after
    it, readings not yet begun are never begun, and a queue's thread that
    a stalled file holds is left to finish on its own (it holds only what
    it shares with the reader). Main thread.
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
    // What opens a song's file to play it on its queue: the read facade
    // of the URL, null when no format reads it. Replaced as `setReading`.
    using Opening = std::function<std::shared_ptr<ZEPAudioFileReader>(const QUrl &url)>;
    static void setOpening(Opening opening);

    explicit PlayerSongReader(Delivery delivery);
    ~PlayerSongReader();

    PlayerSongReader(const PlayerSongReader &) = delete;
    PlayerSongReader &operator=(const PlayerSongReader &) = delete;

    // Reads the songs in their order; `done` (may be null) follows them.
    void read(const std::vector<std::shared_ptr<PlayerSong>> &songs, Done done = {});
    // The file opened to play (null when it cannot be opened).
    using Opened = std::function<void(const std::shared_ptr<ZEPAudioFileReader> &file)>;
    // Opens the song's file; `opened` gets it on the main thread.
    void open(const PlayerSong &song, Opened opened);

private:
    // A song read on a queue, kept for the main thread; or, with `then`,
    // what follows the songs of one `read`.
    struct Kept
    {
        std::weak_ptr<PlayerSong> song;
        std::shared_ptr<PlayerSong> read;
        ZEPErrorRef error;
        std::function<void()> then;
    };
    class Shared;

    std::shared_ptr<Shared> shared_;
};
