/*
 * Keeps an ordered list of filename schemes in step with the user defaults. The constructor
 * registers the default list, reads the stored one and passes its dictionaries through
 * insertObject(), which also starts watching the scheme. From then on an insertion, a removal or a
 * watched change ends in synchronize(), which writes the whole list rather than a difference.
 * Lookups walk the list from the front, so the order of the schemes decides which one wins.
 */
#include "foundation/text/ZEPAudioFilenameSchemes.h"

#include "foundation/observation/ZEPUserDefaults.h"

#include <QDebug>

ZEPAudioFilenameSchemes &ZEPAudioFilenameSchemes::sharedInstance()
{
    static ZEPAudioFilenameSchemes shared(ZEPUserDefaults::standardUserDefaults());
    return shared;
}

QVariantList ZEPAudioFilenameSchemes::defaultSchemes()
{
    QVariantList list;
    for (const char *expression : {"./abbr/", "-/abbr/./ext/", "./abbr/./ext/", "./ext/(/abbr/)"}) {
        list.append(QVariantMap{{ZEPAudioFilenameScheme::Key::expression, QString::fromLatin1(expression)},
                                {ZEPAudioFilenameScheme::Key::enabled, true},
                                {ZEPAudioFilenameScheme::Key::locked, true}});
    }
    return list;
}

ZEPAudioFilenameSchemes::ZEPAudioFilenameSchemes(ZEPUserDefaults &defaults) : defaults_(defaults)
{
    defaults_.registerDefaults({{Key::storedSchemes, defaultSchemes()}});
    // The loop works on this local list because insertObject() writes the schemes added so far
    // back under the same key.
    const QVariantList stored = defaults_.arrayForKey(Key::storedSchemes).value_or(QVariantList());
    for (const QVariant &entry : stored) {
        if (entry.typeId() == QMetaType::QVariantMap)
            (void)insertObject(ZEPAudioFilenameScheme::schemeWithProperties(entry.toMap()), countOfSchemes());
    }
}

ZEPAudioFilenameSchemes::~ZEPAudioFilenameSchemes() = default;

void ZEPAudioFilenameSchemes::synchronize()
{
    QVariantList stored;
    for (const auto &scheme : schemes_)
        stored.append(scheme->properties());
    if (!defaults_.setObject(stored, Key::storedSchemes))
        qWarning() << "ZEPAudioFilenameSchemes: the schemes could not be stored";
}

bool ZEPAudioFilenameSchemes::insertObject(const std::shared_ptr<ZEPAudioFilenameScheme> &scheme, quint64 index)
{
    // Checked first, so that a refused scheme is never observed.
    if (!schemes_.canInsert({scheme}, {index}))
        return false;
    // Every edit of a scheme is stored at once.
    observations_.observe(*scheme, {ZEPAudioFilenameScheme::Key::enabled, ZEPAudioFilenameScheme::Key::expression},
                          [this](const ZEPObservedChange &) { synchronize(); });
    (void)schemes_.insert({scheme}, {index});
    synchronize();
    return true;
}

void ZEPAudioFilenameSchemes::removeObjectFromSchemesAtIndex(quint64 index)
{
    // This reference keeps the scheme alive through forget() and the removal, even if the list
    // held the last one.
    const std::shared_ptr<ZEPAudioFilenameScheme> scheme = schemes_.at(index);
    if (!scheme)
        return;
    observations_.forget(*scheme);
    (void)schemes_.remove({index});
    synchronize();
}

std::shared_ptr<ZEPAudioFilenameScheme> ZEPAudioFilenameSchemes::schemeForFilename(const QString &filename) const
{
    for (const auto &scheme : schemes_) {
        if (scheme->parseFilename(filename))
            return scheme;
    }
    return nullptr;
}

std::shared_ptr<ZEPAudioFilenameScheme> ZEPAudioFilenameSchemes::schemeWithExpression(const QString &expression) const
{
    // An empty expression would otherwise match a scheme whose own expression is empty.
    if (expression.isEmpty())
        return nullptr;
    for (const auto &scheme : schemes_) {
        if (scheme->expression() == expression)
            return scheme;
    }
    return nullptr;
}
