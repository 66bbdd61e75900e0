/*
 * Turns the trace's window of samples into a line strip in layer coordinates and draws it with
 * OpenGL. Each update computes the strip and compares a key of its points, size, colour and line
 * width with the previous one, asking for a drawing only on a difference. The drawing then uses
 * the points that update left in points_, or computes them itself when no update came before it.
 */
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTraceLayer.h"

#include "meters/measure/DisplayChannels.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeter.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTrace.h"

#include <QOpenGLFunctions_2_1>

#include <algorithm>
#include <cmath>

OscilloscopeMeterTraceLayer::OscilloscopeMeterTraceLayer() = default;

OscilloscopeMeterTraceLayer::~OscilloscopeMeterTraceLayer() = default;

std::vector<QPointF> OscilloscopeMeterTraceLayer::stripPoints(const DisplayChannels &display, const QRectF &bounds,
                                                              double zoomHorizontal, double zoomVertical)
{
    std::vector<QPointF> points;
    // A lane 800 points wide shows 800 frames at zoom 0 and 200 at zoom 1, four points apart. A
    // lane of 4096 points is capped at 2048 frames, two points apart. Negative zooms count as 0,
    // so the window's capacity is never exceeded.
    const double shown = std::min(bounds.width(), double(display.frameCapacity()));
    const double frames = shown / std::pow(4.0, std::max(zoomHorizontal, 0.0));
    if (!(frames > 0) || bounds.height() <= 0)
        return points;
    const double xScale = bounds.width() / frames;
    const double middle = bounds.center().y();
    // At zoom 0 a sample of 1 lies half the height above the middle, on the top edge; at zoom 1 a
    // sample of 1/32 does.
    const double yScale = std::pow(32.0, zoomVertical) * bounds.height() / 2;
    const auto count = quint64(std::ceil(frames));
    points.reserve(count);
    for (quint64 i = 0; i < count; ++i)
        points.emplace_back(bounds.left() + double(i) * xScale, middle + double(display.value(0, i)) * yScale);
    return points;
}

std::vector<QPointF> OscilloscopeMeterTraceLayer::currentPoints() const
{
    if (!trace() || !meter_)
        return {};
    std::vector<QPointF> points =
        stripPoints(trace()->display(), bounds(), meter_->zoomHorizontal(), meter_->zoomVertical());
    // Heights beyond the plot are held just out of sight (by the line's
    // width and a pixel of smoothing): what moves there changes no picture.
    const double margin = trace()->lineWidth() + 1;
    for (QPointF &point : points)
        point.setY(std::clamp(point.y(), bounds().top() - margin, bounds().bottom() + margin));
    return points;
}

void OscilloscopeMeterTraceLayer::update()
{
    points_ = currentPoints();
    // Tells the next drawGL that points_ is fresh; drawGL clears the flag, so a further drawing
    // without an update computes the strip again.
    preparedForFrame_ = true;
    key_.begin();
    key_.add(bounds().width());
    key_.add(bounds().height());
    if (trace()) {
        key_.add(trace()->color());
        key_.add(trace()->lineWidth());
    }
    key_.add(qint64(points_.size()));
    for (const QPointF &point : points_) {
        key_.position(point.x());
        key_.position(point.y());
    }
    if (key_.changed())
        setNeedsDisplay();
}

void OscilloscopeMeterTraceLayer::drawGL(const QRectF &rectInPixels)
{
    if (!trace() || !meter_)
        return;
    if (!preparedForFrame_)
        points_ = currentPoints();
    preparedForFrame_ = false;
    // A single point makes no line; this happens when the zoom leaves one frame or less in the
    // lane.
    if (points_.size() < 2)
        return;
    const qreal pixelRatio = bounds().width() > 0 ? rectInPixels.width() / bounds().width() : 1;
    const QColor color = trace()->color();
    QOpenGLFunctions_2_1 *f = beginTraceDrawing(color);
    // The width is stored in points and OpenGL takes pixels, so 1 becomes 2 at a pixel ratio of 2.
    // The lower bound matters because a line width of 0 is allowed here but is an error in OpenGL.
    f->glLineWidth(float(std::max(trace()->lineWidth() * pixelRatio, 0.1)));
    f->glBegin(GL_LINE_STRIP);
    for (const QPointF &point : points_)
        f->glVertex2d(point.x(), point.y());
    f->glEnd();
}
