#pragma once

#include "meters/layers/base/TraceGLLayer.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"

#include <QSize>
#include <QSizeF>
#include <QtGlobal>

#include <vector>

/*
    The picture of a spectrogram panel: the trace's scrolling bitmap drawn
    with OpenGL over the picture area (the layer's bounds).
    Row 0 lies at `spanBottom` and the last row ends at `spanTop`
    (fractions of the layer's height, where 1 Hz and half the rate fall on
    the panel's frequency axis), so the rows line up with the grid; what
    falls outside the layer is cut off. Each column is the trace's
    `pointsPerColumn` wide and the newest stands at the right edge, so the
    picture keeps the time ruler's scale whatever the ruler strip takes;
    its oldest columns are cut at the left edge.

    The pixels are copied out under the trace's picture lock and drawn
    after it. `update` (every display frame) copies them and marks the
    layer for drawing only when they, the span, the column width or the
    size changed (a paused spectrogram costs no frame). Hidden with its
    trace. Main thread only.
*/
class SpectrogramMeterBitmapLayer : public TraceGLLayer<SpectrogramMeterTrace>
{
public:
    void setSpan(double bottom, double top);
    double spanBottom() const noexcept { return spanBottom_; }
    double spanTop() const noexcept { return spanTop_; }
    // Copies the picture and marks the layer for drawing when it changed.
    void update();

protected:
    void drawGL(const QRectF &rectInPixels) override;

private:
    double spanBottom_ = 0;
    double spanTop_ = 0;
    // Where and how large the picture was drawn last.
    struct Placement
    {
        QSizeF bounds;
        double spanBottom = 0;
        double spanTop = 0;
        double columnPoints = 0;
        QSize size;
        bool operator==(const Placement &) const = default;
    };
    Placement placement(QSize size) const;

    std::vector<quint16> pixels_; // the picture drawn, or to be drawn next
    QSize size_; // its columns and rows
    std::vector<quint16> copied_; // the one `update` copied
    bool preparedForFrame_ = false;
    Placement drawn_;
};
