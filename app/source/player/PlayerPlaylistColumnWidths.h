#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <map>
#include <vector>

class QModelIndex;
class QTableView;

/*
    Keeps columns of the playlist table exactly as wide as their widest
    text, at a cost that grows with the rows that change, not with the
    list: each row's text is measured when the row arrives or changes
    (once per distinct text: a text seen before is a look-up), and each
    column counts its rows per width, so its widest is known without
    measuring the table again. A batch of songs read costs its own rows
    however long the list is; the table measuring its columns to their
    contents measured up to a thousand rows again at every batch.

    It follows the model's resets, inserted and removed rows and changed
    data (what the playlist model announces) and sizes the columns'
    sections (fixed ones: the header measures nothing) to the texts in
    the table's font as the rows' delegate draws them
    (`PlayerPlaylistRowDelegate::textWidth`). Main thread; a child of the
    table.
*/
class PlayerPlaylistColumnWidths : public QObject
{
    Q_OBJECT

public:
    // Sizes `columns` of the table's model (set before) from now on.
    PlayerPlaylistColumnWidths(QTableView &table, const std::vector<int> &columns);

private:
    struct Column
    {
        int index = 0;
        std::vector<int> rowWidths; // the width of each row's text
        std::map<int, qsizetype> rowsPerWidth; // how many rows need each width
    };

    void measureAllRows();
    void insertRows(int first, int last);
    void removeRows(int first, int last);
    void changeRows(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    int measure(const Column &column, int row);
    static void count(Column &column, int width, qsizetype change);
    // Gives each column's section its widest row's width.
    void resizeSections() const;

    QTableView &table_;
    std::vector<Column> columns_;
    QHash<QString, int> textWidths_;
};
