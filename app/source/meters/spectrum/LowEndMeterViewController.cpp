/*
 * Registers the controller class, which adds no behaviour to its base.
 */
#include "meters/spectrum/LowEndMeterViewController.h"

#include "ui/ZEPLayerView.h"

REGISTER_METER_VIEW_CONTROLLER(LowEndMeterViewController)
