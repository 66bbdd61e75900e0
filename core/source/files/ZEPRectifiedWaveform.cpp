/*
 * Stores one positive summary per block of samples in table_ and derives the negative side by
 * changing its sign. The rectified classes handle table access for 16-bit and 8-bit entries, and
 * the classes below them add only the rule that turns samples into a value. A new rule therefore
 * needs just positiveValueForBuffer, once for each size.
 */
#include "files/ZEPRectifiedWaveform.h"

#include "files/ZEPIntegerWaveformEntries.h"

ZEP_REGISTER_WAVEFORM(ZEPRectifiedWaveform)
ZEP_REGISTER_WAVEFORM(ZEPSmallRectifiedWaveform)
ZEP_REGISTER_WAVEFORM(ZEPMagnitudeWaveform)
ZEP_REGISTER_WAVEFORM(ZEPMeanWaveform)
ZEP_REGISTER_WAVEFORM(ZEPRMSWaveform)
ZEP_REGISTER_WAVEFORM(ZEPSmallMagnitudeWaveform)
ZEP_REGISTER_WAVEFORM(ZEPSmallMeanWaveform)
ZEP_REGISTER_WAVEFORM(ZEPSmallRMSWaveform)

namespace {
using RectifiedEntries = ZEPIntegerWaveformEntries<qint16, 32767>;
using SmallRectifiedEntries = ZEPIntegerWaveformEntries<qint8, 127>;
} // namespace

float ZEPRectifiedWaveform::negativeValueForBuffer(const float *samples, quint64 count) const noexcept
{
    // The call is virtual, so the negation follows whichever summary rule the subclass supplies.
    return -positiveValueForBuffer(samples, count);
}

void ZEPRectifiedWaveform::getPositiveValuesFromRange(float *values, _NSLongRange range) const
{
    RectifiedEntries::get(table_, 2, 0, values, range);
}

void ZEPRectifiedWaveform::getNegativeValuesFromRange(float *values, _NSLongRange range) const
{
    // Reads the same two bytes as the positive value, with the sign turned: a stored 32767 gives
    // -1.0.
    RectifiedEntries::get(table_, 2, 0, values, range, -1.0f);
}

void ZEPRectifiedWaveform::setPositiveValuesAtRange(float *values, _NSLongRange range)
{
    // This one write settles both sides, as the negative getter reads the same entry. The caller's
    // array is left holding the scaled integers.
    RectifiedEntries::set(table_, 2, 0, values, range);
}

void ZEPSmallRectifiedWaveform::getPositiveValuesFromRange(float *values, _NSLongRange range) const
{
    // Entries are single bytes, so the entry number is also the byte offset.
    SmallRectifiedEntries::get(table_, 1, 0, values, range);
}

void ZEPSmallRectifiedWaveform::getNegativeValuesFromRange(float *values, _NSLongRange range) const
{
    SmallRectifiedEntries::get(table_, 1, 0, values, range, -1.0f);
}

void ZEPSmallRectifiedWaveform::setPositiveValuesAtRange(float *values, _NSLongRange range)
{
    SmallRectifiedEntries::set(table_, 1, 0, values, range);
}

float ZEPMagnitudeWaveform::positiveValueForBuffer(const float *samples, quint64 count) const noexcept
{
    // For samples -0.8 and 0.5 the peak is 0.8, the mean magnitude 0.65 and the RMS about 0.67.
    return ZEPWaveformSummary::maximumMagnitude(samples, count);
}

float ZEPMeanWaveform::positiveValueForBuffer(const float *samples, quint64 count) const noexcept
{
    return ZEPWaveformSummary::meanMagnitude(samples, count);
}

float ZEPRMSWaveform::positiveValueForBuffer(const float *samples, quint64 count) const noexcept
{
    return ZEPWaveformSummary::rootMeanSquare(samples, count);
}

float ZEPSmallMagnitudeWaveform::positiveValueForBuffer(const float *samples, quint64 count) const noexcept
{
    // The small classes derive from the 8-bit storage class, not from their 16-bit namesakes, so
    // each rule appears twice and both must change together.
    return ZEPWaveformSummary::maximumMagnitude(samples, count);
}

float ZEPSmallMeanWaveform::positiveValueForBuffer(const float *samples, quint64 count) const noexcept
{
    return ZEPWaveformSummary::meanMagnitude(samples, count);
}

float ZEPSmallRMSWaveform::positiveValueForBuffer(const float *samples, quint64 count) const noexcept
{
    return ZEPWaveformSummary::rootMeanSquare(samples, count);
}
