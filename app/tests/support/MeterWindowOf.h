#pragma once

#include "meters/model/Meter.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"

// The meter's window when the meter windows' companions made it; null
// otherwise.
inline MeterWindow *windowOf(const Meter &meter)
{
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter.companions());
    return companions ? companions->window() : nullptr;
}
