#pragma once

#include "meters/window/SettingControl.h"

#include <QComboBox>

#include <memory>

class BallisticsPopUpButton;
class BundlesPopUpButton;
class GradientsPopUpButton;

/*
    A pop-up button (combo box) as a settings control; it sends its edit
    when the user chose an item. A plain pop-up's value is the represented
    object of its selected item (its data under Qt::UserRole), and showing
    a value selects the item standing for it (none when no item does).

    The pop-ups of the application's lists (bundles, ballistics, gradients)
    keep their own selection rules (a bundle that is not listed shows as a
    placeholder), so their kinds go through the button's own value; the
    value is the list entry (a std::shared_ptr of it). A pop-up without a
    selection offers no value.
*/
class PopUpSettingControl : public WidgetSettingControl<QComboBox>
{
public:
    using Reader = std::function<QVariant(const QComboBox &)>;
    using Shower = std::function<void(QComboBox &, const QVariant &)>;

    // A plain pop-up, by represented object.
    explicit PopUpSettingControl(QComboBox *popup);
    // A pop-up that reads and shows its value its own way.
    PopUpSettingControl(QComboBox *popup, Reader read, Shower show);

    static std::unique_ptr<PopUpSettingControl> bundles(BundlesPopUpButton *popup);
    static std::unique_ptr<PopUpSettingControl> ballistics(BallisticsPopUpButton *popup);
    static std::unique_ptr<PopUpSettingControl> gradients(GradientsPopUpButton *popup);

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;

private:
    Reader read_;
    Shower show_;
};
