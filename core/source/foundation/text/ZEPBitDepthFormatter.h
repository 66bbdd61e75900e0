#pragma once

#include "foundation/text/ZEPFormatter.h"

// The notations of ZEPBitDepthFormatter (stored by their numbers).
enum ZEPBitDepthFormat : quint64
{
    ZEPBitDepthFormatDecibels = 10,
    ZEPBitDepthFormatPercent = 11,
    ZEPBitDepthFormatDecimal = 12,
    ZEPBitDepthFormat8Bit = 13,
    ZEPBitDepthFormat16BitHex = 14,
    ZEPBitDepthFormat24BitHex = 15,
};

/*
    A sample value (a 32-bit float, full scale 1.0) in one of six audio
    notations: dBFS, percent, decimal, 8-bit integer, 16- and 24-bit
    two's-complement hexadecimal (-1.0 shows "8001" and "800001"). A value
    that is no number shows an empty text, as does an unknown notation. It
    does not parse.
*/
class ZEPBitDepthFormatter : public ZEPFormatter
{
public:
    QString stringForObjectValue(const QVariant &value) const override;

    quint64 format() const noexcept { return format_; }
    void setFormat(quint64 format) noexcept { format_ = format; }
    // Whether the decibel and percent notations show their unit.
    bool showUnits() const noexcept { return showUnits_; }
    void setShowUnits(bool showUnits) noexcept { showUnits_ = showUnits; }

private:
    quint64 format_ = ZEPBitDepthFormatDecibels;
    bool showUnits_ = true;
};
