/*
 * Checks that ZEPTypedStream reads binary archives into object trees, gives no object for bytes
 * that break the format, and gives no ranges for a root that is not an index set. Well-formed
 * archives come as hex from a Python script, so the reader meets bytes it did not write itself.
 * Bad ones are made from these by cutting, by swapping hex digits, or by putting a hand-written
 * body after a real header. The last test sends randomly altered archives to the fuzz entry point
 * and passes if each call returns.
 */
#include "foundation/archives/ZEPTypedStream.h"

#include "support/TestTool.h"

#include <gtest/gtest.h>

#include <random>

int ZEPTypedStreamFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

using Range = ZEPTypedStream::Range;
using Value = ZEPTypedStream::Value;

// An archive written by scripts/test/typedstream_tool.py from the format's
// published layout (see its subcommands).
QByteArray archive(const QStringList &arguments)
{
    return QByteArray::fromHex(TestTool::script(QStringLiteral("typedstream_tool.py"), arguments).trimmed());
}

// Works on hex text, so every occurrence is replaced and a match may straddle two bytes: 12 34
// reads as "1234" and would match "23". Pick a pattern long enough to occur once, and keep both
// strings the same length so that later bytes stay in place.
QByteArray edited(const QByteArray &bytes, const char *fromHex, const char *toHex)
{
    QByteArray hex = bytes.toHex();
    EXPECT_TRUE(hex.contains(fromHex)) << fromHex;
    return QByteArray::fromHex(hex.replace(fromHex, toHex));
}

// Gives null for a value of another kind, so one ASSERT_TRUE on the result covers both a wrong
// kind and an index past the end, where QList::value returns a default Value.
std::shared_ptr<const ZEPTypedStream::Object> objectOf(const Value &value)
{
    const auto *object = std::get_if<std::shared_ptr<const ZEPTypedStream::Object>>(&value);
    return object ? *object : nullptr;
}

} // namespace

TEST(ZEPTypedStream, IndexSetsGiveTheirRunsInEitherByteOrderAndLayout)
{
    const struct
    {
        QStringList arguments;
        // The empty set must give an empty list, which differs from the missing value that a
        // refused archive gives.
        QList<Range> ranges;
    } cases[] = {
        {{"index-set", "little", "groups", "1161573185:1"}, {{1161573185, 1}}}, // 4-byte numbers
        {{"index-set", "big", "groups", "1094464325:1"}, {{1094464325, 1}}},
        {{"index-set", "little", "groups", "3000000000:1"}, {{3000000000u, 1}}}, // unsigned past 2^31
        {{"index-set", "little", "structs", "0:2"}, {{0, 2}}}, // one-byte numbers
        {{"index-set", "big", "structs", "300:1", "70000:3"}, {{300, 1}, {70000, 3}}},
        {{"index-set", "little", "groups"}, {}}, // the empty set
        {{"mutable-index-set", "big", "5:1", "7:1"}, {{5, 1}, {7, 1}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZEPTypedStream::indexSetRanges(archive(c.arguments)), c.ranges)
            << c.arguments.join(' ').toStdString();
}

TEST(ZEPTypedStream, ObjectsKeepEveryKindOfValueInOrder)
{
    for (const char *order : {"little", "big"}) {
        SCOPED_TRACE(order);
        const auto root = ZEPTypedStream::rootObject(archive({QStringLiteral("sample"), QString::fromLatin1(order)}));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->classNames, (QList<QByteArray>{"Sample", "NSObject"}));
        // Variant equality needs the same alternative as well as the same value, so the casts test
        // signedness too: quint64(5) would not match qint64(5).
        const QList<Value> expected{
            qint64(-7),
            quint64(300),
            qint64(-40000),
            1.5,
            -0.25,
            qint64(-3),
            quint64(200),
            QByteArray("alpha"),
            QByteArray("bytes"),
            QByteArray("\x01\x02\x03\x04"),
            qint64(5),
            quint64(6),
            root->values.value(12), // the inner object, checked below
            Value(),
            ZEPTypedStream::Reference{0},
            QByteArray("selector:"),
            QByteArray("Sample"),
            Value(),
        };
        EXPECT_EQ(root->values, expected);

        // The inner object shares the outer one's class chain and refers
        // back to its C string.
        const auto inner = objectOf(root->values.value(12));
        ASSERT_TRUE(inner);
        EXPECT_EQ(inner->classNames, root->classNames);
        EXPECT_EQ(inner->values, QList<Value>{QByteArray("alpha")});
        EXPECT_FALSE(ZEPTypedStream::indexSetRanges(archive({QStringLiteral("sample"), QString::fromLatin1(order)})))
            << "not an index set";
    }
}

TEST(ZEPTypedStream, MalformedArchivesGiveNone)
{
    const QByteArray sample = archive({QStringLiteral("sample"), QStringLiteral("little")});
    for (qsizetype length = 0; length < sample.size(); ++length)
        EXPECT_FALSE(ZEPTypedStream::rootObject(sample.left(length))) << "cut at " << length;

    const QByteArray header = sample.left(16); // version, signature, system version
    const QByteArray oneRun = archive({"index-set", "little", "groups", "5:1"});
    // "@", a new object of class XYZ, then what the case puts inside it.
    const auto inXYZ = [&](const char *hex) {
        // The object is closed here for each case, so a refusal comes from the bytes put inside
        // it, not from a missing end.
        return header + QByteArray::fromHex("8401408484840358595a0085") + QByteArray::fromHex(hex) + '\x86';
    };
    const struct
    {
        const char *why;
        QByteArray bytes;
        // Whether rootObject still accepts the bytes; indexSetRanges must refuse them in each
        // case. Only the last is true: its count goes from 1 to 2 while one run is stored, which
        // still reads as an object but not as an index set.
        bool isArchive;
    } cases[] = {
        {"another streamer version", edited(sample, "040b", "030b"), false},
        {"another signature", edited(sample, "73747265616d7479706564", "73747265616d7479706578"), false},
        {"a string reference past the strings read", header + QByteArray::fromHex("93"), false},
        {"a class reference to an object", header + QByteArray::fromHex("8401408492"), false},
        {"an object without a class", header + QByteArray::fromHex("8401408485"), false},
        {"an unknown type", inXYZ("84017955"), false},
        {"an array longer than the bytes left", inXYZ("84055b3939635d01"), false},
        {"an array longer than the values allowed", inXYZ("84075b393939396d5d"), false},
        {"a C string reference to an object", inXYZ("84012a92"), false},
        {"objects nested too deeply", archive({"nested", "17"}), false},
        {"a run count that does not match the runs", edited(oneRun, "84014901", "84014902"), true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZEPTypedStream::rootObject(c.bytes).has_value(), c.isArchive) << c.why;
        EXPECT_FALSE(ZEPTypedStream::indexSetRanges(c.bytes)) << c.why;
    }
    EXPECT_TRUE(ZEPTypedStream::rootObject(inXYZ(""))) << "the frame the cases above fill";
    // With the refused 17 above, this pins the limit at exactly 16.
    EXPECT_TRUE(ZEPTypedStream::rootObject(archive({"nested", "16"}))) << "the deepest nesting allowed";
}

TEST(ZEPTypedStream, FuzzTargetSurvivesDeterministicRandomInput)
{
    const QList<QByteArray> seeds{
        archive({"sample", "little"}),
        archive({"sample", "big"}),
        archive({"index-set", "big", "structs", "300:1", "70000:3"}),
        archive({"mutable-index-set", "little", "1161573185:1"}),
        archive({"nested", "15"}),
    };
    std::mt19937 random(20261214);
    for (int round = 0; round < 20000; ++round) {
        // The first write detaches this copy, so the seed stays intact. Seeds must not be empty,
        // because the edits take a remainder by the size.
        QByteArray bytes = seeds[round % seeds.size()];
        for (unsigned edits = 1 + random() % 4; edits > 0; --edits)
            bytes[qsizetype(random() % quint32(bytes.size()))] = char(random());
        if (round % 3 == 0)
            bytes.truncate(qsizetype(random() % quint32(bytes.size() + 1)));
        // With five seeds, these are the rounds that start from the first one. A cut to 16 bytes
        // or fewer leaves nothing to overwrite.
        if (round % 5 == 0) // random bytes after a good header
            for (int i = 16; i < bytes.size(); ++i)
                bytes[i] = char(random());
        ZEPTypedStreamFuzzOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                   std::size_t(bytes.size()));
    }
}
