#pragma once

#include "files/waveform/ZEPIntegerWaveformEntries.h"

/*
    Overview entries of one signed integer, the positive value: 16-bit
    (full scale 32767) or, in the small classes, 8-bit (full scale 127).
    The negative value reads as its negation and is never stored. The
    subclasses summarise each 256 frames by their peak magnitude, mean
    magnitude or RMS.
*/
class ZEPRectifiedWaveform : public ZEPIntegerRectifiedWaveform<qint16, 32767>
{
    ZEP_WAVEFORM_CLASS(ZEPRectifiedWaveform)
};

class ZEPSmallRectifiedWaveform : public ZEPIntegerRectifiedWaveform<qint8, 127>
{
    ZEP_WAVEFORM_CLASS(ZEPSmallRectifiedWaveform)
};

ZEP_SUMMARY_WAVEFORM_CLASS(ZEPMagnitudeWaveform, ZEPRectifiedWaveform, ZEPWaveformSummary::maximumMagnitude)
ZEP_SUMMARY_WAVEFORM_CLASS(ZEPMeanWaveform, ZEPRectifiedWaveform, ZEPWaveformSummary::meanMagnitude)
ZEP_SUMMARY_WAVEFORM_CLASS(ZEPRMSWaveform, ZEPRectifiedWaveform, ZEPWaveformSummary::rootMeanSquare)
ZEP_SUMMARY_WAVEFORM_CLASS(ZEPSmallMagnitudeWaveform, ZEPSmallRectifiedWaveform, ZEPWaveformSummary::maximumMagnitude)
ZEP_SUMMARY_WAVEFORM_CLASS(ZEPSmallMeanWaveform, ZEPSmallRectifiedWaveform, ZEPWaveformSummary::meanMagnitude)
ZEP_SUMMARY_WAVEFORM_CLASS(ZEPSmallRMSWaveform, ZEPSmallRectifiedWaveform, ZEPWaveformSummary::rootMeanSquare)
