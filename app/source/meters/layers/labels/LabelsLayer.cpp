/*
 * Keeps a row of labels in step with a meter's traces. Changes arrive through observations:
 * inserted or removed traces add or drop labels, a trace's name, visibility or colour updates the
 * labels that point at it, and a new label size repeats the layout. No separate map from trace to
 * label is kept; the sublayer list is searched for labels whose trace pointer matches. Meter and
 * traces are held as raw pointers, so ending the observations in time is part of letting either
 * go.
 */
#include "meters/layers/labels/LabelsLayer.h"

#include "foundation/observation/ZEPObservable.h"
#include "meters/layers/base/TraceAppearance.h"
#include "meters/layers/labels/Label.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterTrace.h"

namespace {

const QString bottomLeft = QStringLiteral("bottomLeft");
const QString topLeft = QStringLiteral("topLeft");
const QStringList &traceKeys()
{
    // Name and hidden have branches of their own in traceDidChange; the two colour keys share its
    // last branch, where any key added here would land too.
    static const QStringList keys{MeterTrace::Key::name, MeterTrace::Key::hidden, MeterTraceColorProvider::Key::color,
                                  MeterTraceGradientProvider::Key::gradient};
    return keys;
}

std::shared_ptr<MeterTrace> traceOf(const QVariant &value)
{
    return value.value<std::shared_ptr<MeterTrace>>();
}

} // namespace

LabelsLayer::LabelsLayer() : corner_(bottomLeft) {}

LabelsLayer::~LabelsLayer()
{
    setMeter(nullptr);
    corner_.clear();
}

void LabelsLayer::setMeter(Meter *meter)
{
    // The old observations go first, since their callbacks capture this layer and raw pointers to
    // the previous meter's traces.
    observations_.clear();
    meter_ = meter;
    if (!meter_)
        return;
    for (const auto &trace : meter_->traces())
        beginObservingTrace(trace.get());
    observations_.observe(*meter_, Meter::Key::traces,
                          [this](const ZEPObservedChange &change) { tracesDidChange(change); });
    observations_.observe(*meter_, MeterLabelSizeProvider::Key::labelSize,
                          [this](const ZEPObservedChange &) { updateLayout(); });
}

void LabelsLayer::beginObservingTrace(MeterTrace *trace)
{
    if (!trace)
        return;
    observations_.observe(*trace, traceKeys(),
                          [this, trace](const ZEPObservedChange &change) { traceDidChange(trace, change.key); });
}

void LabelsLayer::endObservingTrace(MeterTrace *trace)
{
    if (trace)
        observations_.forget(*trace);
}

void LabelsLayer::tracesDidChange(const ZEPObservedChange &change)
{
    if (change.kind == ZEPObservedChange::Kind::Insertion) {
        for (const QVariant &value : change.newValues) {
            if (const auto trace = traceOf(value)) {
                beginObservingTrace(trace.get());
                addLabel(trace.get());
            }
        }
    } else if (change.kind == ZEPObservedChange::Kind::Removal) {
        for (const QVariant &value : change.oldValues) {
            if (const auto trace = traceOf(value)) {
                // The local shared pointer keeps the trace alive until its observation has ended
                // and its labels are gone.
                endObservingTrace(trace.get());
                removeLabels(trace.get());
            }
        }
    } else {
        return;
    }
    updateLayout();
}

void LabelsLayer::traceDidChange(MeterTrace *trace, const QString &key)
{
    if (key == MeterTrace::Key::name) {
        forEachLabel(trace, [trace](Label &label) { label.setString(trace->name()); });
        updateLayout();
    } else if (key == MeterTrace::Key::hidden) {
        forEachLabel(trace, [trace](Label &label) { label.setHidden(trace->isHidden()); });
        updateLayout();
    } else {
        // Color or gradient: neither changes a tag's size or place, so no layout follows.
        colorLabels(trace);
    }
}

template <class Action>
void LabelsLayer::forEachLabel(const MeterTrace *trace, Action action)
{
    for (const auto &sublayer : sublayers()) {
        auto *label = dynamic_cast<Label *>(sublayer.get());
        if (label && label->trace() == trace)
            action(*label);
    }
}

void LabelsLayer::addLabel(MeterTrace *trace)
{
    auto label = std::make_shared<Label>();
    label->setTrace(trace);
    label->setString(trace->name());
    label->setTagContentsScale(contentsScale());
    label->setHidden(trace->isHidden());
    addSublayer(label);
    // Comes after addSublayer: colorLabels finds its labels through the sublayer list and would
    // miss this one.
    colorLabels(trace);
}

void LabelsLayer::removeLabels(const MeterTrace *trace)
{
    // Walk a copy: removing changes the list.
    const auto labels = sublayers();
    for (const auto &sublayer : labels) {
        auto *label = dynamic_cast<Label *>(sublayer.get());
        if (label && label->trace() == trace) {
            // A label that something else still holds must not keep pointing at the removed trace.
            label->setTrace(nullptr);
            label->removeFromSuperlayer();
        }
    }
}

void LabelsLayer::colorLabels(const MeterTrace *trace)
{
    const QColor color = TraceAppearance::tagColor(*trace);
    QColor background = color;
    background.setAlphaF(0.5f);
    forEachLabel(trace, [&](Label &label) {
        label.setBackgroundColor(background);
        label.setBorderColor(color);
    });
}

qreal LabelsLayer::scalarForLabelSize(const QString &labelSize) noexcept
{
    if (labelSize == QLatin1String("medium"))
        return 1.5;
    if (labelSize == QLatin1String("large"))
        return 2.0;
    return 1.0;
}

// Gives a centre, not a corner, because that is what setPosition is handed. With margin 2, a 40 by
// 12 tag at x 2 in a layer of height 100 from y 0 gets (22, 8) for "bottomLeft" and (22, 92) for
// "topLeft".
QPointF LabelsLayer::tagCenter(const QString &corner, qreal x, QSizeF tagSize, const QRectF &bounds) noexcept
{
    qreal y = 0;
    if (corner == bottomLeft)
        y = tagSize.height() / 2 + margin;
    else if (corner == topLeft)
        y = bounds.bottom() - tagSize.height() / 2 - margin; // y-up: bottom() is the top edge
    return {x + tagSize.width() / 2, y};
}

void LabelsLayer::updateLayout()
{
    const QString labelSize = TraceAppearance::labelSize(meter_);
    setHidden(labelSize == QLatin1String("none"));
    const qreal scalar = scalarForLabelSize(labelSize);
    // Visible tags 40 and 30 wide start at x 2 and 44; the next would start at 76.
    qreal x = margin;
    for (const auto &sublayer : sublayers()) {
        auto *label = dynamic_cast<Label *>(sublayer.get());
        if (!label)
            continue;
        // Scaled before the size is read below, and before the hidden check, so that a hidden tag
        // has the current scale too.
        label->setScalar(scalar);
        if (label->isHidden())
            continue;
        const QSizeF size = label->bounds().size();
        label->setPosition(tagCenter(corner_, x, size, bounds()));
        x += size.width() + margin;
    }
}
