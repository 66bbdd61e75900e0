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

// The figure of the display's first two channels at the scale the settings
// make, point by point in the -1 ... 1 square: each point of the strip or
// the dots (`onPoint`), or for the stereographs' lines each spoke
// (`onSpoke`, from its start to the point). Nothing without a mode or for
// a silent span under autozoom.
template <class OnPoint, class OnSpoke>
void lissajousFigurePoints(const std::vector<float> &c0, const std::vector<float> &c1, LissajousFigure::Mode mode,
                           bool lines, double zoom, bool autozoom, OnPoint &&onPoint, OnSpoke &&onSpoke)
{
    using LissajousFigure::Mode;
    const std::size_t frames = std::min(c0.size(), c1.size());
    const bool stereograph = mode == Mode::Stereograph || mode == Mode::InvertedStereograph;
    const float f =
        LissajousFigure::scaleFactor(mode, zoom, autozoom, lissajousLargest(c0, true), lissajousLargest(c1, true),
                                     stereograph ? lissajousLargest(c1, false) : 0.0f);
    if (mode == Mode::None || !(f > 0) || !std::isfinite(f))
        return;
    if (stereograph && lines) {
        for (std::size_t i = 0; i < frames; ++i)
            onSpoke(LissajousFigure::spokeStart(mode, c0[i]), LissajousFigure::point(mode, c0[i], c1[i], f));
        return;
    }
    for (std::size_t i = 0; i < frames; ++i)
        onPoint(LissajousFigure::point(mode, c0[i], c1[i], f));
}

} // namespace

LissajousMeterTraceLayer::LissajousMeterTraceLayer() = default;

LissajousMeterTraceLayer::~LissajousMeterTraceLayer() = default;

LissajousMeterTraceLayer::Figure LissajousMeterTraceLayer::figure(const DisplayChannels &display,
                                                                  LissajousFigure::Mode mode, bool lines, double zoom,
                                                                  bool autozoom)
{
    Figure figure;
    figure.lines = lines;
    std::vector<std::vector<float>> channels;
    display.copyChannels(channels);
    channels.resize(2);
    lissajousFigurePoints(
        channels[0], channels[1], mode, lines, zoom, autozoom, [&](QPointF point) { figure.points.push_back(point); },
        [&](QPointF start, QPointF point) { figure.spokes.emplace_back(start, point); });
    return figure;
}

void LissajousMeterTraceLayer::prepare(double pixelRatio)
{
    preparedForFrame_ = true;
    pixelRatio_ = pixelRatio;
    const QSizeF half = bounds().size() / 2;
    const auto inPixels = [&](QPointF p) {
        return QPointF((p.x() + 1) * half.width() * pixelRatio, (p.y() + 1) * half.height() * pixelRatio);
    };
    drawing_.begin(int(std::ceil(bounds().width() * pixelRatio)), int(std::ceil(bounds().height() * pixelRatio)),
                   pixelRatio);
    lines_ = true;
    if (trace() && meter_) {
        lines_ = trace()->style() != QLatin1String("dots");
        // The points go straight into the drawing, from copies of the
        // channels kept between frames: a frame allocates nothing.
        trace()->display().copyChannels(channels_);
        channels_.resize(2);
        bool started = false;
        const auto onSpoke = [&](QPointF start, QPointF point) {
            drawing_.moveTo(inPixels(start));
            drawing_.lineTo(inPixels(point));
        };
        const auto draw = [&](auto &&onPoint) {
            lissajousFigurePoints(channels_[0], channels_[1], trace()->parsedMode(), lines_, meter_->zoom(),
                                  meter_->isAutozoomEnabled(), onPoint, onSpoke);
        };
        if (lines_) {
            draw([&](QPointF point) {
                if (started) {
                    drawing_.lineTo(inPixels(point));
                    return;
                }
                drawing_.moveTo(inPixels(point));
                started = true;
            });
        } else {
            draw([&](QPointF point) { drawing_.addDot(inPixels(point)); });
        }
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
        key_.add(lines_);
    }
    // The figure is compared by the device pixels its lines pass through,
    // not by its samples: a steady tone's next block draws the same figure
    // from other samples along it (from another phase, or, when its period
    // is no whole number of samples, between other points of the same
    // line), and a line drawn over itself looks the same however often.
    // Its lines may lie a little apart from those shown (nearness).
    const bool settingsChanged = key_.changed();
    if (settingsChanged || drawing_.differsFromShown())
        setNeedsDisplay();
}

void LissajousMeterTraceLayer::drawGL(const QRectF &)
{
    if (!preparedForFrame_)
        prepare(pixelRatio_);
    preparedForFrame_ = false;
    drawing_.keepAsShown();
    if (!trace() || !meter_ || drawing_.isEmpty())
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
