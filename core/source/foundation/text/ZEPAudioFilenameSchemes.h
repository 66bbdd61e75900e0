#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservableList.h"
#include "foundation/observation/ZEPObservations.h"
#include "foundation/text/ZEPAudioFilenameScheme.h"

class ZEPUserDefaults;

/*
    The user's ordered list of filename schemes, kept in the user defaults
    under "ZEPAudioFilenameSchema" (an array of scheme dictionaries). The
    registered default is four locked, enabled schemes: "./abbr/",
    "-/abbr/./ext/", "./abbr/./ext/" and "./ext/(/abbr/)".

    The list stores itself after every insertion and removal and after
    every change of a scheme's expression or enabled flag. The indexed list
    is observable under "schemes".

    One thread at a time (the preferences pane's, the main thread).
*/
class ZEPAudioFilenameSchemes : public ZEPObservable
{
public:
    struct Key
    {
        static inline const QString schemes = QStringLiteral("schemes");
        // The user-defaults key.
        static inline const QString storedSchemes = QStringLiteral("ZEPAudioFilenameSchema");
    };

    // The process's list over the standard user defaults, made on first use.
    static ZEPAudioFilenameSchemes &sharedInstance();

    // A list over `defaults` (registers the default list there, then reads
    // the stored or registered one).
    explicit ZEPAudioFilenameSchemes(ZEPUserDefaults &defaults);
    ~ZEPAudioFilenameSchemes() override;

    ZEPAudioFilenameSchemes(const ZEPAudioFilenameSchemes &) = delete;
    ZEPAudioFilenameSchemes &operator=(const ZEPAudioFilenameSchemes &) = delete;

    // The registered default, as stored.
    static QVariantList defaultSchemes();

    // Writes all schemes, in order, to the user defaults.
    void synchronize();

    quint64 countOfSchemes() const noexcept { return schemes_.count(); }
    std::shared_ptr<ZEPAudioFilenameScheme> objectInSchemesAtIndex(quint64 index) const { return schemes_.at(index); }
    const ZEPObservableList<ZEPAudioFilenameScheme> &schemes() const noexcept { return schemes_; }
    // False (nothing changes) for a null scheme or an index past the end.
    bool insertObject(const std::shared_ptr<ZEPAudioFilenameScheme> &scheme, quint64 index);
    void removeObjectFromSchemesAtIndex(quint64 index);

    // The first scheme, enabled or not, that parses the file name.
    std::shared_ptr<ZEPAudioFilenameScheme> schemeForFilename(const QString &filename) const;
    // The first scheme with exactly this expression; none for an empty one.
    std::shared_ptr<ZEPAudioFilenameScheme> schemeWithExpression(const QString &expression) const;

private:
    ZEPUserDefaults &defaults_;
    ZEPObservableList<ZEPAudioFilenameScheme> schemes_{*this, Key::schemes};
    ZEPObservations observations_;
};
