// Fuzz target for the spectrum and transfer meters' settings readers: the
// bytes as a property list, read as the stored settings of each such meter
// (its traces and the older meter-wide analysis keys among them), then a
// few blocks analysed by every trace. A libFuzzer build links it with the
// application's object library and -DZEP_LIBFUZZER.
#include "audio/ZEPAudioBufferList.h"
#include "foundation/ZEPPropertyList.h"
#include "fuzz/ZEPFuzzEntry.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterTrace.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Whatever the settings say, the meters take them, analyse without
// reading or writing outside their buffers (the sanitizers watch) and
// never hang, and store themselves again.
int SpectrumMeterSettingsFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QVariant read = ZEPPropertyList::read(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!ZEPPlist::isDictionary(read))
        return 0;
    static const auto block = [] {
        auto made = ZEPAudioBufferList::create(2, 512);
        for (quint64 f = 0; f < 512; ++f) {
            made->channel(0)[f] = float(std::sin(0.1 * double(f)));
            made->channel(1)[f] = float(std::cos(0.3 * double(f)));
        }
        return made;
    }();
    for (const char *className : {"SpectrographMeter", "HighEndMeter", "LowEndMeter", "SpectrogramMeter",
                                  "CompareSpectraMeter", "CoherenceMeter", "ComparePhaseMeter"}) {
        QVariantMap properties = read.toMap();
        properties.insert(QStringLiteral("class"), QLatin1String(className));
        const auto meter = Meter::meterWithClassName(QLatin1String(className));
        if (!meter)
            std::abort();
        if (!meter->setProperties(properties))
            continue;
        if (!meter->initializeForSampleRate(48000, 512))
            continue;
        for (int i = 0; i < 4; ++i)
            meter->analyze(*block);
        meter->properties();
    }
    return 0;
}

ZEP_LIBFUZZER_ENTRY(SpectrumMeterSettingsFuzzOneInput)
