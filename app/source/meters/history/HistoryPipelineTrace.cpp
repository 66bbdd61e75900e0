/*
 * Keeps the trace's fill, line width and history, and empties the history when the trace changes
 * meter or a restart key of its meter changes. Both restarts call restartEntries under the traces
 * lock, as analyze may run off the main thread. setProperties passes stored values through the
 * setters, so a document meets the same checks as a control.
 */
#include "meters/history/HistoryPipelineTrace.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/history/HistoryMeter.h"

#include <algorithm>
#include <cmath>

HistoryPipelineTrace::HistoryPipelineTrace(const QString &defaultBallistic, const QString &defaultGradient)
    : LevelPipelineTrace(defaultBallistic, defaultGradient), fill_(Names::fills.first())
{
}

HistoryPipelineTrace::~HistoryPipelineTrace() = default;

void HistoryPipelineTrace::setFill(const QString &fill)
{
    if (!Names::fills.contains(fill))
        return;
    setAndAnnounce(fill_, fill, Key::fill);
}

void HistoryPipelineTrace::setLineWidth(double lineWidth)
{
    if (std::isnan(lineWidth))
        return;
    setAndAnnounce(lineWidth_, std::clamp(lineWidth, 0.0, widestLine), Key::lineWidth);
}

QStringList HistoryPipelineTrace::restartKeys() const
{
    return {HistoryMeter::Key::speed};
}

void HistoryPipelineTrace::restartEntries() noexcept
{
    history_.clear();
}

double HistoryPipelineTrace::meterWidth() const noexcept
{
    const auto *historyMeter = dynamic_cast<const HistoryMeter *>(meter());
    return historyMeter ? historyMeter->width() : 0.0;
}

void HistoryPipelineTrace::setMeter(Meter *meter) noexcept
{
    // Must come before the base call, while meter() still names the old meter.
    if (const Meter *old = this->meter())
        observations_.forget(*old);
    LevelPipelineTrace::setMeter(meter);
    changeUnderTracesLock([this] { restartEntries(); });
    // A meter of another type is joined but not observed, so no key change restarts the history
    // there.
    if (auto *historyMeter = dynamic_cast<HistoryMeter *>(meter))
        observations_.observe(*historyMeter, restartKeys(), [this](const ZEPObservedChange &) {
            changeUnderTracesLock([this] { restartEntries(); });
        });
}

QVariantMap HistoryPipelineTrace::properties() const
{
    QVariantMap properties = LevelPipelineTrace::properties();
    properties.insert(Key::fill, fill_);
    properties.insert(Key::lineWidth, lineWidth_);
    return properties;
}

void HistoryPipelineTrace::setProperties(const QVariantMap &properties)
{
    LevelPipelineTrace::setProperties(properties);
    // A string is tried before a number. Numbers 0 to 3 index Names::fills, and an unknown name
    // leaves the fill as it was.
    if (auto fill = ZEPPlist::string(properties, {Key::fill}))
        setFill(*fill);
    else if (auto number = ZEPPlist::integer(properties, {Key::fill}); number && *number >= 0 && *number < 4)
        setFill(Names::fills[qsizetype(*number)]);
    // The loose clamp brings a huge stored number into float range before the narrowing;
    // setLineWidth then applies the real limits.
    if (auto lineWidth = ZEPPlist::number(properties, {Key::lineWidth}))
        setLineWidth(double(float(std::clamp(*lineWidth, -widestLine, 2 * widestLine))));
    if (auto thick = ZEPPlist::boolean(properties, {Key::legacyThick}))
        setLineWidth(*thick ? 2.0 : 1.0);
}
