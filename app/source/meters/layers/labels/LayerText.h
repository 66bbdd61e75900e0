#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

/*
    Text measurement for layers. Layers paint at 72 dots per inch, so a
    point of a font size is one bounds unit; measuring must use the same
    resolution, not the screen's. Main thread.
*/
namespace LayerText {

// The system font at `pointSize` points (bounds units) and `weight`.
QFont systemFont(qreal pointSize, QFont::Weight weight = QFont::Normal);

// The size of one line of `text` in `font`, in bounds units. An empty text
// measures 0 wide and one line high.
QSizeF size(const QString &text, const QFont &font);

} // namespace LayerText
