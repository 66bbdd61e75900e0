/*
 * Converts between linear gain and decibels, 20 * log10(gain) one way and 10^(dB / 20) the other.
 * Both directions treat silence apart, since zero has no finite logarithm.
 */
#include "foundation/text/ZEPDecibelFormatter.h"

#include "foundation/text/ZEPFormat.h"

#include <cmath>

QString ZEPDecibelFormatter::stringForObjectValue(const QVariant &value) const
{
    if (value.isNull())
        return {};
    const std::optional<double> number = numberValue(value);
    if (!number)
        return QStringLiteral("");
    const float gain = float(*number);
    const QString unit = showUnits_ ? QStringLiteral(" dB") : QStringLiteral("");
    if (std::isnan(gain) || gain < 0.0f)
        return QStringLiteral("");
    if (gain == 0.0f)
        return ZEPStringWithFormat("-\u221E%@", unit);
    return ZEPStringWithFormat("%+.1f%@", 20.0 * std::log10(double(gain)), unit);
}

bool ZEPDecibelFormatter::getObjectValue(QVariant &value, const QString &string, QString *) const
{
    // Caught before leadingDouble(), which finds no number in these texts and returns 0; that
    // would mean 0 dB, a gain of 1.0.
    if (string.isEmpty() || string.startsWith(QStringLiteral("-\u221E"))) {
        value = qint64(0);
        return true;
    }
    const float decibels = float(leadingDouble(string));
    value = float(std::pow(10.0f, decibels / 20.0f));
    return true;
}
