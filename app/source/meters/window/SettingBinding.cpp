/*
 * Carries values between one control and one model key: edits go through commit, announcements and
 * refusals through show.
 */
#include "meters/window/SettingBinding.h"

SettingBinding::SettingBinding(std::unique_ptr<SettingControl> control, const QString &key, Conversion conversion)
    : control_(std::move(control)), key_(key), conversion_(std::move(conversion))
{
    control_->onEdit([this] { commit(); });
}

SettingBinding::~SettingBinding() = default;

void SettingBinding::setModel(ZEPObservable *model)
{
    observation_.reset();
    model_ = model;
    if (model)
        observation_ = model->observe(key_, [this](const ZEPObservedChange &) { show(); });
    show();
}

void SettingBinding::show()
{
    control_->show(model_ ? conversion_.toControl(*model_) : QVariant());
}

bool SettingBinding::commit()
{
    const std::optional<QVariant> value = control_->value();
    // After a successful write the control is not refreshed here; a value the model adjusted
    // appears through its announcement of the key.
    if (model_ && value && conversion_.toModel(*model_, *value))
        return true;
    show();
    return false;
}
