/*
 * Passes the plot's width from layout to the meter, where HighEndMeterTrace observes it.
 */
#include "meters/spectrum/HighEndMeterViewController.h"

#include "ui/ZEPLayerView.h"

#include "meters/model/MeterFunctions.h"
#include "meters/spectrum/HighEndMeter.h"
#include "ui/ZEPLayer.h"

REGISTER_METER_VIEW_CONTROLLER(HighEndMeterViewController)

void HighEndMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    auto *highEnd = dynamic_cast<HighEndMeter *>(meter());
    if (!highEnd || !layer)
        return;
    const double width = layer->bounds().width() - 2 * pointSizeForSizeName(highEnd->rulerSize());
    // Written only on a change. A 640-point layer with 12-point rulers gives 616.
    if (width != highEnd->width())
        highEnd->setWidth(width);
}
