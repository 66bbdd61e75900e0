#pragma once

#include <QPixmap>
#include <QString>

/*
    The speaker the player's volume control shows, drawn here so it needs
    no font or image file: a speaker in the slider's near-white with no
    sound waves and a cross for "none", one wave for "min" and two for
    "max" (the levels of the images "Player_volume_speakerOutput_%@").
    Main thread.
*/
class PlayerSpeakerIcon
{
public:
    // The icon's size in points.
    static constexpr int size = 16;

    // The icon of a level ("none", "min", "max"; anything else draws the
    // speaker alone) at the screen's pixels per point.
    static QPixmap pixmap(const QString &level, qreal devicePixelRatio);
};
