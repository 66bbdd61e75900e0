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
    figure.lines = lines;
    std::vector<std::vector<float>> channels;
    display.copyChannels(channels);
    channels.resize(2);
    const std::vector<float> &c0 = channels[0];
    const std::vector<float> &c1 = channels[1];
    const std::size_t frames = std::min(c0.size(), c1.size());
    const bool stereograph = mode == Mode::Stereograph || mode == Mode::InvertedStereograph;
    const float f =
        LissajousFigure::scaleFactor(mode, zoom, autozoom, lissajousLargest(c0, true), lissajousLargest(c1, true),
                                     stereograph ? lissajousLargest(c1, false) : 0.0f);
    if (mode == Mode::None || !(f > 0) || !std::isfinite(f))
        return figure;
    (stereograph && lines ? figure.spokes.reserve(frames) : figure.points.reserve(frames));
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

void LissajousMeterTraceLayer::prepare(double pixelRatio)
{
    figure_ = currentFigure();
    preparedForFrame_ = true;
    pixelRatio_ = pixelRatio;
    const QSizeF half = bounds().size() / 2;
    const auto inPixels = [&](QPointF p) {
        return QPointF((p.x() + 1) * half.width() * pixelRatio, (p.y() + 1) * half.height() * pixelRatio);
    };
    drawing_.begin(int(std::ceil(bounds().width() * pixelRatio)), int(std::ceil(bounds().height() * pixelRatio)),
                   pixelRatio);
    const std::vector<QPointF> &points = figure_.points;
    if (figure_.lines && !points.empty()) {
        drawing_.moveTo(inPixels(points.front()));
        for (std::size_t i = 1; i < points.size(); ++i)
            drawing_.lineTo(inPixels(points[i]));
    } else {
        for (const QPointF &point : points)
            drawing_.addDot(inPixels(point));
    }
    for (const QLineF &spoke : figure_.spokes) {
        drawing_.moveTo(inPixels(spoke.p1()));
        drawing_.lineTo(inPixels(spoke.p2()));
    }
    drawing_.finish();
}

void LissajousMeterTraceLayer::update(double pixelRatio)
{
    prepare(pixelRatio);
    const QSizeF half = bounds().size() / 2;
    key_.begin();
    key_.add(half.width());
    key_.add(half.height());
    key_.add(pixelRatio);
    if (trace()) {
        key_.add(trace()->color());
        key_.add(figure_.lines);
    }
    // The figure is keyed by the device pixels its lines pass through, not
    // by its samples: a steady tone's next block draws the same figure
    // from other samples along it (from another phase, or, when its period
    // is no whole number of samples, between other points of the same
    // line), and a line drawn over itself looks the same however often.
    drawing_.addTo(key_);
    if (key_.changed())
        setNeedsDisplay();
}

void LissajousMeterTraceLayer::drawGL(const QRectF &)
{
    if (!trace() || !meter_)
        return;
    if (!preparedForFrame_)
        prepare(pixelRatio_);
    preparedForFrame_ = false;
    if (drawing_.isEmpty())
        return;
    QOpenGLFunctions_2_1 *f = beginTraceDrawing(trace()->color());
    const QPointF origin = bounds().topLeft();
    f->glPushMatrix();
    f->glTranslated(origin.x(), origin.y(), 0);
    f->glEnableClientState(GL_VERTEX_ARRAY);
    if (!drawing_.stripCounts().empty()) {
        f->glVertexPointer(2, GL_FLOAT, 0, drawing_.stripVertices().data());
        f->glMultiDrawArrays(GL_LINE_STRIP, drawing_.stripFirsts().data(), drawing_.stripCounts().data(),
                             GLsizei(drawing_.stripCounts().size()));
    }
    if (!drawing_.dotVertices().empty()) {
        f->glVertexPointer(2, GL_FLOAT, 0, drawing_.dotVertices().data());
        f->glDrawArrays(GL_POINTS, 0, GLsizei(drawing_.dotVertices().size() / 2));
    }
    f->glDisableClientState(GL_VERTEX_ARRAY);
    f->glPopMatrix();
}
