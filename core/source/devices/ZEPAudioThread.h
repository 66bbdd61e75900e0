#pragma once

#include <QtGlobal>

/*
    Helpers for the audio-device layer's I/O threads (virtual clocks, ALSA
    readers and writers).
*/

// CLOCK_MONOTONIC in nanoseconds: the host time of the layer's time
// stamps. Real-time safe.
quint64 ZEPAudioHostTimeNow() noexcept;

// Sleeps until the host time given (nanoseconds of CLOCK_MONOTONIC),
// through any signal: how a software clock waits for its next block.
void ZEPAudioSleepUntil(quint64 hostTime) noexcept;

// Names the calling thread (first 15 bytes) and asks for real-time
// scheduling; an unprivileged process is refused and keeps the default,
// which is fine. Call once at the start of an I/O thread.
void ZEPAudioThreadBecomeIOThread(const char *name) noexcept;
