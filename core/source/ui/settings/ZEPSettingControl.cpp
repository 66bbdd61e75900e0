/*
 * Keeps at most one live edit connection per control, ended by replacement or destruction.
 */
#include "ui/settings/ZEPSettingControl.h"

#include <QObject>

ZEPSettingControl::~ZEPSettingControl()
{
    QObject::disconnect(connection_);
}

void ZEPSettingControl::onEdit(std::function<void()> edited)
{
    QObject::disconnect(connection_);
    connection_ = connectEdit(std::move(edited));
}
