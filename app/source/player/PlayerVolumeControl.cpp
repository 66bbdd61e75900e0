/*
 * Lays a speaker picture and the volume slider over each other and cross-fades between them as the
 * mouse enters and leaves. Both fades run in one group, and showSlider is the one place that
 * starts, reverses or skips them. While the slider is dragged, enter, leave and show events leave
 * the swap alone; the slider itself sends a leave event if the drag ends outside.
 */
#include "player/PlayerVolumeControl.h"

#include "foundation/text/ZEPFormat.h"
#include "player/PlayerSpeakerIcon.h"
#include "player/PlayerVolumeSlider.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>

namespace {

// Fades through a graphics effect, since a child widget has no opacity of its own to animate. The
// widget owns the effect and the group owns the animation, so neither is deleted by hand.
QPropertyAnimation *playerFade(QWidget *widget, QParallelAnimationGroup *group)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(300);
    group->addAnimation(fade);
    return fade;
}

// A child centred in the control at its own preferred size.
void playerCentre(QWidget *child, const QSize &area)
{
    // The area has the last word, over the child's minimum too. A child 16 wide in an area 100
    // wide starts at (100 - 16) / 2 = 42.
    const QSize size =
        child->sizeHint().expandedTo(child->minimumSize()).boundedTo(child->maximumSize()).boundedTo(area);
    child->setGeometry((area.width() - size.width()) / 2, (area.height() - size.height()) / 2, size.width(),
                       size.height());
}

const char *playerSpeakerLevel(double volume)
{
    // Only exactly 0 is "none": 0.01 is still "min", and 0.5 is already "max".
    return volume == 0.0 ? "none" : volume < 0.5 ? "min" : "max";
}

} // namespace

QString PlayerVolumeControl::speakerImageName(double volume)
{
    return ZEPStringWithFormat("Player_volume_speakerOutput_%@", playerSpeakerLevel(volume));
}

PlayerVolumeControl::PlayerVolumeControl(PlayerVolumeSlider *slider, QWidget *parent)
    : QWidget(parent), speaker_(new QLabel(this)), slider_(slider), swap_(new QParallelAnimationGroup(this))
{
    setObjectName(QStringLiteral("volumeControl"));
    speaker_->setObjectName(QStringLiteral("speakerOutView"));
    speaker_->setAlignment(Qt::AlignCenter);
    slider_->setParent(this);
    sliderFade_ = playerFade(slider_, swap_);
    speakerFade_ = playerFade(speaker_, swap_);
    connect(slider_, &QSlider::valueChanged, this, &PlayerVolumeControl::updateSpeakerOutputImage);
    updateSpeakerOutputImage();
    showSlider(false, false);
}

void PlayerVolumeControl::updateSpeakerOutputImage()
{
    // Counts on a range that begins at 0 with a maximum above it: 30 of 100 gives 0.3, so "min".
    const double volume = double(slider_->value()) / double(slider_->maximum());
    speaker_->setProperty("imageName", speakerImageName(volume));
    speaker_->setPixmap(
        PlayerSpeakerIcon::pixmap(QString::fromLatin1(playerSpeakerLevel(volume)), devicePixelRatioF()));
    updateGeometry();
}

bool PlayerVolumeControl::isSwapping() const
{
    return swap_->state() == QAbstractAnimation::Running;
}

QSize PlayerVolumeControl::sizeHint() const
{
    // The hint covers the larger of the two in each direction, so swapping them needs no new
    // layout.
    const QSize slider = slider_->sizeHint().expandedTo(slider_->minimumSize()).boundedTo(slider_->maximumSize());
    return speaker_->sizeHint().expandedTo(slider);
}

QSize PlayerVolumeControl::minimumSizeHint() const
{
    return sizeHint();
}

void PlayerVolumeControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    playerCentre(speaker_, size());
    playerCentre(slider_, size());
}

void PlayerVolumeControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (slider_->isTracking())
        return;
    updateSpeakerOutputImage();
    showSlider(false, false);
}

void PlayerVolumeControl::showSlider(bool show, bool animated)
{
    // Stopping a fade midway does not emit finished. Its connection has to go as well, or the
    // earlier settle would also run when the new fade ends and show the wrong widget.
    swap_->stop();
    swap_->disconnect(this);
    // The faded-out widget is hidden as well, because at opacity 0 it would still take the mouse.
    const auto settle = [this, show] {
        slider_->setVisible(show);
        speaker_->setVisible(!show);
    };
    if (!animated) {
        sliderFade_->targetObject()->setProperty("opacity", show ? 1.0 : 0.0);
        speakerFade_->targetObject()->setProperty("opacity", show ? 0.0 : 1.0);
        settle();
        return;
    }
    // Both show while they fade.
    slider_->setVisible(true);
    speaker_->setVisible(true);
    // Starts from the opacity reached so far, so a fade turned round midway does not jump: a
    // slider at 0.4 goes from 0.4 down to 0.
    sliderFade_->setStartValue(sliderFade_->targetObject()->property("opacity"));
    sliderFade_->setEndValue(show ? 1.0 : 0.0);
    speakerFade_->setStartValue(speakerFade_->targetObject()->property("opacity"));
    speakerFade_->setEndValue(show ? 0.0 : 1.0);
    connect(swap_, &QAbstractAnimation::finished, this, settle);
    swap_->start();
}

void PlayerVolumeControl::enterEvent(QEnterEvent *event)
{
    if (!slider_->isTracking())
        showSlider(true, true);
    QWidget::enterEvent(event);
}

void PlayerVolumeControl::leaveEvent(QEvent *event)
{
    // A drag may leave the control without losing the slider; the swap then waits for the leave
    // event sent on release.
    if (!slider_->isTracking()) {
        updateSpeakerOutputImage();
        showSlider(false, true);
    }
    QWidget::leaveEvent(event);
}
