/*
 * Keeps a table of bindings and passes one model to each binding in it. The table holds them by
 * pointer, so a reference returned by add() stays good while the vector grows.
 */
#include "meters/window/SettingBindings.h"

SettingBinding &SettingBindings::add(std::unique_ptr<SettingControl> control, const QString &key,
                                     SettingBinding::Conversion conversion)
{
    bindings_.push_back(std::make_unique<SettingBinding>(std::move(control), key, std::move(conversion)));
    SettingBinding &binding = *bindings_.back();
    // A binding added after setModel() gets the current model here; one added before gets it from
    // setModel().
    binding.setModel(model_);
    return binding;
}

void SettingBindings::setModel(ZEPObservable *model)
{
    model_ = model;
    for (const auto &binding : bindings_)
        binding->setModel(model);
}

void SettingBindings::show()
{
    for (const auto &binding : bindings_)
        binding->show();
}

QList<QWidget *> SettingBindings::widgets() const
{
    QList<QWidget *> widgets;
    for (const auto &binding : bindings_)
        if (QWidget *widget = binding->widget())
            widgets.append(widget);
    return widgets;
}

SettingBinding *SettingBindings::bindingForKey(const QString &key) const
{
    // The first match wins when two bindings share a key.
    for (const auto &binding : bindings_)
        if (binding->key() == key)
            return binding.get();
    return nullptr;
}
