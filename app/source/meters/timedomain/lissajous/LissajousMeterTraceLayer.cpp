#include "meters/timedomain/lissajous/LissajousMeterTraceLayer.h"

#include "meters/measure/DisplayChannels.h"
#include "meters/timedomain/lissajous/LissajousMeter.h"
#include "meters/timedomain/lissajous/LissajousMeterTrace.h"

#include <QOpenGLFunctions_2_1>

#include <algorithm>
#include <cmath>

namespace {

float lissajousLargest(const std::vector<float> &samples, bool magnitude)
{
    float largest = 0;
    for (float sample : samples)
        largest = std::max(largest, magnitude ? std::fabs(sample) : sample);
    return largest;
}

} // namespace

LissajousMeterTraceLayer::LissajousMeterTraceLayer() = default;

LissajousMeterTraceLayer::~LissajousMeterTraceLayer() = default;

LissajousMeterTraceLayer::Figure LissajousMeterTraceLayer::figure(const DisplayChannels &display,
                                                                  LissajousFigure::Mode mode, bool lines, double zoom,
                                                                  bool autozoom)
{
    using LissajousFigure::Mode;
    Figure figure;
    std::vector<float> c0, c1;
    display.copyChannel(0, c0);
    display.copyChannel(1, c1);
    const std::size_t frames = std::min(c0.size(), c1.size());
    const bool stereograph = mode == Mode::Stereograph || mode == Mode::InvertedStereograph;
    const float f =
        LissajousFigure::scaleFactor(mode, zoom, autozoom, lissajousLargest(c0, true), lissajousLargest(c1, true),
                                     stereograph ? lissajousLargest(c1, false) : 0.0f);
    if (mode == Mode::None || !(f > 0) || !std::isfinite(f))
        return figure;
    for (std::size_t i = 0; i < frames; ++i) {
        const QPointF point = LissajousFigure::point(mode, c0[i], c1[i], f);
        if (stereograph && lines)
            figure.spokes.emplace_back(LissajousFigure::spokeStart(mode, c0[i]), point);
        else
            figure.points.push_back(point);
    }
    return figure;
}

LissajousMeterTraceLayer::Figure LissajousMeterTraceLayer::currentFigure() const
{
    if (!trace() || !meter_)
        return {};
    const bool lines = trace()->style() != QLatin1String("dots");
    return figure(trace()->display(), trace()->parsedMode(), lines, meter_->zoom(), meter_->isAutozoomEnabled());
}

void LissajousMeterTraceLayer::addStroke(QPointF from, QPointF to, QSizeF half)
{
    // A figure moved by less than a step looks the same.
    constexpr double grid = ZEPPictureKey::visibleStep;
    // Where the point lands from the centre, in points.
    const auto x = [&](QPointF p) { return ZEPPictureKey::quantized(p.x() * half.width(), grid); };
    const auto y = [&](QPointF p) { return ZEPPictureKey::quantized(p.y() * half.height(), grid); };
    Stroke stroke{x(from), y(from), x(to), y(to)};
    if (std::pair(stroke.x1, stroke.y1) < std::pair(stroke.x0, stroke.y0))
        stroke = {stroke.x1, stroke.y1, stroke.x0, stroke.y0};
    strokes_.push_back(stroke);
}

void LissajousMeterTraceLayer::update()
{
    figure_ = currentFigure();
    preparedForFrame_ = true;
    const QSizeF half = bounds().size() / 2;
    const bool lines = trace() && trace()->style() != QLatin1String("dots");
    key_.begin();
    key_.add(half.width());
    key_.add(half.height());
    if (trace()) {
        key_.add(trace()->color());
        key_.add(lines);
    }
    // The figure is keyed by the strokes it draws, not by the samples in
    // their order: a steady tone's next block retraces the same strokes
    // from another phase, and a stroke drawn over itself many times
    // looks the same however many times that is.
    strokes_.clear();
    const std::vector<QPointF> &points = figure_.points;
    if (lines) {
        for (std::size_t i = 1; i < points.size(); ++i)
            addStroke(points[i - 1], points[i], half);
    } else {
        for (const QPointF &point : points)
            addStroke(point, point, half);
    }
    for (const QLineF &spoke : figure_.spokes)
        addStroke(spoke.p1(), spoke.p2(), half);
    std::sort(strokes_.begin(), strokes_.end());
    strokes_.erase(std::unique(strokes_.begin(), strokes_.end()), strokes_.end());
    key_.add(qint64(strokes_.size()));
    for (const Stroke &stroke : strokes_) {
        key_.add(stroke.x0);
        key_.add(stroke.y0);
        key_.add(stroke.x1);
        key_.add(stroke.y1);
    }
    if (key_.changed())
        setNeedsDisplay();
}

void LissajousMeterTraceLayer::drawGL(const QRectF &)
{
    if (!trace() || !meter_)
        return;
    if (!preparedForFrame_)
        figure_ = currentFigure();
    preparedForFrame_ = false;
    const bool lines = trace()->style() != QLatin1String("dots");
    const Figure &drawn = figure_;
    if (drawn.points.empty() && drawn.spokes.empty())
        return;
    const QRectF area = bounds();
    const auto toBounds = [&area](QPointF p) {
        return QPointF(area.center().x() + p.x() * area.width() / 2, area.center().y() + p.y() * area.height() / 2);
    };
    const QColor color = trace()->color();
    QOpenGLFunctions_2_1 *f = beginTraceDrawing(color);
    if (!drawn.spokes.empty()) {
        f->glBegin(GL_LINES);
        for (const QLineF &spoke : drawn.spokes) {
            const QPointF from = toBounds(spoke.p1());
            const QPointF to = toBounds(spoke.p2());
            f->glVertex2d(from.x(), from.y());
            f->glVertex2d(to.x(), to.y());
        }
        f->glEnd();
        return;
    }
    f->glBegin(lines ? GL_LINE_STRIP : GL_POINTS);
    for (const QPointF &point : drawn.points) {
        const QPointF at = toBounds(point);
        f->glVertex2d(at.x(), at.y());
    }
    f->glEnd();
}
