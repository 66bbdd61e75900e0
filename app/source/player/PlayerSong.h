#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

ZEP_DECLARE_ERROR_WITH_CODES(PlayerSongError, BookmarkNotMade = 1, BookmarkNotResolved = 2, NotRead = 3,
                             NotAnswering = 4, TooSlow = 5)

/*
    One entry of the player's playlist: an audio file held by its bookmark
    (what the playlist stores) and the file's display metadata (title,
    artist, album, format name, length), read once when the song is made.
    A song that cannot be read is not made: the caller gets the reason.

        auto song = PlayerSong::songWithURL(url, &error);      // files the user adds
        auto again = PlayerSong::songWithBookmark(song->bookmarkData(), &error);

    The playlist shows a song before its file is read, so that a slow or
    stalled disk holds no window: `songToRead` and `songToRestore` make a
    song that is being read, named by its file (a restored one shows the
    path its bookmark holds, unchecked), and the player reads it elsewhere
    (`PlayerSongReader`, with `songReadFrom` on its `source`) and gives it
    what was read with `takeReading`. A song being read has no bookmark
    of its own yet when it was added (the playlist stores it by its path
    meanwhile, `storedEntry`); one being restored keeps its stored
    bookmark.

    The player compares songs by identity and brackets every use of the
    file with `startAccessingSong` / `stopAccessingSong` (kept in pairs:
    `accessCount` counts the open brackets). A song is the main thread's,
    except while a thread making it holds it alone (the makers are
    reentrant).
*/
class PlayerSong
{
public:
    [[nodiscard]] static std::shared_ptr<PlayerSong> songWithURL(const QUrl &url, ZEPErrorRef *error = nullptr);
    [[nodiscard]] static std::shared_ptr<PlayerSong> songWithBookmark(const QByteArray &bookmark,
                                                                      ZEPErrorRef *error = nullptr);

    // A song being read, of a file the user adds, or of a stored bookmark.
    [[nodiscard]] static std::shared_ptr<PlayerSong> songToRead(const QUrl &url);
    [[nodiscard]] static std::shared_ptr<PlayerSong> songToRestore(const QByteArray &bookmark);
    // What a song being read is read from: its stored bookmark, else its
    // file.
    struct Source
    {
        QUrl URL;
        QByteArray bookmark;
    };
    Source source() const { return {URL_, bookmarkData_}; }
    // The song read from `source` (songWithBookmark, else songWithURL).
    [[nodiscard]] static std::shared_ptr<PlayerSong> songReadFrom(const Source &source, ZEPErrorRef *error = nullptr);
    bool isBeingRead() const noexcept { return beingRead_; }
    // This song, being read, takes what `read` holds of the file (its URL,
    // bookmark and metadata) and is read; its place in the list stays.
    void takeReading(const PlayerSong &read);

    // Stores the URL and reads the metadata; false with the reader's error.
    [[nodiscard]] bool setURL(const QUrl &url, ZEPErrorRef *error = nullptr);

    void startAccessingSong() { ++accessCount_; }
    void stopAccessingSong()
    {
        if (accessCount_ > 0)
            --accessCount_;
    }
    int accessCount() const noexcept { return accessCount_; }

    const QUrl &URL() const noexcept { return URL_; }
    const QByteArray &bookmarkData() const noexcept { return bookmarkData_; }
    // What the playlist stores for the song: its bookmark, or while an
    // added song is being read the bookmark of its path alone (empty for a
    // URL that is no local file).
    const QByteArray &storedEntry() const noexcept { return bookmarkData_.isEmpty() ? pathBookmark_ : bookmarkData_; }
    const QString &title() const noexcept { return title_; }
    const QString &format() const noexcept { return format_; }
    const QString &album() const noexcept { return album_; }
    const QString &artist() const noexcept { return artist_; }
    // Seconds.
    double length() const noexcept { return length_; }
    // The 1-based position in the playlist, set by the player.
    quint64 index() const noexcept { return index_; }
    void setIndex(quint64 index) noexcept { index_ = index; }

    // The playlist row's line: the title, then "   artist, album" (or the
    // one present), then "   " and the format name's first word (or that
    // the song is being read).
    QString titleLine() const;
    // The line's three pieces as they are drawn in their own styles (the
    // last two with their leading spaces, empty when absent).
    struct TitleLineParts
    {
        QString title;
        QString people;
        QString format;
    };
    TitleLineParts titleLineParts() const;
    // "m:ss" of the whole seconds; empty while the song is being read.
    QString lengthText() const;

private:
    // Named by its file, not read yet.
    static std::shared_ptr<PlayerSong> songBeingRead(const QUrl &url);

    QUrl URL_;
    QString title_;
    QByteArray bookmarkData_;
    QByteArray pathBookmark_;
    QString format_;
    QString album_;
    QString artist_;
    double length_ = 0.0;
    quint64 index_ = 0;
    int accessCount_ = 0;
    bool beingRead_ = false;
};
