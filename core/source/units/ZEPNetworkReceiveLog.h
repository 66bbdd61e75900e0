#pragma once

#include "audio/ZEPLostInputReport.h"
#include "audio/ZEPLostInputStretches.h"

#include <QString>
#include <QTimer>

#include <chrono>

class ZEPNetworkReceiveAudioUnit;

/*
    Tells the log what the network-receive unit's threads only count (the
    render thread never logs, and the receive thread is not made to): every
    `interval` it looks, and writes one line for each kind of news since its
    last look.

        Network input: Packets of 48 frames by their timestamps, 32 as L24 stereo: the sender may send L16.
        Network input ran dry: 1440 frames (30.0 ms) played as silence over 2.10 s; the jitter buffer is 5 ms
        Network input refused 1234 datagrams over 3.00 s

    A stream that disagrees with the encoding is told once a stretch: when
    it begins to, and again only after it agreed or the settings changed,
    however its packets' sizes vary in between (the words are those of the
    stretch's first look); underruns and
    refused datagrams once per stretch, when it is over (ZEPLostInputReport,
    as the input lost on the way to the meters is). Refused datagrams are
    counted in stretches of its looks: a stretch ends after a second of
    looks that found none.

    Main thread; the unit must outlive it.
*/
class ZEPNetworkReceiveLog
{
public:
    explicit ZEPNetworkReceiveLog(const ZEPNetworkReceiveAudioUnit &unit,
                                  std::chrono::milliseconds interval = std::chrono::seconds(1));

    // Logs what is news since the last look, `elapsed` after it (the timer
    // passes its interval).
    void look(std::chrono::nanoseconds elapsed);

private:
    double rate() const noexcept;
    void tellMismatch();
    void tellDry();
    void tellRefused(std::chrono::nanoseconds elapsed);

    const ZEPNetworkReceiveAudioUnit &unit_;
    ZEPLostInputReport dry_;
    ZEPLostInputStretches refusals_;
    ZEPLostInputReport refused_;
    quint64 refusedSeen_ = 0;
    quint64 toldStretch_ = 0; // the disagreement told last
    QTimer timer_;
};
