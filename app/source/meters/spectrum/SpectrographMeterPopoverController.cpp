#include "meters/spectrum/SpectrographMeterPopoverController.h"

#include "ui/ZEPPopover.h"

#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

REGISTER_METER_POPOVER_CONTROLLER(SpectrographMeterPopoverController)
