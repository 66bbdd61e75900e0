#include "files/formats/ZEPAudioFileInfo.h"
#include "files/formats/ZEPAudioFilePCMContent.h"
#include "files/formats/ZEPAudioFileSFILContent.h"
#include "support/AudioFileFixtures.h"

#include <gtest/gtest.h>

namespace {

class ZEPAudioFileCutShortTest : public ::testing::Test, public AudioFileFixtures
{
public:
    // Half a second of two sweeps in opposite directions, one a channel, so
    // every frame and channel differs; sox writes it as `name` with the
    // output options.
    void soxSweeps(const QString &name, const QStringList &options) const
    {
        sox(QStringList{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                        QStringLiteral("2")}
            + options
            + QStringList{path(name), QStringLiteral("synth"), QStringLiteral("0.5"), QStringLiteral("sine"),
                          QStringLiteral("200-9000"), QStringLiteral("sine"), QStringLiteral("9000-200"),
                          QStringLiteral("vol"), QStringLiteral("0.7")});
    }

    // Copies the file (and its resource fork's sidecar, when it has one)
    // and cuts the copy to `size` bytes with truncate(1).
    void cutCopy(const QString &from, const QString &to, qint64 size) const
    {
        ASSERT_TRUE(QFile::copy(path(from), path(to)));
        const QString fork = QStringLiteral("._") + from;
        if (QFile::exists(path(fork))) {
            ASSERT_TRUE(QFile::copy(path(fork), path(QStringLiteral("._") + to)));
        }
        TestTool::run(QStringLiteral("/usr/bin/truncate"), {QStringLiteral("-s"), QString::number(size), path(to)});
        ASSERT_EQ(QFileInfo(path(to)).size(), size);
    }
};

// A file of every uncompressed format the framework reads, made by the
// tools (our own writer for Sound Designer I, which no tool writes), then
// cut to half its size as a copy or download that stopped leaves it: it
// reads as the frames wholly in the file, the first frames of the whole
// file, and its header-only description tells the same length. The sizes
// its header declares (the data chunk's, the container's) are taken only
// as far as the file holds them.
TEST_F(ZEPAudioFileCutShortTest, ReadsTheWholeFramesThatAFileCutShortHolds)
{
    using Options = QStringList;
    struct Case
    {
        const char *name;
        const char *format;
        std::function<void(const ZEPAudioFileCutShortTest &, const QString &)> make;
    };
    const auto bySox = [](const Options &options) {
        return [options](const ZEPAudioFileCutShortTest &test, const QString &name) { test.soxSweeps(name, options); };
    };
    const auto bySoxThen = [](const char *tool, const Options &arguments) {
        return [tool, arguments](const ZEPAudioFileCutShortTest &test, const QString &name) {
            test.soxSweeps(QStringLiteral("source.wav"), {});
            // "%1" stands for the source, "%2" for the file made.
            QStringList filled = arguments;
            filled.replaceInStrings(QStringLiteral("%1"), test.path(QStringLiteral("source.wav")));
            filled.replaceInStrings(QStringLiteral("%2"), test.path(name));
            TestTool::run(QLatin1String(tool), filled);
        };
    };
    const std::vector<Case> cases{
        {"cut.wav", "WAVE File", bySox({"-b", "16"})},
        {"cut.wave", "WAVE File", bySox({"-t", "wav", "-b", "24"})},
        {"float.wav", "WAVE File", bySox({"-e", "floating-point", "-b", "32"})},
        {"cut.aiff", "AIFF File", bySox({"-b", "16"})},
        {"cut.AIF", "AIFF File", bySox({"-t", "aiff", "-b", "24"})},
        {"cut.aifc", "AIFF File", bySox({"-b", "16"})},
        {"float.aifc", "AIFF File", bySox({"-e", "floating-point", "-b", "32"})},
        {"cut.w64", "Wave64 File", bySox({"-b", "16"})},
        {"float.w64", "Wave64 File", bySox({"-e", "floating-point", "-b", "32"})},
        {"cut.caf", "CAF File", bySox({"-b", "16"})},
        {"cut.au", "AU File", bySox({"-b", "16"})},
        {"cut.vox", "VOX Audio File", bySoxThen("/usr/bin/sox", {"%1", "-r", "8000", "-c", "1", "-t", "ul", "%2"})},
        {"cut.sd2", "Sound Designer II Audio File", bySoxThen("/usr/bin/sndfile-convert", {"%1", "%2"})},
        {"cut.sd", "Sound Designer I File",
         [](const ZEPAudioFileCutShortTest &test, const QString &name) {
             (void)test.writeContent<ZEPAudioFileSFILContent>(
                 name, [](ZEPAudioFileSFILContent &) {}, 20000, 1);
         }},
    };
    for (const Case &test : cases) {
        const QString name = QLatin1String(test.name);
        SCOPED_TRACE(name.toStdString());
        const QString whole = QStringLiteral("whole-") + name;
        test.make(*this, whole);
        const auto original = parsed(url(whole));
        ASSERT_TRUE(original);
        EXPECT_EQ(original->format(), QLatin1String(test.format));
        const auto *pcm = dynamic_cast<const ZEPAudioFilePCMContent *>(original.get());
        ASSERT_TRUE(pcm);
        const std::vector<float> originalSamples = contentSamples(*original);

        const qint64 cutSize = QFileInfo(path(whole)).size() / 2;
        cutCopy(whole, name, cutSize);
        const quint64 held = (quint64(cutSize) - pcm->audioDataPosition()) / pcm->bytesPerFrame();
        ASSERT_GT(held, 0u);
        ASSERT_LT(held, original->frames());

        ZEPErrorRef error;
        auto cut = ZEPAudioFileContent::contentOfClass(ZEPAudioFileContent::fileContentClassAtURL(url(name), &error));
        ASSERT_TRUE(cut) << (error ? error->description().toStdString() : "");
        cut->setURL(url(name));
        ASSERT_TRUE(cut->parse(&error)) << error->description().toStdString();
        EXPECT_EQ(cut->frames(), held);
        const std::vector<float> cutSamples = contentSamples(*cut);
        const std::size_t heldSamples = std::size_t(held * original->numberOfChannels());
        ASSERT_EQ(cutSamples.size(), heldSamples);
        EXPECT_TRUE(std::equal(cutSamples.begin(), cutSamples.end(), originalSamples.begin()));

        // The read facade, as the player reads: the frames held, then silence.
        auto reader = ZEPAudioFileReader::readerWithURL(url(name), &error);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->frames(), held);
        auto tail = ZEPAudioBufferList::create(original->numberOfChannels(), 100);
        ASSERT_TRUE(reader->getAudio(*tail, qint64(held) - 50, &error));
        for (quint64 f = 0; f < 100; ++f)
            EXPECT_EQ(tail->valueAtFrame(f, 0),
                      f < 50 ? originalSamples[std::size_t((held - 50 + f) * original->numberOfChannels())] : 0.0f)
                << "frame " << held - 50 + f;

        const auto info = ZEPAudioFileInfo::infoWithURL(url(name), &error);
        ASSERT_TRUE(info) << error->description().toStdString();
        EXPECT_EQ(info->frames(), held);
    }
}

} // namespace
