#pragma once

#include "meters/window/MeterPopoverController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTabWidget>
#include <QTableView>
#include <QVariantList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class NumericalMeterTrace;
class NumericalMeterTraceTableModel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMimeData;
struct ZEPObservedChange;

/*
    The numerical meter's settings popover: the meter's name, a table of
    its traces (add, remove, rename in place, reorder by dragging a row
    between others) and five tabs of settings for the selected trace
    (source, filter, analysis, display, control).

    Every control is bound both ways to one key of the current trace:
    `itemChanged` writes the control's value to the trace, and any change
    of a trace key refreshes its control from the current trace. The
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

    // Makes no trace current, follows the new meter's name, traces and
    // each trace's settings.
    void setMeter(Meter *meter) override;
    // Binds the controls: the table takes row moves, the name is shown.
    void setView(QWidget *view) override;
    // With controls loaded and no trace current, the first trace becomes current.
    void awakeFromNib();

    // The trace being edited (not owned); null for none.
    NumericalMeterTrace *currentTrace() const noexcept { return currentTrace_; }
    // Shows the trace in the controls and selects its row; null disables
    // the trace controls and deselects every row.
    void setCurrentTrace(NumericalMeterTrace *trace);

    // Writes the value of one control (`sender`) to the model.
    void itemChanged(QObject *sender);
    // The trace of the edited row takes the new name.
    void traceNameChanged(qsizetype row, const QString &name);
    // A new trace at the end of the meter's traces.
    void addTrace();
    // Removes the current trace from the meter.
    void removeTrace();
    // Forgets what the current trace measured.
    void clearTrace();

    // The tab buttons: select the tab of the sender's "tag", and show the
    // button of the selected tab as on.
    void takeSelectedTabViewItemAtIndexFromSenderTag(QObject *sender);
    void tabViewDidSelectTabViewItem(int index);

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
    QTabWidget *tracesTabView() const noexcept { return tracesTabView_; }

protected:
    QWidget *makeControls() override;

private:
    struct Binding;

    void meterDidChange(const ZEPObservedChange &change);
    void tracesDidChange(const ZEPObservedChange &change);
    void traceDidChange(const ZEPObservedChange &change);
    void observeTrace(NumericalMeterTrace &trace);
    void stopObservingMeter();
    NumericalMeterTrace *traceAtRow(qsizetype row) const;
    // The row the data names, when it is one of the meter's rows.
    std::optional<qsizetype> draggedRow(const QMimeData &pasteboard) const;
    bool hasControls() const noexcept { return !controls_.isNull(); }
    void showTrace(const Binding &binding) const;
    void enableTraceControls(bool enabled);
    void selectRowOfTrace(const NumericalMeterTrace *trace);

    QWidget *makeTableControls();
    QWidget *makeSourceTab();
    QWidget *makeFilterTab();
    QWidget *makeAnalysisTab();
    QWidget *makeDisplayTab();
    QWidget *makeControlTab();
    template <class Control>
    Control *bind(Control *control, const char *name, const char *key, std::function<void(NumericalMeterTrace &)> write,
                  std::function<void(const NumericalMeterTrace &)> show);
    QLineEdit *bindNumber(const char *name, const char *key, bool integer,
                          std::function<void(NumericalMeterTrace &, double)> write,
                          std::function<double(const NumericalMeterTrace &)> show);
    QCheckBox *bindCheckBox(const char *name, const char *titleKey, const char *key,
                            std::function<void(NumericalMeterTrace &, bool)> write,
                            std::function<bool(const NumericalMeterTrace &)> show);
    QComboBox *bindNames(const char *name, const char *key, const char *titlePrefix,
                         std::initializer_list<const char *> names,
                         std::function<void(NumericalMeterTrace &, const QString &)> write,
                         std::function<QString(const NumericalMeterTrace &)> show);

    NumericalMeterTrace *currentTrace_ = nullptr;
    QPointer<QWidget> controls_;
    QPointer<QTableView> table_;
    QPointer<QTabWidget> tracesTabView_;
    QWidget *nameText_ = nullptr;
    QWidget *removeTraceButton_ = nullptr;
    QList<QWidget *> tabButtons_;
    QList<QWidget *> traceControls_;
    NumericalMeterTraceTableModel *model_ = nullptr;
    std::vector<Binding> bindings_;
};
