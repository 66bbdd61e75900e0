/*
 * Works out the player window's stored corner, heights and controls position from plain numbers,
 * without asking any widget or screen.
 */
#include "player/PlayerWindowLayout.h"

#include "foundation/text/ZEPFormat.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace PlayerWindowLayout {

QString pointString(QPointF point)
{
    return ZEPStringWithFormat("{%@, %@}", point.x(), point.y());
}

std::optional<QPointF> pointFromString(const QString &text)
{
    // At most nine digits on either side of the point and no exponent: "{4, -12.5}" is read,
    // "{1e3, 4}" is not.
    static const QRegularExpression form(
        QStringLiteral("^\\{\\s*(-?[0-9]{1,9}(?:\\.[0-9]{1,9})?)\\s*,\\s*(-?[0-9]{1,9}(?:\\.[0-9]{1,9})?)\\s*\\}$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return QPointF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

QPointF firstTopLeft(double visibleTop, double menuBarHeight)
{
    return {4.0, visibleTop - menuBarHeight - 4.0};
}

double windowHeight(double header, double footer, bool playlistVisible, double playlistHeight)
{
    return double(float(footer + (playlistVisible ? playlistHeight : 0.0) + header));
}

double allowedHeight(double proposed, double current, bool playlistVisible, double header, double footer)
{
    // With an 84-point header and a 32-point footer, a proposed 120 becomes 166.
    return playlistVisible ? std::max(proposed, header + 50.0 + footer) : current;
}

double controlsX(double windowWidth, double playButtonX, double playButtonWidth, double controlsWidth)
{
    // For a play button at 40, 30 wide, in controls 160 wide, a 400-point window gives 145; a
    // 200-point one gives 40, not 45.
    return std::min(windowWidth / 2 - (playButtonX + playButtonWidth / 2), windowWidth - controlsWidth);
}

} // namespace PlayerWindowLayout
