/*
 * Converts pitch to hertz in equal temperament: semitone 81 gives 880.
 */
#include "processors/ZEPMusicalNote.h"

#include <cmath>

double ZEPMusicalNote::frequency(float transpose) const noexcept
{
    return 440.0 * std::pow(2.0, double(semitone_ + transpose - 69.0f) / 12.0);
}
