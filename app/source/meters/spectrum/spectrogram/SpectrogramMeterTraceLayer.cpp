/*
 * Keeps four sublayers in step with one meter and one trace through two separate sets of
 * observations. The setters swap the observed object and pass it on to the sublayers, while
 * frames, row spans and the tag's place are worked out in the layout pass. A change of axis
 * redraws the grid and ruler and asks for layout; a change of the trace's name, rate or picture
 * size only asks for layout.
 */
#include "meters/spectrum/spectrogram/SpectrogramMeterTraceLayer.h"

#include "meters/layers/labels/Label.h"
#include "meters/layers/labels/LabelsLayer.h"
#include "meters/model/MeterFunctions.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterBitmapLayer.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterGridLayer.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterRulerLayers.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
#include "meters/spectrum/spectrogram/SpectrogramScale.h"

#include <algorithm>

SpectrogramMeterTraceLayer::SpectrogramMeterTraceLayer()
    : ruler_(std::make_shared<SpectrogramMeterVerticalRulerLayer>()),
      bitmap_(std::make_shared<SpectrogramMeterBitmapLayer>()),
      grid_(std::make_shared<SpectrogramMeterGridLayer>()),
      label_(std::make_shared<Label>())
{
    addSublayer(ruler_);
    addSublayer(bitmap_);
    addSublayer(grid_);
    addSublayer(label_);
    label_->setBackgroundColor(QColor::fromRgbF(1, 1, 1, 0.5f));
    label_->setBorderColor(Qt::white);
}

SpectrogramMeterTraceLayer::~SpectrogramMeterTraceLayer()
{
    // The sublayers are shared and may outlive this panel, so they are told to let go of the trace
    // and the meter here.
    setTrace(nullptr);
    setMeter(nullptr);
}

void SpectrogramMeterTraceLayer::setMeter(SpectrogramMeter *meter)
{
    if (meter == meter_)
        return;
    // Ends the old meter's observations first, or its later changes would still lay out this
    // panel.
    meterObservations_.clear();
    meter_ = meter;
    grid_->setMeter(meter);
    ruler_->setMeter(meter);
    if (!meter)
        return;
    using Key = SpectrogramMeter::Key;
    meterObservations_.observe(
        *meter, {Key::minimumFrequency, Key::maximumFrequency, Key::showGrid, Key::speed, Key::rulerSize},
        [this](const ZEPObservedChange &) { axisDidChange(); });
    meterObservations_.observe(*meter, Key::labelSize, [this](const ZEPObservedChange &) { setNeedsLayout(); });
    axisDidChange();
}

void SpectrogramMeterTraceLayer::setTrace(const std::shared_ptr<SpectrogramMeterTrace> &trace)
{
    if (trace == trace_)
        return;
    traceObservations_.clear();
    trace_ = trace;
    bitmap_->setTrace(trace);
    // The label gets a plain pointer; the shared trace_ keeps the trace alive behind it. This runs
    // for null too, before the early return.
    label_->setTrace(trace.get());
    if (!trace)
        return;
    using Key = SpectrogramMeterTrace::Key;
    traceObservations_.observe(*trace, {Key::name, Key::sampleRate, Key::bitmapSize},
                               [this](const ZEPObservedChange &) { setNeedsLayout(); });
    setNeedsLayout();
}

void SpectrogramMeterTraceLayer::update()
{
    bitmap_->update();
}

void SpectrogramMeterTraceLayer::setBackingScale(qreal scale)
{
    grid_->setBackingScale(scale);
    label_->setTagContentsScale(scale);
}

// A new bound or speed can leave the frames as they are, so the redraws are asked for explicitly.
void SpectrogramMeterTraceLayer::axisDidChange()
{
    grid_->setNeedsDisplay();
    ruler_->setNeedsDisplay();
    setNeedsLayout();
}

void SpectrogramMeterTraceLayer::layoutSublayers()
{
    const double ruler = meter_ ? pointSizeForSizeName(meter_->rulerSize()) : 0;
    const QRectF panel = bounds();
    // With size 0 the ruler keeps its last width and moves out to the left: one 40 wide goes to x
    // = -40.
    if (ruler > 0)
        ruler_->setFrame(QRectF(0, 0, ruler, panel.height()));
    else
        ruler_->setFrame(QRectF(-ruler_->bounds().width(), 0, ruler_->bounds().width(), panel.height()));
    const QRectF picture(ruler, 0, panel.width() - ruler, panel.height());
    grid_->setFrame(picture);
    bitmap_->setFrame(picture);
    // The row spans depend on this rate, so each layout works them out afresh. The row count is
    // clamped at 0 before the cast, as a negative int would become a huge unsigned number.
    const double rate = trace_ ? trace_->sampleRate() : 0;
    grid_->setSampleRate(rate);
    // No rate or no usable range: no picture.
    bitmap_->setRows(meter_ && trace_ ? SpectrogramScale::rowSpans(
                         meter_->minimumFrequency(), meter_->maximumFrequency(), rate, trace_->interpolation(),
                         trace_->fftLength(),
                         static_cast<unsigned long long>(std::max(trace_->bitmapSize().height(), 0)))
                                      : std::vector<SpectrogramScale::RowSpan>{});
    layOutLabel(ruler);
}

void SpectrogramMeterTraceLayer::layOutLabel(double rulerSize)
{
    const QString labelSize = meter_ ? meter_->labelSize() : QString();
    label_->setHidden(!trace_ || labelSize == QLatin1String("none"));
    if (!trace_)
        return;
    label_->setString(trace_->name());
    label_->setScalar(LabelsLayer::scalarForLabelSize(labelSize));
    // Read after the text and scale are set, since both can change the size. The position is the
    // tag's centre: ruler 40 and tag width 60 give x = 40 + 2 + 30 = 72.
    const QSizeF tag = label_->bounds().size();
    label_->setPosition({rulerSize + 2 + tag.width() / 2, bounds().height() - 2 - tag.height() / 2});
}
