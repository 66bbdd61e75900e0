#pragma once

#include <QWidget>

/*
    The decibel scale beside the gradient stop editor: ticks and labels
    from 0 dB at the top to minus infinity at the bottom, placed by the
    gradients' level-to-position law inside 4-point insets.
*/
class GradientsPreferencesPaneScaleView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int inset = 4;

    explicit GradientsPreferencesPaneScaleView(QWidget *parent = nullptr);

    // The height above the bottom edge at which the level in dB stands.
    double positionForDecibel(double decibels) const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
