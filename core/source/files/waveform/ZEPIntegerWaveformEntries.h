#pragma once

#include "files/waveform/ZEPWaveform.h"
#include "files/waveform/ZEPWaveformSummary.h"
#include "foundation/data/ZEPRange.h"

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

// Entries of the largest and the smallest sample as two integers.
template <class Sample, int FullScale>
class ZEPIntegerMinMaxWaveform : public ZEPWaveform
{
public:
    quint64 entrySize() const noexcept override { return 2 * sizeof(Sample); }
    float positiveValueForBuffer(const float *samples, quint64 count) const noexcept override
    {
        return ZEPWaveformSummary::maximum(samples, count);
    }
    float negativeValueForBuffer(const float *samples, quint64 count) const noexcept override
    {
        return ZEPWaveformSummary::minimum(samples, count);
    }

protected:
    using Entries = ZEPIntegerWaveformEntries<Sample, FullScale>;
    void getPositiveValuesFromRange(float *values, _NSLongRange range) const override
    {
        Entries::get(table_, entrySize(), 0, values, range);
    }
    void getNegativeValuesFromRange(float *values, _NSLongRange range) const override
    {
        Entries::get(table_, entrySize(), sizeof(Sample), values, range);
    }
    void setPositiveValuesAtRange(float *values, _NSLongRange range) override
    {
        Entries::set(table_, entrySize(), 0, values, range);
    }
    void setNegativeValuesAtRange(float *values, _NSLongRange range) override
    {
        Entries::set(table_, entrySize(), sizeof(Sample), values, range);
    }
};

// Entries of one integer, the positive value; the negative value reads as
// its negation and is never stored. Summarises nothing by itself.
template <class Sample, int FullScale>
class ZEPIntegerRectifiedWaveform : public ZEPWaveform
{
public:
    quint64 entrySize() const noexcept override { return sizeof(Sample); }
    float negativeValueForBuffer(const float *samples, quint64 count) const noexcept override
    {
        return -positiveValueForBuffer(samples, count);
    }

protected:
    using Entries = ZEPIntegerWaveformEntries<Sample, FullScale>;
    void getPositiveValuesFromRange(float *values, _NSLongRange range) const override
    {
        Entries::get(table_, sizeof(Sample), 0, values, range);
    }
    void getNegativeValuesFromRange(float *values, _NSLongRange range) const override
    {
        Entries::get(table_, sizeof(Sample), 0, values, range, -1.0f);
    }
    void setPositiveValuesAtRange(float *values, _NSLongRange range) override
    {
        Entries::set(table_, sizeof(Sample), 0, values, range);
    }
};
