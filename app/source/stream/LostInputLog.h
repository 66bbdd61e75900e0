#pragma once

#include "audio/ZEPLostInputReport.h"

#include <QTimer>

#include <chrono>

class ZEPAudioPlaythrough;

/*
    Tells of input lost between the input device and the meters: every
    `interval` it looks at the playthrough's stretches of lost input
    (counted on the render thread, which never logs) and writes one line
    for the stretches that ended since its last look, with what they cost:

        Input lost: 8192 frames (170.7 ms) over 1.52 s; the meters did not see them

    Main thread; the playthrough must outlive it.
*/
class LostInputLog
{
public:
    explicit LostInputLog(const ZEPAudioPlaythrough &playthrough,
                          std::chrono::milliseconds interval = std::chrono::seconds(1));

    // Logs the stretches that ended since the last look (the timer calls it).
    void look();

private:
    const ZEPAudioPlaythrough &playthrough_;
    ZEPLostInputReport report_;
    QTimer timer_;
};
