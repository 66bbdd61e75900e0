#include "ZEPPropertyList.h"

// The old text form of property lists ({ key = value; }, ( a, b ), <hex>,
// "quoted" and bare strings).
QVariant ZEPPropertyList::readOpenStep(const QByteArray &, ZEPErrorRef *error)
{
    ZEPCocoaError::report(error, ReadCorruptError, "ZEPPropertyList_action_reading");
    return {};
}
