#pragma once

#include <QWidget>

/*
    The area under a preferences panel's toolbar that holds every pane's
    view: the palette's window colour, with a line of its shadow colour
    along the top edge.
*/
class ZEPPreferencesPanelContentView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};
