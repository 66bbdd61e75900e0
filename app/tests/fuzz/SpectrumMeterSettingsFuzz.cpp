// Fuzz target for the spectrum and transfer meters' settings readers: the
// bytes as a property list, read as the stored settings of each such meter
// (its traces and the older meter-wide analysis keys among them), then a
// few blocks analysed by every trace. A libFuzzer build links it with the
// application's object library and -DZEP_LIBFUZZER.
#include "fuzz/ZEPFuzzEntry.h"
#include "support/MeterSettingsFuzz.h"

#include <cstdint>

int SpectrumMeterSettingsFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzMeterSettings(data, size,
                             {"SpectrographMeter", "HighEndMeter", "LowEndMeter", "SpectrogramMeter",
                              "CompareSpectraMeter", "CoherenceMeter", "ComparePhaseMeter"});
}

ZEP_LIBFUZZER_ENTRY(SpectrumMeterSettingsFuzzOneInput)
