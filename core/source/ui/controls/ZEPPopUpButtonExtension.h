#pragma once

#include <QVariant>

class QComboBox;

/*
    Look-ups in pop-up buttons (combo boxes) by the value an item stands
    for, its data under Qt::UserRole. Main thread only.
*/
namespace ZEPPopUpButtonExtension {

// The index of the first item whose value equals `object`; -1 when none.
int itemWithRepresentedObject(const QComboBox &button, const QVariant &object);

// Selects that item; when none equals `object` nothing is selected (-1).
void selectItemWithRepresentedObject(QComboBox &button, const QVariant &object);

} // namespace ZEPPopUpButtonExtension
