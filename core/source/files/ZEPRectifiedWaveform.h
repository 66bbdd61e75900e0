#pragma once

#include "files/ZEPWaveform.h"

/*
    Overview entries of one signed integer, the positive value: 16-bit
    (full scale 32767) or, in the small classes, 8-bit (full scale 127).
    The negative value reads as its negation and is never stored. The
    subclasses summarise each 256 frames by their peak magnitude, mean
    magnitude or RMS.
*/
class ZEPRectifiedWaveform : public ZEPWaveform
{
    ZEP_WAVEFORM_CLASS(ZEPRectifiedWaveform)

public:
    quint64 entrySize() const noexcept override { return 2; }
    float negativeValueForBuffer(const float *samples, quint64 count) const noexcept override;

protected:
    void getPositiveValuesFromRange(float *values, _NSLongRange range) const override;
    void getNegativeValuesFromRange(float *values, _NSLongRange range) const override;
    void setPositiveValuesAtRange(float *values, _NSLongRange range) override;
};

class ZEPSmallRectifiedWaveform : public ZEPRectifiedWaveform
{
    ZEP_WAVEFORM_CLASS(ZEPSmallRectifiedWaveform)

public:
    quint64 entrySize() const noexcept override { return 1; }

protected:
    void getPositiveValuesFromRange(float *values, _NSLongRange range) const override;
    void getNegativeValuesFromRange(float *values, _NSLongRange range) const override;
    void setPositiveValuesAtRange(float *values, _NSLongRange range) override;
};

// The summary rules, each for both sizes.
// NOLINTBEGIN(bugprone-macro-parentheses): the arguments name classes, which cannot be parenthesised
#define ZEP_RECTIFIED_WAVEFORM_SUBCLASS(Name, Base)                                                                    \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
        ZEP_WAVEFORM_CLASS(Name)                                                                                       \
                                                                                                                       \
    public:                                                                                                            \
        float positiveValueForBuffer(const float *samples, quint64 count) const noexcept override;                     \
    };

// NOLINTEND(bugprone-macro-parentheses)

ZEP_RECTIFIED_WAVEFORM_SUBCLASS(ZEPMagnitudeWaveform, ZEPRectifiedWaveform)
ZEP_RECTIFIED_WAVEFORM_SUBCLASS(ZEPMeanWaveform, ZEPRectifiedWaveform)
ZEP_RECTIFIED_WAVEFORM_SUBCLASS(ZEPRMSWaveform, ZEPRectifiedWaveform)
ZEP_RECTIFIED_WAVEFORM_SUBCLASS(ZEPSmallMagnitudeWaveform, ZEPSmallRectifiedWaveform)
ZEP_RECTIFIED_WAVEFORM_SUBCLASS(ZEPSmallMeanWaveform, ZEPSmallRectifiedWaveform)
ZEP_RECTIFIED_WAVEFORM_SUBCLASS(ZEPSmallRMSWaveform, ZEPSmallRectifiedWaveform)
