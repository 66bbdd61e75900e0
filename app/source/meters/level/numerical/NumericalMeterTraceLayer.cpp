/*
 * Draws one trace as a title above a number and keeps both in step with it. Data comes along two
 * paths: observed changes to the trace's properties rebuild the title, take over the digit count
 * or ask the superlayer for a new layout, while the number and its colour are polled by `update`.
 * A new digit count therefore shows only at the next `update`. Without a trace, the updating
 * methods return early and the last texts stay.
 */
#include "meters/level/numerical/NumericalMeterTraceLayer.h"

#include "foundation/observation/ZEPObservable.h"
#include "foundation/text/ZEPFormat.h"
#include "meters/layers/labels/LayerText.h"
#include "meters/level/numerical/NumericalMeterTrace.h"
#include "meters/settings/Gradient.h"
#include "ui/layers/ZEPTextLayer.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// The gradient and the maximum are left out because `update` reads the colour afresh on each call.
const QStringList &observedKeys()
{
    using Key = NumericalMeterTrace::Key;
    static const QStringList keys{
        Key::name, Key::measurement, Key::size, Key::hasDividerAbove, Key::hasDividerBelow, Key::fractionalDigits};
    return keys;
}

// Only a starting value: `layoutSublayers` derives both font sizes from the row's height.
constexpr qreal initialFontSize = 12;
constexpr int largestFractionalDigits = 3;

const QColor titleColor = QColor::fromRgbF(0.54f, 0.54f, 0.54f);
const QColor dividerColor = QColor::fromRgbF(0.32f, 0.32f, 0.32f);

std::shared_ptr<ZEPTextLayer> makeTextLayer(QFont::Weight weight)
{
    auto layer = std::make_shared<ZEPTextLayer>();
    layer->setFont(LayerText::systemFont(initialFontSize, weight));
    layer->setFontSize(initialFontSize);
    layer->setAlignmentMode(ZEPTextLayer::Alignment::Center);
    return layer;
}

std::shared_ptr<ZEPLayer> makeDivider()
{
    auto divider = std::make_shared<ZEPLayer>();
    divider->setBackgroundColor(dividerColor);
    return divider;
}

} // namespace

NumericalMeterTraceLayer::NumericalMeterTraceLayer()
    : titleLayer_(makeTextLayer(QFont::Bold)),
      valueLayer_(makeTextLayer(QFont::Thin)),
      upperDividerLayer_(makeDivider()),
      lowerDividerLayer_(makeDivider())
{
    titleLayer_->setForegroundColor(titleColor);
    addSublayer(titleLayer_);
    addSublayer(valueLayer_);
}

NumericalMeterTraceLayer::~NumericalMeterTraceLayer()
{
    stopObservingTrace();
}

void NumericalMeterTraceLayer::stopObservingTrace()
{
    observations_.clear();
}

void NumericalMeterTraceLayer::setTrace(const std::shared_ptr<NumericalMeterTrace> &trace)
{
    if (trace == trace_)
        return;
    // The old observation ends before `trace_` is replaced; otherwise a change in the old trace
    // would still reach `traceDidChange`, which acts on the new one.
    stopObservingTrace();
    trace_ = trace;
    if (!trace_)
        return;
    updateTitle();
    updateFormatter();
    observations_.observe(*trace_, observedKeys(), [this](const ZEPObservedChange &change) { traceDidChange(change); });
}

void NumericalMeterTraceLayer::traceDidChange(const ZEPObservedChange &change)
{
    using Key = NumericalMeterTrace::Key;
    // The measurement matters to the title because it decides whether the unit is appended. Size
    // and dividers fall through to the last branch, since they move the neighbouring rows too and
    // only the superlayer places those. A row without a superlayer can skip this, as attaching it
    // asks for a layout anyway.
    if (change.key == Key::name || change.key == Key::measurement)
        updateTitle();
    else if (change.key == Key::fractionalDigits)
        updateFormatter();
    else if (ZEPLayer *column = superlayer())
        column->setNeedsLayout();
}

void NumericalMeterTraceLayer::setRowContentsScale(qreal scale)
{
    setContentsScale(scale);
    titleLayer_->setContentsScale(scale);
    valueLayer_->setContentsScale(scale);
}

void NumericalMeterTraceLayer::layoutSublayers()
{
    // Here y grows upwards, so the number fills the lower part and the title sits above it. A row
    // 56 points high gives the number 0 to 46.48 and the title 12.32 points from there, ending at
    // 58.8, which is 2.8 above the row.
    const qreal width = bounds().width();
    const qreal height = bounds().height();
    // The title reaches a little over the row's top edge.
    titleLayer_->setFrame(QRectF(0, titleTop * height, width, titleHeight * height));
    titleLayer_->setFontSize(titleHeight * height);
    valueLayer_->setFrame(QRectF(0, 0, width, titleTop * height));
    valueLayer_->setFontSize(titleTop * height);
}

void NumericalMeterTraceLayer::updateTitle()
{
    if (!trace_)
        return;
    const QString name = trace_->name().toUpper();
    titleLayer_->setString(NumericalMeterTrace::isLevelMeasurement(trace_->measurement())
                               ? ZEPStringWithFormat(QStringLiteral("%@ • dB"), name)
                               : name);
}

void NumericalMeterTraceLayer::updateFormatter()
{
    if (!trace_)
        return;
    const quint64 digits = trace_->fractionalDigits();
    // The count is compared before it is narrowed to int, so a huge one cannot wrap into the
    // accepted range.
    if (digits <= quint64(largestFractionalDigits))
        fractionalDigits_ = int(digits);
}

QString NumericalMeterTraceLayer::formattedNumber(double value) const
{
    // NaN and the infinities are handled first because `QString::number` would print them as "nan"
    // and "inf".
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
    // Halves round away from zero: with one digit, 0.25 becomes 2.5, then 3, and reads "0.3".
    // -0.04 becomes -0.4, then negative zero, which the next test replaces with plain zero.
    const double scale = std::pow(10.0, fractionalDigits_);
    double rounded = std::round(value * scale) / scale;
    // A small negative number rounds to zero, shown without a sign.
    if (rounded == 0)
        rounded = 0;
    return QString::number(rounded, 'f', fractionalDigits_);
}

QString NumericalMeterTraceLayer::formattedLevel(float level) const
{
    // Zero also ends here, so the logarithm gets no zero or negative level. NaN fails the
    // comparison and comes out as "NaN". A level of 0.5 gives about -6.02 and reads "-6.0" with
    // one digit.
    if (level < quietestLevel)
        return formattedNumber(-std::numeric_limits<double>::infinity());
    return formattedNumber(double(20.0f * std::log10(level)));
}

void NumericalMeterTraceLayer::update()
{
    if (!trace_)
        return;
    const std::shared_ptr<Gradient> &gradient = trace_->gradient();
    valueLayer_->setForegroundColor(gradient ? gradient->colorForLevel(trace_->gradientLevel()) : QColor(Qt::white));
    // A float holds each whole number exactly only up to 16777216, so the clip measurements below
    // print the 64-bit `count` instead. The factors take the last branch and show as plain ratios.
    const float value = trace_->floatValue();
    const QString &measurement = trace_->measurement();
    if (NumericalMeterTrace::isLevelMeasurement(measurement))
        valueLayer_->setString(formattedLevel(value));
    else if (NumericalMeterTrace::isCountMeasurement(measurement))
        valueLayer_->setString(ZEPStringWithFormat(QStringLiteral("%lu"), trace_->count()));
    else
        valueLayer_->setString(formattedNumber(value));
}
