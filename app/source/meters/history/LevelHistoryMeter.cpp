#include "meters/history/LevelHistoryMeter.h"

#include "meters/model/HistoryEntries.h"

REGISTER_METER(LevelHistoryMeter)

quint64 LevelHistoryMeter::framesPerEntry() const noexcept
{
    return HistoryEntries::framesPerEntry(speed());
}
