#include "ApplicationDelegate.h"

#include "ApplicationLists.h"
#include "ListIndexes.h"
#include "Meter.h"
#include "Stream.h"

#include <algorithm>

namespace {

const QString metersKey = QStringLiteral("meters");
ApplicationDelegate *sharedDelegate = nullptr;

} // namespace

ApplicationDelegate::ApplicationDelegate(ZEPUserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , defaults_(defaults)
    , lists_(std::make_unique<ApplicationLists>(defaults))
{
    sharedDelegate = this;
    MeterList::setShared(this);
}

ApplicationDelegate::~ApplicationDelegate()
{
    if (MeterList::shared() == this)
        MeterList::setShared(nullptr);
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

ApplicationDelegate *ApplicationDelegate::shared() noexcept
{
    return sharedDelegate;
}

std::shared_ptr<Meter> ApplicationDelegate::objectInMetersAtIndex(quint64 index) const
{
    return index < meters_.size() ? meters_[index] : nullptr;
}

qint64 ApplicationDelegate::indexOfObjectInMeters(const Meter *meter) const
{
    const auto found = std::find_if(meters_.begin(), meters_.end(),
                                    [meter](const auto &entry) { return entry.get() == meter; });
    return found == meters_.end() ? -1 : qint64(found - meters_.begin());
}

void ApplicationDelegate::insertObject(const std::shared_ptr<Meter> &meter, quint64 index)
{
    insertMeters({meter}, {index});
}

void ApplicationDelegate::insertMeters(const Meters &meters, const QList<quint64> &indexes)
{
    if (meters.empty() || quint64(indexes.size()) != meters.size()
        || std::any_of(meters.begin(), meters.end(), [](const auto &meter) { return !meter; })
        || !ListIndexes::canInsertAt(indexes, meters_.size()))
        return;
    QVariantList inserted;
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        meters_.insert(meters_.begin() + qsizetype(indexes[i]), meters[std::size_t(i)]);
        inserted.append(QVariant::fromValue(meters[std::size_t(i)]));
    }
    didInsert(metersKey, ZEPIndexes(indexes.begin(), indexes.end()), inserted);
}

void ApplicationDelegate::removeObjectFromMetersAtIndex(quint64 index)
{
    removeMetersAtIndexes({index});
}

void ApplicationDelegate::removeMetersAtIndexes(const QList<quint64> &indexes)
{
    const QList<quint64> sorted = ListIndexes::removalIndexes(indexes, meters_.size());
    if (sorted.isEmpty())
        return;
    QVariantList removed;
    for (quint64 index : sorted)
        removed.append(QVariant::fromValue(meters_[index]));
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        meters_.erase(meters_.begin() + qsizetype(*it));
    // Observers still hold the removed meters through the change's values.
    didRemove(metersKey, ZEPIndexes(sorted.begin(), sorted.end()), removed);
}

bool ApplicationDelegate::respondsToAction(const QString &) const
{
    return false;
}

void ApplicationDelegate::performAction(const QString &, QObject *)
{
}

bool ApplicationDelegate::validateAction(const QString &action, QAction *item)
{
    return ZEPResponder::validateAction(action, item);
}
