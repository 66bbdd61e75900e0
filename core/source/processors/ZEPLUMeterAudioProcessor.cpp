/*
 * Passes audio through and publishes its loudness. render pulls the input into the buffer, takes
 * over a newly requested type, maps the roles to channel pointers and feeds the measurement, whose
 * callback refreshes actualLevel_; level_ then carries that value to other threads. Clients write
 * requestedKind_ and the roles, while kind_ and the window change in rendering or set-up. Until
 * initializeForRender has prepared the measurement, render only passes audio on.
 */
#include "processors/ZEPLUMeterAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"

#include <array>

ZEP_REGISTER_PROCESSOR(ZEPLUMeterAudioProcessor)

const QString ZEPLUMeterMeasurementTypeMomentary = QStringLiteral("momentary");
const QString ZEPLUMeterMeasurementTypeShortTerm = QStringLiteral("shortTerm");
const QString ZEPLUMeterMeasurementTypeIntegrated = QStringLiteral("integrated");

ZEPLUMeterAudioProcessor::ZEPLUMeterAudioProcessor()
{
    for (auto &role : roles_)
        role.store(notFound, std::memory_order_relaxed);
}

ZEPLUMeterAudioProcessor::~ZEPLUMeterAudioProcessor() = default;

bool ZEPLUMeterAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    // Emptied so that the call below cannot return early on an equal text and does store the
    // short-term kind.
    measurementType_.clear();
    setMeasurementType(ZEPLUMeterMeasurementTypeShortTerm);
    return true;
}

ZEPLUMeterAudioProcessor::Kind ZEPLUMeterAudioProcessor::kindOfType(const QString &type) noexcept
{
    if (type == ZEPLUMeterMeasurementTypeMomentary)
        return Kind::Momentary;
    if (type == ZEPLUMeterMeasurementTypeShortTerm)
        return Kind::ShortTerm;
    if (type == ZEPLUMeterMeasurementTypeIntegrated)
        return Kind::Integrated;
    return Kind::None;
}

void ZEPLUMeterAudioProcessor::setMeasurementType(const QString &type)
{
    if (type == measurementType_)
        return;
    measurementType_ = type;
    // The render thread restarts the window itself at its next block.
    requestedKind_.store(kindOfType(type), std::memory_order_release);
}

void ZEPLUMeterAudioProcessor::takeRequestedKind() noexcept
{
    kind_ = requestedKind_.load(std::memory_order_acquire);
    measurement_.restartWindow();
}

ZEPLoudnessMeasurement::Kind ZEPLUMeterAudioProcessor::measuredKind() const noexcept
{
    switch (kind_) {
    case Kind::ShortTerm:
        return ZEPLoudnessMeasurement::Kind::ShortTerm;
    case Kind::Integrated:
        return ZEPLoudnessMeasurement::Kind::Integrated;
    case Kind::Momentary:
    case Kind::None:
        break;
    }
    return ZEPLoudnessMeasurement::Kind::Momentary;
}

bool ZEPLUMeterAudioProcessor::initializeForRender(ZEPErrorRef *)
{
    ZEPAudioConnection *output = outputConnection();
    // The input conforms first, because the channel count and frame limit are read from it below.
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    const ZEPAudioConnection *input = inputConnection();
    const double sampleRate = output ? output->sampleRate() : 0;
    const quint64 channels = input ? input->numberOfChannels() : 0;
    const quint64 maxFrames = input ? input->maxFrames() : 0;
    (void)uninitialize();
    // uninitialize has already dropped the old measurement and level, so returning here leaves a
    // meter that passes audio on unmeasured.
    if (maxFrames == 0 || channels == 0 || !measurement_.prepare(sampleRate))
        return true;
    // Mono still gets 1 for the right, which render's bounds check leaves out; four channels get
    // no surrounds, five or more get 3 and 4. Roles a client set earlier are overwritten.
    const qint64 roles[roleCount] = {0, 1, channels > 2 ? 2 : notFound, channels > 4 ? 3 : notFound,
                                     channels > 4 ? 4 : notFound};
    for (int k = 0; k < roleCount; ++k)
        roles_[k].store(roles[k], std::memory_order_relaxed);
    takeRequestedKind();
    return true;
}

bool ZEPLUMeterAudioProcessor::uninitialize(ZEPErrorRef *)
{
    actualLevel_ = ZEPLoudnessMeasurement::nothingMeasured;
    setLevel(actualLevel_);
    measurement_.release();
    return true;
}

bool ZEPLUMeterAudioProcessor::reset(ZEPErrorRef *)
{
    actualLevel_ = ZEPLoudnessMeasurement::nothingMeasured;
    setLevel(actualLevel_);
    // Cleared, where uninitialize releases it; the roles and the type stay as they are.
    measurement_.clear();
    return true;
}

void ZEPLUMeterAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    // Comes before the early return, so audio passes through even when nothing is measured.
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    if (requestedKind_.load(std::memory_order_acquire) != kind_)
        takeRequestedKind();
    const quint64 frames = buffer.frames();
    if (!measurement_.isPrepared() || frames == 0)
        return;
    // Each role's channel as the measurement's position; a role without a
    // channel of this buffer is left out.
    std::array<const float *, roleCount> positions{};
    for (int k = 0; k < roleCount; ++k) {
        const qint64 channel = roles_[k].load(std::memory_order_relaxed);
        // notFound, the largest qint64, fails this test like any index past the buffer.
        if (channel >= 0 && quint64(channel) < buffer.numberOfChannels())
            positions[size_t(k)] = buffer.channel(quint64(channel));
    }
    measurement_.analyze(positions, frames, measuredKind(), [this] {
        // Without a new reading the last actualLevel_ is published again; with Kind::None it is
        // never overwritten, so the level holds.
        if (kind_ != Kind::None)
            actualLevel_ = measurement_.value();
    });
    setLevel(actualLevel_);
}
