#pragma once

#include <QPixmap>
#include <QString>

/*
    The small images of the meter windows' buttons, by name
    ("MeterWindowTitlebarButton_pause_selected", "WindowButton_close_hover",
    "WindowButton_minimize_inactive" ...). They are drawn on first use at the
    device pixel ratio given and kept. Main thread only.
*/
namespace MeterWindowImages {

// The image of that name; a null pixmap for an unknown name.
QPixmap imageNamed(const QString &name, qreal devicePixelRatio = 1);

} // namespace MeterWindowImages
