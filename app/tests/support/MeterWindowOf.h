#pragma once

#include "meters/model/Meter.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "support/EventLoopWait.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

// The meter's window when the meter windows' companions made it; null
// otherwise.
inline MeterWindow *windowOf(const Meter &meter)
{
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter.companions());
    return companions ? companions->window() : nullptr;
}

// Restores the meter's window at a stored frame of `size` points, as
// opening a set document does (no aspect ratio is kept), and waits for a
// frame painted at that size; whether it came.
inline bool restoreWindowAt(const Meter &meter, QSize size)
{
    MeterWindow *window = windowOf(meter);
    if (!window)
        return false;
    const quint64 frames = window->contentView()->frameCount();
    window->setFrame(QRectF(QPointF(10, 30), size));
    return spinMainLoopUntil([&] { return window->size() == size && window->contentView()->frameCount() > frames; });
}
