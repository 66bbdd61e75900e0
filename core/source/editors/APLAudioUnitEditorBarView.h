#pragma once

#include <QWidget>

/*
    The bar above an audio unit's view: a light gray gradient, lighter
    while its window is not the active one, with a dark line along its
    lower edge. Main thread.
*/
class APLAudioUnitEditorBarView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int height = 40;

    explicit APLAudioUnitEditorBarView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};
