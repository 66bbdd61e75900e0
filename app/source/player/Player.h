#pragma once

#include "foundation/ZEPObservation.h"
#include "graph/ZEPConductorAudioProcessorDelegate.h"

#include <QObject>

#include <atomic>
#include <memory>

class QMainWindow;
class ZEPConductorAudioProcessor;
class ZEPUserDefaults;

/*
    The player window controller, as far as the application needs it yet:
    a window titled "Player" that carries the main menu as its menu bar,
    and the transport commands on the stream's conductor. Playlists come
    later; until then there is no song, so "previous" only rewinds and
    "next" does nothing.

    The player becomes the conductor's delegate. The conductor tells it of
    a stop on the render thread; the player only notes it there and
    handles it on the main thread when the conductor announces that it
    stopped running.

    Made after the stream (it takes the shared stream's conductor then).
    Main thread, except `conductorDidStop`.
*/
class Player : public QObject, public ZEPConductorAudioProcessorDelegate
{
    Q_OBJECT

public:
    // Shows the window when the user default "playerVisible" is true.
    explicit Player(ZEPUserDefaults &defaults, QObject *parent = nullptr);
    ~Player() override;

    QMainWindow *window() const noexcept { return window_.get(); }
    // The shared stream's conductor when there was one; null otherwise.
    ZEPConductorAudioProcessor *conductor() const noexcept { return conductor_; }

    // Shows the window and stores "playerVisible" = true; closing the
    // window stores false, so a closed player stays closed at the next start.
    void showWindow();
    // Stops a running conductor, else starts it; nothing without one.
    void togglePlayback();
    // Moves the play position to 0 (there is no earlier song).
    void previous();
    // Nothing: there is no next song.
    void next();

    // Render thread: notes the stop for the main thread and returns; it
    // allocates nothing and calls nothing on the conductor.
    void conductorDidStop(ZEPConductorAudioProcessor *conductor) noexcept override;
    // Whether a stop is noted and not yet handled.
    bool isStopPending() const noexcept { return stopPending_.load(std::memory_order_acquire); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void conductorRunningChanged();

    ZEPUserDefaults &defaults_;
    std::unique_ptr<QMainWindow> window_;
    ZEPConductorAudioProcessor *conductor_ = nullptr;
    ZEPObservation runningObservation_;
    std::atomic<bool> stopPending_{false};
};
