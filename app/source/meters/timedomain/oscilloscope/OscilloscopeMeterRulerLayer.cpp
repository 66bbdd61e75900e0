/*
 * Works out the ruler's labels from the meter's sample rate, horizontal zoom and grid type, and
 * paints them. A change to an observed key only marks the layer for drawing; the labels are
 * computed afresh in draw, so nothing is cached between pictures. The computation is static and
 * takes all its inputs as arguments, so it needs neither a layer nor a meter.
 */
#include "meters/timedomain/oscilloscope/OscilloscopeMeterRulerLayer.h"

#include "foundation/text/ZEPFormat.h"
#include "meters/layers/labels/LayerText.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeter.h"
#include "ui/layers/ZEPLayerGeometry.h"

#include <QPainter>

#include <cmath>

OscilloscopeMeterRulerLayer::OscilloscopeMeterRulerLayer() = default;

OscilloscopeMeterRulerLayer::~OscilloscopeMeterRulerLayer() = default;

void OscilloscopeMeterRulerLayer::setMeter(OscilloscopeMeter *meter)
{
    // The old observations go first, so the former meter can no longer trigger a redraw here. A
    // null meter leaves the layer unobserved, and draw then paints nothing.
    observations_.clear();
    meter_ = meter;
    if (meter_)
        for (const QString &key : {OscilloscopeMeter::Key::gridType, OscilloscopeMeter::Key::rulerSize,
                                   OscilloscopeMeter::Key::zoomHorizontal})
            observations_.observe(*meter_, key, [this](const ZEPObservedChange &) { setNeedsDisplay(); });
    setNeedsDisplay();
}

QList<OscilloscopeMeterRulerLayer::Label> OscilloscopeMeterRulerLayer::labels(double width, double sampleRate,
                                                                              double zoomHorizontal,
                                                                              const QString &gridType,
                                                                              const QFont &font)
{
    QList<Label> kept;
    // The negated comparisons turn away NaN as well as zero and negative values, which keeps the
    // divisions below valid.
    if (gridType == QLatin1String("none") || !(sampleRate > 0) || !(width > 0))
        return kept;
    const bool frequency = gridType == QLatin1String("frequency");
    // Starting at -30 lets the first label begin as far left as -15, partly outside the strip.
    double lastRight = -30;
    for (int i = 1; i <= 9; ++i) {
        const double x = i * width / 10;
        // With 480 points at 48000 Hz and zoom 0, tick 5 lies at x = 240 and reads 5.00ms or
        // 200Hz; at zoom 1 the time is divided by 4, giving 1.25ms or 800Hz.
        const double seconds = x / sampleRate / std::pow(4.0, zoomHorizontal);
        const QString text = frequency ? ZEPStringWithFormat(QStringLiteral("%.0fHz"), 1.0 / seconds)
                                       : ZEPStringWithFormat(QStringLiteral("%.2fms"), 1000.0 * seconds);
        const double textWidth = LayerText::size(text, font).width();
        const double left = x - textWidth / 2;
        // A skipped label leaves lastRight alone, so the next one is measured against the last
        // label kept.
        if (left < lastRight + 15)
            continue;
        kept.append({left, text});
        lastRight = left + textWidth;
    }
    return kept;
}

void OscilloscopeMeterRulerLayer::draw(QPainter &painter)
{
    if (!meter_ || bounds().height() <= 3)
        return;
    const QFont font = LayerText::systemFont(bounds().height() - 3);
    const QList<Label> kept =
        labels(bounds().width(), meter_->sampleRate(), meter_->zoomHorizontal(), meter_->gridType(), font);
    painter.save();
    painter.setTransform(ZEPLayerGeometry::flipVertically(bounds()), true);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    for (const Label &label : kept)
        painter.drawText(QRectF(std::trunc(label.left) + 0.5, 0.5, bounds().width(), bounds().height()),
                         Qt::AlignLeft | Qt::AlignTop, label.text);
    painter.restore();
}
