#pragma once

#include "meters/layers/frequency/RulerText.h"
#include "ui/layers/ZEPLayer.h"

#include <QString>

#include <vector>

class SpectrogramMeter;

/*
    The frequency ruler of a spectrogram panel: a strip along its left
    edge with "10 Hz", "100 Hz", "1 kHz" and "10 kHz" written upward, each
    centred on its height on the panel's axis (moved inside the strip at
    its ends; none beyond the picture), with its baseline along the edge
    next to the picture; where they crowd, RulerLabelChoice keeps every
    other decade, 15 points apart. Grey text in the system
    font of the strip's width less 3 points, drawn only while the meter
    shows its grid and its range is usable. The panel frames it and
    redraws it when the meter's axis changes. Main thread only.
*/
class SpectrogramMeterVerticalRulerLayer : public ZEPLayer
{
public:
    // Not owned.
    void setMeter(const SpectrogramMeter *meter);
    std::vector<RulerLabel> placedLabels() const;

protected:
    void draw(QPainter &painter) override;

private:
    const SpectrogramMeter *meter_ = nullptr;
};

/*
    The time ruler of a spectrogram window: a strip along the top of the
    view labelled "1s", "2s", ... leftwards from the right edge (the
    present), each centred on its second at the meter's points per
    second; placed from the right, a label that would end less than 15
    points before the last one drawn is left out. Grey text in the system
    font of the strip's height less 3 points, drawn only while the meter
    shows its grid and knows its rate. Its owner frames it and redraws it
    when the speed or the rate changes. Main thread only.
*/
class SpectrogramMeterHorizontalRulerLayer : public ZEPLayer
{
public:
    // Not owned.
    void setMeter(const SpectrogramMeter *meter);
    // Frames the strip `size` points high along the top of a superlayer
    // of `superBounds`, or just above it for 0, and redraws.
    void placeAtTop(const QRectF &superBounds, double size);
    std::vector<RulerLabel> placedLabels() const;

protected:
    void draw(QPainter &painter) override;

private:
    const SpectrogramMeter *meter_ = nullptr;
};
