#pragma once

#include <QAbstractTableModel>

class NumericalMeterPopoverController;

/*
    The model behind the numerical meter popover's trace table: one
    editable row per trace, showing its name, and single rows moved by
    dragging them between other rows. It asks its controller for the rows
    and hands edits, drags and drops to it.

    The controller's traces change before the model hears of it, so the
    model keeps its own row count and follows it through `rowsWereInserted`
    and `rowsWereRemoved`. Main thread only.
*/
class NumericalMeterTraceTableModel : public QAbstractTableModel
{
public:
    explicit NumericalMeterTraceTableModel(NumericalMeterPopoverController &controller, QObject *parent = nullptr);

    // Follow the controller's rows: positions ascending (insertions after,
    // removals before the change).
    void rowsWereInserted(const QList<qsizetype> &rows);
    void rowsWereRemoved(const QList<qsizetype> &rows);
    // Starts over from the controller's row count.
    void reload();
    // The name of a row changed.
    void rowDidChange(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    // Qt's drop place as the controller's: a row to drop between rows
    // (the end for the empty space below them), or the row dropped on.
    struct DropPlace
    {
        qsizetype row;
        bool onRow;
    };
    DropPlace dropPlace(int row, const QModelIndex &parent) const noexcept;

    NumericalMeterPopoverController &controller_;
    int rows_ = 0;
};
