#pragma once

#include "meters/measure/FrequencyRangeMeter.h"

/*
    What the transfer meters share: their traces (TransferMeterTrace)
    drawn over a logarithmic frequency axis from `minimumFrequency` to
    `maximumFrequency`, with the grid `gridType` ("logarithmic",
    "linear", "critical", "musical", "none") and the label and ruler
    sizes; the kinds add their vertical axis.

    Stored keys beyond the family's sizes: "minimumFrequency",
    "maximumFrequency", "gridType"; older documents' "Start Frequency",
    "End Frequency", "showGrid" with "Grid Type", and the meter-wide
    "Window" (a code), "Resolution", "Interpolation" and "overlap" (the
    speed itself), handed to every trace after the traces are read.
    Numbers are read in single precision. Main thread.
*/
class TransferMeter : public FrequencyRangeMeter
{
public:
    const QString &gridType() const noexcept { return gridType_; }
    void setGridType(const QString &gridType);

    // The base construction, then 20 Hz to 24 kHz, the logarithmic grid,
    // no labels or rulers.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;
    QVariantMap properties() const override;
    // The base (false with its error), then the keys above.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

protected:
    TransferMeter() = default;

    // The kind's own stored keys.
    virtual void addKindProperties(QVariantMap &properties) const { (void)properties; }
    virtual void setKindProperties(const QVariantMap &properties) { (void)properties; }

private:
    QString gridType_;
};
