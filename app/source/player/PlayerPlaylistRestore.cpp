/*
 * Two chains run side by side. A zero-interval timer makes songs from the stored bookmarks slice
 * by slice and lists them through append_, while the end of one slice's reading starts the next
 * through read_. The queue unread_ joins the two, and both end in finishWhenRead, which reports
 * once when neither has work left.
 */
#include "player/PlayerPlaylistRestore.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "player/PlayerSong.h"

#include <algorithm>

namespace {

// Files named in the message: enough to recognise the folder that went.
constexpr qsizetype playerRestoreNamedFiles = 3;

} // namespace

// Both callbacks may run before the constructor returns, so they must not count on the caller
// already holding this object.
PlayerPlaylistRestore::PlayerPlaylistRestore(const QVariant &stored, Append append, Read read, QObject *parent)
    : QObject(parent), append_(std::move(append)), read_(std::move(read))
{
    // Anything but an array leaves no entries, and the restore then finishes at once with nothing
    // to tell.
    if (ZEPPlist::isArray(stored))
        entries_ = stored.toList();
    // With 100250 stored entries, 250 are left out and the first 100000 kept.
    leftOut_ = std::max<qsizetype>(0, entries_.size() - maximumSongs);
    if (leftOut_ > 0) {
        entries_.resize(maximumSongs);
        tell(problem(0, {}, leftOut_)); // known at once
    }
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &PlayerPlaylistRestore::appendSlice);
    // The first slice at once: a short list shows with the window.
    appendSlice();
}

QVariantList PlayerPlaylistRestore::pendingEntries() const
{
    return entries_.mid(next_);
}

void PlayerPlaylistRestore::appendSlice()
{
    // 1200 entries make slices of 500, 500 and 200, the first within the constructor and the
    // others from the timer.
    const qsizetype end = std::min(entries_.size(), next_ + sliceSize);
    Songs songs;
    songs.reserve(std::size_t(end - next_));
    for (; next_ < end; ++next_)
        songs.push_back(PlayerSong::songToRestore(entries_[next_].toByteArray()));
    if (next_ == entries_.size()) {
        slices_.stop();
        // Cleared together with next_, so that the pending count is 0 and isRestoring depends on
        // the reading alone.
        entries_ = QVariantList(); // listed: the songs hold their bookmarks
        next_ = 0;
    } else if (!slices_.isActive()) {
        slices_.start();
    }
    if (!songs.empty()) {
        // next_ is already past these songs, so a store of the playlist made from within append_
        // does not find them among the pending entries as well.
        append_(songs);
        // Held weakly, so that a song removed before its turn can go.
        unread_.emplace_back(songs.begin(), songs.end());
    }
    readNextSlice();
    finishWhenRead();
}

void PlayerPlaylistRestore::readNextSlice()
{
    while (!reading_ && !unread_.empty()) {
        Songs songs;
        for (const std::weak_ptr<PlayerSong> &each : unread_.front())
            if (std::shared_ptr<PlayerSong> song = each.lock())
                songs.push_back(std::move(song));
        unread_.pop_front();
        if (songs.empty())
            continue; // all removed meanwhile
        // Set before the call, so that a reader answering at once finds it set and sliceRead's
        // clearing of it is not overwritten.
        reading_ = true;
        read_(songs, [this](const std::vector<PlayerSongReader::Failure> &failures) { sliceRead(failures); });
    }
}

void PlayerPlaylistRestore::sliceRead(const std::vector<PlayerSongReader::Failure> &failures)
{
    // Cleared first, or readNextSlice would not hand over another slice.
    reading_ = false;
    missing_ += qint64(failures.size());
    for (const PlayerSongReader::Failure &failure : failures) {
        // Only the names stop at three; missing_ has already counted every failure. Five missing
        // files are told as 5 with three names and an ellipsis.
        if (someMissing_.size() == playerRestoreNamedFiles)
            break;
        someMissing_.append(QStringLiteral("“%1”").arg(ZEPURLExtension::nameInMessages(failure.URL)));
    }
    readNextSlice();
    finishWhenRead();
}

void PlayerPlaylistRestore::finishWhenRead()
{
    // Reached after each slice listed and each slice read, so finished_ keeps the message to one.
    if (finished_ || isRestoring())
        return;
    finished_ = true;
    tell(problem(missing_, someMissing_, 0));
}

void PlayerPlaylistRestore::tell(const ZEPErrorRef &problem)
{
    if (!problem)
        return;
    problem->log();
    problem->alert();
}

ZEPErrorRef PlayerPlaylistRestore::problem(qint64 missing, const QStringList &someMissing, qint64 leftOut)
{
    QStringList reasons;
    if (missing > 0) {
        QString names = someMissing.join(QStringLiteral(", "));
        if (missing > qint64(someMissing.size()))
            names += QStringLiteral(", …");
        reasons.append(
            ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("PlayerPlaylistRestore_missing")), missing, names));
    }
    if (leftOut > 0)
        reasons.append(ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("PlayerPlaylistRestore_leftOut")), leftOut,
                                           qint64(maximumSongs)));
    if (reasons.isEmpty())
        return nullptr;
    return ZEPError::errorWithReason<PlayerSongError>(
        PlayerSongError::NotRead, ZEPLocalizedString(QStringLiteral("PlayerPlaylistRestore_action_restoring")),
        reasons.join(QStringLiteral("; ")));
}
