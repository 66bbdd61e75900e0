#pragma once

#include "ui/settings/ZEPSettingControl.h"

#include <QComboBox>

#include <memory>

/*
    A pop-up button (combo box) as a settings control; it sends its edit
    when the user chose an item. A plain pop-up's value is the represented
    object of its selected item (its data under Qt::UserRole), and showing
    a value selects the item standing for it (none when no item does).

    A pop-up with selection rules of its own (a list's entries, an entry
    that is not listed shown as a placeholder) reads and shows its value
    through the reader and shower it is made with. A pop-up without a
    selection offers no value.
*/
class ZEPPopUpSettingControl : public ZEPWidgetSettingControl<QComboBox>
{
public:
    using Reader = std::function<QVariant(const QComboBox &)>;
    using Shower = std::function<void(QComboBox &, const QVariant &)>;

    // A plain pop-up, by represented object.
    explicit ZEPPopUpSettingControl(QComboBox *popup);
    // A pop-up that reads and shows its value its own way.
    ZEPPopUpSettingControl(QComboBox *popup, Reader read, Shower show);

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;

private:
    Reader read_;
    Shower show_;
};
