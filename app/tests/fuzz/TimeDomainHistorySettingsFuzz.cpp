// Fuzz target for the settings readers of the scrolling time-domain
// meters (the waveform and the correlation history): the bytes as a
// property list, read as each meter's stored settings with its traces,
// then a few blocks analysed. A libFuzzer build links it with the
// application's object library and -DZEP_LIBFUZZER.
#include "fuzz/ZEPFuzzEntry.h"
#include "support/MeterSettingsFuzz.h"

#include <cstdint>

int TimeDomainHistorySettingsFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzMeterSettings(data, size, {"WaveformMeter", "CorrelationMeter"});
}

ZEP_LIBFUZZER_ENTRY(TimeDomainHistorySettingsFuzzOneInput)
