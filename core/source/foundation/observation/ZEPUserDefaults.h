#pragma once

#include "foundation/system/ZEPError.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// Why the settings file could not be used when the store was made, or why
// a save failed.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPUserDefaultsError, UnreadableFileKept = 1, UnreadableFileNotMoved = 2, NotSaved = 3,
                             ValuesReplaced = 4)

/*
    The user's settings: a persistent domain (a property-list file, read
    in any format, written as a binary property list) over a registration
    domain of defaults kept in memory. A key's effective value is the
    persistent one, else the registered one.

        ZEPUserDefaults &defaults = ZEPUserDefaults::standardUserDefaults();
        defaults.registerDefaults({{"Meter Rate", 30}});
        qint64 rate = defaults.integerForKey("Meter Rate");

    The typed getters never fail: a stored value of the wrong type falls
    back to the registered default, and without one they give none (or
    0 / false). The file is outside bytes, edited by hand or damaged: a
    stored value of another kind than its setting's registered default
    (or the kind a setting without one declares, `declareKinds`) is taken
    out when the setting is registered or declared, so the default is
    used and the file then holds no such value; each is told once, by its
    setting's key, the value stored and the default used, all that were
    found together in one alert on the owning thread's event loop (and
    the log). Readers of their own values' insides (the network source's
    settings) tell theirs with the same words (`replacedValueReason`).

    Changes are saved once per burst: the first change schedules a save on
    the owning thread's event loop a moment later; `synchronize` saves at
    once, and destruction saves what is pending. Saves replace the file
    atomically, never writing through a link at its path: the settings are
    the program's own file (`ZEPOwnFile`), and a link there is replaced.
    A failed save names the file; the delayed save, destruction and the
    application's last save log it, each cause once (a cause repeated at
    every change would bury the rest of the log): again only when the
    cause changes or a save succeeded in between. A file that cannot be
    read is moved aside to
    "<name>.corrupt" (never overwritten), the defaults start empty, and
    `loadProblem` says so for the user (the log has it too). A value too
    large for a settings file (more values than
    ZEPPropertyList::MaximumObjectCount, or more than the rest leaves room
    for) costs only itself: it is left out, told as a replaced value, and
    the file as it was is copied aside the same way. A save that fails is
    also told to the user, once per stretch of failing saves (a save
    that succeeds ends it), by the delayed save.

    Observers of a key are called after each change of its effective value,
    synchronously on the changing thread and outside the store's lock, with
    the old and the new effective value (invalid for none).
    `ZEPObservableUserDefaults` announces these changes as an observable
    model's, for bindings.

    Any thread may read and change values. The store belongs to the thread
    that made it (its event loop runs the delayed saves) and is destroyed
    there.
*/
class ZEPUserDefaults
{
public:
    using Observer = std::function<void(const QVariant &oldValue, const QVariant &newValue)>;
    using ObserverToken = quint64;

    // The application's store, for the domain "Mirovan"; first used on the
    // main thread. It is never destroyed: what is pending is saved when
    // the application object goes (after the quit handlers stored theirs),
    // and a failure is logged.
    static ZEPUserDefaults &standardUserDefaults();

    // "$XDG_CONFIG_HOME/Mirovan/<domain>.plist" ("~/.config" when the
    // variable is unset or not absolute).
    static QString pathForDomain(const QString &domain = QStringLiteral("Mirovan"));

    // A store over the file at `path` (which need not exist yet).
    explicit ZEPUserDefaults(const QString &path);
    ~ZEPUserDefaults();

    ZEPUserDefaults(const ZEPUserDefaults &) = delete;
    ZEPUserDefaults &operator=(const ZEPUserDefaults &) = delete;

    const QString &path() const noexcept { return path_; }

    // Adds `defaults` to the registration domain (never saved), and takes
    // out a stored value of another kind (see above).
    void registerDefaults(const QVariantMap &defaults);
    // Declares the kind of value settings without a registered default
    // hold, by a value of that kind each ({"playerPlaylist", QVariantList()}),
    // and takes out a stored value of another kind. Never saved, never a
    // default.
    void declareKinds(const QVariantMap &samples);

    // "the stored <name> “<value>” is not valid, so the default is used:
    // <used>": how a replaced stored value is told, here and by readers
    // of a setting's insides. Texts and numbers show as they are, cut
    // short; other kinds by a word; no value (`used` invalid, or an empty
    // list) as "none".
    static QString replacedValueReason(const QString &name, const QVariant &stored, const QVariant &used);

    // The effective value; invalid when there is none.
    QVariant objectForKey(const QString &key) const;
    std::optional<QString> stringForKey(const QString &key) const;
    // A boolean or an integer (non-zero is true); false when none.
    bool boolForKey(const QString &key) const;
    // An integer; 0 when none.
    qint64 integerForKey(const QString &key) const;
    // A real or an integer; 0 when none.
    double doubleForKey(const QString &key) const;
    std::optional<QVariantList> arrayForKey(const QString &key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString &key) const;

    // Stores `value` in the persistent domain; an invalid QVariant removes
    // the key. False (storing nothing) for a value a property list cannot
    // hold.
    [[nodiscard]] bool setObject(const QVariant &value, const QString &key, ZEPErrorRef *error = nullptr);
    void removeObjectForKey(const QString &key);

    // Writes pending changes now; true when nothing was pending or the
    // file was written. The error names the file.
    [[nodiscard]] bool synchronize(ZEPErrorRef *error = nullptr);
    // Writes pending changes now and logs a failure unless its cause was
    // the last one logged and no save succeeded since; with `alert`, the
    // first failure after a success (or the first of all) is also alerted.
    void synchronizeLoggingNewFailure(bool alert = false);

    // Calls `observer` after each change of the key's effective value;
    // the token removes it. An observer being removed on another thread may
    // still receive a change already under way.
    ObserverToken addObserver(const QString &key, Observer observer);
    void removeObserver(ObserverToken token);

    // How many times the file was written (for tests and diagnostics).
    quint64 saveCount() const;

    // Why the file could not be read when the store was made and where it
    // was kept: a ZEPUserDefaultsError for the user to see once. Null when
    // it was read or there was none.
    const ZEPErrorRef &loadProblem() const noexcept { return loadProblem_; }

private:
    struct ObserverEntry
    {
        ObserverToken token;
        QString key;
        Observer callback;
    };
    struct Change
    {
        QString key;
        QVariant oldValue;
        QVariant newValue;
    };

    void load();
    void keepCorruptFileAside(const QString &reason);
    // The file moved (or copied) to the first free "<name>.corrupt[.n]";
    // empty when none was free or it could not be.
    QString setFileAside(bool copy) const;
    // Takes out the stored values of `keys` whose kind is not that of
    // `samples`' value; under the lock. Their reasons join the report.
    void takeOutOtherKindsLocked(const QVariantMap &samples);
    // Tells once, soon, every replaced value found by then.
    void reportReplacedValuesSoon();
    void reportReplacedValues();
    QVariant effectiveValueLocked(const QString &key) const;
    // Applies `mutate` to the domains under the lock, then schedules a save
    // when a stored value of `keys` changed and notifies their observers.
    void change(const QStringList &keys, const std::function<void()> &mutate);
    void notify(const std::vector<Change> &changes);
    void scheduleSave();
    template <typename T, typename Read>
    std::optional<T> typedValue(const QString &key, Read read) const;

    const QString path_;
    mutable std::mutex mutex_;
    QVariantMap registration_;
    QVariantMap persistent_;
    bool dirty_ = false;
    bool saveScheduled_ = false;
    quint64 saveCount_ = 0;
    std::vector<ObserverEntry> observers_;
    ObserverToken nextToken_ = 1;
    std::mutex saveMutex_; // one writer at a time, so the newest snapshot lands last
    QTimer saveTimer_;
    ZEPErrorRef loadProblem_;
    QString loggedSaveFailure_; // the last failure logged, until a save succeeds
    bool saveFailing_ = false; // since the last save that succeeded
    QStringList replacedValues_; // found and not yet told
    bool replacedReportScheduled_ = false;
};
