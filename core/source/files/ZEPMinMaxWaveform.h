#pragma once

#include "files/ZEPWaveform.h"

/*
    Overview entries holding the largest and the smallest sample of each
    256 frames as two signed integers: 16-bit (full scale 32767, entry of 4
    bytes) or, in the small class, 8-bit (full scale 127, 2 bytes).
*/
class ZEPMinMaxWaveform : public ZEPWaveform
{
    ZEP_WAVEFORM_CLASS(ZEPMinMaxWaveform)

public:
    quint64 entrySize() const noexcept override { return 4; }
    float positiveValueForBuffer(const float *samples, quint64 count) const noexcept override;
    float negativeValueForBuffer(const float *samples, quint64 count) const noexcept override;

protected:
    void getPositiveValuesFromRange(float *values, _NSLongRange range) const override;
    void getNegativeValuesFromRange(float *values, _NSLongRange range) const override;
    void setPositiveValuesAtRange(float *values, _NSLongRange range) override;
    void setNegativeValuesAtRange(float *values, _NSLongRange range) override;
};

class ZEPSmallMinMaxWaveform : public ZEPMinMaxWaveform
{
    ZEP_WAVEFORM_CLASS(ZEPSmallMinMaxWaveform)

public:
    quint64 entrySize() const noexcept override { return 2; }

protected:
    void getPositiveValuesFromRange(float *values, _NSLongRange range) const override;
    void getNegativeValuesFromRange(float *values, _NSLongRange range) const override;
    void setPositiveValuesAtRange(float *values, _NSLongRange range) override;
    void setNegativeValuesAtRange(float *values, _NSLongRange range) override;
};
