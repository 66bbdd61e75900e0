#pragma once

#include "application/SetDocument.h"
#include "foundation/observation/ZEPObservableList.h"
#include "foundation/observation/ZEPObservation.h"
#include "foundation/system/ZEPError.h"
#include "meters/settings/DefaultsKey.h"

#include <QList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

class Meter;
class ZEPUserDefaults;

/*
    The ordered list of open meters and its stored forms: the list the
    processing graph follows (each change is one observable change of
    "meters" on the model that owns the set, with the old and new values),
    the meters stored in the user defaults at quit and restored at launch
    (or the "defaultSet" resource when none were ever stored), set
    documents opened and saved, and new meters made with their kind's
    default settings. Everything every meter is told at once (pause all,
    clear all) is here too.

    Set documents (`SetDocument`): the current form is a binary property
    list {"version": 1, "meters": [meter properties in list order]}; the
    older form, read only, is an array of meter dictionaries naming their
    class under "Class". Opening one either replaces the meters or leaves
    them (and the current document) as they are; a set that holds no meter
    leaves them. Removing the last meter closes the set.

    The set knows no windows: whoever opens or adds meters shows them.
    Main thread.
*/
class MeterSet
{
public:
    using Meters = std::vector<std::shared_ptr<Meter>>;

    struct Key
    {
        // The observed meters list, and the user default that stores it.
        static inline const QString &meters = DefaultsKey::meters;
    };

    // The list announces its changes as `model`'s "meters"; `model` and
    // `defaults` must outlive the set.
    MeterSet(const ZEPObservable &model, ZEPUserDefaults &defaults);
    ~MeterSet();
    MeterSet(const MeterSet &) = delete;
    MeterSet &operator=(const MeterSet &) = delete;

    // ---- the list ----

    // The meters, in the order their processors are chained.
    const Meters &meters() const noexcept { return meters_.elements(); }
    quint64 count() const noexcept { return meters_.count(); }
    // Null beyond the list.
    std::shared_ptr<Meter> at(quint64 index) const { return meters_.at(index); }
    // -1 when the meter is not in the list.
    qint64 indexOf(const Meter *meter) const noexcept { return meters_.indexOf(meter); }
    // Insertion indexes are ascending positions after the insertion,
    // removal indexes positions before it; a call with an index out of
    // range, mismatched counts or a null meter changes nothing. Removing
    // the last meter closes the set: no current document, nothing unsaved.
    void insert(const Meters &meters, const QList<quint64> &indexes);
    void remove(const QList<quint64> &indexes);
    // Calls `callback` with every change of the list while the handle lives.
    [[nodiscard]] ZEPObservation observe(ZEPObservable::Callback callback) const;
    // Lets the meters go without telling anyone (the owner is going).
    void clearWithoutAnnouncing() { meters_.clearWithoutAnnouncing(); }

    // ---- every meter at once ----

    bool allRunning() const;
    // Pauses every meter when all run, else sets every meter running.
    void togglePauseAll();
    // Clears every trace of every meter, each meter under its traces lock.
    void clearAll();

    // ---- stored forms ----

    // Appends the meters stored in the user defaults, or those of the
    // "defaultSet" resource when none are stored (an empty stored list is
    // a value: it restores no meter).
    void restore();
    // Stores the meters' properties, in list order, in the user defaults
    // (written with the rest of them); a failure is logged (quitting goes
    // on).
    void store() const;
    // Meters from stored dictionaries, the class named under "class" (or
    // an older "Class"). An entry that is no dictionary, names no known
    // class or cannot be made is logged and skipped (and counted in
    // `skips`); a meter that does not take its dictionary is logged and
    // kept.
    static Meters metersFromDictionaries(const QVariantList &dictionaries, SetDocument::Skips *skips = nullptr);
    // The memory the windows of stored meters would take:
    // SetDocument::bytesPerWindow each, and SetDocument::bytesPerWindowPoint
    // a point of the frame each asks for (its kind's default size when it
    // stores none), held to the largest screen.
    static qint64 windowBytes(const QVariantList &storedMeters);
    // Each meter's stored form, in list order.
    static QVariantList storedMeters(const Meters &meters);
    // The set document's dictionary for these meters.
    static QVariantMap setDocument(const Meters &meters);

    // ---- set documents ----

    // Replaces the meters with those of the set document at `url` and
    // makes it the current one; a document that gives no meter
    // (unreadable, neither form, none stored, every entry left out)
    // changes neither.
    // `problem` is the one alert to show for it (null when there is
    // nothing to tell). True when the meters were replaced.
    bool open(const QUrl &url, ZEPErrorRef &problem);
    // Writes the current meters' set document atomically; false with the
    // error.
    [[nodiscard]] bool saveToURL(const QUrl &url, ZEPErrorRef *error = nullptr);
    // Saves under a new name; the URL becomes the current one whether or
    // not the save succeeded. False with the error.
    [[nodiscard]] bool saveAsURL(const QUrl &url, ZEPErrorRef *error = nullptr);
    // The current set document; empty until one is opened or saved as.
    QUrl fileURL() const { return fileURL_; }
    void setFileURL(const QUrl &url) { fileURL_ = url; }
    // True when the meters as a set document would store them differ from
    // what was last read (opened, or restored at launch, once their windows
    // are placed: `takeAsUnchanged`) or written: replacing them would lose
    // something. No edit is tracked: the stored forms are compared.
    bool hasUnsavedChanges() const { return storedMeters(meters()) != unchangedMeters_; }
    // The meters as they are now count as read.
    void takeAsUnchanged() { unchangedMeters_ = storedMeters(meters()); }

    // ---- new meters ----

    // Makes a meter of the class with the class's stored default settings,
    // else its factory "default" preset, and appends it. Null with the
    // error (the meter is discarded).
    [[nodiscard]] std::shared_ptr<Meter> create(const QString &className, ZEPErrorRef *error = nullptr);
    // The meter `create` appends, in no list: the class's default settings
    // from `defaults`, else its factory preset. Its traces find the inputs
    // the settings name in the installed application lists, so the lists
    // must be loaded first. Null with the error.
    [[nodiscard]] static std::shared_ptr<Meter> newMeter(const QString &className, const ZEPUserDefaults &defaults,
                                                         ZEPErrorRef *error = nullptr);

private:
    const ZEPObservable &model_;
    ZEPUserDefaults &defaults_;
    ZEPObservableList<Meter> meters_;
    QUrl fileURL_;
    // The meters' stored form when last read or written.
    QVariantList unchangedMeters_;
};
