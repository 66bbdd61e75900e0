#pragma once

#include "ui/settings/ZEPSettingBinding.h"

#include <QList>

#include <memory>
#include <utility>
#include <vector>

class QWidget;

/*
    A table of bindings over one model: a popover keeps one table per
    model it edits (the meter, the current trace ...) and hands the table
    its model as that changes. Main thread only.
*/
class ZEPSettingBindings
{
public:
    // Appends a binding; the table owns it.
    ZEPSettingBinding &add(std::unique_ptr<ZEPSettingControl> control, const QString &key,
                           ZEPSettingBinding::Conversion conversion);
    // Makes the control kind `Kind` over the widget (with any further
    // arguments of the kind), binds it and gives the widget back, so a
    // control is made and bound in one line:
    //     auto *gain = bindings.bind<ZEPNumberFieldSettingControl>(new QLineEdit, Trace::Key::gain,
    //                      ZEPSettingBinding::property(&Trace::gain, &Trace::setGain), Kind::Real);
    template <class Kind, class Widget, class... Arguments>
    Widget *bind(Widget *widget, const QString &key, const ZEPSettingBinding::Conversion &conversion,
                 Arguments &&...arguments)
    {
        add(std::make_unique<Kind>(widget, std::forward<Arguments>(arguments)...), key, conversion);
        return widget;
    }
    // Forgets every binding (their controls stay).
    void clear() { bindings_.clear(); }

    ZEPObservable *model() const noexcept { return model_; }
    // Every binding follows the model (null for none) and shows its value.
    void setModel(ZEPObservable *model);
    // Every control shows the model's value again.
    void show();

    // The bindings in the order they were added, and their widgets.
    const std::vector<std::unique_ptr<ZEPSettingBinding>> &bindings() const noexcept { return bindings_; }
    QList<QWidget *> widgets() const;
    // The binding of the key; null when none.
    ZEPSettingBinding *bindingForKey(const QString &key) const;

private:
    std::vector<std::unique_ptr<ZEPSettingBinding>> bindings_;
    ZEPObservable *model_ = nullptr;
};
