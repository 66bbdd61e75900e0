#include "processors/ZEPLUMeterAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>
#include <cmath>
#include <numeric>

ZEP_REGISTER_PROCESSOR(ZEPLUMeterAudioProcessor)

const QString ZEPLUMeterMeasurementTypeMomentary = QStringLiteral("momentary");
const QString ZEPLUMeterMeasurementTypeShortTerm = QStringLiteral("shortTerm");
const QString ZEPLUMeterMeasurementTypeIntegrated = QStringLiteral("integrated");

namespace {

constexpr float luMeterFloor = -96.0f;
constexpr double luMeterTarget = 23.0; // LU 0 is -23 LUFS
constexpr double luMeterOffset = 0.691; // the K weighting's gain at 1 kHz
constexpr float luMeterAbsoluteGate = -70.0f;
constexpr double luMeterRelativeGate = 10.0;
constexpr float luMeterChannelWeights[] = {1.0f, 1.0f, 1.0f, 1.41f, 1.41f};
constexpr double luMeterStepSeconds = 0.1;
constexpr double luMeterShortTermSeconds = 3.0;
constexpr double luMeterMomentarySeconds = 0.4;

float luMeterWeightedSum(const float (&meanSquares)[5]) noexcept
{
    float sum = 0;
    for (int k = 0; k < 5; ++k)
        sum += luMeterChannelWeights[k] * meanSquares[k];
    return sum;
}

// Mean square of the first `frames` samples.
float luMeterMeanSquare(const float *samples, quint64 frames) noexcept
{
    double sum = 0;
    for (quint64 i = 0; i < frames; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return frames ? float(sum / double(frames)) : 0.0f;
}

} // namespace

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
    // The render thread resizes the window itself at its next block.
    requestedKind_.store(kindOfType(type), std::memory_order_release);
}

void ZEPLUMeterAudioProcessor::updateAccumulationBuffers() noexcept
{
    kind_ = requestedKind_.load(std::memory_order_acquire);
    if (!accumulationBuffer_)
        return;
    const double seconds = kind_ == Kind::ShortTerm ? luMeterShortTermSeconds : luMeterMomentarySeconds;
    // Never beyond the 3 s the window was made with.
    (void)accumulationBuffer_->setFrames(
        std::min(quint64(sampleRate_ * seconds), accumulationBuffer_->capacity() / sizeof(float)));
    accumulationBuffer_->clear();
    accumulationBufferCursor_ = 0;
}

bool ZEPLUMeterAudioProcessor::initializeForRender(ZEPErrorRef *)
{
    ZEPAudioConnection *output = outputConnection();
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    const ZEPAudioConnection *input = inputConnection();
    sampleRate_ = output ? output->sampleRate() : 0;
    const quint64 channels = input ? input->numberOfChannels() : 0;
    const quint64 maxFrames = input ? input->maxFrames() : 0;
    (void)uninitialize();
    if (maxFrames == 0 || channels == 0 || !(sampleRate_ > 0))
        return true;
    weighting_ = ZEPKWeighting::designForSampleRate(sampleRate_);
    shelfHistory_.assign(channels, {});
    highPassHistory_.assign(channels, {});
    filteredBuffer_ = ZEPAudioBufferList::create(channels, maxFrames);
    accumulationBuffer_ = ZEPAudioBufferList::create(roleCount, quint64(luMeterShortTermSeconds * sampleRate_));
    absoluteThresholdBuffer_ = ZEPAudioBufferList::create(roleCount + 1, gatedBlockCapacity);
    relativeThresholdBuffer_ = ZEPAudioBufferList::create(roleCount, gatedBlockCapacity);
    if (!filteredBuffer_ || !accumulationBuffer_ || !absoluteThresholdBuffer_ || !relativeThresholdBuffer_) {
        // A rate too low for a window: measure nothing, as with no frames.
        (void)uninitialize();
        return true;
    }
    const qint64 roles[roleCount] = {0, 1, channels > 2 ? 2 : notFound, channels > 4 ? 3 : notFound,
                                     channels > 4 ? 4 : notFound};
    for (int k = 0; k < roleCount; ++k)
        roles_[k].store(roles[k], std::memory_order_relaxed);
    analysisFrames_ = quint64(sampleRate_ * luMeterStepSeconds);
    analysisCursor_ = 0;
    clearGatedBlocks();
    actualLevel_ = luMeterFloor;
    setLevel(luMeterFloor);
    updateAccumulationBuffers();
    return true;
}

bool ZEPLUMeterAudioProcessor::uninitialize(ZEPErrorRef *)
{
    actualLevel_ = luMeterFloor;
    setLevel(luMeterFloor);
    filteredBuffer_.reset();
    accumulationBuffer_.reset();
    absoluteThresholdBuffer_.reset();
    relativeThresholdBuffer_.reset();
    shelfHistory_.clear();
    highPassHistory_.clear();
    return true;
}

bool ZEPLUMeterAudioProcessor::reset(ZEPErrorRef *)
{
    actualLevel_ = luMeterFloor;
    setLevel(luMeterFloor);
    analysisCursor_ = 0;
    std::fill(shelfHistory_.begin(), shelfHistory_.end(), ZEPKWeighting::History());
    std::fill(highPassHistory_.begin(), highPassHistory_.end(), ZEPKWeighting::History());
    if (filteredBuffer_)
        filteredBuffer_->clear();
    if (accumulationBuffer_) {
        accumulationBuffer_->clear();
        accumulationBufferCursor_ = 0;
    }
    clearGatedBlocks();
    return true;
}

void ZEPLUMeterAudioProcessor::clearGatedBlocks() noexcept
{
    gatedBlocks_ = 0;
    if (absoluteThresholdBuffer_)
        absoluteThresholdBuffer_->clear();
    if (relativeThresholdBuffer_)
        relativeThresholdBuffer_->clear();
}

void ZEPLUMeterAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    if (requestedKind_.load(std::memory_order_acquire) != kind_)
        updateAccumulationBuffers();
    const quint64 n = buffer.frames();
    if (!filteredBuffer_ || n == 0 || analysisFrames_ == 0 || !filteredBuffer_->setFrames(n))
        return;
    const quint64 window = accumulationBuffer_->frames();
    // A rate too low for a 400 ms window has none to walk.
    if (window == 0)
        return;
    filterBlock(buffer);
    for (quint64 offset = 0; offset < n;) {
        const quint64 piece =
            std::min({n - offset, window - accumulationBufferCursor_, analysisFrames_ - analysisCursor_});
        accumulate(offset, piece);
        offset += piece;
        analysisCursor_ += piece;
        accumulationBufferCursor_ += piece;
        if (accumulationBufferCursor_ >= window)
            accumulationBufferCursor_ = 0;
        if (analysisCursor_ >= analysisFrames_) {
            measure();
            analysisCursor_ = 0;
        }
    }
    setLevel(actualLevel_);
}

void ZEPLUMeterAudioProcessor::filterBlock(const ZEPAudioBufferList &buffer) noexcept
{
    const quint64 channels = std::min(buffer.numberOfChannels(), quint64(shelfHistory_.size()));
    const quint64 n = buffer.frames();
    for (quint64 i = 0; i < channels; ++i) {
        float *filtered = filteredBuffer_->channel(i);
        ZEPKWeighting::filterSection(weighting_.shelf, shelfHistory_[i], buffer.channel(i), filtered, n);
        ZEPKWeighting::filterSection(weighting_.highPass, highPassHistory_[i], filtered, filtered, n);
    }
}

void ZEPLUMeterAudioProcessor::accumulate(quint64 offset, quint64 frames) noexcept
{
    const quint64 channels = shelfHistory_.size();
    for (int k = 0; k < roleCount; ++k) {
        const qint64 channel = roles_[k].load(std::memory_order_relaxed);
        if (channel < 0 || quint64(channel) >= channels)
            continue;
        std::copy_n(filteredBuffer_->channel(quint64(channel)) + offset, frames,
                    accumulationBuffer_->channel(quint64(k)) + accumulationBufferCursor_);
    }
}

void ZEPLUMeterAudioProcessor::measure() noexcept
{
    if (kind_ == Kind::None)
        return;
    float meanSquares[roleCount];
    for (int k = 0; k < roleCount; ++k)
        meanSquares[k] = luMeterMeanSquare(accumulationBuffer_->channel(quint64(k)), accumulationBuffer_->frames());
    const float loudness = 10.0f * std::log10(luMeterWeightedSum(meanSquares));
    const float blockLoudness = float(std::max(double(luMeterFloor), double(loudness) - luMeterOffset));
    if (kind_ == Kind::Integrated)
        measureIntegrated(blockLoudness, meanSquares);
    else
        actualLevel_ = float(double(blockLoudness) + luMeterTarget);
}

void ZEPLUMeterAudioProcessor::measureIntegrated(float blockLoudness, const float (&meanSquares)[roleCount]) noexcept
{
    if (blockLoudness < luMeterAbsoluteGate)
        return;
    const quint64 slot = gatedBlocks_ % gatedBlockCapacity;
    ++gatedBlocks_;
    absoluteThresholdBuffer_->channel(0)[slot] = blockLoudness;
    for (int k = 0; k < roleCount; ++k)
        absoluteThresholdBuffer_->channel(quint64(k) + 1)[slot] = meanSquares[k];
    const quint64 count = std::min(gatedBlocks_, gatedBlockCapacity);

    float means[roleCount];
    for (int k = 0; k < roleCount; ++k)
        means[k] = float(std::accumulate(absoluteThresholdBuffer_->channel(quint64(k) + 1),
                                         absoluteThresholdBuffer_->channel(quint64(k) + 1) + count, 0.0)
                         / double(count));
    const float threshold =
        float(10.0 * std::log10(double(luMeterWeightedSum(means))) - luMeterOffset - luMeterRelativeGate);

    // The blocks above the relative gate, gathered afresh every step.
    quint64 passed = 0;
    const float *loudness = absoluteThresholdBuffer_->channel(0);
    for (quint64 j = 0; j < count; ++j) {
        if (loudness[j] < threshold)
            continue;
        for (int k = 0; k < roleCount; ++k)
            relativeThresholdBuffer_->channel(quint64(k))[passed] =
                absoluteThresholdBuffer_->channel(quint64(k) + 1)[j];
        ++passed;
    }
    if (passed == 0)
        return;
    for (int k = 0; k < roleCount; ++k) {
        const float *column = relativeThresholdBuffer_->channel(quint64(k));
        means[k] = float(std::accumulate(column, column + passed, 0.0) / double(passed));
    }
    actualLevel_ = float(10.0 * std::log10(double(luMeterWeightedSum(means))) - luMeterOffset + luMeterTarget);
}
