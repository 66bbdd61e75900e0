/*
 * Paints the player's speaker on a transparent pixmap: the filled body first, then by level a
 * cross, one arc, two arcs or nothing more. The shapes are laid out on a 16 by 16 grid of points,
 * and the pixmap's device pixel ratio scales them to the screen.
 */
#include "player/PlayerSpeakerIcon.h"

#include "ui/application/ZEPColorExtension.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace {

// The speaker: a small box and the cone opening to the right.
void playerDrawSpeaker(QPainter &painter)
{
    const QPolygonF speaker{QPointF(2.0, 6.0),  QPointF(5.0, 6.0),  QPointF(9.0, 2.5),
                            QPointF(9.0, 13.5), QPointF(5.0, 10.0), QPointF(2.0, 10.0)};
    painter.drawPolygon(speaker);
}

// A sound wave: an arc around the cone's mouth.
void playerDrawWave(QPainter &painter, double radius)
{
    const QPointF mouth(9.0, 8.0);
    QPainterPath wave;
    // Qt counts angles in degrees counterclockwise from three o'clock, so 100 degrees from -50 end
    // at +50 and the arc lies evenly about the mouth's height.
    wave.arcMoveTo(QRectF(mouth.x() - radius, mouth.y() - radius, 2 * radius, 2 * radius), -50.0);
    wave.arcTo(QRectF(mouth.x() - radius, mouth.y() - radius, 2 * radius, 2 * radius), -50.0, 100.0);
    painter.drawPath(wave);
}

} // namespace

QPixmap PlayerSpeakerIcon::pixmap(const QString &level, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rounded up so that a fractional ratio cuts nothing off: 16 points at 1.1 make 17.6, so 18
    // pixels.
    const int pixels = int(std::ceil(size * ratio));
    QPixmap icon(pixels, pixels);
    icon.setDevicePixelRatio(ratio);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor light = *ZEPColorExtension::colorWithHexRGB(QStringLiteral("fdfdfd"));
    painter.setPen(QPen(light, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(light);
    playerDrawSpeaker(painter);
    // Without this the brush would fill the open arcs too.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(light, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (level == QStringLiteral("none")) {
        painter.drawLine(QPointF(11.5, 5.5), QPointF(15.0, 10.5));
        painter.drawLine(QPointF(11.5, 10.5), QPointF(15.0, 5.5));
    } else if (level == QStringLiteral("min")) {
        playerDrawWave(painter, 3.0);
    } else if (level == QStringLiteral("max")) {
        playerDrawWave(painter, 3.0);
        playerDrawWave(painter, 6.0);
    }
    return icon;
}
