/*
 * Registers the class, so that Filter::filterWithClassName can make it by name.
 */
#include "meters/filters/BWeightingFilter.h"

REGISTER_FILTER(BWeightingFilter)
