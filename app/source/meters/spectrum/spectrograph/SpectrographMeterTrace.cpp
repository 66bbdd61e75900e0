/*
 * Places the results of a shared spectrum analysis on a band grid picked by one code,
 * `interpolation`. The base owns the analysis and gets the number of bands from bandCountFor and
 * their layout from layBands, both worked out from the same code and sample rate. A new code is
 * stored under the traces' lock, then the bands are laid again, and observers are told last.
 */
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/measure/SpectrumBandLayout.h"

#include <algorithm>
#include <limits>

REGISTER_METER_TRACE(SpectrographMeterTrace)

SpectrographMeterTrace::SpectrographMeterTrace()
    : SpectrumAnalysisTrace(defaultResolution, largestResolution, bandCapacity, Names::styles.first())
{
    // Called here and not left to the base constructor, because virtual calls reach this class's
    // bandCountFor and layBands only once the base is built; interpolation_ already holds its 12.
    relayBands();
}

void SpectrographMeterTrace::setInterpolation(qint64 interpolation)
{
    // Clamped while still 64 bits wide: -1 becomes 0, where a plain cast would wrap it to
    // 4294967295, and 5000000000 becomes 4294967295.
    const auto held = unsigned(std::clamp<qint64>(interpolation, 0, std::numeric_limits<unsigned>::max()));
    if (held == this->interpolation())
        return;
    // Read by the band step: changed with the layout, under the same lock.
    changeUnderTracesLock([&] { interpolation_.store(held, std::memory_order_relaxed); });
    relayBands(Restart::display);
    didChangeValue(Key::interpolation, {}, held);
}

std::optional<quint64> SpectrographMeterTrace::bandCountFor(quint64 fftLength) const
{
    // Written as a negated comparison so that a NaN sample rate is turned away along with zero and
    // negative ones.
    if (!(sampleRate() > 0) || fftLength == 0)
        return std::nullopt;
    return SpectrumBandGrid::bandCount(interpolation(), fftLength, sampleRate());
}

std::unique_ptr<SpectrumBandLayout> SpectrographMeterTrace::layBands(quint64 count, quint64 fftLength) const
{
    return SpectrumBandGrid::layout(interpolation(), sampleRate(), fftLength, count);
}

void SpectrographMeterTrace::addKindProperties(QVariantMap &properties) const
{
    SpectrumAnalysisTrace::addKindProperties(properties);
    properties.insert(Key::interpolation, qint64(interpolation()));
}

void SpectrographMeterTrace::setKindProperties(const QVariantMap &properties)
{
    // A missing key leaves the code unchanged. The code is set before the base reads its own keys,
    // so what the base changes already meets the new grid.
    if (auto interpolation = ZEPPlist::integer(properties, {Key::interpolation}))
        setInterpolation(*interpolation);
    SpectrumAnalysisTrace::setKindProperties(properties);
}
