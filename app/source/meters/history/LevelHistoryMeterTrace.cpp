#include "meters/history/LevelHistoryMeterTrace.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/history/HistoryMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

REGISTER_METER_TRACE(LevelHistoryMeterTrace)

LevelHistoryMeterTrace::LevelHistoryMeterTrace()
    : LevelPipelineTrace(QStringLiteral("digital"), QStringLiteral("green")),
      entry_(ZEPAudioBufferList::create(1, HistoryEntries::capacity)),
      fill_(Names::fills.first())
{
    restartEntries();
}

LevelHistoryMeterTrace::~LevelHistoryMeterTrace() = default;

void LevelHistoryMeterTrace::setFill(const QString &fill)
{
    if (!Names::fills.contains(fill))
        return;
    setAndAnnounce(fill_, fill, Key::fill);
}

void LevelHistoryMeterTrace::setLineWidth(double lineWidth)
{
    if (std::isnan(lineWidth))
        return;
    setAndAnnounce(lineWidth_, std::clamp(lineWidth, 0.0, widestLine), Key::lineWidth);
}

quint64 LevelHistoryMeterTrace::framesPerEntry() const noexcept
{
    const auto *historyMeter = dynamic_cast<const HistoryMeter *>(meter());
    const quint64 frames = historyMeter ? historyMeter->framesPerEntry() : HistoryEntries::framesPerEntry(0);
    return std::clamp<quint64>(frames, 1, HistoryEntries::capacity);
}

void LevelHistoryMeterTrace::setMeter(Meter *meter) noexcept
{
    if (const Meter *old = this->meter())
        observations_.forget(*old);
    LevelPipelineTrace::setMeter(meter);
    changeUnderTracesLock([this] { restartEntries(); });
    if (auto *historyMeter = dynamic_cast<HistoryMeter *>(meter))
        observations_.observe(*historyMeter, HistoryMeter::Key::speed, [this](const ZEPObservedChange &) {
            changeUnderTracesLock([this] { restartEntries(); });
        });
}

void LevelHistoryMeterTrace::restartEntries() noexcept
{
    history_.clear();
    entryCursor_ = 0;
    if (entry_) {
        entry_->clear();
        (void)entry_->setFrames(framesPerEntry());
    }
}

void LevelHistoryMeterTrace::clearState() noexcept
{
    restartEntries();
}

void LevelHistoryMeterTrace::measure(ZEPAudioBufferList &analysis, double) noexcept
{
    ZEPAudioBufferList *entry = entry_.get();
    const double rate = sampleRate();
    if (!entry || !(rate > 0))
        return;
    const auto *historyMeter = dynamic_cast<const HistoryMeter *>(meter());
    const double width = historyMeter ? historyMeter->width() : 0.0;
    const quint64 entryFrames = entry->frames();
    const quint64 frames = analysis.frames();
    const float *source = analysis.channel(0);
    float *gathered = entry->channel(0);
    bool stored = false;
    for (quint64 done = 0; done < frames;) {
        const quint64 n = std::min(frames - done, entryFrames - entryCursor_);
        std::memcpy(gathered + entryCursor_, source + done, n * sizeof(float));
        entryCursor_ += n;
        done += n;
        if (entryCursor_ < entryFrames)
            continue;
        const float level = smoothedMeasurement(*entry, double(entryFrames) / rate);
        setValue(level);
        history_.store(level);
        stored = true;
        entryCursor_ = 0;
    }
    // Copied once per render, however many entries it completed.
    if (stored)
        history_.show(width);
}

const QStringList &LevelHistoryMeterTrace::legacyMeasurements() const
{
    static const QStringList numbered = Names::measurements.mid(0, 4);
    return numbered;
}

QVariantMap LevelHistoryMeterTrace::properties() const
{
    QVariantMap properties = LevelPipelineTrace::properties();
    properties.insert(Key::fill, fill_);
    properties.insert(Key::lineWidth, lineWidth_);
    return properties;
}

void LevelHistoryMeterTrace::setProperties(const QVariantMap &properties)
{
    LevelPipelineTrace::setProperties(properties);
    if (auto fill = ZEPPlist::string(properties, {Key::fill}))
        setFill(*fill);
    else if (auto number = ZEPPlist::integer(properties, {Key::fill}); number && *number >= 0 && *number < 4)
        setFill(Names::fills[qsizetype(*number)]);
    if (auto lineWidth = ZEPPlist::number(properties, {Key::lineWidth}))
        setLineWidth(double(float(*lineWidth)));
    if (auto thick = ZEPPlist::boolean(properties, {Key::legacyThick}))
        setLineWidth(*thick ? 2.0 : 1.0);
}
