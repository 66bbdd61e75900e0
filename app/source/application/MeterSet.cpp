#include "application/MeterSet.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindowController.h"

#include <QDebug>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <algorithm>

namespace {

const QString meterSetDefaultSetPath = QStringLiteral(":/app/defaultSet.plist");

// The size of a stored meter's window: its stored frame's, else that of a
// new window of its kind (`sizes` keeps each kind's once found); none for
// a meter that cannot be made, which gets no window.
std::optional<QSizeF> meterSetWindowSize(const QVariant &entry, QHash<QString, QSizeF> &sizes)
{
    const QVariantMap properties = entry.toMap();
    if (std::optional<QSizeF> stored = Meter::storedWindowSize(properties))
        return stored;
    const QString className = ZEPPlist::isDictionary(entry) ? Meter::storedClassName(properties) : QString();
    if (className.isEmpty() || !MeterRegistry::shared().contains(className))
        return std::nullopt;
    auto known = sizes.constFind(className);
    if (known == sizes.constEnd()) {
        const auto controller = MeterWindowController::windowControllerForMeterClass(className);
        known = sizes.insert(className,
                             QSizeF(controller ? controller->defaultSize() : MeterWindowController().defaultSize()));
    }
    return *known;
}

} // namespace

MeterSet::MeterSet(const ZEPObservable &model, ZEPUserDefaults &defaults)
    : model_(model), defaults_(defaults), meters_(model, Key::meters)
{
}

MeterSet::~MeterSet() = default;

// ---- the list ----

void MeterSet::insert(const Meters &meters, const QList<quint64> &indexes)
{
    meters_.insert(meters, indexes);
}

void MeterSet::remove(const QList<quint64> &indexes)
{
    // Observers still hold the removed meters through the change's values.
    meters_.remove(indexes);
    // The last meter gone (its window closed) closes the set, as closing a
    // document's last window closes the document: nothing is left to save,
    // and nothing may be saved over the document as an empty set.
    if (meters_.count() == 0) {
        fileURL_.clear();
        unchangedMeters_.clear();
    }
}

ZEPObservation MeterSet::observe(ZEPObservable::Callback callback) const
{
    return model_.observe(Key::meters, std::move(callback));
}

// ---- every meter at once ----

bool MeterSet::allRunning() const
{
    return std::all_of(meters_.begin(), meters_.end(), [](const auto &meter) { return meter->isRunning(); });
}

void MeterSet::togglePauseAll()
{
    const bool running = !allRunning();
    for (const auto &meter : meters_)
        meter->setRunning(running);
}

void MeterSet::clearAll()
{
    for (const auto &meter : meters_)
        MeterWindowController::clearTraces(*meter);
}

// ---- stored forms ----

void MeterSet::restore()
{
    std::optional<QVariantList> stored = defaults_.arrayForKey(Key::meters);
    if (!stored) {
        const QVariant resource = ZEPPropertyList::readFile(meterSetDefaultSetPath);
        stored = ZEPPlist::isArray(resource) ? resource.toList() : QVariantList();
    }
    const Meters restored = metersFromDictionaries(*stored);
    insert(restored, ZEPListIndexes::allIndexes(restored.size()));
}

void MeterSet::store() const
{
    // Quitting goes on; the log keeps why the meters were not stored.
    ZEPErrorRef error;
    if (!defaults_.setObject(storedMeters(meters()), Key::meters, &error) && error)
        error->log();
}

MeterSet::Meters MeterSet::metersFromDictionaries(const QVariantList &dictionaries, SetDocument::Skips *skips)
{
    Meters meters;
    SetDocument::Skips skipped;
    for (const QVariant &entry : dictionaries) {
        const QVariantMap properties = entry.toMap();
        const QString className = ZEPPlist::isDictionary(entry) ? Meter::storedClassName(properties) : QString();
        ZEPErrorRef error;
        auto meter = className.isEmpty() ? nullptr : Meter::meterWithClassName(className, &error);
        if (!meter) {
            if (error)
                error->log();
            else
                qWarning("A stored meter is no dictionary naming its kind; skipped");
            ++skipped.count;
            if (skipped.unknownKind.isEmpty() && !className.isEmpty() && !MeterRegistry::shared().contains(className))
                skipped.unknownKind = className;
            continue;
        }
        // A meter that does not take its settings keeps its defaults.
        if (!meter->setProperties(properties, &error) && error)
            error->log();
        meters.push_back(meter);
    }
    if (skips)
        *skips = skipped;
    return meters;
}

qint64 MeterSet::windowBytes(const QVariantList &storedMeters)
{
    // A window never grows past the screen it is on.
    QSizeF largestScreen;
    for (const QScreen *screen : QGuiApplication::screens())
        largestScreen = largestScreen.expandedTo(screen->availableGeometry().size());
    QHash<QString, QSizeF> defaultSizes;
    double bytes = 0.0;
    for (const QVariant &entry : storedMeters) {
        std::optional<QSizeF> size = meterSetWindowSize(entry, defaultSizes);
        if (!size)
            continue;
        if (!largestScreen.isEmpty())
            size = size->boundedTo(largestScreen);
        bytes += double(SetDocument::bytesPerWindow)
                 + size->width() * size->height() * double(SetDocument::bytesPerWindowPoint);
    }
    return qint64(std::min(bytes, 9.0e18));
}

QVariantList MeterSet::storedMeters(const Meters &meters)
{
    QVariantList stored;
    for (const auto &meter : meters)
        stored.append(meter->properties());
    return stored;
}

QVariantMap MeterSet::setDocument(const Meters &meters)
{
    return SetDocument::dictionary(storedMeters(meters));
}

// ---- set documents ----

bool MeterSet::open(const QUrl &url, ZEPErrorRef &problem)
{
    const QString fileName = url.fileName();
    ZEPErrorRef fileError;
    const SetDocument document = SetDocument::fromFile(url.toLocalFile(), &fileError);
    if (fileError) {
        problem = SetDocument::unreadableFileProblem(fileName, fileError);
        return false;
    }
    if (!document.isReadable()) {
        problem = document.openingProblem(fileName, 0, {});
        return false;
    }
    // Before any meter is made: windows whose images would take too much
    // memory together are refused with their set.
    if (windowBytes(document.meters()) > SetDocument::maximumWindowBytes) {
        problem = SetDocument::windowsTooLargeProblem(fileName);
        return false;
    }
    SetDocument::Skips skips;
    const Meters made = metersFromDictionaries(document.meters(), &skips);
    // A document that gives no meter (none stored, or every one left out)
    // opens nothing: the open meters stay, and so does the current document.
    const bool opened = !made.empty();
    if (opened) {
        remove(ZEPListIndexes::allIndexes(meters_.count()));
        insert(made, ZEPListIndexes::allIndexes(made.size()));
        fileURL_ = url;
    }
    problem = document.openingProblem(fileName, qsizetype(made.size()), skips);
    return opened;
}

bool MeterSet::saveToURL(const QUrl &url, ZEPErrorRef *error)
{
    const QVariantList stored = storedMeters(meters());
    if (!ZEPPropertyList::writeFile(SetDocument::dictionary(stored), url.toLocalFile(), ZEPPropertyList::Format::Binary,
                                    error))
        return false;
    unchangedMeters_ = stored;
    return true;
}

bool MeterSet::saveAsURL(const QUrl &url, ZEPErrorRef *error)
{
    const bool saved = saveToURL(url, error);
    fileURL_ = url;
    return saved;
}

// ---- new meters ----

std::shared_ptr<Meter> MeterSet::create(const QString &className, ZEPErrorRef *error)
{
    auto meter = newMeter(className, defaults_, error);
    if (meter)
        insert({meter}, {count()});
    return meter;
}

std::shared_ptr<Meter> MeterSet::newMeter(const QString &className, const ZEPUserDefaults &defaults, ZEPErrorRef *error)
{
    auto meter = Meter::meterWithClassName(className, error);
    if (!meter
        || !meter->setProperties(MeterPopoverController::defaultSettings(className, defaults).value_or(QVariantMap()),
                                 error))
        return nullptr;
    return meter;
}
