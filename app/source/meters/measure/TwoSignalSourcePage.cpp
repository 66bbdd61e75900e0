#include "meters/measure/TwoSignalSourcePage.h"

#include "foundation/ZEPUserDefaults.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/window/MeterTraceList.h"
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

QWidget *TwoSignalSourcePage::makePage(const PopoverPageBuilder &strings, MeterTraceList &traces,
                                       bool oneChannelSources, TwoSignalSourceOutlets &outlets)
{
    TwoSignalTraceControls &c = controls_;
    c.sourceX = new BundlesPopUpButton;
    c.sourceY = new BundlesPopUpButton;
    if (oneChannelSources) {
        c.sourceX->setAllowedChannels(QList<quint64>{1});
        c.sourceY->setAllowedChannels(QList<quint64>{1});
    }
    c.delayTime = new QLineEdit;
    c.delayUnits = strings.namesPopup(nullptr, "delayUnit_", DelayUnits::names);
    const auto delayed = strings.segments("traceDelayChannelControl", {"delayX", "delayY"});
    c.delayChannel = delayed.group;
    auto *delay = new QWidget;
    auto *row = new QHBoxLayout(delay);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(c.delayTime, 1);
    row->addWidget(c.delayUnits);
    traces.addControl(delayed.row);
    outlets.traceSourceXPopup = c.sourceX;
    outlets.traceSourceYPopup = c.sourceY;
    outlets.traceDelayTimeText = c.delayTime;
    outlets.traceDelayTimeUnitsPopup = c.delayUnits;
    outlets.traceDelayChannelControl = c.delayChannel;
    return strings.form(
        {{"sourceX", c.sourceX}, {"sourceY", c.sourceY}, {"delay", delay}, {"delayChannel", delayed.row}});
}

void TwoSignalSourcePage::bind(ZEPSettingBindings &traceBindings)
{
    unitBindings_.clear();
    controls_.bind(traceBindings, unitBindings_);
    unitBindings_.show();
}
