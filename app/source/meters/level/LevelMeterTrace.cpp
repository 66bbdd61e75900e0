/*
 * Adds a bar identifier and a drawing style to the settings of the level pipeline. Stored
 * properties can name the bar by identifier or by index. An index only becomes an identifier once
 * there is a meter to look it up in, so setProperties() keeps the number and setMeter() resolves
 * it.
 */
#include "meters/level/LevelMeterTrace.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/level/LevelMeter.h"

REGISTER_METER_TRACE(LevelMeterTrace)

namespace {

// The position in this list is the integer an older document stored, so 1 reads as "peakBar".
// Reordering the names would change what those documents show.
const QStringList &legacyStyles()
{
    static const QStringList names{QStringLiteral("solidBar"), QStringLiteral("peakBar"), QStringLiteral("triangle"),
                                   QStringLiteral("overLight")};
    return names;
}

} // namespace

LevelMeterTrace::LevelMeterTrace() : LevelPipelineTrace(QStringLiteral("digital"), QStringLiteral("default"))
{
    setStyle(QStringLiteral("solidBar"));
}

void LevelMeterTrace::setBarIdentifier(const QString &identifier)
{
    const QString old = barIdentifier_;
    barIdentifier_ = identifier;
    didChangeValue(QStringLiteral("barIdentifier"), old, identifier);
}

void LevelMeterTrace::setStyle(const QString &style)
{
    const QString old = style_;
    style_ = style;
    didChangeValue(QStringLiteral("style"), old, style);
}

// With a bar index of 2 the identifier is taken from the meter's bar 2. It becomes null when the
// meter is no LevelMeter or has no such bar.
void LevelMeterTrace::setMeter(Meter *meter) noexcept
{
    LevelPipelineTrace::setMeter(meter);
    if (barIndex_ == noBarIndex)
        return;
    const auto *levelMeter = dynamic_cast<LevelMeter *>(meter);
    const auto bar = levelMeter ? levelMeter->objectInBarsAtIndex(barIndex_) : nullptr;
    setBarIdentifier(bar ? bar->identifier() : QString());
}

// LevelPipelineTrace::setProperties() uses this list to turn a stored "Measurement" integer into a
// name: 1 gives "rms".
const QStringList &LevelMeterTrace::legacyMeasurements() const
{
    static const QStringList names{QStringLiteral("peak"), QStringLiteral("rms"), QStringLiteral("aes17"),
                                   QStringLiteral("average"), QStringLiteral("fullScale")};
    return names;
}

QVariantMap LevelMeterTrace::properties() const
{
    QVariantMap properties = LevelPipelineTrace::properties();
    if (!barIdentifier_.isNull())
        properties.insert(QStringLiteral("barIdentifier"), barIdentifier_);
    if (!style_.isNull())
        properties.insert(QStringLiteral("style"), style_);
    return properties;
}

void LevelMeterTrace::setProperties(const QVariantMap &properties)
{
    LevelPipelineTrace::setProperties(properties);
    if (auto identifier = ZEPPlist::string(properties, {QStringLiteral("barIdentifier")}))
        setBarIdentifier(*identifier);
    if (auto index = ZEPPlist::integer(properties, {QStringLiteral("barIndex")}); index && *index >= 0)
        barIndex_ = quint64(*index);
    if (auto style = ZEPPlist::string(properties, {QStringLiteral("style")}))
        setStyle(*style);
    // Read after "style", so the older integer wins when a document holds both.
    if (auto style = nameForLegacyInteger(properties, QStringLiteral("type"), legacyStyles()))
        setStyle(*style);
}
