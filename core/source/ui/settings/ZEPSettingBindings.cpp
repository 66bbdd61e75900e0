/*
 * Hands one shared model to a list of bindings and finds bindings and widgets by walking that list
 * in the order of adding.
 */
#include "ui/settings/ZEPSettingBindings.h"

#include "foundation/dispatch/ZEPThreadRules.h"

ZEPSettingBinding &ZEPSettingBindings::add(std::unique_ptr<ZEPSettingControl> control, const QString &key,
                                           ZEPSettingBinding::Conversion conversion)
{
    ZEPThreadRules::expectMainThread();
    bindings_.push_back(std::make_unique<ZEPSettingBinding>(std::move(control), key, std::move(conversion)));
    ZEPSettingBinding &binding = *bindings_.back();
    // A binding added after setModel() takes up the current model at once, so the table may be
    // filled before or after it gets its model.
    binding.setModel(model_);
    return binding;
}

void ZEPSettingBindings::setModel(ZEPObservable *model)
{
    ZEPThreadRules::expectMainThread();
    model_ = model;
    for (const auto &binding : bindings_)
        binding->setModel(model);
}

void ZEPSettingBindings::show()
{
    ZEPThreadRules::expectMainThread();
    for (const auto &binding : bindings_)
        binding->show();
}

QList<QWidget *> ZEPSettingBindings::widgets() const
{
    QList<QWidget *> widgets;
    // A control that is no single widget gives null and is left out.
    for (const auto &binding : bindings_)
        if (QWidget *widget = binding->widget())
            widgets.append(widget);
    return widgets;
}

ZEPSettingBinding *ZEPSettingBindings::bindingForKey(const QString &key) const
{
    // With two bindings of one key, the first added wins.
    for (const auto &binding : bindings_)
        if (binding->key() == key)
            return binding.get();
    return nullptr;
}
