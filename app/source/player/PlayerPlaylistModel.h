#pragma once

#include <QAbstractTableModel>

#include <memory>

class Player;
class PlayerSong;

/*
    The playlist table's model over the player's songs: one row per song
    with its number (a play mark while it plays), its title line and its
    length. Rows drag out as the private song-indexes type; file URLs and
    such rows drop between rows (never onto one), and the player carries
    the drop out. Main thread.
*/
class PlayerPlaylistModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        NumberColumn,
        TitleColumn,
        LengthColumn,
        ColumnCount
    };
    // The title column's pieces, each drawn in its own style: the title,
    // the artist and album part, the format part (`PlayerSong::titleLineParts`).
    static constexpr int TitlePartsRole = Qt::UserRole + 1;

    explicit PlayerPlaylistModel(Player &player);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // The songs changed: every row shows them again.
    void reload();
    // The playing song or the transport changed: the number cells of the
    // rows the play mark left and reached, and of no other row.
    void refreshPlayMark();
    // The songs from the row `first` on were numbered again: their number
    // cells.
    void numbersChangedFrom(int first);
    // The songs of the rows from `first` to `last` were read: those rows
    // again, in one change (the selection stays).
    void songsChanged(int first, int last);
    // The player takes the rows' songs out of its list between the two:
    // the other rows keep their selection.
    void beginRemovingSongs(int first, int last);
    void endRemovingSongs();
    // The player adds songs at the end of its list, as the rows from
    // `first` to `last`, between the two: the other rows stay as they are.
    void beginAppendingSongs(int first, int last);
    void endAppendingSongs();

private:
    // The song's row; -1 when it is not in the list.
    int rowOf(const PlayerSong *song) const;

    Player &player_;
    // The song whose row shows the play mark, if any.
    std::weak_ptr<PlayerSong> marked_;
};
