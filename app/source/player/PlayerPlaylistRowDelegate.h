#pragma once

#include <QStyledItemDelegate>

/*
    Draws the playlist's rows: a selected row on a blue-grey gradient
    (lighter at the bottom); the title line in three styles: the title in
    the system font of 16 points, the artist and album in its thin weight,
    both warm near-white, and the format's first word in 12 points of a
    darker grey; the number and the length in the near-white. Every row
    has the one height the title's font needs (`rowHeight`), so the table
    never measures its rows. Main thread.
*/
class PlayerPlaylistRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The height of every row.
    static int rowHeight();
    // The width a cell of the number or length column needs for `text`
    // drawn in `font`, its margins included.
    static int textWidth(const QString &text, const QFont &font);
};
