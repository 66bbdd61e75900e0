#pragma once

#include "meters/layers/frequency/FrequencyRulerLayer.h"

#include <QString>

#include <optional>
#include <vector>

/*
    The grid lines and ruler labels of a log10 frequency axis from `low`
    to `high` Hz by grid type: "logarithmic" decades with their cuts,
    "linear" the third-octave centres, "critical" the critical bands,
    "musical" the notes, "none" nothing (any other type: no lines, the
    rows only). No lines or labels unless 0 < low < high. Main thread.
*/
namespace FrequencyGridTypes {

// Plot positions (0 left, 1 right) for a plot `width` points wide; none
// for "none".
std::optional<std::vector<double>> gridLines(const QString &gridType, double low, double high, double width);
// The ruler's labels for a ruler `width` points wide.
std::vector<FrequencyRulerLayer::Label> rulerLabels(const QString &gridType, double low, double high, double width);

} // namespace FrequencyGridTypes
