#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class PlayerChain;
class ZEPAudioFileAudioGenerator;
class ZEPConductorAudioProcessor;

/*
    The transport as the player's controls start it: playing on from a
    place (a seek, Play after Pause, a song's start) waits until the file
    playback generator holds that place's first buffer, the transport
    stopped at the place asked meanwhile, so the song goes on from exactly
    there however long its volume takes to read it, as an opening waits
    for its file. A place already in (the first buffer of a song just
    opened) starts at once.

        transport.playFromLocation();   // the conductor's position
        transport.stop();               // a start still waiting is dropped

    A newer start or a stop overtakes one still waiting. Whether a start
    waits is announced (`waitingChanged`), so the window shows Pause and
    that the song is being read meanwhile. Main thread.

    While the song plays, a place whose audio is not in yet when the
    transport reaches it (a volume slower than the song) pauses the song
    there: the transport is stopped, put back where the audio ran out and
    waits as a start does, so no part of the song is skipped; each time is
    announced (`ranOut`).
*/
class PlayerTransport : public QObject
{
    Q_OBJECT

public:
    PlayerTransport(std::shared_ptr<ZEPConductorAudioProcessor> conductor, std::weak_ptr<PlayerChain> chain,
                    QObject *parent = nullptr);

    const std::shared_ptr<ZEPConductorAudioProcessor> &conductor() const noexcept { return conductor_; }
    // The chain's generator while the chain lives; null otherwise.
    ZEPAudioFileAudioGenerator *generator() const;

    // Queues the read of the conductor's position and starts the
    // transport once it is in.
    void playFromLocation();
    // Stops the transport, and a start still waiting.
    void stop();
    // Whether a start waits for its place to be read.
    bool isWaiting() const noexcept { return waiting_; }
    // Whether the transport runs or a start waits.
    bool isRunningOrAboutTo() const noexcept;

signals:
    void waitingChanged();
    void ranOut();

private:
    void startIfRead();
    // While the transport runs: waits where the audio ran out.
    void waitWhereTheAudioRanOut();
    void poll();
    void setWaiting(bool waiting);

    std::shared_ptr<ZEPConductorAudioProcessor> conductor_;
    std::weak_ptr<PlayerChain> chain_;
    // Asks while a start waits whether its place is in, and while the
    // song plays whether its audio ran out: the disk thread publishes a
    // load and the render notes a miss without telling anyone.
    QTimer poll_;
    bool waiting_ = false;
};
