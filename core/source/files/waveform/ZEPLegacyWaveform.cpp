/*
 * Keeps overview entries as raw 32-bit floats that move in and out of the table by memcpy, so a
 * stored value reads back bit for bit.
 */
#include "files/waveform/ZEPLegacyWaveform.h"

#include <algorithm>
#include <cstring>

ZEP_REGISTER_WAVEFORM(ZEPLegacyWaveform)
ZEP_REGISTER_WAVEFORM(ZQMaxWaveform)
ZEP_REGISTER_WAVEFORM(ZQMeanWaveform)
ZEP_REGISTER_WAVEFORM(ZQRMSWaveform)

float ZEPLegacyWaveform::negativeValueForBuffer(const float *samples, quint64 count) const noexcept
{
    return -positiveValueForBuffer(samples, count);
}

void ZEPLegacyWaveform::swap()
{
    char *bytes = table_.data();
    // The entry count rounds down, so in a table of 10 bytes two entries are reversed and the last
    // 2 bytes stay as they are.
    for (quint64 entry = 0; entry < numberOfEntries(); ++entry)
        std::reverse(bytes + entry * 4, bytes + entry * 4 + 4);
}

void ZEPLegacyWaveform::appendAnalysisOfBuffer(const float *samples, quint64 count)
{
    // Existing entries are kept and new ones go behind them: 600 samples add three, over 256, 256
    // and 88 samples.
    for (quint64 done = 0; done < count; done += 256) {
        const float value = positiveValueForBuffer(samples + done, std::min<quint64>(256, count - done));
        table_.append(reinterpret_cast<const char *>(&value), sizeof value);
    }
}

void ZEPLegacyWaveform::getPositiveValuesFromRange(float *values, _NSLongRange range) const
{
    std::memcpy(values, table_.constData() + range.location * 4, range.length * 4);
}

void ZEPLegacyWaveform::getNegativeValuesFromRange(float *values, _NSLongRange range) const
{
    // Negated in the caller's array after the copy; the table keeps the positive value.
    getPositiveValuesFromRange(values, range);
    for (quint64 i = 0; i < range.length; ++i)
        values[i] = -values[i];
}

void ZEPLegacyWaveform::setPositiveValuesAtRange(float *values, _NSLongRange range)
{
    std::memcpy(table_.data() + range.location * 4, values, range.length * 4);
}
