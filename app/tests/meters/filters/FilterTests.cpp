/*
 * Checks audio filters by what they do to a signal and by how they follow the trace that owns
 * them. Response tests build a bound trace, run steady sines through its filter and compare the
 * measured gain in decibels with tables or limits. Other tests look at coefficients and sample
 * history directly, at the class names and keys accepted from stored properties, and at the
 * observer link through which a change on the trace reaches its filter. The last test swaps
 * filters on one thread while another analyses. Filters are reached as raw pointers from the
 * trace, so a trace must outlive its use and a pointer must not be used after a class change.
 */
#include "audio/ZEPAudioBufferList.h"
#include "meters/filters/AWeightingFilter.h"
#include "meters/filters/BiquadFilter.h"
#include "meters/filters/DCFilter.h"
#include "meters/filters/FilteredMeterTrace.h"
#include "meters/filters/LeqKFilter.h"
#include "meters/model/Meter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// A trace with a filter, bound and initialised for a rate.
std::shared_ptr<FilteredMeterTrace> traceWith(const char *filterClass, double sampleRate, float frequency = 1000,
                                              float bandwidth = 2)
{
    auto trace = std::make_shared<FilteredMeterTrace>();
    trace->setFilterClassName(QString::fromLatin1(filterClass));
    trace->setFilterEnabled(true);
    trace->setFilterFrequency(frequency);
    trace->setFilterBandwidth(bandwidth);
    trace->setSampleRate(sampleRate);
    return trace;
}

// The filter's gain in dB for a steady sine: blocks of 512 frames, two
// seconds to settle, RMS of the last second against the input's.
double responseInDecibels(Filter &filter, double frequency, double sampleRate)
{
    // One filter is measured at many frequencies in turn; without the reset, the history of the
    // previous sine would run into this one.
    filter.reset();
    const auto total = quint64(3 * sampleRate);
    // Only blocks that start at or after this frame count. At 48000 Hz that is frame 96000, so the
    // first block measured starts at 188 * 512 = 96256.
    const auto measureFrom = quint64(2 * sampleRate);
    std::vector<float> block(512);
    double inEnergy = 0, outEnergy = 0;
    for (quint64 start = 0; start < total; start += block.size()) {
        // The phase comes from the absolute frame number, so the sine runs on across block borders
        // without a jump.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(start + i) / sampleRate));
        // The filter works in place, so the input is copied first to have something to compare
        // with.
        std::vector<float> input = block;
        filter.process(block.data(), block.size());
        if (start >= measureFrom)
            for (std::size_t i = 0; i < block.size(); ++i) {
                inEnergy += double(input[i]) * double(input[i]);
                outEnergy += double(block[i]) * double(block[i]);
            }
    }
    // Both sums cover the same frames, so the frame count cancels out. Half the amplitude gives a
    // quarter of the energy, which is about -6.02 dB.
    return 10 * std::log10(outEnergy / inEnergy);
}

// One table row: a sine's frequency in Hz and the gain expected there, relative to the unfiltered
// input.
struct Reference
{
    double frequency;
    double decibels;
};

// Measures every row on the same filter. The fatal assertion leaves only this helper, so a class
// name that gives no filter is reported and the calling test goes on with its next curve.
void expectCurve(const char *filterClass, double sampleRate, const std::vector<Reference> &table, double tolerance)
{
    auto trace = traceWith(filterClass, sampleRate);
    ASSERT_NE(trace->filter(), nullptr) << filterClass;
    for (const auto &row : table)
        EXPECT_NEAR(responseInDecibels(*trace->filter(), row.frequency, sampleRate), row.decibels, tolerance)
            << filterClass << " at " << row.frequency << " Hz, " << sampleRate << " Hz";
}

} // namespace

// Nominal responses of the standards: IEC 61672-1 (A and C), IEC 60651 (B).
TEST(TraceFilters, WeightingCurvesFollowTheStandardTables)
{
    const std::vector<Reference> a = {{31.5, -39.4}, {63, -26.2}, {100, -19.1}, {250, -8.6},  {500, -3.2},
                                      {1000, 0.0},   {2000, 1.2}, {4000, 1.0},  {8000, -1.1}, {10000, -2.5}};
    const std::vector<Reference> b = {{31.5, -17.1}, {63, -9.3},   {100, -5.6},  {250, -1.3},  {500, -0.3},
                                      {1000, 0.0},   {2000, -0.1}, {4000, -0.7}, {8000, -2.9}, {10000, -4.3}};
    const std::vector<Reference> c = {{31.5, -3.0}, {63, -0.8},   {100, -0.3},  {250, 0.0},   {500, 0.0},
                                      {1000, 0.0},  {2000, -0.2}, {4000, -0.8}, {8000, -3.0}, {10000, -4.4}};
    // The same tables hold at each rate, so coefficients that fit only one rate would show up
    // here.
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        expectCurve("AWeightingFilter", rate, a, 0.35);
        expectCurve("BWeightingFilter", rate, b, 0.35);
        expectCurve("CWeightingFilter", rate, c, 0.35);
    }
}

// ITU-R BS.468-4 weighting table; Leq(M) is the same curve 5.6 dB lower.
TEST(TraceFilters, ITUR468AndLeqMFollowTheBroadcastCurve)
{
    const std::vector<Reference> itu = {{31.5, -29.9}, {63, -23.9},  {100, -19.8},  {200, -13.8},  {400, -7.8},
                                        {800, -1.9},   {1000, 0.0},  {2000, 5.6},   {3150, 9.0},   {4000, 10.5},
                                        {5000, 11.7},  {6300, 12.2}, {7100, 12.0},  {8000, 11.4},  {9000, 10.1},
                                        {10000, 8.1},  {12500, 0.0}, {14000, -5.3}, {16000, -11.7}};
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        expectCurve("ITUR468Filter", rate, itu, 1.0);
        // The whole curve is allowed 1 dB, but its peak is held to 0.1 dB.
        expectCurve("ITUR468Filter", rate, {{6300, 12.2}}, 0.1);
        auto itu468 = traceWith("ITUR468Filter", rate);
        auto leqM = traceWith("LeqMFilter", rate);
        // The two filters are compared with each other and not with the table, so their shared
        // deviation cancels and 0.01 dB is enough. At 6300 Hz, 12.2 dB becomes about 6.6 dB.
        for (double frequency : {100.0, 1000.0, 6300.0, 12500.0})
            EXPECT_NEAR(responseInDecibels(*leqM->filter(), frequency, rate),
                        responseInDecibels(*itu468->filter(), frequency, rate) - 5.6, 0.01)
                << frequency << " Hz, " << rate << " Hz";
    }
    // A rate the sections are not made for passes the signal unchanged.
    expectCurve("ITUR468Filter", 32000, {{6300, 0.0}, {100, 0.0}}, 1e-6);
    // The 5.6 dB offset is absent here too: the expected gain is 0 and not -5.6.
    expectCurve("LeqMFilter", 32000, {{6300, 0.0}}, 1e-6);
}

// The K weighting of ITU-R BS.1770-4: the response of its two published
// reference biquads at 48 kHz (evaluated with scipy.signal.freqz).
TEST(TraceFilters, KWeightingFollowsTheLoudnessReference)
{
    // This curve is not normalised to 0 dB at 1000 Hz; it has 0.70 dB there.
    const std::vector<Reference> k = {{40, -5.57},  {100, -1.13}, {1000, 0.70},
                                      {2000, 3.07}, {4000, 3.97}, {10000, 4.04}};
    expectCurve("LeqKFilter", 48000, k, 0.3);
}

TEST(TraceFilters, SecondOrderDesignsFollowTheTraceParameters)
{
    auto trace = traceWith("LowpassFilter", 48000, 1000, 2);
    Filter &lowpass = *trace->filter();
    EXPECT_NEAR(responseInDecibels(lowpass, 100, 48000), 0.0, 0.2);
    // 10000 Hz is a decade above the cutoff, where a second-order slope has fallen by roughly 40
    // dB, so the limit of -30 leaves room.
    EXPECT_LT(responseInDecibels(lowpass, 10000, 48000), -30.0);
    // A new frequency on the bound trace recomputes at once.
    const auto before = static_cast<BiquadFilter &>(lowpass).coefficients();
    trace->setFilterFrequency(4000);
    EXPECT_NE(static_cast<BiquadFilter &>(lowpass).coefficients(), before);
    // 2000 Hz is an octave above the old cutoff and an octave below the new one, so a loss under 1
    // dB shows that the new coefficients are in use.
    EXPECT_GT(responseInDecibels(lowpass, 2000, 48000), -1.0);

    auto highpass = traceWith("HighpassFilter", 48000, 1000, 2);
    EXPECT_LT(responseInDecibels(*highpass->filter(), 100, 48000), -30.0);
    auto bandpass = traceWith("BandpassFilter", 48000, 1000, 1);
    EXPECT_NEAR(responseInDecibels(*bandpass->filter(), 1000, 48000), 0.0, 0.2);
    EXPECT_LT(responseInDecibels(*bandpass->filter(), 100, 48000), -15.0);

    // The plain biquad designs nothing: zero coefficients give zeros.
    auto plain = traceWith("BiquadFilter", 48000);
    // The block starts at 0.5, so the zeros expected below can only come from the filter.
    std::vector<float> block(64, 0.5f);
    plain->filter()->process(block.data(), block.size());
    EXPECT_EQ(block, std::vector<float>(64, 0.0f));
    // The RLB high-pass ignores the trace's frequency.
    auto rlb = traceWith("LeqRLBFilter", 48000, 5000, 7);
    // The trace asks for 5000 and 7, which must not show in the result. Equality is exact because
    // both sides should come from the same design calculation.
    EXPECT_EQ(static_cast<BiquadFilter &>(*rlb->filter()).coefficients(),
              BiquadFilter::design(BiquadFilter::Shape::Highpass, 48000, 33, 2.8));
}

TEST(TraceFilters, ShortAndDisabledBlocks)
{
    auto lowpass = traceWith("LowpassFilter", 48000);
    auto &biquad = static_cast<BiquadFilter &>(*lowpass->filter());
    float one[] = {0.7f};
    biquad.process(one, 1);
    EXPECT_EQ(one[0], 0.7f) << "one frame passes even when enabled";

    lowpass->setFilterEnabled(false);
    float block[] = {0.1f, 0.25f, 0.5f};
    biquad.process(block, 3);
    // A disabled biquad leaves the samples alone but still records them, newest first: after 0.1,
    // 0.25, 0.5 the history holds 0.5 and then 0.25. Input and output histories match because the
    // output is the input, so enabling it again continues from the current signal.
    EXPECT_EQ(block[2], 0.5f);
    EXPECT_EQ(biquad.state().x[0], 0.5f);
    EXPECT_EQ(biquad.state().y[0], 0.5f);
    EXPECT_EQ(biquad.state().x[1], 0.25f);
    EXPECT_EQ(biquad.state().y[1], 0.25f);

    auto dc = traceWith("DCFilter", 48000);
    dc->setFilterEnabled(false);
    float dcBlock[] = {0.3f, -0.2f};
    dc->filter()->process(dcBlock, 2);
    // The DC filter keeps one sample of each history, so only the last frame, -0.2, remains.
    EXPECT_EQ(static_cast<DCFilter *>(dc->filter())->x(), -0.2f);
    EXPECT_EQ(static_cast<DCFilter *>(dc->filter())->y(), -0.2f);
    EXPECT_FLOAT_EQ(static_cast<DCFilter *>(dc->filter())->c0(), float(1 - 126.0 / 48000));

    auto a = traceWith("AWeightingFilter", 48000);
    // These frames pass while the filter is enabled, to give the cascade a state worth comparing.
    // Unlike the biquad, it does not follow the signal when disabled.
    float warm[] = {0.5f, 0.4f, 0.3f};
    a->filter()->process(warm, 3);
    const auto state = static_cast<AWeightingFilter *>(a->filter())->z();
    a->setFilterEnabled(false);
    float passing[] = {0.9f, 0.8f};
    a->filter()->process(passing, 2);
    EXPECT_EQ(passing[0], 0.9f);
    EXPECT_EQ(static_cast<AWeightingFilter *>(a->filter())->z(), state) << "disabled cascade keeps its state";
}

TEST(TraceFilters, ClassNamesOfCurrentAndOlderDocuments)
{
    // Older documents keep the filter in a nested dictionary with prefixed class names, and that
    // dictionary takes precedence over the current keys. Settings that are absent or of the wrong
    // type leave the filter disabled and its frequency at 0.
    struct Case
    {
        const char *why;
        QVariantMap properties;
        const char *className; // of the filter made; null for none
        bool enabled;
        float frequency;
    } cases[] = {
        {"current keys",
         {{"filterClassName", "HighpassFilter"}, {"filterEnabled", true}, {"filterFrequency", 250.0}},
         "HighpassFilter",
         true,
         250},
        {"older K name",
         {{"Filter", QVariantMap{{"class", "QVKFilter"}, {"active", true}, {"frequency", 80}}}},
         "LeqKFilter",
         true,
         80},
        {"older weighting name",
         {{"Filter", QVariantMap{{"class", "QVAWeightedFilter"}}}},
         "AWeightingFilter",
         false,
         0},
        {"older RLB name", {{"Filter", QVariantMap{{"class", "QVRLBFilter"}}}}, "LeqRLBFilter", false, 0},
        {"older plain name",
         {{"Filter", QVariantMap{{"class", "QVLowpassFilter"}, {"active", 1}}}},
         "LowpassFilter",
         true,
         0},
        {"older dictionary wins",
         {{"filterClassName", "DCFilter"}, {"Filter", QVariantMap{{"class", "QVBandpassFilter"}}}},
         "BandpassFilter",
         false,
         0},
        {"no filter class", {{"filterClassName", "QWidget"}}, nullptr, false, 0},
        {"no filter of a meter class", {{"filterClassName", "Meter"}}, nullptr, false, 0},
        {"name shorter than a prefix", {{"Filter", QVariantMap{{"class", "K"}}}}, nullptr, false, 0},
        {"wrong types are ignored",
         {{"filterClassName", 5}, {"filterFrequency", "loud"}, {"Filter", "x"}},
         nullptr,
         false,
         0},
    };
    for (const auto &c : cases) {
        // A fresh trace for each case, so that no filter or setting carries over from the one
        // before.
        auto trace = std::make_shared<FilteredMeterTrace>();
        trace->setProperties(c.properties);
        if (c.className) {
            // Fatal, because the next line dereferences the filter.
            ASSERT_NE(trace->filter(), nullptr) << c.why;
            EXPECT_EQ(trace->filter()->className(), QString::fromLatin1(c.className)) << c.why;
        } else {
            EXPECT_EQ(trace->filter(), nullptr) << c.why;
        }
        EXPECT_EQ(trace->isFilterEnabled(), c.enabled) << c.why;
        EXPECT_EQ(trace->filterFrequency(), c.frequency) << c.why;
    }
}

TEST(TraceFilters, BindingAndReplacing)
{
    auto trace = std::make_shared<FilteredMeterTrace>();
    int announcements = 0;
    trace->addObserver(QStringLiteral("filter"), [&](const ZEPObservedChange &) { ++announcements; });
    trace->setFilterClassName(QStringLiteral("LowpassFilter"));
    Filter *first = trace->filter();
    EXPECT_EQ(first->trace(), trace.get());
    trace->setFilterClassName(QStringLiteral("LowpassFilter"));
    EXPECT_EQ(trace->filter(), first) << "the same name keeps the filter";
    // Setting the same name again must not notify observers either.
    EXPECT_EQ(announcements, 1);

    // Binding the same trace twice observes once: one recomputation per change.
    struct CountingFilter : BiquadFilter
    {
        int updates = 0;
        // Counts calls in place of designing coefficients. The total of 1 expected below also
        // means that binding alone does not call this.
        void updateCoefficients() override { ++updates; }
    } counting;
    counting.setTrace(trace.get());
    counting.setTrace(trace.get());
    trace->setFilterBandwidth(3);
    EXPECT_EQ(counting.updates, 1);
    counting.setTrace(nullptr);
    trace->setSampleRate(48000);
    EXPECT_EQ(counting.updates, 1) << "a detached filter hears nothing";

    trace->setFilterClassName(QStringLiteral("DCFilter"));
    // Only the two real replacements were announced; the bandwidth and sample rate changes in
    // between were not.
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(trace->filter()->className(), QStringLiteral("DCFilter"));
}

namespace {

// Ignores the audio it is given and filters a silent block of its own, so each analysis pass is
// certain to use the current filter.
class FilteringProbeTrace : public FilteredMeterTrace
{
public:
    void analyze(const ZEPAudioBufferList &) noexcept override
    {
        float block[64] = {};
        filterBlock(block, 64);
        // Counted after filtering, so a nonzero value means that at least one pass has gone
        // through the filter call. It is atomic because the main thread reads it.
        ++blocks;
    }
    std::atomic<int> blocks{0};
};

} // namespace

// The render thread keeps filtering while the main thread replaces the
// filter: the swap waits for the analysis pass, and the old filter is
// released only after it (run under a sanitizer to see a failure).
TEST(TraceFilters, ReplacingTheFilterWhileAnalysing)
{
    auto meter = Meter::make<Meter>();
    ASSERT_TRUE(meter);
    auto trace = std::make_shared<FilteringProbeTrace>();
    meter->insertObject(trace, 0);
    auto buffer = ZEPAudioBufferList::create(1, 64);
    std::atomic<bool> stop{false};
    std::thread render([&] {
        while (!stop.load())
            meter->analyze(*buffer);
    });
    // Without this wait, all the swaps could be over before the render thread had made its first
    // pass.
    while (trace->blocks.load() == 0)
        std::this_thread::yield();
    const char *names[] = {"LowpassFilter", "AWeightingFilter", "ITUR468Filter", "LeqKFilter", "DCFilter"};
    // Neighbouring names differ, so every call really replaces the filter. The last index is 499,
    // and 499 % 5 = 4 leaves DCFilter, as checked at the end.
    for (int i = 0; i < 500; ++i)
        trace->setFilterClassName(QString::fromLatin1(names[i % 5]));
    // The flag must be set before the join, or the render loop would never end. The join in turn
    // must come before the meter and buffer it uses go out of scope.
    stop = true;
    render.join();
    EXPECT_EQ(trace->filter()->className(), QStringLiteral("DCFilter"));
}
