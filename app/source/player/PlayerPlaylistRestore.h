#pragma once

#include "foundation/system/ZEPError.h"
#include "player/PlayerSongReader.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class PlayerSong;

/*
    Restores the stored playlist ("playerPlaylist": the songs' bookmarks
    in order) at the start, a slice of songs per turn of the event loop,
    so that however many songs the settings hold the windows answer while
    they are made, listed and handed to the reader. A playlist holds at
    most `maximumSongs` songs (what the settings can store beside the
    rest, and read back): stored ones past it are left out. Songs whose
    files are no longer found leave the list one by one as they are read,
    unlogged; once every restored song is read, they are told once, with
    their count and the first few files' names, in the log and an alert
    (the songs past the limit are told so at once). The stored list keeps
    them, since their volume may only be away, until the list next changes.

        restore_ = std::make_unique<PlayerPlaylistRestore>(stored, append, read);

    `append` lists each slice's songs (being restored); `read` hands songs
    to the player's reader with the callback that follows them. The
    slices are read one after the other, as one list would be (one
    reading thread at a time, however long the list); a song removed
    before its slice is read is not read. Until the last slice is listed,
    `pendingEntries` holds the stored entries not yet listed, so that a
    store of the playlist meanwhile keeps them. Main thread.
*/
class PlayerPlaylistRestore : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maximumSongs = 100000;
    // Songs made and listed per turn of the event loop.
    static constexpr qsizetype sliceSize = 500;

    using Songs = std::vector<std::shared_ptr<PlayerSong>>;
    using Append = std::function<void(const Songs &songs)>;
    using Read = std::function<void(const Songs &songs, PlayerSongReader::Done done)>;

    PlayerPlaylistRestore(const QVariant &stored, Append append, Read read, QObject *parent = nullptr);

    // The stored entries not yet listed, in their order, and their count.
    QVariantList pendingEntries() const;
    qsizetype pendingCount() const noexcept { return entries_.size() - next_; }
    // How many stored songs past the limit were left out.
    qsizetype leftOut() const noexcept { return leftOut_; }
    // Whether songs are still being listed or read.
    bool isRestoring() const noexcept { return next_ < entries_.size() || reading_ || !unread_.empty(); }

    // What is told of a restore: `missing` songs not found (some of them
    // named) and `leftOut` past the limit; null when both are none.
    static ZEPErrorRef problem(qint64 missing, const QStringList &someMissing, qint64 leftOut);

private:
    void appendSlice();
    // Hands the next slice listed to the reader unless one is being read.
    void readNextSlice();
    void sliceRead(const std::vector<PlayerSongReader::Failure> &failures);
    void finishWhenRead();
    static void tell(const ZEPErrorRef &problem);

    QVariantList entries_;
    qsizetype next_ = 0;
    qsizetype leftOut_ = 0;
    qint64 missing_ = 0;
    QStringList someMissing_;
    // The slices listed and not yet handed to the reader.
    std::deque<std::vector<std::weak_ptr<PlayerSong>>> unread_;
    bool reading_ = false;
    bool finished_ = false;
    Append append_;
    Read read_;
    QTimer slices_;
};
