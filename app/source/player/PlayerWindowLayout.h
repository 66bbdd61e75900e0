#pragma once

#include <QPointF>
#include <QString>

#include <optional>

/*
    The player window's geometry rules, in screen points with y upward (as
    the stored "playerTopLeft" has them), apart from the widgets so they
    can be checked with any screen's numbers.
*/
namespace PlayerWindowLayout {

// "{x, y}", as the stored top-left corner is written.
QString pointString(QPointF point);
// The point of a stored "{x, y}"; none for any other text.
std::optional<QPointF> pointFromString(const QString &text);

// The first top-left corner: 4 points in from the left, 4 below the top
// of the screen's usable area and its menu bar.
QPointF firstTopLeft(double visibleTop, double menuBarHeight);
// Header, the playlist when shown, footer.
double windowHeight(double header, double footer, bool playlistVisible, double playlistHeight);
// A resize keeps the height while the playlist is hidden, and leaves the
// playlist at least 50 points while it is shown.
double allowedHeight(double proposed, double current, bool playlistVisible, double header, double footer);
// The controls' x: the play button centred in the window unless that
// would push the controls past the right edge.
double controlsX(double windowWidth, double playButtonX, double playButtonWidth, double controlsWidth);

} // namespace PlayerWindowLayout
