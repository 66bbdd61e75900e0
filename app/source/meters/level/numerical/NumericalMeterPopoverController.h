#pragma once

#include "meters/window/MeterPopoverController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTabWidget>
#include <QTableView>
#include <QVariantList>

#include <optional>

class MeterTrace;
class NumericalMeterTrace;
class NumericalMeterTraceTableModel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMimeData;

/*
    The numerical meter's settings popover: the meter's name, a table of
    its traces (add, remove, rename in place, reorder by dragging a row
    between others) and five tabs of settings for the selected trace
    (source, filter, analysis, display, control).

    The trace controls are the trace list's bindings over the current
    trace (the name a binding of the meter's table in the base), and the
    table is the trace list's chooser: an edit writes the
    trace's key, and a change of the key shows in its control. The
    controls carry the object names of their roles ("traceGainText",
    "traceMeasurementPopup" ...). Without a current trace the trace
    controls are disabled.

    A row move travels as a property list {"index": row} under
    `rowMoveType()`; a drop is taken only between rows and only when the
    index names one of this meter's rows, whoever sent it.

    Main thread only.
*/
class NumericalMeterPopoverController : public MeterPopoverController
{
    METER_POPOVER_CONTROLLER_CLASS(NumericalMeterPopoverController)

public:
    NumericalMeterPopoverController();
    ~NumericalMeterPopoverController() override;

    static QString rowMoveType() { return QStringLiteral("com.norvastel.mirovan.numericalMeterTraceIndex"); }

    // Makes the table follow the new meter's traces.
    void setMeter(Meter *meter) override;
    // Binds the controls: the table takes row moves, the name is shown.
    void setView(QWidget *view) override;

    // The trace being edited (not owned); null for none.
    NumericalMeterTrace *currentTrace() const;

    // The trace of the edited row takes the new name.
    void traceNameChanged(qsizetype row, const QString &name);

    // The table's rows.
    quint64 numberOfRowsInTableView() const noexcept;
    QString traceNameForRow(qsizetype row) const;
    void tableViewSelectionDidChange();
    // Row moves: writes the first row's index (false when there is none);
    // the action a drop gets (IgnoreAction when refused); the move itself
    // (true also when the data holds no row move, false for a refused drop).
    bool tableViewWriteRowsWithIndexes(const QList<qsizetype> &rows, QMimeData &pasteboard) const;
    Qt::DropAction tableViewValidateDrop(const QMimeData &pasteboard, qsizetype row, bool onRow) const;
    bool tableViewAcceptDrop(const QMimeData &pasteboard, qsizetype row, bool onRow);

    QTableView *table() const noexcept { return table_; }
    QTabWidget *tracesTabView() const noexcept { return pagesView(); }

protected:
    QWidget *makeControls() override;

private:
    NumericalMeterTrace *traceAtRow(qsizetype row) const;
    // The row the data names, when it is one of the meter's rows.
    std::optional<qsizetype> draggedRow(const QMimeData &pasteboard) const;
    bool hasControls() const noexcept { return !controls_.isNull(); }
    void selectRowOfTrace(const MeterTrace *trace);

    QWidget *makeTableControls();
    QWidget *makeSourceTab();
    QWidget *makeFilterTab();
    QWidget *makeAnalysisTab();
    QWidget *makeDisplayTab();
    QWidget *makeControlTab();

    QPointer<QWidget> controls_;
    QPointer<QTableView> table_;
    NumericalMeterTraceTableModel *model_ = nullptr;
};
