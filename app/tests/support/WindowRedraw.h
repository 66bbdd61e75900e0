#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterCompanions.h"
#include "meters/window/MeterViewController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "support/EventLoopWait.h"
#include "ui/layers/ZEPDisplayLink.h"

#include <QCoreApplication>

#include <cmath>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

// Whether a window draws a frame exactly when its picture changed: a
// display frame's update (as the display link calls it) and whether the
// view then painted a frame in the event loop.
namespace windowredraw {

// Stops the window's display link, so that only the test's own display
// frames (`updatePaints`) update the window and none takes in a change
// before the test looks.
inline void stopDisplayLink(const Meter &meter)
{
    if (auto *companions = dynamic_cast<MeterWindowCompanions *>(meter.companions()))
        companions->window()->contentView()->displayLink()->stop();
}

// Whether the meter window's next display frame paints a frame.
inline bool updatePaints(const Meter &meter)
{
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter.companions());
    if (!companions || !companions->viewController())
        return false;
    ZEPLayerView &view = *companions->window()->contentView();
    const quint64 frames = view.frameCount();
    companions->viewController()->updateWithDuration(1.0 / 60);
    return spinMainLoopUntil([&] { return view.frameCount() > frames; }, 300);
}

// A change of what a window shows, named for the failure message.
struct Change
{
    const char *what;
    std::function<void()> make;
};

// Makes each change in turn: the next display frame paints, the one after
// it (nothing changed since) does not.
inline void expectEachChangePaintsOnce(const Meter &meter, std::initializer_list<Change> changes)
{
    for (const Change &change : changes) {
        change.make();
        EXPECT_TRUE(updatePaints(meter)) << change.what;
        EXPECT_FALSE(updatePaints(meter)) << "nothing more after " << change.what;
    }
}

// A meter of the class named, made with the meter windows' companions
// installed; `show` shows its window, waits for its first frame and stops
// its display link. Going
// away it drops the meter and the companions and deletes what the window
// left behind.
template <class MeterClass>
class ShownMeterWindow
{
public:
    explicit ShownMeterWindow(const QString &meterClass)
    {
        MeterWindowCompanions::install();
        meter_ = std::dynamic_pointer_cast<MeterClass>(Meter::meterWithClassName(meterClass));
    }
    ~ShownMeterWindow()
    {
        meter_.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ShownMeterWindow(const ShownMeterWindow &) = delete;
    ShownMeterWindow &operator=(const ShownMeterWindow &) = delete;

    // Null when the class is no such meter.
    MeterClass *meter() const noexcept { return meter_.get(); }
    bool show()
    {
        auto *companions = meter_ ? dynamic_cast<MeterWindowCompanions *>(meter_->companions()) : nullptr;
        if (!companions)
            return false;
        companions->window()->show();
        const bool drawn =
            spinMainLoopUntil([companions] { return companions->window()->contentView()->frameCount() > 0; });
        stopDisplayLink(*meter_);
        return drawn;
    }

private:
    std::shared_ptr<MeterClass> meter_;
};

// Feeds the meter `blocks` blocks of 512 frames of a tone that swells
// and fades, counting the blocks fed so far in `fed`: a picture that
// changes from entry to entry, and the same one on every run.
template <class FamilyMeter>
void feedSwellingTone(FamilyMeter &meter, int blocks, quint64 &fed)
{
    auto block = ZEPAudioBufferList::create(1, 512);
    for (; blocks > 0; --blocks, ++fed) {
        const double swell = 0.5 + 0.5 * std::sin(double(fed) * 0.3);
        for (quint64 i = 0; i < 512; ++i)
            block->channel(0)[i] = float(swell * std::sin(double(fed * 512 + i) * 0.13));
        meter.analyze(*block);
    }
}

} // namespace windowredraw
