#pragma once

#include <QList>

/*
    The index rules of indexed to-many lists (ZEPObservableList: a meter's traces,
    a level meter's bars): insertion positions are ascending positions
    after the insertion, removal positions are positions before it.
*/
namespace ZEPListIndexes {

// True when `indexes` are ascending and each is reachable in a list of
// `count` entries as the entries are inserted in order.
bool canInsertAt(const QList<quint64> &indexes, quint64 count) noexcept;

// The indexes sorted without repeats; empty when there are none or one
// lies beyond a list of `count` entries.
QList<quint64> removalIndexes(const QList<quint64> &indexes, quint64 count);

// The indexes that lie within a list of `count` entries, for lists whose
// removals ignore the others.
QList<quint64> indexesWithin(const QList<quint64> &indexes, quint64 count);

// 0, 1 ... count - 1.
QList<quint64> allIndexes(quint64 count);

} // namespace ZEPListIndexes
