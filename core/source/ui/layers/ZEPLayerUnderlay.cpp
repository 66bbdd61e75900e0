/*
 * Keeps a copy of what a frame shows below one layer, the stop, so later frames with the same stop
 * can start from it. beginFrame() chooses between restoring the copy, taking one and doing
 * neither; pass() then tells the painting what to do with each layer until the stop switches the
 * mode off. Without a stop the copy is the whole frame, taken in endFrame(), which also drops the
 * frame's raw pointers.
 */
#include "ui/layers/ZEPLayerUnderlay.h"

#include "ui/layers/ZEPLayer.h"

#include <cstring>

namespace {

// Copies `from` into `to` row by row: both of one size and one depth, their
// rows laid out apart.
void copyRows(const QImage &from, QImage &to)
{
    const auto rowBytes = std::size_t(from.width()) * std::size_t(from.depth() / 8);
    for (int y = 0; y < from.height(); ++y)
        std::memcpy(to.scanLine(y), from.constScanLine(y), rowBytes);
}

} // namespace

bool ZEPLayerUnderlay::isStop(const std::weak_ptr<const ZEPLayer> &kept, bool keptWhole, const ZEPLayer *stop)
{
    if (!stop)
        return keptWhole;
    // A stop that has been destroyed locks to null, so it matches no later layer; the flag keeps
    // that apart from having had no stop.
    return !keptWhole && kept.lock().get() == stop;
}

bool ZEPLayerUnderlay::beginFrame(QImage &frame, const ZEPLayer &root, const ZEPLayer *stop)
{
    frame_ = &frame;
    root_ = &root;
    stop_ = stop;
    mode_ = Mode::Off;
    // Compared before lastStop_ is overwritten. A new stop is only noted on its first frame,
    // copied on the second and restored from the third on, so a stop that changes every frame
    // costs no copying.
    const bool sameAsLast = isStop(lastStop_, lastWhole_, stop);
    lastStop_ = stop ? stop->weak_from_this() : std::weak_ptr<const ZEPLayer>();
    lastWhole_ = !stop;
    // Nothing to keep below the root itself.
    if (stop == &root) {
        release();
        return false;
    }
    if (!kept_.isNull() && keptRoot_.lock().get() == &root && isStop(keptStop_, keptWhole_, stop)
        && kept_.size() == frame.size() && kept_.depth() == frame.depth()
        && kept_.devicePixelRatio() == frame.devicePixelRatio()) {
        copyRows(kept_, frame);
        ++restoreCount_;
        mode_ = Mode::Skipping;
        return true;
    }
    if (!sameAsLast) {
        release();
        return false;
    }
    // Taken anew at the stop, into the same pixels where the size holds.
    keptStop_.reset();
    // Until take() runs, the old pixels match no stop, so a frame that never reaches its stop
    // cannot leave them to be restored.
    keptWhole_ = false;
    mode_ = Mode::Taking;
    return false;
}

ZEPLayerUnderlay::Pass ZEPLayerUnderlay::pass(const ZEPLayer &layer, const QPaintDevice *device)
{
    if (mode_ == Mode::Off)
        return Pass::Paint;
    if (&layer == stop_) {
        // Only the frame itself is kept, never an image a tree is drawn into.
        if (mode_ == Mode::Taking && device == frame_)
            take();
        mode_ = Mode::Off;
        return Pass::Paint;
    }
    if (mode_ == Mode::Taking)
        return Pass::Paint;
    // The stop's ancestors are in the copy already, but the painting must still go down through
    // them to reach it.
    for (const ZEPLayer *holder = stop_; holder; holder = holder->superlayer())
        if (holder == &layer)
            return Pass::Sublayers;
    return Pass::Skip;
}

void ZEPLayerUnderlay::endFrame()
{
    if (mode_ == Mode::Taking && !stop_)
        take();
    mode_ = Mode::Off;
    frame_ = nullptr;
    root_ = nullptr;
    stop_ = nullptr;
}

void ZEPLayerUnderlay::take()
{
    if (kept_.size() != frame_->size() || kept_.format() != frame_->format())
        kept_ = QImage(frame_->size(), frame_->format());
    if (kept_.isNull())
        return release();
    copyRows(*frame_, kept_);
    kept_.setDevicePixelRatio(frame_->devicePixelRatio());
    keptRoot_ = root_->weak_from_this();
    keptStop_ = stop_ ? stop_->weak_from_this() : std::weak_ptr<const ZEPLayer>();
    keptWhole_ = !stop_;
}

void ZEPLayerUnderlay::release()
{
    kept_ = QImage();
    keptRoot_.reset();
    keptStop_.reset();
    keptWhole_ = false;
}
