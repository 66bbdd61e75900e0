/*
 * Converts a colour to a dictionary of four fractions and back, both ways through the same four
 * keys. Writing converts to RGB first, whatever form the colour was held in.
 */
#include "meters/measure/TraceColor.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

const QString redKey = QStringLiteral("red");
const QString greenKey = QStringLiteral("green");
const QString blueKey = QStringLiteral("blue");
const QString alphaKey = QStringLiteral("alpha");

} // namespace

QVariantMap TraceColor::dictionaryForColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return {{redKey, rgb.redF()}, {greenKey, rgb.greenF()}, {blueKey, rgb.blueF()}, {alphaKey, rgb.alphaF()}};
}

std::optional<QColor> TraceColor::colorForDictionary(const QVariantMap &dictionary)
{
    double components[4] = {0, 0, 0, 1};
    const QString *keys[4] = {&redKey, &greenKey, &blueKey, &alphaKey};
    for (int i = 0; i < 4; ++i) {
        // A missing key keeps its default, but one present without a usable number refuses the
        // whole colour. So {"red": 2} reads as opaque full red, while not-a-number, which the
        // clamp would let through, gives no colour.
        if (!dictionary.contains(*keys[i]))
            continue;
        const auto number = ZEPPlist::number(dictionary, {*keys[i]});
        if (!number || std::isnan(*number))
            return std::nullopt;
        components[i] = std::clamp(*number, 0.0, 1.0);
    }
    return QColor::fromRgbF(float(components[0]), float(components[1]), float(components[2]), float(components[3]));
}
