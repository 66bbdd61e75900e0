#include "meters/transfer/ComparePhaseMeter.h"

REGISTER_METER(ComparePhaseMeter)
