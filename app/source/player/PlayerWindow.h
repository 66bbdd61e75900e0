#pragma once

#include "ui/controls/ZEPListTableView.h"

#include <QMainWindow>

class PlayerFooterView;
class PlayerHeaderView;
class PlayerPlaylistModel;
class PlayerSlider;
class PlayerVolumeControl;
class PlayerVolumeSlider;
class QLabel;
class QPushButton;

/*
    The player window's controls, built in code (each named after its
    outlet, so tests find it with findChild): a header of fixed height
    with the song's title, the transport buttons and repeat button (the
    controls wrapper, placed so the play button is centred), the remaining
    time and the position bar; the playlist table, which takes the height
    the window gives it; a footer of fixed height with the add, remove and
    playlist buttons, a note for when no meter measures the player, and
    the volume control. It holds no behaviour: the
    Player connects the controls to its commands and sets the frame.
*/
class PlayerWindow : public QMainWindow
{
    Q_OBJECT

public:
    PlayerWindow();

    // The playlist's rows.
    void setPlaylistModel(PlayerPlaylistModel *model);
    // The position bar goes under the transport controls; it needs the
    // transport, which the player finds after making the window.
    void setPositionSlider(PlayerSlider *slider);

    // The heights around the playlist: the menu bar and header above it,
    // the footer below it.
    int headerHeight() const;
    int footerHeight() const;
    // Puts the play button in the middle of the window, or the controls
    // wrapper flush with the right edge when that would push it past.
    void updateControlsPosition();

    PlayerHeaderView *headerView = nullptr;
    PlayerFooterView *footerView = nullptr;
    QWidget *controlsWrapper = nullptr;
    QLabel *currentSongTitleText = nullptr;
    QLabel *elapsedRemainingText = nullptr;
    QPushButton *previousButton = nullptr;
    QPushButton *playButton = nullptr;
    QPushButton *pauseButton = nullptr;
    QPushButton *nextButton = nullptr;
    QPushButton *repeatModeButton = nullptr;
    ZEPListTableView *playlistTable = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *playlistButton = nullptr;
    QLabel *sourceNoteText = nullptr;
    PlayerVolumeSlider *volumeSlider = nullptr;
    PlayerVolumeControl *volumeControl = nullptr;
    PlayerSlider *positionSlider = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class QVBoxLayout *headerColumn_ = nullptr;
    QWidget *controlsRow_ = nullptr;
};
