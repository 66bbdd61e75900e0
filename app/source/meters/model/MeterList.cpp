/*
 * Holds a process-wide list pointer, null until set; the list is never deleted here, so its owner
 * must clear the pointer before destroying it.
 */
#include "meters/model/MeterList.h"

namespace {
MeterList *installedList = nullptr;
}

MeterList *MeterList::shared() noexcept
{
    return installedList;
}

void MeterList::setShared(MeterList *list) noexcept
{
    installedList = list;
}
