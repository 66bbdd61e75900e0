#pragma once

#include "meters/level/needle/NeedleMeterPopoverController.h"

/*
    The VU meter's settings popover: the needle meters' popover with the
    lamp section. The lamp section edits the LED trace (the first trace of
    type "led"); the trace list shows every other trace, and the first
    needle trace is chosen first. Main thread only.
*/
class VUMeterPopoverController : public NeedleMeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(VUMeterPopoverController)

public:
    VUMeterPopoverController() = default;

    std::shared_ptr<NeedleMeterTrace> LEDTrace() const override;
    // The first trace of type "needle"; null when there is none.
    std::shared_ptr<NeedleMeterTrace> firstNeedleTrace() const;

protected:
    bool hasLEDSection() const override { return true; }
    bool isLEDTrace(const MeterTrace &trace) const override;
    std::shared_ptr<NeedleMeterTrace> preferredTrace() const override { return firstNeedleTrace(); }
};
