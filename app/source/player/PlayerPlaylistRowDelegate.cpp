/*
 * Paints a cell as a row of text runs, each with its own font and colour, and gives the sizes that
 * fit them. The title column has three runs from the model's title parts, the other columns one.
 * Painting and measuring build their fonts and margins separately, so a change to one needs the
 * same change in the other, or texts are cut off or leave a gap.
 */
#include "player/PlayerPlaylistRowDelegate.h"

#include "player/PlayerPlaylistModel.h"
#include "ui/application/ZEPColorExtension.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

// Left free on each side of a cell's text, in pixels.
constexpr int playerRowMargin = 6;

QFont playerRowFont(double points, QFont::Weight weight)
{
    // Starts from the application's font, not the table's, so the title keeps its size whatever
    // font the table is given.
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

QColor playerRowTextColor()
{
    return QColor::fromHsvF(0.141f, 0.02f, 0.89f, 1.0f);
}

QColor playerRowFormatColor()
{
    return QColor::fromHsvF(0.141f, 0.02f, 0.58f, 1.0f);
}

struct PlayerRowRun
{
    QString text;
    QFont font;
    QColor color;
};

} // namespace

void PlayerPlaylistRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    painter->save();
    // Runs are drawn at full length without eliding, so the clip keeps a long title out of the
    // next cell.
    painter->setClipRect(option.rect);
    if (option.state & QStyle::State_Selected) {
        // The gradient runs upwards: position 0.0 is the bottom edge.
        QLinearGradient selection(option.rect.bottomLeft(), option.rect.topLeft());
        selection.setColorAt(0.0, *ZEPColorExtension::colorWithHexRGB(QStringLiteral("435b65")));
        selection.setColorAt(1.0, *ZEPColorExtension::colorWithHexRGB(QStringLiteral("3f5660")));
        painter->fillRect(option.rect, selection);
    }
    const QFont title = playerRowFont(16, QFont::Normal);
    std::vector<PlayerRowRun> runs;
    if (index.column() == PlayerPlaylistModel::TitleColumn) {
        const QStringList parts = index.data(PlayerPlaylistModel::TitlePartsRole).toStringList();
        const QColor textColor = playerRowTextColor();
        // value() gives an empty string for a missing part, so a short list only means fewer runs.
        runs = {{parts.value(0), title, textColor},
                {parts.value(1), playerRowFont(16, QFont::Thin), textColor},
                {parts.value(2), playerRowFont(12, QFont::Normal), playerRowFormatColor()}};
    } else {
        runs = {{index.data().toString(), option.font, playerRowTextColor()}};
    }
    // The runs share the title's baseline.
    const QFontMetricsF titleMetrics(title);
    // Centres the title's line in the row and goes down by its ascent. For a row at 100 with
    // height 28, a font height of 24 and an ascent of 18, the baseline is 100 + 2 + 18 = 120.
    const double baseline =
        option.rect.top() + (option.rect.height() - titleMetrics.height()) / 2 + titleMetrics.ascent();
    double x = option.rect.left() + playerRowMargin;
    for (const PlayerRowRun &run : runs) {
        if (run.text.isEmpty())
            continue;
        painter->setFont(run.font);
        painter->setPen(run.color);
        painter->drawText(QPointF(x, baseline), run.text);
        // The next run starts right where this one ends, with no gap added: a space between the
        // parts has to be in their text.
        x += QFontMetricsF(run.font).horizontalAdvance(run.text);
    }
    painter->restore();
}

QSize PlayerPlaylistRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != PlayerPlaylistModel::TitleColumn)
        return {textWidth(index.data().toString(), option.font), rowHeight()};
    const QStringList parts = index.data(PlayerPlaylistModel::TitlePartsRole).toStringList();
    // Adds up the same three fonts that paint uses, with a margin at both ends.
    const double width = 2 * playerRowMargin
                         + QFontMetricsF(playerRowFont(16, QFont::Normal)).horizontalAdvance(parts.value(0))
                         + QFontMetricsF(playerRowFont(16, QFont::Thin)).horizontalAdvance(parts.value(1))
                         + QFontMetricsF(playerRowFont(12, QFont::Normal)).horizontalAdvance(parts.value(2));
    return {int(std::ceil(width)), rowHeight()};
}

int PlayerPlaylistRowDelegate::textWidth(const QString &text, const QFont &font)
{
    // Rounded up, so that the last glyph is not clipped: a text of 30.2 pixels needs 12 + 30.2 =
    // 42.2 and gets 43.
    return int(std::ceil(2 * playerRowMargin + QFontMetricsF(font).horizontalAdvance(text)));
}

int PlayerPlaylistRowDelegate::rowHeight()
{
    // The 4 extra pixels leave about 2 above and 2 below the title's line, as paint centres it.
    return int(std::ceil(QFontMetricsF(playerRowFont(16, QFont::Normal)).height())) + 4;
}
