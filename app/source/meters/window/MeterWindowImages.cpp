#include "meters/window/MeterWindowImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

constexpr int titlebarButtonSide = 14;
constexpr int windowButtonSide = 12;

using Glyph = std::function<void(QPainter &, const QRectF &)>;

QPixmap paintedImage(int side, qreal ratio, const Glyph &glyph)
{
    QPixmap image(QSize(side, side) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    glyph(painter, QRectF(0, 0, side, side));
    return image;
}

// Title bar glyphs: light grey, white while pressed.
Glyph titlebarGlyph(const QString &kind, bool selected)
{
    const QColor color = selected ? QColor(255, 255, 255) : QColor(150, 152, 152);
    return [kind, color](QPainter &painter, const QRectF &box) {
        const QRectF area = box.adjusted(3, 3, -3, -3);
        painter.setPen(QPen(color, 1.5));
        painter.setBrush(color);
        if (kind == QLatin1String("pause")) {
            painter.drawRect(QRectF(area.left(), area.top(), 2.5, area.height()));
            painter.drawRect(QRectF(area.right() - 2.5, area.top(), 2.5, area.height()));
        } else if (kind == QLatin1String("unpause")) {
            QPainterPath triangle;
            triangle.moveTo(area.topLeft());
            triangle.lineTo(area.right(), area.center().y());
            triangle.lineTo(area.bottomLeft());
            triangle.closeSubpath();
            painter.drawPath(triangle);
        } else if (kind == QLatin1String("clear")) {
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(area.topLeft(), area.bottomRight());
            painter.drawLine(area.topRight(), area.bottomLeft());
        } else { // popover: three slider lines
            painter.setBrush(Qt::NoBrush);
            for (int i = 0; i < 3; ++i) {
                const double y = area.top() + i * area.height() / 2;
                painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
            }
        }
    };
}

QColor windowButtonColor(const QString &kind)
{
    if (kind == QLatin1String("close"))
        return QColor(0xfc, 0x61, 0x5d);
    if (kind == QLatin1String("minimize"))
        return QColor(0xfd, 0xbc, 0x40);
    return QColor(0x34, 0xc7, 0x49);
}

// Window buttons: a coloured disc (grey while inactive), its mark on
// hover, darker while pressed.
Glyph windowButtonGlyph(const QString &kind, const QString &state)
{
    return [kind, state](QPainter &painter, const QRectF &box) {
        const bool inactive = state.isEmpty();
        QColor fill = inactive ? QColor(0x4d, 0x4d, 0x4d) : windowButtonColor(kind);
        if (state == QLatin1String("selected"))
            fill = fill.darker(130);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        if (state != QLatin1String("hover") && state != QLatin1String("selected"))
            return;
        painter.setPen(QPen(QColor(0, 0, 0, 150), 1.2));
        const QRectF mark = box.adjusted(3.5, 3.5, -3.5, -3.5);
        if (kind == QLatin1String("close")) {
            painter.drawLine(mark.topLeft(), mark.bottomRight());
            painter.drawLine(mark.topRight(), mark.bottomLeft());
        } else if (kind == QLatin1String("minimize")) {
            painter.drawLine(QPointF(mark.left(), mark.center().y()), QPointF(mark.right(), mark.center().y()));
        } else {
            painter.drawLine(QPointF(mark.left(), mark.center().y()), QPointF(mark.right(), mark.center().y()));
            painter.drawLine(QPointF(mark.center().x(), mark.top()), QPointF(mark.center().x(), mark.bottom()));
        }
    };
}

// The glyph and side of a known name; no glyph for an unknown one.
std::pair<Glyph, int> glyphNamed(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('_'));
    if (parts.size() == 3 && parts[0] == QLatin1String("MeterWindowTitlebarButton")) {
        static const QStringList kinds{QStringLiteral("clear"), QStringLiteral("pause"), QStringLiteral("unpause"),
                                       QStringLiteral("popover")};
        const bool selected = parts[2] == QLatin1String("selected");
        if (kinds.contains(parts[1]) && (selected || parts[2] == QLatin1String("normal")))
            return {titlebarGlyph(parts[1], selected), titlebarButtonSide};
    }
    if (name == QLatin1String("WindowButton_inactive"))
        return {windowButtonGlyph(QStringLiteral("close"), QString()), windowButtonSide};
    if (parts.size() == 3 && parts[0] == QLatin1String("WindowButton")) {
        static const QStringList kinds{QStringLiteral("close"), QStringLiteral("minimize"), QStringLiteral("zoom")};
        static const QStringList states{QStringLiteral("normal"), QStringLiteral("hover"), QStringLiteral("selected")};
        if (kinds.contains(parts[1]) && states.contains(parts[2]))
            return {windowButtonGlyph(parts[1], parts[2]), windowButtonSide};
    }
    return {Glyph(), 0};
}

} // namespace

QPixmap MeterWindowImages::imageNamed(const QString &name, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('@') + QString::number(devicePixelRatio);
    if (auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const auto [glyph, side] = glyphNamed(name);
    if (!glyph)
        return {};
    QPixmap image = paintedImage(side, devicePixelRatio, glyph);
    cache.insert(key, image);
    return image;
}
