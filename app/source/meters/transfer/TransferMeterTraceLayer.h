#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/frequency/SpectrumTraceLayer.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TransferMeter;
class TransferMeterTrace;

/*
    Draws one transfer trace's bands as they are (a level difference in
    dB, a coherence, a phase in radians) over a baseline of 0, in its
    style, fill, line width and colour, each band at the frequency of its
    grid on the meter's log10 frequency axis; follows the trace's
    "hidden". The view gives the vertical axis (`setAxis`); without a
    usable axis or frequency range (0 < minimum < maximum) nothing is
    drawn. Values beyond the axis are cut off. On an axis whose ends the
    values reach but never pass (coherence, 0 to 1: `setEndsReached`), a
    band at an end is drawn half its line and the plot's border inside
    it, so a trace along the top or the bottom stays in sight instead of
    lying on the border. Main thread only.
*/
class TransferMeterTraceLayer : public SpectrumTraceLayer
{
public:
    // The values at the bottom and the top of the plot; none draws nothing.
    using Axis = std::function<std::optional<std::pair<double, double>>()>;

    void setMeter(TransferMeter *meter) noexcept { meter_ = meter; }
    void setAxis(Axis axis) { axis_ = std::move(axis); }
    void setEndsReached(bool reached) noexcept { endsReached_ = reached; }
    // How far inside an end of the axis a band at that end is drawn, in
    // points, for a line `lineWidth` points wide.
    static double endInset(double lineWidth) noexcept;
    // Follows the trace's hidden flag; null ends the observation.
    void setTrace(const std::shared_ptr<TransferMeterTrace> &trace);
    const MeterTrace *drawnTrace() const noexcept override;
    void detach() override;

protected:
    bool drawing(Drawing &drawing) const override;
    float bandPosition(quint64 band) const override;

private:
    std::shared_ptr<TransferMeterTrace> trace_;
    TransferMeter *meter_ = nullptr;
    Axis axis_;
    bool endsReached_ = false;
    // The bands of the frame being drawn, copied out of the trace.
    mutable std::vector<float> values_;
    // Declared last: the observation ends before the trace goes.
    ZEPObservations observations_;
};
