#include "meters/layers/frequency/SpectrumTraceLayer.h"

#include <QOpenGLFunctions_2_1>

#include <algorithm>
#include <cmath>

using namespace SpectrumTraceGeometry;

bool SpectrumTraceLayer::prepare()
{
    drawing_ = Drawing();
    style_ = Style::None;
    if (!drawing(drawing_) || !drawing_.bands || drawing_.count == 0
        || !(drawing_.maximumAmplitude != drawing_.minimumAmplitude))
        return false;
    style_ = styleNamed(drawing_.style);
    if (style_ == Style::None)
        return false;
    const auto n = std::size_t(drawing_.count);
    const auto baseline = drawing_.asValues ? 0.0f : float(drawing_.minimumAmplitude);
    levels_.resize(n);
    const std::optional<BandLayout> layout = bandLayout();
    if (!layout || layout != positionsLayout_ || positions_.size() != n) {
        positions_.resize(n);
        for (std::size_t band = 0; band < n; ++band)
            positions_[band] = bandPosition(band);
        positionsLayout_ = layout;
    }
    const HeldRange held = heldRange();
    for (std::size_t band = 0; band < n; ++band) {
        const float value = drawing_.bands[band];
        const float level = !drawing_.asValues ? decibels(value, baseline) : std::isfinite(value) ? value : baseline;
        levels_[band] = isBeyondThePlot(band) ? held.low : std::clamp(level, held.low, held.high);
    }
    const Rgba color{float(drawing_.color.redF()), float(drawing_.color.greenF()), float(drawing_.color.blueF()),
                     float(drawing_.color.alphaF())};
    const Fill fill = fillNamed(drawing_.fill);
    if (style_ == Style::Bars || style_ == Style::PeakBars)
        buildBars(positions_.data(), levels_.data(), n, baseline, color, fill, vertices_);
    else
        buildCurve(positions_.data(), levels_.data(), n, baseline, color, fill, style_ == Style::Lines, vertices_);
    if (style_ == Style::Lines || style_ == Style::Curves)
        dropUnseenSteps(vertices_, float(bounds().width()),
                        float(bounds().height() / (drawing_.maximumAmplitude - drawing_.minimumAmplitude)),
                        float(ZEPPictureKey::visibleStep));
    return true;
}

SpectrumTraceLayer::HeldRange SpectrumTraceLayer::heldRange() const
{
    // Out of sight by the outline's width and a pixel of its smoothing.
    const double height = bounds().height();
    const double span = drawing_.maximumAmplitude - drawing_.minimumAmplitude;
    const double margin = height > 0 ? (drawing_.lineWidth + 1) * span / height : 0;
    return {float(drawing_.minimumAmplitude - margin), float(drawing_.maximumAmplitude + margin)};
}

bool SpectrumTraceLayer::isBeyondThePlot(std::size_t band) const
{
    // A band whose neighbours lie beyond the same edge draws nothing
    // in sight; the first and last bands also reach the plot's edges.
    if (band == 0 || band + 1 >= positions_.size())
        return false;
    const auto beyond = [&](auto outside) {
        return outside(positions_[band - 1]) && outside(positions_[band]) && outside(positions_[band + 1]);
    };
    return beyond([](float x) { return x < 0; }) || beyond([](float x) { return x > 1; });
}

void SpectrumTraceLayer::update()
{
    drawable_ = prepare();
    preparedForFrame_ = true;
    const QSizeF size = bounds().size();
    key_.begin();
    key_.add(size.width());
    key_.add(size.height());
    key_.add(drawable_);
    if (drawable_) {
        key_.add(qint64(style_));
        key_.add(drawing_.fill);
        key_.add(drawing_.lineWidth);
        key_.add(drawing_.minimumAmplitude);
        key_.add(drawing_.maximumAmplitude);
        // Where each vertex lands in the layer, in points, to what can be
        // seen: a steady tone's bands waver by less from one analysis to
        // the next.
        const double low = drawing_.minimumAmplitude;
        const double pointsPerUnit = size.height() / (drawing_.maximumAmplitude - low);
        for (std::size_t vertex = 0; vertex < vertices_.count(); ++vertex) {
            key_.position(double(vertices_.x(vertex)) * size.width());
            key_.visiblePosition((double(vertices_.y(vertex)) - low) * pointsPerUnit);
        }
        // The colours to the frame's 8 bits a channel.
        for (const float component : vertices_.colors)
            key_.add(qint64(std::lround(double(component) * 255)));
    }
    if (key_.changed())
        setNeedsDisplay();
}

void SpectrumTraceLayer::drawGL(const QRectF &rectInPixels)
{
    if (!preparedForFrame_)
        drawable_ = prepare();
    preparedForFrame_ = false;
    if (!drawable_)
        return;
    auto *gl = this->gl();
    const auto low = float(drawing_.minimumAmplitude);
    const auto high = float(drawing_.maximumAmplitude);
    blendOver();
    gl->glEnable(GL_LINE_SMOOTH);
    gl->glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    gl->glScaled(bounds().width(), bounds().height() / double(high - low), 1);
    gl->glTranslated(0, -double(low), 0);
    gl->glEnableClientState(GL_VERTEX_ARRAY);
    gl->glEnableClientState(GL_COLOR_ARRAY);
    gl->glVertexPointer(2, GL_FLOAT, 0, vertices_.positions.data());
    gl->glColorPointer(4, GL_FLOAT, 0, vertices_.colors.data());

    const auto count = qsizetype(vertices_.count());
    const bool bars = style_ == Style::Bars || style_ == Style::PeakBars;
    if (fillNamed(drawing_.fill) != Fill::None)
        gl->glDrawArrays(bars ? GL_QUADS : GL_QUAD_STRIP, 0, GLsizei(count));

    setOutlineAlpha(vertices_, float(drawing_.color.alphaF()));
    const double pixelsPerPoint = bounds().width() > 0 ? rectInPixels.width() / bounds().width() : 1;
    gl->glLineWidth(GLfloat(drawing_.lineWidth * pixelsPerPoint));
    if (bars) {
        // Flat strokes on the bands, or the tops in order: a staircase.
        gl->glBegin(style_ == Style::PeakBars ? GL_LINES : GL_LINE_STRIP);
        for (qsizetype band = 0; band < count / 4; ++band) {
            gl->glArrayElement(GLint(4 * band + 1));
            gl->glArrayElement(GLint(4 * band + 2));
        }
        gl->glEnd();
    } else {
        gl->glBegin(GL_LINE_STRIP);
        for (qsizetype vertex = 1; vertex < count; vertex += 2)
            gl->glArrayElement(GLint(vertex));
        gl->glEnd();
    }
}
