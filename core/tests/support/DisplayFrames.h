#pragma once

#include "support/EventLoopWait.h"
#include "ui/layers/ZEPDisplayLink.h"

#include <QWidget>

// Waits until `frames` display frames have passed, counted by a probe
// display link on a shown widget, with the event loop running. Tests that
// check that a stopped or hidden link (or a view without changes) does not
// draw wait for this: a frame it would have drawn had its turn.
inline bool waitForDisplayFrames(QWidget &shownWidget, int frames = 3)
{
    ZEPDisplayLink probe(&shownWidget);
    int ticks = 0;
    probe.setCallback([&ticks](double) { ++ticks; });
    probe.start();
    const bool passed = spinMainLoopUntil([&ticks, frames] { return ticks >= frames; });
    probe.stop();
    // Whatever those frames posted (repaints) is handled too.
    return passed && waitForPostedEvents();
}
