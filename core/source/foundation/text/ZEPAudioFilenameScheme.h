#pragma once

#include "foundation/observation/ZEPObservable.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

/*
    How the mono files of a multichannel recording split one file per
    channel are named: the recording's name followed by an expression of
    literal characters and the tokens "/abbr/" (the channel abbreviation)
    and "/ext/" (the file extension). "./abbr/./ext/" gives Song.L.wav.

    Parsing walks the expression and the file name from their ends, with
    no backtracking: literal characters must match exactly, a token takes
    the first abbreviation or extension of its list (compared ignoring
    case) that ends what is left of the name, and whatever is left when
    the expression is used up is the name. A '/' that ends no token fails.

    Stored as {"expression", "enabled", "locked"}. Setters announce their
    key on every call. One thread at a time.
*/
class ZEPAudioFilenameScheme : public ZEPObservable
{
public:
    struct Key
    {
        static inline const QString expression = QStringLiteral("expression");
        static inline const QString enabled = QStringLiteral("enabled");
        static inline const QString locked = QStringLiteral("locked");
        // The parts a parse gives.
        static inline const QString name = QStringLiteral("name");
        static inline const QString abbreviation = QStringLiteral("abbreviation");
        static inline const QString extension = QStringLiteral("extension");
    };

    // The channel abbreviations, in the order parsing tries them (every one
    // that ends with another comes before it).
    static const QStringList &channelAbbreviations();
    // The file extensions, in the order parsing tries them.
    static const QStringList &fileExtensions();

    ZEPAudioFilenameScheme() = default;
    static std::shared_ptr<ZEPAudioFilenameScheme> schemeWithProperties(const QVariantMap &properties);
    // Enabled, not locked.
    static std::shared_ptr<ZEPAudioFilenameScheme> schemeWithExpression(const QString &expression);

    // Takes each of the three keys that is present.
    void setProperties(const QVariantMap &properties);
    QVariantMap properties() const;

    QString expression() const { return expression_; }
    void setExpression(const QString &expression) { setAndAnnounce(expression_, expression, Key::expression); }
    bool isEnabled() const noexcept { return enabled_; }
    void setEnabled(bool enabled) { setAndAnnounce(enabled_, enabled, Key::enabled); }
    // A built-in scheme: its expression is not edited and it is not removed.
    bool isLocked() const noexcept { return locked_; }

    // The name followed by the expression with its tokens replaced.
    QString filenameForName(const QString &name, const QString &abbreviation, const QString &extension) const;
    // A sample for the user: the localized sample name, "*" for the
    // abbreviation and the given extension.
    QString descriptionWithExtension(const QString &extension) const;
    // {"name", and "abbreviation" / "extension" for the tokens the
    // expression holds}, in the lists' spelling; none when the file name
    // does not follow the scheme, and for an empty file name. An empty
    // expression takes the whole file name as the name.
    std::optional<QVariantMap> parseFilename(const QString &filename) const;

    // Schemes are equal when their expressions are.
    bool operator==(const ZEPAudioFilenameScheme &other) const { return expression_ == other.expression_; }

private:
    QString expression_;
    bool enabled_ = false;
    bool locked_ = false;
};

// Hashes like its expression, so equal schemes hash equally.
size_t qHash(const ZEPAudioFilenameScheme &scheme, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(std::shared_ptr<ZEPAudioFilenameScheme>)
