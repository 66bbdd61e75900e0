/*
 * Builds the source page for traces of two signals and keeps its delay unit in step with the user
 * defaults. Two binding tables are at work: the caller's, for the trace's rows, and one owned
 * here, whose model is set once in the constructor. A change of unit runs the callback, which has
 * to refresh the trace rows, since nothing here does.
 */
#include "meters/measure/TwoSignalSourcePage.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/window/PopoverPageBuilder.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

TwoSignalSourcePage::TwoSignalSourcePage(std::function<void()> showTraces)
    : delayUnits_(ZEPUserDefaults::standardUserDefaults(), {DefaultsKey::delayUnits})
{
    unitBindings_.setModel(&delayUnits_);
    observations_.observe(delayUnits_, DefaultsKey::delayUnits,
                          [show = std::move(showTraces)](const ZEPObservedChange &) { show(); });
}

QWidget *TwoSignalSourcePage::makePage(const PopoverPageBuilder &strings, ZEPSettingBindings &traceBindings,
                                       bool oneChannelSources)
{
    // Drops the unit row of a page made earlier, so that repeated calls do not pile up bindings;
    // the caller's table is not cleared here.
    unitBindings_.clear();
    auto *delay = new QWidget;
    auto *row = new QHBoxLayout(delay);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives spare width to the delay field, not to the unit pop-up.
    row->addWidget(TwoSignalTraceControls::delayTimeRow().make(strings, traceBindings), 1);
    row->addWidget(TwoSignalTraceControls::delayUnitsRow().make(strings, unitBindings_));
    return strings.form(traceBindings,
                        {TwoSignalTraceControls::sourceXRow(oneChannelSources),
                         TwoSignalTraceControls::sourceYRow(oneChannelSources), SettingRow::control("delay", delay),
                         TwoSignalTraceControls::delayChannelRow()});
}
