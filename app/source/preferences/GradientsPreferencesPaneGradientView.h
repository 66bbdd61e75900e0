#pragma once

#include "meters/layers/base/GradientLayer.h"

#include <QWidget>

/*
    The preview of a gradient: its colours from level 0 at the bottom to
    0 dB at the top, by the level-to-position law, over a backdrop half
    black and half white, so colours that are not opaque show as such.
    It follows the gradient's stops by itself.
*/
class GradientsPreferencesPaneGradientView : public QWidget
{
    Q_OBJECT

public:
    explicit GradientsPreferencesPaneGradientView(QWidget *parent = nullptr);

    const GradientLayer &gradientLayer() const noexcept { return gradientLayer_; }
    void setGradient(const std::shared_ptr<Gradient> &gradient) { gradientLayer_.setGradient(gradient); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GradientLayer gradientLayer_;
};
