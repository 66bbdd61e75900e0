#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservableUserDefaults.h"
#include "ui/settings/ZEPSettingControl.h"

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

        bindings.add(std::make_unique<ZEPNumberFieldSettingControl>(gainText, Kind::Real), Channel::Key::gain,
                     ZEPSettingBinding::property(&Channel::gain, &Channel::setGain));

    Main thread only.
*/
class ZEPSettingBinding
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

    ZEPSettingBinding(std::unique_ptr<ZEPSettingControl> control, const QString &key, Conversion conversion);
    ~ZEPSettingBinding();
    ZEPSettingBinding(const ZEPSettingBinding &) = delete;
    ZEPSettingBinding &operator=(const ZEPSettingBinding &) = delete;

    const QString &key() const noexcept { return key_; }
    ZEPSettingControl &control() const noexcept { return *control_; }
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

    // A flag through a model class's getter and setter, shown as two
    // segments: segment 1 for true, 0 for false.
    template <class Getter, class Setter>
    static Conversion segmentFlag(Getter get, Setter set);

    // A conversion through a user default of the value type (a model of
    // `ZEPObservableUserDefaults`): the control shows the key's effective
    // value, and a value the control offers is stored under the key; a
    // value of another type, or one a property list cannot hold, is
    // refused and nothing is stored.
    template <class Value>
    static Conversion userDefault(const QString &key);

private:
    template <class>
    struct MemberClass;
    template <class Type, class Class>
    struct MemberClass<Type Class::*>
    {
        using type = Class;
    };

    std::unique_ptr<ZEPSettingControl> control_;
    QString key_;
    Conversion conversion_;
    ZEPObservable *model_ = nullptr;
    ZEPObservation observation_;
};

template <class Model>
ZEPSettingBinding::Conversion ZEPSettingBinding::conversion(std::function<QVariant(const Model &)> toControl,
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
ZEPSettingBinding::Conversion ZEPSettingBinding::property(Getter get, Setter set)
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

template <class Getter, class Setter>
ZEPSettingBinding::Conversion ZEPSettingBinding::segmentFlag(Getter get, Setter set)
{
    using Model = typename MemberClass<Setter>::type;
    return conversion<Model>([get](const Model &model) { return QVariant(std::invoke(get, model) ? 1 : 0); },
                             [set](Model &model, const QVariant &segment) {
                                 std::invoke(set, model, segment.toInt() == 1);
                                 return true;
                             });
}

template <class Value>
ZEPSettingBinding::Conversion ZEPSettingBinding::userDefault(const QString &key)
{
    return conversion<ZEPObservableUserDefaults>(
        [key](const ZEPObservableUserDefaults &model) {
            const QVariant stored = model.defaults().objectForKey(key);
            return stored.canConvert<Value>() ? QVariant::fromValue(stored.value<Value>()) : QVariant();
        },
        [key](ZEPObservableUserDefaults &model, const QVariant &value) {
            return value.canConvert<Value>()
                   && model.defaults().setObject(QVariant::fromValue(value.value<Value>()), key);
        });
}
