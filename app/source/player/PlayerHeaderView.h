#pragma once

#include <QWidget>

/*
    The background of the player window's header: a dark grey gradient,
    lighter at the bottom, whose top corners are rounded, over a black
    hairline along its bottom edge.
*/
class PlayerHeaderView : public QWidget
{
    Q_OBJECT

public:
    explicit PlayerHeaderView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
