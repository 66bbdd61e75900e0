/*
 * Builds channel file names from an expression and takes them apart again. Building replaces
 * tokens in the joined text, while parsing walks backwards and looks tokens up in the two fixed
 * lists; both share the token constants, so they agree on the spelling. Building inserts whatever
 * abbreviation and extension it is given, but parsing accepts only listed ones: the sample name
 * with "*" as its abbreviation does not parse back.
 */
#include "foundation/text/ZEPAudioFilenameScheme.h"

#include "foundation/text/ZEPLocalizedString.h"

#include <QHash>

namespace {

const QString abbreviationToken = QStringLiteral("/abbr/");
const QString extensionToken = QStringLiteral("/ext/");

// The first candidate that ends `text` before `end` (exclusive), compared
// ignoring case; empty when none fits.
QString candidateEnding(const QString &text, qsizetype end, const QStringList &candidates)
{
    // The first fit wins, not the longest, so the result depends on the order of the list passed
    // in.
    for (const QString &candidate : candidates) {
        // Keeps the start position below from going negative when the candidate is longer than the
        // text that is left.
        if (candidate.size() > end)
            continue;
        if (QStringView(text).mid(end - candidate.size(), candidate.size()).compare(candidate, Qt::CaseInsensitive)
            == 0)
            return candidate;
    }
    return {};
}

// Whether the expression holds `token` ending at `last`.
bool tokenEndsAt(const QString &expression, qsizetype last, const QString &token)
{
    // In "./abbr/./ext/" with last = 12, the five characters of "/ext/" give start 8. A negative
    // start means the token would begin before the expression does.
    const qsizetype start = last - token.size() + 1;
    return start >= 0 && QStringView(expression).mid(start, token.size()) == token;
}

} // namespace

const QStringList &ZEPAudioFilenameScheme::channelAbbreviations()
{
    // Keep longer endings first when adding entries. If "C" came before "LC", "Song.LC.wav" would
    // match "C", and the expression's "." would then meet the "L" and fail the parse.
    static const QStringList list{
        QStringLiteral("LFE"), QStringLiteral("LSB"), QStringLiteral("RSB"), QStringLiteral("RL"), QStringLiteral("RR"),
        QStringLiteral("LC"),  QStringLiteral("RC"),  QStringLiteral("LW"),  QStringLiteral("RW"), QStringLiteral("LH"),
        QStringLiteral("RH"),  QStringLiteral("LS"),  QStringLiteral("RS"),  QStringLiteral("CS"), QStringLiteral("LF"),
        QStringLiteral("L"),   QStringLiteral("R"),   QStringLiteral("C")};
    return list;
}

const QStringList &ZEPAudioFilenameScheme::fileExtensions()
{
    // None of these ends with another, so their order does not change which one matches.
    static const QStringList list{QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("wav"),
                                  QStringLiteral("w64")};
    return list;
}

std::shared_ptr<ZEPAudioFilenameScheme> ZEPAudioFilenameScheme::schemeWithProperties(const QVariantMap &properties)
{
    auto scheme = std::make_shared<ZEPAudioFilenameScheme>();
    scheme->setProperties(properties);
    return scheme;
}

std::shared_ptr<ZEPAudioFilenameScheme> ZEPAudioFilenameScheme::schemeWithExpression(const QString &expression)
{
    auto scheme = std::make_shared<ZEPAudioFilenameScheme>();
    // Sets the fields directly, so nothing is announced; schemeWithProperties goes through the
    // setters instead.
    scheme->expression_ = expression;
    scheme->enabled_ = true;
    return scheme;
}

// A key that is absent leaves its current value, so a partial dictionary changes only part of the
// scheme.
void ZEPAudioFilenameScheme::setProperties(const QVariantMap &properties)
{
    if (properties.contains(Key::expression))
        setExpression(properties.value(Key::expression).toString());
    if (properties.contains(Key::enabled))
        setEnabled(properties.value(Key::enabled).toBool());
    // This has no setter, so the change is not announced to observers as the other two are.
    if (properties.contains(Key::locked))
        locked_ = properties.value(Key::locked).toBool();
}

QVariantMap ZEPAudioFilenameScheme::properties() const
{
    return {{Key::expression, expression_}, {Key::enabled, enabled_}, {Key::locked, locked_}};
}

QString ZEPAudioFilenameScheme::filenameForName(const QString &name, const QString &abbreviation,
                                                const QString &extension) const
{
    QString filename = name + expression_;
    // Every occurrence is replaced, so an expression may hold the same token more than once.
    filename.replace(abbreviationToken, abbreviation);
    filename.replace(extensionToken, extension);
    return filename;
}

QString ZEPAudioFilenameScheme::descriptionWithExtension(const QString &extension) const
{
    return filenameForName(ZEPLocalizedString(QStringLiteral("ZEPAudioFilenameScheme_descriptionFilename")),
                           QStringLiteral("*"), extension);
}

std::optional<QVariantMap> ZEPAudioFilenameScheme::parseFilename(const QString &filename) const
{
    // An empty file name names no channel file.
    if (filename.isEmpty())
        return std::nullopt;
    QVariantMap parts;
    // For "./abbr/./ext/" and "Song.L.wav", i starts at 12 and j at 9. "wav" takes them to 7 and
    // 6, "." to 6 and 5, "L" to 0 and 4, and the last "." to -1 and 3, which leaves "Song".
    qsizetype i = expression_.size() - 1;
    qsizetype j = filename.size() - 1;
    while (i >= 0 && j >= 0) {
        if (expression_[i] != QLatin1Char('/')) {
            if (filename[j] != expression_[i])
                return std::nullopt;
            --i;
            --j;
            continue;
        }
        // The two tokens differ just before their closing slash, so at most one can end here and
        // the order of the tests does not matter.
        const bool isExtension = tokenEndsAt(expression_, i, extensionToken);
        if (!isExtension && !tokenEndsAt(expression_, i, abbreviationToken))
            return std::nullopt;
        const QString &token = isExtension ? extensionToken : abbreviationToken;
        // The end is exclusive, so j + 1 is the number of characters not yet used up.
        const QString match = candidateEnding(filename, j + 1, isExtension ? fileExtensions() : channelAbbreviations());
        if (match.isEmpty())
            return std::nullopt;
        parts.insert(isExtension ? Key::extension : Key::abbreviation, match);
        // The two indexes move by different amounts: j by the text matched, i by the token that
        // stood for it.
        j -= match.size();
        i -= token.size();
    }
    parts.insert(Key::name, filename.left(j + 1));
    return parts;
}

size_t qHash(const ZEPAudioFilenameScheme &scheme, size_t seed) noexcept
{
    // Must use the same fields as operator==. Mixing in the enabled or locked state would give
    // equal schemes different hashes and break lookups in hashed containers.
    return qHash(scheme.expression(), seed);
}
