#pragma once

#include "foundation/archives/ZEPPropertyList.h"

#include <optional>

ZEP_DECLARE_ERROR(ZEPKeyedArchiveError)

/*
    Keyed archives: object graphs stored as a property list of the form

        { "$archiver" = "NSKeyedArchiver"; "$version" = 100000;
          "$objects" = ( "$null", ... ); "$top" = { root = <uid 1>; }; }

    where objects refer to each other by index (ZEPPropertyListUID).

    Unarchiving turns the graph into plain Qt values: dictionaries
    (NSDictionary, NSMutableDictionary) become QVariantMap; arrays and sets
    (NSArray, NSMutableArray, NSSet, NSMutableSet) QVariantList; strings,
    data, numbers and booleans their Qt types; NSDate a UTC QDateTime; NSURL
    a QUrl; the null object an invalid QVariant. An object of any other
    class becomes a QVariantMap of its decoded fields with "$class" holding
    its class name, so each subsystem decodes its own classes.

    Archiving is the reverse: QVariantMap -> NSDictionary, lists ->
    NSArray, QUrl -> NSURL, QDateTime -> NSDate, strings (stored once each),
    numbers, booleans and data as themselves, an invalid QVariant as the
    null object. A QVariantMap with a "$class" entry (a class name, or the
    list of class names from the class itself up to its root) is archived as
    an object of that class whose fields are the other entries: numbers and
    booleans inline, everything else as objects.

    Archives are untrusted: references are bounds-checked, cycles and
    excessive nesting are refused (ZEPKeyedArchiveError 4864), a missing
    "root" is 4865, an unarchivable value 4866; bytes that are no property
    list give the property list's own error. A value that would archive to
    more than ZEPPropertyList::MaximumObjectCount objects (shared parts
    counted for each use) is refused with ZEPPropertyList's 3849.

    Thread-safe; allocates (not for the render thread).
*/
class ZEPKeyedArchive
{
public:
    static constexpr qint64 ReadCorruptError = 4864;
    static constexpr qint64 ValueNotFoundError = 4865;
    static constexpr qint64 InvalidValueError = 4866;

    // The object stored under "root"; an invalid QVariant on failure (and
    // for an archived null root, without an error).
    [[nodiscard]] static QVariant unarchive(const QByteArray &data, ZEPErrorRef *error = nullptr);
    // Every top-level object by its key; none on failure.
    [[nodiscard]] static std::optional<QVariantMap> unarchiveTopObjects(const QByteArray &data,
                                                                        ZEPErrorRef *error = nullptr);
    // The same for an archive already read as a property list.
    [[nodiscard]] static std::optional<QVariantMap> unarchiveTopObjects(const QVariant &archive,
                                                                        ZEPErrorRef *error = nullptr);

    // Archives `rootObject` under the key "root"; empty on failure.
    [[nodiscard]] static QByteArray archive(const QVariant &rootObject, ZEPErrorRef *error = nullptr,
                                            ZEPPropertyList::Format format = ZEPPropertyList::Format::Binary);
    // Archives each value of `topObjects` under its key; empty on failure.
    [[nodiscard]] static QByteArray archiveTopObjects(const QVariantMap &topObjects, ZEPErrorRef *error = nullptr,
                                                      ZEPPropertyList::Format format = ZEPPropertyList::Format::Binary);
};
