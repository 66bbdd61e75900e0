/*
 * Answers the needle popover's questions about the lamp section by asking the VU meter for its
 * first LED and first needle trace.
 */
#include "meters/level/needle/VUMeterPopoverController.h"

#include "meters/level/needle/VUMeter.h"
#include "meters/level/needle/VUMeterTrace.h"

REGISTER_METER_POPOVER_CONTROLLER(VUMeterPopoverController)

std::shared_ptr<NeedleMeterTrace> VUMeterPopoverController::LEDTrace() const
{
    // Casting a null meter gives null as well, so without a meter there is no LED trace.
    const auto *vuMeter = dynamic_cast<const VUMeter *>(meter());
    return vuMeter ? vuMeter->LEDTrace() : nullptr;
}

std::shared_ptr<NeedleMeterTrace> VUMeterPopoverController::firstNeedleTrace() const
{
    const auto *vuMeter = dynamic_cast<const VUMeter *>(meter());
    return vuMeter ? vuMeter->firstNeedleTrace() : nullptr;
}

bool VUMeterPopoverController::isLEDTrace(const MeterTrace &trace) const
{
    const auto *vuTrace = dynamic_cast<const VUMeterTrace *>(&trace);
    return vuTrace && vuTrace->isLED();
}
