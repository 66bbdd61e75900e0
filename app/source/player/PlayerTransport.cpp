#include "player/PlayerTransport.h"

#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "stream/PlayerChain.h"

namespace {

// How often a waiting start asks whether its place is in: well below what
// a listener hears as a late start.
constexpr int playerTransportPollMilliseconds = 10;

} // namespace

PlayerTransport::PlayerTransport(std::shared_ptr<ZEPConductorAudioProcessor> conductor,
                                 std::weak_ptr<PlayerChain> chain, QObject *parent)
    : QObject(parent), conductor_(std::move(conductor)), chain_(std::move(chain))
{
    poll_.setInterval(playerTransportPollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &PlayerTransport::startIfRead);
}

ZEPAudioFileAudioGenerator *PlayerTransport::generator() const
{
    const auto chain = chain_.lock();
    return chain ? chain->playerGenerator() : nullptr;
}

bool PlayerTransport::isRunningOrAboutTo() const noexcept
{
    return waiting_ || (conductor_ && conductor_->isRunning());
}

void PlayerTransport::playFromLocation()
{
    if (!conductor_)
        return;
    // Waiting first, so the stop shows no Play. The transport stands at the
    // place while it is read: running, it would move on from there, and the
    // song go on from where it got to.
    setWaiting(true);
    conductor_->stop();
    if (ZEPAudioFileAudioGenerator *generator = this->generator())
        generator->prepareForPlaybackFromLocation(conductor_->location());
    startIfRead();
}

void PlayerTransport::stop()
{
    setWaiting(false);
    if (conductor_)
        conductor_->stop();
}

void PlayerTransport::startIfRead()
{
    if (!waiting_)
        return;
    const ZEPAudioFileAudioGenerator *generator = this->generator();
    if (generator && !generator->isLoadedAtLocation(conductor_->location()))
        return;
    conductor_->start();
    setWaiting(false);
}

void PlayerTransport::setWaiting(bool waiting)
{
    if (waiting)
        poll_.start();
    else
        poll_.stop();
    if (waiting_ == waiting)
        return;
    waiting_ = waiting;
    emit waitingChanged();
}
