#include "meters/measure/TraceColor.h"

#include "foundation/ZEPPropertyList.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

const QString traceColorRed = QStringLiteral("red");
const QString traceColorGreen = QStringLiteral("green");
const QString traceColorBlue = QStringLiteral("blue");
const QString traceColorAlpha = QStringLiteral("alpha");

} // namespace

namespace TraceColor {

QVariantMap dictionary(const QColor &color)
{
    return {{traceColorRed, color.redF()},
            {traceColorGreen, color.greenF()},
            {traceColorBlue, color.blueF()},
            {traceColorAlpha, color.alphaF()}};
}

std::optional<QColor> colorForDictionary(const QVariantMap &dictionary)
{
    float components[4] = {};
    int index = 0;
    for (const QString &key : {traceColorRed, traceColorGreen, traceColorBlue, traceColorAlpha}) {
        const auto number = ZEPPlist::number(dictionary, {key});
        if (!number || !std::isfinite(*number))
            return std::nullopt;
        components[index++] = std::clamp(float(*number), 0.0f, 1.0f);
    }
    return QColor::fromRgbF(components[0], components[1], components[2], components[3]);
}

} // namespace TraceColor
