/*
 * Keeps one control and one key of a model in step: edits run from the control through the
 * conversion into the model, and announcements of the key run back through show().
 */
#include "ui/settings/ZEPSettingBinding.h"

#include "foundation/dispatch/ZEPThreadRules.h"

ZEPSettingBinding::ZEPSettingBinding(std::unique_ptr<ZEPSettingControl> control, const QString &key,
                                     Conversion conversion)
    : control_(std::move(control)), key_(key), conversion_(std::move(conversion))
{
    ZEPThreadRules::expectMainThread();
    // The callback captures this; the binding owns the control, whose destructor disconnects the
    // signal, so the callback ends with it.
    control_->onEdit([this] { commit(); });
}

ZEPSettingBinding::~ZEPSettingBinding() = default;

void ZEPSettingBinding::setModel(ZEPObservable *model)
{
    ZEPThreadRules::expectMainThread();
    observation_.reset();
    model_ = model;
    if (model)
        observation_ = model->observe(key_, [this](const ZEPObservedChange &) { show(); });
    show();
}

void ZEPSettingBinding::show()
{
    control_->show(model_ ? conversion_.toControl(*model_) : QVariant());
}

bool ZEPSettingBinding::commit()
{
    const std::optional<QVariant> value = control_->value();
    if (model_ && value && conversion_.toModel(*model_, *value))
        return true;
    show();
    return false;
}
