#include "meters/spectrum/SpectrographMeterViewController.h"

#include "meters/layers/AmplitudeRulerLayer.h"
#include "meters/layers/FrequencyGridLayer.h"
#include "meters/layers/FrequencyScale.h"
#include "meters/layers/LabelsLayer.h"
#include "meters/model/MeterFunctions.h"
#include "meters/spectrum/SpectrographMeter.h"
#include "meters/spectrum/SpectrographMeterTrace.h"
#include "meters/spectrum/SpectrographMeterTraceLayer.h"
#include "ui/ZEPLayerView.h"

#include <algorithm>

REGISTER_METER_VIEW_CONTROLLER(SpectrographMeterViewController)

namespace {

std::vector<float> tableFrequencies(const QList<double> &table)
{
    std::vector<float> frequencies;
    for (double frequency : table)
        frequencies.push_back(float(frequency));
    return frequencies;
}

// The frequencies the grid type names, for an axis `width` points wide;
// `ruler` makes the decade test as the ruler does.
std::vector<float> gridFrequencies(const SpectrographMeter &meter, double width, bool ruler)
{
    const QString &type = meter.gridType();
    const double low = meter.minimumFrequency();
    const double high = meter.maximumFrequency();
    if (type == QLatin1String("logarithmic"))
        return FrequencyScale::logarithmicFrequencies(low, high, width, ruler);
    if (type == QLatin1String("linear"))
        return tableFrequencies(thirdOctaveBandFrequencies());
    if (type == QLatin1String("critical"))
        return tableFrequencies(criticalBandFrequencies());
    if (type == QLatin1String("musical"))
        return FrequencyScale::musicalFrequencies(low, high, width);
    return {};
}

} // namespace

SpectrographMeterViewController::~SpectrographMeterViewController()
{
    destroyLayers();
}

SpectrographMeter *SpectrographMeterViewController::spectrographMeter() const noexcept
{
    return dynamic_cast<SpectrographMeter *>(meter());
}

std::optional<std::vector<double>> SpectrographMeterViewController::gridLines(const SpectrographMeter &meter,
                                                                              double width)
{
    if (meter.gridType() == QLatin1String("none"))
        return std::nullopt;
    std::vector<double> positions;
    const double low = meter.minimumFrequency();
    const double high = meter.maximumFrequency();
    if (!FrequencyScale::isUsableRange(low, high))
        return positions;
    for (float frequency : gridFrequencies(meter, width, false))
        positions.push_back(FrequencyScale::logPosition(double(frequency), low, high));
    return positions;
}

std::vector<FrequencyRulerLayer::Label> SpectrographMeterViewController::rulerLabels(const SpectrographMeter &meter,
                                                                                     double width)
{
    std::vector<FrequencyRulerLayer::Label> labels;
    const double low = double(float(meter.minimumFrequency()));
    const double high = double(float(meter.maximumFrequency()));
    if (!FrequencyScale::isUsableRange(low, high))
        return labels;
    const bool musical = meter.gridType() == QLatin1String("musical");
    for (float frequency : gridFrequencies(meter, width, true)) {
        if (double(frequency) < low || double(frequency) > high)
            continue;
        QString text = musical ? FrequencyScale::noteText(frequency) : FrequencyScale::frequencyText(frequency);
        if (!text.isEmpty())
            labels.push_back({std::move(text), FrequencyScale::logPosition(double(frequency), low, high)});
    }
    return labels;
}

void SpectrographMeterViewController::setMeter(Meter *meter)
{
    observations_.clear();
    MeterViewController::setMeter(meter);
    auto *spectrograph = spectrographMeter();
    if (!spectrograph)
        return;
    using Key = SpectrographMeter::Key;
    observations_.observe(*spectrograph, Key::rulerSize, [this](const ZEPObservedChange &) { rulerSizeDidChange(); });
    observations_.observe(*spectrograph, Meter::Key::traces,
                          [this](const ZEPObservedChange &change) { tracesDidChange(change); });
    observations_.observe(*spectrograph,
                          QStringList{Key::gridType, Key::minimumFrequency, Key::maximumFrequency,
                                      Key::minimumAmplitude, Key::maximumAmplitude},
                          [this](const ZEPObservedChange &) { axisDidChange(); });
}

double SpectrographMeterViewController::displayScale() const
{
    return view() ? view()->devicePixelRatioF() : 1.0;
}

void SpectrographMeterViewController::createLayers()
{
    auto *spectrograph = spectrographMeter();
    if (!view() || !view()->layer() || !spectrograph)
        return;
    ZEPLayer &root = *view()->layer();
    plotLayer_ = std::make_shared<ZEPLayer>();
    root.addSublayer(plotLayer_);

    gridLayer_ = std::make_shared<FrequencyGridLayer>();
    gridLayer_->setDisplayScale(displayScale());
    gridLayer_->setLines([spectrograph](double width) { return gridLines(*spectrograph, width); });
    plotLayer_->addSublayer(gridLayer_);

    labelsLayer_ = std::make_shared<LabelsLayer>();
    labelsLayer_->setMeter(spectrograph);
    labelsLayer_->setCorner(QStringLiteral("topLeft"));
    plotLayer_->addSublayer(labelsLayer_);

    frequencyRuler_ = std::make_shared<FrequencyRulerLayer>();
    frequencyRuler_->setLabels([spectrograph](double width) { return rulerLabels(*spectrograph, width); });
    root.addSublayer(frequencyRuler_);
    amplitudeRuler_ = std::make_shared<AmplitudeRulerLayer>();
    root.addSublayer(amplitudeRuler_);
    axisDidChange();
    for (const auto &trace : spectrograph->traces())
        addTraceLayer(trace);
    root.setNeedsLayout();
}

void SpectrographMeterViewController::destroyLayers()
{
    for (const auto &layer : traceLayers_) {
        layer->setTrace(nullptr);
        layer->setMeter(nullptr);
        layer->removeFromSuperlayer();
    }
    traceLayers_.clear();
    if (labelsLayer_)
        labelsLayer_->setMeter(nullptr);
    for (const std::shared_ptr<ZEPLayer> &layer :
         {std::shared_ptr<ZEPLayer>(plotLayer_), std::shared_ptr<ZEPLayer>(frequencyRuler_),
          std::shared_ptr<ZEPLayer>(amplitudeRuler_)})
        if (layer)
            layer->removeFromSuperlayer();
    if (gridLayer_)
        gridLayer_->setLines(nullptr);
    if (frequencyRuler_)
        frequencyRuler_->setLabels(nullptr);
    plotLayer_.reset();
    gridLayer_.reset();
    labelsLayer_.reset();
    frequencyRuler_.reset();
    amplitudeRuler_.reset();
}

void SpectrographMeterViewController::addTraceLayer(const std::shared_ptr<MeterTrace> &trace)
{
    auto spectrumTrace = std::dynamic_pointer_cast<SpectrographMeterTrace>(trace);
    if (!plotLayer_ || !spectrumTrace)
        return;
    auto layer = std::make_shared<SpectrographMeterTraceLayer>();
    layer->setMeter(spectrographMeter());
    layer->setTrace(spectrumTrace);
    layer->setFrame(plotLayer_->bounds());
    plotLayer_->addSublayer(layer);
    traceLayers_.push_back(std::move(layer));
}

void SpectrographMeterViewController::removeTraceLayer(const MeterTrace *trace)
{
    const auto found = std::find_if(traceLayers_.begin(), traceLayers_.end(),
                                    [trace](const auto &layer) { return layer->trace().get() == trace; });
    if (found == traceLayers_.end())
        return;
    (*found)->setTrace(nullptr);
    (*found)->setMeter(nullptr);
    (*found)->removeFromSuperlayer();
    traceLayers_.erase(found);
}

void SpectrographMeterViewController::tracesDidChange(const ZEPObservedChange &change)
{
    if (change.kind == ZEPObservedChange::Kind::Insertion) {
        for (const QVariant &value : change.newValues)
            addTraceLayer(value.value<std::shared_ptr<MeterTrace>>());
    } else if (change.kind == ZEPObservedChange::Kind::Removal) {
        for (const QVariant &value : change.oldValues)
            removeTraceLayer(value.value<std::shared_ptr<MeterTrace>>().get());
    }
}

void SpectrographMeterViewController::axisDidChange()
{
    auto *spectrograph = spectrographMeter();
    if (!spectrograph || !gridLayer_)
        return;
    gridLayer_->setNeedsDisplay();
    frequencyRuler_->setNeedsDisplay();
    amplitudeRuler_->setRange(spectrograph->minimumAmplitude(), spectrograph->maximumAmplitude());
}

void SpectrographMeterViewController::rulerSizeDidChange()
{
    if (view() && view()->layer())
        view()->layer()->setNeedsLayout();
}

void SpectrographMeterViewController::updateWithDuration(double duration)
{
    (void)duration;
    for (const auto &layer : traceLayers_)
        layer->setNeedsDisplay();
}

void SpectrographMeterViewController::updateContentsScale()
{
    if (gridLayer_)
        gridLayer_->setDisplayScale(displayScale());
}

void SpectrographMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    auto *spectrograph = spectrographMeter();
    if (!layer || !plotLayer_ || !spectrograph)
        return;
    const double ruler = pointSizeForSizeName(spectrograph->rulerSize());
    const QRectF bounds = layer->bounds();
    plotLayer_->setFrame(QRectF(ruler, 0, bounds.width() - 2 * ruler, bounds.height() - ruler));
    const QRectF plot = plotLayer_->bounds();
    gridLayer_->setFrame(plot);
    labelsLayer_->setFrame(plot);
    for (const auto &traceLayer : traceLayers_)
        traceLayer->setFrame(plot);
    frequencyRuler_->placeAtTop(bounds, ruler);
    amplitudeRuler_->placeAtLeft(bounds, ruler);
}
