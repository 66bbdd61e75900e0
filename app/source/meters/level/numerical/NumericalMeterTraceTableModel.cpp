/*
 * Presents the controller's traces to Qt's table view, passing names, edits, drags and drops
 * through to the controller. Only the row count is held here, because Qt wants each change of it
 * enclosed in begin and end calls, while the controller's list has changed already. The count
 * stays right only if each insertion and removal is reported, or `reload` is called.
 */
#include "meters/level/numerical/NumericalMeterTraceTableModel.h"

#include "meters/level/numerical/NumericalMeterPopoverController.h"

#include <QMimeData>

#include <algorithm>

NumericalMeterTraceTableModel::NumericalMeterTraceTableModel(NumericalMeterPopoverController &controller,
                                                             QObject *parent)
    : QAbstractTableModel(parent), controller_(controller), rows_(int(controller.numberOfRowsInTableView()))
{
}

void NumericalMeterTraceTableModel::rowsWereInserted(const QList<qsizetype> &rows)
{
    for (qsizetype row : rows) {
        // Rows go in one by one, and each position already counts those inserted before it: with
        // two rows, positions 1 and 3 insert at 1, then at 3 as the new end. Clamping turns a
        // position past the end into an append.
        const int at = int(std::clamp<qsizetype>(row, 0, rows_));
        beginInsertRows(QModelIndex(), at, at);
        ++rows_;
        endInsertRows();
    }
}

void NumericalMeterTraceTableModel::rowsWereRemoved(const QList<qsizetype> &rows)
{
    // Going backwards keeps the smaller positions valid. To remove 1 and 3 of four rows, 3 goes
    // first; the other way round, only three rows would be left and 3 would be skipped as out of
    // range.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (*row < 0 || *row >= rows_)
            continue;
        beginRemoveRows(QModelIndex(), int(*row), int(*row));
        --rows_;
        endRemoveRows();
    }
}

void NumericalMeterTraceTableModel::reload()
{
    beginResetModel();
    rows_ = int(controller_.numberOfRowsInTableView());
    endResetModel();
}

void NumericalMeterTraceTableModel::rowDidChange(int row)
{
    if (row >= 0 && row < rows_)
        emit dataChanged(index(row, 0), index(row, 0));
}

int NumericalMeterTraceTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows in a table have no children.
    return parent.isValid() ? 0 : rows_;
}

int NumericalMeterTraceTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant NumericalMeterTraceTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return controller_.traceNameForRow(index.row());
}

bool NumericalMeterTraceTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // No `dataChanged` is emitted here; in this model that is left to `rowDidChange`.
    controller_.traceNameChanged(index.row(), value.toString());
    return true;
}

Qt::ItemFlags NumericalMeterTraceTableModel::flags(const QModelIndex &index) const
{
    // Rows take no drops on themselves: only between rows (the root).
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

QStringList NumericalMeterTraceTableModel::mimeTypes() const
{
    return {NumericalMeterPopoverController::rowMoveType()};
}

QMimeData *NumericalMeterTraceTableModel::mimeData(const QModelIndexList &indexes) const
{
    QList<qsizetype> rows;
    for (const QModelIndex &index : indexes)
        rows.append(index.row());
    // A selection's indexes come in no fixed order, so they are sorted to give the controller
    // ascending rows.
    std::sort(rows.begin(), rows.end());
    auto *data = new QMimeData;
    // The caller owns the returned object, so one the controller refuses to fill is deleted here.
    // Qt's views start no drag on null.
    if (!controller_.tableViewWriteRowsWithIndexes(rows, *data)) {
        delete data;
        return nullptr;
    }
    return data;
}

NumericalMeterTraceTableModel::DropPlace
NumericalMeterTraceTableModel::dropPlace(int row, const QModelIndex &parent) const noexcept
{
    // Qt names a row dropped on as the parent, and gives row -1 without a parent for the empty
    // space. With three rows, a drop on the last gives {2, true}, one between the first two {1,
    // false} and one below them all {3, false}.
    if (parent.isValid())
        return {parent.row(), true};
    return {row < 0 ? qsizetype(rows_) : qsizetype(row), false};
}

bool NumericalMeterTraceTableModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                                    const QModelIndex &parent) const
{
    if (!data)
        return false;
    const DropPlace place = dropPlace(row, parent);
    return controller_.tableViewValidateDrop(*data, place.row, place.onRow) != Qt::IgnoreAction;
}

bool NumericalMeterTraceTableModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                                 const QModelIndex &parent)
{
    // The check is repeated so that the controller is not asked to accept a drop it would refuse.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const DropPlace place = dropPlace(row, parent);
    return controller_.tableViewAcceptDrop(*data, place.row, place.onRow);
}
