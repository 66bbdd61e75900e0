#include "meters/spectrum/SpectrographMeterViewController.h"

#include "ui/ZEPLayerView.h"

REGISTER_METER_VIEW_CONTROLLER(SpectrographMeterViewController)
