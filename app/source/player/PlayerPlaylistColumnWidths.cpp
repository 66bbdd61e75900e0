/*
 * Each watched column holds the width of every row's text and a count of rows per width, and its
 * header section gets the largest width counted. The model's signals drive all of it: a handler
 * updates the two structures together, then calls resizeSections. They must agree, since a width
 * missing from the counts could not be taken out again when its row goes.
 */
#include "player/PlayerPlaylistColumnWidths.h"

#include "player/PlayerPlaylistRowDelegate.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

PlayerPlaylistColumnWidths::PlayerPlaylistColumnWidths(QTableView &table, const std::vector<int> &columns)
    : QObject(&table), table_(table)
{
    for (int column : columns)
        columns_.push_back({column, {}, {}});
    QAbstractItemModel *model = table_.model();
    // Connected after the table's own: the header has made its sections
    // again when a reset comes here.
    connect(model, &QAbstractItemModel::modelReset, this, &PlayerPlaylistColumnWidths::measureAllRows);
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { insertRows(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { removeRows(first, last); });
    connect(model, &QAbstractItemModel::dataChanged, this, &PlayerPlaylistColumnWidths::changeRows);
    measureAllRows();
}

void PlayerPlaylistColumnWidths::measureAllRows()
{
    for (Column &column : columns_) {
        column.rowWidths.clear();
        column.rowsPerWidth.clear();
    }
    // An empty model gives insertRows(0, -1), which measures nothing but still sets the sections
    // to 0.
    insertRows(0, table_.model()->rowCount() - 1);
}

void PlayerPlaylistColumnWidths::insertRows(int first, int last)
{
    for (Column &column : columns_) {
        std::vector<int> widths;
        widths.reserve(std::size_t(std::max(0, last - first + 1)));
        for (int row = first; row <= last; ++row) {
            widths.push_back(measure(column, row));
            count(column, widths.back(), 1);
        }
        // The new widths go in as one block, so the rows after them shift once, and rowWidths[row]
        // matches the model's row again.
        column.rowWidths.insert(column.rowWidths.begin() + first, widths.begin(), widths.end());
    }
    resizeSections();
}

void PlayerPlaylistColumnWidths::removeRows(int first, int last)
{
    for (Column &column : columns_) {
        const auto begin = column.rowWidths.begin() + first;
        // `last` is inclusive, so the end is one past it, capped at the widths held.
        const auto end = column.rowWidths.begin() + std::min<qsizetype>(last + 1, qsizetype(column.rowWidths.size()));
        for (auto width = begin; width < end; ++width)
            count(column, *width, -1);
        column.rowWidths.erase(begin, end);
    }
    resizeSections();
}

void PlayerPlaylistColumnWidths::changeRows(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    for (Column &column : columns_) {
        if (column.index < topLeft.column() || column.index > bottomRight.column())
            continue;
        const int last = std::min(bottomRight.row(), int(column.rowWidths.size()) - 1);
        for (int row = std::max(0, topLeft.row()); row <= last; ++row) {
            int &width = column.rowWidths[std::size_t(row)];
            // `width` refers to the stored value, so the old width must be counted out before it
            // is overwritten. With rows of 30 and 42, changing the second to 35 erases the entry
            // for 42, and the widest becomes 35.
            count(column, width, -1);
            width = measure(column, row);
            count(column, width, 1);
        }
    }
    resizeSections();
}

int PlayerPlaylistColumnWidths::measure(const Column &column, int row)
{
    const QString text = table_.model()->index(row, column.index).data().toString();
    // The look-up is by text alone, so columns share it; that holds because every width here is
    // measured in the table's font.
    const auto known = textWidths_.constFind(text);
    if (known != textWidths_.cend())
        return *known;
    const int width = PlayerPlaylistRowDelegate::textWidth(text, table_.font());
    textWidths_.insert(text, width);
    return width;
}

void PlayerPlaylistColumnWidths::count(Column &column, int width, qsizetype change)
{
    const auto entry = column.rowsPerWidth.try_emplace(width, 0).first;
    entry->second += change;
    // An entry without rows is erased, so that the last key is always a width some row has.
    if (entry->second <= 0)
        column.rowsPerWidth.erase(entry);
}

void PlayerPlaylistColumnWidths::resizeSections() const
{
    QHeaderView &header = *table_.horizontalHeader();
    for (const Column &column : columns_) {
        // The map is sorted by width, so its last key is the widest; a column without rows gets 0.
        const int widest = column.rowsPerWidth.empty() ? 0 : column.rowsPerWidth.rbegin()->first;
        // A section that already has the width is left alone, so most changes touch no layout.
        if (column.index < header.count() && header.sectionSize(column.index) != widest)
            header.resizeSection(column.index, widest);
    }
}
