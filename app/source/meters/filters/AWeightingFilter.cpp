/*
 * Registers the class, so that Filter::filterWithClassName can make it by name.
 */
#include "meters/filters/AWeightingFilter.h"

REGISTER_FILTER(AWeightingFilter)
