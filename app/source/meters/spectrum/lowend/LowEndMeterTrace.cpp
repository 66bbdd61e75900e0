/*
 * Lays bands 1 Hz wide up to the low-end meter's maximum frequency. The trace keeps an atomic copy
 * of that maximum, refreshed through an observation, and both the band count and the edges come
 * from the copy. Each refresh lays the bands out again, since the maximum decides their number.
 */
#include "meters/spectrum/lowend/LowEndMeterTrace.h"

#include "meters/measure/SpectrumBandGrid.h"
#include "meters/measure/SpectrumBandLayout.h"
#include "meters/spectrum/lowend/LowEndMeter.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_TRACE(LowEndMeterTrace)

LowEndMeterTrace::LowEndMeterTrace()
    : SpectrumAnalysisTrace(defaultResolution, largestResolution, bandCapacity, Names::styles[2])
{
    setWindowType(QStringLiteral("flatTop"));
    relayBands();
}

LowEndMeterTrace::~LowEndMeterTrace() = default;

void LowEndMeterTrace::setMeter(Meter *meter) noexcept
{
    // This has to come before the base call, while meter() still gives the old meter.
    if (const Meter *old = this->meter())
        observations_.forget(*old);
    SpectrumAnalysisTrace::setMeter(meter);
    // A trace leaving its meter may still be analysed until it is out of
    // the list: it keeps its bands.
    if (!dynamic_cast<LowEndMeter *>(meter))
        return;
    observations_.observe(*meter, LowEndMeter::Key::maximumFrequency,
                          [this](const ZEPObservedChange &) { followMaximumFrequency(); });
    // Takes the current maximum at once and lays the bands, so no separate relayBands() is needed
    // here.
    followMaximumFrequency();
}

void LowEndMeterTrace::followMaximumFrequency()
{
    const auto *lowEnd = dynamic_cast<const LowEndMeter *>(meter());
    if (!lowEnd)
        return;
    maximumFrequency_.store(lowEnd->maximumFrequency(), std::memory_order_relaxed);
    relayBands();
}

std::optional<quint64> LowEndMeterTrace::bandCountFor(quint64) const
{
    const double maximum = maximumFrequency_.load(std::memory_order_relaxed);
    // A maximum below 1 Hz, or NaN, gives no bands.
    if (!meter() || !(maximum >= 1))
        return 0;
    // A maximum of 199.7 gives 199 bands, and 20000 gives 10000.
    return quint64(std::min(std::trunc(maximum), double(bandCapacity)));
}

std::unique_ptr<SpectrumBandLayout> LowEndMeterTrace::layBands(quint64 count, quint64 fftLength) const
{
    const double top = std::trunc(maximumFrequency_.load(std::memory_order_relaxed));
    return SpectrumBandLayout::make(count, sampleRate(), fftLength, [&](quint64 k) {
        // With a top of 200, band 0 runs from 1 to 1.5 Hz, band 1 from 1.5 to 2.5, and band 199
        // from 199.5 to 200, where the top cuts it short.
        return SpectrumBandGrid::Band{float(std::max(1.0, double(k) + 0.5)), float(std::min(double(k) + 1.5, top))};
    });
}
