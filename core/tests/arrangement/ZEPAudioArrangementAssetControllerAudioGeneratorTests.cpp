#include "arrangement/ArrangementFixtures.h"

#include "arrangement/ZEPAudioArrangementAssetController.h"
#include "arrangement/ZEPAudioArrangementAssetControllerAudioGenerator.h"
#include "arrangement/ZEPAudioArrangementFileAsset.h"
#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioBus.h"
#include "graph/ZEPAudioConnection.h"
#include "support/AllocationCounter.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The generator on a mono output at 44.1 kHz in blocks of up to 512 frames,
// playing memory audio whose frame f holds (f + 1) / 4096.
struct AuditionFixture
{
    static constexpr double rate = 44100.0;
    static constexpr quint64 blockFrames = 512;
    static constexpr int assetFrames = 3000;

    explicit AuditionFixture(quint64 channels = 1)
    {
        output.setSampleRate(rate);
        output.setNumberOfChannels(channels);
        output.setMaxFrames(blockFrames);
        generator = ZEPAudioProcessor::make<ZEPAudioArrangementAssetControllerAudioGenerator>();
        generator->outputBus()->setConnection(&output);
        block = ZEPAudioBufferList::create(channels, blockFrames);
        for (int f = 0; f < assetFrames; ++f)
            samples.push_back(float(f + 1) / 4096.0f);
        assets->addAssetData(floatBytes(samples), rate, &key);
        generator->setAssetController(assets);
        generator->setAssetKey(key);
    }
    ~AuditionFixture() { (void)generator->uninitialize(); }

    // The block at `sampleTime`, `frames` long, as the generator renders it.
    std::vector<float> render(qint64 sampleTime, quint64 frames = blockFrames)
    {
        EXPECT_TRUE(block->setFrames(frames));
        block->channel(0)[0] = untouched;
        info.setSampleTime(sampleTime);
        generator->render(*block, *generator->outputBus(), info);
        return {block->channel(0), block->channel(0) + frames};
    }

    // The asset's frames from `first`, silence outside it.
    std::vector<float> expected(qint64 first, quint64 frames) const
    {
        std::vector<float> values;
        for (qint64 f = first; f < first + qint64(frames); ++f)
            values.push_back(f >= 0 && f < assetFrames ? samples[std::size_t(f)] : 0.0f);
        return values;
    }

    ZEPAudioConnection output;
    std::shared_ptr<ZEPAudioArrangementAssetControllerAudioGenerator> generator;
    std::shared_ptr<ZEPAudioBufferList> block;
    ZEPAudioStreamRenderInfo info;
    std::shared_ptr<ZEPAudioArrangementAssetController> assets = std::make_shared<ZEPAudioArrangementAssetController>();
    std::vector<float> samples;
    QString key;
};

} // namespace

// Sample for sample at the render info's sample time, whether the
// transport runs or not: whole blocks, a block over the asset's end
// (its last samples, then silence), a block before its start and blocks
// wholly after it; rendering allocates nothing.
TEST(ZEPAudioArrangementAssetControllerAudioGenerator, PlaysTheAssetAtTheSampleTime)
{
    AuditionFixture audition;
    ASSERT_TRUE(audition.generator->initializeForRender());
    struct Case
    {
        qint64 sampleTime;
        quint64 frames;
        bool running;
    };
    const Case cases[] = {{0, 512, true},    {512, 512, true},  {1000, 100, false}, {2900, 512, true},
                          {-100, 512, true}, {-600, 512, true}, {3000, 512, true},  {44100, 512, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sample time " << c.sampleTime);
        audition.info.setRunning(c.running);
        EXPECT_EQ(audition.render(c.sampleTime, c.frames), audition.expected(c.sampleTime, c.frames));
    }

    if (AllocationCounter::available()) {
        AllocationCounter counter;
        for (qint64 t = -512; t < 4096; t += 512) {
            audition.info.setSampleTime(t);
            audition.generator->render(*audition.block, *audition.generator->outputBus(), audition.info);
        }
        EXPECT_EQ(counter.count(), 0u);
    }
}

// A 16-bit file of the asset folder plays as Python wrote it, every block
// equal to the controller's own read of the same stretch.
TEST(ZEPAudioArrangementAssetControllerAudioGenerator, PlaysAFileAssetAsTheControllerReadsIt)
{
    ArrangementFolder folder;
    folder.writeIndex({});
    const std::vector<float> written = folder.writeSamples("take", 16, false, true, 2000);
    AuditionFixture audition;
    ASSERT_TRUE(audition.assets->setAssetDirectory(QUrl::fromLocalFile(folder.folder.path())));
    ASSERT_TRUE(audition.assets->addAssetAtURL(QUrl::fromLocalFile(folder.path("take")), AuditionFixture::rate, 16,
                                               false, ZEPAudioArrangementFileAsset::BigEndian));
    audition.generator->setAssetKey("take");
    ASSERT_TRUE(audition.generator->initializeForRender());

    std::vector<float> played;
    for (qint64 t = 0; t < 2048; t += 512) {
        const std::vector<float> block = audition.render(t);
        std::vector<float> read(512, 0.0f);
        ASSERT_TRUE(
            audition.assets->getAudio(read, {double(t) / AuditionFixture::rate, 512 / AuditionFixture::rate}, "take"));
        EXPECT_EQ(block, read) << t;
        played.insert(played.end(), block.begin(), block.end());
    }
    EXPECT_EQ(std::vector<float>(played.begin(), played.begin() + 2000), written);
    EXPECT_EQ(std::vector<float>(played.begin() + 2000, played.end()), std::vector<float>(48, 0.0f));
    if (AllocationCounter::available()) {
        AllocationCounter counter;
        audition.info.setSampleTime(1024);
        audition.generator->render(*audition.block, *audition.generator->outputBus(), audition.info);
        EXPECT_EQ(counter.count(), 0u);
    }

    // The generator holds the asset it plays: deleted from the controller
    // meanwhile, it plays on from the file it opened.
    ASSERT_TRUE(audition.assets->deleteAssets({"take"}));
    EXPECT_FALSE(folder.exists("take"));
    EXPECT_EQ(audition.render(0), std::vector<float>(written.begin(), written.begin() + 512));
}

// Initialisation refuses a multichannel output and an asset at another
// rate (an unknown key has rate 0); an empty key plays silence.
TEST(ZEPAudioArrangementAssetControllerAudioGenerator, RefusesOutputsItCannotFill)
{
    {
        AuditionFixture stereo(2);
        ZEPErrorRef error;
        EXPECT_FALSE(stereo.generator->initializeForRender(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPAudioArrangementAssetControllerAudioGeneratorError::NotMono);
    }
    AuditionFixture audition;
    QString otherRate;
    audition.assets->addAssetData(floatBytes({0.5f}), 48000, &otherRate);
    struct Case
    {
        QString key;
        bool accepted;
    };
    const Case cases[] = {{otherRate, false}, {"unknown", false}, {"", true}, {audition.key, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        audition.generator->setAssetKey(c.key);
        ZEPErrorRef error;
        EXPECT_EQ(audition.generator->initializeForRender(&error), c.accepted);
        if (!c.accepted) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), ZEPAudioArrangementAssetControllerAudioGeneratorError::RateMismatch);
        }
    }
    audition.generator->setAssetKey("");
    ASSERT_TRUE(audition.generator->initializeForRender());
    EXPECT_EQ(audition.render(0), std::vector<float>(512, 0.0f));
}

// A new key takes effect with the next block.
TEST(ZEPAudioArrangementAssetControllerAudioGenerator, TakesANewKeyWithTheNextBlock)
{
    AuditionFixture audition;
    ASSERT_TRUE(audition.generator->initializeForRender());
    std::vector<float> rampDown(1024);
    for (std::size_t f = 0; f < rampDown.size(); ++f)
        rampDown[f] = -float(f) / 1024.0f;
    QString other;
    audition.assets->addAssetData(floatBytes(rampDown), AuditionFixture::rate, &other);
    audition.generator->setAssetKey(other);
    EXPECT_EQ(audition.render(512), std::vector<float>(rampDown.begin() + 512, rampDown.end()));
}
