#pragma once

#include "files/ZEPWaveformSummary.h"
#include "foundation/ZEPRange.h"

#include <QByteArray>

#include <cstring>

// Integer values of type Sample at byte `offset` of each entry of a table,
// read as value / FullScale and stored clipped, scaled and rounded; the
// stored values are left scaled in the caller's array.
template <class Sample, int FullScale>
struct ZEPIntegerWaveformEntries
{
    static void get(const QByteArray &table, quint64 entrySize, quint64 offset, float *values, _NSLongRange range,
                    float sign = 1.0f) noexcept
    {
        for (quint64 i = 0; i < range.length; ++i) {
            Sample sample = 0;
            std::memcpy(&sample, table.constData() + (range.location + i) * entrySize + offset, sizeof sample);
            values[i] = sign * float(sample) / float(FullScale);
        }
    }

    static void set(QByteArray &table, quint64 entrySize, quint64 offset, float *values, _NSLongRange range) noexcept
    {
        char *bytes = table.data();
        for (quint64 i = 0; i < range.length; ++i) {
            const auto sample = Sample(ZEPWaveformSummary::scaledToInteger(values[i], float(FullScale)));
            values[i] = float(sample);
            std::memcpy(bytes + (range.location + i) * entrySize + offset, &sample, sizeof sample);
        }
    }
};
