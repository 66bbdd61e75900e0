/*
 * Matches items by comparing their values front to back, so duplicates resolve to the lowest index
 * and a miss clears the button's selection.
 */
#include "ui/controls/ZEPPopUpButtonExtension.h"

#include <QComboBox>

namespace ZEPPopUpButtonExtension {

int itemWithRepresentedObject(const QComboBox &button, const QVariant &object)
{
    for (int i = 0; i < button.count(); ++i) {
        if (button.itemData(i) == object)
            return i;
    }
    return -1;
}

void selectItemWithRepresentedObject(QComboBox &button, const QVariant &object)
{
    button.setCurrentIndex(itemWithRepresentedObject(button, object));
}

} // namespace ZEPPopUpButtonExtension
