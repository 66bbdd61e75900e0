/*
 * Checks that audio unit presets survive the way to a file and back, and that unsuitable files are
 * refused without changing the unit. Presets are exchanged with Python's plistlib in both
 * directions, so the format is measured against another implementation and not only against its
 * own reader. The refusal tests give the limiter a known pre-gain first and look for it again
 * after a failed load. Preset names and mutated files are covered as well.
 */
#include "foundation/archives/ZEPPropertyList.h"
#include "support/FuzzInputs.h"
#include "support/HostileFiles.h"
#include "support/TestTool.h"
#include "units/APLAudioUnitPreset.h"
#include "units/APLDynamicsAudioProcessor.h"
#include "units/APLPeakLimiterAudioProcessor.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Must stay outside the unnamed namespace: in there it would have internal linkage and the call in
// the fuzz test would not link.
int APLAudioUnitPresetFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

class APLAudioUnitPresetTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        limiter = ZEPAudioProcessor::make<APLPeakLimiterAudioProcessor>();
        ASSERT_TRUE(limiter);
    }

    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    QTemporaryDir folder;
    std::shared_ptr<APLPeakLimiterAudioProcessor> limiter;
};

// A preset Python's plistlib writes in both of its forms is read by ours;
// ours is read back by plistlib as the same dictionary.
TEST_F(APLAudioUnitPresetTests, PlistlibPresetsLoadAndOursReadBackInPython)
{
    // Python starts from a file of ours, so the entries that identify the unit are already in
    // place and only the parameter values change.
    ASSERT_TRUE(APLAudioUnitPreset::saveFromProcessor(*limiter, QUrl::fromLocalFile(path("ours.aupreset"))));
    // Python takes our file, changes the three values and writes it in
    // one of its forms.
    const QByteArray script = "import plistlib, sys\n"
                              "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                              "d['parameters'] = {'0': 0.0125, '1': 0.05, '2': 6.0}\n"
                              "plistlib.dump(d, open(sys.argv[2], 'wb'), fmt=getattr(plistlib, sys.argv[3]))\n";
    // The script looks these names up in plistlib with getattr, so they have to be spelled as the
    // module's own constants.
    for (const char *format : {"FMT_XML", "FMT_BINARY"}) {
        TestTool::run(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"), QString::fromLatin1(script), path("ours.aupreset"),
                       path("python.aupreset"), QString::fromLatin1(format)});
        // A new limiter for each format, so that values loaded in the first round cannot satisfy
        // the checks of the second.
        auto fresh = ZEPAudioProcessor::make<APLPeakLimiterAudioProcessor>();
        ASSERT_TRUE(APLAudioUnitPreset::loadIntoProcessor(QUrl::fromLocalFile(path("python.aupreset")), *fresh))
            << format;
        // The keys in the file are parameter numbers as text: "0" is the attack time, "1" the
        // decay time and "2" the pre-gain.
        EXPECT_FLOAT_EQ(fresh->attackTime(), 0.0125F) << format;
        EXPECT_FLOAT_EQ(fresh->decayTime(), 0.05F) << format;
        EXPECT_FLOAT_EQ(fresh->preGain(), 6.0F) << format;
    }

    // 3.5 is exact in binary, so Python prints it without a rounding tail and the text can be
    // compared as it is.
    limiter->setPreGain(3.5F);
    ASSERT_TRUE(APLAudioUnitPreset::saveFromProcessor(*limiter, QUrl::fromLocalFile(path("ours.aupreset"))));
    const QByteArray printed =
        TestTool::run(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import plistlib, sys\nd = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                      "print(d['name'], d['parameters']['2'], sorted(d['parameters']))"),
                       path("ours.aupreset")});
    // The sorted key list shows that exactly three parameters were written; trimmed() drops the
    // newline that print adds.
    EXPECT_EQ(printed.trimmed(), QByteArray("Peak Limiter 3.5 ['0', '1', '2']"));
}

TEST_F(APLAudioUnitPresetTests, RefusesUnreadableFilesAndOtherUnitsStatesLeavingTheUnitAsItWas)
{
    auto dynamics = ZEPAudioProcessor::make<APLDynamicsAudioProcessor>();
    ASSERT_TRUE(dynamics);
    ASSERT_TRUE(APLAudioUnitPreset::saveFromProcessor(*dynamics, QUrl::fromLocalFile(path("dynamics.aupreset"))));
    QFile text(path("text.aupreset"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a property list");
    text.close();
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantList{1, 2}, path("array.aupreset"), ZEPPropertyList::Format::XML));

    struct Case
    {
        const char *file;
        qint64 code;
    };
    // The first file is a sound preset of another unit, so it fails later and with a different
    // code than the rest. The array is a well-formed property list, but its top level is not a
    // dictionary.
    const Case cases[] = {{"dynamics.aupreset", APLAudioUnitPresetError::RefusedByUnit},
                          {"text.aupreset", APLAudioUnitPresetError::Unreadable},
                          {"array.aupreset", APLAudioUnitPresetError::Unreadable},
                          {"missing.aupreset", APLAudioUnitPresetError::Unreadable}};
    // A value the test has set itself, so a load that fails half way and has already changed the
    // unit would be noticed.
    limiter->setPreGain(2.0F);
    for (const Case &c : cases) {
        // Declared inside the loop, so an error from one case cannot pass for the error of the
        // next.
        ZEPErrorRef error;
        EXPECT_FALSE(APLAudioUnitPreset::loadIntoProcessor(QUrl::fromLocalFile(path(c.file)), *limiter, &error));
        ASSERT_TRUE(error) << c.file;
        EXPECT_EQ(error->code(), c.code) << c.file;
        EXPECT_FLOAT_EQ(limiter->preGain(), 2.0F) << c.file;
    }

    // A FIFO, a link to /dev/zero and an oversized file: refused at once.
    const HostileFiles hostile(folder.path(), QStringLiteral("hostile"), APLAudioUnitPreset::MaximumFileSize,
                               QStringLiteral(".aupreset"));
    ASSERT_TRUE(hostile.made());
    for (const HostileFiles::Case &hostileCase : hostile.cases()) {
        ZEPErrorRef error;
        // Set up before the load and asked after it: the load has to return by itself, without the
        // guard having released it.
        HostileFiles::Guard guard(hostile.fifos());
        EXPECT_FALSE(APLAudioUnitPreset::loadIntoProcessor(QUrl::fromLocalFile(hostileCase.path), *limiter, &error));
        EXPECT_FALSE(guard.released()) << hostileCase.what;
        ASSERT_TRUE(error) << hostileCase.what;
        EXPECT_EQ(error->code(), APLAudioUnitPresetError::Unreadable) << hostileCase.what;
        EXPECT_FLOAT_EQ(limiter->preGain(), 2.0F) << hostileCase.what;
    }
}

TEST(APLAudioUnitPresetNames, TypedNamesStayInsideTheirFolder)
{
    struct Case
    {
        const char *typed;
        std::optional<QString> fileName;
    };
    // A slash becomes an underscore and dots are kept, so "a/../../x" turns into the single name
    // "a_.._.._x". Names that are empty or mean a folder, "." and "..", give no file name at all.
    // "/" is accepted because it is "_" after the replacement.
    const Case cases[] = {{"Warm", QStringLiteral("Warm")},
                          {"Bass/Lead", QStringLiteral("Bass_Lead")},
                          {"a/../../x", QStringLiteral("a_.._.._x")},
                          {"..", std::nullopt},
                          {".", std::nullopt},
                          {"", std::nullopt},
                          {"/", QStringLiteral("_")}};
    for (const Case &c : cases)
        EXPECT_EQ(APLAudioUnitPreset::fileNameForPresetName(QString::fromUtf8(c.typed)), c.fileName) << c.typed;
}

TEST_F(APLAudioUnitPresetTests, FuzzedPresetFilesAreReadWithoutHarm)
{
    ASSERT_TRUE(APLAudioUnitPreset::saveFromProcessor(*limiter, QUrl::fromLocalFile(path("seed.aupreset"))));
    QFile seed(path("seed.aupreset"));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    const QByteArray xml = seed.readAll();
    // The same preset in both encodings, the binary one made by parsing the XML and writing it
    // again, so the mutated inputs come from either form.
    const QList<QByteArray> seeds = {
        xml, ZEPPropertyList::write(ZEPPropertyList::read(xml), ZEPPropertyList::Format::Binary)};
    FuzzInputs::run(seeds, 3000, 20261215, APLAudioUnitPresetFuzzOneInput);
}

} // namespace
