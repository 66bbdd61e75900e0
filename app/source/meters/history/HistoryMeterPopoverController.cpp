/*
 * Builds the popover's widgets from declared rows. makeControls stacks the meter section over the
 * trace section; the first binds its rows into the meter's table, the second puts the trace
 * chooser above four tabs whose pages bind into the trace list's table. Subclasses take part
 * through virtual calls made during the build: extraMeterRows, makeSourcePage and, where they
 * replace it, makeDisplayPage. Those calls need a fully constructed object, so the constructor
 * builds nothing.
 */
#include "meters/history/HistoryMeterPopoverController.h"

#include "meters/filters/FilteredMeterTrace.h"
#include "meters/history/HistoryMeter.h"
#include "meters/history/HistoryPipelineTrace.h"
#include "meters/layers/history/HistoryTrace.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/measure/ScrollingHistoryRows.h"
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
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

HistoryMeterPopoverController::HistoryMeterPopoverController() = default;

HistoryMeterPopoverController::~HistoryMeterPopoverController()
{
    // Lets go of the meter while this class's part of the object still stands; the base destructor
    // runs only after this one.
    setMeter(nullptr);
}

const PopoverPageBuilder &HistoryMeterPopoverController::pages()
{
    // Made at the first call and shared by every popover of the family, so the texts of all of
    // them have this one prefix.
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
    return controls;
}

// The speed slider runs over the meter's own speeds.
QWidget *HistoryMeterPopoverController::makeMeterSection()
{
    const auto *history = dynamic_cast<const HistoryMeter *>(meter());
    // A meter of another type, or none, gets the range -1 to 9; a LeqMeter answers -3 to 9.
    const double slowest = history ? history->slowestSpeed() : -1;
    const double fastest = history ? history->fastestSpeed() : 9;
    std::vector<SettingRow> rows{MeterRows::meterName(), ScrollingHistoryRows::labels(), ScrollingHistoryRows::rulers(),
                                 ScrollingHistoryRows::showGrid(), ScrollingHistoryRows::speed(slowest, fastest)};
    // The rows come back by value, so moving them out of that temporary vector takes nothing from
    // the subclass.
    for (SettingRow &row : extraMeterRows())
        rows.push_back(std::move(row));
    return pages().form(meterBindings(), rows);
}

QWidget *HistoryMeterPopoverController::makeTraceSection()
{
    const PopoverPageBuilder &p = pages();
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *chooser = new QHBoxLayout;
    MeterTraceList &traces = traceList();
    // Only the popup has a stretch factor, so it takes the spare width of the row and the two
    // buttons keep their own size.
    chooser->addWidget(traces.makePopup(), 1);
    chooser->addWidget(traces.makeAddButton(p.text("addTrace")));
    chooser->addWidget(traces.makeRemoveButton(p.text("removeTrace")));
    layout->addLayout(chooser);

    layout->addWidget(makePages({{QString(), p.text("sourceTab"), makeSourcePage()},
                                 {QString(), p.text("filterTab"), makeFilterPage()},
                                 {QString(), p.text("displayTab"), makeDisplayPage()},
                                 {QString(), p.text("controlTab"), makeControlPage()}}));
    return section;
}

QWidget *HistoryMeterPopoverController::makeFilterPage()
{
    return pages().form(traceList().bindings(),
                        LevelTraceControls().filterRows(FilteredMeterTrace::Names::filterClasses));
}

QWidget *HistoryMeterPopoverController::makeDisplayPage()
{
    using T = HistoryPipelineTrace;
    // Fill and line width are written through the trace's own setters, so their checks apply to
    // the controls too. With lineWidthSteps at 10 and the range starting at 0, a line width of 1.5
    // is slider step 15.
    return pages().form(
        traceList().bindings(),
        {MeterRows::traceName(),
         SettingRow::names("fill", QStringLiteral("traceFillPopup"), "fill_", HistoryTrace::Names::fills, T::Key::fill,
                           ZEPSettingBinding::property(&T::fill, &T::setFill)),
         LevelTraceControls().gradientRow(),
         SettingRow::slider("lineWidth", QStringLiteral("traceLineWidthSlider"), 0, HistoryTrace::widestLine,
                            lineWidthSteps, T::Key::lineWidth,
                            ZEPSettingBinding::property(&T::lineWidth, &T::setLineWidth))});
}

QWidget *HistoryMeterPopoverController::makeControlPage()
{
    QPushButton *clear = traceList().makeClearButton(pages().text("clear"));
    return pages().form(traceList().bindings(),
                        {MeterRows::traceEnabled(), MeterRows::traceHidden(), SettingRow::control(nullptr, clear)});
}
