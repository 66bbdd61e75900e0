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

// Clearing the readings: an arrow turning back round the centre (a
// reset), open at the top right where its head points; a cross there
// would read as Close, the right end of a title bar being where Close
// stands on most desktops.
void drawResetArrow(QPainter &painter, const QRectF &area, const QColor &color)
{
    const double radius = area.width() / 2 - 0.75;
    const QRectF circle(area.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::FlatCap));
    // From the top, anticlockwise round to the upper right: 270 degrees.
    constexpr int sixteenths = 16;
    painter.drawArc(circle, 90 * sixteenths, 270 * sixteenths);
    // The head at the arc's open end (the top), pointing along it: right.
    const QPointF tip(area.center().x() + 1.5, circle.top());
    QPainterPath head;
    head.moveTo(tip + QPointF(1.5, 0));
    head.lineTo(tip + QPointF(-1.5, -2.5));
    head.lineTo(tip + QPointF(-1.5, 2.5));
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(head);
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
            drawResetArrow(painter, area, color);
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

// Window buttons: a coloured disc with its mark (a cross, a bar, a plus)
// in every state, so each says what it does at rest; dimmed while its
// window is inactive, lighter under the pointer, darker while pressed.
Glyph windowButtonGlyph(const QString &kind, const QString &state)
{
    return [kind, state](QPainter &painter, const QRectF &box) {
        QColor fill = windowButtonColor(kind);
        QColor ink(0, 0, 0, 170);
        if (state == QLatin1String("inactive")) {
            fill = fill.darker(190);
            ink = QColor(0, 0, 0, 200);
        } else if (state == QLatin1String("hover")) {
            fill = fill.lighter(112);
        } else if (state == QLatin1String("selected")) {
            fill = fill.darker(130);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(QPen(ink, 1.3));
        const QRectF mark = box.adjusted(3.5, 3.5, -3.5, -3.5);
        const QPointF centre = mark.center();
        if (kind == QLatin1String("close")) {
            painter.drawLine(mark.topLeft(), mark.bottomRight());
            painter.drawLine(mark.topRight(), mark.bottomLeft());
        } else if (kind == QLatin1String("minimize")) {
            painter.drawLine(QPointF(mark.left(), centre.y()), QPointF(mark.right(), centre.y()));
        } else {
            painter.drawLine(QPointF(mark.left(), centre.y()), QPointF(mark.right(), centre.y()));
            painter.drawLine(QPointF(centre.x(), mark.top()), QPointF(centre.x(), mark.bottom()));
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
    if (parts.size() == 3 && parts[0] == QLatin1String("WindowButton")) {
        static const QStringList kinds{QStringLiteral("close"), QStringLiteral("minimize"), QStringLiteral("zoom")};
        static const QStringList states{QStringLiteral("inactive"), QStringLiteral("normal"), QStringLiteral("hover"),
                                        QStringLiteral("selected")};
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
