/*
 * Turns pairs of X and Y blocks into balance entries and keeps them in a history. `analyze` passes
 * each render to the base; for a pair of blocks `takeBlocks` stores one entry and raises
 * `stored_`, which tells `analyze` to bring the new entries on show at the end. `followSpeed` ties
 * the block length to the meter's speed, both when the meter is set and when its speed changes.
 */
#include "meters/history/PowerBalanceMeterTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/history/HistoryMeter.h"
#include "meters/measure/TraceColor.h"

#include <algorithm>
#include <cmath>
#include <limits>

REGISTER_METER_TRACE(PowerBalanceMeterTrace)

PowerBalanceMeterTrace::PowerBalanceMeterTrace()
    : TwoSignalTrace(HistoryEntries::framesPerEntry(0)), color_(QColor::fromRgbF(0, 1, 0, 1))
{
}

PowerBalanceMeterTrace::~PowerBalanceMeterTrace() = default;

float PowerBalanceMeterTrace::balanceForPowers(double powerX, double powerY) noexcept
{
    const double sum = powerX + powerY;
    // The tests turn silence on both sides, an infinite sum and NaN into 0, so no division by zero
    // reaches the history. RMS values of 0.5 and 0.25 give powers 0.25 and 0.0625, thus 0.1875 /
    // 0.3125 = 0.6.
    return sum > 0 && std::isfinite(sum) ? float((powerX - powerY) / sum) : 0.0f;
}

float PowerBalanceMeterTrace::balanceForBlocks(const ZEPAudioBufferList &x, const ZEPAudioBufferList &y) noexcept
{
    const auto rmsX = double(x.rms());
    const auto rmsY = double(y.rms());
    return balanceForPowers(rmsX * rmsX, rmsY * rmsY);
}

double PowerBalanceMeterTrace::decibelsForBalance(double balance) noexcept
{
    // Balances beyond +-1 count as +-1, as the logarithm has no value there. For 0.6 the ratio is
    // 1.6 / 0.4 = 4, or 6.02 dB; -0.6 gives -6.02 dB.
    const double magnitude = std::min(std::fabs(balance), 1.0);
    if (magnitude >= 1)
        return std::copysign(std::numeric_limits<double>::infinity(), balance);
    return std::copysign(10 * std::log10((1 + magnitude) / (1 - magnitude)), balance);
}

void PowerBalanceMeterTrace::setColor(const QColor &color)
{
    setAndAnnounce(color_, color, Key::color);
}

quint64 PowerBalanceMeterTrace::framesPerEntry() const noexcept
{
    const auto *historyMeter = dynamic_cast<const HistoryMeter *>(meter());
    return historyMeter ? historyMeter->framesPerEntry() : HistoryEntries::framesPerEntry(0);
}

void PowerBalanceMeterTrace::followSpeed()
{
    setBlockLength(framesPerEntry());
    // Entries of the old block length would span a different time than the new ones on the same
    // axis, so none are kept.
    changeUnderTracesLock([this] { history_.clear(); });
}

void PowerBalanceMeterTrace::setMeter(Meter *meter) noexcept
{
    // The old meter has to be forgotten before the base call, after which `meter()` no longer
    // returns it. `followSpeed` comes after that call because it reads the new meter; with a null
    // meter it falls back to the block length of speed 0.
    if (const Meter *old = this->meter())
        observations_.forget(*old);
    TwoSignalTrace::setMeter(meter);
    followSpeed();
    if (auto *historyMeter = dynamic_cast<HistoryMeter *>(meter))
        observations_.observe(*historyMeter, HistoryMeter::Key::speed,
                              [this](const ZEPObservedChange &) { followSpeed(); });
}

void PowerBalanceMeterTrace::analyze(const ZEPAudioBufferList &block) noexcept
{
    // Reset for each render, since a render may complete no block and then leaves the display as
    // it was.
    stored_ = false;
    TwoSignalTrace::analyze(block);
    if (!stored_)
        return;
    // Shown once per render, however many entries it completed.
    const auto *historyMeter = dynamic_cast<const HistoryMeter *>(meter());
    history_.show(historyMeter ? historyMeter->width() : 0.0);
}

void PowerBalanceMeterTrace::takeBlocks(ZEPAudioBufferList &x, ZEPAudioBufferList &y) noexcept
{
    history_.store(balanceForBlocks(x, y));
    stored_ = true;
}

void PowerBalanceMeterTrace::clear()
{
    TwoSignalTrace::clear();
    history_.clear();
}

QVariantMap PowerBalanceMeterTrace::properties() const
{
    QVariantMap properties = TwoSignalTrace::properties();
    properties.insert(Key::color, TraceColor::dictionaryForColor(color_));
    return properties;
}

void PowerBalanceMeterTrace::setProperties(const QVariantMap &properties)
{
    TwoSignalTrace::setProperties(properties);
    // A colour that is absent or can't be read leaves the present one in place.
    if (auto stored = ZEPPlist::dictionary(properties, {Key::color}))
        if (auto color = TraceColor::colorForDictionary(*stored))
            setColor(*color);
}
