#include "player/Player.h"

#include "foundation/ZEPLocalizedString.h"
#include "foundation/ZEPUserDefaults.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "stream/Stream.h"
#include "ui/ZEPApplication.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>

namespace {
const QString playerVisibleKey = QStringLiteral("playerVisible");
}

Player::Player(ZEPUserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults), window_(std::make_unique<QMainWindow>())
{
    window_->setWindowTitle(ZEPLocalizedString(QStringLiteral("Player_title")));
    window_->resize(360, 120);
    if (ZEPApplication *application = ZEPApplication::sharedApplication())
        application->showMainMenuInMenuBar(*window_->menuBar());

    if (Stream *stream = Stream::sharedInstance())
        conductor_ = dynamic_cast<ZEPConductorAudioProcessor *>(stream->conductor());
    if (conductor_) {
        conductor_->setDelegate(this);
        runningObservation_ = conductor_->observe(ZEPConductorAudioProcessor::Key::running,
                                                  [this](const ZEPObservedChange &) { conductorRunningChanged(); });
    }
    window_->installEventFilter(this);
    if (defaults_.boolForKey(playerVisibleKey))
        window_->show();
}

Player::~Player()
{
    window_->removeEventFilter(this);
    if (conductor_ && conductor_->delegate() == this)
        conductor_->setDelegate(nullptr);
}

void Player::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
    (void)defaults_.setObject(true, playerVisibleKey); // a flag always fits a property list
}

// Nothing refuses to close the window, so a close event is the window
// closing: the user closed it, by its close button or the Close command.
bool Player::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_.get() && event->type() == QEvent::Close)
        (void)defaults_.setObject(false, playerVisibleKey); // a flag always fits a property list
    return QObject::eventFilter(watched, event);
}

void Player::togglePlayback()
{
    if (!conductor_)
        return;
    if (conductor_->isRunning())
        conductor_->stop();
    else
        conductor_->start();
}

void Player::previous()
{
    if (conductor_)
        conductor_->setLocation(0);
}

void Player::next() {}

void Player::conductorDidStop(ZEPConductorAudioProcessor *) noexcept
{
    stopPending_.store(true, std::memory_order_release);
}

void Player::conductorRunningChanged()
{
    // The conductor announces on the main thread; a stop noted by the
    // render thread is handled here. Without a playlist there is no repeat
    // and no next song to go on with.
    if (conductor_ && !conductor_->isRunning())
        stopPending_.store(false, std::memory_order_release);
}
