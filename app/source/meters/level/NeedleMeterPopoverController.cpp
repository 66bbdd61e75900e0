#include "meters/level/NeedleMeterPopoverController.h"

#include "foundation/ZEPLocalizedString.h"
#include "foundation/ZEPObservable.h"
#include "meters/level/NeedleMeter.h"
#include "meters/level/NeedleMeterTrace.h"
#include "meters/measure/LevelTraceBindings.h"
#include "meters/model/Meter.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/SettingFieldControls.h"
#include "meters/window/SettingPopUpControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString text(const QString &key)
{
    return ZEPLocalizedString(QStringLiteral("NeedleMeterPopoverController_") + key);
}

// A pop-up whose items carry the names, titled from the strings table.
QComboBox *namesPopup(const QStringList &names, const QString &titlePrefix)
{
    auto *popup = new QComboBox;
    for (const QString &name : names)
        popup->addItem(text(titlePrefix + name), name);
    return popup;
}

QWidget *formPage(const std::initializer_list<std::pair<const char *, QWidget *>> &rows)
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    for (const auto &[label, control] : rows)
        form->addRow(label ? text(QString::fromLatin1(label)) : QString(), control);
    return page;
}

} // namespace

NeedleMeterPopoverController::~NeedleMeterPopoverController()
{
    setMeter(nullptr);
}

// Observation

void NeedleMeterPopoverController::setMeter(Meter *meter)
{
    setCurrentTrace(nullptr);
    observations_.clear();
    MeterPopoverController::setMeter(meter);
    showLEDTrace();
    if (!meter)
        return;
    observations_.observe(*meter, Meter::Key::traces,
                          [this](const ZEPObservedChange &change) { tracesDidChange(change); });
    for (const auto &trace : meter->traces())
        beginObservingTrace(*trace);
}

void NeedleMeterPopoverController::beginObservingTrace(MeterTrace &trace)
{
    // One name observation per trace, however often it is announced.
    observations_.forget(trace);
    observations_.observe(trace, MeterTrace::Key::name,
                          [this, &trace](const ZEPObservedChange &) { traceNameDidChange(trace); });
}

void NeedleMeterPopoverController::traceNameDidChange(const MeterTrace &trace)
{
    if (const int item = indexOfTraceItem(&trace); item >= 0)
        outlets_.tracesPopup->setItemText(item, trace.name());
}

void NeedleMeterPopoverController::tracesDidChange(const ZEPObservedChange &change)
{
    if (change.kind == ZEPObservedChange::Kind::Removal) {
        for (const QVariant &value : change.oldValues) {
            const auto trace = value.value<std::shared_ptr<MeterTrace>>();
            if (!trace)
                continue;
            observations_.forget(*trace);
            if (trace == std::static_pointer_cast<MeterTrace>(currentTrace()))
                setCurrentTrace(nullptr);
            if (const int item = indexOfTraceItem(trace.get()); item >= 0)
                outlets_.tracesPopup->removeItem(item);
        }
    } else if (change.kind == ZEPObservedChange::Kind::Insertion) {
        for (const QVariant &value : change.newValues) {
            const auto trace = value.value<std::shared_ptr<MeterTrace>>();
            if (!trace)
                continue;
            beginObservingTrace(*trace);
            if (!isLEDTrace(*trace))
                appendTraceItem(trace);
        }
        if (!currentTrace())
            setCurrentTrace(preferredTrace());
    }
    showLEDTrace();
}

// The lamp section edits whichever trace is the LED trace now.
void NeedleMeterPopoverController::showLEDTrace()
{
    LEDBindings_.setModel(LEDTrace().get());
}

// Filling the controls

void NeedleMeterPopoverController::setView(QWidget *view)
{
    MeterPopoverController::setView(view);
    showLEDTrace();
    if (outlets_.tracesPopup) {
        outlets_.tracesPopup->clear();
        if (meter())
            for (const auto &trace : meter()->traces())
                if (!isLEDTrace(*trace))
                    appendTraceItem(trace);
    }
    // The controls are new: fill them even when the current trace stays.
    setCurrentTrace(nullptr);
    setTraceControlsEnabled(false);
    setCurrentTrace(preferredTrace());
}

void NeedleMeterPopoverController::setTraceControlsEnabled(bool enabled)
{
    const Outlets &o = outlets_;
    for (QWidget *control : std::initializer_list<QWidget *>{
             o.traceBundlePopup, o.traceCombinePopup, o.traceGainText, o.traceMeasurementPopup, o.traceBallisticPopup,
             o.traceFilterEnabledButton, o.traceFilterTypePopup, o.traceFilterFrequencyText, o.traceFilterBandwidthText,
             o.traceNameText, o.traceGradientPopup, o.traceEnabledButton, o.traceHiddenButton, o.traceClearButton,
             o.removeTraceButton})
        if (control)
            control->setEnabled(enabled);
}

void NeedleMeterPopoverController::setCurrentTrace(const std::shared_ptr<NeedleMeterTrace> &trace)
{
    if (trace == currentTrace())
        return;
    currentTrace_ = trace;
    traceBindings_.setModel(trace.get());
    setTraceControlsEnabled(bool(trace));
    if (trace && outlets_.tracesPopup)
        outlets_.tracesPopup->setCurrentIndex(indexOfTraceItem(trace.get()));
}

std::shared_ptr<NeedleMeterTrace> NeedleMeterPopoverController::preferredTrace() const
{
    return meter() ? std::dynamic_pointer_cast<NeedleMeterTrace>(meter()->objectInTracesAtIndex(0)) : nullptr;
}

void NeedleMeterPopoverController::appendTraceItem(const std::shared_ptr<MeterTrace> &trace)
{
    if (outlets_.tracesPopup)
        outlets_.tracesPopup->addItem(trace->name(), QVariant::fromValue(trace));
}

int NeedleMeterPopoverController::indexOfTraceItem(const MeterTrace *trace) const
{
    if (!outlets_.tracesPopup)
        return -1;
    for (int item = 0; item < outlets_.tracesPopup->count(); ++item)
        if (outlets_.tracesPopup->itemData(item).value<std::shared_ptr<MeterTrace>>().get() == trace)
            return item;
    return -1;
}

// Edits

void NeedleMeterPopoverController::addTrace()
{
    Meter *meter = this->meter();
    if (!meter)
        return;
    auto trace = std::dynamic_pointer_cast<NeedleMeterTrace>(
        MeterTrace::traceWithClassName(meter->className() + QStringLiteral("Trace")));
    if (!trace)
        return;
    trace->setName(ZEPLocalizedString(newTraceNameKey()));
    meter->insertObject(trace, meter->countOfTraces());
    setCurrentTrace(trace);
}

void NeedleMeterPopoverController::removeTrace()
{
    const std::shared_ptr<NeedleMeterTrace> trace = currentTrace();
    if (!trace || !meter())
        return;
    const qint64 index = meter()->indexOfObjectInTraces(trace.get());
    if (index >= 0)
        meter()->removeObjectFromTracesAtIndex(quint64(index));
    setCurrentTrace(preferredTrace());
}

void NeedleMeterPopoverController::clearTrace()
{
    if (const std::shared_ptr<NeedleMeterTrace> trace = currentTrace())
        trace->clearUnderTracesLock();
}

// Building the controls

QWidget *NeedleMeterPopoverController::makeControls()
{
    auto *controls = new QWidget;
    auto *layout = new QVBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeMeterSection());
    if (hasLEDSection())
        layout->addWidget(makeLEDSection());
    layout->addWidget(makeTraceSection());
    bindControls();
    setTraceControlsEnabled(false);
    return controls;
}

void NeedleMeterPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    SettingBindings &meterBindings = this->meterBindings();
    meterBindings.clear();
    meterBindings.add(std::make_unique<TextFieldSettingControl>(o.nameText), NeedleMeter::Key::name,
                      SettingBinding::property(&Meter::name, &Meter::setName));
    meterBindings.add(
        std::make_unique<NumberFieldSettingControl>(o.calibrationText, NumberFieldSettingControl::Kind::Real),
        NeedleMeter::Key::calibration,
        SettingBinding::property(&NeedleMeter::calibration, &NeedleMeter::setCalibration));
    meterBindings.add(std::make_unique<PopUpSettingControl>(o.labelsPopup), NeedleMeter::Key::labelSize,
                      SettingBinding::property(&NeedleMeter::labelSize, &NeedleMeter::setLabelSize));

    LEDBindings_.clear();
    LevelTraceControls lamp;
    lamp.bundle = o.LEDBundlePopup;
    lamp.ballistic = o.LEDBallisticPopup;
    lamp.gradient = o.LEDGradientPopup;
    lamp.bind(LEDBindings_, QStringLiteral("LED"));

    traceBindings_.clear();
    LevelTraceControls trace;
    trace.bundle = o.traceBundlePopup;
    trace.combine = o.traceCombinePopup;
    trace.gain = o.traceGainText;
    trace.measurement = o.traceMeasurementPopup;
    trace.ballistic = o.traceBallisticPopup;
    trace.filterEnabled = o.traceFilterEnabledButton;
    trace.filterClassName = o.traceFilterTypePopup;
    trace.filterFrequency = o.traceFilterFrequencyText;
    trace.filterBandwidth = o.traceFilterBandwidthText;
    trace.name = o.traceNameText;
    trace.gradient = o.traceGradientPopup;
    trace.enabled = o.traceEnabledButton;
    trace.hidden = o.traceHiddenButton;
    trace.bind(traceBindings_);

    connect(o.tracesPopup, &QComboBox::activated, this, [this] {
        const auto chosen = outlets_.tracesPopup->currentData().value<std::shared_ptr<MeterTrace>>();
        setCurrentTrace(std::dynamic_pointer_cast<NeedleMeterTrace>(chosen));
    });
}

QWidget *NeedleMeterPopoverController::makeMeterSection()
{
    Outlets &o = outlets_;
    o.nameText = new QLineEdit;
    o.nameText->setObjectName(QStringLiteral("nameText"));
    o.calibrationText = new QLineEdit;
    o.labelsPopup = namesPopup(NeedleMeter::Names::labelSizes, "labelSize_");
    return formPage({{"name", o.nameText}, {"calibration", o.calibrationText}, {"labels", o.labelsPopup}});
}

QWidget *NeedleMeterPopoverController::makeLEDSection()
{
    Outlets &o = outlets_;
    o.LEDBundlePopup = new BundlesPopUpButton;
    o.LEDBallisticPopup = new BallisticsPopUpButton;
    o.LEDGradientPopup = new GradientsPopUpButton;
    auto *group = new QGroupBox(text("lamp"));
    auto *form = new QFormLayout(group);
    form->addRow(text("bundle"), o.LEDBundlePopup);
    form->addRow(text("ballistic"), o.LEDBallisticPopup);
    form->addRow(text("gradient"), o.LEDGradientPopup);
    return group;
}

QWidget *NeedleMeterPopoverController::makeTraceSection()
{
    Outlets &o = outlets_;
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *chooser = new QHBoxLayout;
    o.tracesPopup = new QComboBox;
    o.addTraceButton = new QPushButton(text("addTrace"));
    o.removeTraceButton = new QPushButton(text("removeTrace"));
    connect(o.addTraceButton, &QPushButton::clicked, this, [this] { addTrace(); });
    connect(o.removeTraceButton, &QPushButton::clicked, this, [this] { removeTrace(); });
    chooser->addWidget(o.tracesPopup, 1);
    chooser->addWidget(o.addTraceButton);
    chooser->addWidget(o.removeTraceButton);
    layout->addLayout(chooser);

    layout->addWidget(makePages({{QString(), text(QStringLiteral("sourceTab")), makeSourcePage()},
                                 {QString(), text(QStringLiteral("filterTab")), makeFilterPage()},
                                 {QString(), text(QStringLiteral("displayTab")), makeDisplayPage()},
                                 {QString(), text(QStringLiteral("controlTab")), makeControlPage()}}));
    const QList<QPushButton *> buttons = pageButtons();
    o.tracesSourceButton = buttons.value(0);
    o.tracesFilterButton = buttons.value(1);
    o.tracesDisplayButton = buttons.value(2);
    o.tracesControlButton = buttons.value(3);
    o.tracesTabView = pagesView();
    return section;
}

QWidget *NeedleMeterPopoverController::makeSourcePage()
{
    Outlets &o = outlets_;
    o.traceBundlePopup = new BundlesPopUpButton;
    o.traceCombinePopup = namesPopup(NeedleMeterTrace::Names::combines, "combine_");
    o.traceGainText = new QLineEdit;
    o.traceMeasurementPopup = namesPopup(NeedleMeterTrace::Names::measurements, "measurement_");
    o.traceBallisticPopup = new BallisticsPopUpButton;
    return formPage({{"bundle", o.traceBundlePopup},
                     {"combine", o.traceCombinePopup},
                     {"gain", o.traceGainText},
                     {"measurement", o.traceMeasurementPopup},
                     {"ballistic", o.traceBallisticPopup}});
}

QWidget *NeedleMeterPopoverController::makeFilterPage()
{
    Outlets &o = outlets_;
    o.traceFilterEnabledButton = new QCheckBox(text("filterEnabled"));
    o.traceFilterTypePopup = namesPopup(NeedleMeterTrace::Names::filterClasses, "filter_");
    o.traceFilterFrequencyText = new QLineEdit;
    o.traceFilterBandwidthText = new QLineEdit;
    return formPage({{nullptr, o.traceFilterEnabledButton},
                     {"filterType", o.traceFilterTypePopup},
                     {"filterFrequency", o.traceFilterFrequencyText},
                     {"filterBandwidth", o.traceFilterBandwidthText}});
}

QWidget *NeedleMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    o.traceNameText = new QLineEdit;
    o.traceGradientPopup = new GradientsPopUpButton;
    return formPage({{"traceName", o.traceNameText}, {"gradient", o.traceGradientPopup}});
}

QWidget *NeedleMeterPopoverController::makeControlPage()
{
    Outlets &o = outlets_;
    o.traceEnabledButton = new QCheckBox(text("enabled"));
    o.traceHiddenButton = new QCheckBox(text("hidden"));
    o.traceClearButton = new QPushButton(text("clear"));
    o.traceClearButton->setAutoDefault(false);
    connect(o.traceClearButton, &QPushButton::clicked, this, [this] { clearTrace(); });
    return formPage({{nullptr, o.traceEnabledButton}, {nullptr, o.traceHiddenButton}, {nullptr, o.traceClearButton}});
}
