#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/model/Meter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

/*
    What the two needle meters (VUMeter, BBCMeter) share: the calibration,
    the level in dBFS that reads 0 on the dial, and the size of the trace
    name labels ("none", "small", "medium", "large").

    Stored keys beyond the base: "calibration" (else an older document's
    "Calibration") and "labelSize"; older documents' "showLabels" with
    "textSize" (9 small, 10 medium, 12 large) win over "labelSize". Both
    keys are observable. Main thread; the view controller reads
    `calibration` once per frame.
*/
class NeedleMeter : public Meter, public MeterLabelSizeProvider
{
public:
    struct Key : Meter::Key
    {
        static inline const QString calibration = QStringLiteral("calibration");
        static inline const QString &labelSize = MeterLabelSizeProvider::Key::labelSize;

        static inline const QString legacyCalibration = QStringLiteral("Calibration");
        static inline const QString legacyShowLabels = QStringLiteral("showLabels");
    };

    // The label sizes, in menu order.
    struct Names
    {
        static inline const QStringList labelSizes{QStringLiteral("none"), QStringLiteral("small"),
                                                   QStringLiteral("medium"), QStringLiteral("large")};
    };

    // The base construction (false with its error), then no labels.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    double calibration() const noexcept { return calibration_; }
    void setCalibration(double calibration);
    QString labelSize() const override { return labelSize_; }
    void setLabelSize(const QString &labelSize);

    QVariantMap properties() const override;
    // The base first (false with its error), then the keys above; true.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

    // The dial value of a trace value (a linear amplitude): its level in dB
    // relative to the calibration, in single precision; minus infinity for 0.
    static float dialValue(float traceValue, double calibration) noexcept;

protected:
    NeedleMeter() = default;

private:
    void readLegacyLabels(const QVariantMap &properties);

    double calibration_ = 0;
    QString labelSize_;
};
