#include "OfflineHeads.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/dispatch/ZEPThreadRules.h"

ZEP_REGISTER_PROCESSOR(OfflineRenderHead)
ZEP_REGISTER_PROCESSOR(OfflineInputHead)

namespace {

void readFormat(const QVariantMap &settings, double &rate, quint64 &channels, quint64 &frames)
{
    rate = ZEPPlist::number(settings, {QStringLiteral("sampleRate")}).value_or(rate);
    channels = static_cast<quint64>(
        ZEPPlist::integer(settings, {QStringLiteral("numberOfChannels")}).value_or(static_cast<qint64>(channels)));
    frames = static_cast<quint64>(
        ZEPPlist::integer(settings, {QStringLiteral("maxFrames")}).value_or(static_cast<qint64>(frames)));
}

void setFormat(ZEPAudioConnection *connection, double rate, quint64 channels, quint64 frames)
{
    if (!connection)
        return;
    connection->setSampleRate(rate);
    connection->setNumberOfChannels(channels);
    connection->setMaxFrames(frames);
}

} // namespace

bool OfflineRenderHead::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    if (!ZEPHeadAudioProcessor::setSettings(settings, error))
        return false;
    readFormat(settings, sampleRate, numberOfChannels, maxFrames);
    return true;
}

bool OfflineRenderHead::initializeForRender(ZEPErrorRef *error)
{
    setFormat(inputConnection(), sampleRate, numberOfChannels, maxFrames);
    buffer_ = ZEPAudioBufferList::create(numberOfChannels, maxFrames, error);
    return buffer_ != nullptr;
}

bool OfflineRenderHead::uninitialize(ZEPErrorRef *)
{
    buffer_.reset();
    return true;
}

bool OfflineRenderHead::start(ZEPErrorRef *)
{
    setRunning(true);
    return true;
}

bool OfflineRenderHead::stop(ZEPErrorRef *)
{
    setRunning(false);
    return true;
}

ZEPAudioBufferList &OfflineRenderHead::renderBlock(quint64 frames)
{
    const ZEPThreadRules::RenderScope renderScope;
    // Beyond the largest block the frame count stays, as a device head's would.
    (void)buffer_->setFrames(frames);
    info().setRunning(isRunning());
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(*buffer_, info());
    info().setSampleTime(info().sampleTime() + static_cast<qint64>(frames));
    return *buffer_;
}

bool OfflineInputHead::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    if (!ZEPHeadAudioProcessor::setSettings(settings, error))
        return false;
    readFormat(settings, sampleRate, numberOfChannels, maxFrames);
    return true;
}

bool OfflineInputHead::initializeForInput(ZEPErrorRef *)
{
    setFormat(outputConnection(), sampleRate, numberOfChannels, maxFrames);
    return true;
}

bool OfflineInputHead::start(ZEPErrorRef *)
{
    setRunning(true);
    return true;
}

bool OfflineInputHead::stop(ZEPErrorRef *)
{
    setRunning(false);
    return true;
}

void OfflineInputHead::pushBlock(ZEPAudioBufferList &buffer)
{
    const ZEPThreadRules::RenderScope renderScope;
    info().setRunning(isRunning());
    if (ZEPAudioOutputBus *bus = outputBus())
        bus->input(buffer, info());
    info().setSampleTime(info().sampleTime() + static_cast<qint64>(buffer.frames()));
}
