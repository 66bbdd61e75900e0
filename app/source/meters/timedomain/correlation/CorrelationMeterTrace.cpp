/*
 * Turns pairs of sample blocks into smoothed correlation values for the scrolling history.
 * `analyze` passes the render's audio to the two-signal base, which calls `takeBlocks` for a
 * completed pair; that computes, smooths and stores one value. `analyze` then refreshes the
 * display if something was stored. The meter supplies the block length, through its speed, and the
 * number of values to show.
 */
#include "meters/timedomain/correlation/CorrelationMeterTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/TraceColor.h"
#include "meters/timedomain/correlation/CorrelationMeter.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

REGISTER_METER_TRACE(CorrelationMeterTrace)

CorrelationMeterTrace::CorrelationMeterTrace()
    : TwoSignalTrace(HistoryEntries::framesPerEntry(0)), color_(QColor::fromRgbF(0, 1, 0, 1))
{
}

CorrelationMeterTrace::~CorrelationMeterTrace() = default;

void CorrelationMeterTrace::setColor(const QColor &color)
{
    setAndAnnounce(color_, color, Key::color);
}

void CorrelationMeterTrace::setLineWidth(double width)
{
    // This has to precede the clamp, because comparisons with NaN are false and std::clamp would
    // hand the NaN through.
    if (std::isnan(width))
        return;
    setAndAnnounce(lineWidth_, std::clamp(width, 0.0, widestLine), Key::lineWidth);
}

QVariant CorrelationMeterTrace::value() const
{
    QVariantList values;
    const quint64 count = history_.displayCount();
    values.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i)
        values.append(double(history_.displayEntry(i)));
    return values;
}

float CorrelationMeterTrace::correlation(const float *x, const float *y, quint64 frames) noexcept
{
    double xy = 0, xx = 0, yy = 0;
    for (quint64 i = 0; i < frames; ++i) {
        const auto a = double(x[i]);
        const auto b = double(y[i]);
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    // Silence on both sides agrees; silence on one side says nothing.
    if (xx == 0 && yy == 0)
        return 1.0f;
    if (xx == 0 || yy == 0)
        return 0.0f;
    // Both sums are above zero here, so the division is defined; the clamp catches rounding that
    // lands just past 1. For x = 1, 2 and y = 2, 4 the sums are 10, 5 and 20, giving 10 /
    // sqrt(100) = 1. Blocks of no frames count as silence and have already returned 1.
    return float(std::clamp(xy / std::sqrt(xx * yy), -1.0, 1.0));
}

double CorrelationMeterTrace::smoothingFactor(quint64 frames, double sampleRate) noexcept
{
    // Written as a negation so that a NaN rate is caught too; a weight of 0 means the new value is
    // taken unsmoothed.
    if (!(sampleRate > 0))
        return 0;
    // At 48000 Hz, 14400 frames last 0.3 s and give 0.01, and 7200 frames give 0.1. Two of the
    // shorter blocks multiply to the same 0.01, so the decay over time doesn't depend on the block
    // length.
    return std::pow(0.01, double(frames) / sampleRate / smoothingTime);
}

void CorrelationMeterTrace::followSpeed()
{
    const auto *correlationMeter = dynamic_cast<const CorrelationMeter *>(meter());
    setBlockLength(correlationMeter ? correlationMeter->framesPerEntry() : HistoryEntries::framesPerEntry(0));
    // Entries from the old speed each cover a different span of time, so they can't share an axis
    // with new ones. The lock keeps the render thread out meanwhile.
    changeUnderTracesLock([this] { history_.clear(); });
}

void CorrelationMeterTrace::setMeter(Meter *meter) noexcept
{
    // The old meter must be read before the base call replaces it, and `followSpeed` must come
    // after that call because it asks for the current meter. With a null meter the default block
    // length applies and nothing is observed.
    if (const Meter *old = this->meter())
        observations_.forget(*old);
    TwoSignalTrace::setMeter(meter);
    followSpeed();
    if (auto *correlationMeter = dynamic_cast<CorrelationMeter *>(meter))
        observations_.observe(*correlationMeter, CorrelationMeter::Key::speed,
                              [this](const ZEPObservedChange &) { followSpeed(); });
}

void CorrelationMeterTrace::clear()
{
    TwoSignalTrace::clear();
    history_.clear();
    previousValue_ = 0;
}

void CorrelationMeterTrace::takeBlocks(ZEPAudioBufferList &x, ZEPAudioBufferList &y) noexcept
{
    const quint64 frames = std::min(x.frames(), y.frames());
    const float c = correlation(x.channel(0), y.channel(0), frames);
    const double k = smoothingFactor(frames, sampleRate());
    // Moves from the new value back towards the previous one by weight k: from 0, with c = 1 and k
    // = 0.1, the result is 0.9, and the next equal block gives 0.99.
    previousValue_ = float(double(c) + double(previousValue_ - c) * k);
    history_.store(previousValue_);
    stored_ = true;
}

void CorrelationMeterTrace::analyze(const ZEPAudioBufferList &block) noexcept
{
    stored_ = false;
    TwoSignalTrace::analyze(block);
    // The display is copied once per render, however many blocks it completed.
    if (!stored_)
        return;
    const auto *correlationMeter = dynamic_cast<const CorrelationMeter *>(meter());
    history_.show(correlationMeter ? correlationMeter->historyLength() : 0.0);
}

QVariantMap CorrelationMeterTrace::properties() const
{
    QVariantMap properties = TwoSignalTrace::properties();
    properties.insert(Key::color, TraceColor::dictionaryForColor(color_));
    properties.insert(Key::lineWidth, lineWidth_);
    return properties;
}

void CorrelationMeterTrace::setProperties(const QVariantMap &properties)
{
    TwoSignalTrace::setProperties(properties);
    if (auto stored = ZEPPlist::dictionary(properties, {Key::color}))
        if (auto color = TraceColor::colorForDictionary(*stored))
            setColor(*color);
    if (auto width = ZEPPlist::number(properties, {Key::lineWidth}))
        setLineWidth(double(float(*width)));
    if (auto thick = ZEPPlist::boolean(properties, {Key::legacyThick}))
        setLineWidth(*thick ? 2.0 : 1.0);
}
