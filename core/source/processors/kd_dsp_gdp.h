#pragma once

#include <cstdint>

/*
    Gain dynamics with look-ahead, as a plain-function module: collects the
    input of every channel into fixed frames, low-passes the summed power
    (divided by the square root of the channel count), maps its log2
    through a power transfer table, smooths the resulting gain with
    separate attack and release times (a critically damped second-order
    follower) and applies it to the input delayed by half the low-pass
    filter's length (rounded up: the centre of an odd-length filter), handing each finished frame to a destination.

    The table is read by linear interpolation, and beyond its ends along
    its first and last segments, so a curve keeps its slope past the range
    it was drawn for.

    Every function answers KD_DSP_GDP_OK or KD_DSP_GDP_FAILED; a failure
    writes one line to standard error naming the function and the reason,
    and changes nothing. All memory is made at creation; processing
    allocates nothing. One thread at a time uses a context.
*/

extern "C" {

typedef struct kd_dsp_gdp kd_dsp_gdp_t;

typedef enum kd_dsp_gdp_status
{
    KD_DSP_GDP_OK = 0,
    KD_DSP_GDP_FAILED = 1,
} kd_dsp_gdp_status;

// Receives each finished frame: the channels' output samples (valid during
// the call only), the channel count, the frame length and the time stamp,
// in samples, of the frame's first sample. Its result is ignored.
typedef int (*kd_dsp_gdp_destination_t)(void *user, float **frames, int n_channels, int frame_nsamp,
                                        int64_t time_stamp);

// A new context with no history, unity gain and no table, a 0.001 s
// low-pass wavelength and 0.01 s attack and release; null in *context on
// failure.
[[nodiscard]] kd_dsp_gdp_status kd_dsp_gdp__create(int n_channels, int frame_nsamp, int in_delay_nsamp, int pxf_cap,
                                                   kd_dsp_gdp_t **context, double sample_rate_hz);
[[nodiscard]] kd_dsp_gdp_status kd_dsp_gdp__destroy(kd_dsp_gdp_t *context);

// The power low-pass's wavelength (1 / cut-off), > 0.
[[nodiscard]] kd_dsp_gdp_status kd_dsp_gdp__set_input_power_lpf_wavelength_sec(kd_dsp_gdp_t *context,
                                                                               float in_pwr_lpf_l_sec);
// Time constants of the gain's two equal poles: attack >= 0.001 s, release
// >= 0 s. The follower never runs faster than one pole per sample, so a
// release of 0 follows within two samples.
[[nodiscard]] kd_dsp_gdp_status kd_dsp_gdp__set_attack_time_constant_sec(kd_dsp_gdp_t *context, float tau_sec);
[[nodiscard]] kd_dsp_gdp_status kd_dsp_gdp__set_release_time_constant_sec(kd_dsp_gdp_t *context, float tau_sec);
// n_el output powers (log2) for input powers (log2) evenly spaced from
// in_pwr_l2o_at_elmin to in_pwr_l2o_at_elmax; 2 <= n_el <= the capacity.
[[nodiscard]] kd_dsp_gdp_status kd_dsp_gdp__set_power_transfer_function(kd_dsp_gdp_t *context,
                                                                        const float *out_pwr_l2o_array, int n_el,
                                                                        float in_pwr_l2o_at_elmin,
                                                                        float in_pwr_l2o_at_elmax);
[[nodiscard]] kd_dsp_gdp_status kd_dsp_gdp__set_output_destination(kd_dsp_gdp_t *context,
                                                                   kd_dsp_gdp_destination_t destination, void *user);
// Consumes in_n_samp samples of each of in_n_ch channels (the created
// count); calls the destination once per finished frame.
[[nodiscard]] kd_dsp_gdp_status kd_dsp_gdp__process_input_samples(kd_dsp_gdp_t *context, float **input, int in_n_ch,
                                                                  int in_n_samp, int64_t time_stamp);
// As kd_dsp_gdp__process_input_samples, and then the frame the input ends
// in is processed at once as a shorter one: every sample given leaves
// within the call, half the filter's length late, whatever the call's
// length. The samples are those fixed frames would give.
[[nodiscard]] kd_dsp_gdp_status kd_dsp_gdp__process_input_samples_now(kd_dsp_gdp_t *context, float **input, int in_n_ch,
                                                                      int in_n_samp, int64_t time_stamp);
// The amplitude gain of the first sample of the last finished frame; 1
// before the first frame, 0 for a null context.
float kd_dsp_gdp__gain(const kd_dsp_gdp_t *context);

} // extern "C"
