/*
 * Selects the Leq(M) gain table; sections, history and processing are inherited.
 */
#include "meters/filters/LeqMFilter.h"

REGISTER_FILTER(LeqMFilter)

LeqMFilter::LeqMFilter() : ITUR468Filter(leqMGains) {}
