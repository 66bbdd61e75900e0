#pragma once

#include "meters/measure/HistoryViewController.h"

#include <QRectF>

class CorrelationMeter;

/*
    The correlation history's display: the shared scrolling history with
    the correlation axis (-1 at the bottom, 0 in the middle, +1 at the
    top; a grid line at 0 and a time line every second back from the
    newest value), the meter's sample rate / T values per second, the
    trace-name labels at the top left, and each trace in its own colour.
    Vertical, the trace area and both rulers turn a quarter clockwise:
    the history runs from the top (oldest) down to the newest value, -1
    at the left, the time ruler on the right and the correlation ruler
    along the top. Crosshairs read the age of the value ("s") and the
    correlation ("%+.1f"), in the turned area alike. A value of +1 or -1
    (identical or opposite channels) is drawn just inside the trace area,
    clear of its border, so it stays in sight. Main thread only.
*/
class CorrelationMeterViewController : public HistoryViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(CorrelationMeterViewController)

public:
    ~CorrelationMeterViewController() override;

    // The shared layers, with the trace-name labels over the trace area in
    // the view itself, so that they stay upright when the area turns.
    void createLayers() override;
    void layoutSublayersOfLayer(ZEPLayer *layer) override;
    void destroyLayers() override;

    double positionForEntry(float entry) const override;
    float gradientLevelForEntry(float entry) const override { return entry; }
    double pointsPerSecond() const override;
    double secondsPerTimeStep() const override { return 1; }
    std::vector<double> gridPositions() const override { return {0.5}; }
    std::vector<Label> rulerLabels() const override;
    bool showsGrid() const override;

    double timeForPosition(double x) const override;
    float levelForPosition(double y) const override;
    QString stringForYUnits() const override { return {}; }

protected:
    double rulerThickness() const override;
    QStringList displayKeys() const override;
    void traceAreaWidthDidChange(double width) override;
    bool showsLabels() const override { return true; }

private:
    // The turned trace area and rulers in a view of `size` with rulers
    // `ruler` points thick, as frames in the view (origin at the bottom left).
    struct VerticalLayout
    {
        QRectF meterArea;
        QRectF timeRuler;
        QRectF correlationRuler;
    };
    static VerticalLayout verticalLayout(const QSizeF &size, double ruler) noexcept;

    const CorrelationMeter *correlationMeter() const;
    void layoutVertically(ZEPLayer &layer);
};
