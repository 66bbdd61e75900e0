#pragma once

#include <QString>

#include <optional>

class QLineEdit;

/*
    A text field's text where an empty field holds no text. Main thread
    only.
*/
namespace ZEPTextFieldExtension {

// The field's text; none when it is empty.
std::optional<QString> text(const QLineEdit &field);
// Sets the text; none empties the field.
void setText(QLineEdit &field, const std::optional<QString> &text);

} // namespace ZEPTextFieldExtension
