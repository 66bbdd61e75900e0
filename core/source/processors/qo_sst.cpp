/*
 * Estimates the pitch of a mono stream by autocorrelation and reports it step by step to a
 * callback. Input collects in a sliding window; each time it fills, one analysis correlates,
 * normalises, finds lobes, chooses a pitch and reports, each stage reading what the one before
 * left in the context. The last step's pitch and clarity are carried forward, which is how a new
 * note is told from a held one. The callback runs inside the processing call.
 */
#include "processors/qo_sst.h"

#include "audio/ZEPRealFFT.h"
#include "processors/kd_log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

// One positive lobe of the normalised correlation.
struct qo_sst_region
{
    // Lags are whole samples; last_lag is inclusive.
    int first_lag;
    int last_lag;
    int peak_lag;
    double refined_lag_sec;
    float peak_value;
};

namespace {

constexpr float sstPeakThreshold = 0.95f;
constexpr float sstHarmonicTolerance = 0.05f;
constexpr float sstClearClarity = 0.8f;

} // namespace

struct qo_sst
{
    double sample_rate;
    int step;
    float f0;
    float foo = 1.0f;
    double sample_period;
    int window;
    int fft_size;
    qo_sst_destination_t destination = nullptr;
    void *destination_user = nullptr;
    std::unique_ptr<ZEPRealFFT> fft;
    // Samples held in ibuf, oldest first. From the first analysis on it stays at step or more, as
    // the newer half is kept.
    int fill = 0;
    std::vector<float> ibuf;
    // ibuf back to front: index t is the sample t before the newest, so a lag is a plain forward
    // offset.
    std::vector<float> ir_t;
    // The newest S samples' packed spectrum, then the cross spectrum.
    std::vector<float> f_realp, f_imagp, c_realp, c_imagp;
    std::vector<float> c_t;
    // Entry t is the sum of squares of the S samples ending t before the newest.
    std::vector<double> energies;
    std::vector<float> cn_t;
    std::vector<qo_sst_region> regions;
    int region_count = 0;
    float semitone = 0, clarity = 0;
    float previous_semitone = 0, previous_clarity = 0;
    uint32_t note_number = 0;
};

namespace {

// r(t): the newest S samples against the samples t older, through the
// transforms of the reversed window (the newest S alone, and all 2S).
void sstCorrelate(qo_sst_t *c)
{
    const auto S = std::size_t(c->step), W = std::size_t(c->window), N = std::size_t(c->fft_size), half = N / 2;
    float *reversed = c->ir_t.data();
    std::reverse_copy(c->ibuf.begin(), c->ibuf.end(), reversed);
    float *input = c->fft->input();
    std::fill(input, input + N, 0.0f);
    std::copy(reversed, reversed + S, input);
    c->fft->forward();
    float *f_realp = c->f_realp.data(), *f_imagp = c->f_imagp.data();
    // Copied out because the second forward() delivers its result through the same accessors.
    std::copy(c->fft->realp(), c->fft->realp() + half, f_realp);
    std::copy(c->fft->imagp(), c->fft->imagp() + half, f_imagp);
    // Only the first 2S inputs are rewritten; the rest must still hold the zeros filled in above.
    std::copy(reversed, reversed + W, input);
    c->fft->forward();
    const float *g_realp = c->fft->realp(), *g_imagp = c->fft->imagp();
    float *c_realp = c->c_realp.data(), *c_imagp = c->c_imagp.data();
    // conj(F) G; both come doubled and the product keeps one factor 2. The
    // packed DC and Nyquist terms are real.
    c_realp[0] = 0.5f * f_realp[0] * g_realp[0];
    c_imagp[0] = 0.5f * f_imagp[0] * g_imagp[0];
    for (std::size_t k = 1; k < half; ++k) {
        c_realp[k] = 0.5f * (f_realp[k] * g_realp[k] + f_imagp[k] * g_imagp[k]);
        c_imagp[k] = 0.5f * (f_realp[k] * g_imagp[k] - f_imagp[k] * g_realp[k]);
    }
    c->fft->inverse(c_realp, c_imagp, c->c_t.data());
}

// n(t) = r(t) / sqrt(E(0) E(t)); undefined (NaN) where a segment is
// silent, and kept within the bound [-1, 1] the transforms' rounding can
// overstep.
void sstNormalise(qo_sst_t *c)
{
    const auto S = std::size_t(c->step);
    const float *reversed = c->ir_t.data(), *correlation = c->c_t.data();
    double *energies = c->energies.data();
    float *normalised = c->cn_t.data();
    double energy = 0;
    for (std::size_t i = 0; i < S; ++i)
        energy += double(reversed[i]) * double(reversed[i]);
    // Slides the segment one sample older per lag: with S = 4, energies[1] is energies[0] plus the
    // square of entry 4 less that of entry 0. The last pass reads entry 2S - 1, the window's end.
    for (std::size_t t = 0; t < S; ++t) {
        // Rounding in the running difference can leave a tiny negative value, whose square root
        // would be NaN.
        energies[t] = std::max(energy, 0.0);
        energy += double(reversed[t + S]) * double(reversed[t + S]) - double(reversed[t]) * double(reversed[t]);
    }
    const double newest = std::sqrt(energies[0]);
    for (std::size_t t = 0; t < S; ++t) {
        const double norm = newest * std::sqrt(energies[t]);
        normalised[t] = norm > 0 ? std::clamp(float(double(correlation[t]) / norm), -1.0f, 1.0f)
                                 : std::numeric_limits<float>::quiet_NaN();
    }
}

void sstRecordLobe(qo_sst_t *c, int first, int last, int peak)
{
    const float *n = c->cn_t.data();
    // The parabola's vertex through the peak and its neighbours.
    float d = 0.5f * (n[peak + 1] - n[peak - 1]) / (2.0f * n[peak] - n[peak - 1] - n[peak + 1]);
    // A silent neighbour is NaN and makes d NaN; the whole-sample lag then stands.
    if (!std::isfinite(d))
        d = 0.0f;
    c->regions.data()[c->region_count++] = {first, last, peak, (double(peak) + double(d)) / c->sample_rate, n[peak]};
}

// The positive lobes after the one around lag 0; a lobe still open at
// the last lag is left out.
void sstFindLobes(qo_sst_t *c)
{
    const int S = c->step;
    const float *n = c->cn_t.data();
    c->region_count = 0;
    int t = 0;
    // Comparisons with NaN are false, so a silent segment ends a lobe just as a negative value
    // does.
    while (t < S && n[t] > 0)
        ++t;
    int first = -1, peak = -1;
    for (++t; t < S; ++t) {
        if (first < 0) {
            if (n[t] > 0)
                first = peak = t;
            continue;
        }
        if (n[t] > 0) {
            if (n[t] > n[peak])
                peak = t;
            continue;
        }
        sstRecordLobe(c, first, t - 1, peak);
        first = -1;
        if (c->region_count == int(c->regions.size()))
            break;
    }
}

// The pitch and clarity of the lobes found; 0 and 0 without a lobe.
void sstChoosePitch(qo_sst_t *c)
{
    c->semitone = 0;
    c->clarity = 0;
    if (c->region_count == 0)
        return;
    const qo_sst_region *regions = c->regions.data();
    float highest = regions[0].peak_value;
    for (int k = 1; k < c->region_count; ++k)
        highest = std::max(highest, regions[k].peak_value);
    int chosen = 0;
    // Needs no bounds check: lobe peaks are positive, so the highest passes its own test. With
    // peaks 0.70, 0.90 and 0.93 the limit is 0.8835 and the second lobe is chosen, although the
    // third, at a longer lag, is higher.
    while (!(regions[chosen].peak_value > sstPeakThreshold * highest))
        ++chosen;
    // Searches from the longest lag down, since a lag error counts for less when spread over
    // several periods. With a chosen lag of 0.0100 s and a strong lobe at 0.0402 s, q is 4.02 and
    // the frequency 4 / 0.0402 = 99.5 Hz instead of 100. At k == chosen q is 1, so a pitch is
    // found at the latest there.
    for (int k = c->region_count - 1; k >= chosen; --k) {
        if (!(regions[k].peak_value >= 0.5f * regions[chosen].peak_value))
            continue;
        const float q = float(regions[k].refined_lag_sec / regions[chosen].refined_lag_sec);
        if (!(std::fabs(q - std::round(q)) < sstHarmonicTolerance))
            continue;
        const double frequency = double(std::round(q)) / regions[k].refined_lag_sec;
        c->semitone = 12.0f * std::log2(float(frequency / double(c->f0)));
        break;
    }
    c->clarity = regions[chosen].peak_value;
}

void sstReport(qo_sst_t *c, int64_t newest_stamp)
{
    const int64_t stamp = newest_stamp - c->step / 2;
    if (!(c->clarity > sstClearClarity)) {
        if (c->destination)
            c->destination(c->destination_user, stamp, 0, 0.0f, 0.0f);
        return;
    }
    // The pitch is compared with the previous step, not with the note's start, so a glide of 0.4
    // semitone per step keeps its number. The count wraps to 1 because 0 marks an unclear step.
    if (c->previous_clarity < sstClearClarity || std::fabs(c->semitone - c->previous_semitone) > 0.5f)
        c->note_number = c->note_number == std::numeric_limits<uint32_t>::max() ? 1 : c->note_number + 1;
    // The logarithm is finite: a silent newest step gives only NaN correlations, hence no lobe and
    // no clarity.
    const float power = float(std::log2(c->energies[0] / double(c->step)));
    if (c->destination)
        c->destination(c->destination_user, stamp, c->note_number, c->semitone, power);
}

void sstAnalyse(qo_sst_t *c, int64_t newest_stamp)
{
    // Saved first, because choosing the pitch overwrites both.
    c->previous_semitone = c->semitone;
    c->previous_clarity = c->clarity;
    sstCorrelate(c);
    sstNormalise(c);
    sstFindLobes(c);
    sstChoosePitch(c);
    sstReport(c, newest_stamp);
}

} // namespace

// The context is built in a unique_ptr, so an early return frees what was made; ownership passes
// to the caller only at the final release.
qo_sst_status qo_sst__create(int step_nsamp, qo_sst_t **context, double sample_rate_hz, float f0_hz)
{
    if (context)
        *context = nullptr;
    if (!(sample_rate_hz > 0)) {
        kd_log_d("%s -- error: specified sample_rate_hz is %f; it should be greater than zero", __func__,
                 sample_rate_hz);
        return QO_SST_FAILED;
    }
    if (step_nsamp <= 0) {
        kd_log_d("%s -- error: specified step_nsamp is %i; it should be greater than zero", __func__, step_nsamp);
        return QO_SST_FAILED;
    }
    if (!(f0_hz > 0)) {
        kd_log_d("%s -- error: specified f0_hz is %f; it should be greater than zero", __func__, double(f0_hz));
        return QO_SST_FAILED;
    }
    if (!context)
        return QO_SST_FAILED;
    // N = 2^ceil(log2(3S)), so that lags up to S do not wrap.
    unsigned order = 0;
    // A step of 512 needs 1536 and gets order 11, N = 2048. The 64-bit product keeps a large step
    // from overflowing.
    while ((int64_t(1) << order) < 3 * int64_t(step_nsamp) && order < 63)
        ++order;
    std::unique_ptr<qo_sst> c(new (std::nothrow) qo_sst);
    if (!c) {
        kd_log_d("%s -- couldn't malloc() me", __func__);
        return QO_SST_FAILED;
    }
    c->fft = ZEPRealFFT::createWithInverse(order);
    if (!c->fft) {
        kd_log_d("%s -- couldn't create fft_setup", __func__);
        return QO_SST_FAILED;
    }
    c->sample_rate = sample_rate_hz;
    c->step = step_nsamp;
    c->f0 = f0_hz;
    c->sample_period = 1.0 / sample_rate_hz;
    c->window = 2 * step_nsamp;
    c->fft_size = 1 << order;
    try {
        const auto S = std::size_t(step_nsamp), W = 2 * S, N = std::size_t(c->fft_size);
        c->ibuf.assign(W, 0.0f);
        c->ir_t.assign(W, 0.0f);
        for (auto *half : {&c->f_realp, &c->f_imagp, &c->c_realp, &c->c_imagp})
            half->assign(N / 2, 0.0f);
        c->c_t.assign(N, 0.0f);
        c->energies.assign(S, 0.0);
        c->cn_t.assign(S, 0.0f);
        c->regions.assign(N / 20, qo_sst_region{});
    } catch (const std::bad_alloc &) {
        kd_log_d("%s -- couldn't malloc() me", __func__);
        return QO_SST_FAILED;
    }
    *context = c.release();
    return QO_SST_OK;
}

qo_sst_status qo_sst__destroy(qo_sst_t *context)
{
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", __func__);
        return QO_SST_FAILED;
    }
    delete context;
    return QO_SST_OK;
}

qo_sst_status qo_sst__set_foo(qo_sst_t *context, float foo)
{
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", __func__);
        return QO_SST_FAILED;
    }
    if (!(foo >= 0)) {
        kd_log_d("%s -- error: specified foo is %f; it should be >= 0.0", __func__, double(foo));
        return QO_SST_FAILED;
    }
    context->foo = foo;
    return QO_SST_OK;
}

qo_sst_status qo_sst__set_output_destination(qo_sst_t *context, qo_sst_destination_t destination, void *user)
{
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", __func__);
        return QO_SST_FAILED;
    }
    context->destination = destination;
    context->destination_user = user;
    return QO_SST_OK;
}

// Analyses whenever the window is full, so one call may run several analyses or none. The first
// needs 2S samples, each later one S more. With S = 512, 1500 samples into an empty window run one
// analysis at 1024 and leave 988 held: 512 kept and 476 new.
qo_sst_status qo_sst__process_input_samples(qo_sst_t *context, const float *samples, int in_n_samp, int64_t time_stamp)
{
    if (!context) {
        kd_log_d("%s -- error: specified module context is NULL", __func__);
        return QO_SST_FAILED;
    }
    if (!samples) {
        kd_log_d("%s -- error: specified input sample array is NULL", __func__);
        return QO_SST_FAILED;
    }
    if (in_n_samp <= 0) {
        kd_log_d("%s -- error: specified in_n_samp is %i; it should be greater than zero", __func__, in_n_samp);
        return QO_SST_FAILED;
    }
    qo_sst_t *c = context;
    int done = 0;
    while (done < in_n_samp) {
        const int piece = std::min(c->window - c->fill, in_n_samp - done);
        std::copy(samples + done, samples + done + piece, c->ibuf.begin() + c->fill);
        c->fill += piece;
        done += piece;
        if (c->fill < c->window)
            break;
        // done already counts this piece, so the stamp is that of the window's last sample, even
        // if the window began in an earlier call.
        sstAnalyse(c, time_stamp + done - 1);
        std::copy(c->ibuf.begin() + c->step, c->ibuf.end(), c->ibuf.begin());
        c->fill = c->step;
    }
    return QO_SST_OK;
}
