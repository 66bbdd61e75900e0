#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

class QXmlStreamReader;

/*
    Turns a small XML document into a tree of property-list values by simple
    rules. The caller names the elements that become dictionaries and those
    that become arrays; every other element is a leaf whose trimmed text is
    stored under its name in its parent. Elements in `ignoredElements` are
    skipped (their own start and end; their children are kept); text inside
    an element of `ignoredContainers` is dropped (dictionary and array
    elements inside it are still built). Attributes are never read. Names
    are compared exactly, with any namespace prefix as written.

        ZEPXMLParser parser;
        parser.setIgnoredElements({"BWFXML"});
        parser.setArrayElements({"TRACK_LIST"});
        parser.setDictionaryElements({"TRACK"});
        parser.setRootClass(ZEPXMLParser::RootClass::Dictionary);
        QVariantMap ixml = parser.objectForData(chunk).toMap();

    The root's kind is the caller's, or else chosen by the first element
    that needs a parent (an array element gives an array, any other a
    dictionary) and then kept for later parses.

    The document is untrusted: external entities are never fetched, one
    entity reference may expand to at most 4096 characters, a document whose
    declared entities could add more than 1 Mi characters is refused before
    its content is read, and elements nest at most 256 deep. On failure the
    parse stops, the error is a ZEPXMLParserError, and the tree built so far
    is still returned. Error codes (the first three are the XML reader's):
        1   an element is not allowed where it stands
        3   the document is not well formed (also an over-long entity)
        4   the document ends before its top element is closed (empty data too)
        101 elements nest deeper than 256 levels
        102 the declared entities could expand to too much text

    One parse at a time per object, on the calling thread.
*/
class ZEPXMLParser
{
public:
    enum class RootClass
    {
        Unset,
        Dictionary,
        Array
    };

    static constexpr qint64 UnexpectedElementError = 1;
    static constexpr qint64 NotWellFormedError = 3;
    static constexpr qint64 PrematureEndOfDocumentError = 4;
    static constexpr qint64 TooDeepError = 101;
    static constexpr qint64 TooMuchTextError = 102;
    static constexpr int MaximumDepth = 256;
    static constexpr qint64 MaximumExpandedCharacters = 1 << 20;

    ZEPXMLParser() = default;
    ZEPXMLParser(const ZEPXMLParser &) = delete;
    ZEPXMLParser &operator=(const ZEPXMLParser &) = delete;

    static std::unique_ptr<ZEPXMLParser> parser() { return std::make_unique<ZEPXMLParser>(); }

    // Parses the document and returns the root (a QVariantMap or
    // QVariantList; an invalid QVariant when no element needed one). The
    // parser keeps the root until the next parse. On failure the partial
    // tree is returned and *error is set.
    [[nodiscard]] QVariant objectForData(const QByteArray &data, ZEPErrorRef *error = nullptr);

    const QStringList &dictionaryElements() const noexcept { return dictionaryElements_; }
    void setDictionaryElements(const QStringList &names) { dictionaryElements_ = names; }
    const QStringList &arrayElements() const noexcept { return arrayElements_; }
    void setArrayElements(const QStringList &names) { arrayElements_ = names; }
    const QStringList &ignoredElements() const noexcept { return ignoredElements_; }
    void setIgnoredElements(const QStringList &names) { ignoredElements_ = names; }
    const QStringList &ignoredContainers() const noexcept { return ignoredContainers_; }
    void setIgnoredContainers(const QStringList &names) { ignoredContainers_ = names; }
    RootClass rootClass() const noexcept { return rootClass_; }
    void setRootClass(RootClass rootClass) noexcept { rootClass_ = rootClass; }
    // Dictionary keys are stored lower-cased; list membership still uses
    // the names as written.
    bool makeKeysLowercase() const noexcept { return makeKeysLowercase_; }
    void setMakeKeysLowercase(bool lowercase) noexcept { makeKeysLowercase_ = lowercase; }

private:
    // An open container. A child container is stored in its parent when it
    // is closed (or when the parse ends with it still open), under `key`.
    struct Container
    {
        RootClass kind = RootClass::Dictionary;
        QString key;
        QVariantMap dictionary;
        QVariantList array;
        QVariant value() const;
    };

    void elementStarted(const QString &name);
    void elementEnded(const QString &name);
    void charactersFound(QStringView text);
    static bool entitiesExpandTooMuch(const QByteArray &data, const QXmlStreamReader &reader);

    Container *currentParent();
    void makeRootIfNeeded(RootClass neededKind);
    void pushChild(RootClass kind, const QString &name);
    void popChild();
    void addChildToCurrentParent(const QVariant &child, const QString &name);
    QString keyForName(const QString &name) const;
    void closeAllContainers();

    std::vector<Container> familyTree_;
    QStringList dictionaryElements_;
    QStringList arrayElements_;
    QStringList ignoredElements_;
    QStringList ignoredContainers_;
    QString element_;
    bool makeKeysLowercase_ = false;
    quint64 isIgnoring_ = 0;
    RootClass rootClass_ = RootClass::Unset;
    QVariant root_;
};
