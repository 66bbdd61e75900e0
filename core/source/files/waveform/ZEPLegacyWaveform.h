#pragma once

#include "files/waveform/ZEPWaveform.h"
#include "files/waveform/ZEPWaveformSummary.h"

/*
    Overview entries of one 32-bit float each, the positive value as it was
    computed (no clipping, no scaling); the negative value reads as its
    negation and is never stored. `swap` turns tables written on a machine
    of the other byte order around. The base summarises nothing; the ZQ
    classes take the peak, mean magnitude or RMS of each 256 frames.
*/
class ZEPLegacyWaveform : public ZEPWaveform
{
    ZEP_WAVEFORM_CLASS(ZEPLegacyWaveform)

public:
    quint64 entrySize() const noexcept override { return 4; }
    float negativeValueForBuffer(const float *samples, quint64 count) const noexcept override;
    void swap() override;
    // Appends one entry per 256 samples (the last for the rest).
    void appendAnalysisOfBuffer(const float *samples, quint64 count);

protected:
    void getPositiveValuesFromRange(float *values, _NSLongRange range) const override;
    void getNegativeValuesFromRange(float *values, _NSLongRange range) const override;
    void setPositiveValuesAtRange(float *values, _NSLongRange range) override;
};

ZEP_SUMMARY_WAVEFORM_CLASS(ZQMaxWaveform, ZEPLegacyWaveform, ZEPWaveformSummary::maximumMagnitude)
ZEP_SUMMARY_WAVEFORM_CLASS(ZQMeanWaveform, ZEPLegacyWaveform, ZEPWaveformSummary::meanMagnitude)
ZEP_SUMMARY_WAVEFORM_CLASS(ZQRMSWaveform, ZEPLegacyWaveform, ZEPWaveformSummary::rootMeanSquare)
