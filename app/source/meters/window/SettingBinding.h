#pragma once

#include "foundation/ZEPObservable.h"
#include "meters/window/SettingControl.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <type_traits>

/*
    One settings control bound to one key of a model: (control, model, key,
    conversion). The binding shows the model's value in the control, writes
    the control's value into the model when the user edits it, and follows
    the model's announcements of the key, so a change made anywhere shows
    at once. When the control offers no value (text that is no number) or
    the conversion refuses it, nothing is written and the control shows the
    model's value again. Without a model the control shows nothing and
    edits write nothing.

    The model is not owned: whoever binds it sets another (or none) before
    it goes. The observation ends with the binding or its next model.

        bindings.add(std::make_unique<NumberFieldSettingControl>(gainText, Kind::Real), "gain",
                     SettingBinding::property(&LevelPipelineTrace::gain, &LevelPipelineTrace::setGain));

    Main thread only.
*/
class SettingBinding
{
public:
    // Between the model and the control: the value the control shows
    // (invalid: nothing), and the write of a control's value, false when
    // the value is refused.
    struct Conversion
    {
        std::function<QVariant(const ZEPObservable &)> toControl;
        std::function<bool(ZEPObservable &, const QVariant &)> toModel;
    };

    SettingBinding(std::unique_ptr<SettingControl> control, const QString &key, Conversion conversion);
    ~SettingBinding();
    SettingBinding(const SettingBinding &) = delete;
    SettingBinding &operator=(const SettingBinding &) = delete;

    const QString &key() const noexcept { return key_; }
    SettingControl &control() const noexcept { return *control_; }
    QWidget *widget() const { return control_->widget(); }

    ZEPObservable *model() const noexcept { return model_; }
    // Follows the new model (null for none) and shows its value.
    void setModel(ZEPObservable *model);

    // The control shows the model's value.
    void show();
    // The control's value goes into the model; refused, the model's value
    // shows again. False when nothing was written.
    bool commit();

    // A conversion through a model class's getter and setter (member
    // functions; the setter's class is the model class). The control's
    // value is converted to the getter's type.
    template <class Getter, class Setter>
    static Conversion property(Getter get, Setter set);

    // A conversion through functions of the model class, for values the
    // control shows differently from the model (a flag as a segment).
    template <class Model>
    static Conversion conversion(std::function<QVariant(const Model &)> toControl,
                                 std::function<bool(Model &, const QVariant &)> toModel);

private:
    template <class>
    struct MemberClass;
    template <class Type, class Class>
    struct MemberClass<Type Class::*>
    {
        using type = Class;
    };

    std::unique_ptr<SettingControl> control_;
    QString key_;
    Conversion conversion_;
    ZEPObservable *model_ = nullptr;
    ZEPObservation observation_;
};

template <class Model>
SettingBinding::Conversion SettingBinding::conversion(std::function<QVariant(const Model &)> toControl,
                                                      std::function<bool(Model &, const QVariant &)> toModel)
{
    return {[toControl = std::move(toControl)](const ZEPObservable &model) {
                const auto *typed = dynamic_cast<const Model *>(&model);
                return typed ? toControl(*typed) : QVariant();
            },
            [toModel = std::move(toModel)](ZEPObservable &model, const QVariant &value) {
                auto *typed = dynamic_cast<Model *>(&model);
                return typed && toModel(*typed, value);
            }};
}

template <class Getter, class Setter>
SettingBinding::Conversion SettingBinding::property(Getter get, Setter set)
{
    using Model = typename MemberClass<Setter>::type;
    using Value = std::decay_t<std::invoke_result_t<Getter, const Model &>>;
    return conversion<Model>([get](const Model &model) { return QVariant::fromValue(std::invoke(get, model)); },
                             [set](Model &model, const QVariant &value) {
                                 if (!value.canConvert<Value>())
                                     return false;
                                 std::invoke(set, model, value.value<Value>());
                                 return true;
                             });
}
