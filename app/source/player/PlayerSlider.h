#pragma once

#include "foundation/observation/ZEPObservations.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class PlayerTransport;
class ZEPConductorAudioProcessor;

/*
    The thin position bar in the player's header: how far the transport
    has moved through the current file, and seeking by clicking or
    dragging. It talks to the player chain's transport and file playback
    generator directly, through the player's transport. A press stops a
    running transport (or one about to start), the drag moves the
    position, the release plays on from there when it was playing: the bar
    shows the place at once and stays there while the generator reads it
    on its disk thread, and the song goes on from that place once it is
    in (PlayerTransport). The
    round knob at the bar's end shows while the mouse is over the window
    (and through a drag). Main thread.
*/
class PlayerSlider : public QWidget
{
    Q_OBJECT

public:
    static constexpr double knobSize = 15.0;

    // The transport outlives the slider.
    explicit PlayerSlider(PlayerTransport &transport, QWidget *parent = nullptr);

    // f x (width - 15) + 7.5, f the position over the file's length (0
    // without a file), not held to the bar.
    double barWidth() const;
    void setShowKnob(bool show);
    bool isTracking() const noexcept { return tracking_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    double fileLength() const;
    void seekTo(double x);
    void runningChanged();

    PlayerTransport &transport_;
    std::shared_ptr<ZEPConductorAudioProcessor> conductor_;
    QTimer timer_;
    // 1 while the knob shows, 0.2 while it is hidden.
    double knobScale_ = 0.2;
    bool wasPlaying_ = false;
    bool tracking_ = false;
    ZEPObservations observations_;
};
