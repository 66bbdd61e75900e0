/*
 * Exercises the C interface of a gain processor that delays its input, measures its power and
 * applies a gain taken from a table of output power against input power. GdpContext owns one
 * module context and registers itself as the output destination, so finished frames come back
 * through a callback during each processing call and collect in its vectors. The tests feed ramps,
 * sines or constants in calls of various sizes, then compare the collected samples, stamps and
 * final gain with values worked out by hand. A last group covers the refusals and their messages.
 */
#include "processors/kd_dsp_gdp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A context with a destination that keeps every finished frame and its
// time stamp.
struct GdpContext
{
    // The defaults leave room for a table of 97 entries at 48 kHz; tests that depend on the
    // capacity pass their own.
    GdpContext(int channelCount, int frame, int delay, int capacity = 97, double rate = 48000)
        : channels(channelCount), outputs(static_cast<size_t>(channelCount))
    {
        // EXPECT is used because the fatal ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(kd_dsp_gdp__create(channelCount, frame, delay, capacity, &context, rate), KD_DSP_GDP_OK);
        // The module keeps this object's address as the user pointer, so the object must stay
        // where it is while the context lives.
        EXPECT_EQ(kd_dsp_gdp__set_output_destination(context, &GdpContext::keep, this), KD_DSP_GDP_OK);
    }
    ~GdpContext()
    {
        if (context) {
            EXPECT_EQ(kd_dsp_gdp__destroy(context), KD_DSP_GDP_OK);
        }
    }
    // A copy would destroy the same context a second time, and the callback would still write to
    // the original.
    GdpContext(const GdpContext &) = delete;
    GdpContext &operator=(const GdpContext &) = delete;

    // Static, so that it can be passed as a plain C function pointer; the object arrives through
    // the user argument. The samples are copied out during the call, so nothing here relies on the
    // frame pointers afterwards.
    static int keep(void *user, float **frames, int n_channels, int frame_nsamp, int64_t stamp)
    {
        auto *self = static_cast<GdpContext *>(user);
        for (int ch = 0; ch < n_channels; ++ch)
            self->outputs[size_t(ch)].insert(self->outputs[size_t(ch)].end(), frames[ch], frames[ch] + frame_nsamp);
        self->stamps.push_back(stamp);
        return 0;
    }

    // Fixed frames; with `now`, the frame the input ends in as well.
    kd_dsp_gdp_status process(std::vector<std::vector<float>> &input, int64_t stamp = 0, bool now = false)
    {
        // The module takes one pointer per channel. The count per channel is read from the first
        // one, so the input needs at least one channel and all must be equally long.
        std::vector<float *> pointers;
        pointers.reserve(input.size());
        for (auto &channel : input)
            pointers.push_back(channel.data());
        // Both entry points share one signature, so the choice is only which function to call.
        const auto call = now ? kd_dsp_gdp__process_input_samples_now : kd_dsp_gdp__process_input_samples;
        return call(context, pointers.data(), channels, int(input[0].size()), stamp);
    }

    kd_dsp_gdp_t *context = nullptr;
    int channels;
    // One vector per channel, growing over all calls, so that results do not depend on how the
    // input was cut up.
    std::vector<std::vector<float>> outputs;
    // One stamp per finished frame, in order of delivery.
    std::vector<int64_t> stamps;
};

// Samples are multiples of 1/4096, which a float holds exactly at these sizes, so outputs can be
// compared for equality. Counting from 1 keeps the first sample apart from the silence of the
// delay, and adding the channel number reveals swapped channels. Passing the number of samples
// already fed as start continues the ramp over several calls.
std::vector<std::vector<float>> gdpRamp(int channels, int frames, int start = 0)
{
    std::vector<std::vector<float>> ramp(static_cast<size_t>(channels),
                                         std::vector<float>(static_cast<size_t>(frames)));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            ramp[size_t(ch)][size_t(i)] = float(start + i + 1) / 4096.0f + float(ch);
    return ramp;
}

} // namespace

// Without a table the gain is 2^0 = 1: the output is the input delayed by
// half the filter length (rounded up), whatever the channels, frame and call sizes.
TEST(kd_dsp_gdp, WithoutATableTheOutputIsTheInputDelayedByHalfTheFilter)
{
    const struct
    {
        int channels, frame, delay, call;
    } cases[] = {{1, 64, 512, 64}, {2, 100, 16, 37}, {3, 7, 33, 50}, {1, 512, 512, 1}};
    for (const auto &c : cases) {
        GdpContext gdp(c.channels, c.frame, c.delay);
        int fed = 0;
        // Feeding runs past four frames plus the filter length, so the delayed signal surely
        // reaches the output.
        while (fed < 4 * c.frame + c.delay) {
            auto input = gdpRamp(c.channels, c.call, fed);
            ASSERT_EQ(gdp.process(input), KD_DSP_GDP_OK);
            fed += c.call;
        }
        // A length of 33 gives 33 - 16 = 17, and 16 gives 8.
        const int half = c.delay - c.delay / 2; // rounded up
        // Only whole frames come out. In the second case 12 calls of 37 feed 444 samples, of which
        // 400 are delivered and 44 stay inside.
        ASSERT_EQ(gdp.outputs[0].size(), size_t(fed / c.frame * c.frame));
        for (int ch = 0; ch < c.channels; ++ch)
            for (int k = 0; k < int(gdp.outputs[0].size()); ++k) {
                // Zeros fill the delay; sample half then carries the first input value, 1/4096.
                const float expected = k < half ? 0.0f : float(k - half + 1) / 4096.0f + float(ch);
                ASSERT_EQ(gdp.outputs[size_t(ch)][size_t(k)], expected) << "delay " << c.delay << " sample " << k;
            }
        EXPECT_EQ(kd_dsp_gdp__gain(gdp.context), 1.0f);
    }
}

// Fewer samples than a frame finish none; 2F + 1 after that finish two,
// whose stamps (the caller's, less half the filter) differ by F.
TEST(kd_dsp_gdp, FramesAndTheirTimeStamps)
{
    GdpContext gdp(2, 10, 16);
    auto few = gdpRamp(2, 9);
    ASSERT_EQ(gdp.process(few, 1000), KD_DSP_GDP_OK);
    EXPECT_TRUE(gdp.stamps.empty());
    // A new context is needed because the first still holds 9 samples: 21 more would make 30 and
    // finish three frames, not two.
    GdpContext fresh(2, 10, 16);
    auto more = gdpRamp(2, 21);
    ASSERT_EQ(fresh.process(more, 1000), KD_DSP_GDP_OK);
    EXPECT_EQ(fresh.stamps, (std::vector<int64_t>{1000 - 8, 1000 - 8 + 10}));
}

// Processing now hands back every sample of each call, in frames of at
// most the created length stamped where they start; calls of any length
// give the samples that whole frames give, with a moving gain too.
TEST(kd_dsp_gdp, ProcessingNowGivesTheSamplesOfWholeFrames)
{
    GdpContext now(2, 10, 16);
    auto first = gdpRamp(2, 23);
    ASSERT_EQ(now.process(first, 1000, true), KD_DSP_GDP_OK);
    // The 23 samples come out as frames of 10, 10 and 3, the short last one stamped 1012.
    EXPECT_EQ(now.stamps, (std::vector<int64_t>{1000 - 8, 1000 - 8 + 10, 1000 - 8 + 20}));
    EXPECT_EQ(now.outputs[0].size(), 23u);

    // At input power -20 the curve asks for -20, a gain of 1; at 0 it asks for -8, a gain of 2^-4.
    // The gain therefore really moves between quiet and loud parts.
    const float curve[3] = {-20.0f, -12.0f, -8.0f};
    // Both contexts get identical settings, so a difference in output can only come from the size
    // of the calls.
    const auto configured = [&](GdpContext &gdp) {
        EXPECT_EQ(kd_dsp_gdp__set_power_transfer_function(gdp.context, curve, 3, -20, 0), KD_DSP_GDP_OK);
        EXPECT_EQ(kd_dsp_gdp__set_attack_time_constant_sec(gdp.context, 0.001f), KD_DSP_GDP_OK);
        EXPECT_EQ(kd_dsp_gdp__set_release_time_constant_sec(gdp.context, 0.005f), KD_DSP_GDP_OK);
    };
    // Loud and quiet stretches of 500 samples alternate, so attack and release both come into
    // play.
    std::vector<std::vector<float>> signal(1, std::vector<float>(4000));
    for (size_t i = 0; i < signal[0].size(); ++i)
        signal[0][i] = float(std::sin(0.05 * double(i)) * (i % 1000 < 500 ? 0.9 : 0.01));
    // 4000 samples are exactly 40 frames of 100, so whole-frame processing holds nothing back and
    // the two outputs have equal length.
    GdpContext whole(1, 100, 64);
    configured(whole);
    ASSERT_EQ(whole.process(signal), KD_DSP_GDP_OK);
    // The sizes lie below, at and above the frame length; a call of 333 is split into 100, 100,
    // 100 and 33.
    for (int call : {1, 7, 100, 333}) {
        GdpContext cut(1, 100, 64);
        configured(cut);
        for (size_t start = 0; start < signal[0].size(); start += size_t(call)) {
            // The last piece may be shorter: 333 goes into 4000 twelve times and leaves 4.
            const size_t end = std::min(signal[0].size(), start + size_t(call));
            std::vector<std::vector<float>> piece(1, std::vector<float>(signal[0].begin() + std::ptrdiff_t(start),
                                                                        signal[0].begin() + std::ptrdiff_t(end)));
            ASSERT_EQ(cut.process(piece, 0, true), KD_DSP_GDP_OK);
        }
        // Equality is exact, so the gain must take the same steps wherever the calls are cut.
        EXPECT_EQ(cut.outputs[0], whole.outputs[0]) << "calls of " << call;
    }
}

// Every refusal writes its one line and changes nothing.
TEST(kd_dsp_gdp, RefusalsWriteOneLineEach)
{
    // The small capacity of 4 lets a table of 5 entries exceed it, and the two channels let a call
    // with 3 mismatch.
    GdpContext gdp(2, 64, 16, 4);
    float table[5] = {0, 0, 0, 0, 0};
    float *channels[2] = {table, table};
    // Stays null through the whole table of cases, which shows that a refused creation hands out
    // no context.
    kd_dsp_gdp_t *made = nullptr;
    const struct
    {
        std::function<kd_dsp_gdp_status()> call;
        std::string line;
    } cases[] = {
        {[&] { return kd_dsp_gdp__create(1, 1, 1, 2, &made, 0); },
         "kd_dsp_gdp__create -- error: specified sample_rate_hz is 0.000000; it should be greater than zero"},
        {[&] { return kd_dsp_gdp__create(0, 1, 1, 2, &made, 48000); },
         "kd_dsp_gdp__create -- error: specified n_channels is 0; it should be greater than zero"},
        {[&] { return kd_dsp_gdp__create(1, -1, 1, 2, &made, 48000); },
         "kd_dsp_gdp__create -- error: specified frame_nsamp is -1; it should be greater than zero"},
        {[&] { return kd_dsp_gdp__create(1, 1, 0, 2, &made, 48000); },
         "kd_dsp_gdp__create -- error: specified in_delay_nsamp is 0; it should be greater than zero"},
        {[&] { return kd_dsp_gdp__create(1, 1, 1, 1, &made, 48000); },
         "kd_dsp_gdp__create -- error: specified pxf_cap is 1; it should be greater or equal to 2"},
        {[&] { return kd_dsp_gdp__destroy(nullptr); },
         "kd_dsp_gdp__destroy -- error: specified module context is NULL"},
        {[&] { return kd_dsp_gdp__set_attack_time_constant_sec(gdp.context, 0.0009f); },
         "kd_dsp_gdp__set_attack_time_constant_sec -- error: specified set_attack_tau_sec is 0.000900; it should "
         "be >= 0.001"},
        {[&] { return kd_dsp_gdp__set_release_time_constant_sec(gdp.context, -1); },
         "kd_dsp_gdp__set_release_time_constant_sec -- error: specified release_tau_sec is -1.000000; it should be "
         ">= 0.0"},
        {[&] { return kd_dsp_gdp__set_input_power_lpf_wavelength_sec(gdp.context, 0); },
         "kd_dsp_gdp__set_input_power_lpf_wavelength_sec -- error: specified in_pwr_lpf_l_sec is 0.000000; it "
         "should be > 0.0"},
        {[&] { return kd_dsp_gdp__set_power_transfer_function(gdp.context, table, 1, -1, 0); },
         "kd_dsp_gdp__set_power_transfer_function -- error: specified n_el is 1; it should be greater than or "
         "equal to 2"},
        {[&] { return kd_dsp_gdp__set_power_transfer_function(gdp.context, table, 5, -1, 0); },
         "kd_dsp_gdp__set_power_transfer_function -- error: specified n_el is 5; it should be less than or equal "
         "to the capacity specifiedat module creation time, which was4."},
        {[&] { return kd_dsp_gdp__set_power_transfer_function(gdp.context, table, 2, 0, 0); },
         "kd_dsp_gdp__set_power_transfer_function -- error: specified in_pwr_l2o_at_elmin is not less than "
         "specified in_pwr_l2o_at_elmax"},
        {[&] { return kd_dsp_gdp__set_power_transfer_function(gdp.context, nullptr, 2, -1, 0); },
         "kd_dsp_gdp__set_power_transfer_function -- error: specified out_pwr_l2o_array is NULL"},
        {[&] { return kd_dsp_gdp__set_power_transfer_function(gdp.context, table, 2, -INFINITY, 0); },
         "kd_dsp_gdp__set_power_transfer_function -- error: specified in_pwr_l2o_at_elmin and in_pwr_l2o_at_elmax "
         "should be finite"},
        {[&] { return kd_dsp_gdp__set_output_destination(nullptr, nullptr, nullptr); },
         "kd_dsp_gdp__set_output_destination -- error: specified module context is NULL"},
        {[&] { return kd_dsp_gdp__process_input_samples(gdp.context, nullptr, 2, 1, 0); },
         "kd_dsp_gdp__process_input_samples -- error: specified input sample array is NULL"},
        {[&] { return kd_dsp_gdp__process_input_samples(gdp.context, channels, 3, 1, 0); },
         "kd_dsp_gdp__process_input_samples -- error: specified in_n_ch is 3; which does not match the number of "
         "channels specified at module creation time (2)"},
        {[&] { return kd_dsp_gdp__process_input_samples(gdp.context, channels, 2, 0, 0); },
         "kd_dsp_gdp__process_input_samples -- error: specified in_n_samp is 0; it should be greater than zero"},
    };
    for (const auto &c : cases) {
        // Capturing starts right before the call, and the whole captured text is compared, so a
        // second line or a missing newline fails as well.
        testing::internal::CaptureStderr();
        const kd_dsp_gdp_status status = c.call();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line + "\n");
        EXPECT_EQ(status, KD_DSP_GDP_FAILED) << c.line;
        EXPECT_EQ(made, nullptr);
    }
    EXPECT_EQ(kd_dsp_gdp__gain(nullptr), 0.0f);
    // Two entries are the fewest a table may have, and a release of 0 is the lowest accepted, so
    // both calls test the allowed side of a limit refused above.
    float two[2] = {-1, -1};
    EXPECT_EQ(kd_dsp_gdp__set_power_transfer_function(gdp.context, two, 2, -1, 0), KD_DSP_GDP_OK) << "capacity 2";
    EXPECT_EQ(kd_dsp_gdp__set_release_time_constant_sec(gdp.context, 0), KD_DSP_GDP_OK);
}

// A table that maps every input power to one output power settles at the
// gain output - input. Digital silence reads as 2^-23 before the
// logarithm, less half of log2 of the channel count; a release of 0 (the
// gain rising here) settles within a few samples, without NaN.
TEST(kd_dsp_gdp, SettledGainAndSilence)
{
    // Two channels at 0.5 sum to a power of 0.5, whose logarithm is -1; taking off half of log2(2)
    // leaves -1.5. Four silent channels give -23 - 1 = -24.
    const struct
    {
        int channels;
        float sample;
        float release;
        float expectedInput; // log2 of the power the gain is formed from
    } cases[] = {
        {1, 0.0f, 0.01f, -23.0f},
        {2, 0.0f, 0.01f, -23.5f},
        {4, 0.0f, 0.0f, -24.0f},
        {1, 0.5f, 0.0f, -2.0f},
        {2, 0.5f, 0.0f, -2.0f + 1.0f - 0.5f},
    };
    for (const auto &c : cases) {
        GdpContext gdp(c.channels, 256, 64);
        // Equal entries make the output level independent of the input, and the range from -40 to
        // 10 contains every expected input power.
        const float level[2] = {-10.0f, -10.0f};
        ASSERT_EQ(kd_dsp_gdp__set_power_transfer_function(gdp.context, level, 2, -40, 10), KD_DSP_GDP_OK);
        ASSERT_EQ(kd_dsp_gdp__set_attack_time_constant_sec(gdp.context, 0.001f), KD_DSP_GDP_OK);
        ASSERT_EQ(kd_dsp_gdp__set_release_time_constant_sec(gdp.context, c.release), KD_DSP_GDP_OK);
        // One second is a hundred times the longest release used, so the gain has settled by the
        // last frame.
        std::vector<std::vector<float>> input(size_t(c.channels), std::vector<float>(48000, c.sample));
        ASSERT_EQ(gdp.process(input), KD_DSP_GDP_OK);
        // The table works in powers, so the difference is halved to get an amplitude gain. Mono
        // silence gives 2^6.5, about 90.5, and mono 0.5 gives 2^-4 = 0.0625; the tolerance is
        // therefore relative.
        const float expected = std::exp2((-10.0f - c.expectedInput) * 0.5f);
        EXPECT_NEAR(kd_dsp_gdp__gain(gdp.context), expected, expected * 1e-3f) << c.channels << " " << c.sample;
        for (float sample : gdp.outputs[0])
            ASSERT_TRUE(std::isfinite(sample));
    }
}
