#pragma once

#include <QImage>

#include <memory>

class QPaintDevice;
class ZEPLayer;

/*
    A view's frame as painted up to the first layer that changed: kept so
    that the next frame whose layers up to that same layer stand still
    again starts from a copy of it instead of painting them. A meter
    window's grid, scale, rulers and backgrounds stand still while a trace
    or a needle above them moves; with the underlay a frame copies their
    picture in one pass instead of filling, stroking and blending each of
    them again.

    The frame is taken where the same layer came first in two frames in a
    row (a change that moves from layer to layer costs no copies), from
    then on every frame that stops at it again starts from the copy, and a
    frame that stops elsewhere lets the copy go. Layers up to the stop are
    passed over, but for the ones holding it, which paint only what lies
    under it.

    Main thread only.
*/
class ZEPLayerUnderlay
{
public:
    // What a layer does in the frame being painted.
    enum class Pass
    {
        Paint, // as usual
        Sublayers, // holds the stop: its own picture is in the copy, its sublayers go on
        Skip, // the whole tree is in the copy
    };

    // At the start of a frame painted into `frame` from `root`, whose
    // layers stand still up to `stop` (in painting order; null: all of
    // them): true when the kept frame went into it, and the layers up to
    // `stop` are to be passed over.
    bool beginFrame(QImage &frame, const ZEPLayer &root, const ZEPLayer *stop);
    // What `layer`, about to be painted on `device`, does.
    Pass pass(const ZEPLayer &layer, const QPaintDevice *device);
    // The frame's layers are painted.
    void endFrame();
    // Lets the copy go (a view that stands still needs none).
    void release();

    // How often a frame started from the copy, for tests.
    quint64 restoreCount() const noexcept { return restoreCount_; }

private:
    enum class Mode
    {
        Off,
        Skipping,
        Taking,
    };

    static bool isStop(const std::weak_ptr<const ZEPLayer> &kept, bool keptWhole, const ZEPLayer *stop);
    void take();

    QImage kept_;
    std::weak_ptr<const ZEPLayer> keptRoot_;
    std::weak_ptr<const ZEPLayer> keptStop_;
    bool keptWhole_ = false; // the copy holds the whole tree
    std::weak_ptr<const ZEPLayer> lastStop_;
    bool lastWhole_ = false;

    // The frame being painted.
    Mode mode_ = Mode::Off;
    QImage *frame_ = nullptr;
    const ZEPLayer *root_ = nullptr;
    const ZEPLayer *stop_ = nullptr;
    quint64 restoreCount_ = 0;
};
