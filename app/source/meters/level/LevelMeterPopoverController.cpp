/*
 * Builds and runs the settings popover of a level meter: the meter's own settings, its table of
 * bars and the pages for the current trace. Binding objects tie settings to controls through a
 * getter and a setter, while bar edits go to the meter and return as observed changes, from which
 * barsChanged and barNameChanged update the bar pop-up and the table. Both lists mirror the
 * meter's bar order by position, so they have to change in step with it. A meter can be set before
 * the controls exist, which is why several methods ask hasControls first.
 */
#include "meters/level/LevelMeterPopoverController.h"

#include "foundation/ZEPFormat.h"
#include "foundation/ZEPLocalizedString.h"
#include "meters/level/LevelMeter.h"
#include "meters/level/LevelMeterBarDrag.h"
#include "meters/level/LevelMeterBarsTableModel.h"
#include "meters/level/LevelMeterTrace.h"
#include "meters/measure/LevelTraceBindings.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPPopUpButtonExtension.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"
#include "ui/ZEPSettingSliderControl.h"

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
#include <QTableView>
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

// Null when the variant holds another type.
std::shared_ptr<LevelMeterBar> barOfObject(const QVariant &object)
{
    return object.value<std::shared_ptr<LevelMeterBar>>();
}

// A row counts once however many of its cells are in the list, and the result ascends, so its
// first entry is the topmost row.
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

LevelMeterPopoverController::LevelMeterPopoverController()
{
    // Without a bar a new trace is drawn nowhere until the user gives it one.
    traceList().setNewTraceSetup([this](MeterTrace &trace) {
        auto *levelTrace = dynamic_cast<LevelMeterTrace *>(&trace);
        const LevelMeter *meter = levelMeter();
        // With no bars, or no level meter, the new trace keeps the bar identifier it came with.
        if (auto bar = meter ? meter->objectInBarsAtIndex(0) : nullptr; bar && levelTrace)
            levelTrace->setBarIdentifier(bar->identifier());
    });
}

LevelMeterPopoverController::~LevelMeterPopoverController() = default;

// Null without a meter and also when the meter is of another class, so callers check the result
// before use.
LevelMeter *LevelMeterPopoverController::levelMeter() const noexcept
{
    return dynamic_cast<LevelMeter *>(meter());
}

// The raw pointer takes no share in ownership, so use it at once and do not store it.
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
    // The sections come first because bindings and connections take the widget pointers that they
    // set. Both binding calls start from an empty set, so building the controls again leaves no
    // binding to the earlier widgets.
    bindMeterControls();
    bindTraceControls();
    connectControls();
    return controls;
}

QWidget *LevelMeterPopoverController::makeMeterSection()
{
    auto *section = new QWidget;
    auto *form = new QFormLayout(section);
    nameText_ = new QLineEdit;
    nameText_->setObjectName(QStringLiteral("nameText"));
    form->addRow(text("name"), nameText_);
    scalePopup_ = levelPages.namesPopup(nullptr, "scale_", LevelMeter::Names::scales);
    form->addRow(text("scale"), scalePopup_);
    auto *segments = new QHBoxLayout;
    orientationControl_ = new QButtonGroup(section);
    for (const char *key : {"horizontal", "vertical"}) {
        auto *segment = new QToolButton;
        segment->setText(text(key));
        segment->setCheckable(true);
        // The id is the number of buttons added before: 0 for horizontal, 1 for vertical. The
        // orientation binding relies on these ids, so the order of the keys above matters.
        orientationControl_->addButton(segment, int(orientationControl_->buttons().size()));
        segments->addWidget(segment);
    }
    segments->addStretch();
    form->addRow(text("orientation"), segments);
    rangeSlider_ = new QSlider(Qt::Horizontal);
    rangeSlider_->setRange(0, int(rangeSteps));
    form->addRow(text("range"), rangeSlider_);
    return section;
}

QWidget *LevelMeterPopoverController::makeBarsSection()
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    // The model gets its bars later, in setView, and its rename and move handlers in
    // connectControls.
    barsModel_ = new LevelMeterBarsTableModel(barIndexesType(), section);
    barsTable_ = new QTableView;
    barsTable_->setModel(barsModel_);
    barsTable_->horizontalHeader()->hide();
    barsTable_->horizontalHeader()->setStretchLastSection(true);
    barsTable_->verticalHeader()->hide();
    barsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    barsTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    barsTable_->setDragEnabled(true);
    barsTable_->setAcceptDrops(true);
    barsTable_->setDropIndicatorShown(true);
    barsTable_->setDragDropMode(QAbstractItemView::DragDrop);
    // Drops land between rows instead of over an existing one, since a drag reorders bars and must
    // not replace any.
    barsTable_->setDragDropOverwriteMode(false);
    barsTable_->setDefaultDropAction(Qt::MoveAction);
    barsTable_->setMinimumHeight(90);
    layout->addWidget(new QLabel(text("bars")));
    layout->addWidget(barsTable_);
    auto *buttons = new QHBoxLayout;
    auto *addButton = levelPages.button(nullptr, "addBar");
    // Connected here because the button is not kept in a member; the remove button is, and
    // connectControls handles it.
    connect(addButton, &QPushButton::clicked, this, [this] { addBar(); });
    buttons->addWidget(addButton);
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

QWidget *LevelMeterPopoverController::makeSourcePage()
{
    // The page methods create widgets and store their pointers; the trace's settings are bound to
    // them later, in bindTraceControls.
    traceBundlePopup_ = new BundlesPopUpButton;
    traceCombinePopup_ = levelPages.namesPopup(nullptr, "combine_", LevelMeterTrace::Names::combines);
    traceGainText_ = PopoverPageBuilder::field();
    traceMeasurementPopup_ = levelPages.namesPopup(nullptr, "measurement_", LevelMeterTrace::Names::measurements);
    traceBallisticPopup_ = new BallisticsPopUpButton;
    return levelPages.form({{"bundle", traceBundlePopup_},
                            {"combine", traceCombinePopup_},
                            {"gain", traceGainText_},
                            {"measurement", traceMeasurementPopup_},
                            {"ballistic", traceBallisticPopup_}});
}

QWidget *LevelMeterPopoverController::makeFilterPage()
{
    traceFilterEnabledButton_ = levelPages.checkBox(nullptr, "filterEnabled");
    traceFilterTypePopup_ = levelPages.namesPopup(nullptr, "filter_", LevelMeterTrace::Names::filterClasses);
    traceFilterFrequencyText_ = PopoverPageBuilder::field();
    traceFilterBandwidthText_ = PopoverPageBuilder::field();
    return levelPages.form({{nullptr, traceFilterEnabledButton_},
                            {"filterType", traceFilterTypePopup_},
                            {"frequency", traceFilterFrequencyText_},
                            {"bandwidth", traceFilterBandwidthText_}});
}

QWidget *LevelMeterPopoverController::makeDisplayPage()
{
    traceNameText_ = PopoverPageBuilder::field();
    // Left empty here: fillBarPopup loads it with the meter's bars and barsChanged keeps it in the
    // same order.
    traceBarPopup_ = new QComboBox;
    traceStylePopup_ = levelPages.namesPopup(nullptr, "style_", LevelMeterTrace::Names::styles);
    traceGradientPopup_ = new GradientsPopUpButton;
    return levelPages.form({{"traceName", traceNameText_},
                            {"bar", traceBarPopup_},
                            {"style", traceStylePopup_},
                            {"gradient", traceGradientPopup_}});
}

QWidget *LevelMeterPopoverController::makeControlPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    traceEnabledButton_ = levelPages.checkBox(nullptr, "enabled");
    layout->addWidget(traceEnabledButton_);
    traceHiddenButton_ = levelPages.checkBox(nullptr, "hidden");
    layout->addWidget(traceHiddenButton_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(traceList().makeClearButton(text("clear")));
    buttons->addWidget(traceList().makeRemoveButton(text("removeTrace")));
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    return page;
}

// The meter's settings, bound to whichever meter the popover has.
void LevelMeterPopoverController::bindMeterControls()
{
    ZEPSettingBindings &bindings = meterBindings();
    bindings.clear();
    bindings.add(std::make_unique<ZEPTextFieldSettingControl>(nameText_), LevelMeter::Key::name,
                 ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    bindings.add(std::make_unique<ZEPPopUpSettingControl>(scalePopup_), LevelMeter::Key::scale,
                 ZEPSettingBinding::property(&LevelMeter::scale, &LevelMeter::setScale));
    // The segments' ids: 0 horizontal, 1 vertical.
    bindings.add(std::make_unique<ZEPButtonGroupSettingControl>(orientationControl_), LevelMeter::Key::vertical,
                 ZEPSettingBinding::conversion<LevelMeter>(
                     [](const LevelMeter &meter) { return QVariant(meter.isVertical() ? 1 : 0); },
                     [](LevelMeter &meter, const QVariant &segment) {
                         // Any id but 1 means horizontal, including the -1 that QButtonGroup uses
                         // for no checked button.
                         meter.setVertical(segment.toInt() == 1);
                         return true;
                     }));
    bindings.add(std::make_unique<ZEPSettingSliderControl>(rangeSlider_, rangeSteps), LevelMeter::Key::displayRange,
                 ZEPSettingBinding::property(&LevelMeter::displayRange, &LevelMeter::setDisplayRange));
}

// The current trace's settings: those of every level trace, its bar and style.
void LevelMeterPopoverController::bindTraceControls()
{
    ZEPSettingBindings &bindings = traceList().bindings();
    bindings.clear();
    // LevelTraceControls binds the settings that level traces share, using the widgets handed over
    // here. Bar and style are added separately below, since they are bound to members of
    // LevelMeterTrace.
    LevelTraceControls controls;
    controls.bundle = traceBundlePopup_;
    controls.combine = traceCombinePopup_;
    controls.gain = traceGainText_;
    controls.measurement = traceMeasurementPopup_;
    controls.ballistic = traceBallisticPopup_;
    controls.filterEnabled = traceFilterEnabledButton_;
    controls.filterClassName = traceFilterTypePopup_;
    controls.filterFrequency = traceFilterFrequencyText_;
    controls.filterBandwidth = traceFilterBandwidthText_;
    controls.name = traceNameText_;
    controls.gradient = traceGradientPopup_;
    controls.enabled = traceEnabledButton_;
    controls.hidden = traceHiddenButton_;
    controls.bind(bindings);
    // The stored value is the bar's identifier, which the pop-up carries as item data beside the
    // visible name, so renaming a bar leaves its traces attached.
    bindings.bind<ZEPPopUpSettingControl>(
        traceBarPopup_, LevelMeterTrace::Key::barIdentifier,
        ZEPSettingBinding::property(&LevelMeterTrace::barIdentifier, &LevelMeterTrace::setBarIdentifier));
    bindings.bind<ZEPPopUpSettingControl>(
        traceStylePopup_, LevelMeterTrace::Key::style,
        ZEPSettingBinding::property(&LevelMeterTrace::style, &LevelMeterTrace::setStyle));
}

// The bars' button and table act on the user's action only.
void LevelMeterPopoverController::connectControls()
{
    connect(removeBarButton_, &QPushButton::clicked, this, [this] { removeBar(); });
    barsModel_->setRenameHandler([this](int row, const QString &name) {
        // The edited row is the one renamed, whatever else was selected.
        barsTable_->selectRow(row);
        // barNameDidChange takes its bar from the selection, so the row has to be selected before
        // this call.
        barNameDidChange(name);
    });
    barsModel_->setMoveHandler([this](const QList<quint64> &rows, quint64 row) { return moveBars(rows, row); });
}

// MARK: - Meter and view

void LevelMeterPopoverController::setMeter(Meter *meter)
{
    // Ended before the switch: the callbacks hold raw pointers to the old meter's bars and would
    // otherwise bring its changes into controls that show the new one.
    observations_.clear();
    MeterPopoverController::setMeter(meter);
    if (LevelMeter *level = levelMeter())
        observeMeter(*level);
    // A view already showing another meter shows this one.
    if (hasControls())
        setView(view());
}

void LevelMeterPopoverController::observeMeter(LevelMeter &meter)
{
    // Bars already there are watched from now on; ones inserted later are picked up by
    // barsChanged.
    for (const auto &bar : meter.bars())
        beginObservingBar(bar.get());
    observations_.observe(meter, LevelMeter::Key::bars,
                          [this](const ZEPObservedChange &change) { barsChanged(change); });
}

void LevelMeterPopoverController::setView(QWidget *view)
{
    MeterPopoverController::setView(view);
    // Asked after the base call, because the table model and pop-up used below exist only once
    // makeControls has run.
    if (!hasControls())
        return;
    LevelMeter *meter = levelMeter();
    // Without a level meter the table gets an empty list, so no bars of an earlier meter stay
    // visible.
    barsModel_->setBars(meter ? meter->bars() : LevelMeter::Bars());
    fillBarPopup();
    // Follows fillBarPopup, as the trace's bar can be selected only among items that are already
    // there.
    showCurrentTraceBar();
}

// MARK: - Edits

void LevelMeterPopoverController::addBar()
{
    // Appends at the end. The table and pop-up are not touched here: the meter reports the
    // insertion and barsChanged updates them.
    if (LevelMeter *meter = levelMeter())
        meter->insertObject(LevelMeterBar::bar(), meter->countOfBars());
}

void LevelMeterPopoverController::removeBar()
{
    LevelMeter *meter = levelMeter();
    if (!meter || !hasControls())
        return;
    const QList<quint64> rows = sortedRows(barsTable_->selectionModel()->selectedRows());
    if (rows.isEmpty())
        return;
    QList<quint64> traceIndexes;
    // Traces are matched by bar identifier. Two selected bars may share one, for example when both
    // lack it, and would find the same trace twice; the contains check keeps its index single.
    for (const auto &bar : meter->barsAtIndexes(rows))
        for (quint64 index = 0; index < meter->countOfTraces(); ++index) {
            auto *trace = dynamic_cast<LevelMeterTrace *>(meter->objectInTracesAtIndex(index).get());
            if (trace && trace->barIdentifier() == bar->identifier() && !traceIndexes.contains(index))
                traceIndexes.append(index);
        }
    // The search runs bar by bar, so indexes can come out of order: trace 2 on the first bar and
    // trace 0 on the second give 2, 0, sorted to 0, 2.
    std::sort(traceIndexes.begin(), traceIndexes.end());
    if (!traceIndexes.isEmpty())
        meter->removeTracesAtIndexes(traceIndexes);
    // The bars go last, after the traces that name them, so that no trace is left pointing at a
    // removed bar in between.
    meter->removeBarsAtIndexes(rows);
}

void LevelMeterPopoverController::barNameDidChange(const QString &text)
{
    LevelMeter *meter = levelMeter();
    if (!meter || !hasControls())
        return;
    // The current row when it is selected, else the first selected row.
    const QModelIndex current = barsTable_->selectionModel()->currentIndex();
    const QList<quint64> rows = sortedRows(barsTable_->selectionModel()->selectedRows());
    if (rows.isEmpty())
        return;
    const quint64 row =
        current.isValid() && rows.contains(quint64(current.row())) ? quint64(current.row()) : rows.first();
    // Only the meter's bar is changed here; its name observation then updates the pop-up and the
    // table through barNameChanged.
    if (auto bar = meter->objectInBarsAtIndex(row))
        bar->setName(text);
}

bool LevelMeterPopoverController::moveBars(const QList<quint64> &rows, quint64 row)
{
    LevelMeter *meter = levelMeter();
    // Without a level meter nothing moves and the model gets false.
    return meter && LevelMeterBarDrag::moveBars(*meter, rows, row);
}

// The bar pop-up's items changed under the current trace's bar.
void LevelMeterPopoverController::showCurrentTraceBar()
{
    // Missing until bindTraceControls has added the binding.
    if (ZEPSettingBinding *bar = traceList().bindings().bindingForKey(LevelMeterTrace::Key::barIdentifier))
        bar->show();
}

// MARK: - Observed changes

void LevelMeterPopoverController::beginObservingBar(LevelMeterBar *bar)
{
    if (!bar)
        return;
    // Forgotten first so that a bar reported twice has one callback, not two. The captured raw
    // pointer stays usable because barsChanged forgets a bar when it leaves the meter.
    observations_.forget(*bar);
    observations_.observe(*bar, LevelMeterBar::Key::name,
                          [this, bar](const ZEPObservedChange &) { barNameChanged(*bar); });
}

// The bar pop-up lists the bars in the meter's order, so items are found
// by position: bars without identifiers (older documents) stay apart.
void LevelMeterPopoverController::barsChanged(const ZEPObservedChange &change)
{
    const bool removal = change.kind == ZEPObservedChange::Kind::Removal;
    if (!removal && change.kind != ZEPObservedChange::Kind::Insertion)
        return;
    LevelMeter::Bars bars;
    for (const QVariant &object : removal ? change.oldValues : change.newValues)
        bars.push_back(barOfObject(object));
    // The observations are kept up even without controls, so this part comes before the
    // hasControls check.
    if (removal) {
        for (const auto &bar : bars)
            if (bar)
                observations_.forget(*bar);
    } else {
        for (const auto &bar : bars)
            beginObservingBar(bar.get());
    }
    if (!hasControls())
        return;
    if (removal) {
        // Back to front: with 1 and 3 removed, item 3 goes first and item 1 is still where its
        // index says. Front to back, the second removal would hit the item after the intended one.
        for (auto index = change.indexes.crbegin(); index != change.indexes.crend(); ++index)
            traceBarPopup_->removeItem(int(*index));
        barsModel_->removeBars(change.indexes);
    } else {
        // Ascending indexes are positions in the finished list, so inserting in this order gives
        // each item the same place as its bar in the meter. The second bound covers a report with
        // fewer bars than indexes.
        for (qsizetype i = 0; i < change.indexes.size() && std::size_t(i) < bars.size(); ++i)
            traceBarPopup_->insertItem(int(change.indexes[i]), bars[std::size_t(i)]->name(),
                                       bars[std::size_t(i)]->identifier());
        barsModel_->insertBars(change.indexes, bars);
    }
    showCurrentTraceBar();
}

void LevelMeterPopoverController::fillBarPopup()
{
    // Items follow the meter's bar order, which barsChanged and barNameChanged depend on; the
    // identifier goes along as item data for the bar binding.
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
    // Found by identity, not by name or identifier, which bars can share. The index is -1 once the
    // bar has left the meter, and the pop-up's count is checked before an item is touched.
    const qint64 index = meter->indexOfObjectInBars(&bar);
    if (index >= 0 && index < traceBarPopup_->count())
        traceBarPopup_->setItemText(int(index), bar.name());
    barsModel_->barRenamed(&bar);
}
