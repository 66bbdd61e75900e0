#pragma once

#include "meters/layers/TraceGLLayer.h"
#include "meters/spectrum/SpectrogramMeterTrace.h"

#include <QtGlobal>

#include <vector>

/*
    The picture of a spectrogram panel: the trace's scrolling bitmap drawn
    with OpenGL over the picture area (the layer's bounds) every time the
    view paints; the view controller marks it once per display frame.
    Row 0 lies at `spanBottom` and the last row ends at `spanTop`
    (fractions of the layer's height, where 1 Hz and half the rate fall on
    the panel's frequency axis), so the rows line up with the grid; what
    falls outside the layer is cut off. Each column is the trace's
    `pointsPerColumn` wide and the newest stands at the right edge, so the
    picture keeps the time ruler's scale whatever the ruler strip takes;
    its oldest columns are cut at the left edge.

    The pixels are copied out under the trace's picture lock and drawn
    after it. Hidden with its trace. Main thread only.
*/
class SpectrogramMeterBitmapLayer : public TraceGLLayer<SpectrogramMeterTrace>
{
public:
    void setSpan(double bottom, double top);
    double spanBottom() const noexcept { return spanBottom_; }
    double spanTop() const noexcept { return spanTop_; }

protected:
    void drawGL(const QRectF &rectInPixels) override;

private:
    double spanBottom_ = 0;
    double spanTop_ = 0;
    std::vector<quint16> pixels_;
};
