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

TwoSignalSourcePage::TwoSignalSourcePage(MeterTraceList &traces)
    : traces_(traces), delayUnits_(ZEPUserDefaults::standardUserDefaults(), {DefaultsKey::delayUnits})
{
    unitBindings_.setModel(&delayUnits_);
    // A new unit shows the same delay in it at once.
    observations_.observe(delayUnits_, DefaultsKey::delayUnits,
                          [this](const ZEPObservedChange &) { traces_.bindings().show(); });
}

TwoSignalSourcePage::~TwoSignalSourcePage() = default;

QWidget *TwoSignalSourcePage::make(const PopoverPageBuilder &pages)
{
    TwoSignalTraceControls &c = controls_;
    c.sourceX = new BundlesPopUpButton;
    c.sourceY = new BundlesPopUpButton;
    // Each source is one channel.
    c.sourceX->setAllowedChannels(QList<quint64>{1});
    c.sourceY->setAllowedChannels(QList<quint64>{1});
    c.delayTime = new QLineEdit;
    c.delayUnits = pages.namesPopup(nullptr, "delayUnit_", DelayUnits::names);
    const auto delayed = pages.segments("traceDelayChannelControl", {"delayX", "delayY"});
    c.delayChannel = delayed.group;
    auto *delay = new QWidget;
    auto *row = new QHBoxLayout(delay);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(c.delayTime, 1);
    row->addWidget(c.delayUnits);
    traces_.addControl(delayed.row);
    return pages.form(
        {{"sourceX", c.sourceX}, {"sourceY", c.sourceY}, {"delay", delay}, {"delayChannel", delayed.row}});
}

void TwoSignalSourcePage::bind()
{
    unitBindings_.clear();
    controls_.bind(traces_.bindings(), unitBindings_);
    unitBindings_.show();
}
