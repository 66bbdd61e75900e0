#pragma once

#include "meters/level/bars/LevelMeterBar.h"
#include "meters/model/Meter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

/*
    The bar level meter: LevelMeterTraces drawn in an ordered list of
    named bars (top to bottom, or left to right when vertical), with the
    scale drawn beside them ("standard", "VU", "UKPPM", "EBUPPM", "DINPPM",
    "nordic", "K20", "K14", "K12") and a display range that zooms the bars
    into their upper part (0 shows everything).

    Stored keys beyond the base: "scale", "displayRange", "vertical",
    "bars" ([{"identifier", "name"}]); older documents' "Bar Names",
    "Orientation", "Scale" (integer) and "Range". Bars and orientation are
    applied before the traces, so older traces' bar indexes find them.
    After restoring, the window's thickness follows the number of bars.

    "bars" insertions and removals are announced with their indexes.
    Main thread; the render thread reads only the traces.
*/
class LevelMeter : public Meter
{
    METER_CLASS(LevelMeter)

public:
    using Bars = std::vector<std::shared_ptr<LevelMeterBar>>;

    struct Key : Meter::Key
    {
        static inline const QString scale = QStringLiteral("scale");
        static inline const QString displayRange = QStringLiteral("displayRange");
        static inline const QString vertical = QStringLiteral("vertical");
        static inline const QString bars = QStringLiteral("bars");

        static inline const QString legacyBarNames = QStringLiteral("Bar Names");
        static inline const QString legacyOrientation = QStringLiteral("Orientation");
        static inline const QString legacyScale = QStringLiteral("Scale");
        static inline const QString legacyRange = QStringLiteral("Range");
    };

    // The scales, in the order of the menu and of older documents' numbers.
    struct Names
    {
        static inline const QStringList scales{
            QStringLiteral("standard"), QStringLiteral("VU"),     QStringLiteral("UKPPM"),
            QStringLiteral("EBUPPM"),   QStringLiteral("DINPPM"), QStringLiteral("nordic"),
            QStringLiteral("K20"),      QStringLiteral("K14"),    QStringLiteral("K12")};
    };

    LevelMeter() = default;
    ~LevelMeter() override;

    // The base construction, then no bars and the "standard" scale.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    // Thickness in points of a stack of bars: 0, 53 for one, 61n - 35.
    static double sizeForNumberOfBars(quint64 count) noexcept;

    const QString &scale() const noexcept { return scale_; }
    void setScale(const QString &scale);
    // 0 to 1, the settings slider's range (NaN is ignored): it zooms the
    // level-to-position law of every bar.
    static constexpr double maximumDisplayRange = 1.0;
    double displayRange() const noexcept { return displayRange_; }
    void setDisplayRange(double displayRange);
    bool isVertical() const noexcept { return vertical_; }
    void setVertical(bool vertical);

    quint64 countOfBars() const noexcept { return bars_.count(); }
    const Bars &bars() const noexcept { return bars_.elements(); }
    // Null beyond the list.
    std::shared_ptr<LevelMeterBar> objectInBarsAtIndex(quint64 index) const { return bars_.at(index); }
    Bars barsAtIndexes(const QList<quint64> &indexes) const { return bars_.atIndexes(indexes); }
    // -1 when the bar is not in the list.
    qint64 indexOfObjectInBars(const LevelMeterBar *bar) const noexcept { return bars_.indexOf(bar); }
    // Indexes are ascending positions (after the insertion, before the
    // removal); a call out of range or with mismatched counts does nothing.
    void insertObject(const std::shared_ptr<LevelMeterBar> &bar, quint64 index) { insertBars({bar}, {index}); }
    using Meter::insertObject; // traces
    void insertBars(const Bars &bars, const QList<quint64> &indexes) { bars_.insert(bars, indexes); }
    void removeObjectFromBarsAtIndex(quint64 index) { removeBarsAtIndexes({index}); }
    void removeBarsAtIndexes(const QList<quint64> &indexes) { bars_.remove(indexes); }
    // The first bar with the identifier; null when none has it.
    std::shared_ptr<LevelMeterBar> barWithIdentifier(const QString &identifier) const;

    QVariantMap properties() const override;
    // Bars, orientation, the base (false with its error), scale, display
    // range, then the window's thickness.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

private:
    void replaceAllBars(const Bars &bars);
    void fitWindowToBars();

    QString scale_;
    double displayRange_ = 0;
    bool vertical_ = false;
    ZEPObservableList<LevelMeterBar> bars_{*this, Key::bars};
};
