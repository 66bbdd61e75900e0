/*
 * Registers both integer min/max formats, so they can be created by name.
 */
#include "files/waveform/ZEPMinMaxWaveform.h"

ZEP_REGISTER_WAVEFORM(ZEPMinMaxWaveform)
ZEP_REGISTER_WAVEFORM(ZEPSmallMinMaxWaveform)
