#include "meters/transfer/CoherenceMeter.h"

REGISTER_METER(CoherenceMeter)
