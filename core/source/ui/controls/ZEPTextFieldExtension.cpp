/*
 * Maps an empty field to no text, so an empty string that was set reads back as none.
 */
#include "ui/controls/ZEPTextFieldExtension.h"

#include <QLineEdit>

namespace ZEPTextFieldExtension {

std::optional<QString> text(const QLineEdit &field)
{
    if (field.text().isEmpty())
        return std::nullopt;
    return field.text();
}

void setText(QLineEdit &field, const std::optional<QString> &text)
{
    field.setText(text.value_or(QString()));
}

} // namespace ZEPTextFieldExtension
