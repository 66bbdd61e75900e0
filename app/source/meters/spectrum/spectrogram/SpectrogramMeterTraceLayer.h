#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "ui/layers/ZEPLayer.h"

#include <memory>

class Label;
class SpectrogramMeter;
class SpectrogramMeterBitmapLayer;
class SpectrogramMeterGridLayer;
class SpectrogramMeterTrace;
class SpectrogramMeterVerticalRulerLayer;

/*
    One panel of a spectrogram window, as wide as the view: the frequency
    ruler in a strip of the meter's ruler size along the left edge (out of
    view for "none"), the picture area right of it with the trace's
    picture and the grid over it, and a tag with the trace's name 2 points
    inside the area's top left corner (sized by the meter's "labelSize",
    hidden for "none"; white on translucent white). Back to front:
    ruler, picture, grid, tag.

    It follows the meter's axis and size keys and the trace's name, rate
    and picture size, laying itself out and redrawing what they move. The
    picture is placed once the trace knows its rate; a hidden trace hides
    its picture only. `update` marks the picture for the next frame.
    Setting the meter and trace to none detaches every observation.
    Main thread only.
*/
class SpectrogramMeterTraceLayer : public ZEPLayer
{
public:
    SpectrogramMeterTraceLayer();
    ~SpectrogramMeterTraceLayer() override;

    SpectrogramMeter *meter() const noexcept { return meter_; }
    // Not owned; null detaches.
    void setMeter(SpectrogramMeter *meter);
    const std::shared_ptr<SpectrogramMeterTrace> &trace() const noexcept { return trace_; }
    void setTrace(const std::shared_ptr<SpectrogramMeterTrace> &trace);

    // Marks the picture for display (once per display frame).
    void update();
    // Device pixels per point for the grid's lines and the texts.
    void setBackingScale(qreal scale);

    const std::shared_ptr<SpectrogramMeterVerticalRulerLayer> &rulerLayer() const noexcept { return ruler_; }
    const std::shared_ptr<SpectrogramMeterBitmapLayer> &bitmapLayer() const noexcept { return bitmap_; }
    const std::shared_ptr<SpectrogramMeterGridLayer> &gridLayer() const noexcept { return grid_; }
    const std::shared_ptr<Label> &labelLayer() const noexcept { return label_; }

protected:
    void layoutSublayers() override;

private:
    void axisDidChange();
    void layOutLabel(double rulerSize);

    SpectrogramMeter *meter_ = nullptr;
    std::shared_ptr<SpectrogramMeterTrace> trace_;
    std::shared_ptr<SpectrogramMeterVerticalRulerLayer> ruler_;
    std::shared_ptr<SpectrogramMeterBitmapLayer> bitmap_;
    std::shared_ptr<SpectrogramMeterGridLayer> grid_;
    std::shared_ptr<Label> label_;
    ZEPObservations meterObservations_;
    ZEPObservations traceObservations_; // last: these end first
};
