/*
 * Holds one edit connection per control and drops it before replacement or destruction.
 */
#include "meters/window/SettingControl.h"

#include <QObject>

SettingControl::~SettingControl()
{
    QObject::disconnect(connection_);
}

void SettingControl::onEdit(std::function<void()> edited)
{
    QObject::disconnect(connection_);
    connection_ = connectEdit(std::move(edited));
}
