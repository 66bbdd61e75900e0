#include "foundation/archives/ZEPXMLParser.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// What the document's declared entities expand to, so a few bytes of
// "&big;" repeated cannot make the reader build gigabytes of text (the
// reader limits only what one reference expands to).
class EntityExpansion
{
public:
    EntityExpansion(const QXmlStreamEntityDeclarations &declarations, qint64 perReferenceLimit)
        : perReferenceLimit_(perReferenceLimit)
    {
        for (const QXmlStreamEntityDeclaration &declaration : declarations) {
            if (declaration.systemId().isEmpty() && declaration.publicId().isEmpty())
                values_.insert(declaration.name().toString(), declaration.value().toString());
        }
    }

    // The longest text one reference to a declared entity can give (at most
    // the reader's limit); 0 without declared entities.
    qint64 largestExpansion()
    {
        qint64 largest = 0;
        for (auto entity = values_.cbegin(); entity != values_.cend(); ++entity)
            largest = std::max(largest, expandedLength(entity.key(), 0));
        return largest;
    }

private:
    static constexpr int kMaximumNesting = 32;

    qint64 expandedLength(const QString &name, int depth)
    {
        if (const auto known = lengths_.constFind(name); known != lengths_.cend())
            return *known;
        if (depth > kMaximumNesting)
            return perReferenceLimit_;
        lengths_.insert(name, perReferenceLimit_); // a cycle counts as the limit
        const QString value = values_.value(name);
        qint64 length = value.size();
        for (qsizetype at = value.indexOf(u'&'); at >= 0 && length < perReferenceLimit_;
             at = value.indexOf(u'&', at + 1)) {
            const qsizetype end = value.indexOf(u';', at + 1);
            const QString inner = end < 0 ? QString() : value.sliced(at + 1, end - at - 1);
            if (values_.contains(inner))
                length += expandedLength(inner, depth + 1);
        }
        length = std::min(perReferenceLimit_, length);
        lengths_.insert(name, length);
        return length;
    }

    qint64 perReferenceLimit_;
    QHash<QString, QString> values_;
    QHash<QString, qint64> lengths_;
};

} // namespace

static_assert(ZEPXMLParser::UnexpectedElementError == QXmlStreamReader::UnexpectedElementError);
static_assert(ZEPXMLParser::NotWellFormedError == QXmlStreamReader::NotWellFormedError);
static_assert(ZEPXMLParser::PrematureEndOfDocumentError == QXmlStreamReader::PrematureEndOfDocumentError);

QVariant ZEPXMLParser::Container::value() const
{
    return kind == RootClass::Array ? QVariant(array) : QVariant(dictionary);
}

QVariant ZEPXMLParser::objectForData(const QByteArray &data, ZEPErrorRef *error)
{
    familyTree_.clear();
    root_ = QVariant();
    element_.clear();
    isIgnoring_ = 0;

    QXmlStreamReader reader(data);
    // Element names are compared as written, prefix included, and an
    // undeclared prefix is no reason to reject a document.
    reader.setNamespaceProcessing(false);

    int depth = 0;
    qint64 ownError = 0;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > MaximumDepth) {
                ownError = TooDeepError;
                reader.raiseError(QStringLiteral("elements nest too deep"));
                break;
            }
            elementStarted(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            elementEnded(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            charactersFound(reader.text());
            break;
        case QXmlStreamReader::DTD:
            if (entitiesExpandTooMuch(data, reader)) {
                ownError = TooMuchTextError;
                reader.raiseError(QStringLiteral("entities expand to too much text"));
            }
            break;
        default:
            break;
        }
    }

    closeAllContainers();
    if (reader.hasError() && error) {
        const ZEPForeignError foreign{ZEPXMLParserErrorDomain, ownError ? ownError : qint64(reader.error())};
        *error = ZEPError::errorWithForeignError(&foreign, ZEPLocalizedString(QStringLiteral("ZEPXMLParser_parsing")));
    }
    return root_;
}

// The declarations come before any content, so the whole document is
// judged before the reader expands anything. Every reference starts with a
// byte 0x26 ("&") in any encoding the reader takes, so counting those bytes
// over-counts references and the bound holds.
bool ZEPXMLParser::entitiesExpandTooMuch(const QByteArray &data, const QXmlStreamReader &reader)
{
    const qint64 largest =
        EntityExpansion(reader.entityDeclarations(), reader.entityExpansionLimit()).largestExpansion();
    return largest > 0 && qint64(data.count('&')) * largest > MaximumExpandedCharacters;
}

void ZEPXMLParser::elementStarted(const QString &name)
{
    if (ignoredElements_.contains(name))
        return;
    if (dictionaryElements().contains(name)) {
        makeRootIfNeeded(RootClass::Dictionary);
        pushChild(RootClass::Dictionary, name);
    } else if (arrayElements().contains(name)) {
        makeRootIfNeeded(RootClass::Array);
        pushChild(RootClass::Array, name);
    } else if (ignoredContainers_.contains(name)) {
        ++isIgnoring_;
    } else {
        makeRootIfNeeded(RootClass::Dictionary);
        element_.clear();
    }
}

void ZEPXMLParser::elementEnded(const QString &name)
{
    if (ignoredElements_.contains(name))
        return;
    if (dictionaryElements().contains(name) || arrayElements().contains(name)) {
        popChild();
    } else if (ignoredContainers_.contains(name)) {
        if (isIgnoring_ > 0)
            --isIgnoring_;
    } else {
        const QString text = element_.trimmed();
        if (!text.isEmpty())
            addChildToCurrentParent(text, name);
        element_.clear();
    }
}

void ZEPXMLParser::charactersFound(QStringView text)
{
    if (isIgnoring_ == 0)
        element_.append(text);
}

ZEPXMLParser::Container *ZEPXMLParser::currentParent()
{
    return familyTree_.empty() ? nullptr : &familyTree_.back();
}

void ZEPXMLParser::makeRootIfNeeded(RootClass neededKind)
{
    if (!familyTree_.empty())
        return;
    if (rootClass_ == RootClass::Unset)
        rootClass_ = neededKind;
    familyTree_.push_back(Container{rootClass_, QString(), {}, {}});
}

void ZEPXMLParser::pushChild(RootClass kind, const QString &name)
{
    familyTree_.push_back(Container{kind, keyForName(name), {}, {}});
}

// The root stays open to the end of the parse.
void ZEPXMLParser::popChild()
{
    if (familyTree_.size() < 2)
        return;
    Container child = std::move(familyTree_.back());
    familyTree_.pop_back();
    Container &parent = familyTree_.back();
    if (parent.kind == RootClass::Array)
        parent.array.append(child.value());
    else
        parent.dictionary.insert(child.key, child.value());
}

void ZEPXMLParser::addChildToCurrentParent(const QVariant &child, const QString &name)
{
    Container *parent = currentParent();
    if (!parent)
        return;
    if (parent->kind == RootClass::Array)
        parent->array.append(child);
    else
        parent->dictionary.insert(keyForName(name), child);
}

QString ZEPXMLParser::keyForName(const QString &name) const
{
    return makeKeysLowercase() ? name.toLower() : name;
}

// Containers left open by a truncated or malformed document still belong
// to the tree.
void ZEPXMLParser::closeAllContainers()
{
    while (familyTree_.size() > 1)
        popChild();
    if (!familyTree_.empty())
        root_ = familyTree_.front().value();
    familyTree_.clear();
}
