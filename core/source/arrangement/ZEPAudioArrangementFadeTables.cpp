/*
 * Samples each fade curve once, so that a fade value later costs a lookup and one linear
 * interpolation. The constructor fills the map through the helpers, `table` hands out a pointer to
 * an entry, and `valueAt` reads that entry at a position counted in intervals, not in 0 to 1. The
 * map does not change after construction, so those pointers hold as long as the instance lives.
 */
#include "arrangement/ZEPAudioArrangementFadeTables.h"

#include "graph/ZEPValueMap.h"

#include <cmath>

namespace {

constexpr int fadeTableIntervals = 128;

std::vector<float> fadeTableConstant(float value)
{
    // Two equal entries make zero intervals: `valueAt` then holds every position at 0 and still
    // has a second entry to read.
    return {value, value};
}

std::vector<float> fadeTablePower()
{
    std::vector<float> table;
    // The inclusive bound gives 129 points; i = 32 stores sqrt(0.25) = 0.5.
    for (int i = 0; i <= fadeTableIntervals; ++i)
        table.push_back(float(std::sqrt(double(i) / fadeTableIntervals)));
    table.push_back(1.0f);
    return table;
}

// Samples a cubic Bezier from (0, 0) to (1, 1) with the two inner control
// points given.
std::vector<float> fadeTableCubic(ZEPValueMap &map, double x1, double y1, double x2, double y2)
{
    const double points[4][2] = {{0, 0}, {x1, y1}, {x2, y2}, {1, 1}};
    // The caller reuses one map for several curves, so all four points are overwritten each time.
    for (quint64 i = 0; i < 4; ++i) {
        const auto point = map.objectInControlPointsAtIndex(i);
        point->setX(points[i][0]);
        point->setY(points[i][1]);
    }
    std::vector<float> table;
    for (int i = 0; i <= fadeTableIntervals; ++i)
        table.push_back(map.outputValueForInputValue(float(i) * 0.0078125f));
    table.push_back(1.0f);
    return table;
}

} // namespace

const ZEPAudioArrangementFadeTables &ZEPAudioArrangementFadeTables::shared()
{
    static const ZEPAudioArrangementFadeTables tables;
    return tables;
}

ZEPAudioArrangementFadeTables::ZEPAudioArrangementFadeTables()
{
    tables_[Names::none] = fadeTableConstant(1.0f);
    tables_[Names::minus3dB] = fadeTableConstant(float(std::sqrt(0.5)));
    tables_[Names::minus6dB] = fadeTableConstant(0.5f);
    tables_[Names::linear] = {0.0f, 1.0f, 1.0f};
    tables_[Names::power] = fadeTablePower();
    ZEPValueMap map(QStringLiteral("cubic"));
    tables_[Names::easeIn] = fadeTableCubic(map, 0, 0, 0.58, 1);
    tables_[Names::easeOut] = fadeTableCubic(map, 0.42, 0, 1, 1);
    tables_[Names::easeInOut] = fadeTableCubic(map, 0.42, 0, 0.58, 1);
}

QStringList ZEPAudioArrangementFadeTables::names() const
{
    QStringList names;
    for (const auto &entry : tables_)
        names.append(entry.first);
    return names;
}

const std::vector<float> *ZEPAudioArrangementFadeTables::table(const QString &name) const
{
    const auto found = tables_.find(name);
    return found == tables_.end() ? nullptr : &found->second;
}

float ZEPAudioArrangementFadeTables::valueAt(const std::vector<float> &table, float position) noexcept
{
    // Positions come from rounded frame counts and can step just outside
    // the curve (or be no number at all): hold them on it.
    const float n = float(intervals(table));
    // NaN fails the comparison and becomes 0. At the top k equals n, and the guard is read with
    // weight 0.
    const float held = position > 0.0f ? std::min(position, n) : 0.0f;
    const auto k = quint64(std::floor(held));
    return table[k] + (held - float(k)) * (table[k + 1] - table[k]);
}
