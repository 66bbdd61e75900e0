/*
 * Registers the class, so that Filter::filterWithClassName can make it by name.
 */
#include "meters/filters/CWeightingFilter.h"

REGISTER_FILTER(CWeightingFilter)
