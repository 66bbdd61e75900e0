/*
 * Keeps one colour, paints it as the button's icon, and sends `colorChosen` only from
 * `chooseColor`, so a value put in through `show` does not come back as an edit.
 */
#include "widgets/ColorWell.h"

#include <QColorDialog>
#include <QPixmap>

ColorWell::ColorWell(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &ColorWell::openDialog);
    showSwatch();
}

void ColorWell::setColor(const QColor &color)
{
    color_ = color;
    showSwatch();
}

void ColorWell::chooseColor(const QColor &color)
{
    if (!color.isValid())
        return;
    setColor(color);
    emit colorChosen(color_);
}

void ColorWell::openDialog()
{
    auto *dialog = new QColorDialog(color_, this);
    dialog->setOption(QColorDialog::ShowAlphaChannel);
    // `open` returns at once, so the dialog must delete itself on closing; as its parent, the well
    // deletes it if destroyed first.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, &ColorWell::chooseColor);
    dialog->open();
}

void ColorWell::showSwatch()
{
    QPixmap swatch(32, 14);
    swatch.fill(color_.isValid() ? color_ : QColor(Qt::transparent));
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

std::optional<QVariant> ColorWellSettingControl::value() const
{
    // An unset or cleared well gives no value rather than an invalid colour.
    if (!control() || !control()->color().isValid())
        return std::nullopt;
    return QVariant(control()->color());
}

void ColorWellSettingControl::show(const QVariant &value)
{
    // A value that cannot become a colour clears the well: the swatch turns transparent and
    // `value` returns nothing.
    if (control())
        control()->setColor(value.canConvert<QColor>() ? value.value<QColor>() : QColor());
}

QMetaObject::Connection ColorWellSettingControl::connectEdit(std::function<void()> edited)
{
    return connectSignal(&ColorWell::colorChosen, std::move(edited));
}
