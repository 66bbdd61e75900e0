#include "foundation/observation/ZEPUserDefaults.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/dispatch/ZEPPostedCall.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// Long enough to gather the changes of one user action into one write.
constexpr int saveDelayMilliseconds = 50;

// Equal and of the same type: 1 and 1.0 are different stored values.
bool sameValue(const QVariant &a, const QVariant &b)
{
    return a.typeId() == b.typeId() && a == b;
}

// Whether a stored value is one the typed getters read as the sample's
// kind: a flag may be stored as an integer, a real as an integer.
bool userDefaultsSameKind(const QVariant &stored, const QVariant &sample)
{
    if (ZEPPlist::isBoolean(sample))
        return ZEPPlist::isBoolean(stored) || ZEPPlist::isInteger(stored);
    if (ZEPPlist::isInteger(sample))
        return ZEPPlist::isInteger(stored);
    if (ZEPPlist::isReal(sample))
        return ZEPPlist::isNumber(stored);
    if (ZEPPlist::isArray(sample))
        return ZEPPlist::isArray(stored);
    if (ZEPPlist::isDictionary(sample))
        return ZEPPlist::isDictionary(stored);
    return stored.typeId() == sample.typeId();
}

QString userDefaultsText(const char *key)
{
    return ZEPLocalizedString(QLatin1String("ZEPUserDefaults_") + QLatin1String(key));
}

// A value as a message shows it: texts and numbers as they are, cut short
// (the file may hold anything), other kinds by a word.
QString userDefaultsShownValue(const QVariant &value)
{
    constexpr qsizetype longest = 40;
    if (!value.isValid() || (ZEPPlist::isArray(value) && value.toList().isEmpty())
        || (ZEPPlist::isDictionary(value) && value.toMap().isEmpty()))
        return userDefaultsText("none");
    if (ZEPPlist::isArray(value))
        return userDefaultsText("anArray");
    if (ZEPPlist::isDictionary(value))
        return userDefaultsText("aDictionary");
    if (value.typeId() != QMetaType::QString && !ZEPPlist::isNumber(value) && !ZEPPlist::isBoolean(value))
        return userDefaultsText("notAValue");
    const QString text = value.toString();
    return text.size() > longest ? text.left(longest) + QChar(0x2026) : text;
}

// The program's last save: when the application object goes, after every
// quit handler has stored its state and while everything a failure's text
// is made of still exists. Nobody is left to tell: the log keeps it.
void saveStandardUserDefaultsAtQuit()
{
    ZEPUserDefaults::standardUserDefaults().synchronizeLoggingNewFailure();
}

} // namespace

ZEPUserDefaults &ZEPUserDefaults::standardUserDefaults()
{
    // Never destroyed: a save from a static destructor would run after the
    // statics it needs (the localized texts of its error) are gone.
    static ZEPUserDefaults *const defaults = [] {
        qAddPostRoutine(&saveStandardUserDefaultsAtQuit);
        return new ZEPUserDefaults(pathForDomain());
    }();
    return *defaults;
}

QString ZEPUserDefaults::pathForDomain(const QString &domain)
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("Mirovan/%1.plist").arg(domain));
}

ZEPUserDefaults::ZEPUserDefaults(const QString &path) : path_(path)
{
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMilliseconds);
    // The delayed save has a user to tell.
    QObject::connect(&saveTimer_, &QTimer::timeout, &saveTimer_, [this] { synchronizeLoggingNewFailure(true); });
    load();
}

ZEPUserDefaults::~ZEPUserDefaults()
{
    saveTimer_.stop();
    synchronizeLoggingNewFailure();
}

void ZEPUserDefaults::load()
{
    if (!QFileInfo::exists(path_))
        return;
    ZEPErrorRef error;
    const std::optional<ZEPPropertyList::Reading> contents = ZEPPropertyList::readFileKeepingWhatFits(path_, &error);
    if (!contents || !ZEPPlist::isDictionary(contents->value)) {
        const QString reason = error ? error->localizedFailureReason()
                                     : ZEPLocalizedString(QStringLiteral("ZEPUserDefaults_noDictionary"));
        keepCorruptFileAside(reason);
        loadProblem_->log();
        return;
    }
    persistent_ = contents->value.toMap();
    if (contents->dropped.isEmpty())
        return;
    // The values left out cannot be used; the file as it was stays the
    // user's, and is written again without them.
    const QString kept = setFileAside(true);
    for (const QString &key : contents->dropped)
        replacedValues_.append(ZEPStringWithFormat(userDefaultsText("failureReason_tooLarge"), key,
                                                   qint64(ZEPPropertyList::MaximumObjectCount)));
    if (!kept.isEmpty())
        replacedValues_.append(ZEPStringWithFormat(userDefaultsText("keptAside"), kept));
    dirty_ = true;
    saveScheduled_ = true;
    scheduleSave();
    reportReplacedValuesSoon();
}

QString ZEPUserDefaults::setFileAside(bool copy) const
{
    constexpr int attempts = 100;
    const QString stem = path_ + QStringLiteral(".corrupt");
    for (int n = 0; n < attempts; ++n) {
        const QString target = n == 0 ? stem : stem + QStringLiteral(".%1").arg(n);
        if (QFileInfo::exists(target))
            continue;
        return (copy ? QFile::copy(path_, target) : QFile::rename(path_, target)) ? target : QString();
    }
    return {};
}

// The unreadable file may be the user's only copy of their settings, so it
// is renamed, never replaced: the first free "<name>.corrupt[.n]".
void ZEPUserDefaults::keepCorruptFileAside(const QString &reason)
{
    const QString action = ZEPLocalizedString(QStringLiteral("ZEPUserDefaults_action_reading"));
    const auto problem = [&](qint64 code, const QString &kept) {
        const QString text = ZEPError::failureReasonForError(ZEPUserDefaultsError::staticClassName(), code);
        loadProblem_ =
            ZEPError::errorWithReason<ZEPUserDefaultsError>(code, action, ZEPStringWithFormat(text, reason, kept));
    };
    const QString kept = setFileAside(false);
    if (kept.isEmpty())
        problem(ZEPUserDefaultsError::UnreadableFileNotMoved, path_);
    else
        problem(ZEPUserDefaultsError::UnreadableFileKept, kept);
}

QString ZEPUserDefaults::replacedValueReason(const QString &name, const QVariant &stored, const QVariant &used)
{
    return ZEPStringWithFormat(userDefaultsText("failureReason_value"), name, userDefaultsShownValue(stored),
                               userDefaultsShownValue(used));
}

void ZEPUserDefaults::takeOutOtherKindsLocked(const QVariantMap &samples)
{
    bool found = false;
    for (auto it = samples.cbegin(); it != samples.cend(); ++it) {
        const auto stored = persistent_.constFind(it.key());
        if (stored == persistent_.cend() || userDefaultsSameKind(stored.value(), it.value()))
            continue;
        replacedValues_.append(replacedValueReason(it.key(), stored.value(), registration_.value(it.key())));
        persistent_.erase(stored);
        found = true;
    }
    // `change` saves the file without them.
    if (found)
        reportReplacedValuesSoon();
}

void ZEPUserDefaults::reportReplacedValuesSoon()
{
    if (std::exchange(replacedReportScheduled_, true))
        return;
    QMetaObject::invokeMethod(&saveTimer_, ZEPPostedCall([this] { reportReplacedValues(); }), Qt::QueuedConnection);
}

void ZEPUserDefaults::reportReplacedValues()
{
    QStringList reasons;
    {
        std::lock_guard lock(mutex_);
        reasons = std::exchange(replacedValues_, {});
        replacedReportScheduled_ = false;
    }
    if (reasons.isEmpty())
        return;
    const ZEPErrorRef error = ZEPError::errorWithReason<ZEPUserDefaultsError>(
        ZEPUserDefaultsError::ValuesReplaced, ZEPLocalizedString(QStringLiteral("ZEPUserDefaults_action_reading")),
        reasons.join(QStringLiteral("; ")));
    error->log();
    error->alert();
}

void ZEPUserDefaults::registerDefaults(const QVariantMap &defaults)
{
    change(defaults.keys(), [&] {
        registration_.insert(defaults);
        takeOutOtherKindsLocked(defaults);
    });
}

void ZEPUserDefaults::declareKinds(const QVariantMap &samples)
{
    change(samples.keys(), [&] { takeOutOtherKindsLocked(samples); });
}

QVariant ZEPUserDefaults::effectiveValueLocked(const QString &key) const
{
    const auto found = persistent_.constFind(key);
    return found != persistent_.cend() ? found.value() : registration_.value(key);
}

QVariant ZEPUserDefaults::objectForKey(const QString &key) const
{
    std::lock_guard lock(mutex_);
    return effectiveValueLocked(key);
}

// The persistent value when it has the asked type, else the registered one.
template <typename T, typename Read>
std::optional<T> ZEPUserDefaults::typedValue(const QString &key, Read read) const
{
    std::lock_guard lock(mutex_);
    for (const QVariantMap *domain : {&persistent_, &registration_}) {
        if (std::optional<T> value = read(*domain, {key}))
            return value;
    }
    return std::nullopt;
}

std::optional<QString> ZEPUserDefaults::stringForKey(const QString &key) const
{
    return typedValue<QString>(key, ZEPPlist::string);
}

bool ZEPUserDefaults::boolForKey(const QString &key) const
{
    return typedValue<bool>(key, ZEPPlist::boolean).value_or(false);
}

qint64 ZEPUserDefaults::integerForKey(const QString &key) const
{
    return typedValue<qint64>(key, ZEPPlist::integer).value_or(0);
}

double ZEPUserDefaults::doubleForKey(const QString &key) const
{
    return typedValue<double>(key, ZEPPlist::number).value_or(0.0);
}

std::optional<QVariantList> ZEPUserDefaults::arrayForKey(const QString &key) const
{
    return typedValue<QVariantList>(key, ZEPPlist::array);
}

std::optional<QVariantMap> ZEPUserDefaults::dictionaryForKey(const QString &key) const
{
    return typedValue<QVariantMap>(key, ZEPPlist::dictionary);
}

bool ZEPUserDefaults::setObject(const QVariant &value, const QString &key, ZEPErrorRef *error)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return true;
    }
    // A value the file cannot hold would make every later save fail. A
    // long list of plain values (a playlist stored again as its songs are
    // read) is checked by counting its values' bytes, not by writing it.
    if (!ZEPPropertyList::surelyWritesBinary(value)
        && ZEPPropertyList::write(value, ZEPPropertyList::Format::Binary, error).isEmpty())
        return false;
    change({key}, [&] { persistent_.insert(key, value); });
    return true;
}

void ZEPUserDefaults::removeObjectForKey(const QString &key)
{
    change({key}, [&] { persistent_.remove(key); });
}

void ZEPUserDefaults::change(const QStringList &keys, const std::function<void()> &mutate)
{
    std::vector<Change> changes;
    bool startSave = false;
    {
        std::lock_guard lock(mutex_);
        QVariantList oldEffective, oldStored;
        for (const QString &key : keys) {
            oldEffective.append(effectiveValueLocked(key));
            oldStored.append(persistent_.value(key));
        }
        mutate();
        bool storedChanged = false;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QVariant newEffective = effectiveValueLocked(keys[i]);
            if (!sameValue(oldEffective[i], newEffective))
                changes.push_back({keys[i], oldEffective[i], newEffective});
            storedChanged = storedChanged || !sameValue(oldStored[i], persistent_.value(keys[i]));
        }
        if (storedChanged) {
            dirty_ = true;
            startSave = !saveScheduled_;
            saveScheduled_ = true;
        }
    }
    if (startSave)
        scheduleSave();
    notify(changes);
}

// The timer belongs to the owning thread: a change on another thread
// starts it through that thread's event loop.
void ZEPUserDefaults::scheduleSave()
{
    QMetaObject::invokeMethod(&saveTimer_, ZEPPostedCall([this] { saveTimer_.start(); }));
}

void ZEPUserDefaults::notify(const std::vector<Change> &changes)
{
    for (const Change &change : changes) {
        std::vector<Observer> callbacks;
        {
            std::lock_guard lock(mutex_);
            for (const ObserverEntry &entry : observers_) {
                if (entry.key == change.key)
                    callbacks.push_back(entry.callback);
            }
        }
        for (const Observer &callback : callbacks)
            callback(change.oldValue, change.newValue);
    }
}

bool ZEPUserDefaults::synchronize(ZEPErrorRef *error)
{
    std::lock_guard saveLock(saveMutex_);
    QVariantMap snapshot;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_)
            return true;
        snapshot = persistent_;
        dirty_ = false;
        saveScheduled_ = false;
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    ZEPErrorRef cause;
    const bool saved = ZEPPropertyList::writeOwnFile(snapshot, path_, ZEPPropertyList::Format::Binary, &cause);
    {
        std::lock_guard lock(mutex_);
        if (saved) {
            ++saveCount_;
            loggedSaveFailure_.clear();
            saveFailing_ = false;
        } else {
            dirty_ = true; // the next save tries again
        }
    }
    // The writer's error says what failed but not which file.
    if (!saved && error && cause) {
        const QString action = ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPUserDefaults_action_saving")),
                                                   QDir::toNativeSeparators(path_));
        *error = ZEPError::errorWithReason<ZEPUserDefaultsError>(ZEPUserDefaultsError::NotSaved, action,
                                                                 cause->localizedFailureReason());
    }
    return saved;
}

void ZEPUserDefaults::synchronizeLoggingNewFailure(bool alert)
{
    ZEPErrorRef error;
    const bool saved = synchronize(&error);
    bool newStretch = false;
    {
        std::lock_guard lock(mutex_);
        if (saved || !error)
            return;
        newStretch = !std::exchange(saveFailing_, true);
        if (error->description() == loggedSaveFailure_ && !newStretch)
            return;
        loggedSaveFailure_ = error->description();
    }
    error->log();
    if (alert && newStretch)
        error->alert();
}

ZEPUserDefaults::ObserverToken ZEPUserDefaults::addObserver(const QString &key, Observer observer)
{
    std::lock_guard lock(mutex_);
    const ObserverToken token = nextToken_++;
    observers_.push_back({token, key, std::move(observer)});
    return token;
}

void ZEPUserDefaults::removeObserver(ObserverToken token)
{
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const ObserverEntry &entry) { return entry.token == token; });
}

quint64 ZEPUserDefaults::saveCount() const
{
    std::lock_guard lock(mutex_);
    return saveCount_;
}
