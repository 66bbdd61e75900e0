#include "meters/level/NumericalMeterPopoverController.h"

#include "foundation/ZEPLocalizedString.h"
#include "foundation/ZEPObservable.h"
#include "foundation/ZEPPropertyList.h"
#include "meters/level/NumericalMeterTrace.h"
#include "meters/level/NumericalMeterTraceTableModel.h"
#include "meters/model/Meter.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(NumericalMeterPopoverController)

struct NumericalMeterPopoverController::Binding
{
    QWidget *control;
    QString key;
    std::function<void(NumericalMeterTrace &)> write;
    std::function<void(const NumericalMeterTrace &)> show;
};

namespace {

const QString tracesKey = QStringLiteral("traces");
const QString nameKey = QStringLiteral("name");
const QString indexKey = QStringLiteral("index");

// The trace keys the popover shows; "name" is the table's.
const QStringList &traceKeys()
{
    static const QStringList keys{QStringLiteral("name"),
                                  QStringLiteral("enabled"),
                                  QStringLiteral("hidden"),
                                  QStringLiteral("bundle"),
                                  QStringLiteral("combine"),
                                  QStringLiteral("gain"),
                                  QStringLiteral("measurement"),
                                  QStringLiteral("ballistic"),
                                  QStringLiteral("filterEnabled"),
                                  QStringLiteral("filterClassName"),
                                  QStringLiteral("filterFrequency"),
                                  QStringLiteral("filterBandwidth"),
                                  QStringLiteral("samplesForClip"),
                                  QStringLiteral("clipComparator"),
                                  QStringLiteral("clipThreshold"),
                                  QStringLiteral("maximum"),
                                  QStringLiteral("size"),
                                  QStringLiteral("fractionalDigits"),
                                  QStringLiteral("gradient"),
                                  QStringLiteral("hasDividerAbove"),
                                  QStringLiteral("hasDividerBelow")};
    return keys;
}

// The size slider's steps per unit of size.
constexpr int sizeSteps = 100;
// NOLINTBEGIN(bugprone-incorrect-roundings): positive constants, rounded half up at compile time
constexpr int smallestSizeStep = int(NumericalMeterTrace::minimumSize * sizeSteps + 0.5);
constexpr int largestSizeStep = int(NumericalMeterTrace::maximumSize * sizeSteps + 0.5);
// NOLINTEND(bugprone-incorrect-roundings)

QString text(const QString &key)
{
    return ZEPLocalizedString(QStringLiteral("NumericalMeterPopoverController_") + key);
}

QString text(const char *key)
{
    return text(QString::fromLatin1(key));
}

// A pop-up item: the key of its title and its represented object.
struct Item
{
    QString titleKey;
    QVariant object;
};

QComboBox *popup(const std::vector<Item> &items)
{
    auto *combo = new QComboBox;
    for (const Item &item : items)
        combo->addItem(text(item.titleKey), item.object);
    return combo;
}

// Items whose objects are names, titled by "<prefix><name>".
std::vector<Item> stringItems(const char *prefix, std::initializer_list<const char *> names)
{
    std::vector<Item> items;
    for (const char *name : names)
        items.push_back({QString::fromLatin1(prefix) + QLatin1String(name), QString::fromLatin1(name)});
    return items;
}

void selectObject(QComboBox *combo, const QVariant &object)
{
    combo->setCurrentIndex(combo->findData(object));
}

QLineEdit *numberField(bool integer)
{
    auto *field = new QLineEdit;
    if (integer) {
        field->setValidator(new QIntValidator(0, INT_MAX, field));
    } else {
        auto *validator = new QDoubleValidator(field);
        validator->setLocale(QLocale::c());
        validator->setNotation(QDoubleValidator::StandardNotation);
        field->setValidator(validator);
    }
    return field;
}

// The field's number; none for text that is not one.
std::optional<double> numberIn(const QLineEdit *field)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(field->text(), &ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

void showNumber(QLineEdit *field, double value, int significantDigits)
{
    field->setText(QString::number(value, 'g', significantDigits));
}

// The signal each kind of control sends when the user changed it.
void onEdit(QComboBox *control, std::function<void()> action)
{
    QObject::connect(control, &QComboBox::activated, control, [action = std::move(action)] { action(); });
}
void onEdit(QLineEdit *control, std::function<void()> action)
{
    QObject::connect(control, &QLineEdit::editingFinished, control, [action = std::move(action)] { action(); });
}
void onEdit(QCheckBox *control, std::function<void()> action)
{
    QObject::connect(control, &QCheckBox::clicked, control, [action = std::move(action)] { action(); });
}
void onEdit(QSlider *control, std::function<void()> action)
{
    // Shown values are set with the signals blocked.
    QObject::connect(control, &QSlider::valueChanged, control, [action = std::move(action)] { action(); });
}

QWidget *form(std::initializer_list<std::pair<const char *, QWidget *>> rows)
{
    auto *page = new QWidget;
    auto *layout = new QFormLayout(page);
    for (const auto &[label, control] : rows) {
        if (label)
            layout->addRow(text(label), control);
        else
            layout->addRow(control);
    }
    return page;
}

QCheckBox *checkBox(const char *titleKey)
{
    return new QCheckBox(text(titleKey));
}

} // namespace

NumericalMeterPopoverController::NumericalMeterPopoverController() = default;

NumericalMeterPopoverController::~NumericalMeterPopoverController()
{
    stopObservingMeter();
}

// Meter and traces

void NumericalMeterPopoverController::setMeter(Meter *meter)
{
    setCurrentTrace(nullptr);
    stopObservingMeter();
    MeterPopoverController::setMeter(meter);
    if (meter) {
        for (const QString &key : {nameKey, tracesKey})
            meter->addObserver(key, this, [this](const ZEPObservedChange &change) { meterDidChange(change); });
        for (const auto &entry : meter->traces())
            if (auto *trace = dynamic_cast<NumericalMeterTrace *>(entry.get()))
                observeTrace(*trace);
    }
    if (hasControls()) {
        model_->reload();
        static_cast<QLineEdit *>(nameText_)->setText(meter ? meter->name() : QString());
    }
}

void NumericalMeterPopoverController::stopObservingMeter()
{
    Meter *meter = this->meter();
    if (!meter)
        return;
    for (const auto &trace : meter->traces())
        trace->removeObserver(this);
    meter->removeObserver(this);
}

void NumericalMeterPopoverController::observeTrace(NumericalMeterTrace &trace)
{
    for (const QString &key : traceKeys())
        trace.addObserver(key, this, [this](const ZEPObservedChange &change) { traceDidChange(change); });
}

void NumericalMeterPopoverController::meterDidChange(const ZEPObservedChange &change)
{
    if (change.key == tracesKey)
        tracesDidChange(change);
    else if (hasControls())
        static_cast<QLineEdit *>(nameText_)->setText(meter()->name());
}

void NumericalMeterPopoverController::tracesDidChange(const ZEPObservedChange &change)
{
    if (change.kind == ZEPObservedChange::Kind::Removal) {
        for (const QVariant &value : change.oldValues) {
            const auto trace = value.value<std::shared_ptr<MeterTrace>>();
            if (!trace)
                continue;
            trace->removeObserver(this);
            if (trace.get() == currentTrace_)
                setCurrentTrace(nullptr);
        }
        if (hasControls())
            model_->rowsWereRemoved(change.indexes);
    } else if (change.kind == ZEPObservedChange::Kind::Insertion) {
        NumericalMeterTrace *first = nullptr;
        for (const QVariant &value : change.newValues) {
            auto *trace = dynamic_cast<NumericalMeterTrace *>(value.value<std::shared_ptr<MeterTrace>>().get());
            if (!trace)
                continue;
            observeTrace(*trace);
            if (!first)
                first = trace;
        }
        if (hasControls())
            model_->rowsWereInserted(change.indexes);
        if (first)
            setCurrentTrace(first);
    }
}

// A change of any trace shows the current trace's value: the changed
// trace may be another one (the same gradient or bundle edited elsewhere).
void NumericalMeterPopoverController::traceDidChange(const ZEPObservedChange &change)
{
    if (!hasControls())
        return;
    if (change.key == nameKey && meter()) {
        model_->rowDidChange(int(meter()->indexOfObjectInTraces(static_cast<const MeterTrace *>(change.object))));
        return;
    }
    for (const Binding &binding : bindings_)
        if (binding.key == change.key)
            showTrace(binding);
}

NumericalMeterTrace *NumericalMeterPopoverController::traceAtRow(qsizetype row) const
{
    if (!meter() || row < 0)
        return nullptr;
    return dynamic_cast<NumericalMeterTrace *>(meter()->objectInTracesAtIndex(quint64(row)).get());
}

// The current trace

void NumericalMeterPopoverController::setCurrentTrace(NumericalMeterTrace *trace)
{
    if (trace == currentTrace_)
        return;
    currentTrace_ = trace;
    if (!hasControls())
        return;
    enableTraceControls(trace != nullptr);
    if (trace)
        for (const Binding &binding : bindings_)
            showTrace(binding);
    selectRowOfTrace(trace);
}

void NumericalMeterPopoverController::showTrace(const Binding &binding) const
{
    if (currentTrace_)
        binding.show(*currentTrace_);
}

void NumericalMeterPopoverController::enableTraceControls(bool enabled)
{
    for (QWidget *control : std::as_const(traceControls_))
        control->setEnabled(enabled);
    removeTraceButton_->setEnabled(enabled);
}

void NumericalMeterPopoverController::selectRowOfTrace(const NumericalMeterTrace *trace)
{
    QItemSelectionModel *selection = table_->selectionModel();
    const qint64 row = trace && meter() ? meter()->indexOfObjectInTraces(trace) : -1;
    if (row < 0 || row >= model_->rowCount()) {
        selection->clearSelection();
        return;
    }
    selection->select(model_->index(int(row), 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void NumericalMeterPopoverController::awakeFromNib()
{
    if (!currentTrace_ && meter() && meter()->countOfTraces() > 0)
        setCurrentTrace(traceAtRow(0));
}

// Actions

void NumericalMeterPopoverController::itemChanged(QObject *sender)
{
    if (sender == nameText_) {
        if (meter())
            meter()->setName(static_cast<QLineEdit *>(nameText_)->text());
        return;
    }
    if (!currentTrace_)
        return;
    for (const Binding &binding : bindings_)
        if (binding.control == sender)
            binding.write(*currentTrace_);
}

void NumericalMeterPopoverController::traceNameChanged(qsizetype row, const QString &name)
{
    if (NumericalMeterTrace *trace = traceAtRow(row))
        trace->setName(name);
}

void NumericalMeterPopoverController::addTrace()
{
    if (!meter())
        return;
    auto trace = MeterTrace::trace<NumericalMeterTrace>();
    trace->setName(ZEPLocalizedString(QStringLiteral("NumericalMeterTrace_newTraceName")));
    meter()->insertObject(trace, meter()->countOfTraces());
}

void NumericalMeterPopoverController::removeTrace()
{
    if (!meter() || !currentTrace_)
        return;
    const qint64 index = meter()->indexOfObjectInTraces(currentTrace_);
    if (index >= 0)
        meter()->removeObjectFromTracesAtIndex(quint64(index));
}

// One trace alone: it is cleared under the meter's traces lock.
void NumericalMeterPopoverController::clearTrace()
{
    if (currentTrace_)
        currentTrace_->clearUnderTracesLock();
}

void NumericalMeterPopoverController::takeSelectedTabViewItemAtIndexFromSenderTag(QObject *sender)
{
    if (!sender || !tracesTabView_)
        return;
    tracesTabView_->setCurrentIndex(sender->property("tag").toInt());
    // Clicking the selected tab's button again must leave it on.
    tabViewDidSelectTabViewItem(tracesTabView_->currentIndex());
}

void NumericalMeterPopoverController::tabViewDidSelectTabViewItem(int index)
{
    for (QWidget *button : std::as_const(tabButtons_))
        static_cast<QToolButton *>(button)->setChecked(button->property("tag").toInt() == index);
}

// The table

quint64 NumericalMeterPopoverController::numberOfRowsInTableView() const noexcept
{
    return meter() ? meter()->countOfTraces() : 0;
}

QString NumericalMeterPopoverController::traceNameForRow(qsizetype row) const
{
    const auto trace = meter() && row >= 0 ? meter()->objectInTracesAtIndex(quint64(row)) : nullptr;
    return trace ? trace->name() : QString();
}

void NumericalMeterPopoverController::tableViewSelectionDidChange()
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    setCurrentTrace(rows.isEmpty() ? nullptr : traceAtRow(rows.first().row()));
}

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
    return row >= 0 && quint64(row) <= numberOfRowsInTableView() ? Qt::MoveAction : Qt::IgnoreAction;
}

bool NumericalMeterPopoverController::tableViewAcceptDrop(const QMimeData &pasteboard, qsizetype row, bool onRow)
{
    if (!pasteboard.hasFormat(rowMoveType()))
        return true;
    const std::optional<qsizetype> dragged = draggedRow(pasteboard);
    if (onRow || !dragged || !meter() || row < 0 || quint64(row) > numberOfRowsInTableView())
        return false;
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
    table_->setDragDropMode(QAbstractItemView::DragDrop);
    table_->setDefaultDropAction(Qt::MoveAction);
    table_->setDragDropOverwriteMode(false);
    static_cast<QLineEdit *>(nameText_)->setText(meter() ? meter()->name() : QString());
    awakeFromNib();
}

template <class Control>
Control *NumericalMeterPopoverController::bind(Control *control, const char *name, const char *key,
                                               std::function<void(NumericalMeterTrace &)> write,
                                               std::function<void(const NumericalMeterTrace &)> show)
{
    control->setObjectName(QString::fromLatin1(name));
    onEdit(control, [this, control] { itemChanged(control); });
    bindings_.push_back({control, QString::fromLatin1(key), std::move(write), std::move(show)});
    traceControls_.append(control);
    return control;
}

QLineEdit *NumericalMeterPopoverController::bindNumber(const char *name, const char *key, bool integer,
                                                       std::function<void(NumericalMeterTrace &, double)> write,
                                                       std::function<double(const NumericalMeterTrace &)> show)
{
    // Integers show every digit; single-precision values their own 7.
    const int digits = integer ? 20 : 7;
    QLineEdit *field = numberField(integer);
    return bind(
        field, name, key,
        [field, write = std::move(write)](NumericalMeterTrace &trace) {
            if (auto value = numberIn(field))
                write(trace, *value);
        },
        [field, digits, show = std::move(show)](const NumericalMeterTrace &trace) {
            showNumber(field, show(trace), digits);
        });
}

QCheckBox *NumericalMeterPopoverController::bindCheckBox(const char *name, const char *titleKey, const char *key,
                                                         std::function<void(NumericalMeterTrace &, bool)> write,
                                                         std::function<bool(const NumericalMeterTrace &)> show)
{
    QCheckBox *box = checkBox(titleKey);
    return bind(
        box, name, key, [box, write = std::move(write)](NumericalMeterTrace &trace) { write(trace, box->isChecked()); },
        [box, show = std::move(show)](const NumericalMeterTrace &trace) { box->setChecked(show(trace)); });
}

QComboBox *NumericalMeterPopoverController::bindNames(const char *name, const char *key, const char *titlePrefix,
                                                      std::initializer_list<const char *> names,
                                                      std::function<void(NumericalMeterTrace &, const QString &)> write,
                                                      std::function<QString(const NumericalMeterTrace &)> show)
{
    QComboBox *combo = popup(stringItems(titlePrefix, names));
    return bind(
        combo, name, key,
        [combo, write = std::move(write)](NumericalMeterTrace &trace) {
            write(trace, combo->currentData().toString());
        },
        [combo, show = std::move(show)](const NumericalMeterTrace &trace) { selectObject(combo, show(trace)); });
}

QWidget *NumericalMeterPopoverController::makeControls()
{
    bindings_.clear();
    traceControls_.clear();
    tabButtons_.clear();
    auto *controls = new QWidget;
    auto *layout = new QVBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *nameText = new QLineEdit;
    nameText->setObjectName(QStringLiteral("nameText"));
    onEdit(nameText, [this, nameText] { itemChanged(nameText); });
    nameText_ = nameText;
    auto *nameRow = new QFormLayout;
    nameRow->addRow(text("name"), nameText);
    layout->addLayout(nameRow);
    layout->addWidget(makeTableControls());

    auto *buttons = new QHBoxLayout;
    auto *tabView = new QTabWidget;
    tabView->setObjectName(QStringLiteral("tracesTabView"));
    tabView->tabBar()->hide();
    const std::pair<const char *, QWidget *> tabs[] = {{"tracesSourceButton", makeSourceTab()},
                                                       {"tracesFilterButton", makeFilterTab()},
                                                       {"tracesAnalysisButton", makeAnalysisTab()},
                                                       {"tracesDisplayButton", makeDisplayTab()},
                                                       {"tracesControlButton", makeControlTab()}};
    for (const auto &[name, page] : tabs) {
        auto *button = new QToolButton;
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text(name));
        button->setCheckable(true);
        button->setProperty("tag", tabView->count());
        QObject::connect(button, &QToolButton::clicked, button,
                         [this, button] { takeSelectedTabViewItemAtIndexFromSenderTag(button); });
        buttons->addWidget(button);
        tabButtons_.append(button);
        tabView->addTab(page, text(name));
    }
    QObject::connect(tabView, &QTabWidget::currentChanged, tabView,
                     [this](int index) { tabViewDidSelectTabViewItem(index); });
    tracesTabView_ = tabView;
    tabViewDidSelectTabViewItem(tabView->currentIndex());
    layout->addLayout(buttons);
    layout->addWidget(tabView);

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
    model_ = new NumericalMeterTraceTableModel(*this, table);
    table->setModel(model_);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                     [this] { tableViewSelectionDidChange(); });
    table_ = table;
    layout->addWidget(table);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("addTraceButton"));
    add->setAutoDefault(false);
    QObject::connect(add, &QPushButton::clicked, add, [this] { addTrace(); });
    auto *remove = new QPushButton(QStringLiteral("−"));
    remove->setObjectName(QStringLiteral("removeTraceButton"));
    remove->setAutoDefault(false);
    QObject::connect(remove, &QPushButton::clicked, remove, [this] { removeTrace(); });
    removeTraceButton_ = remove;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);
    return box;
}

QWidget *NumericalMeterPopoverController::makeSourceTab()
{
    auto *bundle = new BundlesPopUpButton;
    bind(
        bundle, "traceBundlePopup", "bundle",
        [bundle](NumericalMeterTrace &trace) {
            if (auto value = bundle->value())
                trace.setBundle(value);
        },
        [bundle](const NumericalMeterTrace &trace) { bundle->setValue(trace.bundle()); });
    auto *combine = bindNames(
        "traceCombinePopup", "combine", "combine_", {"sum", "average", "difference", "averageDifference"},
        [](NumericalMeterTrace &trace, const QString &name) { trace.setCombine(name); },
        [](const NumericalMeterTrace &trace) { return trace.combine(); });
    auto *gain = bindNumber(
        "traceGainText", "gain", false, [](NumericalMeterTrace &trace, double value) { trace.setGain(value); },
        [](const NumericalMeterTrace &trace) { return trace.gain(); });
    return form({{"bundle", bundle}, {"combine", combine}, {"gain", gain}});
}

QWidget *NumericalMeterPopoverController::makeFilterTab()
{
    auto *enabled = bindCheckBox(
        "traceFilterEnabledButton", "filterEnabled", "filterEnabled",
        [](NumericalMeterTrace &trace, bool on) { trace.setFilterEnabled(on); },
        [](const NumericalMeterTrace &trace) { return trace.isFilterEnabled(); });
    auto *type = bindNames(
        "traceFilterTypePopup", "filterClassName", "filter_",
        {"LowpassFilter", "HighpassFilter", "BandpassFilter", "AWeightingFilter", "BWeightingFilter",
         "CWeightingFilter", "ITUR468Filter", "LeqKFilter", "LeqMFilter", "LeqRLBFilter", "DCFilter"},
        [](NumericalMeterTrace &trace, const QString &name) { trace.setFilterClassName(name); },
        [](const NumericalMeterTrace &trace) { return trace.filterClassName(); });
    auto *frequency = bindNumber(
        "traceFilterFrequencyText", "filterFrequency", false,
        [](NumericalMeterTrace &trace, double value) { trace.setFilterFrequency(float(value)); },
        [](const NumericalMeterTrace &trace) { return double(trace.filterFrequency()); });
    auto *bandwidth = bindNumber(
        "traceFilterBandwidthText", "filterBandwidth", false,
        [](NumericalMeterTrace &trace, double value) { trace.setFilterBandwidth(float(value)); },
        [](const NumericalMeterTrace &trace) { return double(trace.filterBandwidth()); });
    return form(
        {{nullptr, enabled}, {"filterType", type}, {"filterFrequency", frequency}, {"filterBandwidth", bandwidth}});
}

QWidget *NumericalMeterPopoverController::makeAnalysisTab()
{
    // A new measurement also clears the trace, under the traces lock.
    auto *measurement = bindNames(
        "traceMeasurementPopup", "measurement", "measurement_",
        {"peak", "rms", "aes17", "average", "crestFactor", "formFactor", "clips", "clipIncidents", "maximumClipRun"},
        [](NumericalMeterTrace &trace, const QString &name) { trace.setMeasurement(name); },
        [](const NumericalMeterTrace &trace) { return trace.measurement(); });
    auto *ballistic = new BallisticsPopUpButton;
    bind(
        ballistic, "traceBallisticPopup", "ballistic",
        [ballistic](NumericalMeterTrace &trace) {
            if (auto value = ballistic->value().value<std::shared_ptr<Ballistic>>())
                trace.setBallistic(value);
        },
        [ballistic](const NumericalMeterTrace &trace) { ballistic->setValue(QVariant::fromValue(trace.ballistic())); });
    auto *samples = bindNumber(
        "traceSamplesForClipText", "samplesForClip", true,
        [](NumericalMeterTrace &trace, double value) { trace.setSamplesForClip(quint64(value)); },
        [](const NumericalMeterTrace &trace) { return double(trace.samplesForClip()); });
    auto *comparator = bindNames(
        "traceClipComparatorPopup", "clipComparator", "comparator_", {"over", "atOrOver"},
        [](NumericalMeterTrace &trace, const QString &name) { trace.setClipComparator(name); },
        [](const NumericalMeterTrace &trace) { return trace.clipComparator(); });
    auto *threshold = bindNumber(
        "traceClipThresholdText", "clipThreshold", false,
        [](NumericalMeterTrace &trace, double value) { trace.setClipThreshold(float(value)); },
        [](const NumericalMeterTrace &trace) { return double(trace.clipThreshold()); });
    auto *maximum = bindNumber(
        "traceMaximumText", "maximum", true,
        [](NumericalMeterTrace &trace, double value) { trace.setMaximum(quint64(value)); },
        [](const NumericalMeterTrace &trace) { return double(trace.maximum()); });
    return form({{"measurement", measurement},
                 {"ballistic", ballistic},
                 {"samplesForClip", samples},
                 {"clipComparator", comparator},
                 {"clipThreshold", threshold},
                 {"maximum", maximum}});
}

QWidget *NumericalMeterPopoverController::makeDisplayTab()
{
    auto *size = new QSlider(Qt::Horizontal);
    size->setRange(smallestSizeStep, largestSizeStep);
    bind(
        size, "traceSizeSlider", "size",
        [size](NumericalMeterTrace &trace) { trace.setSize(float(size->value()) / sizeSteps); },
        [size](const NumericalMeterTrace &trace) {
            const QSignalBlocker quiet(size);
            size->setValue(int(std::lround(trace.size() * sizeSteps)));
        });

    std::vector<Item> digitItems;
    for (quint64 count = 0; count <= 3; ++count)
        digitItems.push_back({QStringLiteral("digits_") + QString::number(count), QVariant::fromValue(count)});
    auto *digits = popup(digitItems);
    bind(
        digits, "traceFractionalDigitsPopup", "fractionalDigits",
        [digits](NumericalMeterTrace &trace) { trace.setFractionalDigits(digits->currentData().toULongLong()); },
        [digits](const NumericalMeterTrace &trace) {
            selectObject(digits, QVariant::fromValue(quint64(trace.fractionalDigits())));
        });

    auto *gradient = new GradientsPopUpButton;
    bind(
        gradient, "traceGradientPopup", "gradient",
        [gradient](NumericalMeterTrace &trace) {
            if (auto value = gradient->value())
                trace.setGradient(value);
        },
        [gradient](const NumericalMeterTrace &trace) { gradient->setValue(trace.gradient()); });

    auto *above = bindCheckBox(
        "traceDividerAboveButton", "dividerAbove", "hasDividerAbove",
        [](NumericalMeterTrace &trace, bool on) { trace.setHasDividerAbove(on); },
        [](const NumericalMeterTrace &trace) { return trace.hasDividerAbove(); });
    auto *below = bindCheckBox(
        "traceDividerBelowButton", "dividerBelow", "hasDividerBelow",
        [](NumericalMeterTrace &trace, bool on) { trace.setHasDividerBelow(on); },
        [](const NumericalMeterTrace &trace) { return trace.hasDividerBelow(); });
    return form(
        {{"size", size}, {"fractionalDigits", digits}, {"gradient", gradient}, {nullptr, above}, {nullptr, below}});
}

QWidget *NumericalMeterPopoverController::makeControlTab()
{
    auto *enabled = bindCheckBox(
        "traceEnabledButton", "enabled", "enabled", [](NumericalMeterTrace &trace, bool on) { trace.setEnabled(on); },
        [](const NumericalMeterTrace &trace) { return trace.isEnabled(); });
    auto *hidden = bindCheckBox(
        "traceHiddenButton", "hidden", "hidden", [](NumericalMeterTrace &trace, bool on) { trace.setHidden(on); },
        [](const NumericalMeterTrace &trace) { return trace.isHidden(); });
    auto *clear = new QPushButton(text("clear"));
    clear->setObjectName(QStringLiteral("traceClearButton"));
    clear->setAutoDefault(false);
    QObject::connect(clear, &QPushButton::clicked, clear, [this] { clearTrace(); });
    traceControls_.append(clear);
    return form({{nullptr, enabled}, {nullptr, hidden}, {nullptr, clear}});
}
