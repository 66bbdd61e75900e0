/*
 * Turns a sample into text by switching on the chosen notation. The value is first narrowed to a
 * float, with NaN standing in for a missing number, so one test covers both. Decibels, percent and
 * decimal drop the sign; the integer notations keep it.
 */
#include "foundation/text/ZEPBitDepthFormatter.h"

#include "foundation/text/ZEPFormat.h"

#include <cmath>

namespace {

// The sample scaled to an integer full scale, rounded half away from zero.
qint64 bitDepthScaled(float sample, double fullScale)
{
    return qint64(std::llround(double(sample) * fullScale));
}

} // namespace

QString ZEPBitDepthFormatter::stringForObjectValue(const QVariant &value) const
{
    if (value.isNull())
        return {};
    const std::optional<double> number = numberValue(value);
    const float sample = number ? float(*number) : NAN;
    if (std::isnan(sample))
        return QStringLiteral("");
    switch (format_) {
    case ZEPBitDepthFormatDecibels:
        if (sample == 0.0f)
            return ZEPStringWithFormat(showUnits_ ? "-%C dB" : "-%C", QChar(0x221E));
        return ZEPStringWithFormat(showUnits_ ? "%.2f dB" : "%.2f", 20.0 * std::log10(std::fabs(double(sample))));
    case ZEPBitDepthFormatPercent:
        // Rounded before printing so that a tie goes up: 0.125 gives 12.5 and shows 13.
        return ZEPStringWithFormat(showUnits_ ? "%.0f%%" : "%.0f", std::round(std::fabs(double(sample)) * 100.0));
    case ZEPBitDepthFormatDecimal:
        return ZEPStringWithFormat("%.2f", std::fabs(double(sample)));
    case ZEPBitDepthFormat8Bit:
        return ZEPStringWithFormat("%d", bitDepthScaled(sample, 127.0));
    case ZEPBitDepthFormat16BitHex:
        // The cast keeps the low 16 bits: -0.5 scales to -16383.5, rounds to -16384 and shows
        // C000.
        return ZEPStringWithFormat("%04X", quint64(quint16(bitDepthScaled(sample, 32767.0))));
    case ZEPBitDepthFormat24BitHex:
        // Without the mask -0.5 would show FFC00000 instead of C00000, as %X prints 32 bits.
        return ZEPStringWithFormat("%06X", quint64(bitDepthScaled(sample, 8388607.0)) & 0xFFFFFFu);
    default:
        return QStringLiteral("");
    }
}
