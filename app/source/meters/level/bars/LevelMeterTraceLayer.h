#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/base/GradientLayer.h"
#include "ui/layers/ZEPLayer.h"

#include <QPainterPath>
#include <QRectF>

#include <memory>

class LevelMeter;
class LevelMeterGradientLayer;
class LevelMeterTrace;
class ZEPShapeLayer;

/*
    Draws one LevelMeterTrace inside its bar, once per display frame, in
    the trace's style:

        "solidBar"   the gradient up to the level, cut into segments
        "peakBar"    a 2-point line of the gradient at the level
        "triangle"   two outlined triangles pointing at the level from
                     above and below the bar
        "overLight"  the bar's two over lights in the gradient's colour
                     of the level

    The gradient is laid out along the bar by `positionForLevel`, which the
    meter's display range zooms. The gradient layer reaches 8 points past
    the trace layer on every side (the triangles stick out of the bar), so
    a point of the trace layer is 8 further right and up in it.

    The layer follows its trace's "style", "gradient" and "hidden" and its
    meter's "displayRange"; a hidden trace is still measured, only not
    drawn. `update` only moves a mask or recolours the lights; colours are
    rebuilt only when the gradient, the style or the range changes. The
    trace's value is read without a lock. Main thread only.
*/
class LevelMeterTraceLayer : public ZEPLayer
{
public:
    LevelMeterTraceLayer();
    ~LevelMeterTraceLayer() override;

    // The level-to-position law: a linear level to a position along the
    // bar (0 left, 1 at 0 dBFS), in single precision. A display range r
    // above 0 pushes the positions below r³ / (1 + r³) of the plain law
    // off the bar's left end (below 0). Exactly 0 gives 0.
    static double positionForLevel(float level, float displayRange) noexcept;
    // The same with this layer's meter's display range (0 without a meter).
    double positionForLevel(float level) const noexcept;

    // The meter (not owned); gives the display range.
    LevelMeter *meter() const noexcept { return meter_; }
    void setMeter(LevelMeter *meter);
    // The trace drawn: applies its style, gradient and hidden flag and
    // follows their changes. None ends the observations.
    const std::shared_ptr<LevelMeterTrace> &trace() const noexcept { return trace_; }
    void setTrace(const std::shared_ptr<LevelMeterTrace> &trace);

    // Shows the trace's style: which layers show and which masks apply.
    void updateStyle();
    // Rebuilds the gradient's colours and locations for the current range.
    void updateGradient();
    // Moves the masks or recolours the lights for the trace's value; once
    // per display frame.
    void update();

    // The layers, for the bar layer and for tests.
    const std::shared_ptr<LevelMeterGradientLayer> &gradientLayer() const noexcept { return gradientLayer_; }
    const std::shared_ptr<ZEPShapeLayer> &overLights() const noexcept { return overLights_; }
    const std::shared_ptr<ZEPShapeLayer> &triangleMask() const noexcept { return triangleMask_; }
    const std::shared_ptr<ZEPShapeLayer> &triangleBorder() const noexcept { return triangleBorder_; }
    // The level mask's frame in the gradient layer's coordinates.
    const QRectF &levelMaskFrame() const noexcept { return levelMaskFrame_; }

protected:
    void layoutSublayers() override;

private:
    enum class Style
    {
        None,
        SolidBar,
        PeakBar,
        Triangle,
        OverLight
    };
    static Style styleNamed(const QString &name) noexcept;

    void endObservingTrace();
    void setLevelMaskFrame(const QRectF &frame);
    void maskWithTriangles();

    std::shared_ptr<LevelMeterGradientLayer> gradientLayer_;
    std::shared_ptr<ZEPShapeLayer> triangleMask_;
    std::shared_ptr<ZEPShapeLayer> triangleBorder_;
    std::shared_ptr<ZEPShapeLayer> overLights_;
    QRectF levelMaskFrame_;
    GradientLayer colors_;
    Style style_ = Style::None;
    LevelMeter *meter_ = nullptr;
    std::shared_ptr<LevelMeterTrace> trace_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
