/*
 * Shows one trace's level in a bar, either by shaping a mask over a gradient layer or by colouring
 * two small lights. Observations of the trace and the meter pick the style and refresh the
 * gradient, while update() reads the trace's value, turns it into a position and moves the mask.
 * The gradient's colours go through the same position law, so both follow the display range
 * together. Mask coordinates belong to the gradient layer, whose origin lies 8 outside the trace
 * layer's, which is why the overhang is added to them.
 */
#include "meters/level/bars/LevelMeterTraceLayer.h"

#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterGradientLayer.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/settings/Gradient.h"
#include "ui/layers/ZEPLayerGeometry.h"
#include "ui/layers/ZEPPictureKey.h"
#include "ui/layers/ZEPShapeLayer.h"

#include <algorithm>
#include <cmath>

namespace {

// The gradient layer reaches this far past the trace layer on every side.
constexpr qreal overhang = 8;

QPainterPath closedTriangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// The two pointers: one below the bar pointing up, one above pointing down.
QPainterPath trianglesPath(qreal inset)
{
    // With inset 0 the tips end at 12.5 and 20.5, leaving 8 of the 33 free between them. The
    // border's inset of 0.5 keeps its path inside the mask's edge, which would otherwise cut the
    // stroke.
    QPainterPath path = closedTriangle({inset, inset}, {15 - inset, inset}, {7.5, 12.5 - inset});
    path.addPath(closedTriangle({inset, 33 - inset}, {15 - inset, 33 - inset}, {7.5, 20.5 + inset}));
    return path;
}

std::shared_ptr<ZEPShapeLayer> makeTriangles(qreal inset)
{
    auto triangles = std::make_shared<ZEPShapeLayer>();
    triangles->setPath(trianglesPath(inset));
    // The triangles are 15 wide but placed as a 13-wide layer anchored at
    // its bottom middle: wider bounds with the anchor where that one's is
    // keep them whole.
    triangles->setAnchorPoint({6.5 / 15, 0});
    triangles->setBounds({0, 0, 15, 33});
    return triangles;
}

} // namespace

LevelMeterTraceLayer::LevelMeterTraceLayer()
    : gradientLayer_(std::make_shared<LevelMeterGradientLayer>()),
      triangleMask_(makeTriangles(0)),
      triangleBorder_(makeTriangles(0.5)),
      overLights_(std::make_shared<ZEPShapeLayer>())
{
    triangleBorder_->setFillColor(Qt::transparent);
    triangleBorder_->setStrokeColor(Qt::black);
    QPainterPath lights;
    lights.addRect(0, 0, 2, 18);
    lights.addRect(3, 0, 2, 18);
    overLights_->setPath(lights);
    overLights_->setFillColor(Qt::transparent);
    addSublayer(gradientLayer_);
    addSublayer(overLights_);
    colors_.setPositionLaw([this](double level) { return positionForLevel(float(level)); });
    colors_.setUpdateHandler([this] {
        gradientLayer_->setColors(colors_.colors());
        gradientLayer_->setLocations(colors_.locations());
    });
}

LevelMeterTraceLayer::~LevelMeterTraceLayer()
{
    // The handler goes first because clearing the trace and the meter below still changes the
    // gradient and asks for an update.
    colors_.setUpdateHandler(nullptr);
    setTrace(nullptr);
    setMeter(nullptr);
}

double LevelMeterTraceLayer::positionForLevel(float level, float displayRange) noexcept
{
    if (level == 0.0f)
        return 0;
    // The two branches meet at level 0.1 (-20 dB), where both give b, and full scale gives 2b - a
    // = 1 for every range. With range 0, level 0.1 lies at 0.5 and 0.001 at 0.05. With range 0.5,
    // a is 0.125 and b 0.5625, so 0.1 moves to 0.4375 and 0.001 to about -0.069: quiet levels fall
    // below the bar's start, and callers must expect negative positions.
    const float a = displayRange * displayRange * displayRange;
    const float b = (1.0f + a) / 2.0f;
    const float p =
        level < 0.1f ? b * std::sqrt(level * 1000.0f) / 10.0f : b + (b / 20.0f) * (20.0f * std::log10(level) + 20.0f);
    return double(p - a);
}

double LevelMeterTraceLayer::positionForLevel(float level) const noexcept
{
    return positionForLevel(level, meter_ ? float(meter_->displayRange()) : 0.0f);
}

void LevelMeterTraceLayer::setMeter(LevelMeter *meter)
{
    // The trace's observations live in the same store, so only the old meter's are dropped, and
    // that before its pointer is overwritten.
    if (meter_)
        observations_.forget(*meter_);
    meter_ = meter;
    if (meter_)
        observations_.observe(*meter_, LevelMeter::Key::displayRange,
                              [this](const ZEPObservedChange &) { updateGradient(); });
    updateGradient();
}

void LevelMeterTraceLayer::endObservingTrace()
{
    if (trace_)
        observations_.forget(*trace_);
}

void LevelMeterTraceLayer::setTrace(const std::shared_ptr<LevelMeterTrace> &trace)
{
    // Must come before trace_ changes: it needs the old pointer, and the observers below read
    // trace_ without a null check.
    endObservingTrace();
    trace_ = trace;
    colors_.setGradient(trace_ ? trace_->gradient() : nullptr);
    if (!trace_)
        return;
    updateStyle();
    setHidden(trace_->isHidden());
    using Key = LevelMeterTrace::Key;
    observations_.observe(*trace_, Key::style, [this](const ZEPObservedChange &) { updateStyle(); });
    observations_.observe(*trace_, Key::gradient,
                          [this](const ZEPObservedChange &) { colors_.setGradient(trace_->gradient()); });
    observations_.observe(*trace_, Key::hidden, [this](const ZEPObservedChange &) { setHidden(trace_->isHidden()); });
}

void LevelMeterTraceLayer::updateGradient()
{
    colors_.update();
}

LevelMeterTraceLayer::Style LevelMeterTraceLayer::styleNamed(const QString &name) noexcept
{
    if (name == QLatin1String("solidBar"))
        return Style::SolidBar;
    if (name == QLatin1String("peakBar"))
        return Style::PeakBar;
    if (name == QLatin1String("triangle"))
        return Style::Triangle;
    if (name == QLatin1String("overLight"))
        return Style::OverLight;
    return Style::None;
}

void LevelMeterTraceLayer::updateStyle()
{
    style_ = trace_ ? styleNamed(trace_->style()) : Style::None;
    switch (style_) {
    case Style::SolidBar:
    case Style::PeakBar:
        gradientLayer_->setHidden(false);
        overLights_->setHidden(true);
        triangleBorder_->removeFromSuperlayer();
        // Puts back the last level rectangle and the segments, which the triangle style had
        // replaced, without waiting for the next value.
        setLevelMaskFrame(levelMaskFrame_);
        setNeedsLayout();
        break;
    case Style::Triangle:
        gradientLayer_->setHidden(false);
        overLights_->setHidden(true);
        gradientLayer_->addSublayer(triangleBorder_);
        // The bar's segments would cut gaps into the pointers.
        gradientLayer_->setSegments({});
        maskWithTriangles();
        break;
    case Style::OverLight:
        gradientLayer_->setHidden(true);
        overLights_->setHidden(false);
        break;
    case Style::None:
        // An unknown style name leaves the sublayers as the previous style had them, and update()
        // then stops moving them.
        break;
    }
    colors_.update();
}

void LevelMeterTraceLayer::layoutSublayers()
{
    const qreal width = bounds().width();
    const qreal height = bounds().height();
    gradientLayer_->setFrame(bounds().adjusted(-overhang, -overhang, overhang, overhang));
    gradientLayer_->setStartPoint({overhang / width, 0});
    gradientLayer_->setEndPoint({(width - overhang) / width, 0});
    if (style_ == Style::SolidBar || style_ == Style::PeakBar)
        setLevelMaskFrame(levelMaskFrame_); // the segments follow the bounds
    triangleMask_->setPosition({6.5, 0});
    triangleBorder_->setPosition({6.5, 0});
    // Rounds the width down to an even number before stepping past the bar's end: a width of 101
    // puts the lights at 108.
    const qreal lightsX = double(2 * std::floor(float(width) / 2.0f)) + overhang;
    overLights_->setFrame({lightsX, 0, 5, height});
}

// The solid and peak styles: the level's rectangle, cut by the bar's
// segments laid over the trace layer's bounds.
void LevelMeterTraceLayer::setLevelMaskFrame(const QRectF &frame)
{
    // Remembered so that a layout or a style change can apply the same level again to new bounds.
    levelMaskFrame_ = frame;
    gradientLayer_->setMaskRect(frame);
    gradientLayer_->setSegments(bounds().translated(overhang, overhang).toAlignedRect());
}

void LevelMeterTraceLayer::maskWithTriangles()
{
    // triangleMask_ is never added as a sublayer; it only carries the pointers' geometry and their
    // hidden state, from which the gradient's mask path is built here.
    if (triangleMask_->isHidden()) {
        gradientLayer_->setMask(QPainterPath());
        return;
    }
    const QTransform placed = ZEPLayerGeometry::toSuperlayer(triangleMask_->bounds(), triangleMask_->position(),
                                                             triangleMask_->anchorPoint(), triangleMask_->transform());
    gradientLayer_->setMask(placed.map(triangleMask_->path()));
}

void LevelMeterTraceLayer::update()
{
    if (!trace_ || style_ == Style::None)
        return;
    float value = std::min(trace_->floatValue(), 1.0f);
    // Written as a negation so that NaN, which passes through std::min above, also becomes 0.
    if (!(value > 0.0f)) // silence, or nothing a level can be
        value = 0.0f;
    const double position = positionForLevel(value);
    const double width = bounds().width();
    const double height = bounds().height();
    switch (style_) {
    case Style::SolidBar:
        // At width 200 and position 0.5 the rectangle is 100 wide from x 8; a negative position
        // gives width 0.
        setLevelMaskFrame({overhang, overhang, std::max(0.0, double(std::lround(width * position))), height});
        break;
    case Style::PeakBar: {
        // The peak is 2 wide, from 1 left of its column: from column -1 down
        // it lies wholly left of the first segment. Every level there takes
        // column -1, so a level moving below a zoomed bar's floor changes
        // nothing.
        const double column = std::max(std::trunc(width * position), -1.0);
        // Column -1 gives x 6, so the mark covers 6 to 8 and ends where the trace layer begins.
        setLevelMaskFrame({column + overhang - 1, overhang, 2, height});
        break;
    }
    case Style::Triangle: {
        const bool below = position < 0;
        triangleMask_->setHidden(below);
        triangleBorder_->setHidden(below);
        if (!below) { // hidden triangles stay put while the level moves below the floor
            // To the rasteriser's precision: a steady level, whose value wavers
            // in its last bits, leaves the triangles, and the frame, as they were.
            const QPointF at(
                double(ZEPPictureKey::quantized(width * position + overhang - 0.5)) * ZEPPictureKey::positionStep, 0);
            // At width 100 and position 0.5 this is about 57.5. The anchor is 6.5 from the left
            // edge and the tips 7.5, so they point at 58.5, or 50.5 in the trace layer.
            triangleMask_->setPosition(at);
            triangleBorder_->setPosition(at);
        }
        maskWithTriangles();
        break;
    }
    case Style::OverLight:
        // The lights stay in place and only their colour follows the level; without a gradient
        // they keep the last fill.
        if (const auto &gradient = trace_->gradient())
            overLights_->setFillColor(gradient->colorForLevel(value));
        break;
    case Style::None:
        break;
    }
}
