#include "meters/spectrum/SpectrogramMeterViewController.h"

#include "ui/ZEPLayerView.h"

#include "meters/spectrum/SpectrogramMeter.h"
#include "ui/ZEPLayer.h"

REGISTER_METER_VIEW_CONTROLLER(SpectrogramMeterViewController)

void SpectrogramMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    auto *spectrogram = dynamic_cast<SpectrogramMeter *>(meter());
    if (!spectrogram || !layer)
        return;
    const double width = layer->bounds().width();
    if (width != spectrogram->width())
        spectrogram->setWidth(width);
}
