/*
 * Lays equal linear bands across the high-end meter's frequency range, one per whole point of plot
 * width. Observations of the meter copy its width and range into the trace; a new width lays the
 * bands out again, while a new range only moves their edges. layBands() works from those copies
 * and does not ask the meter.
 */
#include "meters/spectrum/highend/HighEndMeterTrace.h"

#include "meters/measure/SpectrumBandGrid.h"
#include "meters/measure/SpectrumBandLayout.h"
#include "meters/spectrum/highend/HighEndMeter.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_TRACE(HighEndMeterTrace)

HighEndMeterTrace::HighEndMeterTrace()
    : SpectrumAnalysisTrace(defaultResolution, largestResolution, bandCapacity, Names::styles[2])
{
    // Run from this constructor, the virtual calls reach this class's overrides; with no meter yet
    // the band count is 0.
    relayBands();
}

HighEndMeterTrace::~HighEndMeterTrace() = default;

void HighEndMeterTrace::setMeter(Meter *meter) noexcept
{
    // The old meter must be forgotten before the base call, after which meter() no longer gives
    // it.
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
    // The current values are taken at once, so the bands need not wait for a change. The range
    // comes first, as relayBands() lays its edges from it.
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
    relayBandEdges();
}

std::optional<quint64> HighEndMeterTrace::bandCountFor(quint64) const
{
    // Written as a negated comparison so that a NaN width gives no bands either.
    if (!meter() || !(width_ > 0))
        return 0;
    // A width of 600.7 gives 600 bands, and one of 3000 gives 2048.
    return quint64(std::min(std::trunc(width_), double(bandCapacity)));
}

std::unique_ptr<SpectrumBandLayout> HighEndMeterTrace::layBands(quint64 count, quint64 fftLength) const
{
    const auto lowest = float(minimumFrequency_.load(std::memory_order_relaxed));
    // With 600 bands from 6000 to 24000 Hz the step is 30 Hz: band 0 runs from 6000 to 6030, band
    // 599 from 23970 to 24000. A count of 0 skips the division.
    const auto step =
        count > 0 ? float((maximumFrequency_.load(std::memory_order_relaxed) - double(lowest)) / double(count)) : 0.0f;
    return SpectrumBandLayout::make(count, sampleRate(), fftLength, [&](quint64 i) {
        return SpectrumBandGrid::Band{float(i) * step + lowest, float(i + 1) * step + lowest};
    });
}
