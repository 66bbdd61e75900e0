#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <vector>

class ZEPValueMap;

/*
    One control point of a value map. While it belongs to a map, `setPoint`
    keeps it where the map's curve type allows (see ZEPValueMap); a point
    outside any map stores what it is given.

    Main thread.
*/
class ZEPValueMapControlPoint
{
public:
    ZEPValueMapControlPoint() = default;
    virtual ~ZEPValueMapControlPoint() = default;
    ZEPValueMapControlPoint(const ZEPValueMapControlPoint &) = delete;
    ZEPValueMapControlPoint &operator=(const ZEPValueMapControlPoint &) = delete;

    QPointF point() const noexcept { return point_; }
    // Stores the point after the placement rules of its map's type.
    void setPoint(QPointF point);
    double x() const noexcept { return point_.x(); }
    void setX(double x) { setPoint({x, point_.y()}); }
    double y() const noexcept { return point_.y(); }
    void setY(double y) { setPoint({point_.x(), y}); }

    // The owning map; set and cleared by the map as it inserts and removes.
    ZEPValueMap *map() const noexcept { return map_; }
    void setMap(ZEPValueMap *map) noexcept { map_ = map; }

    // Puts the point at (v, v), v = index / (count - 1); nothing when the
    // point is in no map.
    void reset();

private:
    QPointF point_;
    ZEPValueMap *map_ = nullptr;
};

/*
    A transfer curve from an input in 0...1 to an output in 0...1, drawn
    through a few control points. Types:

        "segmented"    straight segments through any number of points
        "logarithmic"  a power curve; the middle point's x sets the bend
        "quadratic"    a quadratic Bezier from x = 0 to 1 (3 points)
        "cubic"        a cubic Bezier from x = 0 to 1 (4 points)

    A type change lays the new type's points on the straight line between
    the old curve's end heights. Stored form: {"type": name,
    "controlPoints": ["{x, y}", ...]}.

    The curve is never undefined: where a type's formula breaks down
    (points restored from a document at places the editing rules never
    give, a Bezier that degenerates to a lower degree) the map solves the
    lower-degree case or falls back to straight segments, and the outputs
    are always finite.

    Threads: editing on the main thread. `outputValueForInputValue` and the
    four curve functions may run on the render thread: they read a curve
    the map prepares after every edit, take no lock and allocate nothing.

    Subclasses that make other control points register the point class
    (ZEP_REGISTER_CLASS(ZEPValueMapControlPoint, Class)) and pass its name
    to the protected constructor.
*/
class ZEPValueMap
{
public:
    // "segmented", "logarithmic", "quadratic", "cubic".
    static QStringList types();

    // A new map of class T, segmented, or of the given type.
    template <class T = ZEPValueMap>
    static std::shared_ptr<T> map()
    {
        return std::make_shared<T>();
    }
    template <class T = ZEPValueMap>
    static std::shared_ptr<T> mapWithType(const QString &type)
    {
        auto made = std::make_shared<T>();
        made->setType(type);
        return made;
    }

    // Segmented, with the points (0, 0) and (1, 1).
    ZEPValueMap();
    explicit ZEPValueMap(const QString &type);
    virtual ~ZEPValueMap();
    ZEPValueMap(const ZEPValueMap &) = delete;
    ZEPValueMap &operator=(const ZEPValueMap &) = delete;

    // The registered class name of the points the map makes.
    const QString &controlPointClass() const noexcept { return controlPointClass_; }

    // A new plain ZEPValueMap with this map's stored form.
    std::shared_ptr<ZEPValueMap> copy() const;

    const QString &type() const noexcept { return type_; }
    // A new type gets its own number of points; the same type changes nothing.
    void setType(const QString &type);
    // Replaces all points by `count` points spread evenly from x = 0 to 1
    // on the line between the current end heights.
    void setCountOfControlPoints(quint64 count);
    // Resets every point in order.
    void reset();

    // The curve of the map's type; an unknown type returns the input.
    float outputValueForInputValue(float input) const noexcept;
    float segmentedOutputValueForInputValue(float input) const noexcept;
    float logarithmicOutputValueForInputValue(float input) const noexcept;
    float quadraticOutputValueForInputValue(float input) const noexcept;
    float cubicOutputValueForInputValue(float input) const noexcept;

    QVariantMap properties() const;
    // Reads "type" and "controlPoints" when present; restored points are
    // stored as read, without the placement rules.
    void setProperties(const QVariantMap &properties);

    // The ordered points.
    quint64 countOfControlPoints() const noexcept { return controlPoints_.size(); }
    const std::vector<std::shared_ptr<ZEPValueMapControlPoint>> &controlPoints() const noexcept
    {
        return controlPoints_;
    }
    // Null beyond the last point.
    std::shared_ptr<ZEPValueMapControlPoint> objectInControlPointsAtIndex(quint64 index) const;
    std::vector<std::shared_ptr<ZEPValueMapControlPoint>> controlPointsAtIndexes(const QList<quint64> &indexes) const;
    // -1 when the point is not in this map.
    qint64 indexOfObjectInControlPoints(const ZEPValueMapControlPoint *point) const noexcept;
    std::shared_ptr<ZEPValueMapControlPoint> lastControlPoint() const;

    // Inserting binds each point to this map, removing unbinds it. Indexes
    // beyond the end append; indexes of several points are ascending
    // positions after insertion.
    void insertObject(const std::shared_ptr<ZEPValueMapControlPoint> &point, quint64 index);
    void insertControlPoints(const std::vector<std::shared_ptr<ZEPValueMapControlPoint>> &points,
                             const QList<quint64> &indexes);
    void removeObjectFromControlPointsAtIndex(quint64 index);
    void removeControlPointsAtIndexes(const QList<quint64> &indexes);

protected:
    ZEPValueMap(const QString &type, const QString &controlPointClass);

private:
    friend class ZEPValueMapControlPoint;
    struct Curve;
    class CurveReader;

    // Where a point of this map at that index may lie (the placement rules).
    QPointF placedPoint(QPointF point, qint64 index) const;
    // The x of the point at that index, when there is one.
    bool controlPointX(qint64 index, double &x) const;
    std::shared_ptr<ZEPValueMapControlPoint> newControlPoint() const;
    void insertWithoutUpdate(const std::shared_ptr<ZEPValueMapControlPoint> &point, quint64 index);
    void removeAllWithoutUpdate();
    // Prepares the curve the render thread reads; call after every edit.
    void updateCurve();

    QString type_;
    QString controlPointClass_;
    std::vector<std::shared_ptr<ZEPValueMapControlPoint>> controlPoints_;

    std::atomic<const Curve *> curve_{nullptr};
    mutable std::atomic<int> curveReaders_{0};
    // Curves replaced while a reader may still hold them; freed by a later
    // update that finds no reader.
    std::vector<std::unique_ptr<const Curve>> retiredCurves_;
};

// The text form of a point, "{x, y}" with numbers in their shortest exact form.
QString ZEPStringFromPoint(QPointF point);
// Reads the first two numbers in the text; missing or non-finite ones are 0.
QPointF ZEPPointFromString(const QString &text);
