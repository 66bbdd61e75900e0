#pragma once

/*
    The calling thread's name and scheduling, for the threads the
    framework starts (queues, device I/O, clocks).
*/

// Names the calling thread; the kernel keeps the first 15 bytes.
void ZEPThreadSetCurrentName(const char *name) noexcept;

// Asks for real-time (FIFO) scheduling at `levelAboveMinimum` above the
// lowest real-time priority. Best effort: an unprivileged process is
// refused and keeps the default scheduling, which is fine.
void ZEPThreadRequestRealtimePriority(int levelAboveMinimum) noexcept;
