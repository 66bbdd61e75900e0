#include "processors/qo_sst.h"

#include "support/SoxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// 2^(-69/12) x 440 Hz: semitone 69 is A4.
constexpr float sstSemitoneZero = float(440.0 * 0.018581361171917516);

struct SstReport
{
    int64_t stamp;
    uint32_t note;
    float semitone;
    float power;
};

// A tracker at 48 kHz that keeps every report.
struct SstTracker
{
    explicit SstTracker(int step = 1024)
    {
        EXPECT_EQ(qo_sst__create(step, &context, 48000, sstSemitoneZero), QO_SST_OK);
        EXPECT_EQ(qo_sst__set_output_destination(context, record, this), QO_SST_OK);
    }
    ~SstTracker() { (void)qo_sst__destroy(context); }
    SstTracker(const SstTracker &) = delete;
    SstTracker &operator=(const SstTracker &) = delete;

    static int record(void *user, int64_t stamp, uint32_t note, float semitone, float power)
    {
        static_cast<SstTracker *>(user)->reports.push_back({stamp, note, semitone, power});
        return 0;
    }
    void feed(const std::vector<float> &samples, int64_t stamp = 0)
    {
        EXPECT_EQ(qo_sst__process_input_samples(context, samples.data(), int(samples.size()), stamp), QO_SST_OK);
    }

    qo_sst_t *context = nullptr;
    std::vector<SstReport> reports;
};

std::vector<float> sstSine(double hertz, std::size_t count, double amplitude = 0.5)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * hertz * double(i) / 48000.0));
    return samples;
}

double sstSemitoneOf(double hertz)
{
    return 69.0 + 12.0 * std::log2(hertz / 440.0);
}

} // namespace

// Tones whose period falls 0.4 samples past a whole lag name their
// semitone within a cent, from 5.7 kHz (a period of 8.4 samples) down to
// 80 Hz: the parabola's vertex lies half the naive step away.
TEST(qo_sst, TonesBetweenLagsReadWithinACent)
{
    for (int m : {8, 12, 19, 50, 200, 600}) {
        const double hertz = 48000.0 / (m + 0.4);
        SCOPED_TRACE(hertz);
        SstTracker tracker;
        tracker.feed(sstSine(hertz, 1024 * 8));
        ASSERT_EQ(tracker.reports.size(), 7u);
        for (const SstReport &report : tracker.reports) {
            EXPECT_EQ(report.note, 1u);
            EXPECT_NEAR(report.semitone, sstSemitoneOf(hertz), 0.01);
        }
    }
}

// sox's sine, sawtooth and square waves (rich in harmonics, the square in
// odd ones only) read their fundamental, never an octave off.
TEST(qo_sst, SoxTonesReadTheirSemitone)
{
    const struct
    {
        const char *shape;
        double hertz;
    } rows[] = {{"sine", 440},     {"sine", 261.6256},   {"sine", 452.8930},    {"sawtooth", 110},
                {"sawtooth", 220}, {"square", 329.6276}, {"triangle", 146.8324}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.shape);
        SCOPED_TRACE(row.hertz);
        const std::vector<float> samples =
            soxtest::soxGenerated({"-r", "48000", "-c", "1", "-t", "f32", "-", "synth", "0.5", row.shape,
                                   QString::number(row.hertz, 'f', 4), "vol", "0.5"});
        ASSERT_EQ(samples.size(), 24000u);
        SstTracker tracker;
        tracker.feed(samples);
        ASSERT_EQ(tracker.reports.size(), 22u);
        for (const SstReport &report : tracker.reports) {
            EXPECT_EQ(report.note, 1u);
            EXPECT_NEAR(report.semitone, sstSemitoneOf(row.hertz), 0.02);
        }
    }
}

// Reports come once the window holds 2S samples, then every S; a steady
// tone keeps its note number, a jump of more than half a semitone or a
// return after an unclear (silent) step advances it, and an unclear step
// reports zeros. The power is log2 of the mean square; the stamp is the
// middle of the newest S samples.
TEST(qo_sst, StepsNotesAndPower)
{
    SstTracker tracker(512);
    std::vector<float> tone = sstSine(440, 1023);
    tracker.feed(tone, 1000);
    EXPECT_TRUE(tracker.reports.empty()) << "one sample short of the window";
    tracker.feed({0.0f}, 2023);
    ASSERT_EQ(tracker.reports.size(), 1u);
    EXPECT_EQ(tracker.reports[0].stamp, 2023 - 256);
    EXPECT_NEAR(tracker.reports[0].power, std::log2(0.5 * 0.25), 0.05) << "a sine's mean square is half its peak's";

    // Five phrases of 2048 samples, the phase running on: A4, 0.3 of a
    // semitone up (the same note), C5, silence, C5 again.
    const double phrases[] = {440, 440 * std::pow(2.0, 0.3 / 12), 523.25, 0, 523.25};
    std::vector<float> samples;
    double phase = 0;
    for (double hertz : phrases)
        for (int i = 0; i < 2048; ++i) {
            samples.push_back(hertz > 0 ? float(0.5 * std::sin(phase)) : 0.0f);
            phase += 2 * std::numbers::pi * hertz / 48000.0;
        }
    SstTracker phrased(512);
    phrased.feed(samples, 0);
    // The note numbers of the steps whose whole window lies in one phrase.
    std::vector<std::vector<uint32_t>> notes(5);
    for (const SstReport &report : phrased.reports) {
        const int64_t last = report.stamp + 256, first = last - 1023;
        if (first / 2048 == last / 2048)
            notes[std::size_t(first / 2048)].push_back(report.note);
    }
    for (const auto &phraseNotes : notes) {
        ASSERT_FALSE(phraseNotes.empty());
        EXPECT_EQ(std::count(phraseNotes.begin(), phraseNotes.end(), phraseNotes[0]), qsizetype(phraseNotes.size()));
    }
    EXPECT_EQ(notes[0][0], 1u);
    EXPECT_EQ(notes[1][0], 1u);
    EXPECT_GT(notes[2][0], 1u);
    EXPECT_EQ(notes[3][0], 0u);
    EXPECT_GT(notes[4][0], notes[2][0]);
    for (const SstReport &report : phrased.reports)
        if (report.note == 0) {
            EXPECT_EQ(report.semitone, 0.0f);
            EXPECT_EQ(report.power, 0.0f);
        }
}

// The argument checks, which leave the context as it was; silence finds
// no lobe and reports an unclear step.
TEST(qo_sst, RefusalsAndSilence)
{
    qo_sst_t *context = reinterpret_cast<qo_sst_t *>(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(qo_sst__create(1024, &context, 0, 10), QO_SST_FAILED);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(qo_sst__create(1024, &context, double(nan), 10), QO_SST_FAILED);
    EXPECT_EQ(qo_sst__create(0, &context, 48000, 10), QO_SST_FAILED);
    EXPECT_EQ(qo_sst__create(-5, &context, 48000, 10), QO_SST_FAILED);
    EXPECT_EQ(qo_sst__create(1024, &context, 48000, 0), QO_SST_FAILED);
    EXPECT_EQ(qo_sst__create(1 << 20, &context, 48000, 10), QO_SST_FAILED) << "beyond the longest FFT";
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(qo_sst__destroy(nullptr), QO_SST_FAILED);
    EXPECT_EQ(qo_sst__set_foo(nullptr, 1), QO_SST_FAILED);
    EXPECT_EQ(qo_sst__set_output_destination(nullptr, nullptr, nullptr), QO_SST_FAILED);
    const float sample = 0;
    EXPECT_EQ(qo_sst__process_input_samples(nullptr, &sample, 1, 0), QO_SST_FAILED);

    SstTracker tracker(256);
    EXPECT_EQ(qo_sst__set_foo(tracker.context, -1), QO_SST_FAILED);
    EXPECT_EQ(qo_sst__set_foo(tracker.context, nan), QO_SST_FAILED);
    EXPECT_EQ(qo_sst__set_foo(tracker.context, 2), QO_SST_OK);
    EXPECT_EQ(qo_sst__process_input_samples(tracker.context, nullptr, 1, 0), QO_SST_FAILED);
    EXPECT_EQ(qo_sst__process_input_samples(tracker.context, &sample, 0, 0), QO_SST_FAILED);
    tracker.feed(std::vector<float>(1024, 0.0f));
    ASSERT_EQ(tracker.reports.size(), 3u);
    for (const SstReport &report : tracker.reports) {
        EXPECT_EQ(report.note, 0u);
        EXPECT_EQ(report.semitone, 0.0f);
    }
}
