/*
 * Keeps a level meter's bars, scale, display range and direction, and saves and restores them as a
 * property map. Restoring takes the bars and the direction first, then the base class's settings,
 * then scale and range, and finally sizes the window for the number of bars. Older keys are read
 * along with the present ones, and values pass through the setters.
 */
#include "meters/level/bars/LevelMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/LegacyNames.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/settings/MeterSettingsDefaults.h"

#include <algorithm>
#include <cmath>

REGISTER_METER(LevelMeter)

LevelMeter::~LevelMeter()
{
    // Observers are not told, as the meter is already being destroyed.
    bars_.clearWithoutAnnouncing();
}

bool LevelMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    bars_.clearWithoutAnnouncing();
    scale_ = Names::scales.first();
    return true;
}

// Each bar after the second adds 61: two bars take 87 and three take 148. The formula would give
// 26 for one bar, hence its own case.
double LevelMeter::sizeForNumberOfBars(quint64 count) noexcept
{
    if (count == 0)
        return 0;
    if (count == 1)
        return 53;
    return 61.0 * double(count) - 35.0;
}

void LevelMeter::setScale(const QString &scale)
{
    setAndAnnounce(scale_, scale, Key::scale);
}

void LevelMeter::setDisplayRange(double displayRange)
{
    // NaN would pass through std::clamp unchanged, so the old range stays. Infinite values end at
    // the limits.
    if (std::isnan(displayRange))
        return;
    setAndAnnounce(displayRange_, std::clamp(displayRange, 0.0, maximumDisplayRange), Key::displayRange);
}

void LevelMeter::setVertical(bool vertical)
{
    setAndAnnounce(vertical_, vertical, Key::vertical);
}

std::shared_ptr<LevelMeterBar> LevelMeter::barWithIdentifier(const QString &identifier) const
{
    for (const auto &bar : bars_)
        if (bar->identifier() == identifier)
            return bar;
    return nullptr;
}

QVariantMap LevelMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(Key::scale, scale_);
    properties.insert(Key::displayRange, displayRange_);
    properties.insert(Key::vertical, vertical_);
    QVariantList bars;
    for (const auto &bar : bars_)
        bars.append(bar->properties());
    properties.insert(Key::bars, bars);
    return properties;
}

// Observers see a removal, if there were bars, and then an insertion.
void LevelMeter::replaceAllBars(const Bars &bars)
{
    if (!bars_.empty())
        bars_.removeAll();
    insertBars(bars, ZEPListIndexes::allIndexes(bars.size()));
}

bool LevelMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (auto storedBars = ZEPPlist::array(properties, {Key::bars})) {
        Bars bars;
        for (const QVariant &entry : *storedBars) {
            // An entry that is no dictionary still yields a bar with empty texts, so the number of
            // bars is kept.
            const QVariantMap dictionary = ZEPPlist::isDictionary(entry) ? entry.toMap() : QVariantMap();
            auto bar = LevelMeterBar::bar();
            // A stored bar without an identifier or name stays without one.
            bar->setIdentifier(ZEPPlist::string(dictionary, {LevelMeterBar::Key::identifier}).value_or(QString()));
            bar->setName(ZEPPlist::string(dictionary, {LevelMeterBar::Key::name}).value_or(QString()));
            bars.push_back(bar);
        }
        replaceAllBars(bars);
    }
    // Read after the present key, so these names replace its bars when both are stored.
    if (auto names = ZEPPlist::array(properties, {Key::legacyBarNames})) {
        Bars bars;
        for (const QVariant &name : *names) {
            auto bar = LevelMeterBar::bar();
            bar->setName(name.toString());
            bars.push_back(bar);
        }
        replaceAllBars(bars);
    }
    if (auto vertical = ZEPPlist::boolean(properties, {Key::vertical, Key::legacyOrientation}))
        setVertical(*vertical);
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto scale = ZEPPlist::string(properties, {Key::scale}))
        setScale(*scale);
    if (auto scale = LegacyNames::nameForInteger(properties, Key::legacyScale, Names::scales))
        setScale(*scale);
    // The detour through float rounds the stored number to single precision.
    if (auto range = ZEPPlist::number(properties, {Key::displayRange, Key::legacyRange}))
        setDisplayRange(double(float(*range)));
    fitWindowToBars();
    return true;
}

void LevelMeter::fitWindowToBars()
{
    MeterCompanions *window = companions();
    if (!window)
        return;
    const double size = sizeForNumberOfBars(countOfBars());
    QRectF frame = window->frame();
    // Three bars need 148: upright the width is 148 + 40 = 188, lying the height is 148 + 63 =
    // 211. One upright bar needs 93 and gets the minimum of 160. The other dimension stays as it
    // is.
    if (vertical_)
        frame.setWidth(std::max(160.0, size + 20 + 20));
    else
        frame.setHeight(size + 43 + 20);
    window->setFrame(frame);
}
