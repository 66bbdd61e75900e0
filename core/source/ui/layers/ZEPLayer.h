#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <memory>
#include <vector>

class QPainter;
class ZEPLayerGLRenderer;

// What a layer tree reports to the view that shows it.
class ZEPLayerHost
{
public:
    virtual ~ZEPLayerHost() = default;

    // Something in the tree changed: the view should paint a new frame.
    virtual void layerTreeDidChange() = 0;
};

// What the view hands down the tree while it paints a frame.
struct ZEPLayerRenderContext
{
    QTransform viewToDevice; // y-up view coordinates to the painter's y-down ones
    qreal pixelRatio = 1; // framebuffer pixels per view unit
    QSizeF viewSize; // the view's size in view units
    // The view's OpenGL renderer, told what the raster engine paints so
    // OpenGL drawing lands first; null while the view shows no OpenGL layer.
    ZEPLayerGLRenderer *glRenderer = nullptr;
};

/*
    A node of a retained layer tree, the drawing unit of every meter view.
    A layer has bounds (its own y-up coordinate system), a place in its
    superlayer (position, anchor point, transform; see ZEPLayerGeometry.h),
    an appearance (background, border, corner radius and whatever `draw`
    paints) and ordered sublayers, drawn after it, the last one on top.

    A subclass that draws overrides `draw` and calls `setNeedsDisplay`
    whenever its drawing changes (the first call also switches drawing on,
    so a plain container layer draws nothing at all). The appearance is
    kept in an image of the layer's own, at `contentsScale` times the
    screen's pixel ratio, painted only again when it changed, so moving,
    turning, hiding or fading a layer reuses it; but a layer paints
    straight onto the frame, keeping no image, when an image would not
    save work: its appearance is only a square background in an opaque
    colour, or it was drawn anew on the last frames (a trace that moves),
    or drawing it took no longer than drawing its image (see
    `paintsOnFrame`). A large window
    so keeps images only for what is costly to draw and stands still.

    Every setter that changes a value tells the tree's view (ZEPLayerView)
    to paint a new frame; a setter given the current value does nothing, so
    a meter may set its values every frame and a still meter costs nothing.
    There are no implicit animations.

        auto needle = std::make_shared<ZEPShapeLayer>();
        needle->setPath(path);
        needle->setTransform(QTransform().rotate(angle));
        dial->addSublayer(needle);

    Layers are shared: a superlayer owns its sublayers, the superlayer
    pointer does not own. Main thread only.
*/
class ZEPLayer : public std::enable_shared_from_this<ZEPLayer>
{
public:
    ZEPLayer() = default;
    virtual ~ZEPLayer();

    // Whether the layer draws with OpenGL (ZEPOpenGLLayer): asked of every
    // layer of a view's tree on every frame, so no cast.
    virtual bool drawsWithOpenGL() const noexcept { return false; }

    ZEPLayer(const ZEPLayer &) = delete;
    ZEPLayer &operator=(const ZEPLayer &) = delete;

    // Geometry. The frame is derived: setting it sets the bounds size and
    // the position (see ZEPLayerGeometry::placementForFrame).
    QRectF frame() const noexcept;
    void setFrame(const QRectF &frame);
    const QRectF &bounds() const noexcept { return bounds_; }
    void setBounds(const QRectF &bounds);
    QPointF position() const noexcept { return position_; }
    void setPosition(QPointF position);
    // Unit coordinates of the bounds; (0.5, 0.5) by default.
    QPointF anchorPoint() const noexcept { return anchorPoint_; }
    void setAnchorPoint(QPointF anchorPoint);
    // Applied about the anchor point; ZEPLayerGeometry::quarterTurn gives
    // exact quarter turns.
    const QTransform &transform() const noexcept { return transform_; }
    void setTransform(const QTransform &transform);

    // Appearance. A hidden layer or one with opacity 0 is skipped with its
    // sublayers; opacity (clamped to 0-1) multiplies down the tree.
    bool isHidden() const noexcept { return hidden_; }
    void setHidden(bool hidden);
    qreal opacity() const noexcept { return opacity_; }
    void setOpacity(qreal opacity);
    // Transparent (no background) by default.
    const QColor &backgroundColor() const noexcept { return backgroundColor_; }
    void setBackgroundColor(const QColor &color);
    // The border is drawn inside the bounds, over the contents; width 0
    // (the default) draws none.
    qreal borderWidth() const noexcept { return borderWidth_; }
    void setBorderWidth(qreal width);
    const QColor &borderColor() const noexcept { return borderColor_; }
    void setBorderColor(const QColor &color);
    // Rounds the background and the border.
    qreal cornerRadius() const noexcept { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    // Image pixels per bounds unit on top of the screen's pixel ratio (1 by
    // default); raise it for a layer the transform enlarges.
    qreal contentsScale() const noexcept { return contentsScale_; }
    void setContentsScale(qreal scale);

    // The tree. Adding a layer that has a superlayer moves it; adding the
    // layer itself or one of its ancestors is refused (nothing changes).
    ZEPLayer *superlayer() const noexcept { return superlayer_; }
    const std::vector<std::shared_ptr<ZEPLayer>> &sublayers() const noexcept { return sublayers_; }
    void addSublayer(const std::shared_ptr<ZEPLayer> &layer);
    // Inserts at `index` (clamped to 0 - number of sublayers).
    void insertSublayer(const std::shared_ptr<ZEPLayer> &layer, qsizetype index);
    // Puts `replacement` where `sublayer` was; does nothing when `sublayer`
    // is not a sublayer of this layer. A null replacement only removes.
    void replaceSublayer(const ZEPLayer *sublayer, const std::shared_ptr<ZEPLayer> &replacement);
    // Removes the layer from its superlayer, which may free it.
    void removeFromSuperlayer();

    // Layout: `layoutSublayers` runs before the next frame after
    // `setNeedsLayout` or a change of the bounds size.
    void setNeedsLayout();
    // Lays out this layer when marked, then the sublayers that are marked
    // or hold a marked layer (a still branch is not walked).
    void layoutIfNeeded();

    // Marks the layer's image for redrawing with `draw` before the next
    // frame (see the class comment).
    void setNeedsDisplay();
    bool needsDisplay() const noexcept { return needsDisplay_; }

    // The deepest visible layer, this one included, whose bounds hold the
    // point (given in the superlayer's coordinates); sublayers on top are
    // asked first. Null when the point is outside.
    ZEPLayer *hitTest(QPointF pointInSuperlayer) noexcept;
    bool containsPoint(QPointF point) const noexcept { return bounds_.contains(point); }
    // Point conversion between layers of one tree; a null layer stands for
    // the view (the coordinates the root layer's frame is given in).
    QPointF convertPointFromLayer(QPointF point, const ZEPLayer *layer) const noexcept;
    QPointF convertPointToLayer(QPointF point, const ZEPLayer *layer) const noexcept;
    // This layer's coordinates to the view's.
    QTransform transformToView() const noexcept;

    // The view that shows the tree; set on the root layer by the view.
    void setHost(ZEPLayerHost *host) noexcept { host_ = host; }

    // Whether the layer and its sublayers are drawn into one image of the
    // frame's pixels, kept and composed on every frame and drawn again only
    // when something in them changed: for a tree that stands still while
    // layers beside it move (a dial's scale under its needles). The image
    // covers the layer's bounds, so what lies beyond them is cut off. The
    // picture is the one drawn straight onto the frame (but for the last
    // bit of rounding where layers overlap); where the layer does not lie
    // on whole pixels, or is turned, it is drawn straight onto the frame.
    bool rasterizesTree() const noexcept { return rasterizesTree_; }
    void setRasterizesTree(bool rasterizes);
    // How often the tree's image was drawn, for tests.
    quint64 treeImageDrawCount() const noexcept { return treeImageDrawCount_; }
    // How often the layer's appearance was painted, onto the frame or into
    // its image, for tests.
    quint64 appearancePaintCount() const noexcept { return appearancePaintCount_; }

    // Paints the layer and its sublayers; called by the view for the root.
    // `toView` maps this layer's superlayer's coordinates to the view's.
    void render(QPainter &painter, const ZEPLayerRenderContext &context, const QTransform &toView, qreal opacity);

protected:
    // Paints the contents in the layer's own y-up coordinates (over the
    // background, under the border). Upright text and images flip
    // themselves with ZEPLayerGeometry::flipVertically(bounds()).
    virtual void draw(QPainter &painter);
    // Places the sublayers; the default does nothing.
    virtual void layoutSublayers() {}
    // Whether `draw` may paint straight onto the frame, over what the
    // layers below painted, instead of into the layer's own transparent
    // image: true unless set otherwise, for drawing that only paints over
    // (a layer that clears or masks what it drew, with another composition
    // mode, sets false).
    bool paintsOnFrame() const noexcept { return paintsOnFrame_; }
    void setPaintsOnFrame(bool paintsOnFrame) noexcept { paintsOnFrame_ = paintsOnFrame; }
    // Whether `draw` paints with the painter: true unless a subclass draws
    // otherwise (OpenGL layers), so that a layer with nothing else to show
    // paints nothing with the raster engine.
    virtual bool drawsWithPainter() const noexcept { return true; }
    // Paints the layer itself once its transform to the view is known; the
    // default draws the image. OpenGL layers add their own drawing.
    virtual void renderSelf(QPainter &painter, const ZEPLayerRenderContext &context, const QTransform &toView);

    // Tells the tree's view to paint a new frame.
    void didChange() const;
    // Stores `value` and redraws the layer when it differs; for subclasses'
    // appearance setters.
    template <class T>
    void setDisplayedValue(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        setNeedsDisplay();
    }

private:
    template <class T>
    bool assign(T &field, const T &value);
    template <class T>
    void assignAppearance(T &field, const T &value);
    bool hasAppearance() const noexcept;
    bool hasTranslucentColour() const noexcept;
    bool isAncestorOrSelf(const ZEPLayer *layer) const noexcept;
    void markLayoutBelow() noexcept;
    void adopt(const std::shared_ptr<ZEPLayer> &layer);
    void detach(const ZEPLayer *layer);
    void renderTree(QPainter &painter, const ZEPLayerRenderContext &context, const QTransform &selfToView,
                    qreal opacity);
    bool renderTreeImage(QPainter &painter, const ZEPLayerRenderContext &context, const QTransform &selfToView);
    void updateImage(qreal pixelRatio);
    void paintAppearance(QPainter &painter);
    void paintBackground(QPainter &painter);
    bool choosesDirectPainting(const QPainter &painter, qreal pixelRatio);
    void paintDirectly(QPainter &painter, const QTransform &toDevice);

    QRectF bounds_;
    QPointF position_;
    QPointF anchorPoint_{0.5, 0.5};
    QTransform transform_;
    bool hidden_ = false;
    qreal opacity_ = 1;
    QColor backgroundColor_ = Qt::transparent;
    qreal borderWidth_ = 0;
    QColor borderColor_ = Qt::black;
    qreal cornerRadius_ = 0;
    qreal contentsScale_ = 1;

    ZEPLayer *superlayer_ = nullptr;
    std::vector<std::shared_ptr<ZEPLayer>> sublayers_;
    ZEPLayerHost *host_ = nullptr;

    bool needsLayout_ = false;
    bool layoutBelow_ = false; // a layer below waits for its layout
    bool needsDisplay_ = false;
    bool draws_ = false;
    QImage image_;
    qreal imageScale_ = 0;
    // How the appearance was painted of late, for choosing between the
    // image and painting onto the frame.
    bool paintsOnFrame_ = true;
    int framesDrawnAnew_ = 0; // consecutive frames with new drawing
    qint64 drawNanoseconds_ = -1; // the last drawing's time, -1 before
    qint64 composeNanoseconds_ = -1; // the last time the image was drawn

    // The tree drawn into one image (`setRasterizesTree`).
    bool rasterizesTree_ = false;
    mutable bool treeChanged_ = true; // set by every change in the tree
    QImage treeImage_;
    QPoint treeImageOrigin_; // in the frame's pixels
    quint64 treeImageDrawCount_ = 0;
    quint64 appearancePaintCount_ = 0;
};
