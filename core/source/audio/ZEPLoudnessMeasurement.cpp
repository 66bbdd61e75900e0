/*
 * Runs the energy stage and the reading as one unit; the energy stage is prepared first because
 * the reading needs its hop length.
 */
#include "audio/ZEPLoudnessMeasurement.h"

bool ZEPLoudnessMeasurement::prepare(double sampleRate, ZEPKWeighting::Design design)
{
    release();
    if (!energy_.prepare(sampleRate, design))
        return false;
    reading_.prepare(energy_.hopFrames());
    return true;
}

void ZEPLoudnessMeasurement::release() noexcept
{
    energy_.release();
    reading_.release();
}

void ZEPLoudnessMeasurement::clear() noexcept
{
    energy_.clear();
    reading_.clear();
}
