/*
 * Turns a trace's upper and lower values into vertical lines and draws them. update works the
 * lines out for each frame and builds a key from size, colour and coordinates, asking for a redraw
 * only when that key changed. drawGL uses the lines update prepared, or computes them itself if
 * none are waiting.
 */
#include "meters/timedomain/waveform/WaveformMeterTraceLayer.h"

#include "meters/model/HistoryEntries.h"
#include "meters/timedomain/waveform/WaveformMeter.h"
#include "meters/timedomain/waveform/WaveformMeterTrace.h"

#include <QOpenGLFunctions_2_1>

#include <algorithm>
#include <cmath>

namespace {

// A magnitude in dB above the bottom of a logarithmic lane (0 at and below
// its range).
float waveformDecibelsAboveFloor(float magnitude)
{
    // A magnitude of 0.1 is -20 dB and gives 40; 0.001 gives 0. Zero leads to minus infinity and a
    // negative magnitude to NaN, and std::max returns its first argument for both, so 0.0f must
    // stay first.
    return std::max(0.0f, 20 * std::log10(magnitude) + WaveformMeter::logarithmicRange);
}

} // namespace

WaveformMeterTraceLayer::WaveformMeterTraceLayer() = default;

WaveformMeterTraceLayer::~WaveformMeterTraceLayer() = default;

void WaveformMeterTraceLayer::columnLines(const HistoryEntries &upper, const HistoryEntries &lower, const QSizeF &lane,
                                          const Scale &scale, std::vector<QLineF> &lines)
{
    lines.clear();
    const double height = lane.height();
    const double columns = std::max(0.0, std::floor(lane.width()));
    const quint64 count = std::min(
        {quint64(std::min(columns, double(HistoryEntries::capacity))), upper.displayCount(), lower.displayCount()});
    // The newest entry stands in the rightmost column, also in a lane wider
    // than the history holds.
    const double first = columns - double(count);
    // Written as a negation so that a NaN height is rejected too.
    if (!(height > 0))
        return;
    // At zoom 0 a logarithmic value 40 dB above the floor becomes 40 / 60, two thirds of the span;
    // zoom 1 makes it 32 times larger before place clamps it to the lane.
    const double full = std::pow(32.0, scale.zoom) / (scale.logarithmic ? double(WaveformMeter::logarithmicRange) : 1);
    const double base = scale.rectified ? 0 : height / 2;
    const double span = scale.rectified ? height : height / 2;
    const auto place = [&](double value) { return std::clamp(base + value * full * span, 0.0, height); };
    for (quint64 c = 0; c < count; ++c) {
        float u = upper.displayEntry(c);
        float l = lower.displayEntry(c);
        if (scale.logarithmic) {
            u = waveformDecibelsAboveFloor(u);
            l = -waveformDecibelsAboveFloor(-l);
        }
        // The half point puts the line in the middle of its column rather than on the border.
        const double x = first + double(c) + 0.5;
        if (scale.rectified)
            lines.emplace_back(x, 0, x, place(double(std::max(u, -l))));
        else
            lines.emplace_back(x, place(double(l)), x, place(double(u)));
    }
}

void WaveformMeterTraceLayer::takeLines()
{
    lines_.clear();
    if (trace() && meter_)
        columnLines(trace()->upperHistory(), trace()->lowerHistory(), bounds().size(),
                    {meter_->isRectified(), meter_->isLogarithmic(), meter_->zoom()}, lines_);
}

void WaveformMeterTraceLayer::update()
{
    takeLines();
    preparedForFrame_ = true;
    key_.begin();
    key_.add(bounds().width());
    key_.add(bounds().height());
    if (trace())
        key_.add(trace()->color());
    key_.add(qint64(lines_.size()));
    for (const QLineF &line : lines_) {
        key_.position(line.x1());
        key_.position(line.y1());
        key_.position(line.x2());
        key_.position(line.y2());
    }
    if (key_.changed())
        setNeedsDisplay();
}

void WaveformMeterTraceLayer::drawGL(const QRectF &rectInPixels)
{
    if (!trace() || !meter_)
        return;
    // The flag is cleared after each use, so a second draw without a new update takes fresh lines.
    if (!preparedForFrame_)
        takeLines();
    preparedForFrame_ = false;
    if (lines_.empty())
        return;
    const qreal pixelRatio = bounds().width() > 0 ? rectInPixels.width() / bounds().width() : 1;
    QOpenGLFunctions_2_1 *f = beginTraceDrawing(trace()->color());
    f->glLineWidth(float(std::max(pixelRatio, 1.0)));
    f->glBegin(GL_LINES);
    for (const QLineF &line : lines_) {
        f->glVertex2d(line.x1(), line.y1());
        f->glVertex2d(line.x2(), line.y2());
    }
    f->glEnd();
}
