/*
 * Divides the meter's frequency range evenly into one band per point of plot width. setMeter()
 * follows the meter's width and range; the width decides bandCountFor(), while the range reaches
 * fillBands() through atomics.
 */
#include "meters/spectrum/HighEndMeterTrace.h"

#include "meters/measure/SpectrumBandValue.h"
#include "meters/spectrum/HighEndMeter.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_TRACE(HighEndMeterTrace)

HighEndMeterTrace::HighEndMeterTrace()
    : SpectrumAnalysisTrace(defaultResolution, largestResolution, bandCapacity, Names::styles[2])
{
    relayBands();
}

HighEndMeterTrace::~HighEndMeterTrace() = default;

void HighEndMeterTrace::setMeter(Meter *meter) noexcept
{
    // The old meter has to be read before the base call below replaces it.
    if (const Meter *old = this->meter())
        observations_.forget(*old);
    SpectrumAnalysisTrace::setMeter(meter);
    auto *highEnd = dynamic_cast<HighEndMeter *>(meter);
    // A trace leaving its meter may still be analysed until it is out of
    // the list: it keeps its bands and range.
    if (!highEnd)
        return;
    observations_.observe(*highEnd, HighEndMeter::Key::width, [this, highEnd](const ZEPObservedChange &) {
        width_ = highEnd->width();
        relayBands();
    });
    observations_.observe(*highEnd, {HighEndMeter::Key::minimumFrequency, HighEndMeter::Key::maximumFrequency},
                          [this](const ZEPObservedChange &) { followRange(); });
    // The observers above serve later changes; the present values are taken here, before the bands
    // are laid out from them.
    width_ = highEnd->width();
    followRange();
    relayBands();
}

void HighEndMeterTrace::followRange()
{
    const auto *highEnd = dynamic_cast<const HighEndMeter *>(meter());
    if (!highEnd)
        return;
    minimumFrequency_.store(highEnd->minimumFrequency(), std::memory_order_relaxed);
    maximumFrequency_.store(highEnd->maximumFrequency(), std::memory_order_relaxed);
}

std::optional<quint64> HighEndMeterTrace::bandCountFor(quint64) const
{
    if (!meter() || !(width_ > 0))
        return 0;
    // A width of 616.7 gives 616 bands, and one below 1 gives none.
    return quint64(std::min(std::trunc(width_), double(bandCapacity)));
}

void HighEndMeterTrace::fillBands(const SpectrumBandValue &values, float *bands, quint64 count) noexcept
{
    if (count == 0)
        return;
    const auto lowest = float(minimumFrequency_.load(std::memory_order_relaxed));
    const auto step = float((maximumFrequency_.load(std::memory_order_relaxed) - double(lowest)) / double(count));
    for (quint64 i = 0; i < count; ++i) {
        // From 1000 to 21000 Hz with 400 bands the step is 50: band 0 covers 1000 to 1050, band
        // 399 covers 20950 to 21000. Each end is the next start, so no gap opens.
        const float start = float(i) * step + lowest;
        const float end = float(i + 1) * step + lowest;
        bands[i] = values.valueBetween(start, end);
    }
}
