/*
 * Changes and stores the values of one colour stop. Each setter announces its own key, which a
 * Gradient holding the stop answers by publishing its colours again; `setProperties` limits stored
 * numbers and passes them through those same setters.
 */
#include "meters/settings/GradientStop.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

// Gradient observes exactly this list, so a key left out could change without the published
// colours following.
const QStringList &GradientStop::keys()
{
    static const QStringList keys{Key::red, Key::green, Key::blue, Key::alpha, Key::level, Key::midpoint, Key::blend};
    return keys;
}

void GradientStop::setMidpoint(double midpoint)
{
    // `std::clamp` lets NaN through, so NaN is tested first: 1.3 and NaN both give 1.
    setAndAnnounce(values_.midpoint, std::isnan(midpoint) ? 1.0 : std::clamp(midpoint, 0.0, 1.0), Key::midpoint);
}

void GradientStop::setBlend(bool blend)
{
    setAndAnnounce(values_.blend, blend, Key::blend);
}

QVariantMap GradientStop::properties() const
{
    return {
        {Key::red, values_.red},     {Key::green, values_.green}, {Key::blue, values_.blue},
        {Key::alpha, values_.alpha}, {Key::level, values_.level}, {Key::midpoint, values_.midpoint},
        {Key::blend, values_.blend},
    };
}

void GradientStop::setProperties(const QVariantMap &properties)
{
    // Limits the numbers here because the colour and level setters do not: 1.2 becomes 1, while an
    // empty result leaves the field alone.
    const auto unit = [&](const QString &key) -> std::optional<double> {
        auto value = ZEPPlist::number(properties, {key});
        if (!value || std::isnan(*value))
            return std::nullopt;
        return std::clamp(*value, 0.0, 1.0);
    };
    using Setter = void (GradientStop::*)(double);
    const std::pair<const QString &, Setter> numbers[] = {
        {Key::red, &GradientStop::setRed},     {Key::green, &GradientStop::setGreen},
        {Key::blue, &GradientStop::setBlue},   {Key::alpha, &GradientStop::setAlpha},
        {Key::level, &GradientStop::setLevel}, {Key::midpoint, &GradientStop::setMidpoint},
    };
    for (const auto &[key, setter] : numbers)
        if (auto value = unit(key))
            (this->*setter)(*value);
    if (auto blend = ZEPPlist::boolean(properties, {Key::blend}))
        setBlend(*blend);
}
