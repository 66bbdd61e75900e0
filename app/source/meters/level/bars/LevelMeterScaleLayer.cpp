#include "meters/level/bars/LevelMeterScaleLayer.h"

#include "foundation/text/ZEPFormat.h"
#include "meters/layers/frequency/RulerLabelChoice.h"
#include "meters/layers/labels/LayerText.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterTraceLayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr qreal scaleLabelFontSize = 10;
constexpr int firstFarLevel = -25;
constexpr int lastFarLevel = -115;
constexpr int farStep = 5;
// How far left of the last one a small mark must lie below -20 dB.
constexpr double smallMarkSpacing = 4;

QString signedNumber(int value)
{
    return ZEPStringWithFormat(QStringLiteral("%+ld"), long(value));
}

} // namespace

// Where marks and labels go: painted, or collected for tests. Labels are
// offered first and drawn together, once RulerLabelChoice has kept the
// round ones that fit.
class LevelMeterScaleLayer::Canvas
{
public:
    Canvas(double length, bool vertical)
        : length_(length), vertical_(vertical), font_(LayerText::systemFont(scaleLabelFontSize))
    {
    }
    virtual ~Canvas() = default;

    virtual void drawMarkAt(double x, bool big) = 0;

    // A label centred at x, offered from the loud end down.
    void offerLabel(const QString &text, int rank, double x)
    {
        const double extent = extentOf(text);
        offers_.push_back({x - extent / 2, extent, rank});
        texts_.push_back({text, x});
    }

    // Draws the labels offered since the last call that RulerLabelChoice
    // keeps clear of the ones drawn before; whether each offered is kept.
    std::vector<bool> drawLabels(RulerLabelChoice::Crowding crowding)
    {
        // Neighbours keep half the widest label's length free between
        // them, so a narrow "0" does not let its neighbours crowd in.
        double widest = 0;
        for (const RulerLabelChoice::Offer &offer : offers_)
            widest = std::max(widest, offer.extent);
        std::vector<bool> kept =
            RulerLabelChoice::choose(offers_, 0, length_, std::max(widest / 2, minimumGap), crowding, drawn_);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (kept[i]) {
                drawKeptLabel(texts_[i].text, texts_[i].x, offers_[i].extent);
                drawn_.push_back(offers_[i]);
            }
        }
        offers_.clear();
        texts_.clear();
        return kept;
    }

protected:
    // `extent` is the label's length along the scale.
    virtual void drawKeptLabel(const QString &text, double x, double extent) = 0;

    bool isVertical() const noexcept { return vertical_; }
    const QFont &font() const noexcept { return font_; }

private:
    // The space kept between two labels, in points, however narrow.
    static constexpr double minimumGap = 3;

    struct Text
    {
        QString text;
        double x;
    };

    // Turned labels of a vertical meter take their height along the scale.
    double extentOf(const QString &text) const
    {
        const QSizeF size = LayerText::size(text, font_);
        return vertical_ ? size.height() : size.width();
    }

    double length_;
    bool vertical_;
    QFont font_;
    std::vector<RulerLabelChoice::Offer> offers_;
    std::vector<Text> texts_;
    std::vector<RulerLabelChoice::Offer> drawn_;
};

namespace {

class CollectingCanvas : public LevelMeterScaleLayer::Canvas
{
public:
    CollectingCanvas(double length, bool vertical, QList<LevelMeterScaleLayer::Mark> &marks,
                     QList<LevelMeterScaleLayer::Label> &labels)
        : Canvas(length, vertical), marks_(marks), labels_(labels)
    {
    }
    void drawMarkAt(double x, bool big) override { marks_.append({x, big}); }

protected:
    void drawKeptLabel(const QString &text, double x, double extent) override { labels_.append({text, x, extent}); }

private:
    QList<LevelMeterScaleLayer::Mark> &marks_;
    QList<LevelMeterScaleLayer::Label> &labels_;
};

// Grey marks from the top and bottom edges, white labels in the middle,
// in the layer's y-up coordinates.
class PaintingCanvas : public LevelMeterScaleLayer::Canvas
{
public:
    PaintingCanvas(QPainter &painter, const QRectF &bounds, bool vertical)
        : Canvas(bounds.width(), vertical), painter_(painter), bounds_(bounds)
    {
        painter_.setPen(QPen(QColor::fromRgbF(0.43f, 0.43f, 0.43f, 1.0f), 1));
        painter_.setFont(font());
    }

    void drawMarkAt(double x, bool big) override
    {
        const double length = big ? 6 : 4;
        const double lineX = double(std::trunc(float(x))) - 0.5;
        const double top = bounds_.y() + bounds_.height();
        const double bottom = bounds_.y();
        painter_.drawLine(QPointF(lineX, top), QPointF(lineX, top - length));
        painter_.drawLine(QPointF(lineX, bottom), QPointF(lineX, bottom + length));
    }

protected:
    void drawKeptLabel(const QString &text, double x, double) override
    {
        const QSizeF size = LayerText::size(text, font());
        const double midY = bounds_.center().y();
        painter_.save();
        if (isVertical()) {
            painter_.rotate(270);
            drawString(text, {std::trunc(-(midY + size.width() / 2)) + 0.5, std::trunc(x - size.height() / 2) + 0.5},
                       size);
        } else {
            drawString(text, {std::trunc(x - size.width() / 2) + 0.5, std::trunc(midY - size.height() / 2) + 0.5},
                       size);
        }
        painter_.restore();
    }

private:
    // `origin` is the lower-left corner of the text's line (y-up); text is
    // drawn y-down, so flip about that line.
    void drawString(const QString &text, QPointF origin, QSizeF size)
    {
        painter_.save();
        painter_.translate(origin.x(), origin.y() + size.height());
        painter_.scale(1, -1);
        painter_.setPen(Qt::white);
        painter_.drawText(QRectF(QPointF(0, 0), size), Qt::AlignLeft | Qt::AlignTop, text);
        painter_.restore();
    }

    QPainter &painter_;
    QRectF bounds_;
};

} // namespace

LevelMeterScaleLayer::LevelMeterScaleLayer()
{
    setNeedsDisplay();
}

LevelMeterScaleLayer::~LevelMeterScaleLayer()
{
    setMeter(nullptr);
}

void LevelMeterScaleLayer::setMeter(LevelMeter *meter)
{
    observations_.clear();
    meter_ = meter;
    if (meter_) {
        // The labels turn with "vertical".
        using Key = LevelMeter::Key;
        observations_.observe(*meter_, {Key::scale, Key::displayRange, Key::vertical},
                              [this](const ZEPObservedChange &) { setNeedsDisplay(); });
    }
    setNeedsDisplay();
}

double LevelMeterScaleLayer::positionForDecibel(float decibels) const noexcept
{
    const float level = std::pow(10.0f, decibels / 20.0f);
    if (level == 0.0f)
        return 0;
    const float range = meter_ ? float(meter_->displayRange()) : 0.0f;
    const float position = float(LevelMeterTraceLayer::positionForLevel(level, range));
    const float span = 2.0f * std::floor(float(bounds().width() - 2 - 14) / 2.0f);
    return double(position * span + 3.0f);
}

void LevelMeterScaleLayer::drawWithOffset(Canvas &canvas, int offset, const QString &zeroTitle, int interval) const
{
    const auto onInterval = [offset, interval](int level) { return (offset + level) % interval == 0; };
    const auto title = [offset](int level, const QString &zero) {
        const int shown = offset + level;
        return shown == 0 ? zero : signedNumber(shown);
    };

    for (int level = 0; level >= -20; --level)
        canvas.drawMarkAt(positionForDecibel(float(level)), onInterval(level));
    // Down to -20 dB the scale is even: labels on the scale's interval,
    // the ones on its coarser steps first.
    for (int level = 0; level >= -20; --level)
        if (onInterval(level))
            canvas.offerLabel(title(level, zeroTitle), RulerLabelChoice::stepRank(offset + level, 0, interval),
                              positionForDecibel(float(level)));
    canvas.drawLabels(RulerLabelChoice::Crowding::Even); // the near big marks stand whether labelled or not
    // Below, the law squeezes the quiet end: every 5 dB may carry a label,
    // the round values first, from the loud end on while they fit.
    std::vector<double> farLabels;
    double smallEdge = positionForDecibel(-20);
    for (int level = firstFarLevel; level >= lastFarLevel; level -= farStep) {
        const double x = positionForDecibel(float(level));
        if (x > 0 && x < smallEdge - smallMarkSpacing) {
            canvas.drawMarkAt(x, false);
            smallEdge = x;
        }
        if (x > 0) {
            canvas.offerLabel(title(level, QStringLiteral("0")), RulerLabelChoice::stepRank(offset + level, 0, 1), x);
            farLabels.push_back(x);
        }
    }
    // A big mark stands under each far label kept.
    const std::vector<bool> kept = canvas.drawLabels(RulerLabelChoice::Crowding::TowardsEnd);
    for (std::size_t i = 0; i < farLabels.size(); ++i)
        if (kept[i])
            canvas.drawMarkAt(farLabels[i], true);
}

// BBC ruler: 4 (the alignment level) at -18 dBFS, 4 dB a mark from 2 to 7,
// 6 dB from 1 to 2.
void LevelMeterScaleLayer::drawUKRuler(Canvas &canvas) const
{
    static constexpr int marks[] = {-6, -10, -14, -18, -22, -26, -32};
    int number = 7;
    for (int level : marks) {
        const double x = positionForDecibel(float(level));
        canvas.drawMarkAt(x, true);
        // No number of the ruler is rounder than another: where they crowd,
        // every other one stands (7, 5, 3, 1).
        canvas.offerLabel(ZEPStringWithFormat(QStringLiteral("%ld"), long(number)), 0, x);
        --number;
    }
    canvas.drawLabels(RulerLabelChoice::Crowding::Even); // every mark is big, labelled or not
}

void LevelMeterScaleLayer::drawScale(Canvas &canvas) const
{
    if (!meter_)
        return;
    struct Drawing
    {
        const char *scale;
        int offset;
        const char *zeroTitle;
        int interval;
    };
    static constexpr Drawing drawings[] = {
        {"standard", 0, "0", 4},   {"VU", 14, "0", 6},  {"EBUPPM", 18, "test", 4}, {"DINPPM", 9, "0", 5},
        {"nordic", 18, "test", 6}, {"K20", 20, "0", 4}, {"K14", 14, "0", 4},       {"K12", 12, "0", 4},
    };
    const QString &scale = meter_->scale();
    if (scale == QLatin1String("UKPPM")) {
        drawUKRuler(canvas);
        return;
    }
    for (const Drawing &drawing : drawings) {
        if (scale == QLatin1String(drawing.scale)) {
            drawWithOffset(canvas, drawing.offset, QString::fromLatin1(drawing.zeroTitle), drawing.interval);
            return;
        }
    }
}

void LevelMeterScaleLayer::collect(QList<Mark> &marks, QList<Label> &labels) const
{
    CollectingCanvas canvas(bounds().width(), meter_ && meter_->isVertical(), marks, labels);
    drawScale(canvas);
}

void LevelMeterScaleLayer::draw(QPainter &painter)
{
    if (!clipRect_.isNull())
        painter.setClipRect(clipRect_);
    PaintingCanvas canvas(painter, bounds(), meter_ && meter_->isVertical());
    drawScale(canvas);
}
