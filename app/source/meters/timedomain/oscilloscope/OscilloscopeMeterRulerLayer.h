#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "ui/layers/ZEPLayer.h"

#include <QFont>
#include <QList>
#include <QString>

class OscilloscopeMeter;

/*
    The strip of time or frequency labels over the oscilloscope: at nine
    tenths of its width, the time a lane's position stands for ("%.2fms")
    or its inverse ("%.0fHz"), each centred on its tick and skipped when
    it would start less than 15 points after the previous label ended.
    Nothing with the grid type "none". Redraws when its size, the grid
    type, the ruler size or the horizontal zoom change. Main thread only.
*/
class OscilloscopeMeterRulerLayer : public ZEPLayer
{
public:
    OscilloscopeMeterRulerLayer();
    ~OscilloscopeMeterRulerLayer() override;

    OscilloscopeMeter *meter() const noexcept { return meter_; }
    void setMeter(OscilloscopeMeter *meter);

    struct Label
    {
        double left;
        QString text;
    };
    // The labels kept for a ruler of `width` points in `font`.
    static QList<Label> labels(double width, double sampleRate, double zoomHorizontal, const QString &gridType,
                               const QFont &font);

protected:
    void draw(QPainter &painter) override;

private:
    OscilloscopeMeter *meter_ = nullptr;
    ZEPObservations observations_;
};
