#pragma once

#include <QWidget>

// The background of the player window's footer: one dark greenish grey.
class PlayerFooterView : public QWidget
{
    Q_OBJECT

public:
    explicit PlayerFooterView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
