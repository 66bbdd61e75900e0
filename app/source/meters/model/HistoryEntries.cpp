/*
 * Stores entries in a ring addressed by a running cursor and copies the newest stretch into
 * atomics, from which the display reads.
 */
#include "meters/model/HistoryEntries.h"

#include <algorithm>
#include <cmath>

void HistoryEntries::append(float entry, double width) noexcept
{
    store(entry);
    show(width);
}

void HistoryEntries::store(float entry) noexcept
{
    ring_[cursor_ % capacity] = entry;
    ++cursor_;
}

void HistoryEntries::show(double width) noexcept
{
    // The comparison also turns a NaN width into 0, and limiting before the cast keeps huge widths
    // convertible; 300.7 shows 300 entries.
    const quint64 shown = width >= 1 ? quint64(std::min(width, double(capacity))) : 0;
    for (quint64 index = 0; index < shown; ++index) {
        // Entry numbers before the first are zeros.
        const quint64 back = shown - index;
        // With 3 entries stored and 5 shown, back runs from 5 to 1: two zeros, then slots 0, 1 and
        // 2.
        const float value = back <= cursor_ ? ring_[(cursor_ - back) % capacity] : 0.0f;
        display_[index].store(value, std::memory_order_relaxed);
    }
    displayCount_.store(shown, std::memory_order_relaxed);
}

// The shown count stays, so the display keeps its width and reads zeros.
void HistoryEntries::clear() noexcept
{
    ring_.fill(0.0f);
    cursor_ = 0;
    for (auto &entry : display_)
        entry.store(0.0f, std::memory_order_relaxed);
}

float HistoryEntries::displayEntry(quint64 index) const noexcept
{
    return index < capacity ? display_[index].load(std::memory_order_relaxed) : 0.0f;
}

float HistoryEntries::newestEntry() const noexcept
{
    const quint64 count = displayCount();
    return count ? displayEntry(count - 1) : 0.0f;
}

double HistoryEntries::speedWithinRange(double speed) noexcept
{
    return std::isnan(speed) ? 0.0 : std::clamp(speed, slowestSpeed, fastestSpeed);
}

quint64 HistoryEntries::framesPerEntry(double speed) noexcept
{
    // Speed 2 gives 128 frames, -1 gives 2048 and 9 gives 1.
    const auto s = double(float(speedWithinRange(speed)));
    const double frames = s > 0 ? 512 / std::pow(2.0, s) : 512 * std::pow(4.0, -s);
    return std::max<quint64>(1, quint64(frames));
}
