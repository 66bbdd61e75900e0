/*
 * Shapes each channel with its own engine, all given one gain curve that is the product of the
 * enabled bands. initializeForRender builds the engines and sizes the curves, then update fills
 * the curves, hands them to the engines and decides whether any processing is needed. render pulls
 * the input and runs the engines only when enabled and the curve is not flat. designLock_ guards
 * the bands, the curves and the replacement of the engines; changed bands take effect through
 * update, a changed resolution through initializeForRender.
 */
#include "processors/ZEPSpectralEQAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "graph/ZEPAudioConnection.h"
#include "processors/ZEPSpectralEQAudioProcessorBand.h"
#include "processors/qoq.h"

#include <algorithm>
#include <limits>

ZEP_REGISTER_PROCESSOR(ZEPSpectralEQAudioProcessor)

ZEPSpectralEQAudioProcessor::ZEPSpectralEQAudioProcessor() = default;

ZEPSpectralEQAudioProcessor::~ZEPSpectralEQAudioProcessor()
{
    (void)uninitialize(); // always succeeds
    // Bands may outlive the processor they point to.
    for (const auto &band : bands_)
        if (band->processor() == this)
            band->setProcessor(nullptr);
}

bool ZEPSpectralEQAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    setEnabled(true);
    setResolution(14);
    setQuality(1.0f);
    setMaximumQuality(1.0f);
    return true;
}

void ZEPSpectralEQAudioProcessor::setResolution(quint64 resolution) noexcept
{
    // A value out of range is ignored and the former one stays. Existing engines keep the size
    // they were created with.
    if (resolution >= minimumResolution && resolution <= maximumResolution)
        resolution_.store(resolution, std::memory_order_relaxed);
}

std::vector<std::shared_ptr<ZEPSpectralEQAudioProcessorBand>> ZEPSpectralEQAudioProcessor::bands() const
{
    std::lock_guard lock(designLock_);
    // Returns a copy, so callers can walk the bands without holding the lock.
    return bands_;
}

void ZEPSpectralEQAudioProcessor::addBand(const std::shared_ptr<ZEPSpectralEQAudioProcessorBand> &band)
{
    if (!band)
        return;
    band->setProcessor(this);
    std::lock_guard lock(designLock_);
    // The curve is not recomputed here; the band counts from the next update on.
    bands_.push_back(band);
}

void ZEPSpectralEQAudioProcessor::removeBand(const std::shared_ptr<ZEPSpectralEQAudioProcessorBand> &band)
{
    std::lock_guard lock(designLock_);
    // Removes every entry for this band if it was added more than once, and does nothing if it is
    // absent.
    bands_.erase(std::remove(bands_.begin(), bands_.end(), band), bands_.end());
}

std::vector<float> ZEPSpectralEQAudioProcessor::requestedScalars() const
{
    std::lock_guard lock(designLock_);
    return requestedScalars_;
}

std::vector<float> ZEPSpectralEQAudioProcessor::actualScalars() const
{
    std::lock_guard lock(designLock_);
    return actualScalars_;
}

void ZEPSpectralEQAudioProcessor::update()
{
    std::lock_guard lock(designLock_);
    // Empty curves mean there are no engines to design for; initializeForRender calls update again
    // once it has sized them.
    if (requestedScalars_.empty())
        return;
    // Starts from unity because the bands multiply: gains of 2 and 0.5 at the same bin cancel to
    // 1.
    std::fill(requestedScalars_.begin(), requestedScalars_.end(), 1.0f);
    const quint64 half = requestedScalars_.size() - 1;
    // The last bin lies at half the sample rate. At 48000 Hz and resolution 14, half is 8192 and
    // the bins are 2.93 Hz apart.
    const double binSpacing = sampleRate_ * 0.5 / double(half);
    for (const auto &band : bands_) {
        if (!band->isEnabled())
            continue;
        for (quint64 i = 0; i <= half; ++i)
            requestedScalars_[i] =
                float(double(requestedScalars_[i]) * band->scalarForFrequency(double(i) * binSpacing));
    }
    // NaN counts as a change.
    const bool shaping =
        std::any_of(requestedScalars_.begin(), requestedScalars_.end(), [](float value) { return !(value == 1.0f); });
    // A flat curve is passed on as well, so no engine keeps an earlier shape.
    for (const auto &eq : eqs_)
        eq->setRequestedScalars(requestedScalars_.data());
    // One engine can answer for all, since each gets the same curve and is created with the same
    // arguments.
    if (shaping && !eqs_.empty())
        eqs_.front()->getResultantScalars(actualScalars_.data());
    else
        std::fill(actualScalars_.begin(), actualScalars_.end(), 1.0f);
    // Set once the engines have their curve. When false, render skips them and latency answers 0.
    shouldProcess_.store(shaping, std::memory_order_relaxed);
}

bool ZEPSpectralEQAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    (void)uninitialize(); // always succeeds
    ZEPAudioConnection *output = outputConnection();
    const quint64 channels = output ? output->numberOfChannels() : 0;
    for (const auto &bus : inputBuses()) {
        const ZEPAudioConnection *connection = bus->connection();
        // A connection with 0 channels is let through as not yet decided. A mismatch returns after
        // the old engines were released, leaving the processor passing audio unshaped.
        if (connection && connection->numberOfChannels() != 0 && connection->numberOfChannels() != channels)
            return ZEPSpectralEQAudioProcessorError::report(error,
                                                            ZEPSpectralEQAudioProcessorError::ChannelCountMismatch,
                                                            "ZEPSpectralEQAudioProcessor_action_initialize");
    }
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    const quint64 maxFrames = output ? output->maxFrames() : 0;
    // Kept to at least 1, which is also the value without an output connection, and within the 32
    // bits the engine takes.
    const quint32 samplesPerOutput = quint32(std::clamp<quint64>(maxFrames, 1, std::numeric_limits<quint32>::max()));
    // Collected locally, so a failure part way discards the new engines and leaves eqs_ empty. The
    // lock is then needed only to install them.
    std::vector<std::unique_ptr<qoq>> engines;
    for (quint64 ch = 0; ch < channels; ++ch) {
        std::unique_ptr<qoq> engine = qoq::create(unsigned(resolution()), samplesPerOutput, maximumQuality());
        if (!engine)
            return ZEPSpectralEQAudioProcessorError::report(error, ZEPSpectralEQAudioProcessorError::FilterNotMade,
                                                            "ZEPSpectralEQAudioProcessor_action_initialize");
        engine->setFidelity(quality());
        engines.push_back(std::move(engine));
    }
    {
        std::lock_guard lock(designLock_);
        eqs_ = std::move(engines);
        // One bin for each frequency from 0 to half the rate inclusive: resolution 14 gives 16384
        // / 2 + 1 = 8193.
        const quint64 bins = (quint64(1) << resolution()) / 2 + 1;
        requestedScalars_.assign(bins, 0.0f);
        actualScalars_.assign(bins, 0.0f);
        sampleRate_ = output ? output->sampleRate() : 0;
        latency_.store(eqs_.empty() ? 0 : eqs_.front()->latency(), std::memory_order_relaxed);
    }
    // Called after the scope above has released designLock_, because update takes it itself.
    update();
    return true;
}

bool ZEPSpectralEQAudioProcessor::uninitialize(ZEPErrorRef *)
{
    std::lock_guard lock(designLock_);
    shouldProcess_.store(false, std::memory_order_relaxed);
    // Emptying this curve also makes update return early until the next initialisation.
    requestedScalars_.clear();
    actualScalars_.clear();
    eqs_.clear();
    latency_.store(0, std::memory_order_relaxed);
    return true;
}

bool ZEPSpectralEQAudioProcessor::reset(ZEPErrorRef *error)
{
    // A full rebuild, so resolution and quality settings changed since the last initialisation are
    // picked up.
    return uninitialize(error) && initializeForRender(error);
}

void ZEPSpectralEQAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &,
                                         ZEPAudioStreamRenderInfo &info)
{
    // Pulled before the test below, so audio still passes when the equaliser is off or flat.
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    if (!isEnabled() || !shouldProcess())
        return;
    // Channels without an engine pass unchanged.
    const quint64 channels = std::min<quint64>(buffer.numberOfChannels(), eqs_.size());
    const auto frames = quint32(std::min<quint64>(buffer.frames(), std::numeric_limits<quint32>::max()));
    for (quint64 ch = 0; ch < channels; ++ch)
        eqs_[ch]->processInPlace(buffer.channel(ch), frames);
}

quint64 ZEPSpectralEQAudioProcessor::latency() const
{
    return shouldProcess() ? latency_.load(std::memory_order_relaxed) : 0;
}

QVariantMap ZEPSpectralEQAudioProcessor::settings() const
{
    QVariantMap stored = ZEPAudioProcessor::settings();
    stored.insert(Key::enabled, isEnabled());
    stored.insert(Key::resolution, resolution());
    stored.insert(Key::quality, double(quality()));
    QVariantList bandList;
    // bands() copies the list under the lock, so the properties are gathered without holding it.
    for (const auto &band : bands())
        bandList.append(band->properties());
    stored.insert(Key::bands, bandList);
    return stored;
}

bool ZEPSpectralEQAudioProcessor::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    // If the base refuses, none of the settings below are applied. After that, a value that cannot
    // be read leaves the current one in place.
    if (!ZEPAudioProcessor::setSettings(settings, error))
        return false;
    if (const std::optional<bool> enabled = ZEPPlist::boolean(settings, {Key::enabled}))
        setEnabled(*enabled);
    // Negative numbers are dropped before the unsigned conversion, and setResolution ignores the
    // rest that are out of range.
    if (const std::optional<qint64> resolution = ZEPPlist::integer(settings, {Key::resolution});
        resolution && *resolution >= 0)
        setResolution(quint64(*resolution));
    if (const std::optional<double> quality = ZEPPlist::number(settings, {Key::quality}))
        setQuality(float(*quality));
    // A stored list replaces all bands, so an empty one removes them, while an absent one keeps
    // them. Entries that are not dictionaries or yield no band are skipped.
    if (const std::optional<QVariantList> stored = ZEPPlist::array(settings, {Key::bands})) {
        std::vector<std::shared_ptr<ZEPSpectralEQAudioProcessorBand>> restored;
        for (const QVariant &entry : *stored)
            if (ZEPPlist::isDictionary(entry))
                if (auto band = ZEPSpectralEQAudioProcessorBand::bandWithProperties(entry.toMap()))
                    restored.push_back(std::move(band));
        // Locked only for the replacement; the bands were built beforehand.
        std::lock_guard lock(designLock_);
        bands_ = std::move(restored);
    }
    return true;
}
