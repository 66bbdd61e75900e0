#pragma once

#include <QtGlobal>

#include <array>
#include <atomic>

/*
    The recent past of one value per trace, as the scrolling history
    displays show it: a ring of the last 2048 entries and the newest W of
    them (W the width of the trace area in points, one entry a point),
    oldest first, copied out after every append for the display.

    The trace appends on the render thread (under the meter's traces
    lock); the display reads the copied entries on the main thread without
    a lock: each is a relaxed atomic float, so a frame that meets an append
    shows at worst entries of two successive appends. `clear` runs under
    the traces lock. Nothing here allocates after construction.

    A width beyond 2048 points shows the newest 2048 entries; a width
    below one point shows none. Before the history is W entries long, its
    left part holds zeros.
*/
class HistoryEntries
{
public:
    static constexpr quint64 capacity = 2048;

    // Stores the entry and copies the newest `width` entries for display.
    void append(float entry, double width) noexcept;
    // The same in two steps, for a render that stores several entries and
    // copies once: stores the entry (not shown yet) ...
    void store(float entry) noexcept;
    // ... and copies the newest `width` entries for display.
    void show(double width) noexcept;
    // Forgets every entry.
    void clear() noexcept;

    // The entries shown: their count and each, oldest first (0 beyond).
    quint64 displayCount() const noexcept { return displayCount_.load(std::memory_order_relaxed); }
    float displayEntry(quint64 index) const noexcept;
    // The newest entry shown; 0 when none is.
    float newestEntry() const noexcept;
    // Entries appended since the last clear.
    quint64 countOfAppends() const noexcept { return cursor_; }

    // The scroll speeds the displays take (T stays within 1 to 2048
    // frames); a speed beyond them is kept to them, and one that is not a
    // number counts as 0.
    static constexpr double slowestSpeed = -1;
    static constexpr double fastestSpeed = 9;
    static double speedWithinRange(double speed) noexcept;
    // Frames per entry at a speed: 512 / 2^s above 0, else 512 x 4^-s.
    static quint64 framesPerEntry(double speed) noexcept;

private:
    std::array<float, capacity> ring_{};
    quint64 cursor_ = 0;
    std::array<std::atomic<float>, capacity> display_{};
    std::atomic<quint64> displayCount_{0};
};
