#include "meters/history/HistoryMeterPopoverController.h"

#include "meters/filters/FilteredMeterTrace.h"
#include "meters/history/HistoryMeter.h"
#include "meters/history/HistoryPipelineTrace.h"
#include "meters/layers/HistoryTrace.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"
#include "ui/ZEPSettingSliderControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

HistoryMeterPopoverController::HistoryMeterPopoverController() = default;

HistoryMeterPopoverController::~HistoryMeterPopoverController()
{
    setMeter(nullptr);
}

const PopoverPageBuilder &HistoryMeterPopoverController::pages()
{
    static const PopoverPageBuilder builder(QStringLiteral("HistoryMeterPopoverController_"));
    return builder;
}

QWidget *HistoryMeterPopoverController::makeControls()
{
    auto *controls = new QWidget;
    auto *layout = new QVBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeMeterSection());
    layout->addWidget(makeTraceSection());
    bindMeterControls();
    traceList().bindings().clear();
    bindControls();
    bindDisplayControls();
    return controls;
}

QWidget *HistoryMeterPopoverController::makeMeterSection()
{
    Outlets &o = outlets_;
    const PopoverPageBuilder &p = pages();
    o.nameText = PopoverPageBuilder::field("nameText");
    o.labelsPopup = p.namesPopup("labelsPopup", "size_", HistoryMeter::Names::sizes);
    o.rulersPopup = p.namesPopup("rulersPopup", "size_", HistoryMeter::Names::sizes);
    o.showGridButton = p.checkBox("showGridButton", "showGrid");
    o.speedSlider = PopoverPageBuilder::named(new QSlider(Qt::Horizontal), "speedSlider");
    QWidget *section = p.form({{"name", o.nameText},
                               {"labels", o.labelsPopup},
                               {"rulers", o.rulersPopup},
                               {nullptr, o.showGridButton},
                               {"speed", o.speedSlider}});
    if (auto *form = qobject_cast<QFormLayout *>(section->layout()))
        for (const auto &[label, control] : extraMeterRows())
            form->addRow(label ? p.text(label) : QString(), control);
    return section;
}

void HistoryMeterPopoverController::bindMeterControls()
{
    using M = HistoryMeter;
    const Outlets &o = outlets_;
    const auto *history = dynamic_cast<const HistoryMeter *>(meter());
    const double slowest = history ? history->slowestSpeed() : -1;
    const double fastest = history ? history->fastestSpeed() : 9;
    o.speedSlider->setRange(int(slowest * speedSteps), int(fastest * speedSteps));
    ZEPSettingBindings &bindings = meterBindings();
    bindings.clear();
    bindings.add(std::make_unique<ZEPTextFieldSettingControl>(o.nameText), M::Key::name,
                 ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    bindings.add(std::make_unique<ZEPPopUpSettingControl>(o.labelsPopup), M::Key::labelSize,
                 ZEPSettingBinding::property(&M::labelSize, &M::setLabelSize));
    bindings.add(std::make_unique<ZEPPopUpSettingControl>(o.rulersPopup), M::Key::rulerSize,
                 ZEPSettingBinding::property(&M::rulerSize, &M::setRulerSize));
    bindings.add(std::make_unique<ZEPCheckBoxSettingControl>(o.showGridButton), M::Key::showGrid,
                 ZEPSettingBinding::property(&M::showGrid, &M::setShowGrid));
    bindings.add(std::make_unique<ZEPSettingSliderControl>(o.speedSlider, speedSteps), M::Key::speed,
                 ZEPSettingBinding::property(&M::speed, &M::setSpeed));
}

QWidget *HistoryMeterPopoverController::makeTraceSection()
{
    Outlets &o = outlets_;
    const PopoverPageBuilder &p = pages();
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *chooser = new QHBoxLayout;
    MeterTraceList &traces = traceList();
    o.tracesPopup = traces.makePopup();
    o.addTraceButton = traces.makeAddButton(p.text("addTrace"));
    o.removeTraceButton = traces.makeRemoveButton(p.text("removeTrace"));
    chooser->addWidget(o.tracesPopup, 1);
    chooser->addWidget(o.addTraceButton);
    chooser->addWidget(o.removeTraceButton);
    layout->addLayout(chooser);

    layout->addWidget(makePages({{QString(), p.text("sourceTab"), makeSourcePage()},
                                 {QString(), p.text("filterTab"), makeFilterPage()},
                                 {QString(), p.text("displayTab"), makeDisplayPage()},
                                 {QString(), p.text("controlTab"), makeControlPage()}}));
    const QList<QPushButton *> buttons = pageButtons();
    o.tracesSourceButton = buttons.value(0);
    o.tracesFilterButton = buttons.value(1);
    o.tracesDisplayButton = buttons.value(2);
    o.tracesControlButton = buttons.value(3);
    o.tracesTabView = pagesView();
    return section;
}

QWidget *HistoryMeterPopoverController::makeFilterPage()
{
    Outlets &o = outlets_;
    const PopoverPageBuilder &p = pages();
    o.traceFilterEnabledButton = p.checkBox(nullptr, "filterEnabled");
    o.traceFilterTypePopup = p.namesPopup(nullptr, "filter_", FilteredMeterTrace::Names::filterClasses);
    o.traceFilterFrequencyText = new QLineEdit;
    o.traceFilterBandwidthText = new QLineEdit;
    return p.form({{nullptr, o.traceFilterEnabledButton},
                   {"filterType", o.traceFilterTypePopup},
                   {"filterFrequency", o.traceFilterFrequencyText},
                   {"filterBandwidth", o.traceFilterBandwidthText}});
}

QWidget *HistoryMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    const PopoverPageBuilder &p = pages();
    o.traceNameText = new QLineEdit;
    o.traceFillPopup = p.namesPopup("traceFillPopup", "fill_", HistoryTrace::Names::fills);
    o.traceGradientPopup = new GradientsPopUpButton;
    o.traceLineWidthSlider = PopoverPageBuilder::named(new QSlider(Qt::Horizontal), "traceLineWidthSlider");
    o.traceLineWidthSlider->setRange(0, int(HistoryTrace::widestLine * lineWidthSteps));
    return p.form({{"traceName", o.traceNameText},
                   {"fill", o.traceFillPopup},
                   {"gradient", o.traceGradientPopup},
                   {"lineWidth", o.traceLineWidthSlider}});
}

QWidget *HistoryMeterPopoverController::makeControlPage()
{
    Outlets &o = outlets_;
    const PopoverPageBuilder &p = pages();
    o.traceEnabledButton = p.checkBox(nullptr, "enabled");
    o.traceHiddenButton = p.checkBox(nullptr, "hidden");
    o.traceClearButton = traceList().makeClearButton(p.text("clear"));
    return p.form({{nullptr, o.traceEnabledButton}, {nullptr, o.traceHiddenButton}, {nullptr, o.traceClearButton}});
}

void HistoryMeterPopoverController::bindDisplayControls()
{
    using T = HistoryPipelineTrace;
    const Outlets &o = outlets_;
    if (!o.traceFillPopup || !o.traceLineWidthSlider)
        return;
    ZEPSettingBindings &traceBindings = traceList().bindings();
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceFillPopup), T::Key::fill,
                      ZEPSettingBinding::property(&T::fill, &T::setFill));
    traceBindings.add(std::make_unique<ZEPSettingSliderControl>(o.traceLineWidthSlider, lineWidthSteps),
                      T::Key::lineWidth, ZEPSettingBinding::property(&T::lineWidth, &T::setLineWidth));
}
