/*
 * Fits the spectrum view to a transfer meter by deriving the grid, the ruler and the frequency
 * under a position from the meter's own range and grid type. The meter is looked up again at each
 * call and no setting is kept here, so a changed setting shows as soon as the view asks again.
 * Trace layers are built for transfer traces only and ask back for the value axis through a
 * callback.
 */
#include "meters/transfer/TransferMeterViewController.h"

#include "meters/layers/frequency/FrequencyGridTypes.h"
#include "meters/model/MeterFunctions.h"
#include "meters/transfer/TransferMeter.h"
#include "meters/transfer/TransferMeterTrace.h"
#include "meters/transfer/TransferMeterTraceLayer.h"
#include "ui/layers/ZEPLayerView.h"

TransferMeter *TransferMeterViewController::transferMeter() const noexcept
{
    // Null when no meter is set or it is of another kind, so callers check before reading.
    return dynamic_cast<TransferMeter *>(meter());
}

QStringList TransferMeterViewController::axisKeys() const
{
    using Key = TransferMeter::Key;
    return {Key::gridType, Key::minimumFrequency, Key::maximumFrequency};
}

QStringList TransferMeterViewController::layoutKeys() const
{
    return {TransferMeter::Key::rulerSize};
}

double TransferMeterViewController::rulerSize() const
{
    const auto *transfer = transferMeter();
    return transfer ? pointSizeForSizeName(transfer->rulerSize()) : 0;
}

std::optional<std::vector<double>> TransferMeterViewController::gridLines(double width) const
{
    const auto *transfer = transferMeter();
    if (!transfer)
        return std::nullopt;
    return FrequencyGridTypes::gridLines(transfer->gridType(), transfer->minimumFrequency(),
                                         transfer->maximumFrequency(), width);
}

std::vector<FrequencyRulerLayer::Label> TransferMeterViewController::rulerLabels(double width) const
{
    const auto *transfer = transferMeter();
    if (!transfer)
        return {};
    return FrequencyGridTypes::rulerLabels(transfer->gridType(), transfer->minimumFrequency(),
                                           transfer->maximumFrequency(), width);
}

std::shared_ptr<SpectrumTraceLayer>
TransferMeterViewController::makeTraceLayer(const std::shared_ptr<MeterTrace> &trace)
{
    auto transferTrace = std::dynamic_pointer_cast<TransferMeterTrace>(trace);
    if (!transferTrace)
        return nullptr;
    auto layer = std::make_shared<TransferMeterTraceLayer>();
    layer->setMeter(transferMeter());
    // A callback, so a changed axis is picked up without a new layer; it holds a bare this and
    // must not run once the controller is gone. Whether the ends are reached is read just once,
    // here.
    layer->setAxis([this] { return traceAxis(); });
    layer->setEndsReached(valuesReachAxisEnds());
    layer->setTrace(transferTrace);
    return layer;
}

float TransferMeterViewController::frequencyForPosition(double x) const
{
    const auto *transfer = transferMeter();
    return transfer ? logFrequencyForPosition(x, transfer->minimumFrequency(), transfer->maximumFrequency()) : 0.0f;
}
