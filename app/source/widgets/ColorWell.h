#pragma once

#include "ui/settings/ZEPSettingControl.h"

#include <QColor>
#include <QPushButton>

/*
    A button that shows a colour and lets the user choose another: a press
    opens the colour dialog (with alpha) at the current colour; choosing
    sets the colour and sends `colorChosen`. `setColor` shows a colour
    without sending it. Main thread only.
*/
class ColorWell : public QPushButton
{
    Q_OBJECT

public:
    explicit ColorWell(QWidget *parent = nullptr);

    const QColor &color() const noexcept { return color_; }
    // Shows the colour; sends nothing.
    void setColor(const QColor &color);
    // What choosing in the dialog does: shows the colour and sends it.
    void chooseColor(const QColor &color);

signals:
    void colorChosen(const QColor &color);

private:
    void openDialog();
    void showSwatch();

    QColor color_;
};

// The binding kind of a colour well: its colour is the value (QColor).
class ColorWellSettingControl : public ZEPWidgetSettingControl<ColorWell>
{
public:
    explicit ColorWellSettingControl(ColorWell *well) : ZEPWidgetSettingControl(well) {}

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;
};
