/*
 * Makes playlist songs along two paths and formats them for display. One path reads at once: a
 * bookmark is made or resolved, then setURL opens the file and copies its metadata. The other
 * returns a song named by its file and marked as being read, which must later be given a finished
 * reading through takeReading. Both paths fill the same fields, so the text methods check the
 * being-read mark before they trust format or length.
 */
#include "player/PlayerSong.h"

#include "files/formats/ZEPAudioFileReader.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "player/PlayerSongBookmark.h"

#include <cmath>

std::shared_ptr<PlayerSong> PlayerSong::songWithURL(const QUrl &url, ZEPErrorRef *error)
{
    const std::optional<QByteArray> bookmark = PlayerSongBookmark::bookmarkData(url, error);
    if (!bookmark)
        return nullptr;
    auto song = std::make_shared<PlayerSong>();
    song->bookmarkData_ = *bookmark;
    if (!song->setURL(url, error))
        return nullptr;
    return song;
}

std::shared_ptr<PlayerSong> PlayerSong::songWithBookmark(const QByteArray &bookmark, ZEPErrorRef *error)
{
    const std::optional<QUrl> url = PlayerSongBookmark::resolve(bookmark);
    if (!url) {
        (void)PlayerSongError::report(error, PlayerSongError::BookmarkNotResolved, "PlayerSong_action_loading");
        return nullptr;
    }
    auto song = std::make_shared<PlayerSong>();
    // The caller's bytes are kept as they are, not made afresh from the file found, so a restored
    // song stores the same entry again.
    song->bookmarkData_ = bookmark;
    if (!song->setURL(*url, error))
        return nullptr;
    return song;
}

std::shared_ptr<PlayerSong> PlayerSong::songToRead(const QUrl &url)
{
    auto song = songBeingRead(url);
    // Kept apart from bookmarkData_, which stays empty here: songReadFrom takes an empty bookmark
    // to mean that it must read from the URL.
    song->pathBookmark_ = PlayerSongBookmark::pathBookmarkData(url).value_or(QByteArray());
    return song;
}

std::shared_ptr<PlayerSong> PlayerSong::songToRestore(const QByteArray &bookmark)
{
    // A malformed bookmark gives an empty path, yet the song is still made. Its bytes go along in
    // source(), so the later reading reports that the bookmark did not resolve.
    auto song = songBeingRead(QUrl::fromLocalFile(PlayerSongBookmark::storedPath(bookmark).value_or(QString())));
    song->bookmarkData_ = bookmark;
    return song;
}

std::shared_ptr<PlayerSong> PlayerSong::songBeingRead(const QUrl &url)
{
    auto song = std::make_shared<PlayerSong>();
    song->URL_ = url;
    song->title_ = url.fileName();
    song->beingRead_ = true;
    return song;
}

std::shared_ptr<PlayerSong> PlayerSong::songReadFrom(const Source &source, ZEPErrorRef *error)
{
    return source.bookmark.isEmpty() ? songWithURL(source.URL, error) : songWithBookmark(source.bookmark, error);
}

// Index, access count and path bookmark are left alone: they belong to this entry in the list, not
// to the reading. Once bookmarkData_ is filled, storedEntry prefers it to the path bookmark.
void PlayerSong::takeReading(const PlayerSong &read)
{
    URL_ = read.URL_;
    bookmarkData_ = read.bookmarkData_;
    title_ = read.title_;
    format_ = read.format_;
    album_ = read.album_;
    artist_ = read.artist_;
    length_ = read.length_;
    beingRead_ = false;
}

bool PlayerSong::setURL(const QUrl &url, ZEPErrorRef *error)
{
    // Set before the file opens and not put back on failure; the makers drop the song in that
    // case. Both ways out close the access bracket.
    URL_ = url;
    startAccessingSong();
    const std::unique_ptr<ZEPAudioFileReader> reader = ZEPAudioFileReader::readerWithURL(url, error);
    if (!reader) {
        stopAccessingSong();
        return false;
    }
    const QVariantMap &metadata = reader->metadata();
    const auto text = [&metadata](const char *key) {
        const QVariant value = metadata.value(QString::fromLatin1(key));
        return value.isValid() ? value.toString() : QString();
    };
    title_ = text("title");
    // Tests for null, not empty: a title that is present but blank is kept, and a missing one
    // falls back to "name", then to the file name.
    if (title_.isNull())
        title_ = text("name");
    if (title_.isNull())
        title_ = reader->URL().fileName();
    format_ = reader->format();
    artist_ = text("artist");
    album_ = text("album");
    length_ = reader->length();
    stopAccessingSong();
    return true;
}

PlayerSong::TitleLineParts PlayerSong::titleLineParts() const
{
    TitleLineParts parts{title_, {}, {}};
    if (!artist_.isEmpty() && !album_.isEmpty())
        parts.people = ZEPStringWithFormat("   %@, %@", artist_, album_);
    else if (!artist_.isEmpty())
        parts.people = ZEPStringWithFormat("   %@", artist_);
    else if (!album_.isEmpty())
        parts.people = ZEPStringWithFormat("   %@", album_);
    if (beingRead_)
        parts.format = QStringLiteral("   ") + ZEPLocalizedString(QStringLiteral("PlayerSong_beingRead"));
    else if (!format_.isEmpty())
        parts.format = QStringLiteral("   ") + format_.section(QLatin1Char(' '), 0, 0);
    return parts;
}

QString PlayerSong::titleLine() const
{
    const TitleLineParts parts = titleLineParts();
    return parts.title + parts.people + parts.format;
}

QString PlayerSong::lengthText() const
{
    if (beingRead_)
        return {};
    // A NaN, infinite or negative length counts as 0, since converting such a value to an unsigned
    // integer is undefined. 125.9 seconds give 2 minutes and a rest of 5.9, cut to 5: "2:05".
    // Hours are not split off, so 3725 seconds show as "62:05".
    const double seconds = std::isfinite(length_) && length_ > 0 ? length_ : 0.0;
    const auto minutes = quint64(seconds / 60.0);
    const auto rest = quint64(seconds - 60.0 * double(minutes));
    return ZEPStringWithFormat("%lu:%02lu", minutes, rest);
}
