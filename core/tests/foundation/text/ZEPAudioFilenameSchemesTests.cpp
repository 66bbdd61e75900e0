/*
 * Tests the schemes that describe how a sound file's name is put together from a name, a channel
 * abbreviation and an extension. A scheme's expression mixes literal text with the tokens /abbr/
 * and /ext/, and serves both to split file names and to build them. The collection starts with
 * default schemes, finds the one a file name follows, and keeps its edits in a ZEPUserDefaults
 * store, here a file in a temporary folder.
 */
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/text/ZEPAudioFilenameSchemes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Scheme = ZEPAudioFilenameScheme;

// A null string leaves its key out of the map, matching a scheme that lacks that token. The name
// is always entered, even when empty, because a successful parse always reports one.
QVariantMap parts(const QString &name, const QString &abbreviation, const QString &extension)
{
    QVariantMap map{{Scheme::Key::name, name}};
    if (!abbreviation.isNull())
        map.insert(Scheme::Key::abbreviation, abbreviation);
    if (!extension.isNull())
        map.insert(Scheme::Key::extension, extension);
    return map;
}

class ZEPAudioFilenameSchemesTests : public ::testing::Test
{
protected:
    QString storePath() const { return folder.filePath(QStringLiteral("defaults.plist")); }

    // The order of these two members matters: defaults is initialized through storePath(), which
    // needs folder to exist already. Destruction runs the other way round, so the folder outlives
    // the store.
    QTemporaryDir folder;
    ZEPUserDefaults defaults{storePath()};
};

TEST_F(ZEPAudioFilenameSchemesTests, StartsWithTheFourLockedDefaults)
{
    ZEPAudioFilenameSchemes schemes(defaults);
    ASSERT_EQ(schemes.countOfSchemes(), 4U);
    // Position is part of the expectation, since other tests here address the default schemes by
    // index.
    const QStringList expected{QStringLiteral("./abbr/"), QStringLiteral("-/abbr/./ext/"),
                               QStringLiteral("./abbr/./ext/"), QStringLiteral("./ext/(/abbr/)")};
    for (quint64 i = 0; i < 4; ++i) {
        const auto scheme = schemes.objectInSchemesAtIndex(i);
        EXPECT_EQ(scheme->expression(), expected[qsizetype(i)]);
        EXPECT_TRUE(scheme->isEnabled());
        EXPECT_TRUE(scheme->isLocked());
    }
}

TEST_F(ZEPAudioFilenameSchemesTests, FindsTheSchemeAFileNameFollowsAndSplitsIt)
{
    ZEPAudioFilenameSchemes schemes(defaults);
    struct Case
    {
        QString filename;
        QString expression; // empty: no scheme fits
        QVariantMap parts;
    };
    // Abbreviations and extensions match in any case and come back in their standard spelling, so
    // "Take.Ls.AIFF" yields LS and aiff. The name part keeps the case it was typed in.
    const Case cases[] = {
        {QStringLiteral("Song.L.wav"), QStringLiteral("./abbr/./ext/"),
         parts(QStringLiteral("Song"), QStringLiteral("L"), QStringLiteral("wav"))},
        {QStringLiteral("Take.Ls.AIFF"), QStringLiteral("./abbr/./ext/"),
         parts(QStringLiteral("Take"), QStringLiteral("LS"), QStringLiteral("aiff"))},
        {QStringLiteral("Mix.wav(L)"), QStringLiteral("./ext/(/abbr/)"),
         parts(QStringLiteral("Mix"), QStringLiteral("L"), QStringLiteral("wav"))},
        {QStringLiteral("song.l.wav"), QStringLiteral("./abbr/./ext/"),
         parts(QStringLiteral("song"), QStringLiteral("L"), QStringLiteral("wav"))},
        {QStringLiteral("Song.RL"), QStringLiteral("./abbr/"), parts(QStringLiteral("Song"), QStringLiteral("RL"), {})},
        {QStringLiteral("Song.mp3"), QString(), {}},
        {QString(), QString(), {}},
    };
    for (const Case &c : cases) {
        const auto scheme = schemes.schemeForFilename(c.filename);
        if (c.expression.isEmpty()) {
            EXPECT_EQ(scheme, nullptr) << c.filename.toStdString();
            continue;
        }
        ASSERT_NE(scheme, nullptr) << c.filename.toStdString();
        EXPECT_EQ(scheme->expression(), c.expression) << c.filename.toStdString();
        EXPECT_EQ(scheme->parseFilename(c.filename), c.parts) << c.filename.toStdString();
    }
}

TEST(ZEPAudioFilenameSchemeTests, ParsesWithoutBacktrackingAndStopsWhenEitherTextEnds)
{
    struct Case
    {
        const char *expression;
        const char *filename;
        // nullopt means that the file name does not fit, which is different from a match whose
        // name part is empty.
        std::optional<QVariantMap> parts;
    };
    // Matching runs from the end of both texts. For "L.wav" it takes wav, the dot and L, and then
    // the file name is used up. In "Song.L.wav" a dot stands where the '-' is required, so that
    // one fails.
    const Case cases[] = {
        // The file name ends before the '-' is reached: an empty name.
        {"-/abbr/./ext/", "L.wav", parts(QString(), QStringLiteral("L"), QStringLiteral("wav"))},
        {"-/abbr/./ext/", "Song.L.wav", std::nullopt},
        // A '/' that ends no token fails, wherever it stands.
        {"./x/", "Song.L", std::nullopt},
        {"/", "Song", std::nullopt},
        // No backtracking: "LS" is taken where "S"... is no abbreviation.
        {"/abbr/", "XLS", parts(QStringLiteral("X"), QStringLiteral("LS"), {})},
        // An extension longer than what is left does not match.
        {"/ext/", "av", std::nullopt},
        {"", "Song", parts(QStringLiteral("Song"), {}, {})},
    };
    for (const Case &c : cases) {
        const auto scheme = Scheme::schemeWithExpression(QString::fromLatin1(c.expression));
        EXPECT_EQ(scheme->parseFilename(QString::fromLatin1(c.filename)), c.parts) << c.expression << " " << c.filename;
    }
}

TEST(ZEPAudioFilenameSchemeTests, BuiltNamesParseBackToTheirParts)
{
    const auto defaults = ZEPAudioFilenameSchemes::defaultSchemes();
    const auto songName = QStringLiteral("Take 3");
    for (const QVariant &properties : defaults) {
        const auto scheme = Scheme::schemeWithProperties(properties.toMap());
        for (const QString &abbreviation : Scheme::channelAbbreviations()) {
            for (const QString &extension : Scheme::fileExtensions()) {
                const QString filename = scheme->filenameForName(songName, abbreviation, extension);
                QVariantMap expected{{Scheme::Key::name, songName}, {Scheme::Key::abbreviation, abbreviation}};
                // The default "./abbr/" has no place for an extension. Names built from it drop
                // the one passed in, and parsing cannot give it back.
                if (scheme->expression().contains(QStringLiteral("/ext/")))
                    expected.insert(Scheme::Key::extension, extension);
                EXPECT_EQ(scheme->parseFilename(filename), expected) << filename.toStdString();
            }
        }
    }
    EXPECT_EQ(Scheme::schemeWithExpression(QStringLiteral("-/abbr/./ext/"))
                  ->filenameForName(QStringLiteral("Song"), QStringLiteral("LFE"), QStringLiteral("w64")),
              QStringLiteral("Song-LFE.w64"));
    // The sample shown to the user.
    EXPECT_EQ(
        Scheme::schemeWithExpression(QStringLiteral("-/abbr/./ext/"))->descriptionWithExtension(QStringLiteral("aif")),
        QStringLiteral("Recording-*.aif"));
}

TEST_F(ZEPAudioFilenameSchemesTests, EveryEditIsStoredAndReadBack)
{
    {
        // The inner block ends this collection before the file is opened again, so the checks
        // below run on newly made scheme objects.
        ZEPAudioFilenameSchemes schemes(defaults);
        schemes.objectInSchemesAtIndex(0)->setEnabled(false);
        schemes.objectInSchemesAtIndex(1)->setExpression(QStringLiteral("_/abbr/./ext/"));
        // Index 4 equals the count and thus appends. Removing index 2 afterwards drops
        // "./abbr/./ext/" and moves the last two down, which gives the order expected below.
        ASSERT_TRUE(schemes.insertObject(Scheme::schemeWithExpression(QStringLiteral("./ext/")), 4));
        schemes.removeObjectFromSchemesAtIndex(2);
        // Disabled schemes are still found.
        EXPECT_EQ(schemes.schemeForFilename(QStringLiteral("Song.L")), schemes.objectInSchemesAtIndex(0));
        // Writes the edits out to the file; the second store opened on the same path reads them
        // from there.
        ASSERT_TRUE(defaults.synchronize());
    }
    ZEPUserDefaults reopened(storePath());
    ZEPAudioFilenameSchemes schemes(reopened);
    ASSERT_EQ(schemes.countOfSchemes(), 4U);
    EXPECT_FALSE(schemes.objectInSchemesAtIndex(0)->isEnabled());
    EXPECT_EQ(schemes.objectInSchemesAtIndex(1)->expression(), QStringLiteral("_/abbr/./ext/"));
    EXPECT_EQ(schemes.objectInSchemesAtIndex(2)->expression(), QStringLiteral("./ext/(/abbr/)"));
    EXPECT_EQ(schemes.objectInSchemesAtIndex(3)->expression(), QStringLiteral("./ext/"));
    EXPECT_FALSE(schemes.objectInSchemesAtIndex(3)->isLocked());
}

TEST_F(ZEPAudioFilenameSchemesTests, LooksUpByExactExpressionAndComparesByIt)
{
    ZEPAudioFilenameSchemes schemes(defaults);
    // With a scheme of empty expression present, the null result below shows that a lookup for an
    // empty expression is refused, not just unsuccessful. The insertion also moves "./abbr/" to
    // index 1.
    ASSERT_TRUE(schemes.insertObject(Scheme::schemeWithExpression(QString()), 0));
    EXPECT_EQ(schemes.schemeWithExpression(QString()), nullptr);
    EXPECT_EQ(schemes.schemeWithExpression(QStringLiteral("./ABBR/")), nullptr);
    EXPECT_EQ(schemes.schemeWithExpression(QStringLiteral("./abbr/")), schemes.objectInSchemesAtIndex(1));

    const auto a = Scheme::schemeWithExpression(QStringLiteral("./abbr/"));
    // This scheme is locked and the other is not, yet they compare equal: only the expression
    // counts. Equal objects must also hash alike, or hashed containers would treat them as
    // different.
    const auto b = Scheme::schemeWithProperties(
        {{Scheme::Key::expression, QStringLiteral("./abbr/")}, {Scheme::Key::locked, true}});
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(qHash(*a), qHash(*b));
    // A stored entry without a key keeps that field's start value.
    EXPECT_FALSE(b->isEnabled());
}

} // namespace
