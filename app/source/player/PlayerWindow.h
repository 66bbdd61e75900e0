#pragma once

#include <QMainWindow>

class PlayerSlider;
class PlayerVolumeControl;
class QLabel;
class QPushButton;
class QSlider;
class QTableView;

/*
    The player window's controls, built in code (each named after its
    outlet, so tests find it with findChild): a header with the song's
    title, the transport buttons, the repeat button and the remaining time;
    the playlist table; a footer with the add, remove and playlist buttons
    and the volume slider. It holds no behaviour: the Player connects the
    controls to its commands.
*/
class PlayerWindow : public QMainWindow
{
    Q_OBJECT

public:
    PlayerWindow();

    // The position bar goes under the transport controls; it needs the
    // transport, which the player finds after making the window.
    void setPositionSlider(PlayerSlider *slider);

    QLabel *currentSongTitleText = nullptr;
    QLabel *elapsedRemainingText = nullptr;
    QPushButton *previousButton = nullptr;
    QPushButton *playButton = nullptr;
    QPushButton *pauseButton = nullptr;
    QPushButton *nextButton = nullptr;
    QPushButton *repeatModeButton = nullptr;
    QTableView *playlistTable = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *playlistButton = nullptr;
    QSlider *volumeSlider = nullptr;
    PlayerVolumeControl *volumeControl = nullptr;
    PlayerSlider *positionSlider = nullptr;

private:
    class QVBoxLayout *column_ = nullptr;
};
