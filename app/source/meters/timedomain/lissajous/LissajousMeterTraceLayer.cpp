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

void LissajousMeterTraceLayer::update(double pixelRatio)
{
    figure_ = currentFigure();
    preparedForFrame_ = true;
    const QSizeF half = bounds().size() / 2;
    const bool lines = trace() && trace()->style() != QLatin1String("dots");
    key_.begin();
    key_.add(half.width());
    key_.add(half.height());
    key_.add(pixelRatio);
    if (trace()) {
        key_.add(trace()->color());
        key_.add(lines);
    }
    // The figure is keyed by the device pixels its lines pass through, not
    // by its samples: a steady tone's next block draws the same figure
    // from other samples along it (from another phase, or, when its period
    // is no whole number of samples, between other points of the same
    // line), and a line drawn over itself looks the same however often.
    const auto inPixels = [&](QPointF p) {
        return QPointF((p.x() + 1) * half.width() * pixelRatio, (p.y() + 1) * half.height() * pixelRatio);
    };
    coverage_.begin(int(std::ceil(bounds().width() * pixelRatio)), int(std::ceil(bounds().height() * pixelRatio)));
    const std::vector<QPointF> &points = figure_.points;
    if (lines) {
        for (std::size_t i = 1; i < points.size(); ++i)
            coverage_.addLine(inPixels(points[i - 1]), inPixels(points[i]));
        if (points.size() == 1)
            coverage_.addPoint(inPixels(points.front()));
    } else {
        for (const QPointF &point : points)
            coverage_.addPoint(inPixels(point));
    }
    for (const QLineF &spoke : figure_.spokes)
        coverage_.addLine(inPixels(spoke.p1()), inPixels(spoke.p2()));
    coverage_.addTo(key_);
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
