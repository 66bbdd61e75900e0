#pragma once

#include <QWidget>

class PlayerVolumeSlider;
class QLabel;
class QParallelAnimationGroup;
class QPropertyAnimation;

/*
    The speaker around the player's volume slider: a speaker showing how
    loud "playerVolume" is ("Player_volume_speakerOutput_none" at 0, "min"
    below 0.5, else "max"; drawn by PlayerSpeakerIcon, so no font has to
    have a speaker character), swapped for the slider while the mouse is over
    the control, the one fading out as the other fades in (0.3 s), both in
    the same place. A drag keeps the slider shown wherever the mouse goes;
    the speaker comes back when the drag ends outside (the slider tells).
    Main thread.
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
    // Whether the speaker and the slider are still fading.
    bool isSwapping() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Shown in its window: the speaker of the volume as it is now (the
    // volume may have been set while hidden), the slider hidden.
    void showEvent(QShowEvent *event) override;

private:
    // Fades to the slider or to the speaker; at once when not animated.
    void showSlider(bool show, bool animated);

    QLabel *speaker_;
    PlayerVolumeSlider *slider_;
    QParallelAnimationGroup *swap_;
    QPropertyAnimation *sliderFade_;
    QPropertyAnimation *speakerFade_;
};
