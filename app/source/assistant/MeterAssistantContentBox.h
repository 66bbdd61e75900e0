#pragma once

#include <QWidget>

/*
    The box behind a preset's details in the assistant: its bounds as a
    rectangle with corners of radius 4, filled white at 70 % opacity.
    Holds the details' widgets, whose text it makes dark (`textColor`) so
    it reads on the light fill under any style; draws only its
    background. Main thread.
*/
class MeterAssistantContentBox : public QWidget
{
public:
    static constexpr qreal cornerRadius = 4;

    explicit MeterAssistantContentBox(QWidget *parent = nullptr);

    static QColor fillColor() { return QColor::fromRgbF(1, 1, 1, 0.7f); }
    static QColor textColor() { return QColor(0x20, 0x20, 0x20); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
