/*
 * Builds the source page of the level history's popover from the rows shared by level traces,
 * bound through the trace list. The names offered for combining and measuring come from
 * LevelHistoryMeterTrace, so the choices follow the trace's own lists.
 */
#include "meters/history/LevelHistoryMeterPopoverController.h"

#include "meters/history/LevelHistoryMeterTrace.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/PopoverPageBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <QComboBox>
#include <QLineEdit>

REGISTER_METER_POPOVER_CONTROLLER(LevelHistoryMeterPopoverController)

LevelHistoryMeterPopoverController::LevelHistoryMeterPopoverController() = default;

QWidget *LevelHistoryMeterPopoverController::makeSourcePage()
{
    using T = LevelHistoryMeterTrace;
    const LevelTraceControls trace;
    // `T::Names` declares its own `measurements`, so the menu offers that list's five names, from
    // "peak" to "fullScale".
    return pages().form(traceList().bindings(),
                        {trace.bundleRow(), trace.combineRow(T::Names::combines), trace.gainRow(),
                         trace.measurementRow(T::Names::measurements), trace.ballisticRow()});
}
