#pragma once

#include "files/waveform/ZEPIntegerWaveformEntries.h"

/*
    Overview entries holding the largest and the smallest sample of each
    256 frames as two signed integers: 16-bit (full scale 32767, entry of 4
    bytes) or, in the small class, 8-bit (full scale 127, 2 bytes).
*/
class ZEPMinMaxWaveform : public ZEPIntegerMinMaxWaveform<qint16, 32767>
{
    ZEP_WAVEFORM_CLASS(ZEPMinMaxWaveform)
};

class ZEPSmallMinMaxWaveform : public ZEPIntegerMinMaxWaveform<qint8, 127>
{
    ZEP_WAVEFORM_CLASS(ZEPSmallMinMaxWaveform)
};
