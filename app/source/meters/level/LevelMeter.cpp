/*
 * Keeps an ordered list of bars with a scale, a display range and an orientation, and reports
 * changes under string keys so that observers can follow. Once the meter is set up, edits to the
 * list pass through insertBars and removeBarsAtIndexes, which check the request, change the list
 * and then report it with its indexes and bars; the single-bar and replace methods build on them.
 * setProperties restores the state from a stored map, accepting alternative keys, and finally
 * sizes the window to the number of bars.
 */
#include "meters/level/LevelMeter.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/level/LevelPipelineTrace.h"
#include "meters/model/ListIndexes.h"
#include "meters/settings/MeterSettingsDefaults.h"

#include <algorithm>
#include <cmath>

REGISTER_METER(LevelMeter)

namespace {

const QString barsKey = QStringLiteral("bars");

const QStringList &legacyScales()
{
    static const QStringList names{QStringLiteral("standard"), QStringLiteral("VU"),     QStringLiteral("UKPPM"),
                                   QStringLiteral("EBUPPM"),   QStringLiteral("DINPPM"), QStringLiteral("nordic"),
                                   QStringLiteral("K20"),      QStringLiteral("K14"),    QStringLiteral("K12")};
    return names;
}

} // namespace

LevelMeter::~LevelMeter()
{
    bars_.clear();
}

bool LevelMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    bars_.clear();
    scale_ = QStringLiteral("standard");
    return true;
}

// No bars give 0 and one bar 53. From two on the formula holds: 2 bars give 61 * 2 - 35 = 87, 3
// give 148. For one bar it would give 26, hence the separate case.
double LevelMeter::sizeForNumberOfBars(quint64 count) noexcept
{
    if (count == 0)
        return 0;
    if (count == 1)
        return 53;
    return 61.0 * double(count) - 35.0;
}

void LevelMeter::setScale(const QString &scale)
{
    const QString old = scale_;
    scale_ = scale;
    didChangeValue(QStringLiteral("scale"), old, scale);
}

void LevelMeter::setDisplayRange(double displayRange)
{
    // std::clamp would let NaN through, because comparisons with NaN are false.
    if (std::isnan(displayRange))
        return;
    const double old = displayRange_;
    displayRange_ = std::clamp(displayRange, 0.0, maximumDisplayRange);
    didChangeValue(QStringLiteral("displayRange"), old, displayRange_);
}

void LevelMeter::setVertical(bool vertical)
{
    const bool old = vertical_;
    vertical_ = vertical;
    didChangeValue(QStringLiteral("vertical"), old, vertical);
}

std::shared_ptr<LevelMeterBar> LevelMeter::objectInBarsAtIndex(quint64 index) const
{
    return index < bars_.size() ? bars_[index] : nullptr;
}

LevelMeter::Bars LevelMeter::barsAtIndexes(const QList<quint64> &indexes) const
{
    Bars found;
    for (quint64 index : indexes)
        if (index < bars_.size())
            found.push_back(bars_[index]);
    return found;
}

qint64 LevelMeter::indexOfObjectInBars(const LevelMeterBar *bar) const noexcept
{
    const auto it = std::find_if(bars_.begin(), bars_.end(), [bar](const auto &entry) { return entry.get() == bar; });
    return it == bars_.end() ? -1 : qint64(it - bars_.begin());
}

void LevelMeter::insertObject(const std::shared_ptr<LevelMeterBar> &bar, quint64 index)
{
    insertBars({bar}, {index});
}

void LevelMeter::insertBars(const Bars &bars, const QList<quint64> &indexes)
{
    // All or nothing: a count mismatch or a single null bar rejects the whole request before the
    // list changes.
    if (bars.empty() || quint64(indexes.size()) != bars.size()
        || std::any_of(bars.begin(), bars.end(), [](const auto &bar) { return !bar; }))
        return;
    if (!ListIndexes::canInsertAt(indexes, bars_.size()))
        return;
    QVariantList inserted;
    // Inserted one by one, so with ascending indexes each one is a position in the finished list:
    // X and Y at 1 and 3 in a, b, c give a, X, b, Y, c.
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        bars_.insert(bars_.begin() + qsizetype(indexes[i]), bars[std::size_t(i)]);
        inserted.append(QVariant::fromValue(bars[std::size_t(i)]));
    }
    didInsert(barsKey, ZEPIndexes(indexes.begin(), indexes.end()), inserted);
}

void LevelMeter::removeObjectFromBarsAtIndex(quint64 index)
{
    removeBarsAtIndexes({index});
}

void LevelMeter::removeBarsAtIndexes(const QList<quint64> &indexes)
{
    const QList<quint64> sorted = ListIndexes::removalIndexes(indexes, bars_.size());
    if (sorted.isEmpty())
        return;
    // Collected before the erasing: the report needs the bars that left, and these references keep
    // them alive until it is done.
    QVariantList removed;
    for (const auto &bar : barsAtIndexes(sorted))
        removed.append(QVariant::fromValue(bar));
    // Back to front, so that erasing one bar does not shift the ones still to go.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        bars_.erase(bars_.begin() + qsizetype(*it));
    didRemove(barsKey, ZEPIndexes(sorted.begin(), sorted.end()), removed);
}

std::shared_ptr<LevelMeterBar> LevelMeter::barWithIdentifier(const QString &identifier) const
{
    for (const auto &bar : bars_)
        if (bar->identifier() == identifier)
            return bar;
    return nullptr;
}

QVariantMap LevelMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(QStringLiteral("scale"), scale_);
    properties.insert(QStringLiteral("displayRange"), displayRange_);
    properties.insert(QStringLiteral("vertical"), vertical_);
    QVariantList bars;
    for (const auto &bar : bars_)
        bars.append(bar->properties());
    properties.insert(barsKey, bars);
    return properties;
}

void LevelMeter::replaceAllBars(const Bars &bars)
{
    // Observers see two changes, a removal and then an insertion. An empty new list reports the
    // removal alone, as insertBars ignores it.
    if (!bars_.empty())
        removeBarsAtIndexes(ListIndexes::allIndexes(bars_.size()));
    insertBars(bars, ListIndexes::allIndexes(bars.size()));
}

bool LevelMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (auto storedBars = ZEPPlist::array(properties, {barsKey})) {
        Bars bars;
        for (const QVariant &entry : *storedBars) {
            // An entry that is not a dictionary still yields a bar, with no identifier or name, so
            // the bar count and order are kept.
            const QVariantMap dictionary = ZEPPlist::isDictionary(entry) ? entry.toMap() : QVariantMap();
            auto bar = LevelMeterBar::bar();
            // A stored bar without an identifier or name stays without one.
            bar->setIdentifier(ZEPPlist::string(dictionary, {QStringLiteral("identifier")}).value_or(QString()));
            bar->setName(ZEPPlist::string(dictionary, {QStringLiteral("name")}).value_or(QString()));
            bars.push_back(bar);
        }
        replaceAllBars(bars);
    }
    // Runs after "bars" and replaces that result when both keys are present. These bars keep the
    // identifiers their constructor made.
    if (auto names = ZEPPlist::array(properties, {QStringLiteral("Bar Names")})) {
        Bars bars;
        for (const QVariant &name : *names) {
            auto bar = LevelMeterBar::bar();
            bar->setName(name.toString());
            bars.push_back(bar);
        }
        replaceAllBars(bars);
    }
    if (auto vertical = ZEPPlist::boolean(properties, {QStringLiteral("vertical"), QStringLiteral("Orientation")}))
        setVertical(*vertical);
    // Bars and orientation are set by now. A failure here returns before the scale, the range and
    // the window are handled below.
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto scale = ZEPPlist::string(properties, {QStringLiteral("scale")}))
        setScale(*scale);
    if (auto scale = LevelPipelineTrace::nameForLegacyInteger(properties, QStringLiteral("Scale"), legacyScales()))
        setScale(*scale);
    // The trip through float rounds to single precision: a stored 0.1 becomes about 0.1000000015.
    if (auto range = ZEPPlist::number(properties, {QStringLiteral("displayRange"), QStringLiteral("Range")}))
        setDisplayRange(double(float(*range)));
    fitWindowToBars();
    return true;
}

void LevelMeter::fitWindowToBars()
{
    MeterCompanions *window = companions();
    if (!window)
        return;
    const double size = sizeForNumberOfBars(countOfBars());
    QRectF frame = window->frame();
    // Two bars need 87: a vertical meter gets max(160, 127) = 160 wide, a horizontal one 87 + 63 =
    // 150 high. Three bars reach 188 wide or 211 high.
    if (vertical_)
        frame.setWidth(std::max(160.0, size + 20 + 20));
    else
        frame.setHeight(size + 43 + 20);
    window->setFrame(frame);
}
