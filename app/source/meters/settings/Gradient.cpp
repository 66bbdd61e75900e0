/*
 * Keeps one colour scale in two forms: the observed list of stops, edited on the main thread, and
 * a published vector of their plain values, which the colour look-up reads. A change to a held
 * stop reaches the observers set up in `attach`, which sort if the level moved and then publish.
 * Adding and removing publish the coming list first and change the observed list after.
 * `getColorRed` takes one reading, finds the stops on either side of the level and steps or mixes
 * between them.
 */
#include "meters/settings/Gradient.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <QUuid>

#include <algorithm>
#include <cfloat>

namespace {

using Values = GradientStop::Values;

// A missing stop reads as level 0, midpoint 0, no blending, colour (0, 0, 0, 0).
const Values noStop{};

// The stop with the highest level not above x (the first among equals);
// null when every stop lies above x.
const Values *lowerStop(const std::vector<Values> &stops, float x) noexcept
{
    // Levels below the scale take the first stop, whatever its level. Otherwise x = -0.1 would
    // find no lower stop, the split of 0 would lie above x, and the look-up would give transparent
    // black.
    if (x <= 0.0f)
        return stops.empty() ? nullptr : &stops.front();
    const Values *found = nullptr;
    float best = FLT_MAX;
    for (const Values &stop : stops) {
        const float distance = float(double(x) - stop.level);
        if (stop.level <= double(x) && distance < best) {
            best = distance;
            found = &stop;
        }
    }
    return found;
}

// The stop with the lowest level above x; null when none lies above.
const Values *upperStop(const std::vector<Values> &stops, float x) noexcept
{
    if (x >= 1.0f)
        return stops.empty() ? nullptr : &stops.back();
    const Values *found = nullptr;
    float best = FLT_MAX;
    for (const Values &stop : stops) {
        const float distance = float(stop.level - double(x));
        if (stop.level > double(x) && distance < best) {
            best = distance;
            found = &stop;
        }
    }
    return found;
}

} // namespace

Gradient::Gradient() : identifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    announceOnMainThreadOnly();
}

Gradient::~Gradient()
{
    // Stops are shared and may outlive the gradient, so their pointers back to it are cleared
    // here.
    for (const auto &stop : stops_)
        detach(*stop);
}

void Gradient::setIdentifier(const QString &identifier)
{
    setAndAnnounce(identifier_, identifier, Key::identifier);
}

void Gradient::setLegacyIdentifier(const QString &identifier)
{
    setAndAnnounce(legacyIdentifier_, identifier, Key::legacyIdentifier);
}

void Gradient::setCustom(bool custom)
{
    setAndAnnounce(custom_, custom, Key::custom);
}

std::shared_ptr<GradientStop> Gradient::memberOfStops(const GradientStop *stop) const
{
    const qint64 index = stops_.indexOf(stop);
    return index < 0 ? nullptr : stops_.at(quint64(index));
}

void Gradient::attach(const std::shared_ptr<GradientStop> &stop)
{
    stop->setGradient(this);
    for (const QString &key : GradientStop::keys()) {
        const bool isLevel = key == GradientStop::Key::level;
        // Only the level decides the order, so only its change sorts. The sort comes before the
        // publish because the look-up takes the vector's front and back as the lowest and highest
        // stops.
        observations_.observe(*stop, key, [this, isLevel](const ZEPObservedChange &) {
            if (isLevel)
                sortStops();
            publishStops();
        });
    }
}

void Gradient::detach(GradientStop &stop)
{
    stop.setGradient(nullptr);
    observations_.forget(stop);
}

void Gradient::addStopsObject(const std::shared_ptr<GradientStop> &stop)
{
    if (!stop || stops_.indexOf(stop.get()) >= 0)
        return;
    attach(stop);
    // In level order, before the stops of an equal level.
    const auto place =
        std::find_if(stops_.begin(), stops_.end(), [&](const auto &held) { return !(held->level() < stop->level()); });
    // The first held stop not below the new one marks the place: adding 0.5 to 0, 0.5 and 1 gives
    // index 1.
    const auto index = quint64(place - stops_.begin());
    // Colours follow before observers hear of the new stop.
    Stops next = stops_.elements();
    next.insert(next.begin() + qsizetype(index), stop);
    publishStops(next);
    stops_.insert({stop}, {index});
}

void Gradient::removeStopsObject(const GradientStop *stop)
{
    const qint64 index = stops_.indexOf(stop);
    if (index < 0)
        return;
    // As when adding, the colours are published first, so observers of the removal already see
    // them without the stop.
    Stops next = stops_.elements();
    next.erase(next.begin() + index);
    publishStops(next);
    for (const auto &removed : stops_.remove({quint64(index)}))
        detach(*removed);
}

std::shared_ptr<GradientStop> Gradient::firstStop() const
{
    return stops_.at(0);
}

std::shared_ptr<GradientStop> Gradient::lastStop() const
{
    return stops_.empty() ? nullptr : stops_.elements().back();
}

std::shared_ptr<GradientStop> Gradient::stopPrecedingStop(const GradientStop *stop) const
{
    const qint64 index = stops_.indexOf(stop);
    return index <= 0 ? nullptr : stops_.at(quint64(index - 1));
}

std::shared_ptr<GradientStop> Gradient::stopFollowingStop(const GradientStop *stop) const
{
    const qint64 index = stops_.indexOf(stop);
    // For the last stop this asks for one index past the end, so the promised null rests on the
    // list's `at` giving null there.
    return index < 0 ? nullptr : stops_.at(quint64(index + 1));
}

void Gradient::sortStops()
{
    // The sort is stable: stops brought to the same level keep their relative order, which decides
    // the one the look-up takes.
    stops_.stableSortWithoutAnnouncing([](const auto &a, const auto &b) { return a->level() < b->level(); });
}

void Gradient::publishStops()
{
    publishStops(stops_.elements());
}

void Gradient::publishStops(const Stops &stops)
{
    std::vector<Values> values;
    values.reserve(stops.size());
    for (const auto &stop : stops)
        values.push_back(stop->values());
    published_.publish(std::move(values));
}

void Gradient::getColorRed(double &red, double &green, double &blue, double &alpha, float x) const noexcept
{
    // `reading` must live to the end of the function, since the stops found below point into its
    // vector.
    auto reading = published_.read();
    const std::vector<Values> &stops = reading.value();
    const Values *lowerFound = lowerStop(stops, x);
    const Values *upperFound = upperStop(stops, x);
    const Values &lower = lowerFound ? *lowerFound : noStop;
    const Values &upper = upperFound ? *upperFound : noStop;
    const auto take = [&](const Values &stop) {
        red = stop.red;
        green = stop.green;
        blue = stop.blue;
        alpha = stop.alpha;
    };
    // Past the last stop its colour holds: a missing upper stop would
    // otherwise read as transparent black and hide everything drawn above
    // the top stop (a one-stop gradient would draw nothing at all).
    if (lowerFound && (lowerFound == upperFound || !upperFound))
        return take(lower);
    const float L = float(lower.level);
    const float U = float(upper.level);
    // Stops at 0.2 and 0.6 with midpoint 0.25 split at 0.3. Below the first stop the missing lower
    // one gives a split of 0, so x = 0.1 takes the upper colour.
    const float split = float(double(L) + lower.midpoint * double(U - L));
    if (!lower.blend)
        return take(split > x ? lower : upper);
    // Each side of the split covers half the mix. With the split at 0.3 between 0.2 and 0.6, x =
    // 0.25 gives t = 0.25 and x = 0.45 gives t = 0.75.
    float t;
    if (split > x)
        t = (x - L) / (split - L) * 0.5f;
    else if (U > split)
        t = (x - split) / (U - split) * 0.5f + 0.5f;
    else
        return take(lower); // a blending stop with nothing above its split: no blend to make
    const auto mix = [t](double a, double b) { return a + (b - a) * double(t); };
    red = mix(lower.red, upper.red);
    green = mix(lower.green, upper.green);
    blue = mix(lower.blue, upper.blue);
    alpha = mix(lower.alpha, upper.alpha);
}

QColor Gradient::colorForLevel(float level) const
{
    double red, green, blue, alpha;
    getColorRed(red, green, blue, alpha, level);
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

QVariantMap Gradient::properties() const
{
    QVariantList stops;
    for (const auto &stop : stops_)
        stops.append(stop->properties());
    // The legacy identifier and the custom flag are not written, so this map does not carry them
    // to another gradient.
    return {{Key::identifier, identifier_}, {Key::stops, stops}};
}

void Gradient::setProperties(const QVariantMap &properties)
{
    if (auto identifier = ZEPPlist::string(properties, {Key::identifier, Key::legacyName}))
        setIdentifier(*identifier);
    if (auto legacy = ZEPPlist::string(properties, {Key::legacyIdentifier}))
        setLegacyIdentifier(*legacy);
    // Without a stops array the present stops stay; an empty array removes them all, and the
    // look-up then gives transparent black.
    auto stored = ZEPPlist::array(properties, {Key::stops});
    if (!stored)
        return;
    for (const auto &stop : stops_)
        detach(*stop);
    Stops read;
    for (const QVariant &entry : *stored) {
        if (!ZEPPlist::isDictionary(entry))
            continue;
        auto stop = GradientStop::gradientStop();
        stop->setGradient(this);
        stop->setProperties(entry.toMap());
        // Attached only once its values are read, so its setters do not set off a sort and a
        // publish for a half-read stop.
        attach(stop);
        read.push_back(stop);
    }
    stops_.assignWithoutAnnouncing(std::move(read));
    // The dictionaries may come in any order, so the list is sorted before the single publish;
    // until then readers keep the former colours.
    sortStops();
    publishStops();
}
