#pragma once

#include <cstdint>

/*
    A semitone tracker with a plain-function interface. Every `step_nsamp`
    (S) samples it analyses the last 2S: the normalised autocorrelation of
    the newest S samples against the window (computed with FFTs), its
    positive lobes after the one around lag 0, a parabola through each
    lobe's peak for a fractional lag, the first lobe within 95 % of the
    highest as the period, and a harmonic check that takes the period from
    the longest lobe that is a whole multiple of it. Each step reports a
    time stamp, a note number, the pitch in semitones above `f0_hz` and
    the power (log2 of the newest S samples' mean square); a step whose
    clarity (the chosen peak) is 0.8 or less reports 0 for all three. The
    note number counts onsets: it advances when a clear step follows an
    unclear one or moves by more than half a semitone.

    Every function answers QO_SST_OK or QO_SST_FAILED; a failure writes
    one line to standard error naming the function and the reason, and
    changes nothing. All memory is made at creation; processing allocates
    nothing. One thread at a time uses a context.
*/

extern "C" {

typedef struct qo_sst qo_sst_t;

typedef enum qo_sst_status
{
    QO_SST_OK = 0,
    QO_SST_FAILED = 1,
} qo_sst_status;

// Receives each step: the stamp (in the caller's samples) of the middle of
// the step's newest S samples, the note number, the semitone and the
// power. Its result is ignored.
typedef int (*qo_sst_destination_t)(void *user, int64_t time_stamp, uint32_t note_number, float semitone, float power);

// A context with an empty window and no destination. The step must leave
// 3 x step_nsamp within the FFT's longest length (2^17); the rate and the
// reference must be greater than zero. Null in *context on failure.
[[nodiscard]] qo_sst_status qo_sst__create(int step_nsamp, qo_sst_t **context, double sample_rate_hz, float f0_hz);
[[nodiscard]] qo_sst_status qo_sst__destroy(qo_sst_t *context);
// Stored only; >= 0.
[[nodiscard]] qo_sst_status qo_sst__set_foo(qo_sst_t *context, float foo);
[[nodiscard]] qo_sst_status qo_sst__set_output_destination(qo_sst_t *context, qo_sst_destination_t destination,
                                                           void *user);
// Consumes in_n_samp (> 0) mono samples whose first has the stamp
// time_stamp; analyses once for every step completed.
[[nodiscard]] qo_sst_status qo_sst__process_input_samples(qo_sst_t *context, const float *samples, int in_n_samp,
                                                          int64_t time_stamp);

} // extern "C"
