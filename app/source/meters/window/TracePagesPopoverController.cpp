/*
 * Assembles the popover's controls from the top down: the family's meter sections, then the trace
 * chooser over the page buttons and pages. The family describes its part in one TracePages value,
 * whose makers are called here, while the filter and control pages are built from rows bound to
 * the trace list. Along the way the family's outlets are filled with the widgets made.
 */
#include "meters/window/TracePagesPopoverController.h"

#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

QWidget *TracePagesPopoverController::makeControls()
{
    auto *controls = new QWidget;
    auto *layout = new QVBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *section : makeMeterSections())
        layout->addWidget(section);
    // The TracePages value lives only until this call returns, but the outlets and strings it
    // refers to belong elsewhere and must outlast the call.
    layout->addWidget(makeTraceSection(tracePages()));
    return controls;
}

QWidget *TracePagesPopoverController::makeTraceSection(const TracePages &pages)
{
    TracePageOutlets &outlets = pages.outlets;
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(makeChooser(outlets, pages));
    const PopoverPageBuilder &strings = pages.strings;
    // Made in page order: each page's controls join the trace list in turn.
    QWidget *source = pages.makeSourcePage();
    // An empty maker means the family has a filter. The choice made here also decides the second
    // button's name, its title and the outlet it fills below, so the three must stay in agreement.
    const bool analysis = bool(pages.makeAnalysisPage);
    QWidget *second = analysis ? pages.makeAnalysisPage() : makeFilterPage(pages);
    QWidget *display = pages.makeDisplayPage();
    QWidget *control = makeControlPage(outlets, strings);
    layout->addWidget(
        makePages({{QStringLiteral("tracesSourceButton"), strings.text("sourceTab"), source},
                   {analysis ? QStringLiteral("tracesAnalysisButton") : QStringLiteral("tracesFilterButton"),
                    strings.text(analysis ? "analysisTab" : "filterTab"), second},
                   {QStringLiteral("tracesDisplayButton"), strings.text("displayTab"), display},
                   {QStringLiteral("tracesControlButton"), strings.text("controlTab"), control}}));
    // The buttons exist only after makePages(), and come in the order of the list given to it, so
    // a page moved there must move here too. The outlet of the page not chosen is left as it was.
    const QList<QPushButton *> buttons = pageButtons();
    outlets.tracesSourceButton = buttons.value(0);
    (analysis ? outlets.tracesAnalysisButton : outlets.tracesFilterButton) = buttons.value(1);
    outlets.tracesDisplayButton = buttons.value(2);
    outlets.tracesControlButton = buttons.value(3);
    outlets.tracesTabView = pagesView();
    return section;
}

QHBoxLayout *TracePagesPopoverController::makeChooser(TracePageOutlets &outlets, const TracePages &pages)
{
    auto *row = new QHBoxLayout;
    MeterTraceList &traces = traceList();
    outlets.tracesPopup = traces.makePopup();
    row->addWidget(outlets.tracesPopup, 1);
    // With fixed traces the add and remove outlets are not filled, so code that uses them has to
    // allow for null.
    if (pages.fixedTraces)
        return row;
    outlets.addTraceButton = traces.makeAddButton(pages.strings.text("addTrace"));
    outlets.removeTraceButton = traces.makeRemoveButton(pages.strings.text("removeTrace"));
    row->addWidget(outlets.addTraceButton);
    row->addWidget(outlets.removeTraceButton);
    return row;
}

QWidget *TracePagesPopoverController::makeFilterPage(const TracePages &pages)
{
    return pages.strings.form(traceList().bindings(), pages.filterRows);
}

QWidget *TracePagesPopoverController::makeControlPage(TracePageOutlets &outlets, const PopoverPageBuilder &strings)
{
    // The button is made before the form because one of the form's rows carries it.
    outlets.traceClearButton = traceList().makeClearButton(strings.text("clear"));
    return strings.form(traceList().bindings(), {MeterRows::traceEnabled(), MeterRows::traceHidden(),
                                                 SettingRow::control(nullptr, outlets.traceClearButton)});
}
