#include "files/compressed/ZEPFFmpegLibrary.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "support/AudioFileFixtures.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

class ZEPFFmpegLibraryTest : public ::testing::Test, public AudioFileFixtures
{};

// Reads FILE whole through the read facade; false when it cannot.
bool readWhole(const QUrl &url)
{
    auto reader = ZEPAudioFileReader::readerWithURL(url);
    if (!reader)
        return false;
    auto block = ZEPAudioBufferList::create(reader->numberOfChannels(), 4096);
    for (quint64 frame = 0; frame < reader->frames(); frame += 4096)
        if (!reader->getAudio(*block, qint64(frame)))
            return false;
    return true;
}

// In a fresh process (the test program run again for this test alone):
// nothing of the framework's start, nor reading a WAVE file, loads FFmpeg;
// the first MPEG-4 file does, and reads.
TEST_F(ZEPFFmpegLibraryTest, LoadsOnlyWhenAFileNeedsIt)
{
    writePattern(QStringLiteral("pattern.wav"), 2, 4800);
    ffmpeg({QStringLiteral("-i"), path(QStringLiteral("pattern.wav")), QStringLiteral("-c:a"), QStringLiteral("alac"),
            path(QStringLiteral("pattern.m4a"))});
    const QUrl wave = url(QStringLiteral("pattern.wav"));
    const QUrl mpeg4 = url(QStringLiteral("pattern.m4a"));
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (ZEPFFmpegLibrary::isLoaded() || !readWhole(wave) || ZEPFFmpegLibrary::isLoaded())
                std::_Exit(1);
            std::_Exit(readWhole(mpeg4) && ZEPFFmpegLibrary::isLoaded() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
