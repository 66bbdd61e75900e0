#pragma once

#include "foundation/text/ZEPFormatter.h"

/*
    A linear gain shown in decibels: 0.5 shows "-6.0 dB", 1.0 "+0.0 dB",
    0 "-∞ dB"; negative gains and values that are no number show an empty
    text. Parsing reads the leading number of decibels back into a gain
    (a 32-bit float); an empty text or one that starts with "-∞" reads 0.
*/
class ZEPDecibelFormatter : public ZEPFormatter
{
public:
    QString stringForObjectValue(const QVariant &value) const override;
    // Always true.
    [[nodiscard]] bool getObjectValue(QVariant &value, const QString &string,
                                      QString *errorDescription = nullptr) const override;

    // Whether " dB" follows the number (true at first).
    bool showUnits() const noexcept { return showUnits_; }
    void setShowUnits(bool showUnits) noexcept { showUnits_ = showUnits; }

private:
    bool showUnits_ = true;
};
