#include "processors/ZEPDynamicsAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"
#include "processors/kd_dsp_gdp.h"

#include <algorithm>
#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPDynamicsAudioProcessor)

namespace {

// log2(10) / 10: decibels to log2 of power.
constexpr float dynamicsDecibelsToLog2 = 0.3321928f;
constexpr float dynamicsTableStart = -96.0f * dynamicsDecibelsToLog2;
// The power low-pass's wavelength: a 100 Hz cut-off.
constexpr float dynamicsLowpassWavelength = 0.01f;
// Two equal poles of time constant t reach 63 % of a step after 2.146 t.
constexpr double dynamicsStepRiseFactor = 2.146;
// The module's shortest attack time constant.
constexpr float dynamicsShortestAttackPole = 0.001f;
constexpr int dynamicsAttackSlot = ZEPDynamicsAudioProcessor::tablePoints;
constexpr int dynamicsReleaseSlot = dynamicsAttackSlot + 1;
constexpr int dynamicsShapingSlot = dynamicsReleaseSlot + 1;

// A side of the curve shapes only with a finite threshold and a positive,
// finite slope other than 1; anything else (a slope of 0 would divide by
// zero) leaves it straight.
bool dynamicsSideShapes(bool enabled, float threshold, float slope) noexcept
{
    return enabled && std::isfinite(threshold) && std::isfinite(slope) && slope > 0 && slope != 1.0f;
}

} // namespace

ZEPDynamicsAudioProcessor::ZEPDynamicsAudioProcessor() = default;

ZEPDynamicsAudioProcessor::~ZEPDynamicsAudioProcessor()
{
    (void)uninitialize(); // frees the module; always succeeds
}

bool ZEPDynamicsAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    setEnabled(true);
    setInputScalar(1.0f);
    setOutputScalar(1.0f);
    setCompressionEnabled(false);
    setExpansionEnabled(false);
    setCompressionThreshold(-12.0f);
    setExpansionThreshold(-36.0f);
    setCompressionSlope(1.0f);
    setExpansionSlope(1.0f);
    setAttackTime(0.01);
    setReleaseTime(0.1);
    return true;
}

ZEPDynamicsAudioProcessor::Curve ZEPDynamicsAudioProcessor::curve() const noexcept
{
    const bool compress = dynamicsSideShapes(isCompressionEnabled(), compressionThreshold(), compressionSlope());
    const bool expand = dynamicsSideShapes(isExpansionEnabled(), expansionThreshold(), expansionSlope());
    Curve result{};
    for (int i = 0; i < tablePoints; ++i) {
        const float in = float(i - (tablePoints - 1));
        float out = in;
        if (compress && in > compressionThreshold())
            out = (in - compressionThreshold()) / compressionSlope() + compressionThreshold();
        if (expand && in < expansionThreshold())
            out = expansionThreshold() - expansionSlope() * (expansionThreshold() - in);
        result.shaping = result.shaping || out != in;
        result.table[i] = out * dynamicsDecibelsToLog2;
    }
    return result;
}

void ZEPDynamicsAudioProcessor::update()
{
    if (!processor_)
        return;
    const Curve shaped = curve();
    shouldProcess_.store(shaped.shaping, std::memory_order_relaxed);
    Published::Values values = published_.latest();
    std::copy(std::begin(shaped.table), std::end(shaped.table), values.begin());
    // The module's poles, so that the set times are the times to 63 %; a
    // time the module would refuse keeps the one in force.
    const float attackPole = float(attackTime() / dynamicsStepRiseFactor);
    const float releasePole = float(releaseTime() / dynamicsStepRiseFactor);
    if (attackPole >= dynamicsShortestAttackPole)
        values[dynamicsAttackSlot] = attackPole;
    if (releasePole >= 0)
        values[dynamicsReleaseSlot] = releasePole;
    values[dynamicsShapingSlot] = shaped.shaping ? 1.0f : 0.0f;
    published_.publish(values);
}

void ZEPDynamicsAudioProcessor::takeOverPublished() noexcept
{
    Published::Values values;
    if (!processor_ || !published_.tryRead(values) || values == active_)
        return;
    active_ = values;
    // Checked when published, so the module takes every value.
    (void)kd_dsp_gdp__set_power_transfer_function(processor_, values.data(), tablePoints, dynamicsTableStart, 0.0f);
    (void)kd_dsp_gdp__set_attack_time_constant_sec(processor_, values[dynamicsAttackSlot]);
    (void)kd_dsp_gdp__set_release_time_constant_sec(processor_, values[dynamicsReleaseSlot]);
    renderShaping_ = values[dynamicsShapingSlot] != 0;
}

float ZEPDynamicsAudioProcessor::currentScalar() const noexcept
{
    return shouldProcess() ? moduleGain_.load(std::memory_order_relaxed) : 1.0f;
}

bool ZEPDynamicsAudioProcessor::initializeForRender(ZEPErrorRef *)
{
    (void)uninitialize();
    ZEPAudioConnection *output = outputConnection();
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    const double rate = output ? output->sampleRate() : 0;
    const quint64 channels = output ? output->numberOfChannels() : 0;
    const quint64 maxFrames = output ? output->maxFrames() : 0;
    // The module counts in ints; larger values are refused as it refuses 0.
    const auto asModuleCount = [](quint64 value) { return value > quint64(INT32_MAX) ? 0 : int(value); };
    if (kd_dsp_gdp__create(asModuleCount(channels), asModuleCount(maxFrames), filterLength, tablePoints, &processor_,
                           rate)
        != KD_DSP_GDP_OK)
        return false;
    channelPointers_.assign(channels, nullptr);
    (void)kd_dsp_gdp__set_output_destination(processor_, processCallback, this); // the context exists
    (void)kd_dsp_gdp__set_input_power_lpf_wavelength_sec(processor_, dynamicsLowpassWavelength);
    Published::Values defaults{};
    defaults[dynamicsAttackSlot] = float(0.01 / dynamicsStepRiseFactor);
    defaults[dynamicsReleaseSlot] = float(0.1 / dynamicsStepRiseFactor);
    published_.publish(defaults);
    active_ = {};
    moduleGain_.store(kd_dsp_gdp__gain(processor_), std::memory_order_relaxed);
    update();
    takeOverPublished();
    return true;
}

bool ZEPDynamicsAudioProcessor::uninitialize(ZEPErrorRef *)
{
    if (processor_)
        (void)kd_dsp_gdp__destroy(processor_); // not null: cannot fail
    processor_ = nullptr;
    moduleGain_.store(0.0f, std::memory_order_relaxed);
    return true;
}

void ZEPDynamicsAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    if (!isEnabled())
        return;
    buffer.scale(inputScalar());
    takeOverPublished();
    const quint64 channels = buffer.numberOfChannels();
    if (renderShaping_ && processor_ && channels == channelPointers_.size() && buffer.frames() > 0
        && buffer.frames() <= quint64(INT32_MAX)) {
        for (quint64 ch = 0; ch < channels; ++ch)
            channelPointers_[ch] = buffer.channel(ch);
        processingBuffer_ = &buffer;
        processedFrames_ = 0;
        // The module hands back the whole block, 256 frames late, in one
        // frame or several: the same samples whatever the block's length.
        (void)kd_dsp_gdp__process_input_samples_now(processor_, channelPointers_.data(), int(channels),
                                                    int(buffer.frames()), 0); // arguments checked above
        processingBuffer_ = nullptr;
        moduleGain_.store(kd_dsp_gdp__gain(processor_), std::memory_order_relaxed);
    }
    buffer.scale(outputScalar());
}

int ZEPDynamicsAudioProcessor::processCallback(void *user, float **frames, int channels, int frame_nsamp, int64_t)
{
    static_cast<ZEPDynamicsAudioProcessor *>(user)->didProcess(frames, channels, frame_nsamp);
    return 0;
}

void ZEPDynamicsAudioProcessor::didProcess(float **frames, int channels, int frame_nsamp) noexcept
{
    if (!processingBuffer_)
        return;
    const quint64 count = std::min(quint64(channels), processingBuffer_->numberOfChannels());
    const quint64 room = processingBuffer_->frames() - std::min(processedFrames_, processingBuffer_->frames());
    const quint64 length = std::min(quint64(std::max(frame_nsamp, 0)), room);
    for (quint64 ch = 0; ch < count; ++ch)
        std::copy_n(frames[ch], length, processingBuffer_->channel(ch) + processedFrames_);
    processedFrames_ += length;
}

QVariantMap ZEPDynamicsAudioProcessor::settings() const
{
    QVariantMap stored = ZEPAudioProcessor::settings();
    stored.insert(Key::enabled, isEnabled());
    stored.insert(Key::inputScalar, double(inputScalar()));
    stored.insert(Key::outputScalar, double(outputScalar()));
    stored.insert(Key::compressionEnabled, isCompressionEnabled());
    stored.insert(Key::expansionEnabled, isExpansionEnabled());
    stored.insert(Key::compressionThreshold, double(compressionThreshold()));
    stored.insert(Key::expansionThreshold, double(expansionThreshold()));
    stored.insert(Key::compressionSlope, double(compressionSlope()));
    stored.insert(Key::expansionSlope, double(expansionSlope()));
    stored.insert(Key::attackTime, attackTime());
    stored.insert(Key::releaseTime, releaseTime());
    return stored;
}

bool ZEPDynamicsAudioProcessor::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::setSettings(settings, error))
        return false;
    const auto apply = [&settings](const QString &key, auto setter) {
        const auto found = settings.constFind(key);
        if (found != settings.constEnd())
            setter(*found);
    };
    apply(Key::enabled, [this](const QVariant &v) { setEnabled(v.toBool()); });
    apply(Key::inputScalar, [this](const QVariant &v) { setInputScalar(v.toFloat()); });
    apply(Key::outputScalar, [this](const QVariant &v) { setOutputScalar(v.toFloat()); });
    apply(Key::compressionEnabled, [this](const QVariant &v) { setCompressionEnabled(v.toBool()); });
    apply(Key::expansionEnabled, [this](const QVariant &v) { setExpansionEnabled(v.toBool()); });
    apply(Key::compressionThreshold, [this](const QVariant &v) { setCompressionThreshold(v.toFloat()); });
    apply(Key::expansionThreshold, [this](const QVariant &v) { setExpansionThreshold(v.toFloat()); });
    apply(Key::compressionSlope, [this](const QVariant &v) { setCompressionSlope(v.toFloat()); });
    apply(Key::expansionSlope, [this](const QVariant &v) { setExpansionSlope(v.toFloat()); });
    apply(Key::attackTime, [this](const QVariant &v) { setAttackTime(v.toDouble()); });
    apply(Key::releaseTime, [this](const QVariant &v) { setReleaseTime(v.toDouble()); });
    return true;
}
