/*
 * Builds the level meter's settings controls and keeps the bars table and the trace's bar pop-up
 * in step with the meter's bars. User actions on bars change the meter alone; the observation in
 * bars_ then calls barsInserted, barsRemoved or barNameChanged, which update both lists. Setting a
 * view fills the lists afresh, and later changes are applied to them by position, so both must
 * keep the meter's order. Trace settings go through the trace list's bindings and need no handling
 * here. The observed-change methods do nothing until the controls exist.
 */
#include "meters/level/bars/LevelMeterPopoverController.h"

#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterBarDrag.h"
#include "meters/level/bars/LevelMeterBarsTableModel.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "meters/window/SettingRow.h"
#include "ui/controls/ZEPPopUpButtonExtension.h"
#include "ui/settings/ZEPSettingButtonControls.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"
#include "ui/settings/ZEPSettingSliderControl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

REGISTER_METER_POPOVER_CONTROLLER(LevelMeterPopoverController)

namespace {

// The slider moves the display range in thousandths from 0 to 1.
constexpr double rangeSteps = 1000;

const PopoverPageBuilder levelPages(QStringLiteral("LevelMeterPopoverController_"));

QString text(const char *key)
{
    return levelPages.text(key);
}

// Gives each selected row once, in ascending order: a selection of rows 3, 1, 1 becomes 1, 3. The
// callers count on the order, as rows.first() must be the topmost selected row.
QList<quint64> sortedRows(const QModelIndexList &indexes)
{
    QList<quint64> rows;
    for (const QModelIndex &index : indexes)
        if (!rows.contains(quint64(index.row())))
            rows.append(quint64(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// The three callbacks handle insertions, removals and renames. They capture this, so bars_ must
// not outlive the controller; as a member it cannot.
LevelMeterPopoverController::LevelMeterPopoverController()
    : bars_(LevelMeterBar::Key::name,
            {[this](const ZEPIndexes &indexes, const Bars &bars) { barsInserted(indexes, bars); },
             [this](const ZEPIndexes &indexes, const Bars &) { barsRemoved(indexes); },
             [this](LevelMeterBar &bar) { barNameChanged(bar); }})
{
    // Without a bar a new trace is drawn nowhere until the user gives it one.
    traceList().setNewTraceSetup([this](MeterTrace &trace) {
        auto *levelTrace = dynamic_cast<LevelMeterTrace *>(&trace);
        const LevelMeter *meter = levelMeter();
        // The trace goes on the meter's first bar. With no level meter, no bar or another kind of
        // trace, its bar identifier is left as it is.
        if (auto bar = meter ? meter->objectInBarsAtIndex(0) : nullptr; bar && levelTrace)
            levelTrace->setBarIdentifier(bar->identifier());
    });
}

LevelMeterPopoverController::~LevelMeterPopoverController() = default;

// Null without a meter or when the meter is of another kind, so each caller tests the result
// before using it.
LevelMeter *LevelMeterPopoverController::levelMeter() const noexcept
{
    return dynamic_cast<LevelMeter *>(meter());
}

// The bare pointer keeps nothing alive, so it must not be held past the trace's removal.
LevelMeterTrace *LevelMeterPopoverController::currentTrace() const
{
    return traceList().current<LevelMeterTrace>().get();
}

// MARK: - Controls

QWidget *LevelMeterPopoverController::makeControls()
{
    auto *controls = new QWidget;
    auto *layout = new QVBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeMeterSection());
    layout->addWidget(makeBarsSection());
    layout->addWidget(makeTracesSection());
    controls_ = controls;
    // Connecting comes after all sections are made, because it uses the remove button, the table
    // and the model that makeBarsSection creates.
    connectControls();
    return controls;
}

// The meter's settings, bound to whichever meter the popover has.
QWidget *LevelMeterPopoverController::makeMeterSection()
{
    // Tool buttons, the segments' ids: 0 horizontal, 1 vertical.
    const auto orientation = [this](const PopoverPageBuilder &strings) {
        auto *row = new QWidget;
        auto *segments = new QHBoxLayout(row);
        segments->setContentsMargins(0, 0, 0, 0);
        // The group is a child of the row and goes with it. A button group is exclusive by
        // default, so one segment at most is checked.
        orientationControl_ = new QButtonGroup(row);
        for (const char *key : {"horizontal", "vertical"}) {
            auto *segment = new QToolButton;
            segment->setText(strings.text(key));
            segment->setCheckable(true);
            // The id is the number of buttons already in the group: 0 for the first segment and 1
            // for the second. The order of the keys in the loop therefore decides which value each
            // segment stands for.
            orientationControl_->addButton(segment, int(orientationControl_->buttons().size()));
            segments->addWidget(segment);
        }
        segments->addStretch();
        return row;
    };
    return levelPages.form(
        meterBindings(),
        {MeterRows::meterName(),
         SettingRow::names("scale", QStringLiteral("scalePopup"), "scale_", LevelMeter::Names::scales,
                           LevelMeter::Key::scale,
                           ZEPSettingBinding::property(&LevelMeter::scale, &LevelMeter::setScale)),
         SettingRow("orientation", QStringLiteral("orientationControl"), orientation, SettingRow::buttonGroupKind(),
                    LevelMeter::Key::vertical,
                    ZEPSettingBinding::segmentFlag(&LevelMeter::isVertical, &LevelMeter::setVertical)),
         SettingRow::slider("range", QStringLiteral("rangeSlider"), 0, 1, rangeSteps, LevelMeter::Key::displayRange,
                            ZEPSettingBinding::property(&LevelMeter::displayRange, &LevelMeter::setDisplayRange))});
}

QWidget *LevelMeterPopoverController::makeBarsSection()
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    // The section owns the model, so model and table go together when the controls are deleted.
    barsModel_ = new LevelMeterBarsTableModel(barIndexesType(), section);
    // Select All, Delete and the list's keys act on the bars.
    barsTable_ = new ZEPListTableView;
    barsTable_->setModel(barsModel_);
    barsTable_->horizontalHeader()->hide();
    barsTable_->horizontalHeader()->setStretchLastSection(true);
    barsTable_->verticalHeader()->hide();
    barsTable_->setDragEnabled(true);
    barsTable_->setAcceptDrops(true);
    barsTable_->setDropIndicatorShown(true);
    barsTable_->setDragDropMode(QAbstractItemView::DragDrop);
    // Drops insert between rows instead of replacing one, in line with the model, whose items
    // accept no drops.
    barsTable_->setDragDropOverwriteMode(false);
    barsTable_->setDefaultDropAction(Qt::MoveAction);
    barsTable_->setMinimumHeight(90);
    layout->addWidget(new QLabel(text("bars")));
    layout->addWidget(barsTable_);
    auto *buttons = new QHBoxLayout;
    auto *addButton = levelPages.button(nullptr, "addBar");
    connect(addButton, &QPushButton::clicked, this, [this] { addBar(); });
    buttons->addWidget(addButton);
    // Kept in a member because connectControls wires it later, together with the table's delete
    // handler; the add button is needed nowhere else and is connected at once.
    removeBarButton_ = levelPages.button(nullptr, "removeBar");
    buttons->addWidget(removeBarButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
    return section;
}

QWidget *LevelMeterPopoverController::makeTracesSection()
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    auto *choice = new QHBoxLayout;
    choice->addWidget(new QLabel(text("traces")));
    // The stretch of 1 gives the pop-up the spare width, and the add button keeps its own size.
    choice->addWidget(traceList().makePopup(), 1);
    choice->addWidget(traceList().makeAddButton(text("addTrace")));
    layout->addLayout(choice);

    // The page buttons have no object names: the accessors find them.
    layout->addWidget(makePages({{QString(), text("source"), makeSourcePage()},
                                 {QString(), text("filter"), makeFilterPage()},
                                 {QString(), text("display"), makeDisplayPage()},
                                 {QString(), text("control"), makeControlPage()}}));
    return section;
}

// The current trace's settings: those of every level trace, its bar and style.
QWidget *LevelMeterPopoverController::makeSourcePage()
{
    const LevelTraceControls shared;
    return levelPages.form(traceList().bindings(),
                           {shared.bundleRow(), shared.combineRow(LevelMeterTrace::Names::combines), shared.gainRow(),
                            shared.measurementRow(LevelMeterTrace::Names::measurements), shared.ballisticRow()});
}

QWidget *LevelMeterPopoverController::makeFilterPage()
{
    return levelPages.form(
        traceList().bindings(),
        LevelTraceControls().filterRows(LevelMeterTrace::Names::filterClasses, "frequency", "bandwidth"));
}

QWidget *LevelMeterPopoverController::makeDisplayPage()
{
    const LevelTraceControls shared;
    // The bar pop-up is made empty, as its items depend on the meter. It is kept in traceBarPopup_
    // so that fillBarPopup and the observed changes can fill it; each item carries its bar's
    // identifier, the value this row's binding reads and writes on the trace.
    return levelPages.form(
        traceList().bindings(),
        {MeterRows::traceName(),
         SettingRow(
             "bar", QStringLiteral("traceBarPopup"), [](const PopoverPageBuilder &) { return new QComboBox; },
             [](QWidget *popup) { return std::make_unique<ZEPPopUpSettingControl>(static_cast<QComboBox *>(popup)); },
             LevelMeterTrace::Key::barIdentifier,
             ZEPSettingBinding::property(&LevelMeterTrace::barIdentifier, &LevelMeterTrace::setBarIdentifier))
             .keep(traceBarPopup_),
         SettingRow::names("style", QStringLiteral("traceStylePopup"), "style_", LevelMeterTrace::Names::styles,
                           LevelMeterTrace::Key::style,
                           ZEPSettingBinding::property(&LevelMeterTrace::style, &LevelMeterTrace::setStyle)),
         shared.gradientRow()});
}

QWidget *LevelMeterPopoverController::makeControlPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(MeterRows::traceEnabled().make(levelPages, traceList().bindings()));
    layout->addWidget(MeterRows::traceHidden().make(levelPages, traceList().bindings()));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(traceList().makeClearButton(text("clear")));
    buttons->addWidget(traceList().makeRemoveButton(text("removeTrace")));
    buttons->addStretch();
    layout->addLayout(buttons);
    // Takes the spare height, so the rows and buttons stay at the top of the page.
    layout->addStretch();
    return page;
}

// The bars' button and table act on the user's action only.
void LevelMeterPopoverController::connectControls()
{
    connect(removeBarButton_, &QPushButton::clicked, this, [this] { removeBar(); });
    // The delete handler and the remove button share removeBar, so both also remove the traces of
    // the selected bars.
    barsTable_->setDeleteHandler([this] { removeBar(); });
    barsModel_->setRenameHandler([this](int row, const QString &name) {
        // The edited row is the one renamed, whatever else was selected.
        barsTable_->selectRow(row);
        // barNameDidChange takes no row but reads the table's selection, so the row has to be
        // selected before this call.
        barNameDidChange(name);
    });
    // The result goes back through the model's dropMimeData, where false refuses the drop.
    barsModel_->setMoveHandler([this](const QList<quint64> &rows, quint64 row) { return moveBars(rows, row); });
}

// MARK: - Meter and view

void LevelMeterPopoverController::setMeter(Meter *meter)
{
    // The old meter's bars are let go before the base class switches meters. Otherwise a change in
    // the old meter could reach callbacks that already see the new one through levelMeter().
    bars_.clear();
    // This must precede the follow below, since levelMeter() reads the meter that the base class
    // holds.
    MeterPopoverController::setMeter(meter);
    if (LevelMeter *level = levelMeter())
        bars_.follow(*level, LevelMeter::Key::bars, level->bars());
    // A view already showing another meter shows this one.
    if (hasControls())
        setView(view());
}

void LevelMeterPopoverController::setView(QWidget *view)
{
    MeterPopoverController::setView(view);
    // Tested after the base call, so controls that come into being during that call are filled as
    // well.
    if (!hasControls())
        return;
    LevelMeter *meter = levelMeter();
    // Both lists are refilled from the same bars in the same order, because later insertions and
    // removals apply one set of positions to both. Without a level meter both end up empty.
    barsModel_->setBars(meter ? meter->bars() : LevelMeter::Bars());
    fillBarPopup();
    // Comes last because refilling the pop-up changes its current item: a combo box selects the
    // first item added to an empty list, whichever bar the trace is on.
    showCurrentTraceBar();
}

// MARK: - Edits

void LevelMeterPopoverController::addBar()
{
    // Appends the bar after the last one. The table and pop-up are not touched here; barsInserted
    // adds the row when the meter reports the change.
    if (LevelMeter *meter = levelMeter())
        meter->insertObject(LevelMeterBar::bar(), meter->countOfBars());
}

// Removes the selected bars together with the traces shown on them. The indexes of those traces
// are gathered first, then the traces go, then the bars, so no trace is left pointing at a bar
// that has just been removed.
void LevelMeterPopoverController::removeBar()
{
    LevelMeter *meter = levelMeter();
    if (!meter || !hasControls())
        return;
    const QList<quint64> rows = sortedRows(barsTable_->selectionModel()->selectedRows());
    if (rows.isEmpty())
        return;
    QList<quint64> traceIndexes;
    // Runs bar by bar, so indexes can come out of order: with trace 0 on the second selected bar
    // and trace 1 on the first, the list is 1, 0 until it is sorted below. The contains test lists
    // a trace once even if two selected bars share an identifier.
    for (const auto &bar : meter->barsAtIndexes(rows))
        for (quint64 index = 0; index < meter->countOfTraces(); ++index) {
            auto *trace = dynamic_cast<LevelMeterTrace *>(meter->objectInTracesAtIndex(index).get());
            if (trace && trace->barIdentifier() == bar->identifier() && !traceIndexes.contains(index))
                traceIndexes.append(index);
        }
    std::sort(traceIndexes.begin(), traceIndexes.end());
    if (!traceIndexes.isEmpty())
        meter->removeTracesAtIndexes(traceIndexes);
    // The rows were read before the traces were removed. They still fit, as removing traces does
    // not go through the bar list here.
    meter->removeBarsAtIndexes(rows);
}

void LevelMeterPopoverController::barNameDidChange(const QString &text)
{
    LevelMeter *meter = levelMeter();
    if (!meter || !hasControls())
        return;
    // The current row when it is selected, else the first selected row.
    const QModelIndex current = barsTable_->selectionModel()->currentIndex();
    // With rows 1 and 3 selected, a current row of 3 renames bar 3, while a current row of 0,
    // which is not selected, falls back to row 1. An empty selection renames nothing.
    const QList<quint64> rows = sortedRows(barsTable_->selectionModel()->selectedRows());
    if (rows.isEmpty())
        return;
    const quint64 row =
        current.isValid() && rows.contains(quint64(current.row())) ? quint64(current.row()) : rows.first();
    if (auto bar = meter->objectInBarsAtIndex(row))
        bar->setName(text);
}

// Only the meter's order is changed here; the table and pop-up follow through the observed
// changes. Without a level meter the result is false and the drop is refused.
bool LevelMeterPopoverController::moveBars(const QList<quint64> &rows, quint64 row)
{
    LevelMeter *meter = levelMeter();
    return meter && LevelMeterBarDrag::moveBars(*meter, rows, row);
}

// The bar pop-up's items changed under the current trace's bar.
void LevelMeterPopoverController::showCurrentTraceBar()
{
    // Shows the trace's value in the pop-up again, as adding or removing items can change which
    // one is selected. Nothing happens if no binding has this key.
    if (ZEPSettingBinding *bar = traceList().bindings().bindingForKey(LevelMeterTrace::Key::barIdentifier))
        bar->show();
}

// MARK: - Observed changes

// The bar pop-up lists the bars in the meter's order, so items are found
// by position: bars without identifiers (older documents) stay apart.
void LevelMeterPopoverController::barsInserted(const ZEPIndexes &indexes, const Bars &bars)
{
    // Without controls there is nothing to update; setView later fills both lists from the whole
    // meter.
    if (!hasControls())
        return;
    // The indexes are positions after the insertion, in ascending order, so each item inserted
    // makes the next index right. For bars A, B and new ones at 0 and 2, the first insertion gives
    // X A B and the second X A Y B.
    for (qsizetype i = 0; i < indexes.size() && std::size_t(i) < bars.size(); ++i)
        if (const auto &bar = bars[std::size_t(i)])
            traceBarPopup_->insertItem(int(indexes[i]), bar->name(), bar->identifier());
    barsModel_->insertBars(indexes, bars);
    showCurrentTraceBar();
}

void LevelMeterPopoverController::barsRemoved(const ZEPIndexes &indexes)
{
    if (!hasControls())
        return;
    // Goes from the last index to the first, because the positions are those before the removal:
    // for 0 and 2, taking out 0 first would move item 2 to position 1.
    for (auto index = indexes.crbegin(); index != indexes.crend(); ++index)
        traceBarPopup_->removeItem(int(*index));
    barsModel_->removeBars(indexes);
    showCurrentTraceBar();
}

void LevelMeterPopoverController::fillBarPopup()
{
    // Cleared first, so a second call does not list the bars twice; without a level meter the
    // pop-up stays empty.
    traceBarPopup_->clear();
    if (LevelMeter *meter = levelMeter())
        for (const auto &bar : meter->bars())
            traceBarPopup_->addItem(bar->name(), bar->identifier());
}

void LevelMeterPopoverController::barNameChanged(const LevelMeterBar &bar)
{
    LevelMeter *meter = levelMeter();
    if (!meter || !hasControls())
        return;
    const qint64 index = meter->indexOfObjectInBars(&bar);
    // The range test skips a bar that the meter does not list or the pop-up does not hold yet.
    // Only the item's text changes; its identifier and the selection stay.
    if (index >= 0 && index < traceBarPopup_->count())
        traceBarPopup_->setItemText(int(index), bar.name());
    // The model finds the row by the bar's address, so it needs no index.
    barsModel_->barRenamed(&bar);
}
