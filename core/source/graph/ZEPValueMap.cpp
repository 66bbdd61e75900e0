#include "graph/ZEPValueMap.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/text/ZEPFormat.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

ZEP_REGISTER_CLASS(ZEPValueMapControlPoint, ZEPValueMapControlPoint)
ZEP_REGISTER_CLASS(ZEPValueMap, ZEPValueMap)

namespace {

QString segmentedType()
{
    return QStringLiteral("segmented");
}
QString logarithmicType()
{
    return QStringLiteral("logarithmic");
}
QString quadraticType()
{
    return QStringLiteral("quadratic");
}
QString cubicType()
{
    return QStringLiteral("cubic");
}

// Clamps to 0...1; NaN becomes 0.
double clampUnit(double value) noexcept
{
    if (!(value > 0.0))
        return 0.0;
    return value < 1.0 ? value : 1.0;
}

// Below this leading coefficient the cubic's closed form loses its precision
// (its two other roots grow like 1 / a and the wanted one drowns in their
// rounding); the curve is then solved as the quadratic it nearly is.
constexpr double nearlyQuadraticLimit = 1e-6;
// Keeps the cubic's inner x values strictly inside the end points.
constexpr double innerMargin = 1e-7;

struct CurvePoint
{
    double x = 0.0;
    double y = 0.0;
};

/*
    A map's curve as the render thread reads it: the points, clamped to the
    unit square (the placement rules keep edited points there; restored or
    inserted ones may lie anywhere), and each type's coefficients.
*/
struct PreparedCurve
{
    enum class Kind
    {
        Unknown,
        Segmented,
        Logarithmic,
        Quadratic,
        Cubic
    };

    PreparedCurve(Kind curveKind, std::vector<CurvePoint> curvePoints) : kind(curveKind), points(std::move(curvePoints))
    {
        prepareLogarithmic();
        prepareCubic();
    }

    float output(float input) const noexcept
    {
        switch (kind) {
        case Kind::Segmented:
            return segmented(input);
        case Kind::Logarithmic:
            return logarithmic(input);
        case Kind::Quadratic:
            return quadratic(input);
        case Kind::Cubic:
            return cubic(input);
        case Kind::Unknown:
            break;
        }
        return input;
    }

    // Straight segments; 32-bit arithmetic, comparisons on the widened input.
    float segmented(float input) const noexcept
    {
        if (points.empty())
            return input;
        const double x = input;
        const CurvePoint &first = points.front();
        const CurvePoint &last = points.back();
        if (x <= first.x)
            return static_cast<float>(first.y);
        if (x >= last.x)
            return static_cast<float>(last.y);
        CurvePoint lower{0.0, first.y};
        CurvePoint upper{1.0, last.y};
        for (const CurvePoint &point : points) {
            if (x >= lower.x && point.x > x) {
                upper = point;
                break;
            }
            lower = point;
        }
        const float lowerX = static_cast<float>(lower.x);
        const float lowerY = static_cast<float>(lower.y);
        const float span = static_cast<float>(upper.x) - lowerX;
        // Two x values that differ only beyond float precision.
        if (!(span > 0.0f))
            return static_cast<float>(upper.y);
        return lowerY + (static_cast<float>(upper.y) - lowerY) * (input - lowerX) / span;
    }

    // y0 + (y2 - y0) x^k, the middle point's x setting k between 0.1 and 10.
    float logarithmic(float input) const noexcept
    {
        if (auto settled = settledOutput(input, 3))
            return *settled;
        return static_cast<float>(points[0].y
                                  + (points[2].y - points[0].y) * double(std::pow(input, logarithmicExponent)));
    }

    // A quadratic Bezier from x = 0 to 1 with the middle point as control.
    float quadratic(float input) const noexcept
    {
        if (auto settled = settledOutput(input, 3))
            return *settled;
        const double x = input;
        // x(t) = a t^2 + b t. Its root in 0...1 is (d - b) / 2a, written as
        // 2x / (b + d): the same value without the cancellation near a = 0,
        // and defined at a = 0 (a middle point at x = 0.5 is a straight line).
        const double b = 2.0 * points[1].x;
        const double a = 1.0 - b;
        const double d = std::sqrt(std::max(0.0, b * b + 4.0 * a * x));
        const double t = b + d > 0.0 ? clampUnit(2.0 * x / (b + d)) : 0.0;
        const double u = 1.0 - t;
        return static_cast<float>(points[0].y * u * u + 2.0 * points[1].y * t * u + points[2].y * t * t);
    }

    // A cubic Bezier from x = 0 to 1 (pinned ends, free inner points).
    float cubic(float input) const noexcept
    {
        if (auto settled = settledOutput(input, 4))
            return *settled;
        const double x = input;
        const double root = cubicIsNearlyQuadratic ? nearlyQuadraticParameter(x) : cardanoParameter(x);
        // Rounding can put the root a hair outside the curve.
        const double t = std::isnan(root) ? clampUnit(x) : clampUnit(root);
        return static_cast<float>(cubicY.a * t * t * t + cubicY.b * t * t + cubicY.c * t + points[0].y);
    }

private:
    struct Polynomial
    {
        double a = 0.0;
        double b = 0.0;
        double c = 0.0;
    };

    // The output a curve of `count` points needs no formula for: straight
    // segments when it lacks points, the first point's y before it and the
    // last one's beyond it.
    std::optional<float> settledOutput(float input, size_t count) const noexcept
    {
        if (points.size() < count)
            return segmented(input);
        const double x = input;
        if (x < points[0].x)
            return static_cast<float>(points[0].y);
        if (x > points[count - 1].x)
            return static_cast<float>(points[count - 1].y);
        return std::nullopt;
    }

    void prepareLogarithmic() noexcept
    {
        if (points.size() < 3)
            return;
        const double width = points[2].x - points[0].x;
        // End points on one x leave no bend to measure: a straight line.
        if (width > 0.0)
            logarithmicExponent = static_cast<float>(std::pow(10.0, 2.0 * (points[1].x - points[0].x) / width - 1.0));
    }

    void prepareCubic() noexcept
    {
        if (points.size() < 4)
            return;
        const double x1 = std::max(points[0].x + innerMargin, points[1].x);
        const double x2 = std::min(points[2].x, points[3].x - innerMargin);
        cubicX.c = 3.0 * x1;
        cubicX.b = 3.0 * (x2 - x1) - cubicX.c;
        cubicX.a = 1.0 - cubicX.c - cubicX.b;
        cubicIsNearlyQuadratic = std::fabs(cubicX.a) < nearlyQuadraticLimit;
        if (!cubicIsNearlyQuadratic) {
            normalizedB = cubicX.b / cubicX.a;
            normalizedC = cubicX.c / cubicX.a;
        }
        cubicY.c = 3.0 * (points[1].y - points[0].y);
        cubicY.b = 3.0 * (points[2].y - points[1].y) - cubicY.c;
        cubicY.a = points[3].y - points[0].y - cubicY.c - cubicY.b;
    }

    // Whether a root lies outside 0...1 at a precision of 1e-6.
    static bool isOutsideCurve(double t) noexcept
    {
        const double scaled = std::round(1e6 * t);
        return scaled < 0.0 || scaled > 1e6;
    }

    // The root of x(t) = x by Cardano's method on t^3 + B t^2 + C t - x / a.
    double cardanoParameter(double x) const noexcept
    {
        const double a = cubicX.a;
        const double B = normalizedB;
        const double C = normalizedC;
        const double Q = (B * B - 3.0 * C) / 9.0;
        const double R = (2.0 * B * B * B - 9.0 * B * C - 27.0 * x / a) / 54.0;
        const double D = R * R - Q * Q * Q;
        if (Q != 0.0 && D <= 0.0) {
            // Three real roots; rounding may push the cosine's argument past 1.
            const double theta = std::acos(std::clamp(R / std::sqrt(Q * Q * Q), -1.0, 1.0));
            const double s = -2.0 * std::sqrt(Q);
            const double pi = std::numbers::pi;
            double t = s * std::cos((theta + 4.0 * pi) / 3.0) - B / 3.0;
            if (isOutsideCurve(t)) {
                t = s * std::cos(theta / 3.0) - B / 3.0;
                if (isOutsideCurve(t))
                    t = s * std::cos((theta + 2.0 * pi) / 3.0) - B / 3.0;
            }
            return t;
        }
        double A = std::pow(std::fabs(R) + std::sqrt(D), 1.0 / 3.0);
        if (R >= 0.0)
            A = -A;
        if (A != 0.0)
            A += Q / A;
        return A - B / 3.0;
    }

    // The root of the quadratic c2 t^2 + c1 t = x (c1 > 0 by the inner
    // margin), then one Newton step on the full cubic for the dropped a t^3.
    double nearlyQuadraticParameter(double x) const noexcept
    {
        const double d = std::sqrt(std::max(0.0, cubicX.c * cubicX.c + 4.0 * cubicX.b * x));
        double t = 2.0 * x / (cubicX.c + d);
        const double slope = (3.0 * cubicX.a * t + 2.0 * cubicX.b) * t + cubicX.c;
        if (slope > 0.0) {
            const double refined = t - (((cubicX.a * t + cubicX.b) * t + cubicX.c) * t - x) / slope;
            if (refined >= 0.0 && refined <= 1.0)
                t = refined;
        }
        return t;
    }

public:
    Kind kind;
    std::vector<CurvePoint> points;

private:
    float logarithmicExponent = 1.0f;
    Polynomial cubicX;
    Polynomial cubicY;
    bool cubicIsNearlyQuadratic = false;
    double normalizedB = 0.0;
    double normalizedC = 0.0;
};

PreparedCurve::Kind curveKindForType(const QString &type)
{
    if (type == segmentedType())
        return PreparedCurve::Kind::Segmented;
    if (type == logarithmicType())
        return PreparedCurve::Kind::Logarithmic;
    if (type == quadraticType())
        return PreparedCurve::Kind::Quadratic;
    if (type == cubicType())
        return PreparedCurve::Kind::Cubic;
    return PreparedCurve::Kind::Unknown;
}

quint64 countOfControlPointsForType(const QString &type)
{
    if (type == segmentedType())
        return 2;
    if (type == cubicType())
        return 4;
    return 3;
}

} // namespace

// --- Curve publication -------------------------------------------------------

struct ZEPValueMap::Curve : PreparedCurve
{
    using PreparedCurve::PreparedCurve;
};

/*
    Holds the current curve for one read. The reader count lets an update
    tell when no reader can still hold a replaced curve, so the render
    thread never waits and never frees.
*/
class ZEPValueMap::CurveReader
{
public:
    explicit CurveReader(const ZEPValueMap &map) noexcept : map_(map)
    {
        map_.curveReaders_.fetch_add(1);
        curve_ = map_.curve_.load();
    }
    ~CurveReader() { map_.curveReaders_.fetch_sub(1); }
    CurveReader(const CurveReader &) = delete;
    CurveReader &operator=(const CurveReader &) = delete;

    const Curve *operator->() const noexcept { return curve_; }

private:
    const ZEPValueMap &map_;
    const Curve *curve_ = nullptr;
};

void ZEPValueMap::updateCurve()
{
    std::vector<CurvePoint> points;
    points.reserve(controlPoints_.size());
    for (const auto &controlPoint : controlPoints_)
        points.push_back({clampUnit(controlPoint->x()), clampUnit(controlPoint->y())});
    auto curve = std::make_unique<const Curve>(curveKindForType(type_), std::move(points));
    if (const Curve *replaced = curve_.exchange(curve.release()))
        retiredCurves_.emplace_back(replaced);
    // A reader that starts after the exchange sees the new curve; with none
    // under way, no one holds a retired one.
    if (curveReaders_.load() == 0)
        retiredCurves_.clear();
}

// --- Control points ----------------------------------------------------------

void ZEPValueMapControlPoint::setPoint(QPointF point)
{
    if (!map_) {
        point_ = point;
        return;
    }
    point_ = map_->placedPoint(point, map_->indexOfObjectInControlPoints(this));
    map_->updateCurve();
}

void ZEPValueMapControlPoint::reset()
{
    if (!map_)
        return;
    const qint64 index = map_->indexOfObjectInControlPoints(this);
    if (index < 0)
        return;
    const quint64 count = map_->countOfControlPoints();
    const float v = count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f;
    setPoint({v, v});
}

// --- Map -----------------------------------------------------------------------

QStringList ZEPValueMap::types()
{
    return {segmentedType(), logarithmicType(), quadraticType(), cubicType()};
}

ZEPValueMap::ZEPValueMap() : ZEPValueMap(segmentedType()) {}

ZEPValueMap::ZEPValueMap(const QString &type) : ZEPValueMap(type, QStringLiteral("ZEPValueMapControlPoint")) {}

ZEPValueMap::ZEPValueMap(const QString &type, const QString &controlPointClass) : controlPointClass_(controlPointClass)
{
    setType(segmentedType());
    setType(type);
}

ZEPValueMap::~ZEPValueMap()
{
    removeAllWithoutUpdate();
    delete curve_.load();
}

std::shared_ptr<ZEPValueMap> ZEPValueMap::copy() const
{
    auto copied = std::make_shared<ZEPValueMap>();
    copied->setProperties(properties());
    return copied;
}

void ZEPValueMap::setType(const QString &type)
{
    if (type == type_)
        return;
    type_ = type;
    setCountOfControlPoints(countOfControlPointsForType(type));
}

void ZEPValueMap::setCountOfControlPoints(quint64 count)
{
    double firstY = 0.0;
    double lastY = 1.0;
    if (!controlPoints_.empty()) {
        firstY = controlPoints_.front()->y();
        lastY = controlPoints_.back()->y();
    }
    removeAllWithoutUpdate();
    for (quint64 i = 0; i < count; ++i) {
        const float c = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
        auto point = newControlPoint();
        // Placed before it joins the map, so the placement rules stay out.
        point->setPoint({c, double(c) * (lastY - firstY) + firstY});
        insertWithoutUpdate(point, i);
    }
    updateCurve();
}

void ZEPValueMap::reset()
{
    for (const auto &point : controlPoints_)
        point->reset();
}

float ZEPValueMap::outputValueForInputValue(float input) const noexcept
{
    return CurveReader(*this)->output(input);
}

float ZEPValueMap::segmentedOutputValueForInputValue(float input) const noexcept
{
    return CurveReader(*this)->segmented(input);
}

float ZEPValueMap::logarithmicOutputValueForInputValue(float input) const noexcept
{
    return CurveReader(*this)->logarithmic(input);
}

float ZEPValueMap::quadraticOutputValueForInputValue(float input) const noexcept
{
    return CurveReader(*this)->quadratic(input);
}

float ZEPValueMap::cubicOutputValueForInputValue(float input) const noexcept
{
    return CurveReader(*this)->cubic(input);
}

QVariantMap ZEPValueMap::properties() const
{
    QVariantList points;
    for (const auto &point : controlPoints_)
        points.append(ZEPStringFromPoint(point->point()));
    return {{QStringLiteral("type"), type_}, {QStringLiteral("controlPoints"), points}};
}

void ZEPValueMap::setProperties(const QVariantMap &properties)
{
    if (auto type = ZEPPlist::string(properties, {QStringLiteral("type")}))
        setType(*type);
    auto texts = ZEPPlist::array(properties, {QStringLiteral("controlPoints")});
    if (!texts)
        return;
    removeAllWithoutUpdate();
    for (const QVariant &text : *texts) {
        if (text.typeId() != QMetaType::QString)
            continue;
        auto point = newControlPoint();
        point->setPoint(ZEPPointFromString(text.toString()));
        insertWithoutUpdate(point, controlPoints_.size());
    }
    updateCurve();
}

std::shared_ptr<ZEPValueMapControlPoint> ZEPValueMap::objectInControlPointsAtIndex(quint64 index) const
{
    return index < controlPoints_.size() ? controlPoints_[index] : nullptr;
}

std::vector<std::shared_ptr<ZEPValueMapControlPoint>>
ZEPValueMap::controlPointsAtIndexes(const QList<quint64> &indexes) const
{
    std::vector<std::shared_ptr<ZEPValueMapControlPoint>> points;
    for (quint64 index : indexes)
        if (index < controlPoints_.size())
            points.push_back(controlPoints_[index]);
    return points;
}

qint64 ZEPValueMap::indexOfObjectInControlPoints(const ZEPValueMapControlPoint *point) const noexcept
{
    for (size_t i = 0; i < controlPoints_.size(); ++i)
        if (controlPoints_[i].get() == point)
            return static_cast<qint64>(i);
    return -1;
}

std::shared_ptr<ZEPValueMapControlPoint> ZEPValueMap::lastControlPoint() const
{
    return controlPoints_.empty() ? nullptr : controlPoints_.back();
}

void ZEPValueMap::insertObject(const std::shared_ptr<ZEPValueMapControlPoint> &point, quint64 index)
{
    insertControlPoints({point}, {index});
}

void ZEPValueMap::insertControlPoints(const std::vector<std::shared_ptr<ZEPValueMapControlPoint>> &points,
                                      const QList<quint64> &indexes)
{
    const size_t count = std::min<size_t>(points.size(), static_cast<size_t>(indexes.size()));
    for (size_t i = 0; i < count; ++i)
        if (points[i])
            insertWithoutUpdate(points[i], indexes[static_cast<qsizetype>(i)]);
    updateCurve();
}

void ZEPValueMap::removeObjectFromControlPointsAtIndex(quint64 index)
{
    removeControlPointsAtIndexes({index});
}

void ZEPValueMap::removeControlPointsAtIndexes(const QList<quint64> &indexes)
{
    QList<quint64> descending = indexes;
    std::sort(descending.begin(), descending.end(), std::greater<>());
    descending.erase(std::unique(descending.begin(), descending.end()), descending.end());
    for (quint64 index : descending) {
        if (index >= controlPoints_.size())
            continue;
        controlPoints_[index]->setMap(nullptr);
        controlPoints_.erase(controlPoints_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    updateCurve();
}

std::shared_ptr<ZEPValueMapControlPoint> ZEPValueMap::newControlPoint() const
{
    if (auto point = ZEPClassRegistry<ZEPValueMapControlPoint>::shared().create(controlPointClass_))
        return point;
    return std::make_shared<ZEPValueMapControlPoint>();
}

void ZEPValueMap::insertWithoutUpdate(const std::shared_ptr<ZEPValueMapControlPoint> &point, quint64 index)
{
    point->setMap(this);
    const size_t at = std::min<size_t>(index, controlPoints_.size());
    controlPoints_.insert(controlPoints_.begin() + static_cast<std::ptrdiff_t>(at), point);
}

void ZEPValueMap::removeAllWithoutUpdate()
{
    for (const auto &point : controlPoints_)
        point->setMap(nullptr);
    controlPoints_.clear();
}

// --- Placement rules -------------------------------------------------------

bool ZEPValueMap::controlPointX(qint64 index, double &x) const
{
    if (index < 0 || static_cast<quint64>(index) >= controlPoints_.size())
        return false;
    x = controlPoints_[static_cast<size_t>(index)]->x();
    return true;
}

QPointF ZEPValueMap::placedPoint(QPointF point, qint64 index) const
{
    const PreparedCurve::Kind kind = curveKindForType(type_);
    if (kind == PreparedCurve::Kind::Unknown)
        return point;
    const double X = clampUnit(point.x());
    const double Y = clampUnit(point.y());
    const qint64 last = static_cast<qint64>(controlPoints_.size()) - 1;
    double neighbour = 0.0;
    // An end point slides along the square's edge nearest to the drag.
    const auto firstPoint = [&] { return Y > X ? QPointF(0.0, Y) : QPointF(X, 0.0); };
    const auto lastPoint = [&] { return X > Y ? QPointF(1.0, Y) : QPointF(X, 1.0); };
    const auto notBefore = [&](QPointF placed, qint64 other) {
        if (controlPointX(other, neighbour))
            placed.setX(std::max(placed.x(), neighbour));
        return placed;
    };
    const auto notAfter = [&](QPointF placed, qint64 other) {
        if (controlPointX(other, neighbour))
            placed.setX(std::min(placed.x(), neighbour));
        return placed;
    };

    switch (kind) {
    case PreparedCurve::Kind::Segmented:
        if (index == 0)
            return notAfter(firstPoint(), 1);
        if (index == last)
            return notBefore(lastPoint(), last - 1);
        if (index > 0 && index < last)
            return notAfter(notBefore({X, Y}, index - 1), index + 1);
        break;
    case PreparedCurve::Kind::Logarithmic:
        if (index == 0)
            return {0.0, Y};
        if (index == 1) {
            // The middle point's height mirrors its x: only the x bends the curve.
            return {notAfter(notBefore({X, Y}, 0), 2).x(), 1.0 - X};
        }
        if (index == 2)
            return {1.0, Y};
        break;
    case PreparedCurve::Kind::Quadratic:
        if (index == 0)
            return {0.0, Y};
        if (index == 2)
            return {1.0, Y};
        break;
    case PreparedCurve::Kind::Cubic:
        if (index == 0)
            return notAfter(notAfter(notAfter(firstPoint(), 1), 2), 3);
        // The inner points may pass each other.
        if (index == 1 || index == 2)
            return notAfter(notBefore({X, Y}, 0), 3);
        if (index == 3)
            return notBefore(notBefore(notBefore(lastPoint(), 0), 1), 2);
        break;
    case PreparedCurve::Kind::Unknown:
        break;
    }
    return {X, Y};
}

// --- Point text ----------------------------------------------------------------

QString ZEPStringFromPoint(QPointF point)
{
    return ZEPStringWithFormat("{%@, %@}", point.x(), point.y());
}

QPointF ZEPPointFromString(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"));
    double values[2] = {0.0, 0.0};
    auto matches = number.globalMatch(text);
    for (double &value : values) {
        if (!matches.hasNext())
            break;
        const double read = matches.next().captured().toDouble();
        value = std::isfinite(read) ? read : 0.0;
    }
    return {values[0], values[1]};
}
