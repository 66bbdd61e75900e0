#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

/*
    The decibel scale beside the gradient stop editor: ticks and labels
    from 0 dB at the top to minus infinity at the bottom, placed by the
    gradients' level-to-position law inside 4-point insets. Each label
    stands centred on its tick, moved in where that would cut it at the
    view's top or bottom edge ("0", "-∞").
*/
class GradientsPreferencesPaneScaleView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int inset = 4;

    explicit GradientsPreferencesPaneScaleView(QWidget *parent = nullptr);

    // The height above the bottom edge at which the level in dB stands.
    double positionForDecibel(double decibels) const;

    struct Label
    {
        QString text;
        QRectF frame; // in the view's y-down coordinates
    };
    // The labels with the frames they are drawn in.
    std::vector<Label> labels() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
};
