#pragma once

#include <QSlider>

/*
    The player's small volume slider: a round knob on a 3-point line,
    light to its left, grey to its right. A press or drag sets the volume
    from where the mouse is (3 points of margin at either end); while a
    drag lasts the slider cannot be hidden, and a drag that ends outside
    its control tells the control the mouse left. It stays a QSlider (0 to
    `maximum()`), so it binds to "playerVolume" like any slider. Main
    thread.
*/
class PlayerVolumeSlider : public QSlider
{
    Q_OBJECT

public:
    static constexpr int knobDiameter = 7;

    explicit PlayerVolumeSlider(QWidget *parent = nullptr);

    // The volume, 0 to 1, of a point `x` across the slider.
    double volumeAt(double x) const;
    // Where the knob's centre is for the shown volume.
    double knobX() const;
    bool isTracking() const noexcept { return tracking_; }
    // Ignored during a drag.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setVolumeAt(double x);

    bool tracking_ = false;
};
