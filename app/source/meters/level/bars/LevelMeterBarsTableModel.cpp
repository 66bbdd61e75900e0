/*
 * Presents a flat, one-column list of bars to a Qt table view. Insertions, removals and renames
 * come in through insertBars, removeBars and barRenamed, which change the rows and signal the
 * view. Edits and drops go the other way: setData and dropMimeData check them and pass them to the
 * handlers, leaving the rows as they are. A new name or order shows once the owner reports the
 * change back, so the table needs those reports to stay right.
 */
#include "meters/level/bars/LevelMeterBarsTableModel.h"

#include "meters/level/bars/LevelMeterBarDrag.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/level/bars/LevelMeterBar.h"

#include <QMimeData>

#include <algorithm>

LevelMeterBarsTableModel::LevelMeterBarsTableModel(const QString &dragType, QObject *parent)
    : QAbstractTableModel(parent), dragType_(dragType)
{
}

void LevelMeterBarsTableModel::setBars(const Bars &bars)
{
    beginResetModel();
    bars_ = bars;
    endResetModel();
}

// With rows A, B and indexes 1, 3 for X, Y, X lands at 1 (A X B), then Y at 3 (A X B Y). A
// position past the end is cut to an append.
void LevelMeterBarsTableModel::insertBars(const QList<qsizetype> &indexes, const Bars &bars)
{
    // Ascending positions after the insertion: inserting one by one in
    // order lands each where the meter put it.
    for (qsizetype i = 0; i < indexes.size() && std::size_t(i) < bars.size(); ++i) {
        const qsizetype row = std::min(indexes[i], qsizetype(bars_.size()));
        beginInsertRows(QModelIndex(), int(row), int(row));
        bars_.insert(bars_.begin() + row, bars[std::size_t(i)]);
        endInsertRows();
    }
}

void LevelMeterBarsTableModel::removeBars(const QList<qsizetype> &indexes)
{
    // Positions before the removal: taken from the last, the others stay valid.
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
        // An index outside the list is skipped, since erasing there would be undefined.
        if (*it < 0 || *it >= qsizetype(bars_.size()))
            continue;
        beginRemoveRows(QModelIndex(), int(*it), int(*it));
        bars_.erase(bars_.begin() + *it);
        endRemoveRows();
    }
}

// The bar is matched by address; the view then reads the name afresh through data(). A bar not in
// the list signals nothing.
void LevelMeterBarsTableModel::barRenamed(const LevelMeterBar *bar)
{
    for (std::size_t row = 0; row < bars_.size(); ++row)
        if (bars_[row].get() == bar)
            emit dataChanged(index(int(row), 0), index(int(row), 0));
}

int LevelMeterBarsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(bars_.size());
}

int LevelMeterBarsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant LevelMeterBarsTableModel::data(const QModelIndex &index, int role) const
{
    // The edit role gives the same name, so an editor opens with the current text.
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return bars_[std::size_t(index.row())]->name();
}

bool LevelMeterBarsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::EditRole || !renameHandler_)
        return false;
    renameHandler_(index.row(), value.toString());
    return true;
}

Qt::ItemFlags LevelMeterBarsTableModel::flags(const QModelIndex &index) const
{
    // Only the root takes drops: rows are dropped between, never onto.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

QStringList LevelMeterBarsTableModel::mimeTypes() const
{
    return {dragType_};
}

QMimeData *LevelMeterBarsTableModel::mimeData(const QModelIndexList &indexes) const
{
    QList<quint64> rows;
    for (const QModelIndex &index : indexes)
        if (index.isValid())
            rows.append(quint64(index.row()));
    // The release hands ownership to the caller, as Qt expects of mimeData.
    return LevelMeterBarDrag::mimeDataForRows(rows).release();
}

bool LevelMeterBarsTableModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                               const QModelIndex &parent) const
{
    return data && !parent.isValid() && data->hasFormat(dragType_);
}

bool LevelMeterBarsTableModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                            const QModelIndex &parent)
{
    // This test comes before canDropMimeData, which would turn missing data or a missing type into
    // a refusal.
    if (!data || !data->hasFormat(dragType_))
        return true;
    if (!canDropMimeData(data, action, row, column, parent) || !moveHandler_)
        return false;
    // The drag may come from anywhere: rows outside this table refuse the drop.
    const auto rows = LevelMeterBarDrag::rowsFromMimeData(data, quint64(rowCount()));
    if (!rows)
        return false;
    // The handler's answer decides whether Qt sees the drop as taken.
    return moveHandler_(*rows, quint64(dropRow(row)));
}
