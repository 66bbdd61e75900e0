#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/model/Meter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

/*
    The goniometer: LissajousMeterTraces drawn over one square grid of
    axes, diagonals and level circles, scaled by 8^zoom or, with autozoom,
    fitted to every block.

    Stored keys beyond the base: "labelSize", "showGrid", "zoom",
    "autozoomEnabled"; older documents' "showLabels" with "textSize",
    "autozoom" (only when "autozoomEnabled" is absent) and "Display Mode"
    (0 "xy", 1 "vector", 2 "stereograph", 3 "invertedStereograph" for every
    trace; another number leaves the traces without a mode). All are
    observable. Main thread; the layers read the zoom once per frame.
*/
class LissajousMeter : public Meter, public MeterLabelSizeProvider
{
    METER_CLASS(LissajousMeter)

public:
    struct Key : Meter::Key
    {
        static inline const QString &labelSize = MeterLabelSizeProvider::Key::labelSize;
        static inline const QString showGrid = QStringLiteral("showGrid");
        static inline const QString zoom = QStringLiteral("zoom");
        static inline const QString autozoomEnabled = QStringLiteral("autozoomEnabled");

        static inline const QString legacyAutozoom = QStringLiteral("autozoom");
        static inline const QString legacyDisplayMode = QStringLiteral("Display Mode");
    };

    struct Names
    {
        static inline const QStringList labelSizes{QStringLiteral("none"), QStringLiteral("small"),
                                                   QStringLiteral("medium"), QStringLiteral("large")};
    };

    LissajousMeter() = default;
    ~LissajousMeter() override;

    // The base construction, then no labels and the grid shown.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    QString labelSize() const override { return labelSize_; }
    void setLabelSize(const QString &labelSize);
    bool showGrid() const noexcept { return showGrid_; }
    void setShowGrid(bool show);
    // Kept within LissajousFigure's zoom range; NaN is ignored.
    double zoom() const noexcept { return zoom_; }
    void setZoom(double zoom);
    bool isAutozoomEnabled() const noexcept { return autozoomEnabled_; }
    void setAutozoomEnabled(bool enabled);

    QVariantMap properties() const override;
    // The base first (false with its error), then the keys above; true.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

private:
    void applyLegacyDisplayMode(const QVariantMap &properties);

    QString labelSize_;
    bool showGrid_ = true;
    double zoom_ = 0;
    bool autozoomEnabled_ = false;
};
