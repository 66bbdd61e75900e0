#pragma once

#include <QWidget>

class QLabel;
class PlayerVolumeSlider;

/*
    The speaker around the player's volume slider: a speaker showing how
    loud "playerVolume" is ("Player_volume_speakerOutput_none" at 0, "min"
    below 0.5, else "max"), swapped for the slider while the mouse is over
    the control. A drag keeps the slider shown wherever the mouse goes; the
    speaker comes back when the drag ends outside (the slider tells). Main thread.
*/
class PlayerVolumeControl : public QWidget
{
    Q_OBJECT

public:
    // The speaker's image name for a volume.
    static QString speakerImageName(double volume);

    explicit PlayerVolumeControl(PlayerVolumeSlider *slider, QWidget *parent = nullptr);

    QLabel *speakerOutView() const noexcept { return speaker_; }
    PlayerVolumeSlider *sliderView() const noexcept { return slider_; }
    // Shows the image of the slider's volume.
    void updateSpeakerOutputImage();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showSlider(bool show);

    QLabel *speaker_;
    PlayerVolumeSlider *slider_;
};
