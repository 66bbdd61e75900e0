#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class LevelMeter;
class QMimeData;

/*
    Moving bars of a LevelMeter by dragging their rows in a table. The
    drag carries the type "com.norvastel.mirovan.levelMeterBarIndexes": a
    property-list array of the dragged rows in ascending order.

    A drop above row r moves the dragged rows S, in their order, to the
    rows from r - |{s in S : s < r}| on, in one removal and one insertion,
    so bars above and below the drop keep their order. Traces follow their
    bars by identifier.

    The drag may come from another process: a drop is refused unless every
    row is a number of a bar in the meter and none repeats. Main thread.
*/
namespace LevelMeterBarDrag {

QString mimeType();

// The drag's data for the rows (sorted, repeats dropped).
std::unique_ptr<QMimeData> mimeDataForRows(const QList<quint64> &rows);

// The dragged rows, ascending; none when the data lacks the type, is not
// an array of integers, or names a row twice or beyond `countOfBars`.
std::optional<QList<quint64>> rowsFromMimeData(const QMimeData *data, quint64 countOfBars);

// Where the first moved bar lands for a drop above `dropRow`.
quint64 targetRow(const QList<quint64> &rows, quint64 dropRow) noexcept;

// Moves the bars at `rows` (ascending, distinct, in range) to a drop above
// `dropRow` (0 - number of bars). False, and nothing changes, otherwise.
bool moveBars(LevelMeter &meter, const QList<quint64> &rows, quint64 dropRow);

// Reads the drag's rows and moves them; false when the drop is refused.
bool acceptDrop(LevelMeter &meter, const QMimeData *data, quint64 dropRow);

} // namespace LevelMeterBarDrag
