#pragma once

#include "meters/layers/base/GridLayer.h"

class SpectrogramMeter;

/*
    The frame and grid over a spectrogram panel's picture: while the
    meter shows its grid, a vertical line every second back from the
    right edge (the present) and a horizontal line at 1 to 10 times each
    power of ten of hertz up to half the rate; the frame stays when the
    grid is off. Lines are one device pixel wide, on pixel centres, in
    the grid grey of "gridBrightness". The panel hands it the rate and
    redraws it when the meter's axis changes. Main thread only.
*/
class SpectrogramMeterGridLayer : public GridLayer
{
public:
    // Not owned; null draws the frame only.
    void setMeter(const SpectrogramMeter *meter);
    void setSampleRate(double sampleRate) { setDisplayedValue(sampleRate_, sampleRate); }

    // The x of every time line and the y of every frequency line, in
    // points, as drawn for the current bounds; empty while the grid is off.
    std::pair<std::vector<double>, std::vector<double>> drawnLines() const;

protected:
    void draw(QPainter &painter) override;

private:
    const SpectrogramMeter *meter_ = nullptr;
    double sampleRate_ = 0;
};
