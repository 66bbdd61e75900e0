/*
 * Plays one asset's samples into a mono graph output. The two setters and initializeForRender all
 * end in publishAsset, which looks the key up in the controller and publishes the result; render
 * takes what was published last and turns the block's sample time into seconds. The rate that
 * render divides by is set in initializeForRender, so blocks stay silent until that has succeeded
 * once.
 */
#include "arrangement/ZEPAudioArrangementAssetControllerAudioGenerator.h"

#include "arrangement/ZEPAudioArrangementAssetController.h"
#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioConnection.h"

ZEP_REGISTER_PROCESSOR(ZEPAudioArrangementAssetControllerAudioGenerator)

void ZEPAudioArrangementAssetControllerAudioGenerator::setAssetController(
    std::shared_ptr<ZEPAudioArrangementAssetController> assetController)
{
    assetController_ = std::move(assetController);
    publishAsset();
}

void ZEPAudioArrangementAssetControllerAudioGenerator::setAssetKey(const QString &assetKey)
{
    assetKey_ = assetKey;
    publishAsset();
}

// Publishes null when the controller is missing, the key is empty or the key has no asset; render
// plays null as silence.
void ZEPAudioArrangementAssetControllerAudioGenerator::publishAsset()
{
    asset_.publish(assetController_ && !assetKey_.isEmpty() ? assetController_->assetForKey(assetKey_) : nullptr);
}

bool ZEPAudioArrangementAssetControllerAudioGenerator::initializeForRender(ZEPErrorRef *error)
{
    const ZEPAudioConnection *output = outputConnection();
    if (!output || output->numberOfChannels() != 1)
        return failInitialize<ZEPAudioArrangementAssetControllerAudioGeneratorError>(
            error, ZEPAudioArrangementAssetControllerAudioGeneratorError::NotMono,
            "ZEPAudioProcessor_action_initializeForRender");
    // A block at another rate would read more or fewer frames than it holds.
    if (!assetKey_.isEmpty()) {
        // A key set without a controller gets rate 0, so it is refused like an unknown key.
        const double assetRate = assetController_ ? assetController_->sampleRateOfAsset(assetKey_) : 0.0;
        if (assetRate != output->sampleRate())
            return failInitialize<ZEPAudioArrangementAssetControllerAudioGeneratorError>(
                error, ZEPAudioArrangementAssetControllerAudioGeneratorError::RateMismatch,
                "ZEPAudioProcessor_action_initializeForRender");
    }
    sampleRate_ = output->sampleRate();
    scratch_.assign(output->maxFrames() * ZEPAudioArrangementAsset::MaximumBytesPerFrame, std::byte{0});
    publishAsset();
    return true;
}

bool ZEPAudioArrangementAssetControllerAudioGenerator::uninitialize(ZEPErrorRef *)
{
    scratch_.clear();
    // clear() alone keeps the capacity; this asks for the memory back.
    scratch_.shrink_to_fit();
    return true;
}

void ZEPAudioArrangementAssetControllerAudioGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &,
                                                              ZEPAudioStreamRenderInfo &info)
{
    // Clearing first means that the early return below leaves silence.
    buffer.clear();
    // Keep the reading in scope until renderAudio returns, since the asset is reached through it.
    const auto reading = asset_.read();
    const std::shared_ptr<ZEPAudioArrangementAsset> &asset = reading.value();
    const quint64 frames = buffer.frames();
    if (!asset || buffer.numberOfChannels() == 0 || frames == 0 || !(sampleRate_ > 0.0))
        return;
    // Start and length in seconds: sample time 96000 with 512 frames at 48000 gives {2.0,
    // 0.01067}.
    const _NSDoubleRange range{double(info.sampleTime()) / sampleRate_, double(frames) / sampleRate_};
    // Silence for a block the asset cannot give at once.
    (void)asset->renderAudio({buffer.channel(0), frames}, range, scratch_);
}
