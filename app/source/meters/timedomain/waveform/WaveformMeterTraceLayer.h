#pragma once

#include "meters/layers/base/TraceGLLayer.h"
#include "ui/layers/ZEPPictureKey.h"

#include <QLineF>
#include <QSizeF>

#include <vector>

class HistoryEntries;
class WaveformMeter;
class WaveformMeterTrace;

/*
    One trace of the scrolling waveform drawn with OpenGL: one vertical
    line per point column of its lane, column c showing entry c (the
    newest at the right), in the trace's colour, one device pixel wide.
    Linear, full scale x 32^zoom reaches the lane's edges around its
    centre line; rectified, the larger magnitude of the entry rises from
    the bottom edge; logarithmic, 60 dB span the centre (or bottom) to the
    edge. Lines stay within the lane. The layer hides with its trace.
    `update` (every display frame) works out the lines and marks the layer
    for drawing only when they or the colour changed (a paused waveform
    costs no frame). Main thread only.
*/
class WaveformMeterTraceLayer : public TraceGLLayer<WaveformMeterTrace>
{
public:
    WaveformMeterTraceLayer();
    ~WaveformMeterTraceLayer() override;

    WaveformMeter *meter() const noexcept { return meter_; }
    void setMeter(WaveformMeter *meter) noexcept { meter_ = meter; }

    struct Scale
    {
        bool rectified = false;
        bool logarithmic = false;
        double zoom = 0;
    };
    // The columns' lines in a lane of `lane` points (y up) for the entries
    // shown, the newest in the rightmost whole column; at most one per
    // whole column.
    static void columnLines(const HistoryEntries &upper, const HistoryEntries &lower, const QSizeF &lane,
                            const Scale &scale, std::vector<QLineF> &lines);

    // Works out the lines and marks the layer for drawing when they or
    // the colour or size changed.
    void update();

protected:
    void drawGL(const QRectF &rectInPixels) override;

private:
    void takeLines();

    WaveformMeter *meter_ = nullptr;
    std::vector<QLineF> lines_; // what `update` found for the next frame
    bool preparedForFrame_ = false;
    ZEPPictureKey key_;
};
