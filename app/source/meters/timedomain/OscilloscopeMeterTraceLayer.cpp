/*
 * Turns the start of a trace's sample window into a line strip and draws it with immediate-mode
 * OpenGL. Each draw rebuilds the points from the trace's display data and the meter's two zooms,
 * so both a trace and a meter must be set before anything appears. The trace's hidden flag is
 * copied when the trace is set and then followed by observation.
 */
#include "meters/timedomain/OscilloscopeMeterTraceLayer.h"

#include "meters/measure/DisplayChannels.h"
#include "meters/timedomain/OscilloscopeMeter.h"
#include "meters/timedomain/OscilloscopeMeterTrace.h"

#include <QOpenGLFunctions_2_1>

#include <algorithm>
#include <cmath>

OscilloscopeMeterTraceLayer::OscilloscopeMeterTraceLayer() = default;

OscilloscopeMeterTraceLayer::~OscilloscopeMeterTraceLayer() = default;

void OscilloscopeMeterTraceLayer::setTrace(const std::shared_ptr<OscilloscopeMeterTrace> &trace)
{
    // Ended before trace_ changes, since that assignment may release the last reference to the
    // observed trace.
    observations_.clear();
    trace_ = trace;
    if (!trace_)
        return;
    setHidden(trace_->isHidden());
    observations_.observe(*trace_, MeterTrace::Key::hidden,
                          [this](const ZEPObservedChange &) { setHidden(trace_ && trace_->isHidden()); });
}

std::vector<QPointF> OscilloscopeMeterTraceLayer::stripPoints(const DisplayChannels &display, const QRectF &bounds,
                                                              double zoomHorizontal, double zoomVertical)
{
    std::vector<QPointF> points;
    const double shown = std::min(bounds.width(), double(display.frameCapacity()));
    // A lane 480 points wide over a capacity of 2048 shows 480 / 4 = 120 frames at zoom 1, so they
    // stand 4 points apart. A negative zoom counts as 0, which keeps the reads within the window.
    const double frames = shown / std::pow(4.0, std::max(zoomHorizontal, 0.0));
    // Written as a negation so that NaN ends here too, before it could become a count.
    if (!(frames > 0) || bounds.height() <= 0)
        return points;
    const double xScale = bounds.width() / frames;
    const double middle = bounds.center().y();
    const double yScale = std::pow(32.0, zoomVertical) * bounds.height() / 2;
    const auto count = quint64(std::ceil(frames));
    points.reserve(count);
    for (quint64 i = 0; i < count; ++i)
        points.emplace_back(bounds.left() + double(i) * xScale, middle + double(display.value(0, i)) * yScale);
    return points;
}

void OscilloscopeMeterTraceLayer::drawGL(const QRectF &rectInPixels)
{
    if (!trace_ || !meter_)
        return;
    points_ = stripPoints(trace_->display(), bounds(), meter_->zoomHorizontal(), meter_->zoomVertical());
    if (points_.size() < 2)
        return;
    const qreal pixelRatio = bounds().width() > 0 ? rectInPixels.width() / bounds().width() : 1;
    const QColor color = trace_->color();
    QOpenGLFunctions_2_1 *f = gl();
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f->glEnable(GL_LINE_SMOOTH);
    f->glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    f->glColor4f(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()));
    // The strip is in the layer's own units but glLineWidth takes pixels, hence the ratio. The
    // floor of 0.1 keeps the width positive, as OpenGL rejects zero.
    f->glLineWidth(float(std::max(trace_->lineWidth() * pixelRatio, 0.1)));
    f->glBegin(GL_LINE_STRIP);
    for (const QPointF &point : points_)
        f->glVertex2d(point.x(), point.y());
    f->glEnd();
}
