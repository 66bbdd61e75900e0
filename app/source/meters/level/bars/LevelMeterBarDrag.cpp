/*
 * Writes dragged table rows as a property-list array, reads them back and carries out the drop on
 * the meter. A drop enters at acceptDrop: rowsFromMimeData checks the payload against the current
 * number of bars, then moveBars checks the rows once more, since it can also be called directly,
 * and changes the meter.
 */
#include "meters/level/bars/LevelMeterBarDrag.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/level/bars/LevelMeter.h"

#include <QMimeData>

#include <algorithm>

namespace LevelMeterBarDrag {

QString mimeType()
{
    return QStringLiteral("com.norvastel.mirovan.levelMeterBarIndexes");
}

std::unique_ptr<QMimeData> mimeDataForRows(const QList<quint64> &rows)
{
    QList<quint64> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QVariantList array;
    for (quint64 row : sorted)
        array.append(qint64(row));
    auto data = std::make_unique<QMimeData>();
    data->setData(mimeType(), ZEPPropertyList::write(array, ZEPPropertyList::Format::XML));
    return data;
}

namespace {

bool isDistinctAndInRange(const QList<quint64> &rows, quint64 count)
{
    // Sorting a copy puts repeats side by side and the largest row last, so one look at the end
    // covers the range. An empty list is refused before back() is reached.
    QList<quint64> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    return !sorted.isEmpty() && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()
           && sorted.back() < count;
}

} // namespace

std::optional<QList<quint64>> rowsFromMimeData(const QMimeData *data, quint64 countOfBars)
{
    if (!data || !data->hasFormat(mimeType()))
        return std::nullopt;
    const QVariant array = ZEPPropertyList::read(data->data(mimeType()));
    if (!ZEPPlist::isArray(array))
        return std::nullopt;
    QList<quint64> rows;
    for (const QVariant &entry : array.toList()) {
        if (!ZEPPlist::isInteger(entry))
            return std::nullopt;
        const qint64 row = entry.toLongLong();
        if (row < 0 || quint64(row) >= countOfBars)
            return std::nullopt;
        rows.append(quint64(row));
    }
    if (!isDistinctAndInRange(rows, countOfBars))
        return std::nullopt;
    std::sort(rows.begin(), rows.end());
    return rows;
}

quint64 targetRow(const QList<quint64> &rows, quint64 dropRow) noexcept
{
    // Dragged rows before the drop are gone by the time of the insertion, so the target moves back
    // by their number: rows 1 and 3 dropped above row 4 land from 4 - 2 = 2 on. Distinct rows
    // below dropRow number at most dropRow, so the subtraction can't wrap.
    return dropRow - quint64(std::count_if(rows.begin(), rows.end(), [dropRow](quint64 row) { return row < dropRow; }));
}

bool moveBars(LevelMeter &meter, const QList<quint64> &rows, quint64 dropRow)
{
    if (!isDistinctAndInRange(rows, meter.countOfBars()) || dropRow > meter.countOfBars())
        return false;
    QList<quint64> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // Fetched before the removal, while the rows still point at these bars; the shared pointers
    // keep them alive until they are inserted again.
    const LevelMeter::Bars moved = meter.barsAtIndexes(sorted);
    const quint64 target = targetRow(sorted, dropRow);
    QList<quint64> destinations;
    for (qsizetype i = 0; i < sorted.size(); ++i)
        destinations.append(target + quint64(i));
    meter.removeBarsAtIndexes(sorted);
    meter.insertBars(moved, destinations);
    return true;
}

bool acceptDrop(LevelMeter &meter, const QMimeData *data, quint64 dropRow)
{
    const auto rows = rowsFromMimeData(data, meter.countOfBars());
    return rows && moveBars(meter, *rows, dropRow);
}

} // namespace LevelMeterBarDrag
