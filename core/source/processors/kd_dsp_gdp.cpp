/*
 * Controls the level of multichannel audio by a curve from input power to output power.
 * gdpProcessInput gathers samples behind a history of in_delay_nsamp old ones; for each frame
 * gdpTargetGain turns the power of all channels together into a target gain, gdpSmoothGain follows
 * it at the attack and release rates, and gdpProcessFrame applies the result to delayed audio,
 * which then goes to the destination. The histories and the carried gain, rate and target link one
 * frame to the next. Levels and gains are log2 of power until the last step. The code takes no
 * lock, so calls on one context must not overlap.
 */
#include "processors/kd_dsp_gdp.h"

#include "processors/kd_log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Made by calloc, so a pointer is null and a count 0 until set; gdpFree relies on that to release
// a half-built context.
struct kd_dsp_gdp
{
    double sample_rate;
    int n_channels;
    int frame_nsamp;
    // Both the low-pass filter's tap count and the number of old samples kept ahead of each frame.
    int in_delay_nsamp;
    float lpf_wavelength_sec;
    float attack_tau_sec;
    float release_tau_sec;
    float *pxf_lut;
    int pxf_cap;
    // 0 until a transfer function is set, which makes the output level equal the input level.
    int n_el;
    float in_pwr_l2o_at_elmin;
    float in_pwr_l2o_span;
    double sample_period;
    double attack_rate;
    double release_rate;
    kd_dsp_gdp_destination_t destination;
    void *destination_user;
    float *ipfiltu;
    float *ipfiltn;
    // New samples waiting in the current frame; below frame_nsamp between calls.
    int fill;
    // Per channel, in_delay_nsamp old samples and then room for one frame; iip has the same
    // layout.
    float **ibufs;
    float **obufs;
    float *iip;
    float *irp;
    float *irl;
    float *orl;
    // gtl2, gl2 and dgl2 are the target gain, the smoothed gain and its rate per second, in log2
    // of power; glin is the smoothed gain as an amplitude factor.
    float *gtl2;
    float *gl2;
    float *dgl2;
    float *glin;
    float *tmp;
    // What the first sample of a frame follows on from: the last target,
    // gain and rate of the frame before (0 at creation). Kept apart from
    // the frame arrays, whose last entry a shorter frame does not reach.
    float carried_target;
    float carried_gain;
    float carried_rate;
};

namespace {

// Keeps the logarithm finite in silence: a single channel then reads as level -23.
constexpr float gdpPowerFloor = 1.1920929e-07f; // 2^-23
constexpr float gdpDefaultWavelength = 0.001f;
constexpr float gdpDefaultTimeConstant = 0.01f;
constexpr float gdpMinimumAttack = 0.001f;

float *gdpZeroedFloats(size_t count)
{
    // calloc may return null for a size of 0, which the callers would take for failure.
    return static_cast<float *>(std::calloc(std::max<size_t>(count, 1), sizeof(float)));
}

void gdpFreeChannels(float **buffers, int count)
{
    if (!buffers)
        return;
    for (int ch = 0; ch < count; ++ch)
        std::free(buffers[ch]);
    std::free(buffers);
}

void gdpFree(kd_dsp_gdp_t *c)
{
    if (!c)
        return;
    for (float *array : {c->pxf_lut, c->ipfiltu, c->ipfiltn, c->iip, c->irp, c->irl, c->orl, c->gtl2, c->gl2, c->dgl2,
                         c->glin, c->tmp})
        std::free(array);
    gdpFreeChannels(c->ibufs, c->n_channels);
    gdpFreeChannels(c->obufs, c->n_channels);
    std::free(c);
}

// The windowed-sinc low-pass taps into ipfiltu, normalised into ipfiltn;
// false (the taps then undefined) when they have no gain to normalise by.
bool gdpDesignLowpass(kd_dsp_gdp_t *c, float cutoff)
{
    const int n = c->in_delay_nsamp;
    const int m = n / 2;
    const double fs = c->sample_rate;
    const float w = float(2.0 * M_PI * double(cutoff) / fs);
    const float v = float(M_PI / fs);
    // The loop below does not reach tap 0, nor the last tap of an odd length, and a redesign finds
    // old values here.
    std::fill(c->ipfiltu, c->ipfiltu + n, 0.0f);
    // The limit of the loop's formula as j goes to 0; a cut-off of 1000 Hz at 48000 Hz gives
    // 0.0417.
    c->ipfiltu[m] = float(2.0 * double(cutoff) / fs);
    if (n >= 4) {
        for (int j = 1; j < m; ++j) {
            const float tap = float(double(std::sin(w * float(j))) / (fs * double(std::sin(v * float(j)))));
            c->ipfiltu[m - j] = tap;
            c->ipfiltu[m + j] = tap;
        }
    }
    double sum = 0;
    for (int p = 0; p < n; ++p)
        sum += double(c->ipfiltu[p]);
    if (!std::isfinite(sum) || sum <= 0)
        return false;
    // Taps that add up to 1 pass a steady power unchanged, so the level the curve is read at has
    // no offset.
    for (int p = 0; p < n; ++p)
        c->ipfiltn[p] = float(double(c->ipfiltu[p]) / sum);
    return true;
}

// Returns from the function that uses it, so it fits only where a local c is the context and the
// status type is returned; gdpFree releases what was allocated before.
#define GDP_ALLOCATE(field, count)                                                                                     \
    do {                                                                                                               \
        c->field = gdpZeroedFloats(count);                                                                             \
        if (!c->field) {                                                                                               \
            kd_log_d("%s -- couldn't malloc() " #field, __func__);                                                     \
            gdpFree(c);                                                                                                \
            return KD_DSP_GDP_FAILED;                                                                                  \
        }                                                                                                              \
    } while (0)

// On failure the part already allocated stays in the context, for the caller to release with
// gdpFree.
bool gdpAllocateChannels(kd_dsp_gdp_t *c, float ***buffers, size_t length, const char *name, const char *function)
{
    *buffers = static_cast<float **>(std::calloc(size_t(c->n_channels), sizeof(float *)));
    if (!*buffers) {
        kd_log_d("%s -- couldn't malloc() %s", function, name);
        return false;
    }
    for (int ch = 0; ch < c->n_channels; ++ch) {
        (*buffers)[ch] = gdpZeroedFloats(length);
        if (!(*buffers)[ch]) {
            kd_log_d("%s -- couldn't malloc %s[%i]", function, name, ch);
            return false;
        }
    }
    return true;
}

// Power, low-pass, log2, transfer, target gain: gtl2 for the current frame
// of F samples.
void gdpTargetGain(kd_dsp_gdp_t *c, int F)
{
    const int D = c->in_delay_nsamp;
    for (int k = 0; k < F; ++k) {
        float power = 0;
        // The channels share one power and so one gain, which keeps the balance between them.
        for (int ch = 0; ch < c->n_channels; ++ch)
            power += c->ibufs[ch][D + k] * c->ibufs[ch][D + k];
        c->iip[D + k] = power;
    }
    const float channelRoot = std::sqrt(float(c->n_channels));
    for (int k = 0; k < F; ++k) {
        // For output sample k the window covers iip[k] to iip[k + D - 1]. Its centre tap, D / 2,
        // falls on the sample that gdpProcessFrame multiplies by the gain of k, so the detector
        // looks D - D / 2 - 1 samples ahead of the audio.
        float sum = 0;
        for (int p = 0; p < D; ++p)
            sum += c->iip[k + p] * c->ipfiltn[p];
        // Written so that a NaN power (from NaN input) reads as the floor.
        c->irp[k] = sum > gdpPowerFloor ? std::min(sum, FLT_MAX) : gdpPowerFloor;
        // Two channels of power 0.5 each give 1 / 1.414, a level of -0.5.
        c->irl[k] = std::log2(c->irp[k] / channelRoot);
    }
    if (c->n_el < 2) {
        // Without a table the target gain comes out as 0, a factor of 1.
        std::copy(c->irl, c->irl + F, c->orl);
    } else {
        // Table steps per unit of level. Three entries from -20 to 0 give 0.1, so level -5 has
        // index 1.5, halfway between entries 1 and 2.
        const float perUnit = float(double(c->n_el - 1) / double(c->in_pwr_l2o_span));
        for (int k = 0; k < F; ++k) {
            // The level itself is never clipped: past the table's ends its
            // first and last segments go on, so the gain keeps the curve's
            // slope there.
            const float index = (c->irl[k] - c->in_pwr_l2o_at_elmin) * perUnit;
            // The last usable segment starts at n_el - 2, because entry segment + 1 is read as
            // well.
            const float bounded = std::clamp(index, 0.0f, float(c->n_el - 2));
            // A NaN index (from a NaN table bound) takes the first segment.
            const int segment = bounded >= 0 ? int(bounded) : 0;
            const float fraction = index - float(segment);
            c->orl[k] = c->pxf_lut[segment] + fraction * (c->pxf_lut[segment + 1] - c->pxf_lut[segment]);
        }
    }
    for (int k = 0; k < F; ++k)
        c->gtl2[k] = c->orl[k] - c->irl[k];
}

// The critically damped follower, Euler steps of one sample. Each pole is
// kept no faster than one sample, where Euler's steps stay stable.
void gdpSmoothGain(kd_dsp_gdp_t *c, int F)
{
    const float dt = float(c->sample_period);
    // An infinite release rate becomes this finite one. At this limit a target that stays put is
    // reached in two samples.
    const double fastestRate = c->sample_rate;
    float gain = c->carried_gain, rate = c->carried_rate, target = c->carried_target;
    for (int k = 0; k < F; ++k) {
        // A gain above its target has to fall, which is the attack; otherwise the release rate
        // applies.
        const double poleRate = std::min(gain > target ? c->attack_rate : c->release_rate, fastestRate);
        // Damping of twice the pole rate with a stiffness of its square puts both poles at the
        // same rate, the quickest approach without ringing.
        const float damping = float(-2.0 * poleRate);
        const float stiffness = float(poleRate * poleRate);
        // The old rate moves the gain and the old gain moves the rate; storing the gain before the
        // rate is worked out would change the recurrence.
        const float nextGain = gain + dt * rate;
        rate = rate + dt * (damping * rate - (gain - target) * stiffness);
        gain = nextGain;
        // The new target acts from the next sample on. Carrying it over keeps that one-sample
        // delay across a frame boundary.
        target = c->gtl2[k];
        c->gl2[k] = gain;
        c->dgl2[k] = rate;
    }
    c->carried_target = target;
    c->carried_gain = gain;
    c->carried_rate = rate;
}

// Every step works sample by sample on the history, so a frame of any
// length F up to the created one gives the same samples.
void gdpProcessFrame(kd_dsp_gdp_t *c, int F)
{
    const int D = c->in_delay_nsamp, H = D / 2;
    gdpTargetGain(c, F);
    gdpSmoothGain(c, F);
    // Half the log2 of power is the log2 of amplitude: a gl2 of 2 is four times the power and a
    // factor of 2.
    for (int k = 0; k < F; ++k)
        c->glin[k] = std::exp2(c->gl2[k] * 0.5f);
    for (int ch = 0; ch < c->n_channels; ++ch)
        for (int k = 0; k < F; ++k)
            c->obufs[ch][k] = c->glin[k] * c->ibufs[ch][H + k];
    // The newest D samples become the next frame's history, so this comes after the audio was
    // multiplied. The ranges overlap when F is below D, hence memmove.
    for (int ch = 0; ch < c->n_channels; ++ch)
        std::memmove(c->ibufs[ch], c->ibufs[ch] + F, size_t(D) * sizeof(float));
    std::memmove(c->iip, c->iip + F, size_t(D) * sizeof(float));
}

// Collects the input into frames and processes each one that fills; with
// `now`, also the part-filled one at the end, as a shorter frame.
kd_dsp_gdp_status gdpProcessInput(kd_dsp_gdp_t *context, float **input, int in_n_ch, int in_n_samp, int64_t time_stamp,
                                  bool now, const char *function)
{
    // The checks come before any write, so a refused call leaves the collected samples as they
    // were.
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", function);
        return KD_DSP_GDP_FAILED;
    }
    if (!input) {
        kd_log_d("%s -- error: specified input sample array is NULL", function);
        return KD_DSP_GDP_FAILED;
    }
    if (in_n_ch != context->n_channels) {
        kd_log_d("%s -- error: specified in_n_ch is %i; which does not match the number of channels specified at "
                 "module creation time (%i)",
                 function, in_n_ch, context->n_channels);
        return KD_DSP_GDP_FAILED;
    }
    if (in_n_samp <= 0) {
        kd_log_d("%s -- error: specified in_n_samp is %i; it should be greater than zero", function, in_n_samp);
        return KD_DSP_GDP_FAILED;
    }
    kd_dsp_gdp_t *c = context;
    const int D = c->in_delay_nsamp, F = c->frame_nsamp;
    // The output lags the input by the filter's half, rounded up (its
    // centre tap for an odd length).
    const int64_t stamp = time_stamp - (D - D / 2);
    for (int consumed = 0; consumed < in_n_samp;) {
        // With a frame of 256 and 200 samples waiting, 400 new ones are taken as 56, 256 and 88;
        // the 88 stay waiting unless now is set.
        const int piece = std::min(F - c->fill, in_n_samp - consumed);
        for (int ch = 0; ch < c->n_channels; ++ch)
            std::copy_n(input[ch] + consumed, piece, c->ibufs[ch] + D + c->fill);
        c->fill += piece;
        consumed += piece;
        // A part-filled frame means the input has run out.
        if (c->fill < F && !now)
            break;
        const int length = c->fill;
        gdpProcessFrame(c, length);
        c->fill = 0;
        // The stamp is that of the frame's first sample, which may have come in an earlier call: D
        // 5, frame 256, 200 waiting and time_stamp 1000 give 997 + 56 - 256 = 797. The
        // destination's result is ignored, and the next frame overwrites obufs.
        if (c->destination)
            (void)c->destination(c->destination_user, c->obufs, c->n_channels, length, stamp + (consumed - length));
    }
    return KD_DSP_GDP_OK;
}

} // namespace

extern "C" {

// A failure leaves the caller's pointer null, and the finished context is handed out only as the
// last step. It starts with no table and so with unity gain.
kd_dsp_gdp_status kd_dsp_gdp__create(int n_channels, int frame_nsamp, int in_delay_nsamp, int pxf_cap,
                                     kd_dsp_gdp_t **context, double sample_rate_hz)
{
    if (context)
        *context = nullptr;
    // Written as a negation so that NaN is refused too.
    if (!(sample_rate_hz > 0)) {
        kd_log_d("%s -- error: specified sample_rate_hz is %f; it should be greater than zero", __func__,
                 sample_rate_hz);
        return KD_DSP_GDP_FAILED;
    }
    if (n_channels <= 0) {
        kd_log_d("%s -- error: specified n_channels is %i; it should be greater than zero", __func__, n_channels);
        return KD_DSP_GDP_FAILED;
    }
    if (frame_nsamp <= 0) {
        kd_log_d("%s -- error: specified frame_nsamp is %i; it should be greater than zero", __func__, frame_nsamp);
        return KD_DSP_GDP_FAILED;
    }
    if (in_delay_nsamp <= 0) {
        kd_log_d("%s -- error: specified in_delay_nsamp is %i; it should be greater than zero", __func__,
                 in_delay_nsamp);
        return KD_DSP_GDP_FAILED;
    }
    if (pxf_cap < 2) {
        kd_log_d("%s -- error: specified pxf_cap is %i; it should be greater or equal to 2", __func__, pxf_cap);
        return KD_DSP_GDP_FAILED;
    }
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", __func__);
        return KD_DSP_GDP_FAILED;
    }
    auto *c = static_cast<kd_dsp_gdp_t *>(std::calloc(1, sizeof(kd_dsp_gdp_t)));
    if (!c) {
        kd_log_d("%s -- couldn't malloc() me", __func__);
        return KD_DSP_GDP_FAILED;
    }
    c->sample_rate = sample_rate_hz;
    // Needed before the channel arrays are made, since gdpFree counts channels by it.
    c->n_channels = n_channels;
    c->frame_nsamp = frame_nsamp;
    c->in_delay_nsamp = in_delay_nsamp;
    c->pxf_cap = pxf_cap;
    c->sample_period = 1.0 / sample_rate_hz;
    // Sizes in size_t: the sum of two ints never wraps there.
    const size_t history = size_t(in_delay_nsamp) + size_t(frame_nsamp);
    const size_t frame = size_t(frame_nsamp);
    GDP_ALLOCATE(pxf_lut, size_t(pxf_cap));
    GDP_ALLOCATE(ipfiltu, size_t(in_delay_nsamp));
    GDP_ALLOCATE(ipfiltn, size_t(in_delay_nsamp));
    if (!gdpAllocateChannels(c, &c->ibufs, history, "ibufs", __func__)
        || !gdpAllocateChannels(c, &c->obufs, frame, "obufs", __func__)) {
        gdpFree(c);
        return KD_DSP_GDP_FAILED;
    }
    GDP_ALLOCATE(iip, history);
    GDP_ALLOCATE(irp, frame);
    GDP_ALLOCATE(irl, frame);
    GDP_ALLOCATE(orl, frame);
    GDP_ALLOCATE(gtl2, frame);
    GDP_ALLOCATE(gl2, frame);
    GDP_ALLOCATE(dgl2, frame);
    GDP_ALLOCATE(glin, frame);
    GDP_ALLOCATE(tmp, frame);
    c->glin[0] = 1.0f; // unity until the first frame
    c->lpf_wavelength_sec = gdpDefaultWavelength;
    if (!gdpDesignLowpass(c, 1.0f / gdpDefaultWavelength)) {
        // Only a filter of one or two taps at a very low rate has no gain.
        kd_log_d("%s -- error: the default low-pass filter has no gain at sample_rate_hz %f", __func__, sample_rate_hz);
        gdpFree(c);
        return KD_DSP_GDP_FAILED;
    }
    c->attack_tau_sec = c->release_tau_sec = gdpDefaultTimeConstant;
    c->attack_rate = c->release_rate = 1.0 / double(gdpDefaultTimeConstant);
    *context = c;
    return KD_DSP_GDP_OK;
}

kd_dsp_gdp_status kd_dsp_gdp__destroy(kd_dsp_gdp_t *context)
{
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", __func__);
        return KD_DSP_GDP_FAILED;
    }
    // Samples still waiting for a full frame go with the context;
    // kd_dsp_gdp__process_input_samples_now gets them out along with the last input.
    gdpFree(context);
    return KD_DSP_GDP_OK;
}

kd_dsp_gdp_status kd_dsp_gdp__set_input_power_lpf_wavelength_sec(kd_dsp_gdp_t *context, float in_pwr_lpf_l_sec)
{
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", __func__);
        return KD_DSP_GDP_FAILED;
    }
    // 0 would put the cut-off at infinity, and the taps at NaN.
    if (!(in_pwr_lpf_l_sec > 0)) {
        kd_log_d("%s -- error: specified in_pwr_lpf_l_sec is %f; it should be > 0.0", __func__,
                 double(in_pwr_lpf_l_sec));
        return KD_DSP_GDP_FAILED;
    }
    // The taps are rewritten in place and the history is kept, so the new filter also acts on
    // power already collected. 0.01 s gives a cut-off of 100 Hz.
    if (!gdpDesignLowpass(context, 1.0f / in_pwr_lpf_l_sec)) {
        kd_log_d("%s -- error: specified in_pwr_lpf_l_sec is %f; the low-pass filter it gives has no gain", __func__,
                 double(in_pwr_lpf_l_sec));
        // Back to the taps of the wavelength in force, which had a gain.
        (void)gdpDesignLowpass(context, 1.0f / context->lpf_wavelength_sec);
        return KD_DSP_GDP_FAILED;
    }
    context->lpf_wavelength_sec = in_pwr_lpf_l_sec;
    return KD_DSP_GDP_OK;
}

kd_dsp_gdp_status kd_dsp_gdp__set_attack_time_constant_sec(kd_dsp_gdp_t *context, float tau_sec)
{
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", __func__);
        return KD_DSP_GDP_FAILED;
    }
    // NaN fails the comparison and is refused as well.
    if (!(tau_sec >= gdpMinimumAttack)) {
        kd_log_d("%s -- error: specified set_attack_tau_sec is %f; it should be >= 0.001", __func__, double(tau_sec));
        return KD_DSP_GDP_FAILED;
    }
    // The carried gain and its rate are left alone, so the gain moves on from where it is at the
    // new speed.
    context->attack_tau_sec = tau_sec;
    context->attack_rate = 1.0 / double(tau_sec);
    return KD_DSP_GDP_OK;
}

kd_dsp_gdp_status kd_dsp_gdp__set_release_time_constant_sec(kd_dsp_gdp_t *context, float tau_sec)
{
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", __func__);
        return KD_DSP_GDP_FAILED;
    }
    if (!(tau_sec >= 0)) {
        kd_log_d("%s -- error: specified release_tau_sec is %f; it should be >= 0.0", __func__, double(tau_sec));
        return KD_DSP_GDP_FAILED;
    }
    context->release_tau_sec = tau_sec;
    // 0 gives an infinite rate, which the follower holds to one sample.
    context->release_rate = tau_sec > 0 ? 1.0 / double(tau_sec) : HUGE_VAL;
    return KD_DSP_GDP_OK;
}

kd_dsp_gdp_status kd_dsp_gdp__set_power_transfer_function(kd_dsp_gdp_t *context, const float *out_pwr_l2o_array,
                                                          int n_el, float in_pwr_l2o_at_elmin,
                                                          float in_pwr_l2o_at_elmax)
{
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", __func__);
        return KD_DSP_GDP_FAILED;
    }
    if (n_el < 2) {
        kd_log_d("%s -- error: specified n_el is %i; it should be greater than or equal to 2", __func__, n_el);
        return KD_DSP_GDP_FAILED;
    }
    if (n_el > context->pxf_cap) {
        kd_log_d("%s -- error: specified n_el is %i; it should be less than or equal to the capacity specified"
                 "at module creation time, which was%i.",
                 __func__, n_el, context->pxf_cap);
        return KD_DSP_GDP_FAILED;
    }
    // Refuses equal bounds and NaN, either of which would spoil the division by the span in
    // gdpTargetGain.
    if (!(in_pwr_l2o_at_elmin < in_pwr_l2o_at_elmax)) {
        kd_log_d("%s -- error: specified in_pwr_l2o_at_elmin is not less than specified in_pwr_l2o_at_elmax", __func__);
        return KD_DSP_GDP_FAILED;
    }
    if (!out_pwr_l2o_array) {
        kd_log_d("%s -- error: specified out_pwr_l2o_array is NULL", __func__);
        return KD_DSP_GDP_FAILED;
    }
    // An infinite bound leaves no span to index by.
    if (!std::isfinite(in_pwr_l2o_at_elmin) || !std::isfinite(in_pwr_l2o_at_elmax)) {
        kd_log_d("%s -- error: specified in_pwr_l2o_at_elmin and in_pwr_l2o_at_elmax should be finite", __func__);
        return KD_DSP_GDP_FAILED;
    }
    // Copied, so the caller's array may go after the call. Nothing is written before this point,
    // so a refused table leaves the old one in force.
    std::copy(out_pwr_l2o_array, out_pwr_l2o_array + n_el, context->pxf_lut);
    context->n_el = n_el;
    context->in_pwr_l2o_at_elmin = in_pwr_l2o_at_elmin;
    context->in_pwr_l2o_span = in_pwr_l2o_at_elmax - in_pwr_l2o_at_elmin;
    return KD_DSP_GDP_OK;
}

kd_dsp_gdp_status kd_dsp_gdp__set_output_destination(kd_dsp_gdp_t *context, kd_dsp_gdp_destination_t destination,
                                                     void *user)
{
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", __func__);
        return KD_DSP_GDP_FAILED;
    }
    // Null is allowed: frames are then still processed, but their output goes nowhere. The user
    // pointer is handed back as given and not freed here.
    context->destination = destination;
    context->destination_user = user;
    return KD_DSP_GDP_OK;
}

kd_dsp_gdp_status kd_dsp_gdp__process_input_samples(kd_dsp_gdp_t *context, float **input, int in_n_ch, int in_n_samp,
                                                    int64_t time_stamp)
{
    return gdpProcessInput(context, input, in_n_ch, in_n_samp, time_stamp, false, __func__);
}

kd_dsp_gdp_status kd_dsp_gdp__process_input_samples_now(kd_dsp_gdp_t *context, float **input, int in_n_ch,
                                                        int in_n_samp, int64_t time_stamp)
{
    // Nothing is left waiting after this call, so the output has caught up with the input except
    // for the filter's delay.
    return gdpProcessInput(context, input, in_n_ch, in_n_samp, time_stamp, true, __func__);
}

float kd_dsp_gdp__gain(const kd_dsp_gdp_t *context)
{
    // The amplitude factor of the first sample of the latest frame, or 1 before the first one; a
    // null context gives 0.
    return context ? context->glin[0] : 0.0f;
}

} // extern "C"
