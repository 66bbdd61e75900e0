#pragma once

#include <QWidget>

class ZEPPreferencesPaneToolbarButton;

/*
    The row of pane buttons at the top of a preferences panel. Buttons of
    hidden panes leave no gap: the others close up in the order they were
    added. It redraws when its window becomes or stops being the active
    one. Main thread only.
*/
class ZEPPreferencesPanelToolbarView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int height = 50;
    static constexpr int firstButtonX = 6;
    // Neighbouring buttons overlap by one point.
    static constexpr int buttonPitch = 84;

    explicit ZEPPreferencesPanelToolbarView(QWidget *parent = nullptr);

    void addButton(ZEPPreferencesPaneToolbarButton *button);
    // Places the buttons of the panes that are not hidden side by side.
    void layoutSubviews();

protected:
    void changeEvent(QEvent *event) override;
};
