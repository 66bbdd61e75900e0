/*
 * Stacks a meter's bars in rows, each made of a bar layer, a scale layer and a name label.
 * Announced insertions and removals in the meter's list add and drop rows, and layoutSublayers
 * then places everything by index. Bar layers belong to a particular bar and keep the meter's
 * order; scales and labels are interchangeable, so they are added and dropped at the end and get
 * their place and text at layout. setMeter connects existing rows to the new meter but builds
 * none.
 */
#include "meters/level/bars/LevelMeterBarsLayer.h"

#include "meters/layers/labels/LayerText.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterBarLayer.h"
#include "meters/level/bars/LevelMeterScaleLayer.h"
#include "ui/layers/ZEPLayerGeometry.h"
#include "ui/layers/ZEPTextLayer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal barLabelFontSize = 12;
// Room on each side of a lying label, inside the space before its bar.
constexpr qreal labelGlyphRoom = 2;
// A row's height and the scale's fill one pitch, 26 + 35 = 61. Two bars thus need 61 + 26 = 87,
// which agrees with the meter's 61n - 35.
constexpr qreal rowPitch = 61;
constexpr qreal rowHeight = 26;
constexpr qreal barHeight = 22;
constexpr qreal scaleHeight = 35;

std::shared_ptr<LevelMeterBar> barOf(const QVariant &value)
{
    return value.value<std::shared_ptr<LevelMeterBar>>();
}

} // namespace

LevelMeterBarsLayer::~LevelMeterBarsLayer()
{
    setMeter(nullptr);
}

double LevelMeterBarsLayer::sizeForNumberOfBars(quint64 count) noexcept
{
    return LevelMeter::sizeForNumberOfBars(count);
}

void LevelMeterBarsLayer::setMeter(LevelMeter *meter)
{
    // Ends the observations of the old meter and its bars before the pointer changes, so that no
    // callback runs against the wrong meter.
    observations_.clear();
    for (const auto &layer : barLayers_)
        layer->setMeter(nullptr);
    for (const auto &layer : scaleLayers_)
        layer->setMeter(nullptr);
    meter_ = meter;
    if (!meter_)
        return;
    for (const auto &layer : barLayers_)
        layer->setMeter(meter_);
    for (const auto &layer : scaleLayers_)
        layer->setMeter(meter_);
    for (const auto &bar : meter_->bars())
        observeName(*bar);
    observations_.observe(*meter_, LevelMeter::Key::bars,
                          [this](const ZEPObservedChange &change) { barsDidChange(change); });
}

void LevelMeterBarsLayer::observeName(LevelMeterBar &bar)
{
    // The longest name sets the label space of all rows, so one renamed bar can shift every bar.
    observations_.observe(bar, LevelMeterBar::Key::name, [this](const ZEPObservedChange &) { setNeedsLayout(); });
}

void LevelMeterBarsLayer::barsDidChange(const ZEPObservedChange &change)
{
    if (change.kind == ZEPObservedChange::Kind::Insertion) {
        for (const QVariant &value : change.newValues)
            if (auto bar = barOf(value))
                insertRowForBar(bar);
        restack();
    } else if (change.kind == ZEPObservedChange::Kind::Removal) {
        for (const QVariant &value : change.oldValues)
            if (auto bar = barOf(value))
                removeRowForBar(*bar);
    }
    setNeedsLayout();
}

void LevelMeterBarsLayer::insertRowForBar(const std::shared_ptr<LevelMeterBar> &bar)
{
    auto barLayer = std::make_shared<LevelMeterBarLayer>();
    // Before setMeter, which picks the traces by this identifier.
    barLayer->setBarIdentifier(bar->identifier());
    barLayer->setMeter(meter_);
    // The layer takes its bar's position in the meter. The clamp keeps the iterator valid: -1 for
    // a bar not in the list becomes 0, and a position beyond the existing layers appends.
    const qint64 index = std::clamp<qint64>(meter_->indexOfObjectInBars(bar.get()), 0, qint64(barLayers_.size()));
    barLayers_.insert(barLayers_.begin() + index, barLayer);

    auto scale = std::make_shared<LevelMeterScaleLayer>();
    scale->setMeter(meter_);
    scaleLayers_.push_back(scale);

    auto label = std::make_shared<ZEPTextLayer>();
    label->setFont(LayerText::systemFont(barLabelFontSize));
    label->setFontSize(barLabelFontSize);
    labelLayers_.push_back(label);
    observeName(*bar);
}

void LevelMeterBarsLayer::removeRowForBar(LevelMeterBar &bar)
{
    for (const auto &layer : barLayers_) {
        if (layer->barIdentifier() != bar.identifier())
            continue;
        layer->setMeter(nullptr);
        layer->removeFromSuperlayer();
    }
    std::erase_if(barLayers_, [&bar](const auto &layer) { return layer->barIdentifier() == bar.identifier(); });
    // Any scale and label will do, as the next layout deals the remaining ones out again by
    // position.
    if (!scaleLayers_.empty()) {
        scaleLayers_.back()->setMeter(nullptr);
        scaleLayers_.back()->removeFromSuperlayer();
        scaleLayers_.pop_back();
    }
    if (!labelLayers_.empty()) {
        labelLayers_.back()->removeFromSuperlayer();
        labelLayers_.pop_back();
    }
    observations_.forget(bar);
}

// Labels, then scales, then bars, so the bars lie on top.
void LevelMeterBarsLayer::restack()
{
    for (const auto &layer : labelLayers_)
        addSublayer(layer);
    for (const auto &layer : scaleLayers_)
        addSublayer(layer);
    for (const auto &layer : barLayers_)
        addSublayer(layer);
}

void LevelMeterBarsLayer::updateBars()
{
    for (const auto &layer : barLayers_)
        layer->update();
}

void LevelMeterBarsLayer::layoutSublayers()
{
    const qsizetype count = meter_ ? qsizetype(meter_->countOfBars()) : 0;
    const bool vertical = meter_ && meter_->isVertical();
    const qreal top = bounds().y() + bounds().height();
    const qreal width = bounds().width();
    const QFont font = LayerText::systemFont(barLabelFontSize);

    // The maxima over all names let every bar start at the same x.
    qreal maxWidth = 0;
    qreal maxHeight = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QSizeF size = LayerText::size(meter_->objectInBarsAtIndex(quint64(i))->name(), font);
        maxWidth = std::max(maxWidth, size.width());
        maxHeight = std::max(maxHeight, size.height());
    }
    // A turned label takes up its text's height across, a lying one its width. The 6 covers the
    // glyph room on both sides, 4 in all, and leaves about 2 before the bar.
    const qreal labelSpace = std::round(float(vertical ? maxHeight : maxWidth)) + 6;

    for (qsizetype i = 0; i < count; ++i) {
        // The first bar has the highest y: at a height of 87, row 0 starts at 87 - 26 = 61 and row
        // 1 at 0. The bar, 22 high, sits 2 inside its row at either edge.
        const qreal y = top - rowHeight - rowPitch * qreal(i);
        if (std::size_t(i) < barLayers_.size())
            barLayers_[std::size_t(i)]->setFrame({labelSpace, y + 2, width - labelSpace, barHeight});
        if (std::size_t(i) >= labelLayers_.size())
            continue;
        ZEPTextLayer &label = *labelLayers_[std::size_t(i)];
        label.setString(meter_->objectInBarsAtIndex(quint64(i))->name());
        if (vertical) {
            label.setTransform(ZEPLayerGeometry::quarterTurn(3));
            label.setAlignmentMode(ZEPTextLayer::Alignment::Center);
            // Width and height change places for the turned text; y + 13 is the middle of the
            // 26-high row.
            label.setFrame({0, y + 13 - std::round(maxWidth / 2), maxHeight, maxWidth});
        } else {
            // Centred with room to spare: a glyph's ink may reach past its
            // advance ("R"), and a frame just as wide as the text cut it.
            label.setTransform(QTransform());
            label.setAlignmentMode(ZEPTextLayer::Alignment::Center);
            label.setFrame({0, y + 13 - std::round(maxHeight / 2), maxWidth + 2 * labelGlyphRoom, maxHeight});
        }
    }

    for (std::size_t j = 0; j < scaleLayers_.size(); ++j) {
        LevelMeterScaleLayer &scale = *scaleLayers_[j];
        // Scale j fills the gap between rows j and j + 1: at a height of 87, scale 0 spans 26 to
        // 61, from the top of row 1 to the bottom of row 0.
        const QRectF frame(labelSpace, top - rowPitch * qreal(j + 1), width - labelSpace, scaleHeight);
        scale.setFrame(frame);
        // With several bars the last scale would fall below the last row, outside the stack; a
        // single bar keeps its only one.
        scale.setHidden(count >= 2 && qsizetype(j) == count - 1);
        // A single bar's stack is thinner than its row and scale: the
        // stack clips the scale's lower part.
        const QRectF visible = frame.intersected(bounds());
        // The clip is in the scale's own coordinates: at a height of 53 the frame starts at 53 -
        // 61 = -8, the visible part is 0 to 27, and the clip runs from 8 to 35.
        scale.setClipRect(count == 1 ? visible.translated(-frame.topLeft()) : QRectF());
    }
}
