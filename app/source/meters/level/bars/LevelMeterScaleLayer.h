#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "ui/layers/ZEPLayer.h"

#include <QRectF>
#include <QString>

class LevelMeter;

/*
    The decibel scale under a bar of the bar level meter: tick marks from
    the top and bottom edges and labels in the middle, for the meter's
    scale: "standard", "VU", "UKPPM", "EBUPPM", "DINPPM", "nordic", "K20",
    "K14" or "K12" (any other name draws nothing). Marks lie where the
    bars put the same level: the bars' level-to-position law with the
    meter's display range, over the bar's width.

    Most scales are drawn by `drawWithOffset`: a label shows o + n at the
    level n dBFS, so the scale's 0 lies at -o dBFS. The UK PPM ruler marks
    4 to 7 every 4 dB with 4 at -18 dBFS, and 1 to 4 every 4 dB below it
    with a 6 dB step from 2 down to 1.

    Labels are offered from the loud end down and drawn where
    RulerLabelChoice keeps them, none touching another or sticking out of
    the scale: down to -20 dB, where the scale is even, on the scale's
    interval in equal steps (coarser ones first: 0, -8, -16 of 4 dB);
    below it every 5 dB, the round values first (-20, -40 ..., then -30,
    -50 ...) from the loud end on while they fit. Below -20 dB the big
    marks stand under the labels kept, the small ones at least 4 points
    apart.

    The scale is redrawn when the bounds, the meter's "scale", its
    "displayRange" or its "vertical" change, never per frame. For a vertical meter the
    labels are turned so they read upright once the stack is turned.
    Main thread only.
*/
class LevelMeterScaleLayer : public ZEPLayer
{
public:
    LevelMeterScaleLayer();
    ~LevelMeterScaleLayer() override;

    // The meter (not owned): its scale and display range, followed.
    LevelMeter *meter() const noexcept { return meter_; }
    void setMeter(LevelMeter *meter);

    // Draws only inside the rectangle (bounds coordinates); a null
    // rectangle draws everywhere. The bars' stack clips a lone bar's scale.
    void setClipRect(const QRectF &rect) { setDisplayedValue(clipRect_, rect); }
    const QRectF &clipRect() const noexcept { return clipRect_; }

    // The x position of a level in dBFS.
    double positionForDecibel(float decibels) const noexcept;

    // A mark and its label, as drawn; for tests of the scales.
    struct Mark
    {
        double x;
        bool big;
        bool operator==(const Mark &) const = default;
    };
    struct Label
    {
        QString text;
        double x;
        // The text's length along the scale.
        double extent = 0;
        bool operator==(const Label &) const = default;
    };
    // What the meter's scale draws, in drawing order, after the layout.
    void collect(QList<Mark> &marks, QList<Label> &labels) const;

    // Where the drawing goes: painted, or collected.
    class Canvas;

protected:
    void draw(QPainter &painter) override;

private:
    void drawScale(Canvas &canvas) const;
    void drawWithOffset(Canvas &canvas, int offset, const QString &zeroTitle, int interval) const;
    void drawUKRuler(Canvas &canvas) const;

    LevelMeter *meter_ = nullptr;
    QRectF clipRect_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
