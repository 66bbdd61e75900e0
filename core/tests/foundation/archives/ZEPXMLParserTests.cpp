/*
 * Checks how ZEPXMLParser turns a document into nested QVariant maps, lists and strings. The
 * caller names the elements that become arrays or dictionaries and those to ignore; a leaf with
 * text is stored under its name in a dictionary, or without it in an array. The root kind is
 * either set beforehand or chosen during the parse, and it stays with the parser, so tests that
 * need a clean start build a new one. The later tests cover partial trees with their error codes,
 * and the limits on nesting and entity expansion.
 */
#include "foundation/archives/ZEPXMLParser.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

#include <cstdint>

int ZEPXMLParserFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

using RootClass = ZEPXMLParser::RootClass;

const QByteArray kTrackList =
    QByteArrayLiteral("<?xml version=\"1.0\"?>\n"
                      "<BWFXML>\n"
                      "  <PROJECT>Session 4</PROJECT>\n"
                      "  <TRACK_LIST>\n"
                      "    <TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME> Boom </NAME></TRACK>\n"
                      "    <TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>Lav</NAME></TRACK>\n"
                      "  </TRACK_LIST>\n"
                      "</BWFXML>\n");

// The parser set up for a field recorder's track list.
class ZEPXMLParserTrackList : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so a root kind kept by one parse cannot reach
    // another test. Ignoring BWFXML removes its level: PROJECT and TRACK_LIST land directly in the
    // root.
    void SetUp() override
    {
        parser.setIgnoredElements({QStringLiteral("BWFXML")});
        parser.setArrayElements({QStringLiteral("TRACK_LIST")});
        parser.setDictionaryElements({QStringLiteral("TRACK")});
    }
    static QVariantMap track(const char *index, const char *name)
    {
        return {{QStringLiteral("CHANNEL_INDEX"), QString::fromLatin1(index)},
                {QStringLiteral("NAME"), QString::fromLatin1(name)}};
    }
    ZEPXMLParser parser;
};

} // namespace

TEST(ZEPXMLParser, LeavesBecomeKeysOfADictionaryRoot)
{
    ZEPXMLParser parser;
    ZEPErrorRef error;
    const QVariant root = parser.objectForData("<top>\n <a> 1 </a>\n <b>two\n</b>\n <c>  </c></top>", &error);
    EXPECT_FALSE(error);
    // the top element is a leaf too, but has no text of its own; c is blank
    EXPECT_EQ(root, QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("1")},
                                         {QStringLiteral("b"), QStringLiteral("two")}}));
    // No kind was set before the parse; the first leaf chose a dictionary because it needed a key
    // to be stored under.
    EXPECT_EQ(parser.rootClass(), RootClass::Dictionary);
}

TEST_F(ZEPXMLParserTrackList, CallerChosenDictionaryRootHoldsTheTrackArray)
{
    parser.setRootClass(RootClass::Dictionary);
    const QVariantList tracks{track("1", "Boom"), track("2", "Lav")};
    EXPECT_EQ(parser.objectForData(kTrackList),
              QVariant(QVariantMap{{QStringLiteral("PROJECT"), QStringLiteral("Session 4")},
                                   {QStringLiteral("TRACK_LIST"), tracks}}));
}

// With no root kind set, the array element that first needs a parent makes
// the root an array, and the kind is kept for the next parse.
TEST_F(ZEPXMLParserTrackList, UnsetRootKindFollowsTheFirstContainerAndIsKept)
{
    const QByteArray listFirst = "<BWFXML><TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK></TRACK_LIST></BWFXML>";
    const QVariantList tracks{QVariantMap{{QStringLiteral("NAME"), QStringLiteral("Boom")}}};
    // The explicit QVariant makes tracks a single element of the outer list, so the expected value
    // is a list within a list: [[{NAME: Boom}]].
    EXPECT_EQ(parser.objectForData(listFirst), QVariant(QVariantList{QVariant(tracks)}));
    EXPECT_EQ(parser.rootClass(), RootClass::Array);

    // a leaf first would have chosen a dictionary; the kept kind wins
    EXPECT_EQ(parser.objectForData("<BWFXML><PROJECT>P</PROJECT></BWFXML>"),
              QVariant(QVariantList{QStringLiteral("P")}));
}

TEST_F(ZEPXMLParserTrackList, LowercaseKeysStillMatchListsAsWritten)
{
    parser.setRootClass(RootClass::Dictionary);
    // Only the keys in the result change. SetUp gave the list names in capitals, so comparing them
    // with lowercased names would miss TRACK_LIST and build no array.
    parser.setMakeKeysLowercase(true);
    const QVariantMap root = parser.objectForData(kTrackList).toMap();
    ASSERT_TRUE(root.contains(QStringLiteral("track_list")));
    const QVariantList tracks = root.value(QStringLiteral("track_list")).toList();
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[1], QVariant(QVariantMap{{QStringLiteral("channel_index"), QStringLiteral("2")},
                                              {QStringLiteral("name"), QStringLiteral("Lav")}}));
}

TEST(ZEPXMLParser, RepeatedLeafKeepsTheLastValue)
{
    ZEPXMLParser parser;
    EXPECT_EQ(parser.objectForData("<t><a>1</a><a>2</a></t>"),
              QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("2")}}));
}

// A muted container drops text only: containers inside it are still built.
TEST(ZEPXMLParser, MutedContainerDropsTextButKeepsContainers)
{
    ZEPXMLParser parser;
    parser.setIgnoredContainers({QStringLiteral("HISTORY")});
    parser.setDictionaryElements({QStringLiteral("ENTRY")});
    // HISTORY is neither an array nor a dictionary, so it adds no level and ENTRY lands in the
    // root. ENTRY is empty because the muting reaches down to WHEN and drops its "x".
    const QVariant root = parser.objectForData(
        "<t><NOTE>kept</NOTE><HISTORY>secret<OLD>gone</OLD><ENTRY><WHEN>x</WHEN></ENTRY></HISTORY></t>");
    EXPECT_EQ(root, QVariant(QVariantMap{{QStringLiteral("NOTE"), QStringLiteral("kept")},
                                         {QStringLiteral("ENTRY"), QVariantMap()}}));
}

TEST(ZEPXMLParser, MalformedDocumentGivesPartialTreeAndError)
{
    struct Case
    {
        const char *document;
        qint64 code;
        // A leaf is stored when it closes, so the unclosed b leaves no "2" behind. The empty
        // document never gets a root and gives a null QVariant, while the first top element of the
        // last case has already left an empty dictionary.
        QVariant partial;
    } cases[] = {
        {"<t><a>1</a><b>2</t>", ZEPXMLParser::NotWellFormedError,
         QVariantMap{{QStringLiteral("a"), QStringLiteral("1")}}},
        // an array left open at the cut still belongs to the tree
        {"<t><a>1</a><L><i>x</i>", ZEPXMLParser::PrematureEndOfDocumentError,
         QVariantMap{{QStringLiteral("a"), QStringLiteral("1")},
                     {QStringLiteral("L"), QVariantList{QStringLiteral("x")}}}},
        {"", ZEPXMLParser::PrematureEndOfDocumentError, QVariant()},
        {"<t/><u/>", ZEPXMLParser::NotWellFormedError, QVariantMap()},
    };
    for (const Case &c : cases) {
        // A shared parser would carry the root kind of one case into the next.
        ZEPXMLParser parser;
        parser.setArrayElements({QStringLiteral("L")});
        ZEPErrorRef error;
        EXPECT_EQ(parser.objectForData(c.document, &error), c.partial) << c.document;
        ASSERT_TRUE(error) << c.document;
        EXPECT_TRUE(error->isKindOf<ZEPXMLParserError>());
        EXPECT_EQ(error->code(), c.code) << c.document;
        EXPECT_TRUE(
            error->localizedDescription().startsWith(ZEPLocalizedString(QStringLiteral("ZEPXMLParser_parsing"))));
    }
}

TEST(ZEPXMLParser, NestingIsBounded)
{
    auto nested = [](int depth) {
        return QByteArray("<e>").repeated(depth) + "<a>1</a>" + QByteArray("</e>").repeated(depth);
    };
    ZEPXMLParser parser;
    ZEPErrorRef error;
    // The leaf counts as a level: MaximumDepth - 1 e elements plus a reach the limit exactly. The
    // e elements are not configured as containers, so they leave no trace in the result.
    EXPECT_EQ(parser.objectForData(nested(ZEPXMLParser::MaximumDepth - 1), &error),
              QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("1")}}));
    EXPECT_FALSE(error);

    // Now each e would become a map inside the one before it, so the limit must also stop the tree
    // itself from growing 100000 levels deep.
    parser.setDictionaryElements({QStringLiteral("e")});
    (void)parser.objectForData(nested(100000), &error); // a partial tree: the error tells
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPXMLParser::TooDeepError);
}

// Entity tricks in untrusted documents: nested and repeated expansion end
// in an error before the text is built; external entities are never read;
// modest internal entities still work.
TEST(ZEPXMLParser, EntityExpansionStaysBounded)
{
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    // Each entity refers ten times to the one before, so lol9 stands for 10^9 copies of "lol", or
    // 3 billion characters.
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY lol%1 \"%2\">\n")
                      .arg(i)
                      .arg(QStringLiteral("&lol%1;").arg(i - 1).repeated(10))
                      .toLatin1();
    laughs += "]>\n<t><a>&lol9;</a></t>";

    // No nesting here: 100000 references to one 4000-character entity make 400 million characters
    // from a document of about 304000.
    const QString wide = QStringLiteral("<!DOCTYPE t [<!ENTITY w \"") + QString(4000, u'w')
                         + QStringLiteral("\">]><t><a>") + QStringLiteral("&w;").repeated(100000)
                         + QStringLiteral("</a></t>");
    QByteArray wideUTF16("\xFF\xFE");
    wideUTF16.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);

    struct Case
    {
        const char *name;
        QByteArray document;
        qint64 code;
    } cases[] = {
        {"billion laughs", laughs, ZEPXMLParser::NotWellFormedError},
        {"wide", wide.toUtf8(), ZEPXMLParser::TooMuchTextError},
        {"wide in UTF-16", wideUTF16, ZEPXMLParser::TooMuchTextError},
    };
    for (const Case &c : cases) {
        ZEPXMLParser parser;
        ZEPErrorRef error;
        const QVariant root = parser.objectForData(c.document, &error);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), c.code) << c.name;
        // The leaf that ran into the limit must be missing from the partial tree, not stored with
        // cut text.
        EXPECT_FALSE(root.toMap().contains(QStringLiteral("a"))) << c.name;
    }

    ZEPXMLParser parser;
    ZEPErrorRef error;
    EXPECT_EQ(parser.objectForData("<!DOCTYPE t [<!ENTITY co \"Acme &amp; Co\">]><t><a>&co;, &co;</a></t>", &error),
              QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("Acme & Co, Acme & Co")}}));
    EXPECT_FALSE(error);
    // Passes whether the parser skips the reference or stops at it, since a missing key gives an
    // empty string. The word looked for is an account name found in that file on Unix systems.
    const QVariant root =
        parser.objectForData("<!DOCTYPE t [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><t><a>x&e;y</a></t>");
    EXPECT_FALSE(root.toMap().value(QStringLiteral("a")).toString().contains(QStringLiteral("root")));
}

TEST(ZEPXMLParser, FuzzTargetSurvivesDeterministicInput)
{
    // The character references in the last seed are resolved when the entity is declared, so &x;
    // brings in an element, <y/>, rather than text.
    const QList<QByteArray> seeds = {
        kTrackList,
        "<t><a>1</a><a>2</a><skip>x</skip><list><e><k>v</k></e></list></t>",
        "<!DOCTYPE t [<!ENTITY x \"&#60;y/&#62;\">]><t>&x;&amp;<![CDATA[<z>]]><!-- c --></t>",
    };
    FuzzInputs::run(seeds, 6000, 20261216, ZEPXMLParserFuzzOneInput);
}
