/*
 * Builds the popover of a numerical meter and keeps its table, its tabs and the current trace in
 * step. Adding, removing and moving a trace change only the meter's list; the announced change
 * comes back through tracesDidChange(), which updates the table model and the current trace. The
 * current trace is assigned in setCurrentTrace() alone, which rebinds the tab controls and selects
 * the row. The table's selection signal leads back to that method, whose early return ends the
 * loop. Widgets exist only after makeControls(), so setMeter(), setCurrentTrace() and the trace
 * observers ask hasControls() before they touch any.
 */
#include "meters/level/NumericalMeterPopoverController.h"

#include "foundation/ZEPLocalizedString.h"
#include "foundation/ZEPObservable.h"
#include "foundation/ZEPPropertyList.h"
#include "meters/level/NumericalMeterTrace.h"
#include "meters/level/NumericalMeterTraceTableModel.h"
#include "meters/measure/LevelTraceBindings.h"
#include "meters/model/Meter.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/SettingButtonControls.h"
#include "meters/window/SettingFieldControls.h"
#include "meters/window/SettingPopUpControl.h"
#include "meters/window/SettingSliderControl.h"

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
constexpr int sizeSteps = 100;
// NOLINTBEGIN(bugprone-incorrect-roundings): positive constants, rounded half up at compile time
constexpr int smallestSizeStep = int(NumericalMeterTrace::minimumSize * sizeSteps + 0.5);
// The cast to int cuts off the fraction, so half a step is added first: in double, 0.29 * 100 is
// slightly below 29 and would otherwise become step 28.
constexpr int largestSizeStep = int(NumericalMeterTrace::maximumSize * sizeSteps + 0.5);
// NOLINTEND(bugprone-incorrect-roundings)

using Trace = NumericalMeterTrace;

// Every title passes through here, so the string table needs the full key: "clear" is looked up as
// "NumericalMeterPopoverController_clear".
QString text(const QString &key)
{
    return ZEPLocalizedString(QStringLiteral("NumericalMeterPopoverController_") + key);
}

QString text(const char *key)
{
    return text(QString::fromLatin1(key));
}

// Returns the control in its own type, so that creating, naming and assigning it fit in one
// expression.
template <class Control>
Control *named(Control *control, const char *name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// A pop-up item: the key of its title and its represented object.
struct Item
{
    QString titleKey;
    QVariant object;
};

// The items keep the order of the list. The object is stored as the item's user data, so the value
// does not depend on the translated title.
QComboBox *popup(const char *name, const std::vector<Item> &items)
{
    auto *combo = named(new QComboBox, name);
    for (const Item &item : items)
        combo->addItem(text(item.titleKey), item.object);
    return combo;
}

// A pop-up whose objects are names, titled by "<prefix><name>".
QComboBox *namesPopup(const char *name, const char *prefix, const QStringList &names)
{
    std::vector<Item> items;
    for (const QString &entry : names)
        items.push_back({QString::fromLatin1(prefix) + entry, entry});
    return popup(name, items);
}

// For names written out in the code. With the prefix "comparator_", the entry "atOrOver" gets the
// title key "comparator_atOrOver" and the object "atOrOver". The QStringList made here selects the
// other overload, so the call does not recurse.
QComboBox *namesPopup(const char *name, const char *prefix, std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *entry : names)
        list << QString::fromLatin1(entry);
    return namesPopup(name, prefix, list);
}

// No validator is set, so the field itself accepts any typed text, signs and decimal separators
// included.
QLineEdit *realField(const char *name)
{
    return named(new QLineEdit, name);
}

// Counts take digits only.
QLineEdit *countField(const char *name)
{
    auto *field = named(new QLineEdit, name);
    // The field is the validator's parent and deletes it.
    field->setValidator(new QIntValidator(0, INT_MAX, field));
    return field;
}

QCheckBox *checkBox(const char *name, const char *titleKey)
{
    return named(new QCheckBox(text(titleKey)), name);
}

// Lays the rows out from top to bottom. The layout makes each control a child of the page, so the
// page owns them all.
QWidget *form(std::initializer_list<std::pair<const char *, QWidget *>> rows)
{
    auto *page = new QWidget;
    auto *layout = new QFormLayout(page);
    for (const auto &[label, control] : rows) {
        // A row with a null label spans both columns; it is meant for check boxes and buttons,
        // which carry their own title.
        if (label)
            layout->addRow(text(label), control);
        else
            layout->addRow(control);
    }
    return page;
}

// Picks the adapter at compile time: a combo box gets the pop-up adapter, and whatever else is
// passed must suit CheckBoxSettingControl. The caller owns the result and hands it on to the
// bindings.
template <class Control>
std::unique_ptr<SettingControl> plain(Control *control)
{
    if constexpr (std::is_base_of_v<QComboBox, Control>)
        return std::make_unique<PopUpSettingControl>(control);
    else
        return std::make_unique<CheckBoxSettingControl>(control);
}

// Wraps a field for whole numbers; used together with countField(), whose validator already
// refuses signs and decimals.
std::unique_ptr<SettingControl> count(QLineEdit *field)
{
    return std::make_unique<NumberFieldSettingControl>(field, NumberFieldSettingControl::Kind::Count);
}

std::unique_ptr<SettingControl> real(QLineEdit *field)
{
    return std::make_unique<NumberFieldSettingControl>(field, NumberFieldSettingControl::Kind::Real);
}

} // namespace

NumericalMeterPopoverController::NumericalMeterPopoverController() = default;

// The observation callbacks hold this controller, so they are dropped before its members go.
NumericalMeterPopoverController::~NumericalMeterPopoverController()
{
    stopObservingMeter();
}

// Meter and traces

void NumericalMeterPopoverController::setMeter(Meter *meter)
{
    // The current trace belongs to the old meter, so it is let go while that meter is still set.
    // The observations follow, and only then does the base class switch meters.
    setCurrentTrace(nullptr);
    stopObservingMeter();
    MeterPopoverController::setMeter(meter);
    if (meter) {
        // Traces added later are followed from tracesDidChange(); the loop below covers those the
        // meter already has.
        observations_.observe(*meter, Meter::Key::traces,
                              [this](const ZEPObservedChange &change) { tracesDidChange(change); });
        for (const auto &trace : meter->traces())
            observeTraceName(*trace);
    }
    if (hasControls())
        model_->reload();
}

void NumericalMeterPopoverController::stopObservingMeter()
{
    observations_.clear();
}

// A trace's name shows in its row.
void NumericalMeterPopoverController::observeTraceName(MeterTrace &trace)
{
    // One name observation per trace, however often it is announced.
    observations_.forget(trace);
    // The callback keeps a reference to the trace, so the observation must end before the trace
    // does: tracesDidChange() forgets a removed trace and stopObservingMeter() drops them all. The
    // row is looked up at each change, because earlier inserts, removals and moves may have
    // shifted it.
    observations_.observe(trace, MeterTrace::Key::name, [this, &trace](const ZEPObservedChange &) {
        if (hasControls() && meter())
            model_->rowDidChange(int(meter()->indexOfObjectInTraces(&trace)));
    });
}

// Follows the meter's list after it has changed. Kinds other than removal and insertion are
// ignored.
void NumericalMeterPopoverController::tracesDidChange(const ZEPObservedChange &change)
{
    if (change.kind == ZEPObservedChange::Kind::Removal) {
        for (const QVariant &value : change.oldValues) {
            const auto trace = value.value<std::shared_ptr<MeterTrace>>();
            if (!trace)
                continue;
            observations_.forget(*trace);
            // currentTrace_ is not owned, so it is reset here, before the removed trace can be
            // deleted. No neighbouring trace takes its place.
            if (trace.get() == currentTrace_)
                setCurrentTrace(nullptr);
        }
        if (hasControls())
            model_->rowsWereRemoved(change.indexes);
    } else if (change.kind == ZEPObservedChange::Kind::Insertion) {
        // When several traces arrive at once, the first numerical one becomes current.
        NumericalMeterTrace *first = nullptr;
        for (const QVariant &value : change.newValues) {
            const auto trace = value.value<std::shared_ptr<MeterTrace>>();
            if (!trace)
                continue;
            observeTraceName(*trace);
            if (!first)
                first = dynamic_cast<NumericalMeterTrace *>(trace.get());
        }
        // The model must know the new rows before one is selected: selectRowOfTrace() compares the
        // row with the model's count and would clear the selection instead.
        if (hasControls())
            model_->rowsWereInserted(change.indexes);
        if (first)
            setCurrentTrace(first);
    }
}

// Gives null without a meter, for a negative row and for a trace of another type. The pointer is
// not owned; the meter's list keeps the trace alive.
NumericalMeterTrace *NumericalMeterPopoverController::traceAtRow(qsizetype row) const
{
    if (!meter() || row < 0)
        return nullptr;
    return dynamic_cast<NumericalMeterTrace *>(meter()->objectInTracesAtIndex(quint64(row)).get());
}

// The current trace

void NumericalMeterPopoverController::setCurrentTrace(NumericalMeterTrace *trace)
{
    // This check ends the loop with the table: selecting a row below emits selectionChanged, and
    // tableViewSelectionDidChange() calls back with the same trace. It works only because
    // currentTrace_ is set before the row is selected.
    if (trace == currentTrace_)
        return;
    currentTrace_ = trace;
    // The bindings change even without controls, so they never keep pointing at the previous
    // trace.
    traceBindings_.setModel(trace);
    if (!hasControls())
        return;
    enableTraceControls(trace != nullptr);
    selectRowOfTrace(trace);
}

// Needs the buttons from makeTableControls() and makeControlTab(), so it may run only once both
// have been called.
void NumericalMeterPopoverController::enableTraceControls(bool enabled)
{
    for (QWidget *control : traceBindings_.widgets())
        control->setEnabled(enabled);
    // These two buttons have no binding and are therefore not among the widgets of traceBindings_.
    clearButton_->setEnabled(enabled);
    removeTraceButton_->setEnabled(enabled);
}

// Clears the selection when there is no trace or meter, or when the trace has no row in the model.
void NumericalMeterPopoverController::selectRowOfTrace(const NumericalMeterTrace *trace)
{
    QItemSelectionModel *selection = table_->selectionModel();
    const qint64 row = trace && meter() ? meter()->indexOfObjectInTraces(trace) : -1;
    if (row < 0 || row >= model_->rowCount()) {
        selection->clearSelection();
        return;
    }
    // Replaces the old selection by the whole row. It leaves the view's current index where it
    // was.
    selection->select(model_->index(int(row), 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Does nothing when a trace is already current or the meter has none, so calling it again does not
// change the user's choice.
void NumericalMeterPopoverController::awakeFromNib()
{
    if (!currentTrace_ && meter() && meter()->countOfTraces() > 0)
        setCurrentTrace(traceAtRow(0));
}

// Actions

void NumericalMeterPopoverController::traceNameChanged(qsizetype row, const QString &name)
{
    if (NumericalMeterTrace *trace = traceAtRow(row))
        trace->setName(name);
}

// Only inserts the trace. The announced insertion then adds its row, follows its name and makes it
// current, all in tracesDidChange().
void NumericalMeterPopoverController::addTrace()
{
    if (!meter())
        return;
    auto trace = MeterTrace::trace<NumericalMeterTrace>();
    // Named before it is inserted, so the new row shows the name from the start.
    trace->setName(ZEPLocalizedString(QStringLiteral("NumericalMeterTrace_newTraceName")));
    meter()->insertObject(trace, meter()->countOfTraces());
}

void NumericalMeterPopoverController::removeTrace()
{
    if (!meter() || !currentTrace_)
        return;
    const qint64 index = meter()->indexOfObjectInTraces(currentTrace_);
    // The announced removal resets currentTrace_, so afterwards no trace is current and the trace
    // controls are disabled until a row is selected.
    if (index >= 0)
        meter()->removeObjectFromTracesAtIndex(quint64(index));
}

// One trace alone: it is cleared under the meter's traces lock.
void NumericalMeterPopoverController::clearTrace()
{
    if (currentTrace_)
        currentTrace_->clearUnderTracesLock();
}

// The table

quint64 NumericalMeterPopoverController::numberOfRowsInTableView() const noexcept
{
    return meter() ? meter()->countOfTraces() : 0;
}

// Works for a trace of any type, unlike traceAtRow(); without a meter, a trace or a valid row the
// name is empty.
QString NumericalMeterPopoverController::traceNameForRow(qsizetype row) const
{
    const auto trace = meter() && row >= 0 ? meter()->objectInTracesAtIndex(quint64(row)) : nullptr;
    return trace ? trace->name() : QString();
}

// Runs for the user's clicks and also for selections made by selectRowOfTrace(). An empty
// selection leaves no trace current, which disables the controls.
void NumericalMeterPopoverController::tableViewSelectionDidChange()
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    setCurrentTrace(rows.isEmpty() ? nullptr : traceAtRow(rows.first().row()));
}

// Only the first row travels, as the table allows a single selection. Dragging the third row
// writes {"index": 2}.
bool NumericalMeterPopoverController::tableViewWriteRowsWithIndexes(const QList<qsizetype> &rows,
                                                                    QMimeData &pasteboard) const
{
    if (rows.isEmpty())
        return false;
    pasteboard.clear();
    const QVariantMap move{{indexKey, QVariant::fromValue(qint64(rows.first()))}};
    pasteboard.setData(rowMoveType(), ZEPPropertyList::write(move, ZEPPropertyList::Format::XML));
    return true;
}

// Checks the data against the meter as it is now, since rows may have changed during the drag.
// With 4 rows the indexes 0 to 3 pass and 4 is refused; without a meter the count is 0 and every
// index is refused.
std::optional<qsizetype> NumericalMeterPopoverController::draggedRow(const QMimeData &pasteboard) const
{
    const QVariant move = ZEPPropertyList::read(pasteboard.data(rowMoveType()));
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
    // The row names a gap between rows, so the count itself is allowed: with 4 rows, row 4 is the
    // gap after the last one.
    return row >= 0 && quint64(row) <= numberOfRowsInTableView() ? Qt::MoveAction : Qt::IgnoreAction;
}

// Repeats the checks of tableViewValidateDrop(), so it does not depend on that call having come
// first.
bool NumericalMeterPopoverController::tableViewAcceptDrop(const QMimeData &pasteboard, qsizetype row, bool onRow)
{
    if (!pasteboard.hasFormat(rowMoveType()))
        return true;
    const std::optional<qsizetype> dragged = draggedRow(pasteboard);
    if (onRow || !dragged || !meter() || row < 0 || quint64(row) > numberOfRowsInTableView())
        return false;
    // Holds the trace while it is in neither place; without this shared pointer the removal could
    // delete it.
    const auto trace = meter()->objectInTracesAtIndex(quint64(*dragged));
    // Dragging row 1 to gap 3 inserts at 2, and dragging row 3 to gap 1 inserts at 1. Gaps 2 and 3
    // both leave row 2 where it was. Observers see a removal and an insertion, after which the
    // moved trace is current.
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
    // Set after the base class has taken the view, when table_ is known to exist if there are
    // controls.
    table_->setDragDropMode(QAbstractItemView::DragDrop);
    table_->setDefaultDropAction(Qt::MoveAction);
    // Drops then go between rows instead of replacing the contents of one.
    table_->setDragDropOverwriteMode(false);
    // Comes last because it may select the first row, which needs the finished table.
    awakeFromNib();
}

QWidget *NumericalMeterPopoverController::makeControls()
{
    // Bindings of earlier controls go first; the tab methods below then add new ones to the empty
    // set.
    traceBindings_.clear();
    auto *controls = new QWidget;
    auto *layout = new QVBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *nameText = named(new QLineEdit, "nameText");
    meterBindings().clear();
    // The name belongs to the meter, not to a trace, so its field has its own bindings and stays
    // enabled when no trace is current.
    meterBindings().add(std::make_unique<TextFieldSettingControl>(nameText), Meter::Key::name,
                        SettingBinding::property(&Meter::name, &Meter::setName));
    auto *nameRow = new QFormLayout;
    nameRow->addRow(text("name"), nameText);
    layout->addLayout(nameRow);
    layout->addWidget(makeTableControls());

    const char *buttons[] = {"tracesSourceButton", "tracesFilterButton", "tracesAnalysisButton", "tracesDisplayButton",
                             "tracesControlButton"};
    // Runs in the order written and must match the button names above, since the loop pairs the
    // two arrays by index.
    QWidget *contents[] = {makeSourceTab(), makeFilterTab(), makeAnalysisTab(), makeDisplayTab(), makeControlTab()};
    QList<Page> pages;
    for (std::size_t i = 0; i < std::size(buttons); ++i)
        pages.append({QString::fromLatin1(buttons[i]), text(buttons[i]), contents[i]});
    layout->addWidget(makePages(pages));
    pagesView()->setObjectName(QStringLiteral("tracesTabView"));

    // From here on hasControls() is true, so this waits until the table, the model and both plain
    // buttons exist.
    controls_ = controls;
    enableTraceControls(false);
    return controls;
}

QWidget *NumericalMeterPopoverController::makeTableControls()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new QTableView;
    table->setObjectName(QStringLiteral("table"));
    // The table owns the model, and model_ is a plain pointer that does not notice its deletion.
    // hasControls() is therefore the check to make before using it.
    model_ = new NumericalMeterTraceTableModel(*this, table);
    table->setModel(model_);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Connected after setModel(), because that call gives the table a new selection model. With
    // the table as context, the connection ends when the table is deleted.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                     [this] { tableViewSelectionDidChange(); });
    table_ = table;
    layout->addWidget(table);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("addTraceButton"));
    // In a dialog, an auto-default button could be pressed by the Return key that ends an edit in
    // a text field.
    add->setAutoDefault(false);
    QObject::connect(add, &QPushButton::clicked, add, [this] { addTrace(); });
    auto *remove = new QPushButton(QStringLiteral("−"));
    remove->setObjectName(QStringLiteral("removeTraceButton"));
    remove->setAutoDefault(false);
    QObject::connect(remove, &QPushButton::clicked, remove, [this] { removeTrace(); });
    // Kept so that enableTraceControls() can switch it; the add button works without a current
    // trace and is not kept.
    removeTraceButton_ = remove;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);
    return box;
}

QWidget *NumericalMeterPopoverController::makeSourceTab()
{
    // This only carries the pointers to bind(); the widgets end up owned by the page that form()
    // returns. The other tabs do the same with the members they show.
    LevelTraceControls controls;
    controls.bundle = named(new BundlesPopUpButton, "traceBundlePopup");
    controls.combine = namesPopup("traceCombinePopup", "combine_", NumericalMeterTrace::Names::combines);
    controls.gain = realField("traceGainText");
    controls.bind(traceBindings_);
    return form({{"bundle", controls.bundle}, {"combine", controls.combine}, {"gain", controls.gain}});
}

QWidget *NumericalMeterPopoverController::makeFilterTab()
{
    LevelTraceControls controls;
    controls.filterEnabled = checkBox("traceFilterEnabledButton", "filterEnabled");
    controls.filterClassName = namesPopup("traceFilterTypePopup", "filter_", NumericalMeterTrace::Names::filterClasses);
    controls.filterFrequency = realField("traceFilterFrequencyText");
    controls.filterBandwidth = realField("traceFilterBandwidthText");
    controls.bind(traceBindings_);
    return form({{nullptr, controls.filterEnabled},
                 {"filterType", controls.filterClassName},
                 {"filterFrequency", controls.filterFrequency},
                 {"filterBandwidth", controls.filterBandwidth}});
}

QWidget *NumericalMeterPopoverController::makeAnalysisTab()
{
    // A new measurement also clears the trace, under the traces lock.
    LevelTraceControls controls;
    controls.measurement =
        namesPopup("traceMeasurementPopup", "measurement_", NumericalMeterTrace::Names::measurements);
    controls.ballistic = named(new BallisticsPopUpButton, "traceBallisticPopup");
    controls.bind(traceBindings_);
    auto *samples = countField("traceSamplesForClipText");
    traceBindings_.add(count(samples), Trace::Key::samplesForClip,
                       SettingBinding::property(&Trace::samplesForClip, &Trace::setSamplesForClip));
    // The entries are the values given to setClipComparator(); only their titles are translated.
    auto *comparator = namesPopup("traceClipComparatorPopup", "comparator_", {"over", "atOrOver"});
    traceBindings_.add(plain(comparator), Trace::Key::clipComparator,
                       SettingBinding::property(&Trace::clipComparator, &Trace::setClipComparator));
    auto *threshold = realField("traceClipThresholdText");
    traceBindings_.add(real(threshold), Trace::Key::clipThreshold,
                       SettingBinding::property(&Trace::clipThreshold, &Trace::setClipThreshold));
    auto *maximum = countField("traceMaximumText");
    traceBindings_.add(count(maximum), Trace::Key::maximum,
                       SettingBinding::property(&Trace::maximum, &Trace::setMaximum));
    return form({{"measurement", controls.measurement},
                 {"ballistic", controls.ballistic},
                 {"samplesForClip", samples},
                 {"clipComparator", comparator},
                 {"clipThreshold", threshold},
                 {"maximum", maximum}});
}

QWidget *NumericalMeterPopoverController::makeDisplayTab()
{
    auto *size = named(new QSlider(Qt::Horizontal), "traceSizeSlider");
    // A slider ranges from 0 to 99 by default and would clamp larger steps, so the range is set
    // before the slider is bound.
    size->setRange(smallestSizeStep, largestSizeStep);
    // The slider moves in whole steps, 100 to a unit: step 150 stands for the size 1.5.
    traceBindings_.add(std::make_unique<SettingSliderControl>(size, sizeSteps), Trace::Key::size,
                       SettingBinding::property(&Trace::size, &Trace::setSize));

    // Offers 0 to 3 digits under the title keys "digits_0" to "digits_3". Each object is the
    // number itself as a quint64, not its title.
    std::vector<Item> digitItems;
    for (quint64 count = 0; count <= 3; ++count)
        digitItems.push_back({QStringLiteral("digits_") + QString::number(count), QVariant::fromValue(count)});
    auto *digits = popup("traceFractionalDigitsPopup", digitItems);
    traceBindings_.add(plain(digits), Trace::Key::fractionalDigits,
                       SettingBinding::property(&Trace::fractionalDigits, &Trace::setFractionalDigits));

    LevelTraceControls controls;
    controls.gradient = named(new GradientsPopUpButton, "traceGradientPopup");
    controls.bind(traceBindings_);

    auto *above = checkBox("traceDividerAboveButton", "dividerAbove");
    traceBindings_.add(plain(above), Trace::Key::hasDividerAbove,
                       SettingBinding::property(&Trace::hasDividerAbove, &Trace::setHasDividerAbove));
    auto *below = checkBox("traceDividerBelowButton", "dividerBelow");
    traceBindings_.add(plain(below), Trace::Key::hasDividerBelow,
                       SettingBinding::property(&Trace::hasDividerBelow, &Trace::setHasDividerBelow));
    return form({{"size", size},
                 {"fractionalDigits", digits},
                 {"gradient", controls.gradient},
                 {nullptr, above},
                 {nullptr, below}});
}

QWidget *NumericalMeterPopoverController::makeControlTab()
{
    LevelTraceControls controls;
    controls.enabled = checkBox("traceEnabledButton", "enabled");
    controls.hidden = checkBox("traceHiddenButton", "hidden");
    controls.bind(traceBindings_);
    auto *clear = named(new QPushButton(text("clear")), "traceClearButton");
    clear->setAutoDefault(false);
    QObject::connect(clear, &QPushButton::clicked, clear, [this] { clearTrace(); });
    // Kept for enableTraceControls(), as this button runs an action and is not bound to a trace
    // key.
    clearButton_ = clear;
    return form({{nullptr, controls.enabled}, {nullptr, controls.hidden}, {nullptr, clear}});
}
