#include "meters/settings/GradientStop.h"

#include "foundation/ZEPPropertyList.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

const QStringList &GradientStop::keys()
{
    static const QStringList keys{QStringLiteral("red"),   QStringLiteral("green"), QStringLiteral("blue"),
                                  QStringLiteral("alpha"), QStringLiteral("level"), QStringLiteral("midpoint"),
                                  QStringLiteral("blend")};
    return keys;
}

void GradientStop::set(double &field, const QString &key, double value)
{
    const double old = field;
    field = value;
    didChangeValue(key, old, value);
}

void GradientStop::setMidpoint(double midpoint)
{
    set(values_.midpoint, QStringLiteral("midpoint"), std::isnan(midpoint) ? 1.0 : std::clamp(midpoint, 0.0, 1.0));
}

void GradientStop::setBlend(bool blend)
{
    const bool old = values_.blend;
    values_.blend = blend;
    didChangeValue(QStringLiteral("blend"), old, blend);
}

QVariantMap GradientStop::properties() const
{
    return {
        {QStringLiteral("red"), values_.red},     {QStringLiteral("green"), values_.green},
        {QStringLiteral("blue"), values_.blue},   {QStringLiteral("alpha"), values_.alpha},
        {QStringLiteral("level"), values_.level}, {QStringLiteral("midpoint"), values_.midpoint},
        {QStringLiteral("blend"), values_.blend},
    };
}

void GradientStop::setProperties(const QVariantMap &properties)
{
    const auto unit = [&](const QString &key) -> std::optional<double> {
        auto value = ZEPPlist::number(properties, {key});
        if (!value || std::isnan(*value))
            return std::nullopt;
        return std::clamp(*value, 0.0, 1.0);
    };
    using Setter = void (GradientStop::*)(double);
    const std::pair<const char *, Setter> numbers[] = {
        {"red", &GradientStop::setRed},     {"green", &GradientStop::setGreen},
        {"blue", &GradientStop::setBlue},   {"alpha", &GradientStop::setAlpha},
        {"level", &GradientStop::setLevel}, {"midpoint", &GradientStop::setMidpoint},
    };
    for (const auto &[key, setter] : numbers)
        if (auto value = unit(QString::fromLatin1(key)))
            (this->*setter)(*value);
    if (auto blend = ZEPPlist::boolean(properties, {QStringLiteral("blend")}))
        setBlend(*blend);
}
