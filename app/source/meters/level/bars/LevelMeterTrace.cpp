/*
 * Adds the bar and the drawing style to the settings of the pipeline trace and passes both through
 * the base's property map. An older document names its bar by number, which setProperties can only
 * remember; setMeter turns it into an identifier once there are bars to look it up in.
 */
#include "meters/level/bars/LevelMeterTrace.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/measure/LegacyNames.h"

REGISTER_METER_TRACE(LevelMeterTrace)

LevelMeterTrace::LevelMeterTrace() : LevelPipelineTrace(QStringLiteral("digital"), QStringLiteral("default"))
{
    setStyle(Names::styles.first());
}

void LevelMeterTrace::setBarIdentifier(const QString &identifier)
{
    setAndAnnounce(barIdentifier_, identifier, Key::barIdentifier);
}

void LevelMeterTrace::setStyle(const QString &style)
{
    setAndAnnounce(style_, style, Key::style);
}

void LevelMeterTrace::setMeter(Meter *meter) noexcept
{
    LevelPipelineTrace::setMeter(meter);
    if (barIndex_ == noBarIndex)
        return;
    // The index is kept after use, so each later call resolves it again and replaces the
    // identifier; a null meter, or one of another class, leaves a null identifier.
    const auto *levelMeter = dynamic_cast<LevelMeter *>(meter);
    const auto bar = levelMeter ? levelMeter->objectInBarsAtIndex(barIndex_) : nullptr;
    setBarIdentifier(bar ? bar->identifier() : QString());
}

const QStringList &LevelMeterTrace::legacyMeasurements() const
{
    return Names::measurements;
}

QVariantMap LevelMeterTrace::properties() const
{
    QVariantMap properties = LevelPipelineTrace::properties();
    if (!barIdentifier_.isNull())
        properties.insert(Key::barIdentifier, barIdentifier_);
    if (!style_.isNull())
        properties.insert(Key::style, style_);
    return properties;
}

void LevelMeterTrace::setProperties(const QVariantMap &properties)
{
    LevelPipelineTrace::setProperties(properties);
    if (auto identifier = ZEPPlist::string(properties, {Key::barIdentifier}))
        setBarIdentifier(*identifier);
    if (auto index = ZEPPlist::integer(properties, {Key::legacyBarIndex}); index && *index >= 0)
        barIndex_ = quint64(*index);
    if (auto style = ZEPPlist::string(properties, {Key::style}))
        setStyle(*style);
    // Read last, so in a map holding both keys the older one decides the style.
    if (auto style = LegacyNames::nameForInteger(properties, Key::legacyStyle, Names::styles))
        setStyle(*style);
}
