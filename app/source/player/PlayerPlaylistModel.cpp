/*
 * Answers the view straight from the player's song list and keeps no copy, so a change to that
 * list shows only once it is announced here. Appending and removing are announced by begin and end
 * calls around the change, other changes by a reset or dataChanged. The one thing remembered is
 * the song that carries the play mark, which lets refreshPlayMark repaint two cells instead of the
 * column. Drags leave as row numbers, and accepted drops go to the player.
 */
#include "player/PlayerPlaylistModel.h"

#include "player/Player.h"
#include "player/PlayerSong.h"
#include "player/PlayerSongIndexes.h"

#include <QMimeData>
#include <QSet>

#include <algorithm>

PlayerPlaylistModel::PlayerPlaylistModel(Player &player) : player_(player) {}

int PlayerPlaylistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(player_.songs().size());
}

int PlayerPlaylistModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlayerPlaylistModel::data(const QModelIndex &index, int role) const
{
    // Checked against the list as it is now, since an index may have been made before the list
    // shrank.
    if (!index.isValid() || std::size_t(index.row()) >= player_.songs().size())
        return {};
    const PlayerSong &song = *player_.songs()[std::size_t(index.row())];
    if (role == TitlePartsRole && index.column() == TitleColumn) {
        const PlayerSong::TitleLineParts parts = song.titleLineParts();
        return QStringList{parts.title, parts.people, parts.format};
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NumberColumn:
        return player_.isPlaying(&song) ? QStringLiteral("\u25B6") : QString::number(song.index());
    case TitleColumn:
        return song.titleLine();
    case LengthColumn:
        return song.lengthText();
    default:
        return {};
    }
}

Qt::ItemFlags PlayerPlaylistModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // Rows can be dragged but not dropped on; only the invalid index, which stands for the space
    // outside the rows, takes drops.
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base | Qt::ItemIsDropEnabled;
}

QStringList PlayerPlaylistModel::mimeTypes() const
{
    return {PlayerSongIndexes::pasteboardType, QStringLiteral("text/uri-list")};
}

QMimeData *PlayerPlaylistModel::mimeData(const QModelIndexList &indexes) const
{
    // A row dragged with all its cells comes as three indexes, so the set merges them. Rows 4 and
    // 2 selected across the columns give six indexes and the payload 2, 4.
    QSet<quint64> rows;
    for (const QModelIndex &index : indexes)
        if (index.isValid())
            rows.insert(quint64(index.row()));
    QList<quint64> sorted(rows.begin(), rows.end());
    std::sort(sorted.begin(), sorted.end());
    auto *data = new QMimeData; // the view takes it
    data->setData(PlayerSongIndexes::pasteboardType, PlayerSongIndexes::payload(sorted));
    return data;
}

// Copy, not move: a move would make the view remove the dragged rows a
// second time after the player has placed them.
Qt::DropActions PlayerPlaylistModel::supportedDropActions() const
{
    return Qt::CopyAction;
}

Qt::DropActions PlayerPlaylistModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

bool PlayerPlaylistModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                          const QModelIndex &parent) const
{
    // A negative row with a valid parent means the drop is on that row itself; with no parent it
    // means the empty space, which is allowed.
    if (!data || (row < 0 && parent.isValid()))
        return false; // onto a row
    return data->hasUrls() || data->hasFormat(PlayerSongIndexes::pasteboardType);
}

bool PlayerPlaylistModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                       const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // Below the last row the view gives no row.
    const quint64 position = row < 0 ? quint64(rowCount()) : quint64(row);
    return player_.acceptDrop(*data, position);
}

void PlayerPlaylistModel::reload()
{
    // The list has already changed when this runs, so the pair encloses nothing; it makes the
    // views drop their selection and ask for every row again.
    beginResetModel();
    endResetModel();
}

// Only the rows whose cell changes: the column widths then measure those
// rows, not the list.
void PlayerPlaylistModel::refreshPlayMark()
{
    PlayerSong *current = player_.currentSong();
    const std::shared_ptr<PlayerSong> was = marked_.lock();
    // A current song that is not playing counts as no song, so the mark goes away when playing
    // stops.
    PlayerSong *now = player_.isPlaying(current) ? current : nullptr;
    if (was.get() == now)
        return;
    // Either row is -1 when there is no such song or it has left the list.
    const int left = rowOf(was.get()), reached = rowOf(now);
    // The mark is remembered only for a song in the list. A weak reference is enough, and does not
    // keep a removed song alive.
    marked_.reset();
    if (reached >= 0)
        marked_ = player_.songs()[std::size_t(reached)];
    // A mark going from row 2 to row 5 announces those two cells, each on its own; a single range
    // would take in rows 3 and 4 too.
    for (const int row : {left, reached})
        if (row >= 0)
            emit dataChanged(index(row, NumberColumn), index(row, NumberColumn), {Qt::DisplayRole});
}

void PlayerPlaylistModel::numbersChangedFrom(int first)
{
    // The check also covers an empty list and a removal at the end, where no row from `first` on
    // is left.
    if (first >= 0 && first < rowCount())
        emit dataChanged(index(first, NumberColumn), index(rowCount() - 1, NumberColumn), {Qt::DisplayRole});
}

int PlayerPlaylistModel::rowOf(const PlayerSong *song) const
{
    if (!song)
        return -1;
    const std::vector<std::shared_ptr<PlayerSong>> &songs = player_.songs();
    // Songs are numbered by their place: found at once.
    if (const quint64 number = song->index(); number >= 1 && number <= songs.size() && songs[number - 1].get() == song)
        return int(number - 1);
    const auto found =
        std::find_if(songs.begin(), songs.end(), [song](const auto &each) { return each.get() == song; });
    return found == songs.end() ? -1 : int(found - songs.begin());
}

void PlayerPlaylistModel::songsChanged(int first, int last)
{
    // No roles are named, so the views take all of them as changed, the title parts included.
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

void PlayerPlaylistModel::beginRemovingSongs(int first, int last)
{
    // Must come before the player changes its list: rowCount reads that list directly, and Qt
    // expects the old count here and the new one at endRemovingSongs.
    beginRemoveRows(QModelIndex(), first, last);
}

void PlayerPlaylistModel::endRemovingSongs()
{
    endRemoveRows();
}

void PlayerPlaylistModel::beginAppendingSongs(int first, int last)
{
    // `first` is the row count before the songs are added: a list of 10 gaining 3 announces rows
    // 10 to 12.
    beginInsertRows(QModelIndex(), first, last);
}

void PlayerPlaylistModel::endAppendingSongs()
{
    endInsertRows();
}
