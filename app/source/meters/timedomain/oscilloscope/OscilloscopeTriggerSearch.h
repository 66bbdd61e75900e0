#pragma once

#include <QtGlobal>

/*
    Where an oscilloscope window starts when the trigger is on: in the
    newest `count` samples v[0 ... count - 1] (oldest first), the search
    walks back from the newest possible start w = count - width and takes
    the first w whose pair v[w - 1], v[w] crosses the threshold (rising:
    v[w - 1] <= T < v[w]; falling: v[w - 1] >= T > v[w]). The window thus
    starts at the first sample beyond the threshold after the latest
    crossing that still has a whole window behind it. Without a crossing
    it is the newest window, count - width.

    One backward pass over at most count - 1 pairs; allocates nothing.
*/
namespace OscilloscopeTriggerSearch {

// The window start; `width` must lie within 1 ... count (0 otherwise).
quint64 windowStart(const float *samples, quint64 count, quint64 width, float threshold, bool falling) noexcept;

} // namespace OscilloscopeTriggerSearch
