#pragma once

#include <QWidget>

/*
    The area under a preferences panel's toolbar that holds every pane's
    view: light grey, with a dark line along its top edge.
*/
class ZEPPreferencesPanelContentView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};
