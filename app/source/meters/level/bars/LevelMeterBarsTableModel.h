#pragma once

#include <QAbstractTableModel>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LevelMeterBar;

/*
    The rows of the level meter popover's bars table: one per bar, showing
    and editing its name, dragged as the bar-row type (an XML property
    list of the dragged rows, ascending) and dropped only between rows.

    The model keeps its own copy of the bar list and is told of each
    insertion and removal after the meter made it, so the table's rows
    change exactly as the meter's list did. Renaming and dropping are
    handed to the owner's callbacks, which change the meter. Main thread.
*/
class LevelMeterBarsTableModel : public QAbstractTableModel
{
public:
    using Bars = std::vector<std::shared_ptr<LevelMeterBar>>;
    // The edited row and its new text.
    using RenameHandler = std::function<void(int row, const QString &text)>;
    // The dragged rows and the row the drop goes above; false refuses it.
    using MoveHandler = std::function<bool(const QList<quint64> &rows, quint64 row)>;

    LevelMeterBarsTableModel(const QString &dragType, QObject *parent = nullptr);

    void setRenameHandler(RenameHandler handler) { renameHandler_ = std::move(handler); }
    void setMoveHandler(MoveHandler handler) { moveHandler_ = std::move(handler); }

    // Replaces every row (a reset of the table).
    void setBars(const Bars &bars);
    const Bars &bars() const noexcept { return bars_; }
    // The meter inserted bars (positions after the insertion, ascending)
    // or removed them (positions before it); the rows follow.
    void insertBars(const QList<qsizetype> &indexes, const Bars &bars);
    void removeBars(const QList<qsizetype> &indexes);
    // Shows the bar's new name in its row.
    void barRenamed(const LevelMeterBar *bar);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The drag: the type, the dragged rows written as a property list.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    // A drop above a row (or after the last) of data offering the type.
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    // Hands the dragged rows to the move handler; data without the type
    // is acknowledged and changes nothing.
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    // The row a drop goes above: Qt's -1 (after the last row) is the row count.
    int dropRow(int row) const noexcept { return row < 0 ? rowCount() : row; }

    QString dragType_;
    Bars bars_;
    RenameHandler renameHandler_;
    MoveHandler moveHandler_;
};
