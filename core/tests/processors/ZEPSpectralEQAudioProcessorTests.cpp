/*
 * Tests the equaliser at two levels: the bands' gain curves and stored form on their own, then the
 * processor that combines bands into one filter. Adding or removing a band only changes the list;
 * update() turns the list into the requested and actual responses and decides whether audio is
 * filtered at all. The audio tests play an impulse through a chain and read delay and gain from
 * what comes out. The settings test connects the buses by hand to provoke a refused
 * initialisation.
 */
#include "support/SamplePlayer.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"
#include "processors/ZEPSpectralEQAudioProcessor.h"
#include "processors/ZEPSpectralEQAudioProcessorBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Band = ZEPSpectralEQAudioProcessorBand;
using Lowpass = ZEPSpectralEQAudioProcessorBandLowpass;
using Highpass = ZEPSpectralEQAudioProcessorBandHighpass;
using Bandpass = ZEPSpectralEQAudioProcessorBandBandpass;
using LowShelf = ZEPSpectralEQAudioProcessorBandLowShelf;
using HighShelf = ZEPSpectralEQAudioProcessorBandHighShelf;

// sample player -> equaliser -> head, mono at 48 kHz in blocks of 256.
struct EqualiserChain
{
    // The resolution is the base-2 logarithm of the FFT length: 10 gives 1024 points and 513
    // response values.
    explicit EqualiserChain(quint64 resolution = 10)
        : chain("SamplePlayerGenerator",
                {QVariantMap{{"class", "ZEPSpectralEQAudioProcessor"}, {"resolution", resolution}}}, 1, 256)
    {
    }
    ZEPSpectralEQAudioProcessor *eq() const { return chain.processorAs<ZEPSpectralEQAudioProcessor>(0); }
    std::vector<float> play(const std::vector<float> &samples)
    {
        // Rewinding the position lets one chain play several signals in turn. The equaliser is not
        // reset between them.
        SamplePlayer::of(chain)->channels = {samples};
        SamplePlayer::of(chain)->position = 0;
        std::vector<float> out;
        // Whole blocks are rendered, so the result is as long as the input only when that length
        // is a multiple of 256, as it is for the 512, 2048 and 32768 samples used below.
        for (std::size_t done = 0; done < samples.size(); done += 256) {
            const ZEPAudioBufferList &block = chain.renderBlock(256);
            out.insert(out.end(), block.channel(0), block.channel(0) + 256);
        }
        return out;
    }
    TimeLineChain chain;
};

// The length must be at least 1, since the first sample is written unconditionally.
std::vector<float> eqImpulse(std::size_t length)
{
    std::vector<float> samples(length, 0.0f);
    samples[0] = 1.0f;
    return samples;
}

} // namespace

// The gains of each kind at their defaults (and a few set values).
TEST(ZEPSpectralEQAudioProcessorBand, Gains)
{
    auto lowpass = std::make_shared<Lowpass>();
    auto highpass = std::make_shared<Highpass>();
    auto bandpass = std::make_shared<Bandpass>();
    bandpass->setScalar(2);
    auto spread = std::make_shared<Bandpass>();
    spread->setScalar(2);
    spread->setSpread(1);
    auto lowShelf = std::make_shared<LowShelf>();
    lowShelf->setScalar(0.5);
    auto highShelf = std::make_shared<HighShelf>();
    highShelf->setScalar(4);
    // Slopes are straight lines in octaves against the logarithm of the gain. The band-pass of
    // scalar 2 falls from 2 at 1000 Hz to 1 an octave away, so half an octave away, at 707.1 Hz,
    // it gives the square root of 2. The high shelf of 4 likewise gives 2 there. A spread of 1
    // removes the slope: the full gain holds up to the band's edges and drops to 1 just beyond
    // them.
    const struct
    {
        // Plain pointers suffice because the shared pointers above outlive the table.
        const Band *band;
        double frequency, gain;
    } rows[] = {
        {lowpass.get(), 1000, 1},
        {lowpass.get(), 2000, 0.5},
        {lowpass.get(), 4000, 0.25},
        {highpass.get(), 500, 0.5},
        {highpass.get(), 0, 1e-5},
        {highpass.get(), 1000, 1},
        {bandpass.get(), 1000, 2},
        {bandpass.get(), 500, 1},
        {bandpass.get(), 2000, 1},
        {bandpass.get(), 8000, 1},
        {bandpass.get(), 707.1068, std::sqrt(2.0)},
        {bandpass.get(), 1414.2136, std::sqrt(2.0)},
        {spread.get(), 501, 2},
        {spread.get(), 1999, 2},
        {spread.get(), 2001, 1},
        {lowShelf.get(), 100, 0.5},
        {lowShelf.get(), 1000, 0.5},
        {lowShelf.get(), 1414.2136, std::sqrt(0.5)},
        {lowShelf.get(), 2001, 1},
        {highShelf.get(), 499, 1},
        {highShelf.get(), 707.1068, 2},
        {highShelf.get(), 1000, 4},
        {highShelf.get(), 9000, 4},
    };
    for (const auto &row : rows)
        EXPECT_NEAR(row.band->scalarForFrequency(row.frequency), row.gain, 1e-5 * std::max(1.0, row.gain))
            << row.band->className().toStdString() << " at " << row.frequency;
}

// Stored dictionaries make the named kind through its setters (which
// keep values in range), and a name that is no band makes none.
TEST(ZEPSpectralEQAudioProcessorBand, StoredFormAndSetterRules)
{
    // Scalar and width lose their sign, while spread is limited to 1 and frequency to 0 from
    // below.
    auto bandpass = std::make_shared<Bandpass>();
    bandpass->setScalar(-3);
    bandpass->setWidth(-0.5);
    bandpass->setSpread(3);
    bandpass->setFrequency(-10);
    EXPECT_EQ(bandpass->scalar(), 3);
    EXPECT_EQ(bandpass->width(), 0.5);
    EXPECT_EQ(bandpass->spread(), 1);
    EXPECT_EQ(bandpass->frequency(), 0);
    // The values stored differ from the defaults, so a property missing from the dictionary would
    // show in the copy.
    bandpass->setFrequency(250);
    bandpass->setEnabled(false);
    const auto copy = Band::bandWithProperties(bandpass->properties());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->properties(), bandpass->properties());
    EXPECT_FALSE(copy->isEnabled());

    // The slope is limited to 0, the scalar loses its sign, and the unreadable frequency leaves
    // the default of 1000.
    const auto shelf = Band::bandWithProperties(
        {{"class", "ZEPSpectralEQAudioProcessorBandHighShelf"}, {"slope", -2.0}, {"scalar", -0.5}, {"frequency", "x"}});
    ASSERT_TRUE(std::dynamic_pointer_cast<HighShelf>(shelf));
    EXPECT_EQ(std::static_pointer_cast<HighShelf>(shelf)->slope(), 0);
    EXPECT_EQ(std::static_pointer_cast<HighShelf>(shelf)->scalar(), 0.5);
    EXPECT_EQ(std::static_pointer_cast<HighShelf>(shelf)->frequency(), 1000) << "a text is no number";

    // In turn: a class that exists but is no band, an unknown class, no class at all, and a class
    // that is not a name.
    for (const QVariantMap &stored :
         {QVariantMap{{"class", "ZEPSpectralEQAudioProcessor"}}, QVariantMap{{"class", "NoSuchBand"}},
          QVariantMap{{"frequency", 3.0}}, QVariantMap{{"class", 7}}})
        EXPECT_FALSE(Band::bandWithProperties(stored)) << stored.value("class").toString().toStdString();
}

// Without bands, or with only disabled ones, nothing is filtered: no
// delay, latency 0 and an actual response of 1 everywhere.
TEST(ZEPSpectralEQAudioProcessor, FlatResponsePassesUndelayed)
{
    EqualiserChain chain;
    ZEPSpectralEQAudioProcessor *eq = chain.eq();
    ASSERT_TRUE(eq);
    EXPECT_EQ(eq->requestedScalars().size(), 513u);
    EXPECT_FALSE(eq->shouldProcess());
    EXPECT_EQ(eq->latency(), 0u);
    auto disabled = std::make_shared<Lowpass>();
    disabled->setEnabled(false);
    eq->addBand(disabled);
    EXPECT_EQ(disabled->processor(), eq);
    eq->update();
    EXPECT_FALSE(eq->shouldProcess());
    // The comparison is exact: a flat response has to be 1 itself, not the near-1 result of a
    // transform.
    EXPECT_EQ(eq->actualScalars(), std::vector<float>(513, 1.0f));
    const std::vector<float> impulse = eqImpulse(512);
    EXPECT_EQ(chain.play(impulse), impulse);

    // A band taken out shapes the response no more from the next update on.
    auto lowpass = std::make_shared<Lowpass>();
    eq->addBand(lowpass);
    eq->update();
    EXPECT_TRUE(eq->shouldProcess());
    eq->removeBand(lowpass);
    EXPECT_EQ(eq->bands(), (std::vector<std::shared_ptr<ZEPSpectralEQAudioProcessorBand>>{disabled}));
    EXPECT_TRUE(eq->shouldProcess()) << "removal alone does not update";
    eq->update();
    EXPECT_FALSE(eq->shouldProcess());
}

// A low-pass band on the bin grid (bins of 46.875 Hz at resolution 10,
// 2.9296875 Hz at 14): bins up to its corner keep 1, the impulse comes
// out exactly the reported latency late (one sample less than half the
// FFT: the filter's centre), and the response the first filter realises
// follows the requested one. Disabled, the audio passes undelayed while
// the latency stays reported.
TEST(ZEPSpectralEQAudioProcessor, LowpassDelaysByItsReportedLatency)
{
    for (quint64 resolution : {10u, 14u}) {
        SCOPED_TRACE(resolution);
        const quint64 points = quint64(1) << resolution;
        EqualiserChain chain(resolution);
        ZEPSpectralEQAudioProcessor *eq = chain.eq();
        ASSERT_TRUE(eq);
        eq->addBand(std::make_shared<Lowpass>());
        eq->update();
        EXPECT_TRUE(eq->shouldProcess());
        // 511 samples at resolution 10 and 8191 at resolution 14.
        EXPECT_EQ(eq->latency(), points / 2 - 1);
        const std::vector<float> requested = eq->requestedScalars();
        ASSERT_EQ(requested.size(), points / 2 + 1);
        const double binSpacing = 48000.0 / double(points);
        // At resolution 10, bin 21 (984.375 Hz) still has gain 1, while bin 22 (1031.25 Hz) has
        // 1000 / 1031.25 = 0.9697.
        for (std::size_t i = 0; i < requested.size(); ++i)
            ASSERT_FLOAT_EQ(requested[i],
                            double(i) * binSpacing <= 1000 ? 1.0f : float(1000 / (double(i) * binSpacing)))
                << i;
        // The realised filter only approximates the request, hence the wider tolerance.
        const std::vector<float> actual = eq->actualScalars();
        for (std::size_t i = 0; i < actual.size(); ++i)
            ASSERT_NEAR(actual[i], requested[i], 0.03) << i;

        // Twice the FFT length leaves room for the latency and the filter's tail, which the sum
        // below needs in full.
        const std::vector<float> response = chain.play(eqImpulse(2 * points));
        // The strict comparison keeps the earliest of equal peaks.
        std::size_t peak = 0;
        for (std::size_t i = 0; i < response.size(); ++i)
            if (std::fabs(response[i]) > std::fabs(response[peak]))
                peak = i;
        EXPECT_EQ(peak, eq->latency());
        // The sum of an impulse response is its gain at 0 Hz, where the low-pass asks for 1.
        double sum = 0;
        for (float sample : response)
            sum += double(sample);
        EXPECT_NEAR(sum, 1.0, 1e-3) << "the DC gain is 1";

        eq->setEnabled(false);
        // At resolution 14 these 512 samples are shorter than the latency, so output that was
        // still delayed could not match.
        const std::vector<float> impulse = eqImpulse(512);
        EXPECT_EQ(chain.play(impulse), impulse);
        EXPECT_EQ(eq->latency(), points / 2 - 1);
    }
}

// Stored settings round-trip, bands in order; resolutions outside the
// range taken and entries that make no band are skipped; an input of
// another channel count fails initialisation with code 1.
TEST(ZEPSpectralEQAudioProcessor, SettingsAndRefusals)
{
    auto eq = ZEPAudioProcessor::make<ZEPSpectralEQAudioProcessor>();
    ASSERT_TRUE(eq);
    auto shelf = std::make_shared<LowShelf>();
    shelf->setScalar(0.25);
    // Two different kinds, the shelf second, let the check on the restored list show that order is
    // kept.
    eq->addBand(std::make_shared<Highpass>());
    eq->addBand(shelf);
    eq->setQuality(0.5f);
    eq->setResolution(12);
    eq->setEnabled(false);
    const QVariantMap stored = eq->settings();
    auto restored = ZEPAudioProcessor::make<ZEPSpectralEQAudioProcessor>();
    ASSERT_TRUE(restored->setSettings(stored));
    EXPECT_EQ(restored->settings(), stored);
    ASSERT_EQ(restored->bands().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<LowShelf>(restored->bands()[1]));

    // An unusable resolution is not an error: setSettings still succeeds and the 12 restored
    // before stays.
    for (qint64 resolution : {0, 5, 17, 40, 64, -3})
        ASSERT_TRUE(restored->setSettings({{"resolution", resolution}}));
    EXPECT_EQ(restored->resolution(), 12u);
    // The list becomes text, high-pass, processor class, low shelf. Two bands must remain, which
    // also shows that reading replaces the two already held and does not append to them.
    QVariantList bands = stored.value("bands").toList();
    bands.insert(1, QVariantMap{{"class", "ZEPAudioProcessor"}});
    bands.insert(0, QString("not a band"));
    ASSERT_TRUE(restored->setSettings({{"bands", bands}}));
    EXPECT_EQ(restored->bands().size(), 2u);

    ZEPAudioConnection input, output;
    input.setNumberOfChannels(1);
    output.setNumberOfChannels(2);
    output.setSampleRate(48000);
    output.setMaxFrames(256);
    eq->inputBus()->setConnection(&input);
    eq->outputBus()->setConnection(&output);
    ZEPErrorRef error;
    EXPECT_FALSE(eq->initializeForRender(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPSpectralEQAudioProcessorError::ChannelCountMismatch);
    EXPECT_FALSE(error->localizedFailureReason().isEmpty());
    // The same processor initialises once the counts agree, so a refusal does not leave it
    // unusable. Resolution 12 then gives 4096 / 2 + 1 = 2049 values.
    input.setNumberOfChannels(2);
    EXPECT_TRUE(eq->initializeForRender(&error));
    EXPECT_EQ(eq->requestedScalars().size(), 2049u);
    // The connections are destroyed before the processor, so both buses let go of them first.
    eq->inputBus()->setConnection(nullptr);
    eq->outputBus()->setConnection(nullptr);
}
