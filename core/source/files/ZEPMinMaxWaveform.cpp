/*
 * Reduces a block of samples to its maximum and minimum and keeps the pair side by side in table_
 * as signed integers. The 16-bit class supplies the summary; the 8-bit one inherits it and
 * replaces only the table access, where entry size and offsets differ.
 */
#include "files/ZEPMinMaxWaveform.h"

#include "files/ZEPIntegerWaveformEntries.h"

ZEP_REGISTER_WAVEFORM(ZEPMinMaxWaveform)
ZEP_REGISTER_WAVEFORM(ZEPSmallMinMaxWaveform)

namespace {
using MinMaxEntries = ZEPIntegerWaveformEntries<qint16, 32767>;
using SmallMinMaxEntries = ZEPIntegerWaveformEntries<qint8, 127>;
} // namespace

float ZEPMinMaxWaveform::positiveValueForBuffer(const float *samples, quint64 count) const noexcept
{
    return ZEPWaveformSummary::maximum(samples, count);
}

float ZEPMinMaxWaveform::negativeValueForBuffer(const float *samples, quint64 count) const noexcept
{
    return ZEPWaveformSummary::minimum(samples, count);
}

void ZEPMinMaxWaveform::getPositiveValuesFromRange(float *values, _NSLongRange range) const
{
    // Entry 10 starts at byte 40: its maximum is there and its minimum at byte 42.
    MinMaxEntries::get(table_, 4, 0, values, range);
}

void ZEPMinMaxWaveform::getNegativeValuesFromRange(float *values, _NSLongRange range) const
{
    MinMaxEntries::get(table_, 4, 2, values, range);
}

void ZEPMinMaxWaveform::setPositiveValuesAtRange(float *values, _NSLongRange range)
{
    // Afterwards the caller's array holds the stored integers, not the original fractions: 1.0
    // comes back as 32767.
    MinMaxEntries::set(table_, 4, 0, values, range);
}

void ZEPMinMaxWaveform::setNegativeValuesAtRange(float *values, _NSLongRange range)
{
    MinMaxEntries::set(table_, 4, 2, values, range);
}

void ZEPSmallMinMaxWaveform::getPositiveValuesFromRange(float *values, _NSLongRange range) const
{
    // Entry 10 is bytes 20 and 21 here, and a stored 127 reads as 1.0.
    SmallMinMaxEntries::get(table_, 2, 0, values, range);
}

void ZEPSmallMinMaxWaveform::getNegativeValuesFromRange(float *values, _NSLongRange range) const
{
    SmallMinMaxEntries::get(table_, 2, 1, values, range);
}

void ZEPSmallMinMaxWaveform::setPositiveValuesAtRange(float *values, _NSLongRange range)
{
    SmallMinMaxEntries::set(table_, 2, 0, values, range);
}

void ZEPSmallMinMaxWaveform::setNegativeValuesAtRange(float *values, _NSLongRange range)
{
    SmallMinMaxEntries::set(table_, 2, 1, values, range);
}
