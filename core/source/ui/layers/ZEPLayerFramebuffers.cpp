/*
 * Answers each ask from a short list of framebuffers: idle entries go first, then an exact size is
 * looked for, then, with the list full, a larger one, and only after that is one made. The counter
 * asks_ is the clock, so age is measured in asks and not in time. The list owns what it hands out,
 * and a later ask may free it.
 */
#include "ui/layers/ZEPLayerFramebuffers.h"

#include <QOpenGLFramebufferObject>

#include <algorithm>

namespace {

qint64 pixelsOf(QSize size)
{
    // Widened before multiplying, so the product is not cut to int.
    return qint64(size.width()) * size.height();
}

} // namespace

ZEPLayerFramebuffers::ZEPLayerFramebuffers() = default;

ZEPLayerFramebuffers::~ZEPLayerFramebuffers() = default;

QOpenGLFramebufferObject *ZEPLayerFramebuffers::framebuffer(QSize size)
{
    ++asks_;
    releaseIdle();
    Kept *kept = exact(size);
    if (!kept && kept_.size() >= most)
        kept = smallestHolding(size);
    if (kept) {
        kept->lastAsk = asks_;
        return kept->framebuffer.get();
    }
    Kept &slot = kept_.size() >= most ? *askedLongestAgo() : kept_.emplace_back();
    QOpenGLFramebufferObject *made = make(slot, size);
    // A slot whose framebuffer could not be made goes at once, since the searches read the size
    // through every entry's pointer.
    if (!made)
        std::erase_if(kept_, [](const Kept &unmade) { return !unmade.framebuffer; });
    return made;
}

void ZEPLayerFramebuffers::clear()
{
    kept_.clear();
}

void ZEPLayerFramebuffers::releaseIdle()
{
    // An entry last asked for at ask 10 stays at ask 250 and goes at ask 251.
    std::erase_if(kept_, [&](const Kept &kept) { return asks_ - kept.lastAsk > asksBeforeRelease; });
}

ZEPLayerFramebuffers::Kept *ZEPLayerFramebuffers::exact(QSize size)
{
    const auto found =
        std::find_if(kept_.begin(), kept_.end(), [&](const Kept &kept) { return kept.framebuffer->size() == size; });
    return found != kept_.end() ? &*found : nullptr;
}

ZEPLayerFramebuffers::Kept *ZEPLayerFramebuffers::smallestHolding(QSize size)
{
    Kept *smallest = nullptr;
    for (Kept &kept : kept_) {
        const QSize held = kept.framebuffer->size();
        if (held.width() >= size.width() && held.height() >= size.height()
            && (!smallest || pixelsOf(held) < pixelsOf(smallest->framebuffer->size())))
            smallest = &kept;
    }
    return smallest;
}

ZEPLayerFramebuffers::Kept *ZEPLayerFramebuffers::askedLongestAgo()
{
    return &*std::min_element(kept_.begin(), kept_.end(),
                              [](const Kept &a, const Kept &b) { return a.lastAsk < b.lastAsk; });
}

QOpenGLFramebufferObject *ZEPLayerFramebuffers::make(Kept &kept, QSize size)
{
    // The old framebuffer is freed before the new one is made, so the two never hold memory
    // together.
    kept.framebuffer.reset();
    kept.framebuffer = std::make_unique<QOpenGLFramebufferObject>(size);
    kept.lastAsk = asks_;
    if (kept.framebuffer->isValid())
        return kept.framebuffer.get();
    kept.framebuffer.reset();
    return nullptr;
}
