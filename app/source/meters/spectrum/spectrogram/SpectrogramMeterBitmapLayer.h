#pragma once

#include "meters/layers/base/TraceGLLayer.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
#include "meters/spectrum/spectrogram/SpectrogramScale.h"

#include <QSize>
#include <QSizeF>
#include <QtGlobal>

#include <vector>

/*
    The picture of a spectrogram panel: the trace's scrolling bitmap drawn
    with OpenGL over the picture area (the layer's bounds).
    Each row stands between the heights its `RowSpan` gives (fractions
    of the layer's height: its band's edges on the panel's frequency
    axis), so a row lies where the ruler and the grid put its band's
    frequencies, however unevenly the grid's bands fall on the axis: a
    pixel row shows the picture's row its centre lies in (none in a gap
    between rows; of rows narrower than a pixel, one), so the picture
    goes to OpenGL as one image of the layer's pixel rows at most; what
    falls outside the layer is cut off. Each column is the trace's
    `pointsPerColumn` wide and the newest stands at the right edge, so the
    picture keeps the time ruler's scale whatever the ruler strip takes;
    its oldest columns are cut at the left edge.

    The pixels are copied out under the trace's picture lock and drawn
    after it. `update` (every display frame) copies them and marks the
    layer for drawing only when they, the rows' spans, the column width or
    the size changed (a paused spectrogram costs no frame). Hidden with its
    trace. Main thread only.
*/
class SpectrogramMeterBitmapLayer : public TraceGLLayer<SpectrogramMeterTrace>
{
public:
    // Row k of the picture between rows[k].bottom and rows[k].top.
    void setRows(std::vector<SpectrogramScale::RowSpan> rows);
    const std::vector<SpectrogramScale::RowSpan> &rows() const noexcept { return rows_; }
    // Copies the picture and marks the layer for drawing when it changed.
    void update();

protected:
    void drawGL(const QRectF &rectInPixels) override;

private:
    // Writes `count` framebuffer pixel rows from row `first` up into
    // staged_, each the picture's row its centre lies in (or transparent),
    // for a layer from `bottom` `height` pixels up; gives the lines from
    // the lowest shown to past the highest (none: to <= from).
    struct ShownLines
    {
        int from = 0;
        int to = 0;
    };
    ShownLines stagePixelRows(double bottom, double height, int first, int count);

    std::vector<SpectrogramScale::RowSpan> rows_;
    quint64 rowsVersion_ = 0; // counts the changes of rows_
    // Where and how large the picture was drawn last.
    struct Placement
    {
        QSizeF bounds;
        quint64 rowsVersion = 0;
        double columnPoints = 0;
        QSize size;
        bool operator==(const Placement &) const = default;
    };
    Placement placement(QSize size) const;

    std::vector<quint16> pixels_; // the picture drawn, or to be drawn next
    QSize size_; // its columns and rows
    std::vector<quint16> copied_; // the one `update` copied
    std::vector<quint16> staged_; // its rows as the layer's pixel rows show them
    bool preparedForFrame_ = false;
    Placement drawn_;
};
