#include "player/PlayerTransport.h"

#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "stream/PlayerChain.h"

#include <optional>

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
    connect(&poll_, &QTimer::timeout, this, &PlayerTransport::poll);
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
    poll_.stop();
    if (conductor_)
        conductor_->stop();
}

void PlayerTransport::poll()
{
    if (waiting_)
        startIfRead();
    else if (conductor_ && conductor_->isRunning())
        waitWhereTheAudioRanOut();
    else
        poll_.stop();
}

void PlayerTransport::startIfRead()
{
    if (!waiting_)
        return;
    ZEPAudioFileAudioGenerator *generator = this->generator();
    if (generator && !generator->isLoadedAtLocation(conductor_->location()))
        return;
    // A block rendered while the transport stopped may have noted a miss.
    if (generator) {
        generator->setWaitsWhereTheAudioRunsOut(true);
        generator->clearUnderrun();
    }
    conductor_->start();
    setWaiting(false);
}

void PlayerTransport::waitWhereTheAudioRanOut()
{
    ZEPAudioFileAudioGenerator *generator = this->generator();
    const std::optional<double> ranOutAt = generator ? generator->underrunLocation() : std::nullopt;
    if (!ranOutAt)
        return;
    setWaiting(true);
    conductor_->stop();
    conductor_->setLocation(*ranOutAt);
    // Past the buffers laid out (the transport ran on far meanwhile): that
    // place is read again from there.
    if (!generator->holdsLocation(*ranOutAt))
        generator->prepareForPlaybackFromLocation(*ranOutAt);
    generator->clearUnderrun();
    emit ranOut();
}

void PlayerTransport::setWaiting(bool waiting)
{
    // The poll goes on after a start: it watches the song play.
    if (waiting)
        poll_.start();
    if (waiting_ == waiting)
        return;
    waiting_ = waiting;
    emit waitingChanged();
}
