/*
 * Builds the numerical meter's settings popover and keeps its table in step with the meter's
 * traces. Changes to the trace list arrive through the listener set in the constructor and go on
 * to the table model or the selection; a selection made in the table goes the other way and sets
 * the list's current trace, which the five tabs edit through the list's bindings. Dragging a row
 * removes its trace from the meter and inserts it again elsewhere. The model and table exist only
 * after makeControls(), so code that may run earlier asks hasControls() first.
 */
#include "meters/level/numerical/NumericalMeterPopoverController.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPObservable.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/level/numerical/NumericalMeterTrace.h"
#include "meters/level/numerical/NumericalMeterTraceTableModel.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/model/Meter.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingButtonControls.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"
#include "ui/settings/ZEPSettingSliderControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <climits>
#include <vector>

REGISTER_METER_POPOVER_CONTROLLER(NumericalMeterPopoverController)

namespace {

// The moved row's key in a drag's data.
const QString indexKey = QStringLiteral("index");

// The size slider's steps per unit of size.
constexpr double sizeSteps = 100;

using Trace = NumericalMeterTrace;

const PopoverPageBuilder numericalPages(QStringLiteral("NumericalMeterPopoverController_"));

} // namespace

// The table shows the trace list; a removed trace leaves no row chosen.
NumericalMeterPopoverController::NumericalMeterPopoverController()
{
    MeterTraceList &traces = traceList();
    traces.setChoosesAfterRemoval(false);
    // The trace list can report changes before the controls are built or after they are destroyed,
    // when model_ and table_ must not be used; hence the check in each callback.
    traces.setListener({[this](const ZEPIndexes &rows) {
                            if (hasControls())
                                model_->rowsWereInserted(rows);
                        },
                        [this](const ZEPIndexes &rows) {
                            if (hasControls())
                                model_->rowsWereRemoved(rows);
                        },
                        [this](quint64 row) {
                            if (hasControls())
                                model_->rowDidChange(int(row));
                        },
                        [this](const MeterTrace *current) {
                            if (hasControls())
                                selectRowOfTrace(current);
                        }});
}

NumericalMeterPopoverController::~NumericalMeterPopoverController()
{
    // Lets go of the meter while this class's members still exist: the listener callbacks read
    // controls_, table_ and model_, which are gone by the time the base destructor runs.
    setMeter(nullptr);
}

NumericalMeterTrace *NumericalMeterPopoverController::currentTrace() const
{
    // The raw pointer does not keep the trace alive, so use it at once rather than storing it
    // across changes to the trace list.
    return traceList().current<NumericalMeterTrace>().get();
}

void NumericalMeterPopoverController::setMeter(Meter *meter)
{
    // The base has to take the new meter first, because the row count and names are read through
    // meter() when the model reloads.
    MeterPopoverController::setMeter(meter);
    if (hasControls())
        model_->reload();
}

NumericalMeterTrace *NumericalMeterPopoverController::traceAtRow(qsizetype row) const
{
    // The sign is checked before the cast, since -1 as a quint64 would be the largest index there
    // is. A trace of another class gives null.
    if (!meter() || row < 0)
        return nullptr;
    return dynamic_cast<NumericalMeterTrace *>(meter()->objectInTracesAtIndex(quint64(row)).get());
}

void NumericalMeterPopoverController::selectRowOfTrace(const MeterTrace *trace)
{
    QItemSelectionModel *selection = table_->selectionModel();
    const qint64 row = trace && meter() ? meter()->indexOfObjectInTraces(trace) : -1;
    // A trace the model has no row for yet is treated like no trace, because its index would be
    // invalid. A changed selection comes back through tableViewSelectionDidChange(), which sets
    // the current trace from the selected row.
    if (row < 0 || row >= model_->rowCount()) {
        selection->clearSelection();
        return;
    }
    selection->select(model_->index(int(row), 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void NumericalMeterPopoverController::traceNameChanged(qsizetype row, const QString &name)
{
    if (NumericalMeterTrace *trace = traceAtRow(row))
        trace->setName(name);
}

// The table

quint64 NumericalMeterPopoverController::numberOfRowsInTableView() const noexcept
{
    return meter() ? meter()->countOfTraces() : 0;
}

QString NumericalMeterPopoverController::traceNameForRow(qsizetype row) const
{
    // Only the base class's name is needed here, so unlike traceAtRow() this works for a trace of
    // any class.
    const auto trace = meter() && row >= 0 ? meter()->objectInTracesAtIndex(quint64(row)) : nullptr;
    return trace ? trace->name() : QString();
}

void NumericalMeterPopoverController::tableViewSelectionDidChange()
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    // The table allows a single selected row, so the first is the only one. An empty selection
    // sets the current trace to null.
    traceList().setCurrent(rows.isEmpty() || !meter() ? nullptr
                                                      : meter()->objectInTracesAtIndex(quint64(rows.first().row())));
}

bool NumericalMeterPopoverController::tableViewWriteRowsWithIndexes(const QList<qsizetype> &rows,
                                                                    QMimeData &pasteboard) const
{
    if (rows.isEmpty())
        return false;
    // Other formats are removed first, so the drag carries nothing but the row move. Dragging row
    // 2 writes {"index": 2}.
    pasteboard.clear();
    const QVariantMap move{{indexKey, QVariant::fromValue(qint64(rows.first()))}};
    pasteboard.setData(rowMoveType(), ZEPPropertyList::write(move, ZEPPropertyList::Format::XML));
    return true;
}

std::optional<qsizetype> NumericalMeterPopoverController::draggedRow(const QMimeData &pasteboard) const
{
    const QVariant move = ZEPPropertyList::read(pasteboard.data(rowMoveType()));
    // Data that is missing or is no dictionary turns into an empty map, so the lookup finds no
    // index and the row is refused. With three rows, 0 to 2 pass and 3 does not; without a meter
    // the count is 0 and every index is refused.
    const auto index = ZEPPlist::integer(move.toMap(), {indexKey});
    if (!ZEPPlist::isDictionary(move) || !index || *index < 0 || quint64(*index) >= numberOfRowsInTableView())
        return std::nullopt;
    return qsizetype(*index);
}

Qt::DropAction NumericalMeterPopoverController::tableViewValidateDrop(const QMimeData &pasteboard, qsizetype row,
                                                                      bool onRow) const
{
    if (onRow || !pasteboard.hasFormat(rowMoveType()) || !draggedRow(pasteboard))
        return Qt::IgnoreAction;
    // The row here is a gap between rows, so it may equal the row count: three rows have gaps 0 to
    // 3, and gap 3 is below the last row.
    return row >= 0 && quint64(row) <= numberOfRowsInTableView() ? Qt::MoveAction : Qt::IgnoreAction;
}

bool NumericalMeterPopoverController::tableViewAcceptDrop(const QMimeData &pasteboard, qsizetype row, bool onRow)
{
    if (!pasteboard.hasFormat(rowMoveType()))
        return true;
    const std::optional<qsizetype> dragged = draggedRow(pasteboard);
    // The checks of tableViewValidateDrop() are made again because this method changes the trace
    // list and can be called without it.
    if (onRow || !dragged || !meter() || row < 0 || quint64(row) > numberOfRowsInTableView())
        return false;
    // The local pointer keeps the trace alive between removal and insertion. In A B C D, dragging
    // row 0 to gap 3 leaves B C D and inserts at 2, giving B C A D; dragging row 3 to gap 1 needs
    // no correction and gives A D B C.
    const auto trace = meter()->objectInTracesAtIndex(quint64(*dragged));
    meter()->removeObjectFromTracesAtIndex(quint64(*dragged));
    // The rows below the dragged one moved up by one.
    meter()->insertObject(trace, quint64(*dragged < row ? row - 1 : row));
    return true;
}

// The view

void NumericalMeterPopoverController::setView(QWidget *view)
{
    MeterPopoverController::setView(view);
    if (!hasControls())
        return;
    // The table is both source and target of a row move. Move is the default action because
    // tableViewValidateDrop() offers no other, and with overwriting off a drop goes between rows
    // instead of replacing one.
    table_->setDragDropMode(QAbstractItemView::DragDrop);
    table_->setDefaultDropAction(Qt::MoveAction);
    table_->setDragDropOverwriteMode(false);
}

QWidget *NumericalMeterPopoverController::makeControls()
{
    auto *controls = new QWidget;
    auto *layout = new QVBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(numericalPages.form(meterBindings(), {MeterRows::meterName()}));
    layout->addWidget(makeTableControls());

    const char *buttons[] = {"tracesSourceButton", "tracesFilterButton", "tracesAnalysisButton", "tracesDisplayButton",
                             "tracesControlButton"};
    // The two arrays are matched by position, so a new tab needs an entry at the same place in
    // both. Each button name serves as the page's name and as the key of its title.
    QWidget *contents[] = {makeSourceTab(), makeFilterTab(), makeAnalysisTab(), makeDisplayTab(), makeControlTab()};
    QList<Page> pages;
    for (std::size_t i = 0; i < std::size(buttons); ++i)
        pages.append({QString::fromLatin1(buttons[i]), numericalPages.text(buttons[i]), contents[i]});
    layout->addWidget(makePages(pages));
    pagesView()->setObjectName(QStringLiteral("tracesTabView"));

    // Set last, so that hasControls() stays false while the table and tabs are being built and the
    // listener callbacks leave them alone.
    controls_ = controls;
    return controls;
}

QWidget *NumericalMeterPopoverController::makeTableControls()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new QTableView;
    table->setObjectName(QStringLiteral("table"));
    // The table is the model's parent and deletes it, so model_ is only a borrowed pointer that
    // must not be used after the table is gone.
    model_ = new NumericalMeterTraceTableModel(*this, table);
    table->setModel(model_);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // This has to follow setModel(), which creates the selection model; setting another model
    // later would leave the connection on the old one. With the table as context, the connection
    // ends when the table is destroyed.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                     [this] { tableViewSelectionDidChange(); });
    table_ = table;
    layout->addWidget(table);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(traceList().makeAddButton(QStringLiteral("+")));
    buttons->addWidget(traceList().makeRemoveButton(QStringLiteral("−")));
    buttons->addStretch();
    layout->addLayout(buttons);
    return box;
}

QWidget *NumericalMeterPopoverController::makeSourceTab()
{
    const LevelTraceControls trace;
    // The rows are bound to whichever trace is current, so choosing another row in the table needs
    // no new controls. The same holds for the other tabs.
    return numericalPages.form(traceList().bindings(),
                               {trace.bundleRow(), trace.combineRow(Trace::Names::combines), trace.gainRow()});
}

QWidget *NumericalMeterPopoverController::makeFilterTab()
{
    return numericalPages.form(traceList().bindings(), LevelTraceControls().filterRows(Trace::Names::filterClasses));
}

// A new measurement also clears the trace, under the traces lock.
QWidget *NumericalMeterPopoverController::makeAnalysisTab()
{
    const LevelTraceControls trace;
    // The clip length, comparator and threshold matter to the trace only while it counts clips,
    // and the maximum only scales the gradient for measurements that are not levels. They can be
    // edited under any measurement and keep their values.
    return numericalPages.form(
        traceList().bindings(),
        {trace.measurementRow(Trace::Names::measurements), trace.ballisticRow(),
         SettingRow::count("samplesForClip", QStringLiteral("traceSamplesForClipText"), Trace::Key::samplesForClip,
                           ZEPSettingBinding::property(&Trace::samplesForClip, &Trace::setSamplesForClip)),
         SettingRow::names("clipComparator", QStringLiteral("traceClipComparatorPopup"), "comparator_",
                           {"over", "atOrOver"}, Trace::Key::clipComparator,
                           ZEPSettingBinding::property(&Trace::clipComparator, &Trace::setClipComparator)),
         SettingRow::number("clipThreshold", QStringLiteral("traceClipThresholdText"), Trace::Key::clipThreshold,
                            ZEPSettingBinding::property(&Trace::clipThreshold, &Trace::setClipThreshold)),
         SettingRow::count("maximum", QStringLiteral("traceMaximumText"), Trace::Key::maximum,
                           ZEPSettingBinding::property(&Trace::maximum, &Trace::setMaximum))});
}

QWidget *NumericalMeterPopoverController::makeDisplayTab()
{
    // Pairs a menu text's key with the value stored when it is chosen: 2 gives "digits_2" and a
    // quint64 of 2, the type setFractionalDigits() takes. The setter caps at 3, so a larger entry
    // would not keep its own value.
    const auto digits = [](quint64 count) {
        return std::pair{QStringLiteral("digits_%1").arg(count), QVariant::fromValue(count)};
    };
    return numericalPages.form(
        traceList().bindings(),
        {SettingRow::slider("size", QStringLiteral("traceSizeSlider"), Trace::minimumSize, Trace::maximumSize,
                            sizeSteps, Trace::Key::size, ZEPSettingBinding::property(&Trace::size, &Trace::setSize)),
         SettingRow::popup("fractionalDigits", QStringLiteral("traceFractionalDigitsPopup"),
                           {digits(0), digits(1), digits(2), digits(3)}, Trace::Key::fractionalDigits,
                           ZEPSettingBinding::property(&Trace::fractionalDigits, &Trace::setFractionalDigits)),
         LevelTraceControls().gradientRow(),
         SettingRow::checkBox("dividerAbove", QStringLiteral("traceDividerAboveButton"), Trace::Key::hasDividerAbove,
                              ZEPSettingBinding::property(&Trace::hasDividerAbove, &Trace::setHasDividerAbove)),
         SettingRow::checkBox("dividerBelow", QStringLiteral("traceDividerBelowButton"), Trace::Key::hasDividerBelow,
                              ZEPSettingBinding::property(&Trace::hasDividerBelow, &Trace::setHasDividerBelow))});
}

QWidget *NumericalMeterPopoverController::makeControlTab()
{
    // Clearing is an action with no stored key, so the button comes from the trace list and is
    // placed as a plain control instead of a bound setting.
    QPushButton *clear = traceList().makeClearButton(numericalPages.text("clear"));
    return numericalPages.form(traceList().bindings(), {MeterRows::traceEnabled(), MeterRows::traceHidden(),
                                                        SettingRow::control(nullptr, clear)});
}
