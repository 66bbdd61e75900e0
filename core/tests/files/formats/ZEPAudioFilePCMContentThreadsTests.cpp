#include "files/formats/ZEPAudioFileWAVEContent.h"
#include "support/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Several threads make their first reads of one content at once (the
// converter is made on the first read) and read on: each gets what one
// thread reading alone gets.
TEST(ZEPAudioFilePCMContentThreads, ConcurrentReadersGetWhatOneReaderGets)
{
    AudioFileFixtures files;
    files.writePattern(QStringLiteral("shared.wav"), 2, 20000);
    const auto alone = AudioFileFixtures::parsed(files.url(QStringLiteral("shared.wav")));
    ASSERT_TRUE(alone);
    const std::vector<float> expected = AudioFileFixtures::contentSamples(*alone, 333);

    const auto shared = AudioFileFixtures::parsed(files.url(QStringLiteral("shared.wav")));
    ASSERT_TRUE(shared);
    std::vector<std::vector<float>> results(4);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < results.size(); ++index)
        threads.emplace_back([&, index] { results[index] = AudioFileFixtures::contentSamples(*shared, 257 + index); });
    for (std::thread &thread : threads)
        thread.join();
    for (const std::vector<float> &result : results)
        EXPECT_EQ(result, expected);
}

} // namespace
