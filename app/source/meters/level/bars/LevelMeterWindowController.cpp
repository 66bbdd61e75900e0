/*
 * Derives the window's frame from the bar count and the direction. Each of the two observations
 * passes the current frame through a static function, and setWindowFrame applies the result before
 * the base looks for a better place. User resizes use the same two thickness functions, so both
 * ways agree on the thickness.
 */
#include "meters/level/bars/LevelMeterWindowController.h"

#include "meters/level/bars/LevelMeter.h"
#include "meters/window/MeterWindow.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_WINDOW_CONTROLLER(LevelMeterWindowController)

namespace {

// The thickness of the window around a stack of bars, as the meter's
// settings size it.
double horizontalHeight(quint64 count) noexcept
{
    // A stack 75 points thick gives a window 138 high.
    return LevelMeter::sizeForNumberOfBars(count) + 63;
}

double verticalWidth(quint64 count) noexcept
{
    // The minimum of 160 holds for stacks up to 120 points thick.
    return std::max(160.0, LevelMeter::sizeForNumberOfBars(count) + 40);
}

// A frame of the new size whose top edge stays (frames are y up).
QRectF keepingTheTop(const QRectF &frame, double width, double height) noexcept
{
    // With y up, added height has to come off y: a frame at y 100 growing from 138 to 168 moves to
    // y 70, and its top stays at 238.
    return {frame.x(), frame.y() - (height - frame.height()), width, height};
}

constexpr int smallestLength = 220;
constexpr int smallestVerticalContent = 152;

} // namespace

LevelMeterWindowController::~LevelMeterWindowController() = default;

LevelMeter *LevelMeterWindowController::levelMeter() const noexcept
{
    return dynamic_cast<LevelMeter *>(meter());
}

void LevelMeterWindowController::setMeter(Meter *meter)
{
    observations_.clear();
    MeterWindowController::setMeter(meter);
    if (!meter)
        return;
    observations_.observe(*meter, LevelMeter::Key::bars, [this](const ZEPObservedChange &) {
        const LevelMeter *level = levelMeter();
        if (level && window())
            setWindowFrame(frameForBars(window()->frame(), level->countOfBars(), level->isVertical()));
    });
    observations_.observe(*meter, LevelMeter::Key::vertical, [this](const ZEPObservedChange &change) {
        const LevelMeter *level = levelMeter();
        // Turning swaps the window's two lengths, so running it for an unchanged value would turn
        // the window a second time. A meter without bars leaves the frame as it is.
        if (!level || !window() || change.oldValue == change.newValue || level->countOfBars() == 0)
            return;
        setWindowFrame(frameForTurn(window()->frame(), level->countOfBars(), level->isVertical()));
    });
}

void LevelMeterWindowController::setWindowFrame(const QRectF &frame)
{
    if (!window())
        return;
    window()->setFrame(frame);
    // A turned window may now lie over its neighbours.
    moveWhereResizedWindowCoversLeast();
}

QRectF LevelMeterWindowController::frameForBars(const QRectF &frame, quint64 count, bool vertical) noexcept
{
    // Only the width changes here, so the top edge holds without any correction.
    if (vertical)
        return {frame.x(), frame.y(), verticalWidth(count), frame.height()};
    return keepingTheTop(frame, frame.width(), horizontalHeight(count));
}

// The view's length is kept: the title bar moves from one side of it to
// the other.
QRectF LevelMeterWindowController::frameForTurn(const QRectF &frame, quint64 count, bool vertical) noexcept
{
    constexpr double bar = MeterWindow::titleBarHeight;
    // A horizontal window 410 wide becomes 410 plus the title bar high; turning back subtracts the
    // bar and gives 410 again.
    if (vertical)
        return keepingTheTop(frame, verticalWidth(count), frame.width() + bar);
    return keepingTheTop(frame, frame.height() - bar, horizontalHeight(count));
}

QSize LevelMeterWindowController::sizeForResize(QSize proposed, quint64 count, bool vertical) noexcept
{
    constexpr int bar = MeterWindow::titleBarHeight;
    // The proposed height includes the title bar, so the bar is taken off before the minimum is
    // applied to the content and then added back.
    if (vertical)
        return {int(verticalWidth(count)), std::max(smallestVerticalContent, proposed.height() - bar) + bar};
    return {std::max(smallestLength, proposed.width()), int(horizontalHeight(count))};
}

QSize LevelMeterWindowController::windowWillResize(QSize proposed)
{
    const LevelMeter *meter = levelMeter();
    // Without a level meter there is no thickness to hold, and the proposed size passes unchanged.
    return meter ? sizeForResize(proposed, meter->countOfBars(), meter->isVertical()) : proposed;
}
