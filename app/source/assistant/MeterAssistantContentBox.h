#pragma once

#include <QWidget>

/*
    The box behind a preset's details in the assistant: its bounds as a
    rectangle with corners of radius 4, filled white at 70 % opacity.
    Holds the details' widgets; draws only its background. Main thread.
*/
class MeterAssistantContentBox : public QWidget
{
public:
    static constexpr qreal cornerRadius = 4;

    using QWidget::QWidget;

    static QColor fillColor() { return QColor::fromRgbF(1, 1, 1, 0.7f); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
