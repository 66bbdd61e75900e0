#include "player/PlayerVolumeControl.h"

#include "foundation/ZEPFormat.h"
#include "foundation/ZEPLocalizedString.h"

#include "player/PlayerVolumeSlider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

QString PlayerVolumeControl::speakerImageName(double volume)
{
    const char *level = volume == 0.0 ? "none" : volume < 0.5 ? "min" : "max";
    return ZEPStringWithFormat("Player_volume_speakerOutput_%@", level);
}

PlayerVolumeControl::PlayerVolumeControl(PlayerVolumeSlider *slider, QWidget *parent)
    : QWidget(parent), speaker_(new QLabel), slider_(slider)
{
    setObjectName(QStringLiteral("volumeControl"));
    speaker_->setObjectName(QStringLiteral("speakerOutView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(speaker_);
    row->addWidget(slider_);
    connect(slider_, &QSlider::valueChanged, this, &PlayerVolumeControl::updateSpeakerOutputImage);
    updateSpeakerOutputImage();
    showSlider(false);
}

void PlayerVolumeControl::updateSpeakerOutputImage()
{
    const QString image = speakerImageName(double(slider_->value()) / double(slider_->maximum()));
    speaker_->setProperty("imageName", image);
    speaker_->setText(ZEPLocalizedString(image));
}

void PlayerVolumeControl::showSlider(bool show)
{
    slider_->setVisible(show);
    speaker_->setVisible(!show);
}

void PlayerVolumeControl::enterEvent(QEnterEvent *event)
{
    if (!slider_->isTracking())
        showSlider(true);
    QWidget::enterEvent(event);
}

void PlayerVolumeControl::leaveEvent(QEvent *event)
{
    if (!slider_->isTracking()) {
        updateSpeakerOutputImage();
        showSlider(false);
    }
    QWidget::leaveEvent(event);
}
