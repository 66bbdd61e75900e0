#pragma once

#include <QSize>
#include <QtGlobal>

#include <memory>
#include <vector>

class QOpenGLFramebufferObject;

/*
    The framebuffers the layers' OpenGL renderer draws in, one of each
    size asked for: the renderer clears a framebuffer whole before drawing
    in it, and with a software renderer that costs the framebuffer's
    pixels, so a rectangle drawn in a framebuffer of its own size pays for
    its own pixels only. Views of different sizes take turns frame after
    frame, so each size keeps its framebuffer rather than making one anew
    every frame.

        QOpenGLFramebufferObject *drawIn = framebuffers.framebuffer(size);

    At most `most` are kept: past that a size gets the smallest kept
    framebuffer that holds it, or, when none does, the one asked for
    longest ago, made anew at the size. A framebuffer not asked for in
    the last `asksBeforeRelease` asks (a view closed, or one that no
    longer draws with OpenGL) is freed. The context the framebuffers
    belong to is current whenever they are asked for or cleared.
*/
class ZEPLayerFramebuffers
{
public:
    static constexpr std::size_t most = 8;
    // About two seconds of two views drawing at 60 Hz.
    static constexpr quint64 asksBeforeRelease = 240;

    ZEPLayerFramebuffers();
    ZEPLayerFramebuffers(const ZEPLayerFramebuffers &) = delete;
    ZEPLayerFramebuffers &operator=(const ZEPLayerFramebuffers &) = delete;
    ~ZEPLayerFramebuffers();

    // A framebuffer of at least `size` (of exactly `size` but past `most`
    // sizes); null when none can be made.
    QOpenGLFramebufferObject *framebuffer(QSize size);
    // Frees them all.
    void clear();
    std::size_t count() const noexcept { return kept_.size(); }

private:
    struct Kept
    {
        std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
        quint64 lastAsk = 0;
    };

    void releaseIdle();
    Kept *exact(QSize size);
    Kept *smallestHolding(QSize size);
    Kept *askedLongestAgo();
    QOpenGLFramebufferObject *make(Kept &kept, QSize size);

    std::vector<Kept> kept_;
    quint64 asks_ = 0;
};
