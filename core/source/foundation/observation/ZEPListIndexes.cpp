/*
 * Pure helpers that validate or build index lists for inserting into and removing from a list of
 * known size.
 */
#include "foundation/observation/ZEPListIndexes.h"

#include <algorithm>

namespace ZEPListIndexes {

bool canInsertAt(const QList<quint64> &indexes, quint64 count) noexcept
{
    // The list has grown by i entries before insertion i. With count 2, {1, 3} passes since 3 is
    // at most 2 + 1, while {1, 4} fails.
    for (qsizetype i = 0; i < indexes.size(); ++i)
        if ((i > 0 && indexes[i] <= indexes[i - 1]) || indexes[i] > count + quint64(i))
            return false;
    return true;
}

QList<quint64> removalIndexes(const QList<quint64> &indexes, quint64 count)
{
    QList<quint64> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Once sorted, checking the last index covers all; one bad index rejects the whole request.
    if (sorted.isEmpty() || sorted.back() >= count)
        return {};
    return sorted;
}

QList<quint64> indexesWithin(const QList<quint64> &indexes, quint64 count)
{
    QList<quint64> within;
    for (quint64 index : indexes)
        if (index < count)
            within.append(index);
    return within;
}

QList<quint64> allIndexes(quint64 count)
{
    QList<quint64> all;
    for (quint64 i = 0; i < count; ++i)
        all.append(i);
    return all;
}

} // namespace ZEPListIndexes
