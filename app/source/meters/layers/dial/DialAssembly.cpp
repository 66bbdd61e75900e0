/*
 * Builds and runs the layer tree of a needle dial: a still scale of arcs, ticks and title, with
 * needles and labels above it. The delegate supplies the layout name, the title and the mapping
 * from values to angles. Layers are created without geometry, which `layoutSublayersOfLayer` gives
 * them from the root's bounds. Needles come and go in pairs with the meter's traces, and
 * `updateWithDuration` turns them to the current values. The root is held weakly, so work that
 * needs it first checks that it still exists.
 */
#include "meters/layers/dial/DialAssembly.h"

#include "foundation/observation/ZEPObservable.h"
#include "meters/layers/base/TraceAppearance.h"
#include "meters/layers/dial/ArcLayer.h"
#include "meters/layers/dial/ArcTickLayer.h"
#include "meters/layers/dial/DialGeometry.h"
#include "meters/layers/dial/DialLayout.h"
#include "meters/layers/dial/NeedleLayer.h"
#include "meters/layers/frequency/RulerLabelChoice.h"
#include "meters/layers/labels/LabelsLayer.h"
#include "meters/layers/labels/LayerText.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterTrace.h"
#include "meters/settings/Gradient.h"
#include "ui/layers/ZEPPictureKey.h"
#include "ui/layers/ZEPTextLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The room between two inner labels of a dial, in dial widths.
constexpr double sublabelGapScalar = 0.01;
const QColor shadowColor = QColor::fromRgbF(0, 0, 0, 0.6f);
} // namespace

DialAssembly::DialAssembly(DialAssemblyDelegate &delegate) : delegate_(delegate) {}

DialAssembly::~DialAssembly()
{
    destroyLayers();
    setMeter(nullptr);
}

void DialAssembly::setMeter(Meter *meter)
{
    // The old meter's observation ends before the pointer changes, so no change from it can reach
    // the needles of the new one.
    observations_.clear();
    meter_ = meter;
    if (meter_)
        observations_.observe(*meter_, Meter::Key::traces,
                              [this](const ZEPObservedChange &change) { tracesDidChange(change); });
}

void DialAssembly::createLayers(const std::shared_ptr<ZEPLayer> &root, double contentsScale)
{
    if (!root)
        return;
    root_ = root;
    // Kept because `rebuildArcs` has to build new layers at the same scale later.
    contentsScale_ = contentsScale;
    // The scale stands still under the needles: drawn once into an image.
    scaleLayer_ = std::make_shared<ZEPLayer>();
    scaleLayer_->setRasterizesTree(true);
    root->addSublayer(scaleLayer_);
    buildArcs(*scaleLayer_, contentsScale);
    // Added after the scale and before the labels, so the delegate's layers lie between them.
    delegate_.createExtraLayers(*root, contentsScale);

    titleLayer_ = std::make_shared<ZEPTextLayer>();
    titleLayer_->setContentsScale(contentsScale);
    titleLayer_->setString(delegate_.dialTitle());
    titleLayer_->setForegroundColor(Qt::white);
    titleLayer_->setAlignmentMode(ZEPTextLayer::Alignment::Center);
    scaleLayer_->addSublayer(titleLayer_);

    labelsLayer_ = std::make_shared<LabelsLayer>();
    labelsLayer_->setMeter(meter_);
    labelsLayer_->setCorner(QStringLiteral("bottomLeft"));
    labelsLayer_->setFrame(root->bounds());
    labelsLayer_->setContentsScale(contentsScale);
    // The labels go into the root and not the scale, which keeps changing text out of the scale's
    // cached image.
    root->addSublayer(labelsLayer_);
    root->setNeedsLayout();
}

// Turns the named layout into layers: the delegate converts start, end and tick values to radians,
// while widths and lengths stay fractions of the dial width. Nothing is positioned here, so a
// layout pass must follow.
void DialAssembly::buildArcs(ZEPLayer &scale, double contentsScale)
{
    for (const DialLayout::Arc &arcLayout : DialLayout::arcsFromResource(delegate_.dialLayoutName())) {
        auto arc = std::make_shared<ArcLayer>();
        arc->setWidthScalar(arcLayout.widthScalar);
        arc->setStartRadians(delegate_.radiansForValue(arcLayout.startValue));
        arc->setEndRadians(delegate_.radiansForValue(arcLayout.endValue));
        arc->setColor(arcLayout.color);
        arc->setArcContentsScale(contentsScale);
        for (const DialLayout::Tick &tickLayout : arcLayout.ticks) {
            auto tick = std::make_shared<ArcTickLayer>();
            tick->setTickContentsScale(contentsScale);
            tick->setRadians(delegate_.radiansForValue(tickLayout.value));
            tick->setWidthScalar(tickLayout.widthScalar);
            tick->setLengthScalar(tickLayout.lengthScalar);
            tick->setLabelScalar(tickLayout.titleScalar);
            tick->setSublabelScalar(tickLayout.subtitleScalar);
            tick->label()->setString(tickLayout.title);
            tick->sublabel()->setString(tickLayout.subtitle);
            // Ticks become siblings of their arc, added before it, so the stroke is drawn over
            // their marks.
            scale.addSublayer(tick);
            // Inserting at the current count appends, which keeps the ticks in layout order and
            // hands them the arc for their colour.
            arc->insertObject(tick, arc->countOfTicks());
        }
        scale.addSublayer(arc);
        arcs_.push_back(arc);
    }
}

// Replaces the arcs and ticks with freshly built ones, for when the layout or the delegate's value
// mapping has changed. Without a root or a scale layer it does nothing.
void DialAssembly::rebuildArcs()
{
    const std::shared_ptr<ZEPLayer> root = root_.lock();
    if (!root || !scaleLayer_)
        return;
    for (const auto &arc : arcs_) {
        // Ticks are sublayers of the scale, not of the arc, so taking out the arc alone would
        // leave them on the dial.
        for (const auto &tick : arc->ticks())
            tick->removeFromSuperlayer();
        arc->removeFromSuperlayer();
    }
    arcs_.clear();
    buildArcs(*scaleLayer_, contentsScale_);
    // The title on top, as first built; the needles stay above the scale.
    if (titleLayer_)
        scaleLayer_->addSublayer(titleLayer_);
    // The new arcs and ticks have no bounds until the next layout.
    root->setNeedsLayout();
}

void DialAssembly::layoutSublayersOfLayer(ZEPLayer &root)
{
    const QRectF rootBounds = root.bounds();
    const qreal width = rootBounds.width();
    const QPointF center = DialGeometry::center(rootBounds);
    // The scale lies over the root, in its coordinates.
    if (scaleLayer_) {
        // The scale gets its bounds before the ticks are placed, because a tick reads the dial
        // width from this superlayer when it lays out its own texts.
        scaleLayer_->setBounds(rootBounds);
        scaleLayer_->setPosition(rootBounds.center());
    }
    for (const auto &arc : arcs_) {
        // The arc is a square of the dial width whatever the root's height, so its circle has a
        // radius of half that width.
        arc->setBounds({0, 0, width, width});
        arc->setPosition(center);
        for (const auto &tick : arc->ticks()) {
            const DialGeometry::Placement placement =
                DialGeometry::tick(width, center, tick->widthScalar(), tick->lengthScalar(), tick->radians());
            tick->setBounds(placement.bounds);
            tick->setPosition(placement.position);
            tick->setTransform(placement.transform);
        }
    }
    // Works from the strings and the width alone, so it need not wait for the ticks to lay out
    // their texts.
    thinSublabels(width);
    delegate_.layoutExtraLayers(root, width);
    if (titleLayer_) {
        const QFont font = LayerText::systemFont(DialGeometry::titleFontScalar * width, QFont::Light);
        titleLayer_->setFont(font);
        titleLayer_->setFontSize(DialGeometry::titleFontScalar * width);
        const qreal height = LayerText::size(titleLayer_->string(), font).height();
        const DialGeometry::Placement placement = DialGeometry::title(rootBounds, height);
        titleLayer_->setBounds(placement.bounds);
        titleLayer_->setPosition(placement.position);
    }
    // Layers have no autoresizing: the labels follow the root here.
    if (labelsLayer_)
        labelsLayer_->setFrame(rootBounds);
}

void DialAssembly::thinSublabels(qreal width)
{
    // The inner labels stand along the arc just inside its stroke, closer
    // together than the titles outside it: RulerLabelChoice keeps the ones
    // that do not touch, the round values first, the rest hidden. Numbers
    // rank on the step between neighbours; words ("TEST") above them.
    struct Sublabel
    {
        // Borrowed from the tick, which `arcs_` keeps alive for the length of this call.
        ZEPTextLayer *text;
        double radians;
        double value;
        bool isNumber;
        double textWidth;
        double radius;
    };
    std::vector<Sublabel> sublabels;
    for (const auto &arc : arcs_) {
        for (const auto &tick : arc->ticks()) {
            ZEPTextLayer &text = *tick->sublabel();
            bool isNumber = false;
            // Text that is no number leaves `isNumber` false and the value 0; a signed text such
            // as "+3" reads as 3.
            const double value = text.string().toDouble(&isNumber);
            if (text.string().isEmpty())
                continue;
            const QSizeF size = LayerText::size(text.string(), LayerText::systemFont(tick->sublabelScalar() * width));
            // The middle of the text's line stands inside the arc's stroke.
            const double radius = width / 2 - arc->widthScalar() * width / 2 - size.height() / 2;
            // With a dial 200 wide, a stroke of 0.1 and text 10 high, the radius is 100 - 10 - 5 =
            // 85.
            sublabels.push_back({&text, tick->radians(), value, isNumber, size.width(), radius});
        }
    }
    // Larger angles lie further left, so descending order runs clockwise. It also mixes the labels
    // of different arcs, which makes neighbours here neighbours on the dial.
    std::sort(sublabels.begin(), sublabels.end(), [](const auto &a, const auto &b) { return a.radians > b.radians; });
    // The smallest difference between adjacent numbers: -20, -10, -7, -5 gives 10, 3 and 2, so the
    // step is 2. Equal values are passed over, as they would make it 0, and a word between two
    // numbers breaks the pair. With no usable pair the step stays 0.
    double step = 0;
    for (std::size_t i = 1; i < sublabels.size(); ++i)
        if (sublabels[i].isNumber && sublabels[i - 1].isNumber && sublabels[i].value != sublabels[i - 1].value) {
            const double difference = std::abs(sublabels[i].value - sublabels[i - 1].value);
            step = step > 0 ? std::min(step, difference) : difference;
        }
    std::vector<RulerLabelChoice::Offer> offers;
    for (const Sublabel &sublabel : sublabels) {
        // Along the arc, clockwise from the left.
        const double along = -sublabel.radians * sublabel.radius;
        // A word has no value to rank by, so it borrows the rank of 0 on a step of 1.
        const int rank = sublabel.isNumber ? RulerLabelChoice::stepRank(sublabel.value, 0, step)
                                           : RulerLabelChoice::stepRank(0, 0, 1);
        // The label is centred on its tick: at 2 radians and radius 85 the middle is at -170, so a
        // label 20 wide starts at -180.
        offers.push_back({along - sublabel.textWidth / 2, sublabel.textWidth, rank});
    }
    // An arc has no ruler ends that could cut a label off, so the limits are put as far out as a
    // double goes.
    const double outside = std::numeric_limits<double>::max();
    const std::vector<bool> shown = RulerLabelChoice::choose(offers, -outside, outside, sublabelGapScalar * width,
                                                             RulerLabelChoice::Crowding::Even);
    // The answers match the labels by index, so the order must not change after the sort. Hidden
    // is set both ways, which lets a label dropped on a small dial return when the dial grows.
    for (std::size_t i = 0; i < sublabels.size(); ++i)
        sublabels[i].text->setHidden(!shown[i]);
}

// Handles insertions and removals; other kinds of change leave the needles as they are.
void DialAssembly::tracesDidChange(const ZEPObservedChange &change)
{
    if (change.kind == ZEPObservedChange::Kind::Insertion) {
        for (const QVariant &value : change.newValues) {
            const auto trace = value.value<std::shared_ptr<MeterTrace>>();
            if (trace && delegate_.traceGetsNeedle(*trace))
                addNeedlePair(trace);
        }
    } else if (change.kind == ZEPObservedChange::Kind::Removal) {
        // The delegate is not asked again: a trace that never got needles simply matches none.
        for (const QVariant &value : change.oldValues)
            removeNeedles(value.value<std::shared_ptr<MeterTrace>>().get());
    }
}

void DialAssembly::addNeedlePair(const std::shared_ptr<MeterTrace> &trace)
{
    const std::shared_ptr<ZEPLayer> root = root_.lock();
    // The shadow is added first so that it lies beneath its needle.
    for (const bool isShadow : {true, false}) {
        auto needle = std::make_shared<NeedleLayer>();
        needle->setTrace(trace);
        needle->setIsShadow(isShadow);
        // White is the starting colour; a trace with a gradient recolours the needle at the next
        // update, while the shadow keeps its own.
        needle->setBackgroundColor(isShadow ? shadowColor : QColor(Qt::white));
        if (root)
            root->addSublayer(needle);
        needles_.push_back(needle);
    }
}

// Takes out both needles of a trace. The pointer is only compared, never followed.
void DialAssembly::removeNeedles(const MeterTrace *trace)
{
    std::erase_if(needles_, [trace](const std::shared_ptr<NeedleLayer> &needle) {
        if (needle->trace().get() != trace)
            return false;
        needle->removeFromSuperlayer();
        // Ends the needle's observation of the trace even if something else still holds the layer.
        needle->setTrace(nullptr);
        return true;
    });
}

// The elapsed time is not used: needles go to the trace's present value, so any ballistics must
// already be in that value.
void DialAssembly::updateWithDuration(double)
{
    const std::shared_ptr<ZEPLayer> root = root_.lock();
    if (!root)
        return;
    const qreal width = root->bounds().width();
    const qreal middleX = root->bounds().center().x();
    for (const auto &needle : needles_)
        turnNeedle(*needle, width, middleX);
    delegate_.updateExtraLayers();
}

// Takes one needle from trace value to dial value to angle, then places it. The needle and its
// shadow go through the same steps separately, and the shadow differs only in its placement and
// fixed colour.
void DialAssembly::turnNeedle(NeedleLayer &needle, double dialWidth, double middleX)
{
    const MeterTrace *trace = needle.trace().get();
    if (!trace)
        return;
    // One read of the value serves the angle and the colour.
    const float value = trace->value().toFloat();
    // The needle stays where it stands until the new angle moves its tip
    // by more than can be seen, and by more than a steady tone's ripple
    // turns it: an RMS reading holds a 50 Hz tone to about a hundredth of
    // a dB (higher tones closer), about a thousandth of a radian, which a
    // large dial's tip would show as a fraction of a point. A
    // five-hundredth of a radian (0.11 degrees, about 0.02 dB near 0 VU)
    // is finer than a dial is read to.
    constexpr double rippleRadians = 1.0 / 500;
    // A distance at the tip divided by the tip's radius is an angle. The radius counts as at least
    // 1, which avoids dividing by zero on a dial with no size yet. The larger step wins: at a
    // radius of 100 points, 1/500 radian moves the tip by 0.2 points.
    const double step =
        std::max(ZEPPictureKey::visibleStep / std::max(DialGeometry::needleTipRadius(dialWidth), 1.0), rippleRadians);
    // The new angle is compared with the one last drawn, not with the last reading, so a slow
    // drift still adds up. With a step of 0.002 and a needle drawn at 1.000, a reading of 1.001
    // leaves it there and a later 1.003 moves it.
    const double turned = ZEPPictureKey::held(
        needle.drawnRadians(), delegate_.radiansForValue(delegate_.dialValueForTraceValue(*trace, value)), step);
    const DialGeometry::Placement placement = DialGeometry::needle(dialWidth, middleX, turned, needle.isShadow());
    needle.setBounds(placement.bounds);
    needle.setPosition(placement.position);
    needle.setTransform(placement.transform);
    // Stores the held angle, not the raw one, as the reference for the next frame.
    needle.setDrawnRadians(turned);
    if (needle.isShadow())
        return;
    // The colour follows the trace's own value, not the dial value, and is set even when the angle
    // was held. Without a gradient the needle keeps the colour it has.
    if (const auto *graded = dynamic_cast<const MeterTraceGradientProvider *>(trace)) {
        if (const std::shared_ptr<Gradient> gradient = graded->gradient())
            needle.setBackgroundColor(ZEPPictureKey::framePrecision(gradient->colorForLevel(value)));
    }
}

// Takes the dial apart and returns to the state before `createLayers`, apart from the meter, which
// stays set and observed. A second call finds empty lists and null pointers and changes nothing.
void DialAssembly::destroyLayers()
{
    // Labels and needles are detached from the meter and its traces before the references here are
    // dropped, since other owners may still hold the layers.
    if (labelsLayer_)
        labelsLayer_->setMeter(nullptr);
    for (const auto &needle : needles_)
        needle->setTrace(nullptr);
    if (const std::shared_ptr<ZEPLayer> root = root_.lock()) {
        // Iterates over a copy, because removing a sublayer changes the root's own list. This
        // clears everything under the root, the delegate's extra layers included.
        const auto sublayers = root->sublayers();
        for (const auto &sublayer : sublayers)
            sublayer->removeFromSuperlayer();
    }
    arcs_.clear();
    needles_.clear();
    scaleLayer_.reset();
    titleLayer_.reset();
    labelsLayer_.reset();
    root_.reset();
}
