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
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"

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

const PopoverPageBuilder needlePages(QStringLiteral("NeedleMeterPopoverController_"));

} // namespace

NeedleMeterPopoverController::NeedleMeterPopoverController()
{
    MeterTraceList &traces = traceList();
    traces.setListed([this](const MeterTrace &trace) { return !isLEDTrace(trace); });
    traces.setPreferred([this] { return std::shared_ptr<MeterTrace>(preferredTrace()); });
    // The lamp section edits whichever trace is the LED trace now.
    traces.setListener({[this](const ZEPIndexes &) { showLEDTrace(); }, [this](const ZEPIndexes &) { showLEDTrace(); },
                        nullptr, nullptr});
}

NeedleMeterPopoverController::~NeedleMeterPopoverController()
{
    setMeter(nullptr);
}

void NeedleMeterPopoverController::setMeter(Meter *meter)
{
    MeterPopoverController::setMeter(meter);
    showLEDTrace();
}

void NeedleMeterPopoverController::showLEDTrace()
{
    LEDBindings_.setModel(LEDTrace().get());
}

void NeedleMeterPopoverController::setView(QWidget *view)
{
    MeterPopoverController::setView(view);
    showLEDTrace();
}

std::shared_ptr<NeedleMeterTrace> NeedleMeterPopoverController::currentTrace() const
{
    return traceList().current<NeedleMeterTrace>();
}

std::shared_ptr<NeedleMeterTrace> NeedleMeterPopoverController::preferredTrace() const
{
    return meter() ? std::dynamic_pointer_cast<NeedleMeterTrace>(meter()->objectInTracesAtIndex(0)) : nullptr;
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
    return controls;
}

void NeedleMeterPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    meterBindings.clear();
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(o.nameText), NeedleMeter::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    meterBindings.add(
        std::make_unique<ZEPNumberFieldSettingControl>(o.calibrationText, ZEPNumberFieldSettingControl::Kind::Real),
        NeedleMeter::Key::calibration,
        ZEPSettingBinding::property(&NeedleMeter::calibration, &NeedleMeter::setCalibration));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.labelsPopup), NeedleMeter::Key::labelSize,
                      ZEPSettingBinding::property(&NeedleMeter::labelSize, &NeedleMeter::setLabelSize));

    LEDBindings_.clear();
    LevelTraceControls lamp;
    lamp.bundle = o.LEDBundlePopup;
    lamp.ballistic = o.LEDBallisticPopup;
    lamp.gradient = o.LEDGradientPopup;
    lamp.bind(LEDBindings_, QStringLiteral("LED"));

    ZEPSettingBindings &traceBindings = traceList().bindings();
    traceBindings.clear();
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
    trace.bind(traceBindings);
}

QWidget *NeedleMeterPopoverController::makeMeterSection()
{
    Outlets &o = outlets_;
    o.nameText = new QLineEdit;
    o.nameText->setObjectName(QStringLiteral("nameText"));
    o.calibrationText = new QLineEdit;
    o.labelsPopup = needlePages.namesPopup(nullptr, "labelSize_", NeedleMeter::Names::labelSizes);
    return needlePages.form({{"name", o.nameText}, {"calibration", o.calibrationText}, {"labels", o.labelsPopup}});
}

QWidget *NeedleMeterPopoverController::makeLEDSection()
{
    Outlets &o = outlets_;
    o.LEDBundlePopup = new BundlesPopUpButton;
    o.LEDBallisticPopup = new BallisticsPopUpButton;
    o.LEDGradientPopup = new GradientsPopUpButton;
    auto *group = new QGroupBox(needlePages.text("lamp"));
    auto *form = new QFormLayout(group);
    form->addRow(needlePages.text("bundle"), o.LEDBundlePopup);
    form->addRow(needlePages.text("ballistic"), o.LEDBallisticPopup);
    form->addRow(needlePages.text("gradient"), o.LEDGradientPopup);
    return group;
}

QWidget *NeedleMeterPopoverController::makeTraceSection()
{
    Outlets &o = outlets_;
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *chooser = new QHBoxLayout;
    MeterTraceList &traces = traceList();
    o.tracesPopup = traces.makePopup();
    o.addTraceButton = traces.makeAddButton(needlePages.text("addTrace"));
    o.removeTraceButton = traces.makeRemoveButton(needlePages.text("removeTrace"));
    chooser->addWidget(o.tracesPopup, 1);
    chooser->addWidget(o.addTraceButton);
    chooser->addWidget(o.removeTraceButton);
    layout->addLayout(chooser);

    layout->addWidget(makePages({{QString(), needlePages.text("sourceTab"), makeSourcePage()},
                                 {QString(), needlePages.text("filterTab"), makeFilterPage()},
                                 {QString(), needlePages.text("displayTab"), makeDisplayPage()},
                                 {QString(), needlePages.text("controlTab"), makeControlPage()}}));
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
    o.traceCombinePopup = needlePages.namesPopup(nullptr, "combine_", NeedleMeterTrace::Names::combines);
    o.traceGainText = new QLineEdit;
    o.traceMeasurementPopup = needlePages.namesPopup(nullptr, "measurement_", NeedleMeterTrace::Names::measurements);
    o.traceBallisticPopup = new BallisticsPopUpButton;
    return needlePages.form({{"bundle", o.traceBundlePopup},
                             {"combine", o.traceCombinePopup},
                             {"gain", o.traceGainText},
                             {"measurement", o.traceMeasurementPopup},
                             {"ballistic", o.traceBallisticPopup}});
}

QWidget *NeedleMeterPopoverController::makeFilterPage()
{
    Outlets &o = outlets_;
    o.traceFilterEnabledButton = needlePages.checkBox(nullptr, "filterEnabled");
    o.traceFilterTypePopup = needlePages.namesPopup(nullptr, "filter_", NeedleMeterTrace::Names::filterClasses);
    o.traceFilterFrequencyText = new QLineEdit;
    o.traceFilterBandwidthText = new QLineEdit;
    return needlePages.form({{nullptr, o.traceFilterEnabledButton},
                             {"filterType", o.traceFilterTypePopup},
                             {"filterFrequency", o.traceFilterFrequencyText},
                             {"filterBandwidth", o.traceFilterBandwidthText}});
}

QWidget *NeedleMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    o.traceNameText = new QLineEdit;
    o.traceGradientPopup = new GradientsPopUpButton;
    return needlePages.form({{"traceName", o.traceNameText}, {"gradient", o.traceGradientPopup}});
}

QWidget *NeedleMeterPopoverController::makeControlPage()
{
    Outlets &o = outlets_;
    o.traceEnabledButton = needlePages.checkBox(nullptr, "enabled");
    o.traceHiddenButton = needlePages.checkBox(nullptr, "hidden");
    o.traceClearButton = traceList().makeClearButton(needlePages.text("clear"));
    return needlePages.form(
        {{nullptr, o.traceEnabledButton}, {nullptr, o.traceHiddenButton}, {nullptr, o.traceClearButton}});
}
