#pragma once

#include "meters/window/MeterPopoverController.h"
#include "meters/window/ObservedListFollower.h"
#include "ui/controls/ZEPListTableView.h"

#include <QList>
#include <QString>

#include <vector>

class LevelMeter;
class LevelMeterBar;
class LevelMeterBarsTableModel;
class LevelMeterTrace;
class MeterTrace;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QTabWidget;

/*
    The settings popover of the bar level meter. The upper part edits the
    meter (name, scale, orientation, display range) and its bars (a table:
    add, remove with their traces, rename in place, reorder by dragging
    rows); the lower part edits one trace at a time, the current trace
    chosen in the traces pop-up, on four pages (source, filter, display,
    control) picked by four buttons.

    The settings are two tables of bindings: the meter's (in the base) and
    the current trace's (the trace list's), so every edit goes straight into the model and
    changes made anywhere (presets, documents, other windows) show at once.
    Besides, the controller follows the meter's bars list and each bar's
    name for the bar pop-up and the table (with the trace list's follower),
    for as long as it has the meter.

    Made by class name for a LevelMeter's window (setMeter, then loadView).
    Main thread only.
*/
class LevelMeterPopoverController : public MeterPopoverController
{
    METER_POPOVER_CONTROLLER_CLASS(LevelMeterPopoverController)

public:
    LevelMeterPopoverController();
    ~LevelMeterPopoverController() override;

    // Moves the observation of the bars from the old meter to the new one
    // (the trace list follows its traces). A meter of another class is
    // kept but its bars are not observed.
    void setMeter(Meter *meter) override;
    // Fills the controls from the meter; the first trace becomes current.
    void setView(QWidget *view) override;

    LevelMeter *levelMeter() const noexcept;
    // The trace the trace controls show (not owned); null when none.
    LevelMeterTrace *currentTrace() const;

    // Appends a new bar with the default name.
    void addBar();
    // Removes the selected bars and every trace drawn in them.
    void removeBar();
    // Renames the bar of the table's selected row; nothing without one.
    void barNameDidChange(const QString &text);
    // Moves the bars at `rows` so they sit, in order, where the drop above
    // `row` puts them. False (nothing moves) for rows outside the table.
    bool moveBars(const QList<quint64> &rows, quint64 row);

    // The drag type of bar rows: an XML property list of ascending rows.
    static QString barIndexesType() { return QStringLiteral("com.norvastel.mirovan.levelMeterBarIndexes"); }

    // The controls the popover itself works with (null before the view is
    // loaded); the others are found by their names ("traceGainText").
    QButtonGroup *orientationControl() const noexcept { return orientationControl_; }
    ZEPListTableView *barsTable() const noexcept { return barsTable_; }
    LevelMeterBarsTableModel *barsTableModel() const noexcept { return barsModel_; }
    QPushButton *removeBarButton() const noexcept { return removeBarButton_; }
    QPushButton *tracesSourceButton() const { return pageButtons().value(0); }
    QPushButton *tracesFilterButton() const { return pageButtons().value(1); }
    QPushButton *tracesDisplayButton() const { return pageButtons().value(2); }
    QPushButton *tracesControlButton() const { return pageButtons().value(3); }
    QTabWidget *tracesTabView() const noexcept { return pagesView(); }
    QComboBox *tracesPopup() const { return traceList().popup(); }
    QComboBox *traceBarPopup() const noexcept { return traceBarPopup_; }
    // The bound trace controls, then the clear and remove buttons.
    QList<QWidget *> traceControls() const { return traceList().controls(); }

protected:
    QWidget *makeControls() override;

private:
    QWidget *makeMeterSection();
    QWidget *makeBarsSection();
    QWidget *makeTracesSection();
    QWidget *makeSourcePage();
    QWidget *makeFilterPage();
    QWidget *makeDisplayPage();
    QWidget *makeControlPage();
    void connectControls();
    bool hasControls() const noexcept { return !controls_.isNull(); }

    using Bars = std::vector<std::shared_ptr<LevelMeterBar>>;
    void barsInserted(const ZEPIndexes &indexes, const Bars &bars);
    void barsRemoved(const ZEPIndexes &indexes);
    void barNameChanged(const LevelMeterBar &bar);
    void showCurrentTraceBar();
    void fillBarPopup();

    QPointer<QWidget> controls_;
    QButtonGroup *orientationControl_ = nullptr;
    ZEPListTableView *barsTable_ = nullptr;
    LevelMeterBarsTableModel *barsModel_ = nullptr;
    QPushButton *removeBarButton_ = nullptr;
    QComboBox *traceBarPopup_ = nullptr;
    // The meter's bars and each bar's name, as the trace list follows traces.
    ObservedListFollower<LevelMeterBar> bars_; // last: ends before the rest goes
};
