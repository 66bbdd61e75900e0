#pragma once

#include <QWidget>

/*
    The assistant's pointer from the preset list to the chosen preset's
    details: a triangle from the middle of the left edge to the right
    corners, in a near-white of hue 1/18. Draws only. Main thread.
*/
class MeterAssistantPointerView : public QWidget
{
public:
    using QWidget::QWidget;

    static QColor fillColor();

protected:
    void paintEvent(QPaintEvent *event) override;
};
