#include "BBCMeter.h"

REGISTER_METER(BBCMeter)
