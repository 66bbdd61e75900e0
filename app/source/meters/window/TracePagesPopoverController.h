#pragma once

#include "meters/window/MeterPopoverController.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

class PopoverPageBuilder;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;

/*
    The controls of the trace section: a family's outlets derive from
    these, so every popover names them alike. The traces pop-up and the
    add, remove and clear buttons are the trace list's; the family makes
    the name field on its display page.
*/
struct TracePageOutlets
{
    QPointer<QComboBox> tracesPopup;
    QPointer<QPushButton> addTraceButton, removeTraceButton;
    QPointer<QPushButton> tracesSourceButton, tracesFilterButton, tracesDisplayButton, tracesControlButton;
    // In place of the filter page's button where a family has no filter.
    QPointer<QPushButton> tracesAnalysisButton;
    QPointer<QTabWidget> tracesTabView;
    QPointer<QCheckBox> traceFilterEnabledButton;
    QPointer<QComboBox> traceFilterTypePopup;
    QPointer<QLineEdit> traceFilterFrequencyText, traceFilterBandwidthText, traceNameText;
    QPointer<QCheckBox> traceEnabledButton, traceHiddenButton;
    QPointer<QPushButton> traceClearButton;
};

/*
    The base of the popovers whose current trace shows on four pages: the
    trace chooser (the trace list's pop-up with add and remove buttons)
    over a row of page buttons (source, filter, display, control). The
    filter page (enabled, type, frequency, bandwidth) and the control page
    (enabled, hidden, clear) are the same for every filtered trace and are
    made here; the family makes its source and display pages (and, for
    traces without a filter, an analysis page in the filter page's place)
    and binds the controls. The popover shows the family's meter sections over the
    trace section. Main thread only.
*/
class TracePagesPopoverController : public MeterPopoverController
{
    Q_OBJECT

protected:
    // What the section takes from the family: the outlets it fills, its
    // strings, the filter classes its traces offer and the makers of its
    // own pages, called in page order.
    struct TracePages
    {
        TracePageOutlets &outlets;
        const PopoverPageBuilder &strings;
        const QStringList &filterClasses;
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
    // Binds the controls, once all are made.
    virtual void bindControls() = 0;

    QWidget *makeControls() final;

private:
    // The chooser over the four pages, filling the outlets.
    QWidget *makeTraceSection(const TracePages &pages);
    QHBoxLayout *makeChooser(TracePageOutlets &outlets, const TracePages &pages);
    static QWidget *makeFilterPage(TracePageOutlets &outlets, const TracePages &pages);
    QWidget *makeControlPage(TracePageOutlets &outlets, const PopoverPageBuilder &strings);
};
