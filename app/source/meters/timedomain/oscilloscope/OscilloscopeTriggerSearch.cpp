/*
 * Compares neighbouring samples from the newest window start backwards, so the latest usable
 * crossing wins.
 */
#include "meters/timedomain/oscilloscope/OscilloscopeTriggerSearch.h"

namespace OscilloscopeTriggerSearch {

quint64 windowStart(const float *samples, quint64 count, quint64 width, float threshold, bool falling) noexcept
{
    if (!samples || width == 0 || width > count)
        return 0;
    const quint64 newest = count - width;
    // Ends at 1 because w - 1 would wrap at 0; when width equals count, newest is 0 and no pair is
    // tested.
    for (quint64 w = newest; w >= 1; --w) {
        const float before = samples[w - 1];
        const float at = samples[w];
        const bool crosses =
            falling ? (before >= threshold && threshold > at) : (before <= threshold && threshold < at);
        if (crosses)
            return w;
    }
    return newest;
}

} // namespace OscilloscopeTriggerSearch
