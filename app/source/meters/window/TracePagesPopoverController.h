#pragma once

#include "meters/window/MeterPopoverController.h"
#include "meters/window/SettingRow.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class PopoverPageBuilder;
class QComboBox;
class QHBoxLayout;
class QPushButton;
class QTabWidget;

/*
    The trace section's own controls: the traces pop-up and the add,
    remove and clear buttons (the trace list's), the page buttons and the
    pages. Its bound controls are declared as rows and found by their
    names ("traceNameText").
*/
struct TracePageOutlets
{
    QPointer<QComboBox> tracesPopup;
    QPointer<QPushButton> addTraceButton, removeTraceButton;
    QPointer<QPushButton> tracesSourceButton, tracesFilterButton, tracesDisplayButton, tracesControlButton;
    // In place of the filter page's button where a family has no filter.
    QPointer<QPushButton> tracesAnalysisButton;
    QPointer<QTabWidget> tracesTabView;
    QPointer<QPushButton> traceClearButton;
};

/*
    The base of the popovers whose current trace shows on four pages: the
    trace chooser (the trace list's pop-up with add and remove buttons)
    over a row of page buttons (source, filter, display, control). The
    filter page is the family's filter rows (enabled, type, frequency,
    bandwidth) and the control page (enabled, hidden, clear) is the same
    for every trace; both are made here. The family makes its source and
    display pages (and, for traces without a filter, an analysis page in
    the filter page's place) from declared rows, bound as they are made:
    the meter's into `meterBindings()`, the trace's into the trace list's
    table, both emptied first. The popover shows the family's meter
    sections over the trace section. Main thread only.
*/
class TracePagesPopoverController : public MeterPopoverController
{
    Q_OBJECT

protected:
    // What the section takes from the family: the outlets it fills, its
    // strings, its traces' filter rows and the makers of its own pages,
    // called in page order.
    struct TracePages
    {
        TracePageOutlets &outlets;
        const PopoverPageBuilder &strings;
        // None where the analysis page stands in the filter page's place.
        std::vector<SettingRow> filterRows;
        std::function<QWidget *()> makeSourcePage;
        std::function<QWidget *()> makeDisplayPage;
        // A family whose traces have no filter gives its analysis page,
        // shown in the filter page's place.
        std::function<QWidget *()> makeAnalysisPage = nullptr;
        // Whether the trace chooser offers no adding and removing of traces.
        bool fixedTraces = false;
    };

    // The family's sections above the trace section, top first.
    virtual QList<QWidget *> makeMeterSections() = 0;
    virtual TracePages tracePages() = 0;

    QWidget *makeControls() final;

private:
    // The chooser over the four pages, filling the outlets.
    QWidget *makeTraceSection(const TracePages &pages);
    QHBoxLayout *makeChooser(TracePageOutlets &outlets, const TracePages &pages);
    QWidget *makeFilterPage(const TracePages &pages);
    QWidget *makeControlPage(TracePageOutlets &outlets, const PopoverPageBuilder &strings);
};
