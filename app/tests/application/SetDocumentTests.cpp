/*
 * Feeds a set-document fuzz target with inputs it must get through without crashing: well-formed
 * and malformed property lists made by Python, the same lists cut short, and random bytes. Each
 * input goes through one helper that drops the target's return value, so a run passes when the
 * calls simply come back. The one assertion guards the number of seeds, as a script that failed
 * would otherwise leave little to try.
 */
#include "support/TestTool.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <random>

int SetDocumentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// Seeds written by plistlib: sets of every meter kind in both formats, the
// older form, and the shapes that go wrong; printed as hex, one a line.
const char *seedScript = R"(
import plistlib
kinds = ["LevelMeter", "VUMeter", "BBCMeter", "NumericalMeter", "LUMeter", "LUHistoryMeter"]
values = [
    {"version": 1, "meters": [{"class": kind, "name": kind} for kind in kinds]},
    {"version": 1, "meters": [{"class": "LUMeter", "scale": "../plus9", "rangeDisplay": 1,
                               "traces": [{"Measurement": 9, "measurement": 3, "bundle": "stereo"}]},
                              {"class": "LUHistoryMeter", "showRulers": True, "textSize": 9.5,
                               "traces": [{"fill": 7, "lineWidth": 1e300, "Thick": "yes"}]}]},
    {"version": 2, "meters": [{"class": "NumericalMeter", "traces": "none"}, {"class": "HologramMeter"}]},
    {"version": 1, "meters": [{"class": 5}, "text", [], {"Class": "QVLevel", "Origin": "{1, 2}"}]},
    {"meters": "not a list"},
    {"version": "one"},
    [{"Class": "QVLevel"}, {"Class": "QVNumerical", "Size": "{300, 90}"}],
]
for value in values:
    for fmt in (plistlib.FMT_BINARY, plistlib.FMT_XML):
        print(plistlib.dumps(value, fmt=fmt).hex())
)";

void fuzz(const QByteArray &bytes)
{
    SetDocumentFuzzOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
}

} // namespace

TEST(SetDocument, FuzzTargetSurvivesSeedsTheirCutsAndRandomInput)
{
    const QList<QByteArray> lines = TestTool::python(QString::fromLatin1(seedScript)).split('\n');
    QList<QByteArray> seeds;
    // The output ends in a newline, so the split leaves an empty last piece, which is no seed.
    for (const QByteArray &line : lines)
        if (!line.isEmpty())
            seeds.append(QByteArray::fromHex(line));
    // Seven values, each dumped as binary and as XML, make 14.
    ASSERT_EQ(seeds.size(), 14);
    for (const QByteArray &seed : seeds) {
        fuzz(seed);
        // Cut anywhere, as a truncated file is.
        for (qsizetype length = 0; length < seed.size(); length += 1 + length / 8)
            fuzz(seed.left(length));
    }
    // The fixed seed repeats the same bytes in each run, so a crash can be reproduced.
    std::mt19937 random(20261214);
    for (int round = 0; round < 5000; ++round) {
        // Lengths run from 0 to 95, so empty input is covered as well.
        QByteArray bytes(int(random() % 96), '\0');
        for (char &byte : bytes)
            byte = char(random());
        // Behind a real header the readers go further in.
        if (round % 3 == 1)
            bytes.prepend("bplist00");
        else if (round % 3 == 2)
            bytes.prepend("<?xml version=\"1.0\"?><plist><dict><key>meters</key>");
        fuzz(bytes);
    }
}
