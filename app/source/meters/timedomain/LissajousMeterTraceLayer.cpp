/*
 * Turns a trace's two display channels into a figure and draws it with OpenGL. drawGL reads the
 * style, mode, zoom and colour anew on each call, has figure compute the geometry around the
 * origin, then stretches that to the layer's bounds. figure is static and makes no OpenGL calls,
 * so it needs neither a context nor a layer. Both the trace and the meter must be set before
 * anything is drawn.
 */
#include "meters/timedomain/LissajousMeterTraceLayer.h"

#include "meters/measure/DisplayChannels.h"
#include "meters/timedomain/LissajousMeter.h"
#include "meters/timedomain/LissajousMeterTrace.h"

#include <QOpenGLFunctions_2_1>

#include <algorithm>
#include <cmath>

namespace {

// Starts from 0, so the result is never negative and an empty block gives 0. For -0.8 and 0.3 it
// returns 0.8 with magnitude and 0.3 without.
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

void LissajousMeterTraceLayer::setTrace(const std::shared_ptr<LissajousMeterTrace> &trace)
{
    // Ends the old trace's observation before trace_ lets go of what may be the last reference to
    // it.
    observations_.clear();
    trace_ = trace;
    if (!trace_)
        return;
    setHidden(trace_->isHidden());
    observations_.observe(*trace_, MeterTrace::Key::hidden,
                          [this](const ZEPObservedChange &) { setHidden(trace_ && trace_->isHidden()); });
}

LissajousMeterTraceLayer::Figure LissajousMeterTraceLayer::figure(const DisplayChannels &display,
                                                                  LissajousFigure::Mode mode, bool lines, double zoom,
                                                                  bool autozoom)
{
    using LissajousFigure::Mode;
    Figure figure;
    std::vector<float> c0, c1;
    display.copyChannel(0, c0);
    display.copyChannel(1, c1);
    // The channels are paired sample by sample, so a longer one is cut to the shorter; if either
    // is empty the figure is empty.
    const std::size_t frames = std::min(c0.size(), c1.size());
    const bool stereograph = mode == Mode::Stereograph || mode == Mode::InvertedStereograph;
    const float f =
        LissajousFigure::scaleFactor(mode, zoom, autozoom, lissajousLargest(c0, true), lissajousLargest(c1, true),
                                     stereograph ? lissajousLargest(c1, false) : 0.0f);
    // Written as !(f > 0) so that NaN is turned away too; an infinite factor needs the second
    // test.
    if (mode == Mode::None || !(f > 0) || !std::isfinite(f))
        return figure;
    for (std::size_t i = 0; i < frames; ++i) {
        const QPointF point = LissajousFigure::point(mode, c0[i], c1[i], f);
        // The condition is the same for every sample, so a figure fills either spokes or points,
        // never both.
        if (stereograph && lines)
            figure.spokes.emplace_back(LissajousFigure::spokeStart(mode, c0[i]), point);
        else
            figure.points.push_back(point);
    }
    return figure;
}

void LissajousMeterTraceLayer::drawGL(const QRectF &)
{
    if (!trace_ || !meter_)
        return;
    // Every style other than "dots" counts as lines.
    const bool lines = trace_->style() != QLatin1String("dots");
    const Figure drawn =
        figure(trace_->display(), trace_->parsedMode(), lines, meter_->zoom(), meter_->isAutozoomEnabled());
    if (drawn.points.empty() && drawn.spokes.empty())
        return;
    const QRectF area = bounds();
    // Maps -1 ... 1 to the bounds: in an area from 0 to 200, an x of 0.5 becomes 100 + 0.5 * 100 =
    // 150.
    const auto toBounds = [&area](QPointF p) {
        return QPointF(area.center().x() + p.x() * area.width() / 2, area.center().y() + p.y() * area.height() / 2);
    };
    const QColor color = trace_->color();
    QOpenGLFunctions_2_1 *f = gl();
    // Smoothed lines carry their edge coverage in alpha, so they need blending, as does a
    // translucent trace colour.
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f->glEnable(GL_LINE_SMOOTH);
    f->glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    f->glColor4f(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()));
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
