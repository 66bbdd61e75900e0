/*
 * Passes audio through a replaceable channel router, using one intermediate block that belongs to
 * the side being run. Initialisation sizes that block and sets the format of the neighbouring
 * connection. In render the block is the router's source, filled by a pull from upstream; in input
 * it is the router's destination, pushed on downstream afterwards. Both paths meet in one routing
 * step, which shares a lock with the router exchange. Settings carry the channel counts and the
 * router's own properties.
 */
#include "graph/ZEPRouterAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "graph/ZEPAudioConnection.h"

ZEP_REGISTER_PROCESSOR(ZEPRouterAudioProcessor)

namespace {

const QString inputChannelsKey = QStringLiteral("numberOfInputChannels");
const QString outputChannelsKey = QStringLiteral("numberOfOutputChannels");
const QString routerKey = QStringLiteral("router");
const QString tiesKey = QStringLiteral("ties");

// Applies a stored channel count when it is a non-negative integer.
void readCount(const QVariantMap &settings, const QString &key, quint64 &count)
{
    // A missing, non-integer or negative value leaves the count as it was, while a stored 0 is
    // accepted and turns that side off.
    if (const auto stored = ZEPPlist::integer(settings, {key}); stored && *stored >= 0)
        count = static_cast<quint64>(*stored);
}

} // namespace

bool ZEPRouterAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    router_ = ZEPAudioRouter::router();
    return true;
}

bool ZEPRouterAudioProcessor::setNumberOfInputChannels(quint64 count, ZEPErrorRef *error)
{
    if (isInitialized())
        return ZEPAudioProcessorError::report(error, ZEPAudioProcessorError::Running,
                                              "ZEPRouterAudioProcessor_action_setInputChannels");
    numberOfInputChannels_ = count;
    return true;
}

bool ZEPRouterAudioProcessor::setNumberOfOutputChannels(quint64 count, ZEPErrorRef *error)
{
    if (isInitialized())
        return ZEPAudioProcessorError::report(error, ZEPAudioProcessorError::Running,
                                              "ZEPRouterAudioProcessor_action_setOutputChannels");
    numberOfOutputChannels_ = count;
    return true;
}

void ZEPRouterAudioProcessor::setRouter(std::shared_ptr<ZEPAudioRouter> router)
{
    {
        std::lock_guard guard(routerLock_);
        router_.swap(router);
    }
    // `router` now holds the old router and is released here, outside the lock.
}

bool ZEPRouterAudioProcessor::initializeSide(quint64 channels, const ZEPAudioConnection *from, ZEPAudioConnection *to,
                                             ZEPErrorRef *error)
{
    // Success without a block: `buffer_` is not made here, and render and input both test for it
    // before they touch audio.
    if (channels == 0)
        return true;
    // Only the frame limit and sample rate come from `from`; its channel count is not read. With 2
    // input channels and an output connection of 6 channels, 512 frames and 48000 Hz, the block
    // becomes 2 by 512 and the input connection gets 2 channels, 512 frames and 48000 Hz.
    const quint64 maxFrames = from ? from->maxFrames() : 0;
    buffer_ = ZEPAudioBufferList::create(channels, maxFrames, error);
    if (!buffer_)
        return false;
    if (to) {
        to->setSampleRate(from ? from->sampleRate() : 0);
        to->setNumberOfChannels(channels);
        to->setMaxFrames(maxFrames);
    }
    return true;
}

bool ZEPRouterAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    // Rendering pulls from the output end, so the output connection is the one that dictates the
    // format; the input side mirrors this.
    return initializeSide(numberOfInputChannels_, outputConnection(), inputConnection(), error);
}

bool ZEPRouterAudioProcessor::initializeForInput(ZEPErrorRef *error)
{
    return initializeSide(numberOfOutputChannels_, inputConnection(), outputConnection(), error);
}

bool ZEPRouterAudioProcessor::uninitialize(ZEPErrorRef *)
{
    buffer_.reset();
    return true;
}

void ZEPRouterAudioProcessor::route(const ZEPAudioBufferList &inputs, ZEPAudioBufferList &outputs) noexcept
{
    std::lock_guard guard(routerLock_);
    // With no router, or when routing reports failure, the destination is silenced so that it does
    // not pass on whatever it held before.
    if (!router_ || !router_->routeInputs(&inputs, &outputs))
        outputs.clear();
}

void ZEPRouterAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    buffer.clear();
    if (!buffer_)
        return;
    (void)buffer_->setFrames(buffer.frames()); // blocks never exceed the largest block the buffer was made for
    // With no input bus nothing overwrites the block, so it is cleared to keep the previous
    // block's audio from being routed again.
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(*buffer_, info);
    else
        buffer_->clear();
    route(*buffer_, buffer);
}

void ZEPRouterAudioProcessor::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (!buffer_)
        return;
    buffer_->clear();
    (void)buffer_->setFrames(buffer.frames()); // blocks never exceed the largest block the buffer was made for
    route(buffer, *buffer_);
    // The push happens after `route` has returned, so `routerLock_` is not held while downstream
    // processors run.
    if (ZEPAudioOutputBus *bus = outputBus())
        bus->input(*buffer_, info);
}

QVariantMap ZEPRouterAudioProcessor::settings() const
{
    QVariantMap settings = ZEPAudioProcessor::settings();
    // Written as signed 64-bit integers, the type `readCount` checks for a negative sign when the
    // settings are read back.
    settings.insert(inputChannelsKey, QVariant::fromValue(static_cast<qint64>(numberOfInputChannels_)));
    settings.insert(outputChannelsKey, QVariant::fromValue(static_cast<qint64>(numberOfOutputChannels_)));
    if (router_)
        settings.insert(routerKey, router_->properties());
    return settings;
}

bool ZEPRouterAudioProcessor::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::setSettings(settings, error))
        return false;
    readCount(settings, inputChannelsKey, numberOfInputChannels_);
    readCount(settings, outputChannelsKey, numberOfOutputChannels_);
    if (!router_)
        return true;
    // Properties go into the existing router instead of a new one, so pointers handed out by
    // `router()` stay current.
    if (const auto stored = ZEPPlist::dictionary(settings, {routerKey}))
        router_->setProperties(*stored);
    // The whole map is passed because "ties" sits at its top level, the same shape the router's
    // own dictionary has. When both keys are present, this one is applied last.
    if (settings.contains(tiesKey))
        router_->setProperties(settings);
    return true;
}
