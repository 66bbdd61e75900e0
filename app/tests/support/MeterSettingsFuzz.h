#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/model/Meter.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

// The body of the fuzz entries of meters' settings readers: the bytes as a
// property list, read as the stored settings of each meter class named
// (with its traces), then a few blocks of two channels analysed. Whatever
// the settings say, the meters take them, analyse without reading or
// writing outside their buffers (the sanitizers watch) and never hang,
// and store themselves again; a class that cannot be made aborts.
inline int fuzzMeterSettings(const std::uint8_t *data, std::size_t size, std::initializer_list<const char *> classNames)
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
    for (const char *className : classNames) {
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
