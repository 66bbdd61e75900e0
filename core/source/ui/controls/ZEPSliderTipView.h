#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class QPainterPath;

/*
    The value tip of a slider: a small yellow speech bubble in a frameless
    window of its own that floats above the knob, its pointer at the bottom
    centre. The window's mask is the bubble, so no compositor is needed.

    Main thread only.
*/
class ZEPSliderTipView : public QWidget
{
    Q_OBJECT

public:
    ZEPSliderTipView();
    ~ZEPSliderTipView() override;

    QString string() const { return string_; }
    // Stores the text and repaints only when it changed.
    void setString(const QString &string);
    // The small system font.
    QFont textFont() const { return textFont_; }

    // The window frame in global coordinates for a text of `textSize` over
    // a knob at `knob` (global): at least 22 wide, text + 14 each way,
    // centred on the knob, the pointer's tip on the knob's top edge.
    static QRect frameForKnob(const QRect &knob, const QSizeF &textSize);
    // Moves the window over the knob for the current text.
    void placeOverKnob(const QRect &knob);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPainterPath bubblePath() const;

    QString string_;
    QFont textFont_;
};
